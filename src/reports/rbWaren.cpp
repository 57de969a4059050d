#include "reports/rbWaren.h"

#include "core/model/ClientYearTables.h"
#include "platform/base/AppException.h"
#include "platform/db/Connection.h"
#include "platform/db/DbfCodec.h"
#include "platform/db/DbfFile.h"
#include "platform/db/Query.h"
#include "platform/db/RecordScan.h"
#include "platform/db/Table.h"
#include "platform/report/ReportFormat.h"
#include "platform/report/ScanDataSource.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"
#include "reports/rbDesign.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace {

const QString kAmount = QStringLiteral("##,###,##0.00");
using rbd::kLine;
using rbd::kTextHeight;
using rbd::kWidth;
using Col = rbd::TCol;
constexpr int kFirstYear = 1980;

constexpr Col kNr{0, 10000};
constexpr Col kDatum{11000, 17000};
constexpr Col kKonto{29000, 9000};
constexpr Col kBeleg{39000, 10000};
constexpr Col kText{50000, 60000};
constexpr Col kBrutto{111000, 26000};
constexpr Col kNetto{138000, 26000};
constexpr Col kVSt{165000, 25000};

// A bold caption of the heads and sums.
rpt::Element& Label(rpt::Band& band, const QString& name, Col c, int top, const QString& text,
                    rpt::TextAlign align = rpt::TextAlign::Left) {
    return rbd::Caption(band, name, c, top, text, true, align);
}

// The client's bookings files of every year that has one, oldest first, spelt as on disk (an exact spelling
// wins, else the smallest name alike without regard to case): one listing of the folder instead of a lookup
// of each year's name (and a walk of the path for each year missing). A name counts as a year's only
// where the year's own name, built as everywhere, equals it.
QStringList BookingFiles(const TAswOptions& o) {
    QString folder = sys::FindPathNoCase(o.pathMand);
    if (!folder.isEmpty() && !folder.endsWith('/'))
        folder += '/';
    const QStringList entries =
        QDir(folder.isEmpty() ? QStringLiteral(".") : folder)
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    const int lastYear = GetSystemYear() + 1;
    const QString sample = BuildClientYearFileName(o.fnr, lastYear, 'U');
    const qsizetype at = 1 + o.fnr.size(); // the century's letter, then the year's two digits
    std::map<int, QStringList> byYear;
    for (const QString& entry : entries) {
        if (entry.size() != sample.size() || !entry.at(at + 1).isDigit() || !entry.at(at + 2).isDigit())
            continue;
        const int year = (entry.at(at).toUpper().unicode() - 69) * 100 + entry.mid(at + 1, 2).toInt();
        if (year >= kFirstYear && year <= lastYear &&
            entry.compare(BuildClientYearFileName(o.fnr, year, 'U'), Qt::CaseInsensitive) == 0)
            byYear[year].append(entry);
    }
    QStringList files;
    for (const auto& [year, names] : byYear) {
        const QString name = BuildClientYearFileName(o.fnr, year, 'U');
        files << folder + (names.contains(name) ? name : *std::min_element(names.begin(), names.end()));
    }
    return files;
}

// The rows' records in the order of "ORDER BY bbd, rowid": by invoice date (yyyymmdd), equal dates in the
// order given. `rows`: invoice date and record per row, in the order the statement would have appended them.
std::vector<uint32_t> ByInvoiceDate(const std::vector<std::pair<uint32_t, uint32_t>>& rows) {
    std::vector<uint32_t> recnos(rows.size());
    if (rows.empty())
        return recnos;
    const auto [lo, hi] = std::minmax_element(rows.begin(), rows.end(),
                                              [](const auto& x, const auto& y) { return x.first < y.first; });
    const uint32_t first = lo->first;
    const uint32_t span = hi->first - first + 1;
    if (span > (1u << 16)) {
        // dates of many years apart: a stable sort
        std::vector<std::pair<uint32_t, uint32_t>> sorted = rows;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        for (size_t i = 0; i < sorted.size(); ++i)
            recnos[i] = sorted[i].second;
        return recnos;
    }
    // counted by date: two passes, stable
    std::vector<uint32_t> place(size_t(span) + 1, 0);
    for (const auto& row : rows)
        ++place[size_t(row.first - first) + 1];
    for (size_t i = 1; i < place.size(); ++i)
        place[i] += place[i - 1];
    for (const auto& row : rows)
        recnos[place[size_t(row.first - first)]++] = row.second;
    return recnos;
}

// Whether the record scan copies the bookings of `from` into the temporary table `to` as stored: the same
// layout, the invoice date a date.
bool Scannable(const db::DbfFile& from, const db::DbfFile& to) {
    const std::vector<db::FieldDef>& a = from.fields();
    const std::vector<db::FieldDef>& b = to.fields();
    const bool sameLayout = a.size() == b.size() && from.recordLength() == to.recordLength() &&
                            std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
                                return x.name == y.name && x.type == y.type && x.width == y.width &&
                                       x.decimals == y.decimals && x.offset == y.offset;
                            });
    const int bbd = from.FieldIndex(QStringLiteral("BBD"));
    return sameLayout && bbd >= 0 && a[size_t(bbd)].type == 'D' && a[size_t(bbd)].width == 8;
}

} // namespace

int TPWaren::FirstNumber(const TAswOptions& o) {
    const bool fromJanuary = o.PeriodFirstDay() <= QDate(o.selYear, 1, 1);
    return fromJanuary ? 1 : std::max(1, o.wbNum);
}

TPWaren::TPWaren(const TAswOptions& options, QObject* owner) : TrbReportForm(owner), options_(options) {
    setObjectName(QStringLiteral("PWaren"));
    adsCo_ = std::make_unique<db::Connection>(options_.pathMand);
    std::unique_ptr<db::Table> table;
    if (CreateTempTable(*adsCo_, kCreateBuchungen, table)) {
        tmpFile_ = table->path();
        table.reset();
        const QString tmp = QFileInfo(tmpFile_).fileName();
        // Every year's bookings whose invoice date lies in the period: an invoice of the year may be paid
        // and booked in a later one.
        const QHash<QString, QVariant> params = {
            {QStringLiteral("von"), options_.PeriodFirstDay()},
            {QStringLiteral("bis"), options_.PeriodLastDay()},
            {QStringLiteral("kvon"), QStringLiteral("%1").arg(options_.minWKnr, 4)},
            {QStringLiteral("kbis"), QStringLiteral("%1").arg(options_.maxWKnr, 4)},
        };
        try {
            const QStringList files = BookingFiles(options_);
            // SQL orders by the table's own order: where it gathers a year, the years scanned append in one
            // part, in the order the statement appends in.
            bool anyBySql = false;
            {
                const auto to = db::DbfFile::Open(tmpFile_);
                for (const QString& file : files)
                    anyBySql =
                        anyBySql || !Scannable(*db::DbfFile::Open(file, db::OpenMode::Shared, true), *to);
            }
            for (const QString& file : files) {
                if (CopyByScan(file, !anyBySql))
                    continue;
                bySql_ = true;
                adsCo_->Execute(
                    txt::Format(QStringLiteral("INSERT INTO \"%s\" SELECT * FROM \"%s\" WHERE (bbd >= :von) "
                                               "AND (bbd <= :bis) AND (knr BETWEEN :kvon AND :kbis)"),
                                {tmp, file}),
                    params);
            }
        } catch (const AppException&) {
            // A form that is not made is not destroyed either: its table goes here.
            adsCo_.reset();
            QFile::remove(tmpFile_);
            throw;
        }
    }
    qu_ = std::make_unique<db::Query>(*adsCo_);
    BuildDesign();
    ApplyReportAppearance(rbWaren_, options_.appearance);
}

bool TPWaren::CopyByScan(const QString& file, bool inParts) {
    const auto from = db::DbfFile::Open(file, db::OpenMode::Shared, true);
    const auto to = db::DbfFile::Open(tmpFile_);
    if (!Scannable(*from, *to))
        return false; // SQL converts what it copies
    const std::vector<db::FieldDef>& a = from->fields();
    const int bbd = from->FieldIndex(QStringLiteral("BBD"));
    const QByteArray low = options_.PeriodFirstDay().toString(QStringLiteral("yyyyMMdd")).toLatin1();
    const QByteArray high = options_.PeriodLastDay().toString(QStringLiteral("yyyyMMdd")).toLatin1();
    if (low.size() != 8 || high.size() != 8)
        return true; // no date lies between blank bounds
    const quint64 lowWord = db::DateWord(low.constData());
    const quint64 highWord = db::DateWord(high.constData());
    const QString kvon = QStringLiteral("%1").arg(options_.minWKnr, 4);
    const QString kbis = QStringLiteral("%1").arg(options_.maxWKnr, 4);
    const int at = a[size_t(bbd)].offset;
    const qsizetype length = from->recordLength();
    // Appends go in whole pieces of the window that reads the rows back, so that rows of parts appended in
    // turns cost no piece read for a few of their records.
    const uint32_t perPiece = rpt::RecordWindow().PerPiece(*to);
    const uint32_t held = 2 * perPiece; // rows a part holds before it appends
    uint32_t count = to->RecordCount(); // the table is this form's alone
    std::mutex appending;               // to and count
    const int parts = inParts ? db::ScanParts(*from) : 1;
    // per part its rows' invoice dates and records in the table, in the part's record order
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> found(static_cast<size_t>(parts));
    db::ScanInParts(*from, parts, [&](int part, db::RecordScan& scan) {
        scan.WhereTextBetween(scan.Field("KNR"), kvon, kbis);
        std::vector<std::pair<uint32_t, uint32_t>>& mine = found[size_t(part)];
        QByteArray rows(qsizetype(held) * length, Qt::Uninitialized);
        std::vector<uint32_t> days(held); // of the rows held
        uint32_t n = 0;                   // rows held
        // Appends the rows held, all or up to a piece's end and a whole piece more; keeps the rest.
        auto append = [&](bool all) {
            uint32_t first = 0, taken = n;
            {
                const std::lock_guard lock(appending);
                if (!all)
                    taken = std::min(n, perPiece - count % perPiece + perPiece);
                first = count + 1;
                count =
                    to->AppendRecords(QByteArray::fromRawData(rows.constData(), qsizetype(taken) * length));
            }
            for (uint32_t i = 0; i < taken; ++i)
                mine.emplace_back(days[i], first + i);
            std::memmove(rows.data(), rows.constData() + qsizetype(taken) * length,
                         qsizetype(n - taken) * length);
            std::copy(days.begin() + taken, days.begin() + n, days.begin());
            n -= taken;
        };
        rpt::KnownDays known;
        scan.Start();
        while (scan.Next()) {
            const char* date = scan.record() + at;
            const quint64 word = db::DateWord(date);
            if (word < lowWord || word > highWord)
                continue;
            if (!known.IsDay(date, word, days[n]))
                continue;
            std::memcpy(rows.data() + qsizetype(n) * length, scan.record(), size_t(length));
            if (++n == held)
                append(false);
        }
        if (n > 0)
            append(true);
    });
    // the parts' rows one after another: the years' order of a single pass
    for (const auto& rows : found)
        order_.insert(order_.end(), rows.begin(), rows.end());
    return true;
}

TPWaren::~TPWaren() {
    // The connection lets go of the table before it is deleted.
    qu_.reset();
    adsCo_.reset();
    if (!tmpFile_.isEmpty())
        QFile::remove(tmpFile_);
}

void TPWaren::BuildDesign() {
    rbd::SetupPage(rbWaren_, QStringLiteral("Waren"));
    rbWaren_.title = QStringLiteral("Wareneingangsbuch");
    rpt::Section& s = rbWaren_.main();
    s.name = QStringLiteral("ppWaren");
    if (!tmpFile_.isEmpty()) {
        // The gathered bookings by invoice date, read back as the pages need them.
        auto source = std::make_unique<rpt::ScanDataSource>(tmpFile_, QStringList{});
        source->orderBy = {QStringLiteral("BBD")};
        if (!bySql_) {
            // The order of "BBD, rowid" from the gathering: no pass over the table to pick it.
            source->UseRows(ByInvoiceDate(order_));
        }
        order_.clear();
        order_.shrink_to_fit();
        s.SetDataSource(std::move(source));
    } else {
        auto source = std::make_unique<rpt::QueryDataSource>(*qu_);
        source->beforeOpen = [this](db::Query& q) {
            q.SetSql(txt::Format(QStringLiteral("SELECT * FROM \"%s\" ORDER BY bbd, rowid"),
                                 {QFileInfo(tmpFile_).fileName()}));
        };
        source->forwardOnly = true;
        s.SetDataSource(std::move(source));
    }

    rpt::Band& h = s.pageHeader;
    h.height = 13000 + 2 * kLine + 1000;
    rbd::AddPageHead(h,
                     txt::Format(QStringLiteral("Wareneingangsbuch (Konto %d - %d)"),
                                 {options_.minWKnr, options_.maxWKnr}),
                     options_.clientCaption + QChar(' '), options_.GetPeriodText());
    const auto right = rpt::TextAlign::Right;
    const QString currency = options_.YearCurrency();
    int top = 13000;
    Label(h, QStringLiteral("lbKonto"), kKonto, top, QStringLiteral("Konto"));
    Label(h, QStringLiteral("lbCurr1"), kBrutto, top, currency, right);
    Label(h, QStringLiteral("lbCurr2"), kNetto, top, currency, right);
    Label(h, QStringLiteral("lbCurr3"), kVSt, top, currency, right);
    top += kLine;
    Label(h, QStringLiteral("lbNr"), kNr, top, QStringLiteral("LfNr."));
    Label(h, QStringLiteral("lbDatum"), kDatum, top, QStringLiteral("Datum"));
    Label(h, QStringLiteral("lbKnr"), kKonto, top, QStringLiteral("Nr."));
    Label(h, QStringLiteral("lbBeleg"), kBeleg, top, QStringLiteral("Beleg"));
    Label(h, QStringLiteral("lbText"), kText, top, QStringLiteral("Lieferant"));
    Label(h, QStringLiteral("lbBrutto"), kBrutto, top, QStringLiteral("brutto"), right);
    Label(h, QStringLiteral("lbNetto"), kNetto, top, QStringLiteral("netto"), right);
    Label(h, QStringLiteral("lbVSt"), kVSt, top, QStringLiteral("Vorsteuer"), right);
    h.AddLine(QStringLiteral("lnHead"), 0, top + kLine, kWidth).penWidth = 300;

    rpt::Band& d = s.detail;
    d.height = 2 * kLine;
    if (options_.appearance.withClr)
        d.altColor = kAltRowColor;
    rpt::Element& nr = d.AddLabel(QStringLiteral("ppCount"), kNr.left, 0, kNr.width, kTextHeight, {});
    nr.font = ReportArial(8);
    rbd::Field(d, QStringLiteral("dbBBD"), kDatum, 0, QStringLiteral("BBD"), QStringLiteral("dd.mm.yyyy"));
    rbd::Field(d, QStringLiteral("dbKNR"), kKonto, 0, QStringLiteral("KNR"));
    rbd::Field(d, QStringLiteral("dbBBN"), kBeleg, 0, QStringLiteral("BBN"));
    rbd::Field(d, QStringLiteral("dbBTE"), kText, 0, QStringLiteral("BTE"));
    rbd::Field(d, QStringLiteral("dbBTE_2"), kText, kLine, QStringLiteral("BTE_2"));
    rbd::Field(d, QStringLiteral("dbBBR"), kBrutto, 0, QStringLiteral("BBR"), kAmount, right);
    rbd::Field(d, QStringLiteral("dbBNE"), kNetto, 0, QStringLiteral("BNE"), kAmount, right);
    rbd::Field(d, QStringLiteral("dbBST"), kVSt, 0, QStringLiteral("BST"), kAmount, right);
    s.beforePrint = [this] { count_ = 0; };
    d.beforePrint = [this, &s](rpt::Band& band) {
        if (count_ == 0)
            count_ = FirstNumber(options_);
        band.Get(QStringLiteral("ppCount")).text = QString::number(count_);
        // The second line only when there is one.
        const bool second = !s.AsString(QStringLiteral("BTE_2")).trimmed().isEmpty();
        band.Get(QStringLiteral("dbBTE_2")).visible = second;
        band.height = second ? 2 * kLine : kLine;
    };
    d.afterPrint = [this](rpt::Band&) { ++count_; };

    for (const char* field : {"BBR", "BNE", "BST"})
        s.AddSum(QStringLiteral("ppSum") + QString::fromLatin1(field), QString::fromLatin1(field));
    rpt::Band& sum = s.summary;
    sum.height = kLine + 2000;
    sum.AddLine(QStringLiteral("lnSumm"), 0, 500, kWidth).penWidth = 300;
    Label(sum, QStringLiteral("lbSumm"), kText, 1500, QStringLiteral("SUMMEN :"));
    for (auto [field, col] : {std::pair{"BBR", kBrutto}, {"BNE", kNetto}, {"BST", kVSt}}) {
        const QString var = QStringLiteral("ppSum") + QString::fromLatin1(field);
        rpt::Element& e =
            sum.AddVarText(QStringLiteral("v") + var, col.left, 1500, col.width, kTextHeight, var, kAmount);
        e.font = ReportArial(8, true);
        e.align = right;
    }

    AddPrintDateFooter(s, rbd::kWidth);
}
