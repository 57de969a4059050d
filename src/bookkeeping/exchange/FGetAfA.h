#pragma once

#include "platform/base/Money.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QRadioButton;
class TSpinDblEdit;

// Where the sibling depreciation program keeps a client's asset register of a year.
struct TAfaFiles {
    QString dataFolder;   // with trailing '/'
    QString clientFolder; // dataFolder + client number + '/'
    QString assetFile;    // bare name of the year's asset register ('F' name, letter U)
    QString fnr;
    // Both the sibling's client master table and the asset register exist.
    bool Exist() const;
};

// The sibling's data folder: our data folder with the folder "AZU" taken as "OBV" and "-ADS" dropped (in any
// spelling, as the folders are named on Windows), and its client's year register.
TAfaFiles SiblingAfaFiles(const QString& dataFolder, const QString& fnr, int year);

// The year's depreciation sums of the asset register.
struct TAfaSums {
    Money afa, rest, total;
};
TAfaSums ReadAfaSums(const TAfaFiles& files);
// "001 - Firma" of the sibling's client master table; empty when the client is not there.
QString ReadAfaClientTitle(const TAfaFiles& files);

// "Abschreibungsbeträge übernehmen": one of the three sums of the register goes into the booking's gross,
// with a text template ("Abschreibungen %d"). The dialog only reads.
class TFGetAfA : public QDialog {
    Q_OBJECT
public:
    // `anchor` (the amount edit) places the dialog above it; may be null.
    TFGetAfA(const TAfaFiles& files, QWidget* anchor, QWidget* parent = nullptr);

    Money Amount() const { return amount_; }
    QString TextTemplate() const { return template_; }
    // The template with the fiscal year: "Abschreibungen 2005"; empty without a template.
    QString BookingText(int year) const;

    QLabel* PnTop = nullptr;
    QRadioButton *RbAfa = nullptr, *RbRest = nullptr, *RbTotal = nullptr;
    TSpinDblEdit *EdAfa = nullptr, *EdRest = nullptr, *EdTotal = nullptr;
    QPushButton* BnOk = nullptr;

private:
    void ApplyChoice();
    void PlaceAbove(QWidget* anchor);

    TAfaSums sums_;
    Money amount_;
    QString template_;
};
