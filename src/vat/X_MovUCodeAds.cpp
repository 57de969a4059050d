/*
 * Moves zero-rate turnover bookings from VAT code "0" to a chosen code and lets the accounts table
 * follow, with a dialog in front. ShowMovUCode builds the dialog and hands it to the current
 * runner; its Ok button counts the bookings, asks, and calls MovUCode. Counting, collecting record
 * numbers and updating share the condition kMovUCodeCond, so the number asked about and the rows
 * changed follow the same rule. The two tables are written over separate connections, so a failure
 * is undone by hand from the record numbers.
 */
#include "vat/X_MovUCodeAds.h"

#include "core/dialogs/MessageBoxes.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/db/Query.h"
#include "platform/ui/MessageService.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

const std::vector<TNewUCode>& NewUCodes() {
    static const std::vector<TNewUCode> codes = {
        {QStringLiteral("9 = Innergem.Lief. [KZ-017]"), QStringLiteral("9")},
        {QStringLiteral("L = Innergem.Leist. [KZ-021]"), QStringLiteral("L")},
        {QStringLiteral("B = Bauleistungen  [KZ-021]"), QStringLiteral("B")},
        {QString::fromUtf8("S = Umsätze Schrott [KZ-021]"), QStringLiteral("S")},
        {QStringLiteral("F = unecht befreit [KZ-020]"), QStringLiteral("F")},
        {QStringLiteral("N = nicht steuerbar [KZ-005]"), QStringLiteral("N")},
    };
    return codes;
}

QString KontFileOfBuchFile(const QString& buchFile) {
    QString file = buchFile;
    // The letter stands just before the four characters of the extension: in "B24U.DBF" (8
    // characters) it is at index 3, giving "B24O.DBF", and "b24u.dbf" gives "b24o.dbf". The test
    // for a negative index comes first, so a name that is too short is never indexed.
    const qsizetype letter = file.length() - 5; // "...U.DBF"
    if (letter < 0 || file.at(letter).toUpper() != u'U' ||
        !file.endsWith(QStringLiteral(".DBF"), Qt::CaseInsensitive))
        RaiseError(QStringLiteral("Ungültige Buchungsdatei '%1'").arg(buchFile));
    file[letter] = file.at(letter).isLower() ? u'o' : u'O';
    return file;
}

int CountMovUCode(const QString& buchFile) {
    return SqlCountFile(buchFile, kMovUCodeCond);
}

namespace {

QString UpdateText(const QString& file, const QString& newCode, const QString& cond) {
    // The arguments go in with one arg call, so a "%" and digit inside a file name or code is not
    // taken for a placeholder.
    return QStringLiteral("UPDATE \"%1\" SET %2 %3")
        .arg(QFileInfo(file).fileName(), QStringLiteral("kms = %1").arg(SqlQuote(newCode)), MakeWhere(cond));
}

} // namespace

int MovUCode(const QString& buchFile, const QString& newCode) {
    auto connection = CreateAdsConnection(buchFile);
    // The record numbers of the rows to change, so that they can get code "0" back.
    std::vector<uint32_t> records;
    {
        // Must be read before the UPDATE: afterwards the rows no longer carry "0" and the
        // condition would not find them. The enclosing block ends the query before the connection
        // is used for the change.
        db::Query q(*connection, QStringLiteral("SELECT rowid AS RECNO FROM \"%1\" %2")
                                     .arg(QFileInfo(buchFile).fileName(), MakeWhere(kMovUCodeCond)));
        q.Open();
        for (int row = 0; row < q.RecordCount(); ++row)
            records.push_back(uint32_t(q.Value(row, 0).toLongLong()));
    }
    int changed = 0;
    try {
        changed = connection->Execute(UpdateText(buchFile, newCode, kMovUCodeCond));
        // With no booking changed, the accounts stay untouched.
        if (changed > 0) {
            // Inside the try on purpose of the undo: a bookings name that KontFileOfBuchFile
            // refuses is noticed only after the bookings were changed, and this way they are set
            // back too.
            const QString kontFile = KontFileOfBuchFile(buchFile);
            auto kontConnection = CreateAdsConnection(kontFile);
            kontConnection->Execute(UpdateText(kontFile, newCode, QStringLiteral("kms = '0'")));
        }
    } catch (const AppException& e) {
        connection.reset(); // lets the bookings file go before its rows are written back
        QString undo;
        try {
            // Every collected row had code "0", so the record numbers alone are enough to restore
            // them. A failure here is caught and only changes the message; the error below is
            // raised either way.
            RestoreKeyRows(buchFile, QStringLiteral("KMS"), QStringLiteral("0"), records);
            undo = QString::fromUtf8("Die Buchungen wurden nicht umgestellt.");
        } catch (const AppException& again) {
            undo = QString::fromUtf8("Die Buchungen konnten nicht zurückgesetzt werden: %1")
                       .arg(again.message());
        }
        RaiseError(QString::fromUtf8("Der Umsatzsteuer-Code kann nicht geändert werden.\r\n%1\r\n%2")
                       .arg(undo, e.message()));
    }
    return changed;
}

TFmMovUCode::TFmMovUCode(const QString& buchFile, int year, const QString& fullMandYear, QWidget* parent)
    : QDialog(parent), buchFile_(buchFile), year_(year) {
    setObjectName(QStringLiteral("FmMovUCode"));
    setWindowTitle(QStringLiteral("Verschieben"));
    auto* layout = new QVBoxLayout(this);
    PnFNr = new QLabel(fullMandYear, this);
    PnFNr->setObjectName(QStringLiteral("PnFNr"));
    PnFNr->setFrameShape(QFrame::Panel);
    PnFNr->setFrameShadow(QFrame::Sunken);
    layout->addWidget(PnFNr);
    Label2 = new QLabel(QString::fromUtf8("Umsatzsteuer-Code für %1 ändern").arg(year), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    layout->addWidget(Label2);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("bisherige Umsatzsteuer-Code"), this), 0, 0);
    PnFNrOld = new QLabel(QStringLiteral("0"), this);
    PnFNrOld->setObjectName(QStringLiteral("PnFNrOld"));
    PnFNrOld->setFrameShape(QFrame::Panel);
    PnFNrOld->setFrameShadow(QFrame::Sunken);
    grid->addWidget(PnFNrOld, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("neue  Nummer"), this), 1, 0);
    CbNewUCode = new QComboBox(this);
    CbNewUCode->setObjectName(QStringLiteral("CbNewUCode"));
    // The text is for display only; NewCode reads the code back from the item data.
    for (const TNewUCode& c : NewUCodes())
        CbNewUCode->addItem(c.display, c.code);
    CbNewUCode->setCurrentIndex(0);
    grid->addWidget(CbNewUCode, 1, 1);
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BnOk = new QPushButton(QStringLiteral("&Ok"), this);
    BnOk->setObjectName(QStringLiteral("BnOk"));
    BnOk->setDefault(true);
    BnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    BnCancel->setObjectName(QStringLiteral("BnCancel"));
    buttons->addWidget(BnOk);
    buttons->addWidget(BnCancel);
    layout->addLayout(buttons);
    connect(BnOk, &QPushButton::clicked, this, &TFmMovUCode::BnOkClick);
    connect(BnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TFmMovUCode::NewCode() const {
    return CbNewUCode->currentData().toString();
}

void TFmMovUCode::BnOkClick() {
    try {
        const int count = CountMovUCode(buchFile_);
        if (count == 0) {
            ShowInfo(QStringLiteral("Keine Buchungen im Jahr %1 mit USt-Code '0' vorhanden").arg(year_));
            reject();
            return;
        }
        // Answering no keeps the dialog open, so another code can be picked.
        if (!ui::AskYesNo(QStringLiteral("Sollen die %1 Buchungen umgestellt werden").arg(count)))
            return;
        MovUCode(buchFile_, NewCode());
    } catch (const AppException& e) {
        // Qt does not support exceptions leaving a slot, so the failure is shown here and the
        // dialog stays open.
        ShowError(e.message());
    }
}

namespace {

// Returns a reference to the one runner of the program, which lets SetMovUCodeRunner replace it in
// place.
MovUCodeRunner& CurrentRunner() {
    static MovUCodeRunner runner = [](TFmMovUCode& dialog) { dialog.exec(); };
    return runner;
}

} // namespace

MovUCodeRunner SetMovUCodeRunner(MovUCodeRunner runner) {
    MovUCodeRunner previous = CurrentRunner();
    // An empty function restores the modal default, since calling an empty std::function would
    // throw.
    CurrentRunner() = runner ? std::move(runner) : MovUCodeRunner([](TFmMovUCode& d) { d.exec(); });
    return previous;
}

void ShowMovUCode(QWidget* parent, const QString& buchFile, int year, const QString& fullMandYear) {
    // The dialog lives on the stack, so a runner must be done with it before it returns.
    TFmMovUCode fm(buchFile, year, fullMandYear, parent);
    CurrentRunner()(fm);
}
