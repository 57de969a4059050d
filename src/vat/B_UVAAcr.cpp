/*
 * Drives the dialog for the Austrian advance VAT return (UVA): it computes the code amounts of a
 * client's chosen period and passes them on to a PDF form or to an XML file for FinanzOnline.
 * Recompute fills kz_ from the bookings, and ShowPayable derives the payable amount that also
 * decides the form's file name. Both outputs first check the typed amounts and the period's data
 * and only then write. CheckStatus decides which controls of the form page are usable, going by
 * the reader, the form and the client's data. Settings are loaded after the widgets are built and
 * written back once.
 */
#include "vat/B_UVAAcr.h"

#include "core/controls/DateTyping.h"
#include "core/controls/WidgetHelpers.h"
#include "core/dialogs/FmSearchR.h"
#include "core/frames/FrameMONTH.h"
#include "core/model/RegIni.h"
#include "core/model/TextUtils.h"
#include "platform/system/Clock.h"
#include "platform/system/Format.h"
#include "platform/ui/MessageService.h"
#include "vat/C_XMLParser.h"
#include "vat/UvaFdf.h"
#include "vat/UvaUpload.h"
#include "vat/UvaXml.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>
#include <tuple>

namespace {

const QString kZarnIni = QStringLiteral("ZARN.INI");
const QString kNoData = QStringLiteral("Keine Daten für Umsatzsteuer-Auswertung vorhanden");

QLineEdit* ReadOnlyLine(const QString& name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    return edit;
}

QCheckBox* Check(const QString& name, const QString& caption, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

QPushButton* Button(const QString& name, const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

// The path with "/" at the end.
QString WithSlash(const QString& folder) {
    // An empty folder stays empty; with a slash added it would turn into the root directory.
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace

// Reads an amount written with the user's own separators and answers nothing for any other text,
// the empty one included. With "." for thousands and "," for decimals, "-1.234,5" yields the
// digits 1234 and the fraction 5, so "-1234.5" is converted. "1.23" fails, because a group after
// the thousands separator needs three digits.
std::optional<Money> ParseKZAmount(const QString& text) {
    const auto& fs = txt::UserSettings();
    // Escaped because a separator such as "." would otherwise match any character in the pattern.
    const QString dec = QRegularExpression::escape(QString(fs.decimalSeparator));
    const QString thou = QRegularExpression::escape(QString(fs.thousandSeparator));
    const QRegularExpression re(
        QStringLiteral("^(-?)(\\d{1,3}(?:%1\\d{3})*|\\d+)(?:%2(\\d{1,2}))?$").arg(thou, dec));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    QString digits = m.captured(2);
    digits.remove(QString(fs.thousandSeparator));
    // At most 11 digits before the decimals are accepted, leading zeros counted, thousands
    // separators not.
    if (digits.size() > 11)
        return std::nullopt;
    // The text is put together with a plain point whatever the user's settings are; a missing
    // fraction becomes "0", so "100" goes in as "100.0".
    return Money::TryFromDecimalText(m.captured(1) + digits + u'.' +
                                     (m.captured(3).isEmpty() ? QStringLiteral("0") : m.captured(3)));
}

TFmUVAAcr::TFmUVAAcr(TUvaAcrChoice choice, int startPage, QWidget* parent)
    : TUploadDialog(parent), c_(std::move(choice)), startPage_(startPage) {
    // The widgets must exist before the settings, which are written straight into them.
    BuildForm();
    LoadSettings();
}

TFmUVAAcr::~TFmUVAAcr() = default;

void TFmUVAAcr::BuildForm() {
    setObjectName(QStringLiteral("FmUVAAcr"));
    setWindowTitle(QStringLiteral("UVA-Daten für Formular"));

    PnFNr = MakeClientPanel(QStringLiteral("PnFNr"), QString(), this);
    FrMONTH1 = new TFrMONTH(this);
    FrMONTH1->setFixedSize(FrMONTH1->size()); // the frame places its combo box itself
    FrMONTH1->setObjectName(QStringLiteral("FrMONTH1"));
    PnZahllast = new QLabel(this);
    PnZahllast->setObjectName(QStringLiteral("PnZahllast"));
    PnZahllast->setFrameShape(QFrame::Panel);
    PnZahllast->setFrameShadow(QFrame::Sunken);
    PnZahllast->setFont(PnFNr->font());
    PnZahllast->setAlignment(Qt::AlignCenter);

    auto* extras1 = new QGroupBox(QStringLiteral("[ Z&usätze 1 ]"), this);
    edKZ090 = new QLineEdit(extras1);
    edKZ090->setObjectName(QStringLiteral("edKZ090"));
    edKZ067 = new QLineEdit(extras1);
    edKZ067->setObjectName(QStringLiteral("edKZ067"));
    for (QLineEdit* e : {edKZ090, edKZ067}) {
        e->setAlignment(Qt::AlignRight);
        // textEdited reports typing but not setText, so Recompute can fill edKZ067 without calling
        // back into EdKZChange.
        connect(e, &QLineEdit::textEdited, this, [this] { EdKZChange(); });
    }
    // Code 090 has no computed value: it starts at zero and Recompute leaves the entry alone. Code
    // 067 is filled by Recompute.
    edKZ090->setText(txt::FormatCurr(QStringLiteral("0.00"), Money()));
    edDatum = new QDateEdit(sys::Today(), extras1);
    edDatum->setObjectName(QStringLiteral("edDatum"));
    edDatum->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    AttachDateTyping(edDatum);
    auto* f1 = new QFormLayout(extras1);
    f1->addRow(QStringLiteral("Sonstige Berichtigungen [090]"), edKZ090);
    f1->addRow(QStringLiteral("Sonstige Berichtigung § 16  [067]"), edKZ067);
    f1->addRow(QStringLiteral("Ausdruckdatum"), edDatum);

    auto* extras2 = new QGroupBox(QStringLiteral("[ Zusätze 2 ]"), this);
    ckbNotKZ021 = Check(QStringLiteral("ckbNotKZ021"),
                        QStringLiteral("OHNE Umsätze innergem. Leistungen Kennzahl [021]"), extras2);
    ckbWithBEA6 =
        Check(QStringLiteral("ckbWithBEA6"), QStringLiteral("MIT Umsätze Kontoart 6 (Kunden)"), extras2);
    ckbKZ016 = Check(QStringLiteral("ckbKZ016"),
                     QStringLiteral("§ 6 Abs. 1 Z 27 (Kleinunternehmer) Kennzahl [016]"), extras2);
    auto* v2 = new QVBoxLayout(extras2);
    for (QCheckBox* b : {ckbNotKZ021, ckbWithBEA6, ckbKZ016}) {
        v2->addWidget(b);
        // clicked is not sent for setChecked, so loading the stored ticks doesn't start a
        // calculation before the period frame is set up.
        connect(b, &QCheckBox::clicked, this, [this] { ShowingErrors([this] { Recompute(); }); });
    }

    PgCtrl = new QTabWidget(this);
    PgCtrl->setObjectName(QStringLiteral("PgCtrl"));

    BuildFormPage();
    BuildOnlinePage();
    BuildPreviewPage();

    // The pages were created without a parent; addTab hands them to the tab widget, which then
    // owns them.
    PgCtrl->addTab(tsForm, QStringLiteral("UVA-Formular"));
    PgCtrl->addTab(tsOnline, QStringLiteral("FinanzOnline"));
    PgCtrl->addTab(tsPreview, QStringLiteral("Vorausberechnung"));

    ckbCloseWin = Check(QStringLiteral("ckbCloseWin"), QStringLiteral("&Fenster sofort schließen "), this);
    BnCnl = Button(QStringLiteral("BnCnl"), QStringLiteral("Schließen"), this);
    connect(BnCnl, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(FrMONTH1);
    top->addWidget(PnZahllast, 1);
    auto* extras = new QHBoxLayout;
    extras->addWidget(extras1);
    extras->addWidget(extras2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(ckbCloseWin);
    bottom->addStretch();
    bottom->addWidget(BnCnl);
    auto* main = new QVBoxLayout(this);
    main->addWidget(PnFNr);
    main->addLayout(top);
    main->addLayout(extras);
    main->addWidget(PgCtrl, 1);
    main->addLayout(bottom);
    resize(640, 560);
}

// The form page: the reader and form paths, the bank account and the print.
void TFmUVAAcr::BuildFormPage() {
    tsForm = new QWidget;
    tsForm->setObjectName(QStringLiteral("tsForm"));
    EdPathAcro = ReadOnlyLine(QStringLiteral("EdPathAcro"), tsForm);
    EdPathPDF = ReadOnlyLine(QStringLiteral("EdPathPDF"), tsForm);
    auto* paths = new QFormLayout;
    paths->addRow(QStringLiteral("Pfad von AcrobatReader"), EdPathAcro);
    paths->addRow(QStringLiteral("Pfad von Formuladateien"), EdPathPDF);
    auto* bank = new QGroupBox(tsForm);
    bank->setObjectName(QStringLiteral("GbBank"));
    ckbFM9 = Check(QStringLiteral("ckbFM9"),
                   QStringLiteral("UVA-Gutschrift auf untenstehende Bankverbindung überweisen"), bank);
    EdBank = ReadOnlyLine(QStringLiteral("EdBank"), bank);
    auto* vb = new QVBoxLayout(bank);
    vb->addWidget(ckbFM9);
    vb->addWidget(EdBank);
    MmMsg = new QPlainTextEdit(tsForm);
    MmMsg->setObjectName(QStringLiteral("MmMsg"));
    MmMsg->setReadOnly(true);
    MmMsg->hide();
    ckbUStArt =
        Check(QStringLiteral("ckbUStArt"), QStringLiteral("Berichtigte Umsatzsteuervoranmeldung"), tsForm);
    ckbU31 = Check(QStringLiteral("ckbU31"), QStringLiteral("bei Gutschrift mit U31-Blatt"), tsForm);
    // The U31 tick is part of the choice of form, so the path shown has to follow it.
    connect(ckbU31, &QCheckBox::clicked, this, [this] { EdPathPDF->setText(c_.formFolder + PdfName()); });
    BnExec = Button(QStringLiteral("BnExec"), QStringLiteral("Ausdruck &starten"), tsForm);
    BnSele = Button(QStringLiteral("BnSele"), QStringLiteral("&Druckprogramm"), tsForm);
    BnStNr = Button(QStringLiteral("BnStNr"), QStringLiteral("StNr &eingeben"), tsForm);
    BnBank = Button(QStringLiteral("BnBank"), QStringLiteral("&Bankverbindung"), tsForm);
    auto* formButtons = new QHBoxLayout;
    for (QPushButton* b : {BnExec, BnSele, BnStNr, BnBank})
        formButtons->addWidget(b);
    formButtons->addStretch();
    auto* vf = new QVBoxLayout(tsForm);
    vf->addLayout(paths);
    vf->addWidget(bank);
    vf->addWidget(MmMsg);
    vf->addWidget(ckbUStArt);
    vf->addWidget(ckbU31);
    vf->addStretch();
    vf->addLayout(formButtons);
    connect(BnExec, &QPushButton::clicked, this, [this] { BnExecClick(); });
    connect(BnSele, &QPushButton::clicked, this, [this] { BnSeleClick(); });
    // The pop-up menu of the dialog, with the search also on Ctrl+S.
    M_AcroSearch = new QAction(QStringLiteral("Druckprogramm (Acrobat) suchen..."), this);
    M_AcroSearch->setObjectName(QStringLiteral("M_AcroSearch"));
    M_AcroSearch->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(M_AcroSearch, &QAction::triggered, this, [this] { BnSeleClick(); });
    addAction(M_AcroSearch);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    // Shared by the tax number and bank buttons, which differ in the mode handed to the callback.
    // An empty answer keeps the client row as it was, and the status is checked again either way.
    auto editClient = [this](int mode) {
        if (!c_.editClient)
            return;
        if (const auto row = c_.editClient(mode))
            c_.mand = *row;
        CheckStatus();
    };
    connect(BnStNr, &QPushButton::clicked, this, [editClient] { editClient(2); });
    connect(BnBank, &QPushButton::clicked, this, [editClient] { editClient(3); });
}

// The page of the upload file.
void TFmUVAAcr::BuildOnlinePage() {
    tsOnline = new TUploadPage(QStringLiteral("Pfad und Datei für die Internet-UVA"));
    tsOnline->setObjectName(QStringLiteral("tsOnline"));
    tsOnline->onFolderChosen = [this](const QString& folder) {
        // Kept in the dialog because XmlPath builds on it and SaveSettings stores it.
        xmlFolder_ = folder;
        return XmlPath();
    };
    connect(tsOnline->BnFile, &QPushButton::clicked, this, [this] { BnFileClick(); });
    connect(tsOnline->BnInternet, &QPushButton::clicked, this,
            [this] { tsOnline->StartOnline(c_.onlineStartPage); });
    tsOnline->onOpenFile = [this] { ShowingErrors([this] { EdPathXMLDblClick(); }); };
}

// The preview page.
void TFmUVAAcr::BuildPreviewPage() {
    tsPreview = new QWidget;
    tsPreview->setObjectName(QStringLiteral("tsPreview"));
    mmUSt = new QPlainTextEdit(tsPreview);
    mmUSt->setObjectName(QStringLiteral("mmUSt"));
    mmUSt->setReadOnly(true);
    QFont mono(QStringLiteral("Courier New"));
    // The hint asks for another fixed-pitch font where Courier New is not installed.
    mono.setStyleHint(QFont::TypeWriter);
    mmUSt->setFont(mono);
    (new QVBoxLayout(tsPreview))->addWidget(mmUSt);
}

void TFmUVAAcr::LoadSettings() {
    // reader program
    const QString acro =
        ReadRegValue(RegDefaultRoot, GetRegKey(), QStringLiteral("Path_Acro"), QString()).toString();
    if (!acro.isEmpty()) {
        readerFolder_ = WithSlash(QFileInfo(acro).path());
        readerFile_ = QFileInfo(acro).fileName();
    }
    if (acro.isEmpty() || QFileInfo(acro).path().isEmpty()) {
        // The first folder that holds the reader file wins. If none does, readerFolder_ keeps its
        // value and CheckStatus reports the missing program.
        for (const QString& folder : c_.readerFolders)
            if (QFileInfo::exists(WithSlash(folder) + readerFile_)) {
                readerFolder_ = WithSlash(folder);
                break;
            }
    }
    EdPathAcro->setText(ReaderProgram());

    ckbCloseWin->setChecked(ReadParamIni(QStringLiteral("FmUVAAcr_ckbCloseWin"), false, kZarnIni).toBool());
    ckbNotKZ021->setChecked(ReadParamIni(QStringLiteral("ckbNotKZ021"), false, kZarnIni).toBool());

    xmlFolder_ = tsOnline->Load(c_);

    ckbU31->setChecked(ReadIniValue(c_.datIniFile, QStringLiteral("ckbU31"), false).toBool());
    PnFNr->setText(c_.clientYear);

    SetUpPeriodFrame(*FrMONTH1, c_);
    // Page changes and period changes share one handler, since either can alter the figures and
    // the file names shown.
    FrMONTH1->SetOnChange([this](QObject*) { ShowingErrors([this] { PgCtrlChange(); }); });

    // Has to run before the bank flag is loaded: it enables ckbFM9 according to the client's bank
    // data.
    CheckStatus();
    // Both flags load on either page, since both are written back on close.
    if (ckbFM9->isEnabled())
        ckbFM9->setChecked(c_.mand.FM9);
    // Page 0 is the form and any other number opens the upload page. The tab signal is connected
    // afterwards, so choosing the start page doesn't trigger the handler.
    PgCtrl->setCurrentWidget(startPage_ == 0 ? tsForm : tsOnline);
    connect(PgCtrl, &QTabWidget::currentChanged, this, [this] { ShowingErrors([this] { PgCtrlChange(); }); });
    // Filled after the handler, the ticks and the current page are in place, so a change the frame
    // reports finds them ready. The XML path follows because its name contains the month.
    FrMONTH1->Fill();
    tsOnline->EdPathXML->setText(XmlPath());
}

QString TFmUVAAcr::ReaderProgram() const {
    return readerFolder_ + readerFile_;
}

QString TFmUVAAcr::XmlFileName() const {
    // A period without months gives 0 as its last month; 1 is used instead so that a file name can
    // still be built.
    return UvaXmlFileName(c_.mand.FNR, c_.mand.FIRMA, c_.year, std::max(FrMONTH1->MaxMonth(), 1));
}

QString TFmUVAAcr::XmlPath() const {
    return xmlFolder_ + XmlFileName();
}

QString TFmUVAAcr::PdfName() const {
    // The U31 form needs a credit, meaning a payable below zero, as well as an enabled and ticked
    // box. The name therefore depends on the last ShowPayable call and is right only after the
    // amounts are up to date.
    return UvaPdfFormName(c_.year, FrMONTH1->MaxMonth(),
                          payable_ < Money() && ckbU31->isEnabled() && ckbU31->isChecked());
}

void TFmUVAAcr::CheckStatus() {
    // Everything that depends on the outcome is hidden first. Each check below then adds its
    // message and, where the user can mend the matter here, shows the button for it.
    for (QWidget* w : std::initializer_list<QWidget*>{BnStNr, BnSele, BnExec, ckbUStArt, ckbU31})
        w->hide();
    QStringList msg;
    if (!QFileInfo::exists(ReaderProgram())) {
        // as the main window's form commands say it: no folder means that nothing names a reader
        msg << QStringLiteral(" Fehler !") << QString()
            << u' ' + PdfReaderMissingText(readerFolder_.isEmpty() ? QString() : ReaderProgram()) << QString()
            << QStringLiteral(" Verzeichnis über Schaltfläche suchen oder");
        BnSele->show();
    }
    // Asks for the form without U31, since the payable may not be computed yet. An empty name is
    // not reported as a missing file.
    const QString pdf = UvaPdfFormName(c_.year, std::max(FrMONTH1->MaxMonth(), 1), false);
    if (!pdf.isEmpty() && !QFileInfo::exists(c_.formFolder + pdf))
        msg << QStringLiteral(" Fehler !") << QString()
            << QStringLiteral(" Kein Umsatzsteuerformular (%1) im").arg(pdf)
            << QStringLiteral(" Verzeichnis '%1' gefunden").arg(c_.formFolder);
    if (c_.mand.STNR.trimmed().isEmpty()) {
        msg << QStringLiteral(" Fehler !") << QString() << QStringLiteral(" Keine Steuernummer eingetragen");
        BnStNr->show();
    }
    MmMsg->setPlainText(msg.join(u'\n'));
    MmMsg->setVisible(!msg.isEmpty());
    const bool ok = msg.isEmpty();
    // The group box has no member of its own and is found by the object name set in BuildFormPage;
    // with another name there, findChild would return null.
    EdPathAcro->parentWidget()->findChild<QGroupBox*>(QStringLiteral("GbBank"))->setVisible(ok);
    for (QWidget* w :
         std::initializer_list<QWidget*>{EdPathAcro, EdPathPDF, BnExec, ckbUStArt, ckbU31, ckbCloseWin})
        w->setVisible(ok);
    // Without any message the print still needs a period with at least one month.
    BnExec->setEnabled(ok && FrMONTH1->MaxMonth() > 0);
    const TMandRec& m = c_.mand;
    // Name, BIC and IBAN must all be filled; one blank field leaves the line empty and so disables
    // the transfer box below.
    const bool bankFilled =
        !m.E_BEZEICH.trimmed().isEmpty() && !m.E_BIC.trimmed().isEmpty() && !m.E_IBAN.trimmed().isEmpty();
    // The arg call with three values replaces all places in one pass, so a "%2" inside a bank name
    // is not taken for a placeholder.
    EdBank->setText(bankFilled
                        ? QStringLiteral("%1 ** BLZ %2 ** KtoNr %3").arg(m.E_BEZEICH, m.E_BIC, m.E_IBAN)
                        : QString());
    ckbFM9->setEnabled(!EdBank->text().isEmpty());
}

void TFmUVAAcr::ShowPayable(Money amount) {
    // Kept because PdfName picks the form by its sign.
    payable_ = amount;
    // The sign is shown as a word and a colour and the amount without it: -250 appears as a red
    // "Gutschrift" of 250. Zero counts as "Zahllast".
    const bool credit = amount < Money();
    PnZahllast->setText(txt::Format(QStringLiteral("%s   %n %s"),
                                    {credit ? QStringLiteral("Gutschrift") : QStringLiteral("Zahllast"),
                                     amount.Abs().ToVariant(), c_.mand.CURR}));
    PnZahllast->setStyleSheet(credit ? QStringLiteral("color: red") : QStringLiteral("color: black"));
}

void TFmUVAAcr::Recompute() {
    // Reads the bookings of the period anew into kz_, with the three option boxes as they are
    // ticked now.
    ComputeUVA(c_.pathMand + c_.buchTable, quint16(FrMONTH1->MinMonth()), quint16(FrMONTH1->MaxMonth()),
               false, ckbWithBEA6->isChecked(), ckbKZ016->isChecked(), ckbNotKZ021->isChecked(), false, kz_);
    // Code 067 keeps its sign, so the payable shown is the one the files declare.
    edKZ067->setText(txt::FormatCurr(QStringLiteral("0.00"), kz_[67]));
    // An unreadable 090 counts as zero for the display; EnteredAmounts rejects it before anything
    // is written.
    ShowPayable(UvaPayable(kz_, ParseKZAmount(edKZ090->text()).value_or(Money()), kz_[67]));
}

void TFmUVAAcr::EdKZChange() {
    const auto a090 = ParseKZAmount(edKZ090->text());
    const auto a067 = ParseKZAmount(edKZ067->text());
    // While an entry is half typed, such as a lone "-", the last payable stays on display. The
    // bookings are not read again; just the two typed amounts are set against the present kz_.
    if (a090 && a067)
        ShowPayable(UvaPayable(kz_, *a090, *a067));
}

bool TFmUVAAcr::EnteredAmounts(Money& kz090, Money& kz067) {
    for (auto [edit, code, target] : {std::tuple{edKZ090, QStringLiteral("090"), &kz090},
                                      std::tuple{edKZ067, QStringLiteral("067"), &kz067}}) {
        // The first unreadable field gets the message and the focus and ends the check. kz090 may
        // already be set when 067 fails, so callers may use the amounts only after true.
        const auto amount = ParseKZAmount(edit->text());
        if (!amount) {
            ui::ShowErrorBox(
                QStringLiteral("Ungültiger Betrag '%1' für Kennzahl %2").arg(edit->text().trimmed(), code));
            edit->setFocus();
            return false;
        }
        *target = *amount;
    }
    return true;
}

void TFmUVAAcr::PgCtrlChange() {
    // Comes first because the form name below depends on the sign of the new payable. For the
    // preview page this is all that happens.
    Recompute();
    if (PgCtrl->currentWidget() == tsForm) {
        // U31 is available from periods ending in October 2003: 2003 with last month 9 disables
        // the box, with 10 enables it. PdfName asks for this state, so it is set before the path.
        ckbU31->setEnabled(c_.year > 2003 || (c_.year == 2003 && FrMONTH1->MaxMonth() > 9));
        // isVisibleTo tells whether CheckStatus left the button shown, even while the dialog
        // itself is not on screen yet; isVisible would be false then.
        BnExec->setEnabled(BnExec->isVisibleTo(tsForm) && FrMONTH1->MaxMonth() > 0);
        mmUSt->clear();
        EdPathPDF->setText(c_.formFolder + PdfName());
        if (BnExec->isEnabled())
            BnExec->setFocus();
    } else if (PgCtrl->currentWidget() == tsOnline) {
        tsOnline->EdPathXML->setText(XmlPath());
        // Opening this page or changing the period on it deletes a file already lying under that
        // name, so BnFileClick has to write it again with the current figures. The file state is
        // shown after the deletion for that reason.
        if (QFileInfo::exists(XmlPath()))
            QFile::remove(XmlPath());
        tsOnline->ShowFileState(XmlPath());
        (tsOnline->BnInternet->isEnabled() ? tsOnline->BnInternet : tsOnline->BnFile)->setFocus();
    }
}

bool TFmUVAAcr::CheckPeriodData() {
    // A period in which every code is zero is refused before any further question.
    if (IsKZArrayZero(kz_)) {
        ui::ShowErrorBox(kNoData);
        return false;
    }
    // Passes the sum of six codes together with code 70 less code 71; with 1000 and 200 the second
    // value is 800. Its outcome is not used here: whether the output goes on depends on the answer
    // to ConfirmKZ071 alone.
    CheckIGEBases(kz_[72] + kz_[73] + kz_[8] + kz_[88] + kz_[10] + kz_[125], kz_[70] - kz_[71]);
    return ConfirmKZ071(kz_[71]);
}

bool TFmUVAAcr::BnExecClick() {
    Money kz090, kz067;
    if (c_.year <= 2010) {
        ui::ShowErrorBox(QStringLiteral("Auswertung nur für Jahr größer 2010 möglich"));
        return false;
    }
    // Evaluated from left to right, so the data check and its question come up only once both
    // typed amounts are readable.
    if (!EnteredAmounts(kz090, kz067) || !CheckPeriodData() || c_.year > kLastFormYear)
        return false;
    bool started = false;
    const bool written = ShowingErrors([&] {
        UvaFdfInput in;
        in.year = c_.year;
        in.lastMonth = FrMONTH1->MaxMonth();
        in.monthNum = FrMONTH1->MonthNum();
        in.quartVon = FrMONTH1->QuartVon();
        in.quartBis = FrMONTH1->QuartBis();
        in.corrected = ckbUStArt->isChecked();
        // Goes by the box alone; whether the form opened is the U31 one also depends on the
        // payable, which PdfName looks at.
        in.u31 = ckbU31->isEnabled() && ckbU31->isChecked();
        in.smallBusiness = ckbKZ016->isChecked();
        // Disabling the box doesn't clear its tick, so both states are asked; otherwise a transfer
        // could be requested without a bank line.
        in.bankTransfer = ckbFM9->isEnabled() && ckbFM9->isChecked();
        in.bankLine = EdBank->text();
        in.stNr = c_.mand.STNR;
        in.ref = c_.mand.REF;
        in.fiAmt = c_.mand.FI_AMT;
        in.fiNr = c_.mand.FI_NR;
        in.firma = c_.mand.FIRMA;
        in.strasse = c_.mand.STRASSE;
        in.plz = c_.mand.PLZ;
        in.ort = c_.mand.ORT;
        in.authorityAddress = c_.authorityAddress;
        in.printDate = edDatum->date();
        // Both typed amounts travel beside kz_, because a manual entry for 067 is not written back
        // into the array.
        in.kz067 = kz067;
        in.kz090 = kz090;
        in.formFolder = c_.formFolder;
        WriteUvaFdf(kz_, in);
        // The data file must be written before the reader opens the form. started is kept apart
        // from written, so that the dialog stays open when the reader didn't start.
        started = OpenUvaForm(ReaderProgram(), c_.formFolder, PdfName());
    });
    // The reader shows the form; the dialog is not needed any more when the user said so.
    if (written && started && ckbCloseWin->isChecked())
        close();
    return written;
}

void TFmUVAAcr::BnSeleClick() {
    const QString reader = SearchPdfReader(this);
    // A cancelled search leaves the present reader as it is.
    if (reader.isEmpty())
        return;
    readerFolder_ = WithSlash(QFileInfo(reader).absolutePath());
    readerFile_ = QFileInfo(reader).fileName();
    EdPathAcro->setText(ReaderProgram());
    // With the reader found, its message disappears and the print controls return, provided that
    // the other checks pass too.
    CheckStatus();
}

bool TFmUVAAcr::BnFileClick() {
    Money kz090, kz067;
    if (!EnteredAmounts(kz090, kz067) || !CheckPeriodData())
        return false;
    if (c_.year < 2003) {
        ui::ShowErrorBox(QStringLiteral("'FinanzOnline vor dem Jahr 2003 nicht möglich"));
        return false;
    }
    // Must precede the date below, which can't be built from month 0.
    if (FrMONTH1->MaxMonth() < 1) {
        ui::ShowErrorBox(QStringLiteral("Ungültiger Zeitraum"));
        return false;
    }
    // The last day of the period: the first of its last month, one month on, one day back. For
    // February 2024 that is 1 March less a day, 29 February.
    const QDate periodEnd = QDate(c_.year, FrMONTH1->MaxMonth(), 1).addMonths(1).addDays(-1);
    // The period must be over: one ending on 31 March is refused on that day and accepted from 1
    // April.
    if (!(sys::Today() > periodEnd)) {
        ui::ShowErrorBox(QStringLiteral("Ungültiger Zeitraum"));
        return false;
    }
    const bool written = ShowingErrors([&] {
        UvaXmlInput in;
        // Assigns just the UploadInput part of the structure from the page's fields; the two typed
        // amounts belong to the derived part and are added after it.
        static_cast<UploadInput&>(in) =
            tsOnline->Input(c_, FrMONTH1->MinMonth(), FrMONTH1->MaxMonth(), XmlPath());
        in.kz067 = kz067;
        in.kz090 = kz090;
        // The preview text comes from writing the file, so the preview page has no content before
        // that.
        mmUSt->setPlainText(WriteUvaXml(kz_, in).join(u'\n'));
    });
    // Refreshed after a failure as well, so the page shows what is really on disk.
    tsOnline->ShowFileState(XmlPath());
    if (!written)
        return false;
    tsOnline->AfterWritten(XmlPath(), c_.onlineStartPage);
    return true;
}

void TFmUVAAcr::EdPathXMLDblClick() {
    ShowXMLParser(tsOnline->EdPathXML->text(), c_.clientYear, this);
}

void TFmUVAAcr::SaveSettings() {
    if (saved_)
        return;
    // Set before writing, so a second call does nothing even if the first one failed.
    saved_ = true;
    // All writes share one error frame: an error in one of them is shown and skips those after it.
    ShowingErrors([this] {
        // A reader path that doesn't exist is not stored, and the earlier registry entry stays.
        if (QFileInfo::exists(EdPathAcro->text()))
            WriteRegValue(RegDefaultRoot, GetRegKey(), QStringLiteral("Path_Acro"), EdPathAcro->text());
        WriteParamIni(QStringLiteral("FmUVAAcr_ckbCloseWin"), ckbCloseWin->isChecked(), kZarnIni);
        WriteParamIni(QStringLiteral("ckbNotKZ021"), ckbNotKZ021->isChecked(), kZarnIni);
        tsOnline->SaveAdvisor(c_.datIniFile);
        // While the box is disabled it is stored as not ticked, whatever it shows.
        WriteIniValue(c_.datIniFile, QStringLiteral("ckbU31"), ckbU31->isEnabled() && ckbU31->isChecked());
        WriteIniValue(c_.datIniFile, QStringLiteral("Path_XML"), xmlFolder_);
        if (c_.saveFlags)
            c_.saveFlags(tsOnline->ckbFM6->isChecked(), ckbFM9->isChecked(),
                         tsOnline->ckbInternet->isChecked());
    });
}

void ShowUvaAcr(const TUvaAcrChoice& choice, int startPage, QWidget* parent) {
    std::unique_ptr<TFmUVAAcr> dialog;
    // Errors while the dialog is being built are shown and end the call without opening it. The
    // pointer is declared outside so that the dialog outlives the lambda, and it deletes the
    // dialog on return even when there is a parent.
    if (!ShowingErrors([&] { dialog = std::make_unique<TFmUVAAcr>(choice, startPage, parent); }))
        return;
    dialog->exec();
}
