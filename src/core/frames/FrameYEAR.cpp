/*
 * Finds the years for which a client has a full set of tables and offers them in a combo box. Fill
 * runs FillOnce, which scans the folder, rebuilds the items, notes the oldest and newest year and
 * selects one; an empty result may lead to the creation of tables and one more pass. The selected
 * year lives only in the item text, from which Year reads it, and the table names, paths, counts
 * and dates are derived from that. The client number and folder have to be set before a fill.
 */
#include "core/frames/FrameYEAR.h"

#include "core/controls/ClrComboBox.h"
#include "core/model/ClientYearTables.h"
#include "core/model/DateUtils.h"
#include "core/model/Leftovers.h"
#include "core/model/RestoreJournal.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/base/Money.h"
#include "platform/base/ScopeGuard.h"
#include "platform/system/Clock.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/WaitCursor.h"

#include <QFileInfo>
#include <QLabel>
#include <algorithm>

namespace {

constexpr int kFirstYear = 1980;
constexpr int kComboWidthWithCurrency = 104;
constexpr int kComboWidthPlain = 64;
constexpr int kFrameHeight = 24;

bool FileExistsNoCase(const QString& path) {
    return QFileInfo::exists(sys::FindPathNoCase(path));
}

} // namespace

// The common builder checks number and year and puts 'A' in front; only that first letter is
// exchanged. A null or blank `art` keeps the 'A', and 'f' becomes 'F'.
QString YearTableName(QChar art, const QString& fnr, int year, QChar letter) {
    QString name = BuildClientYearFileName(fnr, year, letter);
    if (!art.isNull() && !art.isSpace())
        name[0] = art.toUpper();
    return name;
}

// The folder is joined to the name as it stands, so it has to end with a separator.
bool YearTablesExist(const QString& pathMand, const QString& fnr, int year, QChar art) {
    // The cheapest miss first: an unfinished year usually lacks its booking types.
    for (QChar letter : {'R', 'P', 'O', 'U'}) {
        if (!FileExistsNoCase(pathMand + YearTableName(art, fnr, year, letter)))
            return false;
    }
    return true;
}

QList<int> FindClientYears(const QString& pathMand, const QString& fnr, QChar art) {
    // Without a folder the names would be looked up wherever the program runs.
    if (fnr.trimmed().isEmpty() || pathMand.isEmpty())
        RaiseError("Kein Mandant gewählt");
    // A year whose restore was cut short is completed before it is seen, and what a killed or failed
    // operation left beside its tables goes (some of it a second name of a live table).
    const QString folder = sys::FindPathNoCase(pathMand);
    RollForwardRestores(folder);
    leftovers::Remove(folder);
    QList<int> years;
    // Counting down gives the newest-first order on which FillOnce relies for its limits. A table
    // set for next year is not listed before that year begins.
    for (int year = sys::Today().year(); year >= kFirstYear; --year) {
        if (YearTablesExist(pathMand, fnr, year, art))
            years << year;
    }
    return years;
}

// Year reads the first four characters of the trimmed text and GetYearCurrency the last three, so
// this layout is a contract with both.
QString YearItemText(int year, bool withCurrency) {
    if (withCurrency)
        return txt::Format(" %d  %s", {year, CurrencyOfYear(year)});
    return txt::Format(" %d", {year});
}

TFrYearBase::TFrYearBase(QWidget* parent, bool withLabel, int width) : QFrame(parent), width_(width) {
    pnYears_ = new QFrame(this);
    pnYears_->setObjectName("PnYears");
    if (withLabel) {
        lbYears_ = new QLabel(pnYears_);
        lbYears_->setObjectName("LbYears");
        lbYears_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    cbYears_ = new TClrComboBox(pnYears_);
    cbYears_->setObjectName("CbYears");
    connect(cbYears_, &QComboBox::currentIndexChanged, this, [this] {
        if (handlerOn_ && onChange_)
            onChange_(cbYears_);
    });
    PlaceControls();
}

// An empty path stays empty instead of turning into "/", so that FindClientYears can refuse it;
// "D:\M1" becomes "D:/M1/".
void TFrYearBase::SetPathMand(const QString& path) {
    QString p = path;
    p.replace('\\', '/');
    if (!p.isEmpty() && !p.endsWith('/'))
        p += '/';
    pathMand_ = p;
}

int TFrYearBase::Year() const {
    if (cbYears_->currentIndex() < 0)
        return 0;
    return cbYears_->currentText().trimmed().left(4).toInt();
}

QString TFrYearBase::YearStr() const {
    return txt::Format("%d", {Year()});
}

void TFrYearBase::Fill() {
    ui::WaitCursor wait;
    FillOnce(false);
}

void TFrYearBase::FillOnce(bool afterCreate) {
    // The handler comes back and the filling mark goes also when the scan fails.
    const ScopeGuard restore([this] {
        handlerOn_ = true;
        filling_ = false;
    });

    filling_ = true;
    minYear_ = 0;
    maxYear_ = 0;
    // Has to come before the list is cleared, because Year reads the item still selected.
    if (defYear_ == 0)
        defYear_ = cbYears_->count() > 0 ? Year() : sys::Today().year();
    handlerOn_ = false;
    cbYears_->clear();
    years_.clear();

    const QList<int> found = FindClientYears(pathMand_, fnr_, art_);
    int index = -1;
    for (int year : found) {
        cbYears_->addItem(YearItemText(year, withCurrency_));
        years_ << txt::Format("%d", {year});
        if (year == defYear_)
            index = cbYears_->count() - 1;
    }
    if (!found.isEmpty()) {
        maxYear_ = found.first();
        minYear_ = found.last();
    }

    // Only this program's tables are created, and only once per fill.
    if (found.isEmpty() && !afterCreate && art_.toUpper() == 'A') {
        // The second pass is told that tables were just created, so it cannot create again even if
        // it finds nothing; it also sets up the controls, hence the return right after it.
        CreateYearTables(pathMand_, fnr_, GetSystemYear());
        FillOnce(true);
        return;
    }

    if (!found.isEmpty()) {
        cbYears_->setVisible(true);
        QString label;
        if (found.size() == 1) {
            cbYears_->setEnabled(false);
            label = txt::Format("nur %d", {maxYear_});
            cbYears_->setToolTip(label);
        } else {
            cbYears_->setEnabled(true);
            label = txt::Format("%d - %d", {minYear_, maxYear_});
            cbYears_->setToolTip(txt::Format(" von %d bis %d ", {minYear_, maxYear_}));
        }
        if (lbYears_)
            lbYears_->setText(label);
        // Selected while the handler is still off: the owner calls its own handler after the fill.
        cbYears_->setCurrentIndex(index >= 0 ? index : 0);
    } else {
        cbYears_->setEnabled(false);
        cbYears_->setToolTip({});
        if (lbYears_)
            lbYears_->clear();
    }

    // Qt also counts a child that was never shown as hidden. The attribute marks an explicit show
    // or hide, so a frame hidden on purpose reappears once there are items, and one merely waiting
    // for its parent is left alone.
    if (isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide))
        setVisible(cbYears_->count() > 0);
    // Collected newest first; with four-digit years the text order is also the order of the
    // numbers.
    years_.sort();
    PlaceControls();
}

// Runs again after each fill, as the currency setting changes the combo's width. At width 195 with
// currency the label starts at 108 and gets 195 - 104 - 8 = 83.
void TFrYearBase::PlaceControls() {
    const int comboWidth = withCurrency_ ? kComboWidthWithCurrency : kComboWidthPlain;
    const int height = std::max(kFrameHeight, cbYears_->sizeHint().height());
    setFixedSize(width_, height);
    pnYears_->setGeometry(0, 0, width_, height);
    cbYears_->setGeometry(0, 0, comboWidth, height);
    if (lbYears_)
        lbYears_->setGeometry(comboWidth + 4, 0, std::max(0, width_ - comboWidth - 8), height);
}

QString TFrYearBase::GetYearCurrency() const {
    if (!withCurrency_ || cbYears_->currentIndex() < 0)
        return {};
    // " 2024  EUR" gives "EUR". The setting has to match the last fill: an item built without
    // currency would give "024" and raise.
    const QString currency = cbYears_->currentText().trimmed().right(3).trimmed();
    if (currency != "ATS" && currency != "EUR")
        RaiseError(txt::Format("Ungültige Währungsangabe [%s]", {currency}));
    return currency;
}

bool TFrYearBase::IsSingleYear() const {
    // After an empty fill both limits are 0 and equal, which must not pass for a single year.
    return maxYear_ != 0 && minYear_ == maxYear_;
}

QString TFrYearBase::TableName(int year, QChar letter) const {
    return YearTableName(art_, fnr_, year, letter);
}

QString TFrYearBase::FilePath(const QString& name) const {
    return sys::FindPathNoCase(pathMand_ + name);
}

// Group numbers are right-aligned texts of three characters: ' 10' sorts behind '  9' because a
// digit sorts behind a blank.
int TFrYearBase::GetGliedCount() const {
    return SqlCountFile(GetGliedFilePath(), "(gnr > '  9')");
}

TFrYEAR::TFrYEAR(QWidget* parent) : TFrYearBase(parent, true, kWidth) {}

void TFrYEAR::SetAllYear(bool on) {
    allYear_ = on;
    LbYears()->setVisible(on);
}

int TFrYEAR::GetBuchCount() const {
    return SqlCountFile(GetBuchFilePath(), "");
}

QDateTime TFrYEAR::GetDatVon() const {
    // A month outside 1 to 12 counts as an empty one: the fiscal year starts in January.
    const int month = BilMon() >= 1 && BilMon() <= 12 ? BilMon() : 1;
    return MonthStart(Year(), month);
}

// For 2024 with first month 4 the start is 1 April 2024, eleven months on is March 2025, and the
// end is that of 31 March 2025 unless today comes earlier.
QDateTime TFrYEAR::GetDatBis() const {
    const QDate last = GetDatVon().date().addMonths(11);
    const QDateTime end = MonthEnd(last.year(), last.month());
    const QDateTime today(sys::Today(), QTime(0, 0));
    return today < end ? today : end;
}

QString TFrYEAR::GetDatVonStr() const {
    return txt::FormatDateTime("dd.mm.yyyy", GetDatVon());
}

QString TFrYEAR::GetDatBisStr() const {
    return txt::FormatDateTime("dd.mm.yyyy", GetDatBis());
}

TFrYEAR9::TFrYEAR9(QWidget* parent) : TFrYearBase(parent, false, kWidth) {}

int TFrYEAR9::GetKontoCount() const {
    return SqlCountFile(GetKontoFilePath(), "");
}

int TFrYEAR9::GetBelegCount() const {
    return SqlCountFile(GetBelegFilePath(), "");
}

// Without a selection Year is 0, as is the oldest year after an empty fill; the first test keeps
// these from matching.
bool TFrYEAR9::IsMinYear() const {
    return Year() != 0 && Year() == MinYear();
}
