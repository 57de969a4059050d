#pragma once

#include "core/controls/ClrState.h"
#include "platform/ui/FieldBinding.h"

#include <QDateEdit>

// The weekday text of a date: the full weekday name; with holiday marks on, Sundays and the Austrian
// public holidays are marked and a holiday's text is the weekday's first three letters, ". " and its
// label (or the label alone). `marked` tells whether the date is marked.
QString HolidayWeekDayText(const QDate& date, bool changeFontColor, bool* marked = nullptr);

// The data-aware date picker of the family, on a cream background. Every change of its date recolours it,
// rebuilds the weekday text and, with ChangeFontColor, paints Sundays and holidays in SunHolidayColor;
// then DateChanged is raised. A blank date shows empty.
class TClrDBDateTime : public TClrControl<QDateEdit> {
    Q_OBJECT
public:
    explicit TClrDBDateTime(QWidget* parent = nullptr);

    void SetDataSource(db::Table* table) { binding_.SetTable(table); }
    db::Table* DataSource() const { return binding_.table(); }
    void SetDataField(const QString& field) { binding_.SetField(field); }
    const QString& DataField() const { return binding_.field(); }
    ui::FieldBinding& Binding() { return binding_; }

    QColor SunHolidayColor() const { return sunHolidayColor_; }
    void SetSunHolidayColor(const QColor& c);
    bool ChangeFontColor() const { return changeFontColor_; }
    void SetChangeFontColor(bool on);
    const QString& WeekDayStr() const { return weekDayStr_; }
    // The date shown; invalid when blank.
    QDate Date() const;
    void SetDate(const QDate& date); // an invalid date blanks it

    // The value that stands for a blank date.
    static QDate BlankDate() { return QDate(1900, 1, 1); }

signals:
    // After the weekday text and the font colour followed a new date.
    void DateChanged();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void DateWasChanged();

    ui::FieldBinding binding_;            // the field shown
    QColor sunHolidayColor_ = clr::Red(); // text colour of marked dates
    bool changeFontColor_ = false;        // mark Sundays and holidays
    QColor fontColor_;                    // text colour at construction
    QString weekDayStr_;                  // weekday text of the date
    bool showing_ = false;                // the field is being shown: no change of the user's
};
