#include "core/controls/DateTyping.h"

#include "core/model/DateUtils.h"
#include "platform/base/AppException.h"
#include "platform/base/ScopeGuard.h"
#include "platform/ui/MessageService.h"

#include <QDateEdit>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>

namespace {

// "dd.mm.yyyy": longer typing is no date.
constexpr qsizetype kMaxTyped = 10;

QString DayText(const QDate& d) {
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

// The keys a typed date is made of: digits, the point (also the decimal key of the keypad, which gives a
// comma on German keyboards) and Backspace; with Shift at most.
enum class TypingKey { None, Digit, Point, Back };

TypingKey KindOf(const QKeyEvent& k) {
    if (k.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))
        return TypingKey::None;
    if (k.key() == Qt::Key_Backspace)
        return TypingKey::Back;
    const QString t = k.text();
    if (t.size() != 1)
        return TypingKey::None;
    const QChar c = t.at(0);
    if (c >= u'0' && c <= u'9')
        return TypingKey::Digit;
    if (c == u'.' || (c == u',' && (k.modifiers() & Qt::KeypadModifier)))
        return TypingKey::Point;
    return TypingKey::None;
}

// Keys that neither type nor take the typed date: a printable character without Ctrl, Alt or Meta (no
// part of a date, dropped; but + and - of the keypad, which step a date, take it first), a modifier or lock
// key pressed alone, and Ctrl+A (selects what was typed).
bool KeepsTyping(const QKeyEvent& k) {
    if ((k.modifiers() & Qt::KeypadModifier) && (k.key() == Qt::Key_Plus || k.key() == Qt::Key_Minus))
        return false;
    switch (k.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        break;
    }
    const QString t = k.text();
    return (!(k.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) && t.size() == 1 &&
            t.at(0).isPrint()) ||
           k.matches(QKeySequence::SelectAll);
}

// Tab or Shift+Tab (Backtab), without Ctrl or Alt.
bool IsTab(const QKeyEvent& k) {
    return (k.key() == Qt::Key_Tab || k.key() == Qt::Key_Backtab) &&
           !(k.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

// The window's step through its focus chain, which a date edit overrides to step through its sections.
struct FocusChain : QWidget {
    using QWidget::focusNextPrevChild;
};

} // namespace

TDateTyping::TDateTyping(QDateEdit* edit) : QObject(edit), edit_(edit), line_(edit->findChild<QLineEdit*>()) {
    Q_ASSERT(line_);
    edit_->installEventFilter(this);
    // a date set from elsewhere (the calendar, the arrow buttons, the program) ends the typing
    connect(edit_, &QDateEdit::dateChanged, this, [this] {
        if (!committing_)
            EndTyping();
    });
}

bool TDateTyping::eventFilter(QObject* watched, QEvent* e) {
    if (watched != edit_)
        return false;
    switch (e->type()) {
    case QEvent::FocusIn:
        // First in line again: a watcher that a form installed later sees the keys and the leaving only
        // after the typed date was taken.
        edit_->installEventFilter(this);
        break;
    case QEvent::FocusOut:
        if (typing_ && !Commit()) {
            // back once the focus has gone where it was going
            QTimer::singleShot(0, edit_, [edit = edit_] {
                if (edit->isVisible()) {
                    edit->setFocus();
                    edit->selectAll();
                }
            });
        }
        break;
    case QEvent::ShortcutOverride: {
        // a command of the form's (F12 posts) sees the typed date, or none when it is refused
        auto* k = static_cast<QKeyEvent*>(e);
        if (typing_ && KindOf(*k) == TypingKey::None && !KeepsTyping(*k) && k->key() != Qt::Key_Escape &&
            !Commit()) {
            // the key comes back as a key press, which goes no further either
            refusedKey_ = k->key();
            e->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool refused = k->key() == refusedKey_;
        refusedKey_ = 0;
        return refused || KeyPressed(*k);
    }
    default:
        break;
    }
    return false;
}

bool TDateTyping::KeyPressed(QKeyEvent& k) {
    const TypingKey kind = KindOf(k);
    if (kind == TypingKey::Digit || kind == TypingKey::Back || (kind == TypingKey::Point && typing_)) {
        const bool selection = line_->hasSelectedText();
        if (!typing_ && MayType && !MayType(k))
            return true;
        if (!typing_ || selection)
            Start();
        if (kind == TypingKey::Back) {
            if (!selection)
                typed_.chop(1);
        } else if (typed_.size() < kMaxTyped) {
            typed_ += kind == TypingKey::Digit ? k.text().at(0) : QChar(u'.');
        }
        ShowTyped();
        return true;
    }
    if (IsTab(k)) {
        if (typing_ && !Commit())
            return true;
        // one tab stop per date, as any other field has, not one per day, month and year
        if (QWidget* parent = edit_->parentWidget()) {
            bool (QWidget::*step)(bool) = &FocusChain::focusNextPrevChild;
            (parent->*step)(k.key() == Qt::Key_Tab && !(k.modifiers() & Qt::ShiftModifier));
            return true;
        }
        return false;
    }
    if (!typing_)
        return false;
    if (k.key() == Qt::Key_Escape && !(k.modifiers() & ~Qt::KeypadModifier)) {
        Cancel();
        return false;
    }
    if (KeepsTyping(k)) {
        if (k.matches(QKeySequence::SelectAll))
            line_->selectAll(); // the next key types over what was typed
        return true;
    }
    // any other key takes the typed date first, and does its own work only when the date was taken
    return !Commit();
}

void TDateTyping::Start() {
    const QString shown = typing_ ? typed_ : line_->text();
    const bool selection = line_->hasSelectedText();
    const int from = selection ? line_->selectionStart() : line_->cursorPosition();
    // a date typed over the whole text is typed whole; one typed from a section on keeps the others
    const bool whole = selection && from == 0 && line_->selectionEnd() == shown.size();
    if (typing_) {
        typed_ = shown.left(from); // typed over
        if (whole)
            shownParts_.clear();
        return;
    }
    typing_ = true;
    // the edit's validator would pad and complete the text as it is typed ("7.8." to "07.08.")
    validator_ = line_->validator();
    line_->setValidator(nullptr);
    const bool blank = !edit_->specialValueText().isEmpty() && edit_->date() == edit_->minimumDate();
    if (blank) {
        typed_.clear();
        shownParts_.clear();
        return;
    }
    typed_ = shown.left(from);
    shownParts_ = whole ? QStringList() : shown.split(u'.');
}

void TDateTyping::ShowTyped() {
    const QSignalBlocker quiet(line_); // the edit interprets nothing before the date is complete
    line_->setText(typed_);
    line_->setCursorPosition(int(typed_.size()));
}

void TDateTyping::ShowDate() {
    // setting the same date writes its text again without a change signal
    const QSignalBlocker quiet(line_);
    edit_->setDate(edit_->date());
}

void TDateTyping::EndTyping() {
    if (!typing_)
        return;
    typing_ = false;
    line_->setValidator(validator_);
}

void TDateTyping::Cancel() {
    if (!typing_)
        return;
    EndTyping();
    ShowDate();
}

bool TDateTyping::Commit() {
    if (!typing_)
        return true;
    EndTyping();
    const QString typed = typed_.trimmed();
    const bool mayBeBlank = !edit_->specialValueText().isEmpty();
    if (typed.isEmpty()) {
        // everything deleted: a date that may be blank becomes blank, any other stays
        if (mayBeBlank)
            edit_->setDate(edit_->minimumDate());
        ShowDate();
        return true;
    }
    std::optional<QDate> date = TryParseTypedDate(typed);
    if (!date) {
        // typed in part: the sections not typed come from the date shown before
        QStringList parts = typed.split(u'.');
        if (parts.size() > 1 && parts.last().isEmpty())
            parts.removeLast();
        if (shownParts_.size() == 3 && parts.size() < 3) {
            parts += shownParts_.mid(parts.size());
            date = TryParseTypedDate(parts.join(u'.'));
        }
    }
    QString refusal;
    const QDate lowest = mayBeBlank ? edit_->minimumDate().addDays(1) : edit_->minimumDate();
    if (!date) {
        try {
            ParseTypedDate(typed);
        } catch (const AppException& e) {
            refusal = e.message();
        }
    } else if (*date < lowest || *date > edit_->maximumDate()) {
        refusal = QStringLiteral("'%1' liegt nicht zwischen %2 und %3")
                      .arg(DayText(*date), DayText(lowest), DayText(edit_->maximumDate()));
    }
    if (!refusal.isEmpty()) {
        ShowDate();
        edit_->selectAll();
        ui::ShowErrorBox(refusal);
        return false;
    }
    {
        committing_ = true;
        const ScopeGuard done([this] { committing_ = false; });
        edit_->setDate(*date);
    }
    ShowDate();
    return true;
}

TDateTyping* AttachDateTyping(QDateEdit* edit) {
    if (auto* typing = edit->findChild<TDateTyping*>(QString(), Qt::FindDirectChildrenOnly))
        return typing;
    return new TDateTyping(edit);
}
