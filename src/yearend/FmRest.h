#pragma once

#include "yearend/ClientFiles.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

// What the opener of the restore hands it.
struct TRestJob {
    QString caption;      // the command's caption without "&"
    QString panelText;    // the top panel
    QString targetFolder; // the client folder, or the data folder for the client master
    QString shownFolder;  // the folder the user is told of, when the files go first to a private one there
    QString mask;         // "A001Y05?.DBF", "A001????.DBF" or "EAFSTAXY.DBF"
    QString filter;       // the year box's pairs of text and mask, joined by "|"
    QString exclude;      // files whose upper-cased name contains it are left out
    int preselectYear = 0;
    QString sourceFolder;   // where the listing starts in automatic mode
    bool automatic = false; // list at once, keep no settings
    // Reorganises the years whose tables were put back (ReorganiseRestoredYears).
    std::function<void(const QList<int>& years)> reorganise;
};

// The restore of table files from a backup folder into a client folder or the data folder.
class TFmRest : public QDialog {
    Q_OBJECT
public:
    explicit TFmRest(const TRestJob& job, QWidget* parent = nullptr);
    ~TFmRest() override;

    QLabel* PnFNr = nullptr;
    QTreeWidget* ListView = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QLabel* LbMask = nullptr;
    QCheckBox* ckbUeber = nullptr;
    QComboBox* cbxYear = nullptr;
    QPushButton* BnStart = nullptr;
    QPushButton* BnRest = nullptr;
    QPushButton* BnCls = nullptr;
    QLabel* StMsg = nullptr;
    QLabel* StMask = nullptr;
    QAction* AcStart = nullptr;
    QAction* AcRestA = nullptr;

    // The chosen source folder: refused when it is the target; otherwise listed.
    bool SetSource(const QString& folder);
    void BnRestClick();
    void AcRestAExecute();
    void AcStartExecute();
    void List();

    // 9999 for all years or the client master, the year when one year was restored completely, else 0.
    int Result() const { return result_; }
    const QString& SettingsFile() const { return settingsFile_; }

    static constexpr int kWidth = 477;
    static constexpr int kHeight = 489;

    // For tests: answers the file chosen in the file dialog (empty: none) instead of the dialog.
    using FileChooser = std::function<QString(const QString& folder, const QString& mask)>;
    static FileChooser SetFileChooser(FileChooser chooser);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CopyAll();
    bool Wanted(int row);
    void FillYearBox();

    TRestJob job_;
    bool masterMode_ = false;
    QString fnr_;
    QString settingsFile_;
    QString source_;
    QString oldCurrent_;
    std::vector<TListedFile> files_;
    QList<int> yearsMet_;
    int result_ = 0;
    bool yesToAll_ = false;
    bool shown_ = false;
};

// Shows the restore modally and answers its result.
int ShowRest(QWidget* parent, const TRestJob& job);
