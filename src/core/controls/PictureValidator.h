#pragma once

#include <QValidator>
#include <vector>

// The picture mask of the program's edits, as a validator: "#" a digit, "?" a letter, "&" a letter in
// capitals, "!" any character in capitals, "@" any character, "*n{...}" (or "*n" and one character) n
// times, ";" the next character as it stands; any other character stands for itself. Such fixed characters
// are filled in as the user types past them, letters of either case count for them, and separators left
// over in the text (after a deletion) give way to the characters that follow. Optional parts ("[...]") and
// alternatives are not in this set. An empty text is acceptable, a part of the picture is intermediate.
class TPictureValidator : public QValidator {
    Q_OBJECT
public:
    // Throws AppException for a picture outside the set.
    explicit TPictureValidator(const QString& picture, QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;

    // The number of characters of a complete text.
    int Length() const { return int(slots_.size()); }

private:
    struct Slot {
        QChar kind;  // '#', '?', '&', '!', '@', or 0 for a fixed character
        QChar fixed; // the fixed character
    };
    static bool Takes(const Slot& slot, QChar c);
    bool IsSeparator(QChar c) const;

    std::vector<Slot> slots_; // the picture spelled out, one per character of the text
};
