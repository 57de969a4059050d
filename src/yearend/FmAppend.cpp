/*
 * Inserts a client from a file the user picks into the data folder. Each change of the path runs
 * SetPath, which reads the file, shows the client's details and enables the insert button;
 * BnMergeClick then passes the file and the restore callback to InsertClient. ShowAppend supplies
 * RestoreForAppend as that callback, so the year tables come in through the restore form. The
 * members fnr_ and inserted_ link the steps: the number on offer and the file last tried.
 */
#include "yearend/FmAppend.h"

#include "core/controls/BtnEdit.h"
#include "core/model/OlderUtils.h"
#include "core/model/PathRec.h"
#include "platform/base/AppException.h"
#include "platform/ui/MessageService.h"
#include "yearend/ClientFiles.h"
#include "yearend/FmRest.h"
#include "yearend/YearEndForm.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

int RestoreForAppend(const QString& source, const QString& target, const QString& clientFolder,
                     const QString& fnr, const QString& panelText) {
    TRestJob job;
    job.caption = QStringLiteral("Rücksichern");
    job.panelText = panelText;
    job.targetFolder = target;
    job.shownFolder = clientFolder;
    job.exclude = GetProgramKind();
    job.mask = QStringLiteral("A%1????.DBF").arg(fnr);
    job.filter = QStringLiteral("Alle Jahre |") + job.mask;
    job.sourceFolder = source;
    job.automatic = true;
    // Target and number are captured by value, so the callback does not depend on the lifetime of
    // this function's reference parameters.
    job.reorganise = [target, fnr](const QList<int>& years) { ReorganiseRestoredYears(target, fnr, years); };
    TFmRest form(job);
    form.exec();
    return form.Result();
}

TFmAppend::TFmAppend(const QString& dataFolder, AppendRestore restore, QWidget* parent)
    : QDialog(parent), dataFolder_(TrimSlash(dataFolder)), restore_(std::move(restore)) {
    setObjectName(QStringLiteral("FmAppend"));
    setWindowTitle(QStringLiteral("Mandanten einfügen"));
    SetDialogBorder(*this);
    PnFNr = MakeYearPanel(QStringLiteral(" Vorhandene Daten eines Mandanten einfügen"), this);
    auto* label1 = new QLabel(QStringLiteral("Quelldatei (AxxxAZUW.DBF) auswählen"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    EdBtnPath = new TBtnEdit(this);
    EdBtnPath->setObjectName(QStringLiteral("EdBtnPath"));
    EdBtnPath->SetStyle(TDBBtnEditStyle::stPath);
    EdBtnPath->setReadOnly(true);
    auto* dialog = new QFileDialog(this, QStringLiteral("Stammdatei suchen"));
    dialog->setObjectName(QStringLiteral("ODialog"));
    dialog->setDefaultSuffix(QStringLiteral("DBF"));
    dialog->setNameFilter(QStringLiteral("IniFile (A???AZUW.DBF)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    EdBtnPath->SetDialog(dialog);
    // Connected before the path is first set at the end of the constructor, so the preset file is
    // examined like one the user picks.
    connect(EdBtnPath, &QLineEdit::textChanged, this, [this](const QString& path) { SetPath(path); });
    const auto value = [this](const char* name) {
        auto* l = new QLabel(QStringLiteral("     "), this);
        l->setObjectName(QLatin1String(name));
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        return l;
    };
    LbFNr = value("LbFNr");
    LbFirma = value("LbFirma");
    LbStrasse = value("LbStrasse");
    LbOrt = value("LbOrt");
    LbDate = value("LbDate");
    LbDate->setStyleSheet(QStringLiteral("color: red"));
    StatusBar = new QLabel(QStringLiteral(" Ziel : "), this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setFrameShape(QFrame::StyledPanel);
    StatusBar->setFrameShadow(QFrame::Sunken);
    BnMerge = new QPushButton(QStringLiteral("&Einfügen"), this);
    BnMerge->setObjectName(QStringLiteral("BnMerge"));
    // Stays off until SetPath has read a usable source.
    BnMerge->setEnabled(false);
    BnCnl = new QPushButton(QStringLiteral("Abbrechen"), this);
    BnCnl->setObjectName(QStringLiteral("BnCnl"));
    connect(BnMerge, &QPushButton::clicked, this, [this] { BnMergeClick(); });
    connect(BnCnl, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PnFNr);
    layout->addWidget(label1);
    layout->addWidget(EdBtnPath);
    auto* grid = new QGridLayout;
    const char* captions[] = {"MandantenNummer", "Firma", "Strasse", "Ort", "Datei vom"};
    QLabel* values[] = {LbFNr, LbFirma, LbStrasse, LbOrt, LbDate};
    for (int i = 0; i < 5; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(captions[i]), this), i, 0);
        grid->addWidget(values[i], i, 1);
    }
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(CentredButtons(BnMerge, BnCnl));
    layout->addWidget(StatusBar);
    resize(kWidth, kHeight);
    // Has to be the last step: the change of text calls SetPath at once, and that writes to the
    // labels, the status bar and the button created above.
    EdBtnPath->setText(
        QDir::toNativeSeparators(TrimSlash(PathRec.ProgDrive) + QStringLiteral("ZARN/AZU/100/A100AZUW.DBF")));
}

// Starts by withdrawing the former offer, so each early return leaves the button off and the
// number empty. A path that is no file ends here without a message and with the details shown
// before.
void TFmAppend::SetPath(const QString& path) {
    const QString file = QDir::fromNativeSeparators(path);
    BnMerge->setEnabled(false);
    fnr_.clear();
    if (!QFileInfo(file).isFile())
        return;
    // The file dialog is set to the folder and name of the current file, so its next opening
    // starts there.
    if (auto* dialog = EdBtnPath->Dialog()) {
        dialog->setDirectory(QFileInfo(file).absolutePath());
        dialog->selectFile(QFileInfo(file).fileName());
    }
    TAppendSource s;
    try {
        s = ReadAppendSource(file);
    } catch (const AppException& e) {
        // The message text itself selects the case: only this one is shown in a box, while other
        // read errors just blank the five details. A change of the wording where it is thrown must
        // be made here too.
        if (e.message() == QLatin1String("Dateiname ungültig"))
            ui::ShowInfoBox(e.message());
        for (QLabel* l : {LbFNr, LbFirma, LbStrasse, LbOrt, LbDate})
            l->setText(QStringLiteral("     "));
        return;
    }
    StatusBar->setText(QStringLiteral(" Ziel : ") +
                       QDir::toNativeSeparators(dataFolder_ + s.fnr + QLatin1Char('/')));
    LbFNr->setText(QStringLiteral(" %1 ").arg(s.fnr));
    LbFirma->setText(QStringLiteral(" %1 ").arg(s.firma));
    LbStrasse->setText(QStringLiteral(" %1 ").arg(s.strasse));
    LbOrt->setText(QStringLiteral(" %1 ").arg(s.ort));
    LbDate->setText(QStringLiteral(" %1 ").arg(s.date));
    // The file last tried still shows its details but is not offered again: the button stays off
    // and fnr_ stays empty. Both sides of the comparison have '/' as separator, since BnMergeClick
    // converts the path the same way before storing it.
    if (file != inserted_) {
        fnr_ = s.fnr;
        BnMerge->setEnabled(true);
        BnMerge->setFocus();
    }
}

void TFmAppend::BnMergeClick() {
    const QString file = QDir::fromNativeSeparators(EdBtnPath->text());
    // Noted before the insert runs, so a failed attempt counts as well. The form then stays open
    // with the button off, and choosing a different file is what offers an insert again. Only one
    // path is remembered, so trying a second file releases the first.
    inserted_ = file;
    BnMerge->setEnabled(false);
    try {
        InsertClient(dataFolder_, file, restore_);
    } catch (const AppException& e) {
        ui::ShowErrorBox(e.message());
        return;
    }
    accept();
}

QString ShowAppend(QWidget* parent, const QString& dataFolder) {
    TFmAppend form(dataFolder, RestoreForAppend, parent);
    // The number is already set when a file is merely selected, so a cancelled form can hold one
    // too; only acceptance makes it the answer.
    return form.exec() == QDialog::Accepted ? form.Fnr() : QString();
}
