/*
 * Turns a chosen period and kind of turnover into an XML upload file and then hands the user on to
 * the online service. The constructor lays out the widgets, connects them and restores the
 * settings; after that the period frame and the upload page call back into the dialog. The target
 * path is not stored whole but put together on demand from the folder kept here and a name that
 * depends on the client, the year and the period's last month. A change of folder or period
 * therefore has to refresh the path shown on the page.
 */
#include "vat/B_ZMOnl.h"

#include "core/controls/DateTyping.h"
#include "core/controls/WidgetHelpers.h"
#include "core/frames/FrameMONTH.h"
#include "core/model/RegIni.h"
#include "platform/base/AppException.h"
#include "platform/system/Clock.h"
#include "platform/system/Launcher.h"
#include "platform/ui/MessageService.h"
#include "vat/ZmXml.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kZarnIni = QStringLiteral("ZARN.INI");

// Hands the same pointer back, so a widget can be created, named and assigned in one expression.
template <typename W> W* Named(W* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

} // namespace

// The choice is moved into c_, so the body must read c_ and not the parameter, which is used up by
// then.
TFmZMOnline::TFmZMOnline(TUvaAcrChoice choice, QWidget* parent)
    : TUploadDialog(parent), c_(std::move(choice)) {
    setObjectName(QStringLiteral("FmZMOnline"));
    setWindowTitle(QStringLiteral(" ZM-Daten für FinanzOnline"));

    PnFNr = MakeClientPanel(QStringLiteral("PnFNr"), c_.clientYear, this);
    edDatum = Named(new QDateEdit(sys::Today(), this), QStringLiteral("edDatum"));
    edDatum->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    AttachDateTyping(edDatum);
    auto* period = new QGroupBox(QStringLiteral(" Zeitraum "), this);
    FrMONTH1 = Named(new TFrMONTH(period), QStringLiteral("FrMONTH1"));
    FrMONTH1->setFixedSize(FrMONTH1->size()); // the frame places its combo box itself
    (new QVBoxLayout(period))->addWidget(FrMONTH1);

    auto* kinds = new QGroupBox(QStringLiteral("Zusammenfassende Meldung für "), this);
    rgZM = new QButtonGroup(this);
    rgZM->setObjectName(QStringLiteral("rgZM"));
    auto* grid = new QGridLayout(kinds);
    const QStringList items{QStringLiteral("innergem. Lieferungen/Leistungen"),
                            QStringLiteral("Bauleistungen"),
                            QStringLiteral("innerg.Lief./Leist. u. Bauleistungen"),
                            QStringLiteral("nicht steuerbare Umsätze (nicht in UVA)"),
                            QStringLiteral("alle Umsätze mit UID-Vermerk")};
    for (int i = 0; i < items.size(); ++i) {
        auto* radio = Named(new QRadioButton(items[i], kinds), QStringLiteral("rgZM%1").arg(i));
        rgZM->addButton(radio, i);
        // Fills the grid column by column, three to a column: item 2 lands in row 2 of column 0,
        // item 4 in row 1 of column 1. The index is also the button id that is saved and passed to
        // the query, so reordering the texts changes what a stored setting means.
        grid->addWidget(radio, i % 3, i / 3);
    }

    auto* pages = new QTabWidget(this);
    // Created without a parent; addTab below gives it to the tab widget, which then owns it.
    tsOnline = new TUploadPage(QStringLiteral("Pfad und Datei für die Internet-ZM"));
    tsOnline->setObjectName(QStringLiteral("tsOnline"));
    // Stores the new folder first, because the path returned to the page is built from it.
    tsOnline->onFolderChosen = [this](const QString& folder) {
        xmlFolder_ = folder;
        return XmlPath();
    };
    pages->addTab(tsOnline, QStringLiteral("FinanzOnline"));

    ckbCloseWin = Named(new QCheckBox(QStringLiteral("&Fenster sofort schließen "), this),
                        QStringLiteral("ckbCloseWin"));
    BnCnl = Named(new QPushButton(QStringLiteral("Schließen"), this), QStringLiteral("BnCnl"));
    auto* top = new QHBoxLayout;
    top->addWidget(period);
    auto* date = new QFormLayout;
    date->addRow(QStringLiteral("Ausdruckdatum"), edDatum);
    top->addLayout(date);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(ckbCloseWin);
    bottom->addStretch();
    bottom->addWidget(BnCnl);
    auto* main = new QVBoxLayout(this);
    main->addWidget(PnFNr);
    main->addLayout(top);
    main->addWidget(kinds);
    main->addWidget(pages, 1);
    main->addLayout(bottom);
    resize(600, 460);

    connect(BnCnl, &QPushButton::clicked, this, &QDialog::reject);
    connect(tsOnline->BnFile, &QPushButton::clicked, this, [this] { BnFileClick(); });
    connect(tsOnline->BnInternet, &QPushButton::clicked, this,
            [this] { tsOnline->StartOnline(c_.onlineStartPage); });
    tsOnline->onOpenFile = [this] { ShowingErrors([this] { EdPathXMLDblClick(); }); };

    // settings
    ckbCloseWin->setChecked(ReadParamIni(QStringLiteral("FmZMOnline_ckbCloseWin"), false, kZarnIni).toBool());
    // A stored id without a button yields null, and the first kind is ticked instead, so one
    // button is always checked at the start.
    QAbstractButton* kind =
        rgZM->button(ReadParamIni(QStringLiteral("FmZMOnline_rgZM"), 0, kZarnIni).toInt());
    (kind ? kind : rgZM->button(0))->setChecked(true);
    xmlFolder_ = tsOnline->Load(c_);

    SetUpPeriodFrame(*FrMONTH1, c_);
    FrMONTH1->SetOnChange([this](QObject*) { ShowingErrors([this] { FrMONTH1CbZeitChange(); }); });
    FrMONTH1->Fill();
    // Comes last because the path needs both the folder from Load and the months of the filled
    // frame.
    tsOnline->EdPathXML->setText(XmlPath());
}

QString TFmZMOnline::GetXmlFileName() const {
    // A last month of 0 is raised to 1, so the name is always built with a month of at least 1; a
    // period from January to March gives 3.
    return ZmXmlFileName(c_.mand.FNR, c_.mand.FIRMA, c_.year, std::max(FrMONTH1->MaxMonth(), 1));
}

QString TFmZMOnline::XmlPath() const {
    // Joined without a separator, so xmlFolder_ has to end in one already.
    return xmlFolder_ + GetXmlFileName();
}

void TFmZMOnline::FrMONTH1CbZeitChange() {
    tsOnline->EdPathXML->setText(XmlPath());
    // A file already lying under the new period's name is deleted, so choosing a period again
    // means writing its file again.
    if (QFileInfo::exists(XmlPath()))
        QFile::remove(XmlPath());
    tsOnline->ShowFileState(XmlPath());
}

bool TFmZMOnline::BnFileClick() {
    // Years before 2010 end here without a message and without touching the file.
    if (c_.year < 2010)
        return false;
    const bool written = ShowingErrors([this] {
        const ZmXmlInput in = tsOnline->Input(c_, FrMONTH1->MinMonth(), FrMONTH1->MaxMonth(), XmlPath());
        WriteZmXml(QueryZmRows(c_.pathMand + c_.buchTable, rgZM->checkedId(), in.fromMonth, in.toMonth), in);
    });
    // Refreshed after a failure as well, so the page shows what is really on disk.
    tsOnline->ShowFileState(XmlPath());
    // Success needs both a run without an error and a file that exists; only then do the message
    // and the page's follow-up run.
    if (!written || !QFileInfo::exists(XmlPath()))
        return false;
    ui::ShowInfoBox(QStringLiteral("Datei\r\n%1\r\nerstellt").arg(XmlPath()));
    tsOnline->AfterWritten(XmlPath(), c_.onlineStartPage);
    return true;
}

void TFmZMOnline::EdPathXMLDblClick() {
    // Tests the path shown in the edit, not XmlPath(). The error raised here is meant for the
    // caller, which wraps the call in ShowingErrors.
    if (!QFileInfo::exists(tsOnline->EdPathXML->text()))
        RaiseError(QStringLiteral("Datei '%1' nicht vorhanden").arg(tsOnline->EdPathXML->text()));
    tsOnline->StartOnline(c_.onlineStartPage);
}

void TFmZMOnline::SaveSettings() {
    if (saved_)
        return;
    // Set before writing, so a second call does nothing even when the first one failed halfway.
    saved_ = true;
    ShowingErrors([this] {
        WriteParamIni(QStringLiteral("FmZMOnline_ckbCloseWin"), ckbCloseWin->isChecked(), kZarnIni);
        WriteParamIni(QStringLiteral("FmZMOnline_rgZM"), rgZM->checkedId(), kZarnIni);
        tsOnline->SaveAdvisor(c_.datIniFile);
        WriteIniValue(c_.datIniFile, QStringLiteral("Path_XML"), xmlFolder_);
        // The callback is optional. FM6 comes from the check box, while FM9 and FM7 are passed on
        // as they came in with the choice.
        if (c_.saveFlags)
            c_.saveFlags(tsOnline->ckbFM6->isChecked(), c_.mand.FM9, c_.mand.FM7);
    });
}

void ShowZMOnline(const TUvaAcrChoice& choice, QWidget* parent) {
    std::unique_ptr<TFmZMOnline> dialog;
    // Only construction runs inside ShowingErrors; if it fails, the pointer stays empty and exec
    // is not reached.
    if (ShowingErrors([&] { dialog = std::make_unique<TFmZMOnline>(choice, parent); }))
        dialog->exec();
}
