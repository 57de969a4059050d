#include "core/controls/ClrDBDateTime.h"

#include "core/controls/DateTyping.h"
#include "core/model/DateUtils.h"
#include "platform/system/Format.h"

#include <QKeyEvent>

QString HolidayWeekDayText(const QDate& date, bool changeFontColor, bool* marked) {
    if (marked)
        *marked = false;
    if (!date.isValid())
        return {};
    const QString name = txt::UserSettings().longDayNames.value(date.dayOfWeek() % 7);
    if (!changeFontColor)
        return name;
    const QString prefix = name.left(3) + ". ";
    const QDate easter = EasterSunday(date.year()).date();
    bool mark = date.dayOfWeek() == Qt::Sunday;
    QString text = name;
    const int m = date.month(), d = date.day();
    // in this order; a later match replaces an earlier text
    const struct {
        bool hit;
        QString text;
    } rules[] = {
        {m == 1 && d == 1, prefix + "Neujahr"},
        {m == 1 && d == 6, prefix + "3 König"},
        {m == 5 && d == 1, name},
        {m == 8 && d == 15, prefix + "M. Himmelf."},
        {m == 10 && d == 26, prefix + "Nationalf."},
        {m == 11 && d == 1, prefix + "Allerh."},
        {m == 12 && d == 8, prefix + "Mariä Empf."},
        {m == 12 && d == 25, prefix + "Christtag"},
        {m == 12 && d == 26, prefix + "Stephanitag"},
        {date == easter.addDays(1), "Ostermontag"},
        {date == easter.addDays(39), prefix + "Chr. Himmelf."},
        {date == easter.addDays(50), "Pfingstmontag"},
        {date == easter.addDays(60), "Don. Fronleichnam"},
    };
    for (const auto& rule : rules) {
        if (rule.hit) {
            mark = true;
            text = rule.text;
        }
    }
    if (marked)
        *marked = mark;
    return text;
}

TClrDBDateTime::TClrDBDateTime(QWidget* parent)
    : TClrControl<QDateEdit>(parent),
      binding_(
          [this](const QVariant& value) {
              showing_ = true;
              SetDate(value.toDate());
              showing_ = false;
          },
          [this]() -> QVariant { return Date().isValid() ? QVariant(Date()) : QVariant(); }) {
    setDisplayFormat("dd.MM.yyyy");
    setCalendarPopup(true);
    setMinimumDate(BlankDate());
    setSpecialValueText(" ");
    fontColor_ = FontColor(this);
    connect(this, &QDateEdit::dateChanged, this, [this] {
        if (!showing_)
            binding_.TryModified();
        DateWasChanged();
    });
    setDate(BlankDate());
    DateWasChanged();
    // a whole date typed in one go; only while the field may change
    AttachDateTyping(this)->MayType = [this](QKeyEvent& k) {
        return binding_.PreviewKey(k, true) == ui::FieldBinding::KeyOutcome::Pass;
    };
}

QDate TClrDBDateTime::Date() const {
    return date() == BlankDate() ? QDate() : date();
}

void TClrDBDateTime::SetDate(const QDate& date) {
    setDate(date.isValid() ? date : BlankDate());
}

void TClrDBDateTime::SetSunHolidayColor(const QColor& c) {
    sunHolidayColor_ = c;
    DateWasChanged();
}

void TClrDBDateTime::SetChangeFontColor(bool on) {
    changeFontColor_ = on;
    DateWasChanged();
}

void TClrDBDateTime::DateWasChanged() {
    Recolour();
    bool marked = false;
    weekDayStr_ = HolidayWeekDayText(Date(), changeFontColor_, &marked);
    SetFontColor(this, changeFontColor_ && marked ? sunHolidayColor_ : fontColor_);
    emit DateChanged();
}

void TClrDBDateTime::keyPressEvent(QKeyEvent* e) {
    if (binding_.PreviewKey(*e, true) == ui::FieldBinding::KeyOutcome::Pass)
        TClrControl::keyPressEvent(e);
}

void TClrDBDateTime::focusOutEvent(QFocusEvent* e) {
    TClrControl::focusOutEvent(e);
    binding_.FocusLeft(*this);
}
