/*
 * Form for editing the booking types of a client year, built on TFmListEditor, with the system
 * type kept out of the list. ShowRow carries a table row into the input fields and WriteRow
 * carries them back without the key BBA, which CheckedKey takes from its field and checks against
 * the other rows. Typing is cut to a valid code at once, while the check for a duplicate waits
 * until the field is left. Deleting is held back twice, by the row's stored count SREC and by a
 * count of the year's bookings.
 */
#include "bookkeeping/masterdata/FmBeleg.h"

#include "bookkeeping/masterdata/BelegRules.h"
#include "core/frames/FrameBTN1.h"
#include "core/frames/FrameButtons.h"
#include "core/frames/FrameYEAR.h"
#include "core/model/CodeSets.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/ui/MessageService.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The texts fill the struct by position, so their order has to follow its members.
TFmListEditor::Texts BelegTexts() {
    return {QStringLiteral("Beleg neu/bearbeiten"),
            QStringLiteral(" Belegkreis auswählen "),
            QStringLiteral(" Ausgewählten Belegkreis bearbeiten "),
            QStringLiteral(" Neuen Belegkreis anlegen "),
            QStringLiteral("Kein Belegkreis angelegt"),
            QStringLiteral("Bearbeitung des Belegkreis abbrechen?"),
            QStringLiteral("grdBel.glf"),
            QStringLiteral("Die Belegart fehlt")};
}

} // namespace

TFmBeleg::TFmBeleg(TBelegSetup setup, QWidget* parent)
    : TFmListEditor(BelegTexts(), parent), setup_(std::move(setup)) {
    setObjectName("FmBeleg");
    resize(600, 500);
    // The fields have to exist before a row is shown, since ShowRow writes to them without a null
    // check.
    BuildInput();
    // When this answers false, the constructor ends without columns or a current row.
    if (!OpenTables(setup_, "BBA",
                    [](const db::RecordView& r) { return r.Value("BBA").toString() != BelegSystem; }))
        return;
    SetColumns(
        {"BBA", "ABE_LANG", "AART", "ACO", "ASALDO", "SREC"},
        {"Art", "Bezeichnung/Belegart", "Geld Kto", "Beleg Zähler", "Saldo übertr.", "Anzahl Buchun."});
    SetColumnWidths({40, 200, 70, 85, 85});
    SetHighDpiHeights(24, 37);
    ShowCurrent();
}

void TFmBeleg::BuildInput() {
    auto* grid = new QGridLayout;
    auto* lbBBA = new QLabel(QStringLiteral("&Art"), Gb);
    edtBBA = new QLineEdit(Gb);
    edtBBA->setObjectName("edtBBA");
    edtBBA->setFixedWidth(40);
    edtBBA->setMaxLength(2);
    frames::SetHint(edtBBA, QStringLiteral(" Belegkreis (nicht 'AA') "));
    lbBBA->setBuddy(edtBBA);
    auto* lbABE = new QLabel(QStringLiteral("&Bezeichnung/Belegart"), Gb);
    edtABE_LANG = new QLineEdit(Gb);
    edtABE_LANG->setObjectName("edtABE_LANG");
    edtABE_LANG->setMaxLength(30);
    frames::SetHint(edtABE_LANG, QStringLiteral("Bezeichnung (30 Zeichen)\rEingabe erforderlich|"));
    lbABE->setBuddy(edtABE_LANG);
    ckbAART = new QCheckBox(QStringLiteral("&Geldkonto"), Gb);
    ckbAART->setObjectName("ckbAART");
    ckbACO = new QCheckBox(QStringLiteral("A&utomatischer Belegzähler"), Gb);
    ckbACO->setObjectName("ckbACO");
    ckbAM1 = new QCheckBox(QStringLiteral("von &letzter BelegNr weiterzählen"), Gb);
    ckbAM1->setObjectName("ckbAM1");
    ckbASALDO = new QCheckBox(QStringLiteral("&Saldoübertrag bei Jahreswechsel"), Gb);
    ckbASALDO->setObjectName("ckbASALDO");
    grid->addWidget(lbBBA, 0, 0);
    grid->addWidget(edtBBA, 1, 0);
    grid->addWidget(lbABE, 0, 1);
    grid->addWidget(edtABE_LANG, 1, 1);
    grid->addWidget(ckbAART, 2, 1);
    grid->addWidget(ckbACO, 3, 1);
    grid->addWidget(ckbAM1, 4, 1);
    grid->addWidget(ckbASALDO, 5, 1);
    grid->setColumnStretch(1, 1);
    // The cast is unchecked: the group box has to come with a QVBoxLayout.
    static_cast<QVBoxLayout*>(Gb->layout())->addLayout(grid);

    for (QWidget* w :
         std::initializer_list<QWidget*>{edtBBA, edtABE_LANG, ckbAART, ckbACO, ckbAM1, ckbASALDO})
        WatchInput(w);
    // textEdited comes from the user's typing only, so neither the setText below nor ShowRow runs
    // this again.
    connect(edtBBA, &QLineEdit::textEdited, this, [this](const QString& text) {
        // the code is a letter followed by a letter or a digit, in capitals
        const QString code = BelegCodeFromInput(text);
        // setText moves the cursor to the end, so text that already fits is left alone: "A1" stays
        // untouched, "a1" is replaced by "A1".
        if (code != text)
            edtBBA->setText(code);
        InputChanged();
    });
    connect(edtABE_LANG, &QLineEdit::textEdited, this, [this] { InputChanged(); });
    // clicked, unlike toggled, is not sent by setChecked, so filling the boxes in ShowRow does not
    // count as input.
    for (QCheckBox* c : {ckbAART, ckbACO, ckbAM1, ckbASALDO})
        connect(c, &QCheckBox::clicked, this, [this] { InputChanged(); });
    // An early check on leaving the field. It is skipped when the focus went to the cancel button,
    // so a taken code cannot hold up cancelling, and for an empty field, which InputComplete
    // catches.
    connect(edtBBA, &QLineEdit::editingFinished, this, [this] {
        if (mode() == Mode::Browse || Loading() || FrBTN->BnCnl()->hasFocus() || edtBBA->text().isEmpty() ||
            !KeyTyped())
            return;
        // The exception is handled here because it must not leave a slot into Qt's event loop.
        try {
            CheckedKey();
        } catch (const AppException& e) {
            ui::ShowErrorBox(e.message());
            edtBBA->setFocus();
            edtBBA->selectAll();
        }
    });
}

QString TFmBeleg::CheckedKey() {
    const QString code = BelegCodeFromInput(edtBBA->text());
    // The table is queried only for a changed code: a row "K1" saved again as "K1" would otherwise
    // find itself and be refused.
    CheckBelegCode(code, FOldKey, code != FOldKey && SqlExistsFile(setup_.file, "BBA", code));
    return code;
}

void TFmBeleg::ShowRow(const db::Table& t) {
    edtBBA->setText(t.AsString("BBA"));
    edtABE_LANG->setText(t.AsString("ABE_LANG"));
    ckbAART->setChecked(t.AsBool("AART"));
    ckbACO->setChecked(t.AsBool("ACO"));
    // Any text but "1" shows as unchecked, also the empty one of a new row; WriteRow then stores
    // "0".
    ckbAM1->setChecked(t.AsString("AM1") == QLatin1String("1"));
    ckbASALDO->setChecked(t.AsBool("ASALDO"));
}

void TFmBeleg::WriteRow(db::Table& t) {
    t.SetFieldValue("ABE_LANG", edtABE_LANG->text().trimmed());
    t.SetFieldValue("AART", ckbAART->isChecked());
    t.SetFieldValue("ACO", ckbACO->isChecked());
    t.SetFieldValue("AM1", ckbAM1->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    t.SetFieldValue("ASALDO", ckbASALDO->isChecked());
}

// A new row borrows the name and AFWC of the row selected in the list, or starts with no name and
// the year's currency when the list is empty. The code stays empty, so it has to be typed, and
// sums and count start at 0.
void TFmBeleg::InitNewRow(db::Table& t) {
    const db::Table& cur = BrowseTable();
    const bool rows = !cur.IsEmpty();
    t.SetFieldValue("BBA", QString());
    t.SetFieldValue("ABE_LANG", rows ? cur.AsString("ABE_LANG") : QString());
    t.SetFieldValue("AFWC", rows ? cur.AsString("AFWC") : setup_.currency);
    t.SetFieldValue("AART", false);
    t.SetFieldValue("ACO", false);
    t.SetFieldValue("ASALDO", false);
    t.SetFieldValue("AM1", QString());
    t.SetFieldValue("ANR", QString());
    for (const char* f : {"ABR", "ABR_H", "ASA_A", "ASA_H", "SREC"})
        t.SetFieldValue(f, 0);
}

// BelegCodeFromInput lets a single letter through while typing, so "K" is a valid start but not
// yet complete.
bool TFmBeleg::InputComplete() const {
    // the code field's mask wants both characters
    return edtBBA->text().trimmed().size() == 2 && !edtABE_LANG->text().trimmed().isEmpty();
}

int TFmBeleg::BookingsOfCurrent() const {
    const QString cond = QStringLiteral("(bba = %1)").arg(SqlQuote(ed_.AsString("BBA")));
    return SqlCountFile(setup_.buchFile, cond);
}

// Counts the rows of the bookings table itself, so bookings that SREC does not show still prevent
// the deletion.
QString TFmBeleg::DeleteRefusal() {
    return BelegDeleteRefusal(BookingsOfCurrent());
}

QWidget* TFmBeleg::FirstInput() {
    return edtBBA;
}

void TFmBeleg::ApplyRules() {
    if (mode() == Mode::Insert)
        return;
    // Goes by the stored SREC, which costs no query each time the rules are applied.
    FrBTN->BnDel()->setEnabled(!ed_.IsEmpty() && ed_.AsInteger("SREC") == 0);
}

void ShowBeleg(QWidget* parent, TFrYEAR& yearFrame, const QString& clientYear) {
    if (yearFrame.FNr().isEmpty())
        return;
    TBelegSetup setup;
    setup.file = yearFrame.GetBelegFilePath();
    setup.buchFile = yearFrame.GetBuchFilePath();
    setup.currency = yearFrame.GetYearCurrency();
    setup.clientYear = clientYear;
    // The form lives on the stack and is destroyed when this function returns, so ShowListEditor
    // must not return before the form is finished with.
    TFmBeleg fm(setup, parent);
    ShowListEditor(fm);
}
