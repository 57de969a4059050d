#pragma once

#include "core/frames/FrameYEAR.h"

#include <QFrame>
#include <QString>
#include <vector>

class TClrwwComboBox;

// The period chooser of the VAT dialogs: the months, or the quarters, in which a year's bookings table
// holds bookings, with the last period that has ended preselected. The owner sets Monthly, PathMand,
// BuchTable and BilMon and calls Fill; it reads the chosen period's months, year and texts.
class TFrMONTH : public QFrame {
    Q_OBJECT
public:
    explicit TFrMONTH(QWidget* parent = nullptr);

    bool Monthly = true; // one item per month, else per quarter
    QString PathMand;    // folder of the bookings table
    QString BuchTable;   // bare file name of the bookings table

    void SetBilMon(int month) { bilMon_ = month; }
    void SetDefYear(int year) { defYear_ = year; }
    int DefYear() const { return defYear_; }

    // Rebuilds the list. The owner's handler is off meanwhile and is called once afterwards when there are
    // items. An engine error (a missing table) propagates and leaves the list empty.
    void Fill();

    // First and last month (1 to 12) of the selected period. After the selection changed, reading them
    // takes the new period over and calls the owner's handler (under the hourglass, the frame as sender).
    int MinMonth();
    int MaxMonth();
    // The year stored with the selected item; 0 when there is none.
    int ActYear() const;
    int ShortYear() const;
    QString ShortYearStr() const;
    // The selected month item's text and number ("1" to "12"); empty for a quarter.
    QString MonthName() const;
    QString MonthNum() const;
    // Texts of the selected quarter; empty for a month.
    QString QuartalName() const;
    QString Quartal2002() const;
    QString QuartVon() const;
    QString QuartBis() const;
    QString QuartalLong() const;
    // "März 2024" or "1. Quartal 2024".
    QString Zeitraum();

    void SetOnChange(FrameChangeHandler handler) { onChange_ = std::move(handler); }
    TClrwwComboBox* CbZeit() const { return cbZeit_; }

    static constexpr int kMaxItems = 12;

private:
    struct Period {
        int first = 0, last = 0; // months
    };
    void TakeOver(bool callHandler);
    int QuarterDigit() const;
    bool IsQuarterItem() const;

    TClrwwComboBox* cbZeit_ = nullptr; // the periods
    std::vector<Period> periods_;      // per item
    int bilMon_ = 1;                   // first month of the fiscal year
    int defYear_ = 0;                  // year of the periods
    int minMonth_ = 0, maxMonth_ = 0;  // of the period taken over
    int takenIndex_ = -1;              // item taken over last; -1: none
    bool handlerOn_ = true;            // the owner's handler may be called
    FrameChangeHandler onChange_;      // the owner's handler
};
