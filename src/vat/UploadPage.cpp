/*
 * Runs the upload page that two VAT dialogs share, and the dialog base class that handles Enter
 * and saving. Load fills the controls from the settings files and the client row. From then on the
 * controls hold the state: Input reads them when an upload is put together, and SaveAdvisor writes
 * the advisor part back. The page knows nothing of the file's contents; it reaches its owner
 * through onFolderChosen and onOpenFile, and ShowFileState and AfterWritten let the owner report
 * what became of the file.
 */
#include "vat/UploadPage.h"

#include "core/frames/FrameMONTH.h"
#include "core/model/RegIni.h"
#include "core/model/TaxNumber.h"
#include "core/model/TextUtils.h"
#include "platform/base/AppException.h"
#include "platform/system/Clock.h"
#include "platform/system/Launcher.h"
#include "platform/ui/MessageService.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kZarnIni = QStringLiteral("ZARN.INI");

// An empty folder stays empty, since adding the slash would turn it into the root folder "/".
QString WithSlash(const QString& folder) {
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

template <typename W> W* Named(W* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

} // namespace

// The office number is checked first, so an invalid one raises before anything is put together.
// For example, office "9" and tax number "12/3456" give "09" + "0123456" = "090123456".
QString StandardKennung(const TMandRec& mand) {
    CheckFinanzamtNr(mand.FI_NR);
    QString stNr = mand.STNR;
    stNr.remove(u'/');
    return PadLeft(mand.FI_NR.trimmed(), 2, u'0') + PadLeft(stNr.trimmed(), 7, u'0');
}

QString UploadFolder(bool fm6, const QString& datIniFile, const QString& finanzOnlineDir,
                     const QString& clientFolder) {
    QString folder =
        fm6 ? ReadIniValue(datIniFile, QStringLiteral("Path_XML"), QString()).toString() : QString();
    if (folder.isEmpty())
        folder = finanzOnlineDir;
    // A saved path that no longer exists falls straight through to the client folder;
    // finanzOnlineDir is tried only when no path was saved. An empty finanzOnlineDir ends here
    // too, as it is no directory.
    if (!QFileInfo(folder).isDir())
        folder = clientFolder;
    return WithSlash(folder);
}

// The code is kept in kZarnIni, the flag in the client's own file. An invalid code overwrites a
// stored one with an empty text, and the flag is then stored as off even if kennOn is set.
void SaveAdvisorCode(const QString& code, bool kennOn, const QString& datIniFile) {
    QString cleaned = code.trimmed();
    const bool ok = CheckStNr(cleaned);
    WriteParamIni(QStringLiteral("edtKenn1"), ok ? cleaned : QString(), kZarnIni);
    WriteIniValue(datIniFile, QStringLiteral("ckbKenn"), kennOn && ok);
}

void SetUpPeriodFrame(TFrMONTH& frame, const TUvaAcrChoice& choice) {
    frame.SetDefYear(choice.year);
    // Any value other than "0", an empty one included, gives quarterly periods.
    frame.Monthly = choice.mand.SOLL_IST.trimmed() == u"0";
    frame.PathMand = choice.pathMand;
    frame.BuchTable = choice.buchTable;
    frame.SetBilMon(choice.bilMon);
}

TUploadPage::TUploadPage(const QString& pathCaption, QWidget* parent) : QWidget(parent) {
    edtKenn0 = Named(new QLineEdit(this), QStringLiteral("edtKenn0"));
    edtKenn0->setReadOnly(true);
    edtKenn1 = Named(new QLineEdit(this), QStringLiteral("edtKenn1"));
    edtKenn1->setMaxLength(9);
    ckbKenn = Named(new QCheckBox(this), QStringLiteral("ckbKenn"));
    ckbFM6 =
        Named(new QCheckBox(QStringLiteral("gespeicherten Pfad übernehmen"), this), QStringLiteral("ckbFM6"));
    EdPathXML = Named(new QLineEdit(this), QStringLiteral("EdPathXML"));
    EdPathXML->setReadOnly(true);
    EdPathXML->setToolTip(QStringLiteral(" Mit Doppel-Click inden XML-Parser "));
    BnPath = Named(new QPushButton(QStringLiteral("..."), this), QStringLiteral("BnPath"));
    BnPath->setFixedWidth(30);
    BnParser = Named(new QPushButton(QStringLiteral("XML"), this), QStringLiteral("BnParser"));
    BnParser->setFixedWidth(50);
    BnFile = Named(new QPushButton(QStringLiteral("Datei erstellen"), this), QStringLiteral("BnFile"));
    ckbInternet = Named(new QCheckBox(QStringLiteral("nach Dateierstellung Internet starten"), this),
                        QStringLiteral("ckbInternet"));
    BnInternet =
        Named(new QPushButton(QStringLiteral("Internet starten"), this), QStringLiteral("BnInternet"));

    auto* kenn1 = new QHBoxLayout;
    kenn1->addWidget(edtKenn1);
    kenn1->addWidget(ckbKenn);
    kenn1->addStretch();
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(EdPathXML, 1);
    pathRow->addWidget(BnPath);
    pathRow->addWidget(BnParser);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Standard-Kennung        (Steuernummer des Klienten)"), edtKenn0);
    form->addRow(QStringLiteral("Alternative-Kennung      (Steuernummer des Beraters)"), kenn1);
    form->addRow(QString(), ckbFM6);
    form->addRow(pathCaption, pathRow);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BnFile);
    buttons->addWidget(ckbInternet);
    buttons->addStretch();
    buttons->addWidget(BnInternet);
    auto* page = new QVBoxLayout(this);
    page->addLayout(form);
    page->addStretch();
    page->addLayout(buttons);

    EdPathXML->installEventFilter(this);
    // The callback is looked up at the click, so the owner may set it after construction; until
    // then the click does nothing.
    connect(BnParser, &QPushButton::clicked, this, [this] {
        if (onOpenFile)
            onOpenFile();
    });
    // Only the length is tested while typing; whether the code is a valid tax number is decided in
    // SaveAdvisorCode. The check mark itself stays when the box is disabled, which is why
    // UseAdvisorCode asks for both.
    connect(edtKenn1, &QLineEdit::textChanged, this,
            [this] { ckbKenn->setEnabled(edtKenn1->text().trimmed().size() == 9); });
    // The clicked signal comes from the user only, not from setChecked, so Load has to set the
    // button's state itself.
    connect(ckbInternet, &QCheckBox::clicked, this,
            [this] { BnInternet->setEnabled(!ckbInternet->isChecked()); });
    connect(BnPath, &QPushButton::clicked, this, [this] {
        const QString chosen =
            QFileDialog::getExistingDirectory(this, QStringLiteral("Zielverzeichnis wählen"), folder);
        // An empty text means the chooser was cancelled; folder and the shown path then stay as
        // they were.
        if (chosen.isEmpty() || !onFolderChosen)
            return;
        // Remembering the folder makes the next chooser start there. The slash is added before the
        // owner gets it, so a file name can be appended directly.
        folder = WithSlash(chosen);
        EdPathXML->setText(onFolderChosen(folder));
        BnFile->setFocus();
    });
}

QString TUploadPage::Load(const TUvaAcrChoice& choice) {
    ckbKenn->setChecked(ReadIniValue(choice.datIniFile, QStringLiteral("ckbKenn"), false).toBool());
    edtKenn1->setText(ReadParamIni(QStringLiteral("edtKenn1"), QString(), kZarnIni).toString());
    // Setting the same text again emits no textChanged, for example empty over empty, so the box's
    // state is set here as well.
    ckbKenn->setEnabled(edtKenn1->text().trimmed().size() == 9);
    // This may raise for an invalid office number. The advisor fields are filled by then, while
    // the client flags and folder still hold their earlier values.
    edtKenn0->setText(StandardKennung(choice.mand));
    ckbFM6->setChecked(choice.mand.FM6);
    ckbInternet->setChecked(choice.mand.FM7);
    BnInternet->setEnabled(!ckbInternet->isChecked());
    folder = UploadFolder(choice.mand.FM6, choice.datIniFile, choice.finanzOnlineDir, choice.pathMand);
    return folder;
}

// Passes UseAdvisorCode rather than the bare check mark, so a box that is checked but disabled is
// stored as off.
void TUploadPage::SaveAdvisor(const QString& datIniFile) const {
    SaveAdvisorCode(edtKenn1->text(), UseAdvisorCode(), datIniFile);
}

bool TUploadPage::UseAdvisorCode() const {
    return ckbKenn->isEnabled() && ckbKenn->isChecked();
}

QString TUploadPage::AdvisorCode() const {
    return edtKenn1->text().trimmed();
}

// Each call stamps the current time as the creation time. The advisor code is handed over even
// when it is not to be used, so the receiver must go by useAdvisorCode.
UploadInput TUploadPage::Input(const TUvaAcrChoice& choice, int fromMonth, int toMonth,
                               const QString& path) const {
    UploadInput in;
    in.year = choice.year;
    in.fromMonth = fromMonth;
    in.toMonth = toMonth;
    in.clientNr = choice.mand.FNR;
    in.firma = choice.mand.FIRMA;
    in.fiNr = choice.mand.FI_NR;
    in.stNr = choice.mand.STNR;
    in.useAdvisorCode = UseAdvisorCode();
    in.advisorCode = AdvisorCode();
    in.created = sys::Now();
    in.path = path;
    return in;
}

void TUploadPage::ShowFileState(const QString& path) {
    const bool exists = QFileInfo::exists(path);
    BnInternet->setEnabled(exists);
    BnParser->setEnabled(exists);
}

bool TUploadPage::eventFilter(QObject* watched, QEvent* event) {
    // Returning true keeps the double click from the line edit, which would otherwise select a
    // word. Without a callback the event takes its normal way.
    if (watched == EdPathXML && event->type() == QEvent::MouseButtonDblClick && onOpenFile) {
        onOpenFile();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TUploadPage::StartOnline(const QString& startPage) const {
    sys::OpenUrl(QUrl(startPage));
}

void TUploadPage::AfterWritten(const QString& path, const QString& startPage) const {
    QApplication::clipboard()->setText(path);
    if (ckbInternet->isChecked())
        StartOnline(startPage);
}

// Returning without calling the base class keeps Enter from pressing the dialog's default button,
// which QDialog would do. Key_Enter is the key on the number pad.
void TUploadDialog::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextPrevChild(!(e->modifiers() & Qt::AltModifier));
        return;
    }
    QDialog::keyPressEvent(e);
}

// Accepting, rejecting and closing the window all end here. The settings are saved first, while
// the dialog is still open; if SaveSettings throws, QDialog::done is not reached and the dialog
// stays open.
void TUploadDialog::done(int r) {
    SaveSettings();
    QDialog::done(r);
}
