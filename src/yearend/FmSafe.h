#pragma once

#include "yearend/ClientFiles.h"

#include <QDialog>
#include <QString>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

// What the opener of the backup hands it.
struct TSafeJob {
    QString caption;      // the command's caption without "&"
    QString clientText;   // "001 Alpha GmbH", in the messages
    QString panelText;    // the top panel
    QString dataFolder;   // of the installation
    QString sourceFolder; // the client folder, or the data folder for the client master
    QString mask;         // "EAFSTAXY.DBF", "A001Y05?.DBF" or "A001????.DBF"
};

// The backup of one year, all years of a client, or the client master table into a backup folder.
class TFmSafe : public QDialog {
    Q_OBJECT
public:
    explicit TFmSafe(const TSafeJob& job, QWidget* parent = nullptr);
    ~TFmSafe() override;

    QTreeWidget* ListView = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QCheckBox* CbUeber = nullptr;
    QPushButton* BnSafe = nullptr;
    QPushButton* BnCls = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* BnSearch = nullptr;
    QLabel* PnFNr = nullptr;
    QLabel* stbMsg = nullptr;
    QAction* AcSafe = nullptr;
    QAction* AcSafeA = nullptr;

    void List();
    void BnSearchClick();
    void AcSafeExecute();
    void AcSafeAExecute();

    const QString& SafeFolder() const { return safeFolder_; }
    // The settings file that remembers the backup folder.
    const QString& SettingsFile() const { return settingsFile_; }
    int Copied() const { return copied_; }

    static constexpr int kWidth = 477;
    static constexpr int kHeight = 489;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CopyAll();
    bool Wanted(int row);
    void SetSafeFolder(const QString& folder);

    TSafeJob job_;
    bool masterMode_ = false;
    QString settingsFile_;
    QString safeFolder_;
    QString oldCurrent_;
    QString status_;
    std::vector<TListedFile> files_;
    qint64 total_ = 0;
    int copied_ = 0;
    bool yesToAll_ = false;
    bool listed_ = false;
};

// Shows the backup modally.
void ShowSafe(QWidget* parent, const TSafeJob& job);
