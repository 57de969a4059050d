/*
 * Asks for a new client number and moves the current client's files to it. The number is typed or
 * picked from the master table, and the Ok button follows each change of the field. BnOkClick
 * checks that the number is free, calls MoveClientFiles and, on success, stores the number in
 * newFnr_ and closes. On an error the form returns to its input state, so the user can try again
 * or cancel.
 */
#include "yearend/FmMove.h"

#include "core/dialogs/FmWahl.h"
#include "core/model/MandRec.h"
#include "core/model/OlderUtils.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/MessageService.h"
#include "yearend/ClientMove.h"
#include "yearend/YearEndForm.h"

#include <QDir>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFmMove::TFmMove(const QString& dataFolder, const QString& oldFnr, const QString& clientText, QWidget* parent)
    : QDialog(parent), dataFolder_(TrimSlash(dataFolder)), oldFnr_(oldFnr) {
    setObjectName(QStringLiteral("FmMove"));
    setWindowTitle(QStringLiteral("Verschieben"));
    SetDialogBorder(*this);
    PnFNr = MakeYearPanel(clientText, this);
    auto* prompt = new QLabel(QStringLiteral("Neue Mandantennummer eingeben"), this);
    PnFNrOld = new QLabel(oldFnr, this);
    PnFNrOld->setObjectName(QStringLiteral("PnFNrOld"));
    PnFNrOld->setFrameShape(QFrame::Panel);
    PnFNrOld->setFrameShadow(QFrame::Sunken);
    EdFNrNew = new QLineEdit(this);
    EdFNrNew->setObjectName(QStringLiteral("EdFNrNew"));
    // In this mask "0" allows a digit without requiring one, so the mask keeps letters out but
    // does not enforce three places.
    EdFNrNew->setInputMask(QStringLiteral("000;_"));
    EdFNrNew->setToolTip(QStringLiteral("Neue Mandantennummer (z.B.: 005) "));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->hide();
    BnOk = new QPushButton(QStringLiteral("&Ok"), this);
    BnOk->setObjectName(QStringLiteral("BnOk"));
    BnOk->setDefault(true);
    BnOk->setEnabled(false);
    BnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    BnCancel->setObjectName(QStringLiteral("BnCancel"));
    // The line edit receives the keys while it has the focus, so the dialog sees Cursor down and
    // F2 only through this filter.
    EdFNrNew->installEventFilter(this);
    connect(BnOk, &QPushButton::clicked, this, [this] { BnOkClick(); });
    connect(BnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(EdFNrNew, &QLineEdit::textChanged, this, [this] {
        const QString text = EdFNrNew->text().trimmed();
        // Unfilled places are missing from text(): "05" has size 2 and keeps the button off, "005"
        // enables it. The client's present number is refused here as well, so a move onto itself
        // cannot be started.
        BnOk->setEnabled(text.size() == 3 && text != oldFnr_);
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PnFNr);
    layout->addWidget(prompt);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("bisherige Nummer"), this), 0, 0);
    grid->addWidget(PnFNrOld, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("neue  Nummer"), this), 1, 0);
    grid->addWidget(EdFNrNew, 1, 1);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addWidget(Label1);
    layout->addLayout(CentredButtons(BnOk, BnCancel));
    setFixedSize(kWidth, kHeight);
}

bool TFmMove::eventFilter(QObject* watched, QEvent* e) {
    if (watched == EdFNrNew && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Down || key == Qt::Key_F2) {
            PickNumber();
            // The key is consumed, so the line edit does not handle it a second time. Other keys
            // go on to the base class and reach the field as usual.
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TFmMove::PickNumber() {
    QString fnr;
    // The field changes only when the selection answers true; a cancelled one leaves the typed
    // number. Setting the text fires textChanged, so a picked number passes the same test as a
    // typed one.
    if (TFmWahl::ShowWahl(EdFNrNew, sys::FindPathNoCase(dataFolder_ + QLatin1String(kMandantFileName)),
                          QStringLiteral("FNR,FIRMA"), QString(), QStringLiteral("FNR"), fnr))
        EdFNrNew->setText(fnr.trimmed());
}

void TFmMove::BnOkClick() {
    const QString fnr = EdFNrNew->text().trimmed();
    const QString master = sys::FindPathNoCase(dataFolder_ + QLatin1String(kMandantFileName));
    // Looks the number up in the master table before anything is moved. A number in use keeps the
    // form open, and clearing the field also switches Ok off through textChanged.
    if (SqlExistsFile(master, QStringLiteral("FNR"), fnr)) {
        ui::ShowErrorBox(QStringLiteral("Mandantenummer breits vergeben."));
        EdFNrNew->clear();
        EdFNrNew->setFocus();
        return;
    }
    // The buttons give way to the path of the old folder for the time of the move. The handler
    // below undoes this, or an error would leave the form without its buttons.
    BnOk->hide();
    BnCancel->hide();
    Label1->setText(QDir::toNativeSeparators(dataFolder_ + oldFnr_));
    Label1->show();
    try {
        MoveClientFiles(dataFolder_, oldFnr_, fnr);
    } catch (const AppException& e) {
        // The typed number stays in the field, so Ok can repeat the move directly. A repeat is
        // sound even after a move that broke off part-way, since MoveClientFiles first finishes
        // what a journal names.
        BnOk->show();
        BnCancel->show();
        Label1->hide();
        ui::ShowErrorBox(e.message());
        return;
    }
    // Set only after the move has returned without an error. ShowMove can therefore ignore the
    // result of exec(): a cancelled or failed form still holds the empty number.
    newFnr_ = fnr;
    accept();
}

QString ShowMove(QWidget* parent, const QString& dataFolder, const QString& oldFnr,
                 const QString& clientText) {
    TFmMove form(dataFolder, oldFnr, clientText, parent);
    form.exec();
    return form.NewFnr();
}
