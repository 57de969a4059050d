#pragma once

#include "yearend/ClientInsert.h"

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;
class TBtnEdit;

// "Mandanten einfügen".
class TFmAppend : public QDialog {
    Q_OBJECT
public:
    TFmAppend(const QString& dataFolder, AppendRestore restore, QWidget* parent = nullptr);

    QLabel* PnFNr = nullptr;
    TBtnEdit* EdBtnPath = nullptr;
    QLabel *LbFNr = nullptr, *LbFirma = nullptr, *LbStrasse = nullptr, *LbOrt = nullptr, *LbDate = nullptr;
    QLabel* StatusBar = nullptr;
    QPushButton* BnMerge = nullptr;
    QPushButton* BnCnl = nullptr;

    // Shows what the file at `path` says; "&Einfügen" is enabled for a good file not inserted before.
    void SetPath(const QString& path);
    void BnMergeClick();
    const QString& Fnr() const { return fnr_; }

    static constexpr int kWidth = 441;
    static constexpr int kHeight = 300;

private:
    QString dataFolder_;
    AppendRestore restore_;
    QString fnr_, inserted_;
};

// The restore of the insert: the restore form in automatic mode.
int RestoreForAppend(const QString& source, const QString& target, const QString& clientFolder,
                     const QString& fnr, const QString& panelText);

// Shows the form; answers the inserted client number, or empty.
QString ShowAppend(QWidget* parent, const QString& dataFolder);
