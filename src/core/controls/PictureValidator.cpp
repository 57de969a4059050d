/*
 * Turns a picture into a flat list of slots once, in the constructor, and checks texts against it
 * slot by slot. Spell() resolves groups and repeats by calling itself, so validate() only meets
 * placeholders and fixed characters. validate() rebuilds the text as it goes, and writes text and
 * cursor back only when the text is not refused.
 */
#include "core/controls/PictureValidator.h"

#include "platform/base/AppException.h"

namespace {

constexpr QChar kFixed = QChar(0);

bool IsPlaceholder(QChar c) {
    return c == '#' || c == '?' || c == '&' || c == '!' || c == '@';
}

// Appends the slots of `picture` from `at` up to the end or to the closing brace of a group; answers the
// position after what it read.
int Spell(const QString& picture, int at, bool inGroup, std::vector<QChar>& kinds,
          std::vector<QChar>& fixed) {
    const auto refuse = [&picture] { RaiseError(QStringLiteral("Ungültige Maske '%1'").arg(picture)); };
    while (at < picture.size()) {
        const QChar c = picture[at];
        if (c == '}') {
            if (!inGroup)
                refuse();
            return at + 1;
        }
        if (c == '[' || c == ']' || c == ',' || c == '{')
            refuse();
        if (c == ';') {
            if (at + 1 >= picture.size())
                refuse();
            kinds.push_back(kFixed);
            fixed.push_back(picture[at + 1]);
            at += 2;
        } else if (c == '*') {
            int end = at + 1;
            while (end < picture.size() && picture[end].isDigit())
                ++end;
            if (end == at + 1 || end >= picture.size())
                refuse();
            const int times = picture.mid(at + 1, end - at - 1).toInt();
            std::vector<QChar> groupKinds, groupFixed;
            if (picture[end] == '{') {
                at = Spell(picture, end + 1, true, groupKinds, groupFixed);
            } else {
                // Cutting the picture behind the repeated character ends the recursive call there,
                // while positions stay those of the whole picture, so its answer can be used as
                // `at`. "*4#" gives four digit slots.
                const int length = picture[end] == ';' ? 2 : 1; // the one character repeated
                at = Spell(picture.left(end + length), end, false, groupKinds, groupFixed);
            }
            for (int i = 0; i < times; ++i) {
                kinds.insert(kinds.end(), groupKinds.begin(), groupKinds.end());
                fixed.insert(fixed.end(), groupFixed.begin(), groupFixed.end());
            }
        } else {
            kinds.push_back(IsPlaceholder(c) ? c : kFixed);
            fixed.push_back(IsPlaceholder(c) ? QChar() : c);
            ++at;
        }
    }
    if (inGroup)
        refuse();
    return at;
}

bool SameCharacter(QChar a, QChar b) {
    return a == b || a.toUpper() == b.toUpper();
}

} // namespace

TPictureValidator::TPictureValidator(const QString& picture, QObject* parent) : QValidator(parent) {
    std::vector<QChar> kinds, fixed;
    Spell(picture, 0, false, kinds, fixed);
    for (size_t i = 0; i < kinds.size(); ++i)
        slots_.push_back({kinds[i], fixed[i]});
}

bool TPictureValidator::Takes(const Slot& slot, QChar c) {
    switch (slot.kind.unicode()) {
    case '#':
        return c.isDigit();
    case '?':
    case '&':
        return c.isLetter();
    default:
        return !c.isNull();
    }
}

// Fixed letters and digits do not count, so a stray one in the wrong place is refused by
// validate() instead of dropped.
bool TPictureValidator::IsSeparator(QChar c) const {
    for (const Slot& slot : slots_)
        if (slot.kind == kFixed && !slot.fixed.isLetterOrNumber() && slot.fixed == c)
            return true;
    return false;
}

// With "##.##.####", "1511" becomes "15.11": the third digit does not match the dot, which is
// filled in first. After a deletion "1.11" becomes "11.1": the dot meets a digit slot, is dropped,
// and is put back before the third digit.
QValidator::State TPictureValidator::validate(QString& input, int& pos) const {
    QString out;
    int outPos = -1;
    size_t s = 0;
    for (int i = 0; i < input.size(); ++i) {
        // The cursor is carried over as the length of the output before its character; a cursor at
        // the end meets no character and goes to the end of the output.
        if (i == pos)
            outPos = int(out.size());
        const QChar c = input[i];
        // the fixed characters the user types past
        while (s < slots_.size() && slots_[s].kind == kFixed && !SameCharacter(c, slots_[s].fixed))
            out += slots_[s++].fixed;
        if (s >= slots_.size())
            return Invalid;
        const Slot& slot = slots_[s];
        if (slot.kind == kFixed) {
            // The picture's own letter goes out, whichever case was typed.
            out += slot.fixed;
            ++s;
        } else if (Takes(slot, c)) {
            out += (slot.kind == '&' || slot.kind == '!') ? c.toUpper() : c;
            ++s;
        } else if (!IsSeparator(c)) {
            return Invalid;
        } // else a separator left behind by a deletion: the characters after it move up
    }
    input = out;
    pos = outPos < 0 ? int(out.size()) : outPos;
    if (out.isEmpty() || s == slots_.size())
        return Acceptable;
    return Intermediate;
}
