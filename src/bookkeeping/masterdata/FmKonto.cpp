/*
 * Runs the dialog that edits the chart of accounts of a year on top of the shared list editor.
 * List and check box choices go straight into the row being edited, while number and name stay in
 * their fields until the row is posted; ShowTyped redraws from the row without losing them. The
 * account kind drives the dependent fields through ApplyKontoKind, and ApplyRules decides which
 * controls the row shows and which are open. The ShowKonto overloads build a setup from a year
 * frame or from file paths, run the dialog and can put a newly created number into a booking
 * field.
 */
#include "bookkeeping/masterdata/FmKonto.h"

#include "bookkeeping/masterdata/FmGlied.h"
#include "core/frames/FrameBTN1.h"
#include "core/frames/FrameButtons.h"
#include "core/frames/FrameYEAR.h"
#include "core/model/CodeSets.h"
#include "core/model/DmAZU.h"
#include "core/model/ListFiles.h"
#include "core/model/SqlHelpers.h"
#include "core/model/YContext.h"
#include "platform/base/AppException.h"
#include "platform/base/ScopeGuard.h"
#include "platform/ui/MessageService.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

TFmListEditor::Texts KontoTexts() {
    return {QStringLiteral("Kontenstamm neu/bearbeiten"),
            QStringLiteral(" Konto auswählen "),
            QStringLiteral(" Ausgewähltes Konto bearbeiten "),
            QStringLiteral(" Neues Konto anlegen "),
            QStringLiteral("Keine Kontonummer angelegt"),
            QStringLiteral("Bearbeitung des Kontos abbrechen?"),
            QStringLiteral("grdKto.glf"),
            QStringLiteral("Die Kontonummer fehlt")};
}

QString KindOf(const QString& kea) {
    // Gives the leading character of the kind, which matches the item data "0", "1" and so on in
    // CbKEA. A blank kind gives an empty text, which finds no entry there.
    const QString t = kea.trimmed();
    return t.left(1);
}

QComboBox* MakeList(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    return box;
}

} // namespace

TFmKonto::TFmKonto(TKontoSetup setup, QWidget* parent)
    : TFmListEditor(KontoTexts(), parent), setup_(std::move(setup)) {
    setObjectName("FmKonto");
    resize(640, 660);
    BuildInput();
    // When the tables do not open, the lists stay unfilled; ShowKonto tests TablesOpened before it
    // runs the dialog.
    if (!OpenTables(setup_, "KNR", {}))
        return;
    LbFile->setText(
        QStringLiteral(" %1   %2").arg(LbFile->text().trimmed(), QFileInfo(setup_.gliedFile).fileName()));
    // The column formatter lives longer than the constructor, so it captures a copy of the
    // pointer. The pointer may be null.
    const TY* tax = setup_.tax;
    SetColumns(
        {"KNR", "KBE", "KART", "KMS", "KNE", "KKZ", "GNR", "SREC"},
        {"Kto. Nr.", "Kontobezeichnung", "Art", "USt-Code", "Saldo netto", "Kenn zahl", "Glied", "Anzahl"},
        {{"KKZ",
          [](const QVariant& v, const RowValue&) {
              return v.toString().trimmed().isEmpty() ? QStringLiteral("---") : v.toString();
          }},
         {"KMS", [tax](const QVariant& v, const RowValue& row) {
              // code 0 of an expense, investment or supplier account is no turnover
              const QString letter = row("KART").toString();
              if (v.toString() == "0" && (letter == "A" || letter == "I" || letter == "L"))
                  return QStringLiteral("0,00%");
              // With code "0", an account of letter "A" has already returned "0,00%", while one of
              // letter "E" gets here and shows the tax context's short text. Without a tax context
              // the bare code is shown.
              return tax ? tax->GetUStCodeShort(v.toString()) : v.toString();
          }}});
    SetColumnWidths({55, 200, 35, 80, 90, 70, 45});
    SetColumnFormat("KNE", "#,##0.00");
    // Both loads must come before the lines below. LoadGroups may switch userGroups on and
    // LoadFormCodes sets formCodesLoaded_, which decide the two columns, and ShowCurrent can
    // select a group or form code only in a filled list.
    LoadGroups();
    LoadFormCodes();
    SetColumnVisible("KKZ", formCodesLoaded_);
    SetColumnVisible("GNR", setup_.userGroups);
    cbKVS->setVisible(setup_.year < 2014);
    ShowCurrent();
}

void TFmKonto::BuildInput() {
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(3);
    BuildAccountRows(grid);
    BuildCodeRows(grid);
    BuildBeverageGroup(grid);
    BuildTaxGroup(grid);
    grid->setColumnStretch(1, 1);
    static_cast<QVBoxLayout*>(Gb->layout())->addLayout(grid);
    // The connections and event filters need the controls of the four build steps above, and
    // BuildCommands triggers BnGlied, so both run last.
    ConnectInput();
    BuildCommands();
}

// The kind, number and name of the account.
void TFmKonto::BuildAccountRows(QGridLayout* grid) {
    auto* lbKEA = new QLabel(QStringLiteral("Konto&art."), Gb);
    CbKEA = MakeList(Gb, "CbKEA");
    // The item data is the kind as a digit, the form that KindOf returns and KindChosen writes to
    // KEA.
    for (int kind = 0; kind < kKontoArtCount; ++kind)
        CbKEA->addItem(GetKontoArtText(kind), QString::number(kind));
    frames::SetHint(CbKEA, QStringLiteral(" Kontoart von '0' bis '7' auswählen |"));
    lbKEA->setBuddy(CbKEA);
    auto* lbKNR = new QLabel(QStringLiteral("&KtoNr."), Gb);
    edtKNR = new QLineEdit(Gb);
    edtKNR->setObjectName("edtKNR");
    // Leading blanks are accepted so that a number padded on the left, such as " 400", is valid
    // input when ShowRow puts it into the field.
    edtKNR->setValidator(new QRegularExpressionValidator(QRegularExpression(" *[0-9]{0,4}"), edtKNR));
    edtKNR->setFixedWidth(55);
    frames::SetHint(edtKNR, QStringLiteral(" Kontonummer von '1' bis '9990' |"));
    lbKNR->setBuddy(edtKNR);
    auto* lbKBE = new QLabel(QStringLiteral("Konto&bezeichnung"), Gb);
    edtKBE = new QLineEdit(Gb);
    edtKBE->setObjectName("edtKBE");
    edtKBE->setMaxLength(30);
    frames::SetHint(edtKBE, QStringLiteral(" Kontobezeichnung 30 Zeichen (Eingabe erforderlich) "));
    lbKBE->setBuddy(edtKBE);
    grid->addWidget(lbKEA, 0, 0, 1, 2);
    grid->addWidget(CbKEA, 1, 0, 1, 2);
    grid->addWidget(lbKNR, 2, 0);
    grid->addWidget(edtKNR, 3, 0);
    grid->addWidget(lbKBE, 2, 1);
    grid->addWidget(edtKBE, 3, 1);
}

// The VAT code, the group and the form code, each a list below its label.
void TFmKonto::BuildCodeRows(QGridLayout* grid) {
    LbKMS = new QLabel(QStringLiteral("&Umsatzsteuercode - UMSATZSTEUER"), Gb);
    LbKMS->setObjectName("LbKMS");
    cbKMS_E = MakeList(Gb, "cbKMS_E");
    cbKMS_A = MakeList(Gb, "cbKMS_A");
    // Each entry carries its one-character code as data. Without a tax context the code also
    // serves as the visible text, so the list still works.
    for (const QChar c : UStSchlCodes)
        cbKMS_E->addItem(setup_.tax ? setup_.tax->GetUStCodeText(c) : QString(c), QString(c));
    for (const QChar c : QStringLiteral("01234567M"))
        cbKMS_A->addItem(setup_.tax ? setup_.tax->GetUStRateText(c) : QString(c), QString(c));
    // The placeholder appears while no entry is selected, which is what Select leaves behind for a
    // blank or unlisted code.
    cbKMS_E->setPlaceholderText(QStringLiteral("KEINE USt"));
    cbKMS_A->setPlaceholderText(QStringLiteral("KEINE USt"));
    grid->addWidget(LbKMS, 4, 0, 1, 2);
    // Both VAT lists share one grid cell. ApplyRules shows at most one of them, so they never
    // overlap.
    grid->addWidget(cbKMS_E, 5, 0, 1, 2);
    grid->addWidget(cbKMS_A, 5, 0, 1, 2);

    LbGNR = new QLabel(QStringLiteral(" &Gliederungsnummer "), Gb);
    LbGNR->setObjectName("LbGNR");
    CbGNR = MakeList(Gb, "CbGNR");
    LbGNR->setBuddy(CbGNR);
    PnGBE = new QLabel(Gb);
    PnGBE->setObjectName("PnGBE");
    PnGBE->setFrameShape(QFrame::Panel);
    PnGBE->setFrameShadow(QFrame::Sunken);
    PnGART = new QLabel(Gb);
    PnGART->setObjectName("PnGART");
    PnGART->setFrameShape(QFrame::Panel);
    PnGART->setFrameShadow(QFrame::Sunken);
    BnGlied = new QToolButton(Gb);
    BnGlied->setObjectName("BnGlied");
    BnGlied->setText(QStringLiteral("..."));
    auto* gnrRow = new QHBoxLayout;
    gnrRow->addWidget(CbGNR);
    gnrRow->addWidget(BnGlied);
    gnrRow->addWidget(PnGBE, 1);
    gnrRow->addWidget(PnGART);
    grid->addWidget(LbGNR, 6, 0, 1, 2);
    grid->addLayout(gnrRow, 7, 0, 1, 2);

    LbKKZ = new QLabel(Gb);
    LbKKZ->setObjectName("LbKKZ");
    CbKKZ = MakeList(Gb, "CbKKZ");
    LbKKZ->setBuddy(CbKKZ);
    grid->addWidget(LbKKZ, 8, 0, 1, 2);
    grid->addWidget(CbKKZ, 9, 0, 1, 2);
}

void TFmKonto::BuildBeverageGroup(QGridLayout* grid) {
    GbKM1 = new QGroupBox(QStringLiteral(" G&etränkesteuercode "), Gb);
    GbKM1->setObjectName("GbKM1");
    auto* km1 = new QHBoxLayout(GbKM1);
    CbKM1 = MakeList(GbKM1, "CbKM1");
    for (const QChar c : QStringLiteral("0123456"))
        CbKM1->addItem(setup_.tax ? setup_.tax->GetGetraText(c) : QString(c), QString(c));
    CbKM1->setPlaceholderText(QStringLiteral("  Keine Berechnung"));
    ckbKKU = new QCheckBox(QStringLiteral("ohne B&edienungsentgelt"), GbKM1);
    ckbKKU->setObjectName("ckbKKU");
    km1->addWidget(CbKM1, 1);
    km1->addWidget(ckbKKU);
    grid->addWidget(GbKM1, 10, 0, 1, 2);
}

void TFmKonto::BuildTaxGroup(QGridLayout* grid) {
    GbSteuer = new QGroupBox(QStringLiteral(" &Steuerelemente "), Gb);
    GbSteuer->setObjectName("GbSteuer");
    auto* st = new QGridLayout(GbSteuer);
    cbKSZ = MakeList(GbSteuer, "cbKSZ");
    // The stored code is the letter, not the digit at the start of the text. Codes "N" and "U",
    // which ApplyRules also handles, have no entry here and leave the list without a selection.
    cbKSZ->addItem(QStringLiteral("0 Vorschlag Vorsteuer"), QStringLiteral("V"));
    cbKSZ->addItem(QStringLiteral("1 Vorschlag Innerg. Erwerb"), QStringLiteral("W"));
    cbKSZ->addItem(QStringLiteral("2 Vorschlag Reverse Charge"), QStringLiteral("X"));
    cbKSZ->addItem(QStringLiteral("3 Vorschlag Bauleistungen"), QStringLiteral("Y"));
    ckbKL2 = new QCheckBox(QStringLiteral("Tabsto&pp auf USt-%"), GbSteuer);
    ckbKL2->setObjectName("ckbKL2");
    ckbKL1 = new QCheckBox(QStringLiteral("&Tabstopp für Rechnungsdatum"), GbSteuer);
    ckbKL1->setObjectName("ckbKL1");
    ckbKL3 = new QCheckBox(QStringLiteral("&0 Vorschlag bei Vorsteuer"), GbSteuer);
    ckbKL3->setObjectName("ckbKL3");
    ckbKL3->setVisible(false);
    cbKVS = MakeList(GbSteuer, "cbKVS");
    cbKVS->addItem(QStringLiteral("0 normale Vosteuer"), QStringLiteral("0"));
    cbKVS->addItem(QStringLiteral("1 Vorsteuer KFZ"), QStringLiteral("1"));
    cbKVS->addItem(QStringLiteral("2 Vorsteuer Gebäude"), QStringLiteral("2"));
    st->addWidget(cbKSZ, 0, 0);
    st->addWidget(ckbKL3, 0, 1);
    st->addWidget(ckbKL2, 1, 0);
    st->addWidget(ckbKL1, 1, 1);
    st->addWidget(cbKVS, 2, 0);
    grid->addWidget(GbSteuer, 11, 0, 1, 2);
}

// What the input controls do to the row being edited.
void TFmKonto::ConnectInput() {
    for (QWidget* w : std::initializer_list<QWidget*>{CbKEA, edtKNR, edtKBE, cbKMS_E, cbKMS_A, CbGNR, CbKKZ,
                                                      CbKM1, ckbKKU, cbKSZ, ckbKL1, ckbKL2, ckbKL3, cbKVS})
        WatchInput(w);
    // These two lists also need this class's own filter, because eventFilter turns F5, F7 and plus
    // into a repeat of the last posted value.
    CbGNR->installEventFilter(this);
    CbKKZ->installEventFilter(this);

    connect(edtKNR, &QLineEdit::textEdited, this, [this] { InputChanged(); });
    connect(edtKBE, &QLineEdit::textEdited, this, [this] { InputChanged(); });
    // activated fires when the user picks an entry, not on setCurrentIndex. ShowRow can therefore
    // fill the lists without writing back to the row.
    connect(CbKEA, &QComboBox::activated, this, [this] { KindChosen(); });
    connect(cbKMS_E, &QComboBox::activated, this, [this] { ListChosen(cbKMS_E, "KMS"); });
    connect(cbKMS_A, &QComboBox::activated, this, [this] { ListChosen(cbKMS_A, "KMS"); });
    connect(CbGNR, &QComboBox::activated, this, [this] { ListChosen(CbGNR, "GNR"); });
    connect(CbKKZ, &QComboBox::activated, this, [this] { ListChosen(CbKKZ, "KKZ"); });
    connect(CbKM1, &QComboBox::activated, this, [this] { ListChosen(CbKM1, "KM1"); });
    connect(cbKSZ, &QComboBox::activated, this, [this] {
        ListChosen(cbKSZ, "KSZ");
        // With the first entry chosen, ApplyRules hides ckbKL3, so its value is cleared here;
        // otherwise a mark the user can no longer see would stay in the row.
        if (cbKSZ->currentIndex() == 0 && mode() != Mode::Browse)
            Current().SetFieldValue("KL3", false);
        // ListChosen redraws for GNR and KMS only, so a new tax proposal, which changes the VAT
        // label and list, needs its own redraw.
        ShowTyped();
    });
    connect(cbKVS, &QComboBox::activated, this, [this] { ListChosen(cbKVS, "KVS"); });
    const std::pair<QCheckBox*, const char*> checks[] = {
        {ckbKKU, "KKU"}, {ckbKL1, "KL1"}, {ckbKL2, "KL2"}, {ckbKL3, "KL3"}};
    for (const auto& [box, field] : checks)
        connect(box, &QCheckBox::clicked, this, [this, box, field](bool on) {
            // The mode is tested after InputChanged, and the field is written only while a row is
            // being edited or inserted.
            InputChanged();
            if (mode() != Mode::Browse)
                Current().SetFieldValue(field, on);
        });
    connect(edtKNR, &QLineEdit::editingFinished, this, [this] {
        // An empty number passes silently here and is held back later by InputComplete. Moving to
        // Cancel must not raise an error about a number that is about to be dropped.
        if (mode() == Mode::Browse || Loading() || FrBTN->BnCnl()->hasFocus() ||
            edtKNR->text().trimmed().isEmpty() || !KeyTyped())
            return;
        try {
            edtKNR->setText(CheckedKey());
        } catch (const AppException& e) {
            ui::ShowErrorBox(e.message());
            edtKNR->setFocus();
            edtKNR->selectAll();
        }
    });
    connect(BnGlied, &QToolButton::clicked, this, [this] {
        if (setup_.editGroups)
            setup_.editGroups();
        // The groups editor may have added, renamed or removed groups. Reloading clears the list
        // and its selection, so ShowTyped selects the row's group again and keeps the typed number
        // and name.
        LoadGroups();
        ShowTyped();
    });
}

// F3 for the groups editor, the grid's menu and the hints of the buttons.
void TFmKonto::BuildCommands() {
    auto* f3 = new QAction(this);
    f3->setShortcut(Qt::Key_F3);
    f3->setShortcutContext(Qt::WindowShortcut);
    connect(f3, &QAction::triggered, this, [this] {
        // The shortcut is valid in the whole window, so the focus test limits it to the group
        // list.
        if (CbGNR->hasFocus())
            BnGlied->click();
    });
    addAction(f3);

    AcVorBetrag = new QAction(QStringLiteral("ALLE Vorschlag-Beträge auf 0 setzen "), this);
    AcVorBetrag->setObjectName("AcVorBetrag");
    connect(AcVorBetrag, &QAction::triggered, this, [this] { ClearProposals(); });
    Grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    Grid->addAction(AcVorBetrag);

    frames::SetHint(FrBTN->BnNew(), QStringLiteral(" Konto neu anlegen \r\n (auch mit [Einfg]-Taste) "));
    frames::SetHint(FrBTN->BnEdt(), QStringLiteral(" Konto bearbeiten \r\n (auch mit [Eingabe]-Taste) "));
    frames::SetHint(FrBTN->BnDel(), QStringLiteral(" Konto Löschen \r\n (auch mit [Entf]-Taste) "));
}

void TFmKonto::LoadGroups() {
    // Finds the smallest group number of one kind, for KindChosen to propose when the account
    // letter changes. The limit is lower than that of the list below: with income groups "  3" and
    // " 10" the result is "  3", though the list offers " 10" only. A failed query gives an empty
    // text instead of an error.
    const auto lowest = [this](const char* kind) {
        try {
            auto conn = CreateAdsConnection(setup_.gliedFile);
            db::Query q(*conn, QStringLiteral("SELECT MIN(gnr) AS wert FROM \"%1\" WHERE (gart = '%2') AND "
                                              "(gnr > '  2')")
                                   .arg(setup_.gliedFile, kind));
            q.Open();
            return q.IsEmpty() ? QString() : q.AsString("WERT");
        } catch (const AppException&) {
            return QString();
        }
    };
    lowestIncome_ = lowest("E");
    lowestExpense_ = lowest("A");
    CbGNR->clear();
    db::Table t(setup_.gliedFile);
    t.SetIndexField("GNR");
    // Text comparison on left-padded numbers: " 10" is greater than "  9", so single-digit groups
    // stay out of the list.
    t.SetFilter([](const db::RecordView& r) { return r.Value("GNR").toString() > "  9"; });
    if (!OpenTableWait(t))
        return;
    // The item data holds number, name and kind in this order. Select relies on the number being
    // first, and ShowRow reads the name at 1 and the kind at 2.
    for (t.First(); !t.Eof(); t.Next())
        CbGNR->addItem(QStringLiteral("%1  %2").arg(t.AsString("GNR"), t.AsString("GBE")),
                       QStringList{t.AsString("GNR"), t.AsString("GBE"), t.AsString("GART")});
    // The flag is only switched on here, never off. A caller's true survives an empty list, so the
    // group controls and the button to the groups editor stay reachable.
    setup_.userGroups = setup_.userGroups || CbGNR->count() > 0;
}

void TFmKonto::LoadFormCodes() {
    CbKKZ->clear();
    // Reset first, so that the early returns below leave the form code list and its column hidden.
    formCodesLoaded_ = false;
    if (!setup_.formCodes)
        return;
    LbKKZ->setText(setup_.incomeStatement
                       ? QStringLiteral("Kenn&ziffern für betriebliche Einkünfte (Formular E 1a)")
                       : QStringLiteral("Kenn&ziffern für Vermietung und Verpachtung (Formular E 1b)"));
    QStringList lines;
    try {
        LoadListFile(setup_.incomeStatement ? QStringLiteral("List_kkz1a.TXT")
                                            : QStringLiteral("List_kkz1b.TXT"),
                     lines);
    } catch (const AppException& e) {
        ui::ShowErrorBox(e.message());
        return;
    }
    for (QString line : std::as_const(lines)) {
        // '#' and tab both separate the text from the code. "Miete#123" becomes the entry "Miete"
        // with data "123"; a line without a separator is shown whole and has an empty code.
        line.replace('#', '\t');
        if (line.trimmed().isEmpty())
            continue;
        const int tab = line.indexOf('\t');
        CbKKZ->addItem(tab < 0 ? line : line.left(tab), tab < 0 ? QString() : line.mid(tab + 1).trimmed());
    }
    formCodesLoaded_ = CbKKZ->count() > 0;
}

void TFmKonto::Select(QComboBox* box, const QString& code) {
    int found = -1;
    for (int i = 0; i < box->count(); ++i) {
        const QVariant d = box->itemData(i);
        // Group entries store a list whose first element is the number, while the other lists
        // store the plain code. Both are compared trimmed, so " 10" matches "10".
        const QString value = d.typeId() == QMetaType::QStringList ? d.toStringList().value(0) : d.toString();
        if (!code.trimmed().isEmpty() && value.trimmed() == code.trimmed()) {
            found = i;
            break;
        }
    }
    // A blank or unknown code ends at -1, which clears the selection instead of leaving the
    // previous row's entry visible.
    box->setCurrentIndex(found);
}

void TFmKonto::ShowRow(const db::Table& t) {
    CbKEA->setCurrentIndex(CbKEA->findData(KindOf(t.AsString("KEA"))));
    edtKNR->setText(t.AsString("KNR"));
    edtKBE->setText(t.AsString("KBE"));
    const QString kms = t.AsString("KMS");
    // For the account kKtoVStInvest an empty code is passed on purpose: both lists then show their
    // placeholder, whatever KMS holds.
    Select(cbKMS_E, t.AsString("KNR") == QString::number(kKtoVStInvest) ? QString() : kms);
    Select(cbKMS_A, t.AsString("KNR") == QString::number(kKtoVStInvest) ? QString() : kms);
    Select(CbGNR, t.AsString("GNR"));
    // Reads the entry just selected, so it must follow Select on CbGNR. With no selection the list
    // is empty, value(1) gives an empty text and the kind panel is hidden.
    const QStringList group = CbGNR->currentData().toStringList();
    PnGBE->setText(group.value(1).isEmpty() ? QString() : QStringLiteral(" %1").arg(group.value(1)));
    PnGART->setText(group.value(2) == "E" ? QStringLiteral("Einnahmen") : QStringLiteral("Ausgaben"));
    PnGART->setVisible(!group.value(1).isEmpty());
    Select(CbKKZ, t.AsString("KKZ"));
    Select(CbKM1, t.AsString("KM1"));
    ckbKKU->setChecked(t.AsBool("KKU"));
    Select(cbKSZ, t.AsString("KSZ"));
    ckbKL1->setChecked(t.AsBool("KL1"));
    ckbKL2->setChecked(t.AsBool("KL2"));
    ckbKL3->setChecked(t.AsBool("KL3"));
    Select(cbKVS, t.AsString("KVS"));
}

void TFmKonto::ApplyRules() {
    const db::Table& t = Current();
    const QString knrText = t.AsString("KNR");
    const int knr = knrText.trimmed().toInt();
    const bool fresh = mode() == Mode::Insert;
    // A user account is a new one or one numbered from 1 to just below kKtoSplit. Number, name and
    // kind are open for these; the kind also needs an account without bookings.
    const bool user = fresh || (knr > 0 && knr < kKtoSplit);
    const bool booked = !fresh && t.AsInteger("SREC") > 0;
    const QString kind = KindOf(t.AsString("KEA"));
    edtKNR->setEnabled(user);
    edtKBE->setEnabled(user);
    // The limit here is kKtoClearing, not the user range, so editing can be allowed for an account
    // whose number and name fields are disabled.
    FrBTN->BnEdt()->setEnabled(!ed_.IsEmpty() && (fresh || knr < kKtoClearing));
    CbKEA->setEnabled(user && !booked);
    // The delete button is set in browse mode only. SREC is a stored count, so DeleteRefusal
    // counts the bookings again before a deletion.
    if (mode() == Mode::Browse)
        FrBTN->BnDel()->setEnabled(!ed_.IsEmpty() && user && !booked);
    GbSteuer->setVisible(user && (kind == "2" || kind == "3" || kind == "4"));
    ckbKL1->setVisible(setup_.goodsReceipt && (knr == kKtoSplit || (user && (kind == "2" || kind == "4"))));
    const bool beverage = setup_.beverageTax && (kind == "1" || kind == "7");
    GbKM1->setVisible(beverage);
    ckbKKU->setVisible(beverage && setup_.servicePercent != 0);

    const QString ksz = t.AsString("KSZ");
    // Stays null for a tax proposal outside the two branches below; label and both VAT lists are
    // then hidden.
    QComboBox* shown = nullptr;
    if (ksz == "N" || ksz == "U") {
        LbKMS->setText(ksz == "N" ? QStringLiteral("&Umsatzsteuercode - nicht steuerbar")
                                  : QStringLiteral("&Umsatzsteuercode - UMSATZSTEUER"));
        // Kind "7" picks from cbKMS_A even under a turnover label, while the other kinds use
        // cbKMS_E.
        shown = kind == "7" ? cbKMS_A : cbKMS_E;
    } else if (ksz == "V" || ksz == "W" || ksz == "X" || ksz == "Y") {
        static const QHash<QString, QString> labels = {{"V", "&Umsatzsteuercode - VORSTEUER"},
                                                       {"W", "&Umsatzsteuercode - INNERG.ERWERB"},
                                                       {"X", "&Umsatzsteuercode - REVERSE CHARGE"},
                                                       {"Y", "&Umsatzsteuercode - BAULEISTUNGEN"}};
        LbKMS->setText(labels.value(ksz));
        shown = cbKMS_A;
    }
    cbKMS_E->setVisible(shown == cbKMS_E);
    cbKMS_A->setVisible(shown == cbKMS_A);
    cbKMS_E->setEnabled(!booked);
    LbKMS->setVisible(shown != nullptr);
    if (shown)
        LbKMS->setBuddy(shown);
    // isVisibleTo asks whether the group would show within Gb. A plain isVisible is false until
    // the dialog itself is on screen, which would hide the box during the first ShowCurrent in the
    // constructor.
    ckbKL3->setVisible(GbSteuer->isVisibleTo(Gb) && cbKSZ->currentIndex() > 0);

    const bool coded = kind == "0" || kind == "1" || kind == "2" || kind == "7" || knr == kKtoSplit ||
                       knr == kKtoVStInvest || knr == kKtoUStPaid;
    LbKKZ->setVisible(coded && formCodesLoaded_);
    CbKKZ->setVisible(coded && formCodesLoaded_);
    const bool groups = coded && setup_.userGroups;
    for (QWidget* w : std::initializer_list<QWidget*>{LbGNR, CbGNR, BnGlied, PnGBE})
        w->setVisible(groups);
    // Reads the text that ShowRow put into PnGBE, so the rules have to run after the row has been
    // shown.
    PnGART->setVisible(groups && !PnGBE->text().isEmpty());
}

TKontoKind TFmKonto::KindFields(const db::Table& t) const {
    // Collects the fields that ApplyKontoKind works on. KNR is passed along for reading only;
    // PutKindFields does not write it back, so a change of kind cannot alter the key.
    TKontoKind k;
    k.KNR = t.AsString("KNR");
    k.KEA = t.AsString("KEA");
    k.KART = t.AsString("KART");
    k.GNR = t.AsString("GNR");
    k.KSZ = t.AsString("KSZ");
    k.KMS = t.AsString("KMS");
    k.KKZ = t.AsString("KKZ");
    k.KM1 = t.AsString("KM1");
    k.KM2 = t.AsString("KM2");
    return k;
}

void TFmKonto::PutKindFields(db::Table& t, const TKontoKind& k) {
    t.SetFieldValue("KEA", k.KEA);
    t.SetFieldValue("KART", k.KART);
    t.SetFieldValue("GNR", k.GNR);
    t.SetFieldValue("KSZ", k.KSZ);
    t.SetFieldValue("KMS", k.KMS);
    t.SetFieldValue("KKZ", k.KKZ);
    t.SetFieldValue("KM1", k.KM1);
    t.SetFieldValue("KM2", k.KM2);
}

void TFmKonto::KindChosen() {
    InputChanged();
    if (mode() == Mode::Browse)
        return;
    db::Table& t = Current();
    TKontoKind k = KindFields(t);
    const QString oldLetter = k.KART;
    // The new kind must be in place before ApplyKontoKind, which adapts the other fields to it.
    k.KEA = CbKEA->currentData().toString();
    ApplyKontoKind(k);
    // A group is replaced only when the account letter changes. Moving between two kinds with the
    // same letter keeps the group the user chose; otherwise the lowest income and expense groups
    // found by LoadGroups are the candidates.
    if (k.KART != oldLetter)
        k.GNR = GroupForKontoLetter(k.KART, lowestIncome_, lowestExpense_);
    PutKindFields(t, k);
    ShowTyped();
}

void TFmKonto::ShowTyped() {
    // the number and the name as typed stay; they reach the row when it is posted
    const QString knr = edtKNR->text();
    const QString kbe = edtKBE->text();
    // ShowCurrent refills the fields from the row, which does not yet hold the typed number and
    // name. They are put back afterwards, and the OK state comes last because InputComplete reads
    // these fields.
    ShowCurrent();
    edtKNR->setText(knr);
    edtKBE->setText(kbe);
    UpdateOkEnabled();
}

void TFmKonto::ListChosen(QComboBox* box, const QString& field) {
    InputChanged();
    if (mode() == Mode::Browse)
        return;
    QString value;
    const QVariant d = box->currentData();
    // VAT entries are converted before storing, group entries give their number, and the remaining
    // lists store their data unchanged.
    if (field == "KMS")
        value = KontoVatCodeOfEntry(d.toString());
    else if (d.typeId() == QMetaType::QStringList)
        value = d.toStringList().value(0);
    else
        value = d.toString();
    // Form codes are stored right-aligned to four places: "123" becomes " 123". An empty code
    // stays empty rather than turning into four blanks.
    if (field == "KKZ" && !value.isEmpty())
        value = QStringLiteral("%1").arg(value.trimmed(), 4);
    Current().SetFieldValue(field, value);
    // A new group changes the name and kind panels beside the list, so the row is shown again;
    // most other lists change nothing outside themselves.
    if (field == "GNR" || field == "KMS")
        ShowTyped();
}

QString TFmKonto::CheckedKey() {
    // A missing number is not an error here; InputComplete keeps the input incomplete until there
    // is one.
    if (edtKNR->text().trimmed().isEmpty())
        return {};
    const QString key = KontoKey(edtKNR->text());
    // The row's own old number is exempt, since the search would find the row itself.
    if (key != FOldKey && SqlExistsFile(setup_.file, "KNR", key))
        RaiseError(KontoTakenText(key));
    return key;
}

void TFmKonto::WriteRow(db::Table& t) {
    // Judged by the old key, so the name of a system account is left as it is. A new row is never
    // treated as a system account here.
    const bool system = mode() == Mode::Edit && IsSystemKonto(FOldKey);
    if (!system)
        t.SetFieldValue("KBE", edtKBE->text().trimmed());
    TKontoKind k = KindFields(t);
    // The lists may have changed single fields since the kind was chosen, so the kind's rules are
    // applied once more before the row is stored.
    ApplyKontoKind(k);
    PutKindFields(t, k);
}

void TFmKonto::InitNewRow(db::Table& t) {
    // Forgets the number of an earlier insert, so a later cancelled one cannot return it to the
    // booking.
    created_.clear();
    const db::Table& cur = BrowseTable();
    TKontoRow row;
    const bool rows = !cur.IsEmpty();
    // The values are matched by position, so their order must follow the members of TKontoRow.
    if (rows)
        row = {cur.AsString("KNR"), cur.AsString("KBE"), cur.AsString("KART"), cur.AsString("KMS"),
               cur.AsString("KSZ"), cur.AsString("KEA"), cur.AsString("KKZ")};
    // The row serves as a model for the new account; an empty table passes a null pointer instead.
    const TKontoDefaults d = NewKontoDefaults(rows ? &row : nullptr);
    t.SetFieldValue("KNR", QStringLiteral("    "));
    t.SetFieldValue("KBE", d.KBE);
    t.SetFieldValue("KART", d.KART);
    t.SetFieldValue("KMS", d.KMS);
    t.SetFieldValue("KSZ", d.KSZ);
    t.SetFieldValue("KEA", d.KEA);
    // Group and form code are copied from the selected account. Without one, the group is
    // GnrExpense and the form code comes from the defaults.
    t.SetFieldValue("GNR", rows ? cur.AsString("GNR") : GnrExpense);
    t.SetFieldValue("KKZ", rows ? cur.AsString("KKZ") : d.KKZ);
    // Balances, proposal amount and record count start at zero, so the new account does not
    // inherit the figures of its model or count as booked.
    for (const char* f : {"KBR", "KNE", "KST", "KBR_H", "KNE_H", "KST_H", "KBR_VOR", "SREC"})
        t.SetFieldValue(f, 0);
    t.SetFieldValue("KTE", QString());
    t.SetFieldValue("KM1", QStringLiteral(" "));
    t.SetFieldValue("KM2", QStringLiteral(" "));
    for (const char* f : {"KKU", "KL1", "KL2", "KL3", "SDEL"})
        t.SetFieldValue(f, false);
    t.SetFieldValue("KVS", QStringLiteral("0"));
    edtKNR->clear();
    // When no form code was carried over, the first entry of the loaded list is proposed, so the
    // field does not start blank.
    if (formCodesLoaded_ && t.AsString("KKZ").trimmed().isEmpty())
        t.SetFieldValue("KKZ", CbKKZ->itemData(0).toString());
}

bool TFmKonto::InputComplete() const {
    return !edtKNR->text().trimmed().isEmpty() && !edtKBE->text().trimmed().isEmpty();
}

QString TFmKonto::DeleteRefusal() {
    // System accounts are refused before the bookings file is read. For the others the bookings
    // are counted now, not taken from SREC.
    if (ed_.AsBool("SDEL") || IsSystemKonto(ed_.AsString("KNR")))
        return KontoDeleteRefusal(true, 0);
    const QString cond = QStringLiteral("(knr = %1)").arg(SqlQuote(ed_.AsString("KNR")));
    return KontoDeleteRefusal(false, SqlCountFile(setup_.buchFile, cond));
}

QWidget* TFmKonto::FirstInput() {
    return CbKEA;
}

void TFmKonto::AfterPost(bool inserted, const QString& key) {
    const db::Table& t = ed_;
    // Remembers group and form code of the row just stored, after an edit as well as an insert.
    // Repeat offers them for the next account, and the tooltips show the current proposal.
    proposalGroup_ = t.AsString("GNR");
    proposalForm_ = t.AsString("KKZ");
    const QString hint = QStringLiteral("Mit F5 wiederholen\r\nVorschlag = \"%1\"");
    CbGNR->setToolTip(hint.arg(proposalGroup_));
    CbKKZ->setToolTip(hint.arg(proposalForm_));
    if (inserted) {
        // The number is kept before accept closes the dialog, because ShowKonto reads it once exec
        // returns. When called from a booking, one new account ends the dialog.
        created_ = key.trimmed();
        if (setup_.fromBooking)
            accept();
    }
}

bool TFmKonto::AskOnClose() {
    if (setup_.fromBooking)
        return false;
    // Number and name reach the row only on posting, so modified() does not notice them. They are
    // compared with the stored values, ignoring padding blanks.
    return ed_.modified() || edtKBE->text().trimmed() != ed_.AsString("KBE").trimmed() ||
           edtKNR->text().trimmed() != ed_.AsString("KNR").trimmed();
}

void TFmKonto::LeaveToGrid() {
    // Going back to the grid stores an edited row but drops a row that was still being inserted.
    if (mode() == Mode::Edit)
        OkRow();
    else if (mode() == Mode::Insert)
        CancelRow();
}

void TFmKonto::Repeat(QComboBox* box, const QString& value) {
    if (value.isEmpty() || mode() == Mode::Browse)
        return;
    // Selecting in code does not fire activated, so ListChosen is called directly to write the
    // value to the row.
    Select(box, value);
    ListChosen(box, box == CbGNR ? QStringLiteral("GNR") : QStringLiteral("KKZ"));
}

bool TFmKonto::eventFilter(QObject* watched, QEvent* e) {
    if ((watched == CbGNR || watched == CbKKZ) && e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_F5 || k->key() == Qt::Key_F7 || k->key() == Qt::Key_Plus) {
            // Repeat does nothing in browse mode, so editing of the current account is started
            // first. In an empty table the mode stays as it is.
            if (mode() == Mode::Browse && !ed_.IsEmpty())
                EditRow();
            Repeat(static_cast<QComboBox*>(watched), watched == CbGNR ? proposalGroup_ : proposalForm_);
            // The key is consumed even when there was nothing to repeat, so the list does not
            // react to it; other keys go on to the base class.
            return true;
        }
    }
    return TFmListEditor::eventFilter(watched, e);
}

void TFmKonto::ClearProposals() {
    if (!ui::AskYesNo(QStringLiteral("Sollen alle Vorschlag-Beträge auf 0 gesetzt werden")))
        return;
    // Writes directly to the accounts file, so the open table and the grid must be refreshed
    // afterwards to show the zeros.
    SqlUpdateFile(setup_.file, QStringLiteral("kbr_vor = 0"), {});
    RefreshTable(ed_);
    RefreshList();
}

QString ShowKonto(QWidget* parent, const TKontoSetup& setup, QLineEdit* edit) {
    TFmKonto fm(setup, parent);
    // A table that does not open gives an empty result without showing the dialog, the same result
    // as closing it with no account created.
    if (!fm.TablesOpened())
        return {};
    fm.exec();
    // The booking field is changed only if an account was created; otherwise its text stays as it
    // was.
    if (edit && !fm.CreatedKonto().isEmpty()) {
        edit->setText(fm.CreatedKonto());
        edit->selectAll();
    }
    return fm.CreatedKonto();
}

namespace {

// The editor's setup on the year's tables with the current client's options; the groups table lies beside
// the accounts table and differs from it in the table letter.
TKontoSetup KontoSetupOf(const QString& kontoFile, const QString& buchFile, int year,
                         const QString& clientYear) {
    const TMandRec mand = DmAZUExists() ? DmAZU().Mand : TMandRec();
    TKontoSetup setup;
    setup.file = kontoFile;
    const QFileInfo konto(kontoFile);
    QString glied = konto.fileName();
    // Replaces the character before a four-character extension: "abcK.dbf" has 8 characters, so
    // index 3 changes and gives "abcP.dbf". Names of four characters or fewer are left alone,
    // which keeps the index from going negative.
    if (glied.size() > 4)
        glied[glied.size() - 5] = u'P';
    setup.gliedFile = konto.dir().filePath(glied);
    setup.buchFile = buchFile;
    setup.clientYear = clientYear;
    setup.year = year;
    setup.beverageTax = mand.M_GAST;
    setup.formCodes = mand.FM3;
    setup.goodsReceipt = mand.FM1;
    setup.servicePercent = mand.BED_PROZ;
    setup.incomeStatement = mand.EIN_UEB.trimmed() == QLatin1String("E");
    // Null without a year context; the grid and the lists then fall back to bare codes.
    setup.tax = YContextExists() ? &YContext() : nullptr;
    return setup;
}

} // namespace

void ShowKonto(QWidget* parent, TFrYEAR& yearFrame, const QString& clientYear, bool userGroups,
               QLineEdit* edit) {
    if (yearFrame.FNr().isEmpty())
        return;
    TKontoSetup setup =
        KontoSetupOf(yearFrame.GetKontoFilePath(), yearFrame.GetBuchFilePath(), yearFrame.Year(), clientYear);
    // A target field means the call comes from a booking: the dialog closes after the first new
    // account and does not ask when it is left.
    setup.fromBooking = edit != nullptr;
    setup.userGroups = userGroups;
    // The year frame is captured by reference. That holds because the dialog runs inside this call
    // and is gone before it returns.
    setup.editGroups = [parent, &yearFrame, clientYear] { ShowGlied(parent, yearFrame, clientYear, true); };
    ShowKonto(parent, setup, edit);
}

QString ShowKonto(QWidget* parent, const TYearFiles& files, const QString& clientYear, QLineEdit* edit) {
    TKontoSetup setup = KontoSetupOf(files.konto, files.buch, files.year, clientYear);
    setup.fromBooking = edit != nullptr;
    // No year frame tells here whether user groups are in use, so they are counted in the groups
    // table.
    setup.userGroups = SqlCountFile(setup.gliedFile, GnrUserCondition) > 0;
    // Captures a copy of the setup made before editGroups is assigned, so the copy holds the paths
    // and the client year but no callback of its own.
    setup.editGroups = [parent, setup] {
        TGliedSetup glied;
        glied.file = setup.gliedFile;
        glied.kontoFile = setup.file;
        glied.clientYear = setup.clientYear;
        TFmGlied fm(glied, parent);
        ShowListEditor(fm);
    };
    return ShowKonto(parent, setup, edit);
}
