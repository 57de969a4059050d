/*
 * Runs the dialog that edits the account groups of a year, as a set of overrides on the shared
 * list editor base class. The constructor builds the inputs, opens the table filtered to the user
 * groups and shows the current row. ShowRow and WriteRow then move values between row and
 * controls, while CheckedKey turns the typed number into the stored key. Whether a group may
 * change its kind or be deleted depends on a fresh count in the accounts table. ShowGlied fills
 * the setup from the year frame and runs the dialog.
 */
#include "bookkeeping/masterdata/FmGlied.h"

#include "bookkeeping/masterdata/GliedRules.h"
#include "core/frames/FrameBTN1.h"
#include "core/frames/FrameButtons.h"
#include "core/frames/FrameYEAR.h"
#include "core/model/CodeSets.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/ui/MessageService.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>

namespace {

TFmListEditor::Texts GliedTexts() {
    return {QStringLiteral("Gruppe neu/bearbeiten"),
            QStringLiteral(" Gliederung auswählen "),
            QStringLiteral(" Ausgewählte Gliederung bearbeiten "),
            QStringLiteral(" Neue Gliederung anlegen "),
            QStringLiteral("Keine Gliederung angelegt"),
            QStringLiteral("Bearbeitung der Gliederung abbrechen?"),
            QStringLiteral("grdGld.glf"),
            GliedTooSmallText()};
}

} // namespace

TFmGlied::TFmGlied(TGliedSetup setup, QWidget* parent)
    : TFmListEditor(GliedTexts(), parent), setup_(std::move(setup)) {
    setObjectName("FmGlied");
    resize(520, 480);
    BuildInput();
    // This compares texts, with numbers padded on the left to three places: " 10" passes because
    // its '1' sorts after the blank, while "  5" and "  9" do not. If the tables do not open, the
    // constructor stops before it sets up columns or shows a row.
    if (!OpenTables(setup_, "GNR", [](const db::RecordView& r) { return r.Value("GNR").toString() > "  9"; }))
        return;
    SetColumns({"GNR", "GBE", "GART", "SREC"}, {"GNr.", "Bezeichnung", "Gliederungs- Art", "Verbund. Konten"},
               {{"GART", [](const QVariant& v, const RowValue&) { return GliedArtText(v.toString()); }}});
    SetColumnWidths({50, 230, 115});
    SetHighDpiHeights(22, 37);
    ShowCurrent();
}

void TFmGlied::BuildInput() {
    auto* grid = new QGridLayout;
    auto* lbGNR = new QLabel(QStringLiteral("&GNr."), Gb);
    edtGNR = new QLineEdit(Gb);
    edtGNR->setObjectName("edtGNR");
    // The validator limits the input to three digits but lets "5" or an empty text through; the
    // range is left to CheckedKey.
    edtGNR->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), edtGNR));
    edtGNR->setFixedWidth(50);
    frames::SetHint(edtGNR, QStringLiteral(" Gruppennummer 10 bis 999 "));
    lbGNR->setBuddy(edtGNR);
    auto* lbGBE = new QLabel(QStringLiteral("&Bezeichnung"), Gb);
    edtGBE = new QLineEdit(Gb);
    edtGBE->setObjectName("edtGBE");
    edtGBE->setMaxLength(30);
    frames::SetHint(edtGBE, QStringLiteral("Bezeichnung (30 Zeichen)\rEingabe erforderlich|"));
    lbGBE->setBuddy(edtGBE);
    rgGART = new QGroupBox(QStringLiteral(" &Art "), Gb);
    rgGART->setObjectName("rgGART");
    auto* rg = new QHBoxLayout(rgGART);
    rbE = new QRadioButton(QStringLiteral("Einnahmen"), rgGART);
    rbE->setObjectName("rbE");
    rbA = new QRadioButton(QStringLiteral("Ausgaben"), rgGART);
    rbA->setObjectName("rbA");
    rg->addWidget(rbE);
    rg->addWidget(rbA);
    gartGroup_ = new QButtonGroup(this);
    gartGroup_->addButton(rbE);
    gartGroup_->addButton(rbA);
    grid->addWidget(lbGNR, 0, 0);
    grid->addWidget(edtGNR, 1, 0);
    grid->addWidget(lbGBE, 0, 1);
    grid->addWidget(edtGBE, 1, 1);
    grid->addWidget(rgGART, 0, 2, 2, 1);
    grid->setColumnStretch(1, 1);
    static_cast<QVBoxLayout*>(Gb->layout())->addLayout(grid);

    for (QWidget* w : {static_cast<QWidget*>(edtGNR), static_cast<QWidget*>(edtGBE),
                       static_cast<QWidget*>(rbE), static_cast<QWidget*>(rbA)})
        WatchInput(w);
    // textEdited and buttonClicked fire for user input, not for setText or setChecked, so filling
    // the controls in ShowRow does not count as a change.
    connect(edtGNR, &QLineEdit::textEdited, this, [this] { InputChanged(); });
    connect(edtGBE, &QLineEdit::textEdited, this, [this] { InputChanged(); });
    connect(gartGroup_, &QButtonGroup::buttonClicked, this, [this] { InputChanged(); });
    connect(edtGNR, &QLineEdit::editingFinished, this, [this] {
        // Moving to the Cancel button also ends the editing of the number, so that case is
        // skipped; otherwise cancelling a bad number would first raise its error.
        if (mode() == Mode::Browse || Loading() || FrBTN->BnCnl()->hasFocus() || !KeyTyped())
            return;
        if (edtGNR->text().trimmed().isEmpty()) {
            edtGNR->setFocus();
            edtGNR->selectAll();
            return;
        }
        try {
            // The checked form replaces the typed one, so the user sees the number as it will be
            // stored. A refused number is reported and the focus goes back to it.
            edtGNR->setText(CheckedKey());
        } catch (const AppException& e) {
            ui::ShowErrorBox(e.message());
            edtGNR->setFocus();
            edtGNR->selectAll();
        }
    });
}

QString TFmGlied::Gart() const {
    // Empty when neither button is checked, which InputComplete takes as missing input.
    return rbE->isChecked() ? QStringLiteral("E") : rbA->isChecked() ? QStringLiteral("A") : QString();
}

QString TFmGlied::CheckedKey() {
    const QString key = GliedKey(edtGNR->text());
    // An unchanged number is not looked up, because the search would find the row being edited and
    // report it as a duplicate.
    if (key != FOldKey && SqlExistsFile(setup_.file, "GNR", key))
        RaiseError(GliedTakenText(key));
    return key;
}

void TFmGlied::ShowRow(const db::Table& t) {
    edtGNR->setText(t.AsString("GNR"));
    edtGBE->setText(t.AsString("GBE"));
    const QString gart = t.AsString("GART");
    // An exclusive group does not let its checked button be unchecked. Without this switch, a row
    // with an empty kind would keep showing the kind of the row before it.
    gartGroup_->setExclusive(false);
    rbE->setChecked(gart == "E");
    rbA->setChecked(gart == "A");
    gartGroup_->setExclusive(true);
}

void TFmGlied::WriteRow(db::Table& t) {
    // The number is not written here; it is obtained through CheckedKey.
    t.SetFieldValue("GBE", edtGBE->text().trimmed());
    t.SetFieldValue("GART", Gart());
}

void TFmGlied::InitNewRow(db::Table& t) {
    // A new group starts with the name and kind of the row selected in the list, or with no name
    // and kind "A" in an empty table. The number stays empty, so InputComplete holds until one is
    // typed.
    const bool none = BrowseTable().IsEmpty();
    t.SetFieldValue("GNR", QString());
    t.SetFieldValue("GBE", none ? QString() : BrowseTable().AsString("GBE"));
    t.SetFieldValue("GART", none ? QStringLiteral("A") : BrowseTable().AsString("GART"));
    t.SetFieldValue("GAUS", 0);
    t.SetFieldValue("GEIN", 0);
    t.SetFieldValue("GEJ", false);
    t.SetFieldValue("SDEL", false);
    t.SetFieldValue("SREC", 0);
}

bool TFmGlied::InputComplete() const {
    return !edtGNR->text().trimmed().isEmpty() && !edtGBE->text().trimmed().isEmpty() && !Gart().isEmpty();
}

int TFmGlied::AccountsOfCurrent() const {
    // Counts by the stored number in ed_, not by the text in edtGNR, which may already hold a new
    // number.
    const QString cond = QStringLiteral("(gnr = %1)").arg(SqlQuote(ed_.AsString("GNR")));
    return SqlCountFile(setup_.kontoFile, cond);
}

QString TFmGlied::DeleteRefusal() {
    return GliedDeleteRefusal(AccountsOfCurrent());
}

bool TFmGlied::GroupFree() const {
    try {
        // An empty table also gives false, so ApplyRules disables the delete button when there is
        // no group.
        return !ed_.IsEmpty() && AccountsOfCurrent() == 0;
    } catch (const AppException&) {
        return false; // the accounts cannot be read now: the group counts as used
    }
}

QWidget* TFmGlied::FirstInput() {
    return edtGNR;
}

void TFmGlied::ApplyRules() {
    if (mode() == Mode::Insert) {
        // A group still being inserted has no accounts yet, so its kind is open and no count is
        // needed.
        rgGART->setEnabled(true);
        return;
    }
    // the accounts are counted, not taken from SREC, which only the reorganisation brings up to date
    const bool free = GroupFree();
    rgGART->setEnabled(free);
    FrBTN->BnDel()->setEnabled(free);
}

void TFmGlied::Hiding() {
    PackTableFile(setup_.file);
}

void ShowGlied(QWidget* parent, TFrYEAR& yearFrame, const QString& clientYear, bool /*fromKontoForm*/) {
    if (yearFrame.FNr().isEmpty())
        return;
    TGliedSetup setup;
    setup.file = yearFrame.GetGliedFilePath();
    setup.kontoFile = yearFrame.GetKontoFilePath();
    setup.clientYear = clientYear;
    TFmGlied fm(setup, parent);
    ShowListEditor(fm);
}
