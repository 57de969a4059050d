#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TBtnEdit;
class TFrYEAR9;

// What the main window hands to the text export.
struct TAsciiSetup {
    QString fnr;
    QString clientFolder; // with trailing '/'
    QString panelText;    // " " + the client item's text
    int year = 0;         // the main window's year, preselected
    int bilMon = 1;
    // "Datenstruktur ausdrucken": previews the field descriptions of the bookings and accounts tables. The
    // printout belongs to the reports, which the caller hands in; without it the button is off.
    std::function<void(const QString& buchFile, const QString& kontoFile, QWidget* parent)> printFieldList;
};

// "Export in AscII-Datei": a year's bookings or chart of accounts into a delimited text file, with the
// columns, period, extension, separators and quoting the user picks.
class TFmAscii : public QDialog {
    Q_OBJECT
public:
    explicit TFmAscii(TAsciiSetup setup, QWidget* parent = nullptr);
    ~TFmAscii() override;

    // The type text of a column, for the field descriptions.
    static QString GetFieldType(const QString& column);

    // The year's bookings and accounts tables.
    QString BuchFile() const;
    QString KontoFile() const;

    QLabel* PnFNr = nullptr;
    TFrYEAR9* FrYEAR9 = nullptr;
    QTabWidget* PageControl = nullptr;
    QListWidget *ClFieldsU = nullptr, *ClFieldsO = nullptr;
    QGroupBox* PnZeitr = nullptr;
    QRadioButton *RbAllYear = nullptr, *RbMinMax = nullptr;
    QSpinBox *EdMinMon = nullptr, *EdMaxMon = nullptr;
    QComboBox* CbExtend = nullptr;
    QCheckBox *CbBegrenzer = nullptr, *ckbCloseWin = nullptr;
    QGroupBox *RgTrenn = nullptr, *RgDecTrenn = nullptr;
    QButtonGroup *trenn_ = nullptr, *decTrenn_ = nullptr;
    QLabel* PnRecords = nullptr;
    QPushButton *BnFeldBez = nullptr, *BnMark = nullptr, *BnNotMark = nullptr;
    TBtnEdit* EdPathFile = nullptr;
    QPushButton *BnOk = nullptr, *BnCancel = nullptr;
    QProgressBar* ProgressBar = nullptr;

    // The commands.
    void Refresh();
    void Export();
    void MarkAll(bool on);
    void StepYear(bool older);
    void ChooseFolder();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void BuildControls();
    // The parts of the form in the order their controls are made: the focus chain follows that order.
    void BuildFieldPages();
    void BuildPeriodPanel();
    QLabel* BuildFileFormat();
    void BuildCommands();
    void LayOutControls(QLabel* lbExtend);
    void LoadSettings();
    void SaveSettings();
    void FillFieldLists();
    void UpdateButtons();
    QListWidget* ActiveList() const;
    bool BookingsPage() const;
    QString TargetPath() const;

    TAsciiSetup setup_;
    QString folder_; // target folder with trailing '/'
    int countU_ = 0, countO_ = 0;
    bool refreshing_ = false;
};
