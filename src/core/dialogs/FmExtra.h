#pragma once

#include <QDialog>
#include <QString>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

// The user-interface and printing options of the program settings file "ZARN.INI" (section of the program
// kind), each under "FmExtra_" and its control's name. The defaults are the settings dialog's own; the
// report output applies its own defaults for a missing key.
struct TExtraOptions {
    bool withClr = true;       // "_ckbWithClr": every other report row shaded
    bool sDate = true;         // "_ckbSDate": reports show print date and time
    bool duplex = false;       // "_ckbDuplex": vertical duplex printing
    bool ustVonBis = false;    // "_ckbUStVonBis": month range on the VAT page
    int pageSet = 0;           // "_rgPageSet": "Seite 1", "Seite 1 von 20", "Keine"
    bool changeFont = false;   // "_ckbChangeFont": Sundays and holidays in another colour when booking
    int pageSize = 1;          // "_rgPageSize": whole page, page width, 100 % in the preview
    bool pageContinue = false; // "_ckbPageContinue": continuous pages in the preview

    static TExtraOptions Read();
    void Write() const;
    bool operator==(const TExtraOptions&) const = default;
};

// The settings dialog "Einstellungen". The page "Weitere Vorgaben" and the check box "USt mit VON / BIS"
// show only when the opener asks for them; the page shows the goods-receipt account range of the client
// settings file `datIniFile` read-only. OK writes the options, Cancel nothing.
class TFmExtra : public QDialog {
    Q_OBJECT
public:
    TFmExtra(bool showMore, bool showUStVonBis, const QString& datIniFile, QWidget* parent = nullptr);

    // The options as the controls show them.
    TExtraOptions Shown() const;
    // The options found at opening.
    const TExtraOptions& Found() const { return found_; }

    QTabWidget* Pages() const { return pages_; }
    QPushButton* BnOk() const { return bnOk_; }
    QPushButton* BnCancel() const { return bnCancel_; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void Show(const TExtraOptions& o);
    void UpdateOk();

    TExtraOptions found_;
    QTabWidget* pages_ = nullptr;
    QCheckBox* ckbWithClr_ = nullptr;
    QCheckBox* ckbSDate_ = nullptr;
    QCheckBox* ckbDuplex_ = nullptr;
    QCheckBox* ckbUStVonBis_ = nullptr;
    QButtonGroup* rgPageSet_ = nullptr;
    QCheckBox* ckbChangeFont_ = nullptr;
    QButtonGroup* rgPageSize_ = nullptr;
    QCheckBox* ckbPageContinue_ = nullptr;
    QLineEdit* edMinWKNR_ = nullptr;
    QLineEdit* edMaxWKNR_ = nullptr;
    QPushButton* bnOk_ = nullptr;
    QPushButton* bnCancel_ = nullptr;
};

// Opens the settings dialog modally; true when it closed with OK (and wrote the options).
bool ShowExtra(QWidget* parent, bool showMore, bool showUStVonBis, const QString& datIniFile);
