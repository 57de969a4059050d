#pragma once

#include <QDateTime>
#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class TClrComboBox;

// The owner's change handler of a frame's combo box; the sender is the combo box when the user changes the
// choice, the frame when the frame itself reports a new list.
using FrameChangeHandler = std::function<void(QObject* sender)>;

// The bare name of a year table of a client: the name rule of the client-year tables with `art` as the
// first letter ('A' for this program's tables). Raises for a bad client number or year.
QString YearTableName(QChar art, const QString& fnr, int year, QChar letter);

// True when the four tables R, P, O and U of the year all exist in the client folder (names looked up
// without regard to case, as in folders made on Windows).
bool YearTablesExist(const QString& pathMand, const QString& fnr, int year, QChar art = 'A');

// The complete years of a client, newest first: each year from the current calendar year down to 1980
// whose four tables exist. A year a restore left half put back is completed first (RestoreJournal.h).
// Raises "Kein Mandant gewählt" without a client number or client folder.
QList<int> FindClientYears(const QString& pathMand, const QString& fnr, QChar art = 'A');

// " 2024  EUR" with the currency of the year, else " 2024".
QString YearItemText(int year, bool withCurrency);

// A chooser of one client's fiscal years whose tables exist, newest first. The owner sets Art, FNr, PathMand,
// DefYear and BilMon and calls Fill. The owner's change handler is switched off while the list is rebuilt and
// never called by the fill itself: the owner calls its own handler when it needs to.
class TFrYearBase : public QFrame {
    Q_OBJECT
public:
    void SetArt(QChar art) { art_ = art; }
    QChar Art() const { return art_; }
    void SetFNr(const QString& fnr) { fnr_ = fnr; }
    const QString& FNr() const { return fnr_; }
    // The client folder; '\' counts as separator and a trailing '/' is added.
    void SetPathMand(const QString& path);
    const QString& PathMand() const { return pathMand_; }
    void SetWithCurrency(bool on) { withCurrency_ = on; }
    bool WithCurrency() const { return withCurrency_; }
    // The year to select at the next fill; 0 keeps the selected one.
    void SetDefYear(int year) { defYear_ = year; }
    int DefYear() const { return defYear_; }
    void SetBilMon(int month) { bilMon_ = month; }
    int BilMon() const { return bilMon_; }

    // The selected year; 0 when the list is empty.
    int Year() const;
    QString YearStr() const;
    // Oldest and newest year of the last fill; 0 when it found none.
    int MinYear() const { return minYear_; }
    int MaxYear() const { return maxYear_; }
    // The found years as "%d" texts, oldest first.
    const QStringList& YearList() const { return years_; }
    bool IsFilling() const { return filling_; }

    void SetOnChange(FrameChangeHandler handler) { onChange_ = std::move(handler); }
    const FrameChangeHandler& OnChange() const { return onChange_; }
    // False while a fill has the handler switched off.
    bool IsChangeHandlerOn() const { return handlerOn_; }

    // Rebuilds the list under the hourglass. When the client has no year yet, the current calendar year's
    // tables are created with their default rows and the list is built once more.
    void Fill();

    // "ATS" or "EUR" behind the selected item; empty without currencies or items. Raises
    // "Ungültige Währungsangabe [%s]" for anything else.
    QString GetYearCurrency() const;
    // True when the last fill found exactly one year.
    bool IsSingleYear() const;

    // Bare names of the selected year's tables.
    QString GetBelegTableName() const { return TableName(Year(), 'R'); }
    QString GetGliedTableName() const { return TableName(Year(), 'P'); }
    QString GetKontoTableName() const { return TableName(Year(), 'O'); }
    QString GetBuchTableName() const { return TableName(Year(), 'U'); }
    // The same in the client folder, spelt as on disk where the file exists.
    QString GetBelegFilePath() const { return FilePath(GetBelegTableName()); }
    QString GetGliedFilePath() const { return FilePath(GetGliedTableName()); }
    QString GetKontoFilePath() const { return FilePath(GetKontoTableName()); }
    QString GetBuchFilePath() const { return FilePath(GetBuchTableName()); }

    // The user's account groups (numbers above 9) of the selected year.
    int GetGliedCount() const;

    QFrame* PnYears() const { return pnYears_; }
    TClrComboBox* CbYears() const { return cbYears_; }

protected:
    TFrYearBase(QWidget* parent, bool withLabel, int width);
    QString TableName(int year, QChar letter) const;
    QString FilePath(const QString& name) const;
    QLabel* LbYearsOrNull() const { return lbYears_; }

private:
    void FillOnce(bool afterCreate);
    void PlaceControls();

    QFrame* pnYears_ = nullptr;       // the panel holding the controls
    QLabel* lbYears_ = nullptr;       // the range label (TFrYEAR only)
    TClrComboBox* cbYears_ = nullptr; // the years
    int width_;                       // the frame's fixed width

    QChar art_ = 'A';             // first letter of the table names
    QString fnr_;                 // client number
    QString pathMand_;            // client folder with trailing '/'
    bool withCurrency_ = true;    // items carry the year's currency
    int defYear_ = 0;             // year to select at the next fill
    int bilMon_ = 1;              // first month of the fiscal year
    int minYear_ = 0;             // oldest year found, 0 for none
    int maxYear_ = 0;             // newest year found, 0 for none
    QStringList years_;           // the found years, oldest first
    bool filling_ = false;        // a fill is running
    bool handlerOn_ = true;       // the owner's handler may be called
    FrameChangeHandler onChange_; // the owner's handler
};

// The main window's year chooser, with the label that shows the range of years.
class TFrYEAR : public TFrYearBase {
    Q_OBJECT
public:
    explicit TFrYEAR(QWidget* parent = nullptr);

    // Shows the range label (on by default).
    void SetAllYear(bool on);
    bool AllYear() const { return allYear_; }
    QLabel* LbYears() const { return LbYearsOrNull(); }

    QString GetExportTableName() const { return TableName(Year(), 'E'); }
    QString GetTableName(QChar letter) const { return TableName(Year(), letter); }
    // The tables of the year after the selected one.
    QString GetNextKontoTableName() const { return TableName(Year() + 1, 'O'); }
    QString GetNextBelegTableName() const { return TableName(Year() + 1, 'R'); }
    QString GetNextBuchTableName() const { return TableName(Year() + 1, 'U'); }
    QString GetNextGliedTableName() const { return TableName(Year() + 1, 'P'); }
    QString GetNextGliedFilePath() const { return FilePath(GetNextGliedTableName()); }
    QString GetNextBelegFilePath() const { return FilePath(GetNextBelegTableName()); }
    QString GetNextKontoFilePath() const { return FilePath(GetNextKontoTableName()); }
    QString GetNextBuchFilePath() const { return FilePath(GetNextBuchTableName()); }

    // All bookings of the selected year.
    int GetBuchCount() const;

    // The fiscal year of the selected year: from 00:00 of the first day of month BilMon to the end of the
    // last day eleven months later, or to today 00:00 while that end is still ahead.
    QDateTime GetDatVon() const;
    QDateTime GetDatBis() const;
    QString GetDatVonStr() const;
    QString GetDatBisStr() const;

    static constexpr int kWidth = 195;

private:
    bool allYear_ = true; // the range label is shown
};

// The year chooser of the evaluation dialog, the text export and the year information: without label.
class TFrYEAR9 : public TFrYearBase {
    Q_OBJECT
public:
    explicit TFrYEAR9(QWidget* parent = nullptr);

    int GetKontoCount() const;
    int GetBelegCount() const;
    // True when the selected year is the oldest one found.
    bool IsMinYear() const;

    static constexpr int kWidth = 116;
};
