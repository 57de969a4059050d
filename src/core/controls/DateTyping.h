#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QDateEdit;
class QKeyEvent;
class QLineEdit;
class QValidator;

// A whole date typed into a date edit. Qt's date edit takes typed digits section by section, so a date
// typed in one go ("20.11.2026", "15112026", "3.11.26") lands in the wrong sections or not at all. With
// this attached, the keys are collected as text, from the start of the selection (or the cursor) on with
// the sections before it kept, and taken as one date (TryParseTypedDate) when the field is left or a key
// that does something else is pressed (Tab, Enter, F12, an arrow, + and - of the keypad ...), before any
// watcher of the form sees that key. A date typed only in part ("15" over the selected day) takes the
// sections after it from the date shown; one typed over the whole text must be whole. A text that is no
// date, or a date outside the edit's range, is refused with a message and the date stays as it was.
// Tab and Shift+Tab leave the edit, as they leave any other field, instead of stepping through its sections.
class TDateTyping : public QObject {
    Q_OBJECT
public:
    explicit TDateTyping(QDateEdit* edit);

    // Keys are being collected; Text() is what the edit shows meanwhile.
    bool Typing() const { return typing_; }
    const QString& Text() const { return typed_; }
    // Takes the typed text now; false when it was refused (told to the user, the date unchanged).
    bool Commit();
    // Gives up the typed text; the edit shows its date again.
    void Cancel();

    // Asked with the first key of a typed date; false swallows the key (a data-aware edit that may not
    // change now).
    std::function<bool(QKeyEvent&)> MayType;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool KeyPressed(QKeyEvent& k);
    void Start();
    void ShowTyped();
    void ShowDate();
    void EndTyping();

    QDateEdit* edit_;                      // the edit typed into
    QLineEdit* line_;                      // its text
    bool typing_ = false;                  // keys are being collected
    QPointer<const QValidator> validator_; // the edit's own, set aside while typing
    QString typed_;                        // the sections kept before the typed keys, and the keys
    QStringList shownParts_;  // day, month and year as shown before; empty when typed over the whole text
    bool committing_ = false; // the typed date is being set: no change of the edit's own ends the typing
    int refusedKey_ = 0;      // the key whose date was refused: its key press goes no further
};

// Attaches the typing to `edit` (once) and answers it.
TDateTyping* AttachDateTyping(QDateEdit* edit);
