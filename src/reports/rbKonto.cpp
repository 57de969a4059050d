#include "reports/rbKonto.h"

#include "core/frames/FrameYEAR.h"
#include "core/model/CodeSets.h"
#include "core/model/PathRec.h"
#include "core/model/YContext.h"
#include "platform/base/Parts.h"
#include "platform/base/SortNearlyInOrder.h"
#include "platform/db/DbfCodec.h"
#include "platform/db/DbfFile.h"
#include "platform/db/Query.h"
#include "platform/db/RecordScan.h"
#include "platform/db/SqlDialect.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"
#include "reports/AswPages.h"
#include "reports/rbDesign.h"

#include <QDir>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <span>

using rbd::TCol;

namespace {

// The own fields of the statements, in the order of FieldIndex.
const char* const kFields[] = {"KNR",   "BDA",   "BBN", "BMO", "PROZ",  "BM1",       "BTE",
                               "BTE_2", "BST_1", "BBR", "BST", "BNE",   "UID",       "BBR_SPL",
                               "BSZ",   "KMS",   "KBE", "KEA", "BELEG", "CALC_DATUM"};
constexpr int kFieldCount = int(std::size(kFields));
constexpr int kBookingFields = 15; // KNR to BSZ come from the booking
// The kept fields of at most this many bytes of bookings at a time, in blocks of equal size (a year's
// bookings are read once for each block).
constexpr qint64 kBlockBytes = 4 * 1024 * 1024;
// Blocks loaded from the spill files are smaller: a block's load costs little more than its rows, and the
// report's first pages are laid out while the first block is held.
constexpr qint64 kSpillBlockBytes = kBlockBytes / 2;
// The fields of the first rows, those of the lowest accounts, are kept by the pick, at most this many bytes
// (the pick's own memory of a year of bookings and this stay within a block's).
constexpr qint64 kFirstBytes = kBlockBytes / 2;
// The accounts' rows are sorted in parts at once, one per this many rows.
constexpr qint64 kSortRows = 16384;
// A block's records are read in parts at once, one per this many bytes of the file they span.
constexpr qint64 kPartBytes = 4 * 1024 * 1024;
// The most parts of the pick, a block's read and the sort: the year is read once per block, so each read
// takes up to eight cores where they are free, not the usual four.
constexpr int kMostParts = 8;
// A block's rows begin at a cache line of their own: parts that write neighbouring rows never share a line.
constexpr int kCacheLine = 64;
// The pass's rows go to each part's spill file in chunks of this many bytes, one buffer a part,
constexpr qint64 kChunkBytes = 256 * 1024;
// and are written from it in pieces of this many bytes, ordered by account
constexpr qint64 kChunkOutBytes = 64 * 1024;
// A block is loaded from the spill files in parts, one per this many chunks (each a read of its slice).
constexpr qint64 kChunksPerPart = 4;
// A block's span of records is cut into this many pieces a part, taken by the parts as they get to them.
constexpr int kPiecesPerPart = 4;
enum { fKMS = 15, fKBE, fKEA, fBELEG, fCALC_DATUM };

// The number of an account number as stored ("4000", " 100"); 0 when it holds no digits.
int KnrNumber(QByteArrayView raw) {
    int n = 0;
    for (char c : raw) {
        if (c >= '0' && c <= '9')
            n = n * 10 + (c - '0');
        else if (c != ' ')
            return 0;
    }
    return n;
}

const QString kAmount = QStringLiteral("##,###,##0.00");
constexpr int kTextWidth = 190000;

// Columns of the page header and the detail band.
constexpr TCol kDatum{0, 21000};
constexpr TCol kBeleg{21500, 13000};
constexpr TCol kText{35000, 62000};
constexpr TCol kBrutto{97500, 22000};
constexpr TCol kProz{120000, 11000};
constexpr TCol kNetto{131500, 22000};
constexpr TCol kBsz{154500, 5000};
constexpr TCol kSteuer{160000, 30000};

// The elements of a booking printed bold when its tax falls into another VAT month.
const char* const kBoldElements[] = {"dbCALC_DATUM", "dbBELEG", "dbBBR_SPL", "dbBBR", "dbPROZ",
                                     "dbBSZ",        "dbBNE",   "dbBST",     "dbBTE", "dbBTE_2"};

} // namespace

// ---- the bookings ----------------------------------------------------------------------------------------

TKontoRecords::TKontoRecords(QString buchFile, QString kontoFile, Selection selection)
    : buchFile_(std::move(buchFile)), kontoFile_(std::move(kontoFile)), sel_(std::move(selection)) {}

TKontoRecords::~TKontoRecords() = default;

// Calls fn(from, count, records) for the records first..last of `file`, read in pieces of 256 KB into
// `buffer`; answers how many were read.
template <typename Fn>
uint32_t ReadPieces(db::DbfFile& file, uint32_t first, uint32_t last, QByteArray& buffer, Fn fn) {
    const uint32_t piece = uint32_t(std::max(1, 256 * 1024 / file.recordLength()));
    uint32_t done = 0;
    for (uint32_t from = first; from <= last;) {
        const uint32_t got = file.ReadRecords(from, std::min(piece, last - from + 1), buffer);
        if (got == 0)
            break;
        fn(from, got, buffer.constData());
        from += got;
        done += got;
    }
    return done;
}

// Calls `row` with the record number and bytes of every live record of `file`.
template <typename RowFn> void ReadLive(db::DbfFile& file, RowFn row) {
    const int length = file.recordLength();
    QByteArray buffer;
    ReadPieces(file, 1, file.RecordCount(), buffer, [&](uint32_t first, uint32_t count, const char* records) {
        for (uint32_t i = 0; i < count; ++i) {
            const char* rec = records + qsizetype(i) * length;
            if (!db::DbfFile::IsDeleted(rec))
                row(first + i, rec);
        }
    });
}

void TKontoRecords::Open() {
    Close();
    ReadAccounts();

    OpenBookings();
    const int knr = columns_[0], bda = columns_[1];
    const int chron = file_->FieldIndex(QStringLiteral("CHRON"));
    const int bea = file_->FieldIndex(QStringLiteral("BEA"));
    const QByteArray from = sel_.from.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    const QByteArray to = sel_.to.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    const QByteArray kinds = sel_.kinds.toLatin1();
    // Dates compare as their text "yyyymmdd": no first day (an invalid one) leaves no lower bound, a last
    // day that is no such text keeps nothing.
    const quint64 low = from.size() == 8 ? db::DateWord(from.constData()) : 0;
    const bool bounded = (from.isEmpty() || from.size() == 8) && to.size() == 8;
    const quint64 high = bounded ? db::DateWord(to.constData()) : 0;

    PlanPieces();

    // The bookings picked on their stored bytes: dates compare as their text "yyyymmdd".
    auto at = [&](int field) {
        const db::FieldDef& f = file_->fields()[size_t(field)];
        return std::pair<int, int>(f.offset, f.width);
    };
    const auto [knrAt, knrWidth] = at(knr);
    const auto [bdaAt, bdaWidth] = at(bda);
    const auto [chronAt, chronWidth] = at(chron);
    const int beaAt = bea < 0 ? -1 : at(bea).first;
    // The year read in parts at once (db::ScanInParts), each part's rows written in record order from the
    // place of its first row's record on, so that the parts' places never overlap and a page of places is
    // touched only where rows are kept; closed up in file order afterwards. Rows of records appended
    // after the count was taken go after them.
    const uint32_t count = file_->RecordCount();
    const std::unique_ptr<Row[]> places(new Row[count]);
    std::vector<ScanPart> parts(
        size_t(par::PartsFor(qint64(count) * file_->recordLength(), kPartBytes, kMostParts)));
    OpenSpills(count, parts.size());
    for (size_t part = 0; part < spills_.size(); ++part)
        parts[part].spill.file = uint32_t(part);
    const size_t chunkRows = spillRowsSet_ > 0 ? size_t(spillRowsSet_)
                                               : size_t(std::max<qint64>(1, kChunkBytes / SpillRowBytes()));
    const size_t spillRowBytes = size_t(SpillRowBytes());
    const size_t accountsAtMost = size_t(std::clamp(sel_.maxKnr, 0, 0xFFFF)) + 1;
    std::atomic<bool> spillFailed{false};
    const size_t firstRows = Spilled()            ? 0
                             : firstRowsSet_ >= 0 ? size_t(firstRowsSet_)
                             : blockRowsSet_ > 0  ? size_t(blockRowsSet_)
                                                  : size_t(kFirstBytes / std::max(1, width_));
    const size_t share = firstRows / parts.size();
    db::ScanInParts(*file_, int(parts.size()), [&](int part, db::RecordScan& scan) {
        ScanPart& own = parts[size_t(part)];
        // the part's records as ScanInParts splits them
        const uint32_t partFirst = uint32_t(qint64(count) * part / qint64(parts.size())) + 1;
        const uint32_t partLast = uint32_t(qint64(count) * (part + 1) / qint64(parts.size()));
        own.perAccount.assign(share == 0 ? 0 : size_t(std::clamp(sel_.maxKnr, 0, 0xFFFF)) + 1, 0);
        own.limit = own.perAccount.size();
        own.first.rows.reserve(share + 1);
        own.first.fields.reserve((share + 1) * size_t(width_));
        SpillPart& spill = own.spill;
        if (Spilled()) {
            spill.rows.resize(chunkRows * spillRowBytes); // a chunk's room at once, not zeroed per row
            spill.accounts.reserve(chunkRows);
            spill.counts.assign(accountsAtMost, 0);
        }
        scan.Start();
        while (scan.Next()) {
            const char* rec = scan.record();
            const int number = KnrNumber(QByteArrayView(rec + knrAt, knrWidth));
            if (number < sel_.minKnr || number > sel_.maxKnr)
                continue;
            if (bdaWidth != 8 || !bounded)
                continue;
            const quint64 date = db::DateWord(rec + bdaAt);
            if (date < low || date > high)
                continue;
            if (!kinds.isEmpty() && (beaAt < 0 || !kinds.contains(rec[beaAt])))
                continue;
            // the account as two bytes, then CHRON's 12 bytes as stored (blanks after a shorter one)
            char key[16] = {
                char(number >> 8), char(number), ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
            std::memcpy(key + 2, rec + chronAt, size_t(std::min(chronWidth, 12)));
            const Row row{qFromBigEndian<quint64>(key), qFromBigEndian<quint64>(key + 8), scan.recno()};
            if (own.rows == 0)
                own.from = scan.recno() - 1;
            if (own.from + own.rows < count)
                places[own.from + own.rows++] = row;
            else
                own.beyond.push_back(row);
            if (Spilled() && !spillFailed.load(std::memory_order_relaxed)) {
                char* at = spill.rows.data() + spill.accounts.size() * spillRowBytes;
                const uint32_t recno = scan.recno();
                std::memcpy(at, &recno, 4);
                CopyFields(rec, at + 4);
                spill.accounts.push_back(uint16_t(number));
                if (spill.accounts.size() >= chunkRows && !WriteChunk(spill))
                    spillFailed = true;
            }
            if (size_t(number) < own.limit) {
                own.first.Add(*this, rec, scan.recno(), number);
                ++own.perAccount[size_t(number)];
                if (own.first.rows.size() > share) {
                    // Let go of the highest accounts: keep those whose rows, as many more in the rest of the
                    // part as in what was read, would fill at most seven eighths of the share (an account's
                    // bookings lie all over the year). Each letting go copies the rows kept, so it should
                    // come rarely.
                    const double seen = double(scan.recno() - partFirst + 1);
                    const double whole = std::max(seen, double(partLast) - partFirst + 1);
                    const double most = double(share) * 7 / 8 * seen / whole;
                    size_t limit = 0;
                    for (size_t rows = 0; limit < own.perAccount.size(); ++limit) {
                        rows += own.perAccount[limit];
                        if (double(rows) > most)
                            break;
                    }
                    std::fill(own.perAccount.begin() + qsizetype(limit), own.perAccount.end(), 0);
                    own.limit = limit;
                    own.first.Below(*this, limit);
                }
            }
        }
        if (Spilled() && !spillFailed && !spill.accounts.empty() && !WriteChunk(spill))
            spillFailed = true;
        spill.rows = std::vector<char>();
        spill.out = std::vector<char>();
        spill.counts = spill.order = spill.seen = std::vector<uint32_t>();
    });
    if (Spilled() && spillFailed)
        spills_.clear(); // the blocks are read from the year then
    TakeSpillChunks(parts);
    std::vector<Row> more; // all rows, where records were appended
    const std::span<Row> rows = CloseUp(parts, places.get(), more);
    std::vector<uint32_t> end = SortByAccount(rows);
    TakeFirstRows(parts, std::move(end));

    SizeBlocks();
}

void TKontoRecords::OpenBookings() {
    file_ = db::DbfFile::Open(sys::FindPathNoCase(buchFile_), db::OpenMode::Shared, true);
    columns_.assign(kFieldCount, -1);
    for (int i = 0; i < kBookingFields; ++i)
        columns_[size_t(i)] = file_->FieldIndex(QString::fromLatin1(kFields[i]));
    bba_ = file_->FieldIndex(QStringLiteral("BBA"));
    bzz_ = file_->FieldIndex(QStringLiteral("BZZ"));
}

// The parts' chunks, in any order: a block's rows find their places by record number.
void TKontoRecords::TakeSpillChunks(std::vector<ScanPart>& parts) {
    if (Spilled())
        for (ScanPart& part : parts) {
            const uint32_t runs = uint32_t(spillRuns_.size());
            spillRuns_.insert(spillRuns_.end(), part.spill.runs.begin(), part.spill.runs.end());
            for (SpillChunk chunk : part.spill.chunks) {
                chunk.runsFrom += runs;
                chunk.runsTo += runs;
                spillChunks_.push_back(chunk);
            }
            part.spill = SpillPart();
        }
}

std::span<TKontoRecords::Row> TKontoRecords::CloseUp(const std::vector<ScanPart>& parts, Row* places,
                                                     std::vector<Row>& more) {
    size_t picked = 0, beyond = 0;
    for (const ScanPart& part : parts) {
        std::memmove(places + picked, places + part.from, part.rows * sizeof(Row));
        picked += part.rows;
        beyond += part.beyond.size();
    }
    if (beyond > 0) {
        more.assign(places, places + picked);
        for (const ScanPart& part : parts)
            more.insert(more.end(), part.beyond.begin(), part.beyond.end());
    }
    return beyond > 0 ? std::span<Row>(more) : std::span<Row>(places, picked);
}

// The first rows: the accounts below every part's limit, their fields kept by the parts in file order.
// Lets go of the parts.
void TKontoRecords::TakeFirstRows(std::vector<ScanPart>& parts, std::vector<uint32_t> end) {
    size_t limit = SIZE_MAX;
    for (const ScanPart& part : parts)
        limit = std::min(limit, part.limit);
    const size_t firstCount = limit == 0 || end.empty() ? 0 : end[std::min(limit, end.size()) - 1];
    std::vector<FirstPart> firsts;
    for (ScanPart& part : parts)
        firsts.push_back(std::move(part.first));
    parts.clear();
    TakeFirst(std::move(firsts), limit, firstCount);
    if (Spilled())
        accountEnds_ = std::move(end);
}

// The chart of accounts is small: its three columns of every account by the account number.
void TKontoRecords::ReadAccounts() {
    const auto konto = db::DbfFile::Open(sys::FindPathNoCase(kontoFile_), db::OpenMode::Shared, true);
    const int knr = konto->FieldIndex(QStringLiteral("KNR")), kms = konto->FieldIndex(QStringLiteral("KMS"));
    const int kbe = konto->FieldIndex(QStringLiteral("KBE")), kea = konto->FieldIndex(QStringLiteral("KEA"));
    ReadLive(*konto, [&](uint32_t, const char* rec) {
        const QString key = konto->Value(rec, knr).toString();
        if (!accounts_.contains(key))
            accounts_.insert(key, {konto->Value(rec, kms).toString(), konto->Value(rec, kbe).toString(),
                                   konto->Value(rec, kea).toString()});
    });
}

void TKontoRecords::PlanPieces() {
    // The fields read, kept side by side: fields close together in the record are copied as one piece.
    std::vector<int> kept;
    for (int i = 0; i < kBookingFields; ++i)
        if (columns_[size_t(i)] >= 0)
            kept.push_back(columns_[size_t(i)]);
    for (const int field : {bba_, bzz_})
        if (field >= 0)
            kept.push_back(field);
    const std::vector<db::FieldDef>& fields = file_->fields();
    std::sort(kept.begin(), kept.end(),
              [&](int a, int b) { return fields[size_t(a)].offset < fields[size_t(b)].offset; });
    constexpr int kJoinGap = 4; // bytes between two fields copied rather than a piece more
    pieces_.clear();
    at_.assign(fields.size(), -1);
    width_ = 0;
    for (const int field : kept) {
        const db::FieldDef& f = fields[size_t(field)];
        if (pieces_.empty() || f.offset > pieces_.back().from + pieces_.back().width + kJoinGap)
            pieces_.push_back({f.offset, 0, false});
        Piece& piece = pieces_.back();
        const int grown = std::max(piece.width, f.offset + f.width - piece.from);
        width_ += grown - piece.width;
        piece.width = grown;
        at_[size_t(field)] = width_ - piece.width + (f.offset - piece.from);
    }
    // A piece is copied 16 bytes at a time where what it copies beyond its end stays within the record and
    // lands where the pieces after it go (they are copied later).
    for (int i = int(pieces_.size()) - 1, after = 0; i >= 0; --i) {
        Piece& piece = pieces_[size_t(i)];
        const int chunks = (piece.width + 15) / 16 * 16;
        piece.chunked = chunks <= piece.width + after && piece.from + chunks <= file_->recordLength();
        after += piece.width;
    }
}

// The spill files where the year's fields exceed the first rows' (and they can be made), one a part:
// parts writing to one file wait on each other in the system. Then no first rows are kept, each block
// is loaded from them.
void TKontoRecords::OpenSpills(uint32_t count, size_t parts) {
    if (spillRowsSet_ > 0 || (spillRowsSet_ == 0 && qint64(count) * width_ > kFirstBytes)) {
        QString folder = spillFolder_;
        if (folder.isEmpty() && !PathRec.TempDir.isEmpty() && QDir(PathRec.TempDir).exists())
            folder = PathRec.TempDir;
        for (size_t part = 0; part < parts; ++part) {
            spills_.push_back(SpillFile::Create(folder));
            if (!spills_.back()) {
                spills_.clear();
                break;
            }
        }
    }
}

std::vector<uint32_t> TKontoRecords::SortByAccount(std::span<const Row> rows) {
    // By account and booking order as text (a blank before every digit); equal keys keep the order of the
    // file. The rows' places in the list, in record order, go to their account's run first (so each run
    // keeps the record order, and an account booked in order needs no sort); then each account's run is put
    // in order, and the places become record numbers.
    auto before = [](const Row& a, const Row& b) {
        return a.high != b.high ? a.high < b.high : a.low != b.low ? a.low < b.low : a.recno < b.recno;
    };
    auto account = [](const Row& row) { return size_t(row.high >> 48); };
    size_t highest = 0;
    for (const Row& row : rows)
        highest = std::max(highest, account(row));
    std::vector<uint32_t> end(highest + 1, 0); // per account: where its rows end
    for (const Row& row : rows)
        ++end[account(row)];
    for (size_t i = 1; i < end.size(); ++i)
        end[i] += end[i - 1];
    {
        std::vector<uint32_t> next(end.size(), 0); // per account: its next place to fill
        for (size_t i = 1; i < end.size(); ++i)
            next[i] = end[i - 1];
        recnos_.resize(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            recnos_[next[account(rows[i])]++] = uint32_t(i);
    }
    // The accounts sorted in parts at once, each part a run of whole accounts of about equal rows.
    const int sortParts = par::PartsFor(qint64(rows.size()), kSortRows, kMostParts);
    par::RunParts(sortParts, [&](int part) {
        const size_t lowest = rows.size() * size_t(part) / size_t(sortParts);
        const size_t highest = rows.size() * size_t(part + 1) / size_t(sortParts);
        // An account's rows are sorted as copies side by side, not through their places: a compare then
        // reads no row from across the list.
        std::vector<Row> run;
        // the accounts whose rows begin within the part's share
        size_t a = size_t(std::upper_bound(end.begin(), end.end(), uint32_t(lowest)) - end.begin());
        for (size_t first = a == 0 ? 0 : end[a - 1]; a < end.size() && first < highest; first = end[a++]) {
            if (part > 0 && first < lowest)
                continue; // begun in the part before
            const auto from = recnos_.begin() + qsizetype(first), to = recnos_.begin() + qsizetype(end[a]);
            run.clear();
            for (auto it = from; it != to; ++it)
                run.push_back(rows[*it]);
            SortNearlyInOrder(run, before);
            for (size_t i = 0; i < run.size(); ++i)
                from[qsizetype(i)] = run[i].recno;
        }
    });
    return end;
}

void TKontoRecords::SizeBlocks() {
    // blocks are sized by the kept bytes; each row padded to whole cache lines takes at most a line more
    stride_ = (width_ + kCacheLine - 1) / kCacheLine * kCacheLine;
    const int rest = RecordCount() - firstRows_;
    const qint64 bytes = std::max<qint64>(1, qint64(rest) * width_);
    const qint64 most = Spilled() ? kSpillBlockBytes : kBlockBytes;
    const qint64 blocks = (bytes + most - 1) / most;
    blockRows_ = blockRowsSet_ > 0 ? blockRowsSet_ : std::max(1, int((rest + blocks - 1) / blocks));
}

void TKontoRecords::FirstPart::Add(const TKontoRecords& records, const char* rec, uint32_t recno,
                                   int account) {
    const size_t at = fields.size();
    fields.resize(at + size_t(records.width_));
    records.CopyFields(rec, fields.data() + at);
    rows.push_back({recno, account});
}

void TKontoRecords::FirstPart::Below(const TKontoRecords& records, size_t limit) {
    const size_t width = size_t(records.width_);
    size_t kept = 0;
    for (size_t i = 0; i < rows.size(); ++i)
        if (size_t(rows[i].account) < limit) {
            if (kept != i) {
                rows[kept] = rows[i];
                std::memcpy(fields.data() + kept * width, fields.data() + i * width, width);
            }
            ++kept;
        }
    rows.resize(kept);
    fields.resize(kept * width);
}

void TKontoRecords::TakeFirst(std::vector<FirstPart> parts, size_t limit, size_t count) {
    // The parts' rows of the accounts below the limit, one after another, are the report's first `count`
    // rows in record order; each row finds its fields by its place among them.
    std::vector<quint64> order;
    order.reserve(count);
    for (size_t row = 0; row < count; ++row)
        order.push_back(quint64(recnos_[row]) << 32 | row);
    std::sort(order.begin(), order.end());
    std::vector<const char*> at(count);
    size_t next = 0;
    bool met = true;
    for (FirstPart& part : parts) {
        part.Below(*this, limit);
        for (size_t i = 0; i < part.rows.size(); ++i, ++next) {
            met = met && next < count && part.rows[i].recno == uint32_t(order[next] >> 32);
            if (met)
                at[uint32_t(order[next])] = part.fields.data() + i * size_t(width_);
        }
    }
    firstRows_ = int(count);
    if (met && next == count) {
        first_ = std::move(parts);
        firstAt_ = std::move(at);
    } // else (not met: a fault of this code) the first rows are read from the file as the others are
}

bool TKontoRecords::WriteChunk(SpillPart& part) {
    // The rows by account, each account's in record order (a counting sort over the accounts met), written
    // at a place of the file taken for the chunk alone.
    const size_t count = part.accounts.size(), rowBytes = size_t(SpillRowBytes());
    part.seen.clear();
    for (const uint16_t account : part.accounts)
        if (part.counts[account]++ == 0)
            part.seen.push_back(account);
    std::sort(part.seen.begin(), part.seen.end());
    const uint32_t runsFrom = uint32_t(part.runs.size());
    uint32_t next = 0;
    for (const uint32_t account : part.seen) {
        part.runs.push_back({account, next});
        next += std::exchange(part.counts[account], next);
    }
    part.order.resize(count);
    for (size_t i = 0; i < count; ++i)
        part.order[part.counts[part.accounts[i]]++] = uint32_t(i);
    for (const uint32_t account : part.seen)
        part.counts[account] = 0;
    SpillFile& file = *spills_[part.file];
    const qint64 offset = file.Reserve(qint64(count * rowBytes));
    part.out.resize(std::max(rowBytes, size_t(kChunkOutBytes) / rowBytes * rowBytes));
    for (size_t i = 0, done = 0; i < count;) {
        size_t fill = 0;
        for (; i < count && fill + rowBytes <= part.out.size(); ++i, fill += rowBytes)
            std::memcpy(part.out.data() + fill, part.rows.data() + part.order[i] * rowBytes, rowBytes);
        if (!file.WriteAt(part.out.data(), qint64(fill), offset + qint64(done)))
            return false;
        done += fill;
    }
    part.chunks.push_back({offset, part.file, uint32_t(count), runsFrom, uint32_t(part.runs.size())});
    part.accounts.clear();
    return true;
}

bool TKontoRecords::LoadFromSpill(int first, int last) const {
    // The block's accounts lie together in each chunk: one read a chunk brings their rows, each put in its
    // row's place through a slot per record of the block's span. The rows of an account the block shares
    // with its neighbour that are not the block's have no slot.
    auto accountOf = [&](int row) {
        return uint32_t(std::upper_bound(accountEnds_.begin(), accountEnds_.end(), uint32_t(row)) -
                        accountEnds_.begin());
    };
    const uint32_t lowAccount = accountOf(first), highAccount = accountOf(last - 1);
    const auto [low, high] = std::minmax_element(recnos_.begin() + first, recnos_.begin() + last);
    const uint32_t from = *low, span = *high - *low + 1;
    slots_.assign(size_t(span), UINT32_MAX);
    for (int row = first; row < last; ++row)
        slots_[recnos_[size_t(row)] - from] = uint32_t(row - first);
    const qint64 rowBytes = SpillRowBytes();
    const int parts = par::PartsFor(qint64(spillChunks_.size()), kChunksPerPart, kMostParts);
    if (buffers_.size() < size_t(parts))
        buffers_.resize(size_t(parts));
    std::atomic<size_t> next{0};
    std::atomic<int> placed{0};
    std::atomic<bool> failed{false};
    auto byAccount = [](const SpillRun& run, uint32_t account) { return run.account < account; };
    par::RunParts(parts, [&](int part) {
        QByteArray& buffer = buffers_[size_t(part)];
        int own = 0;
        for (size_t c; !failed && (c = next.fetch_add(1)) < spillChunks_.size();) {
            const SpillChunk& chunk = spillChunks_[c];
            const auto runs = spillRuns_.begin() + chunk.runsFrom,
                       runsEnd = spillRuns_.begin() + chunk.runsTo;
            const auto lo = std::lower_bound(runs, runsEnd, lowAccount, byAccount);
            const auto hi = std::lower_bound(lo, runsEnd, highAccount + 1, byAccount);
            if (lo == hi)
                continue;
            const uint32_t begin = lo->begin, end = hi == runsEnd ? chunk.rows : hi->begin;
            buffer.resize(qsizetype(end - begin) * rowBytes);
            if (!spills_[chunk.file]->ReadAt(buffer.data(), buffer.size(),
                                             chunk.offset + qint64(begin) * rowBytes)) {
                failed = true;
                break;
            }
            for (const char *row = buffer.constData(), *stop = row + buffer.size(); row < stop;
                 row += rowBytes) {
                uint32_t recno;
                std::memcpy(&recno, row, 4);
                const uint32_t at = recno - from;
                if (at < span && slots_[at] != UINT32_MAX) {
                    std::memcpy(BlockRow(int(slots_[at])), row + 4, size_t(width_));
                    ++own;
                }
            }
        }
        placed += own;
    });
    slots_ = std::vector<uint32_t>();
    if (failed || placed != last - first) {
        spills_.clear(); // this block and the next read from the year
        return false;
    }
    ++spillLoads_;
    return true;
}

void TKontoRecords::Close() {
    recnos_.clear();
    recnos_.shrink_to_fit();
    accounts_.clear();
    blockFirst_ = -1;
    block_ = QByteArray();
    wanted_ = std::vector<quint64>();
    slots_ = std::vector<uint32_t>();
    buffers_.clear();
    opens_.clear();
    firstRows_ = 0;
    first_.clear();
    firstAt_.clear();
    // each file's pages freed by the system as it closes: the parts' files at once
    if (!spills_.empty())
        par::RunParts(int(spills_.size()), [&](int part) { spills_[size_t(part)].reset(); });
    spills_.clear();
    spillChunks_ = std::vector<SpillChunk>();
    spillRuns_ = std::vector<SpillRun>();
    accountEnds_ = std::vector<uint32_t>();
    spillLoads_ = 0;
    knrHeld_ = false;
    file_.reset();
}

const char* TKontoRecords::Kept(int row) const {
    if (row < firstRows_ && !firstAt_.empty())
        return firstAt_[size_t(row)];
    if (!firstAt_.empty()) {
        // past the first rows: their memory goes to the blocks, and going back reads them as a block
        firstAt_ = std::vector<const char*>();
        first_ = std::vector<FirstPart>();
    }
    if (blockFirst_ < 0 || row < blockFirst_ || row >= blockLast_) {
        const int first = row < firstRows_ ? 0 : firstRows_ + (row - firstRows_) / blockRows_ * blockRows_;
        LoadBlock(first, row < firstRows_ ? firstRows_ : std::min(RecordCount(), first + blockRows_));
    }
    return BlockRow(row - blockFirst_);
}

char* TKontoRecords::BlockRow(int at) const {
    const quintptr base = (quintptr(block_.constData()) + kCacheLine - 1) & ~quintptr(kCacheLine - 1);
    return reinterpret_cast<char*>(base) + qsizetype(at) * stride_;
}

void TKontoRecords::LoadBlock(int first, int last) const {
    // From the spill files where the pick made them. Else: an account's bookings are spread over the year,
    // so the block's records are read in file order, the fields of each copied to its row's place. The
    // records are split into parts read at once, each part a range of the file through its own open of the
    // table; the parts' rows never meet.
    blockFirst_ = -1;
    block_.resize(qsizetype(last - first) * stride_ + kCacheLine);
    if (first < last && !(Spilled() && LoadFromSpill(first, last)) && !LoadBySlots(first, last)) {
        wanted_.clear();
        OrderByRecord(first, last);
        const qint64 span =
            qint64((wanted_.back() >> 32) - (wanted_.front() >> 32) + 1) * file_->recordLength();
        const int parts = int(std::min<qint64>(PartsOf(span), qint64(wanted_.size())));
        RunReads(parts, [&](int part, db::DbfFile& file, QByteArray& buffer) {
            CopyKept(file, wanted_.size() * size_t(part) / size_t(parts),
                     wanted_.size() * size_t(part + 1) / size_t(parts), buffer);
        });
        wanted_ = std::vector<quint64>();
    }
    blockFirst_ = first;
    blockLast_ = last;
}

int TKontoRecords::PartsOf(qint64 bytes) {
    return par::PartsFor(bytes, kPartBytes, kMostParts);
}

void TKontoRecords::RunReads(int parts,
                             const std::function<void(int, db::DbfFile&, QByteArray&)>& read) const {
    if (opens_.size() < size_t(parts)) {
        opens_.resize(size_t(parts));
        buffers_.resize(size_t(parts));
    }
    par::RunParts(parts, [&](int part) {
        if (part > 0 && !opens_[size_t(part)])
            opens_[size_t(part)] = db::DbfFile::Open(file_->path(), db::OpenMode::Shared, true);
        read(part, part > 0 ? *opens_[size_t(part)] : *file_, buffers_[size_t(part)]);
    });
}

namespace {
// Thrown by a part that meets a record twice among a block's rows.
struct RecordTwice {};
} // namespace

bool TKontoRecords::LoadBySlots(int first, int last) const {
    // Each record is at most one row: the span of the block's records is cut into equal pieces, a few per
    // part; each part takes the next piece not taken, puts the block's rows of its records in a slot per
    // record and reads the piece in record order (no sort, and no pass of the main thread over the rows).
    // Pieces taken as the parts get to them, not shared out in advance: a part whose core is busy with other
    // work holds up the block by one piece at most.
    const auto [low, high] = std::minmax_element(recnos_.begin() + first, recnos_.begin() + last);
    const uint64_t span = uint64_t(*high - *low) + 1;
    if (span > uint64_t(last - first) * 64)
        return false; // rows few and far apart: sorting them is cheaper than the span
    const uint32_t from = *low;
    slots_.assign(size_t(span), UINT32_MAX);
    const int parts = int(std::min<qint64>(PartsOf(qint64(span) * file_->recordLength()), last - first));
    const int pieces = int(std::min<uint64_t>(uint64_t(parts) * kPiecesPerPart, span));
    std::atomic<int> next{0};
    std::vector<uint32_t> gone(size_t(pieces), UINT32_MAX); // per piece: the first of its records not read
    try {
        RunReads(parts, [&](int, db::DbfFile& file, QByteArray& buffer) {
            for (int piece; (piece = next.fetch_add(1)) < pieces;) {
                const uint32_t lo = uint32_t(span * uint64_t(piece) / uint64_t(pieces));
                const uint32_t hi = uint32_t(span * uint64_t(piece + 1) / uint64_t(pieces));
                for (int row = first; row < last; ++row) {
                    const uint32_t at = recnos_[size_t(row)] - from;
                    if (at >= lo && at < hi) {
                        if (slots_[at] != UINT32_MAX)
                            throw RecordTwice(); // not from this pick: by record, then row
                        slots_[at] = uint32_t(row - first);
                    }
                }
                // the piece trimmed to its first and last row
                uint32_t begin = lo, end = hi;
                while (begin < end && slots_[begin] == UINT32_MAX)
                    ++begin;
                while (end > begin && slots_[end - 1] == UINT32_MAX)
                    --end;
                if (begin == end)
                    continue;
                const qsizetype length = file.recordLength();
                const uint32_t read = ReadPieces(file, from + begin, from + end - 1, buffer,
                                                 [&](uint32_t got, uint32_t count, const char* records) {
                                                     const uint32_t at = got - from;
                                                     for (uint32_t i = 0; i < count; ++i)
                                                         if (slots_[at + i] != UINT32_MAX)
                                                             CopyFields(records + qsizetype(i) * length,
                                                                        BlockRow(int(slots_[at + i])));
                                                 });
                for (uint32_t at = begin + read; at < end && gone[size_t(piece)] == UINT32_MAX; ++at)
                    if (slots_[at] != UINT32_MAX)
                        gone[size_t(piece)] = at;
            }
        });
    } catch (const RecordTwice&) {
        slots_ = std::vector<uint32_t>();
        return false;
    }
    // the first booking gone, as a single pass in record order meets it
    for (const uint32_t at : gone)
        if (at != UINT32_MAX)
            RaiseError(QStringLiteral("Die Tabelle '%1' enthält den Satz %2 nicht mehr.")
                           .arg(file_->path())
                           .arg(from + at));
    return true;
}

void TKontoRecords::OrderByRecord(int first, int last) const {
    // Rows few and far apart, or a record twice among them: by record, then row.
    for (int row = first; row < last; ++row)
        wanted_.push_back(quint64(recnos_[size_t(row)]) << 32 | quint64(row - first));
    std::sort(wanted_.begin(), wanted_.end());
}

void TKontoRecords::CopyFields(const char* rec, char* to) const {
    for (const Piece& p : pieces_) {
        if (p.chunked)
            for (int i = 0; i < p.width; i += 16)
                std::memcpy(to + i, rec + p.from + i, 16);
        else
            std::memcpy(to, rec + p.from, size_t(p.width));
        to += p.width;
    }
}

void TKontoRecords::CopyKept(db::DbfFile& file, size_t from, size_t to, QByteArray& buffer) const {
    if (from >= to)
        return;
    const qsizetype length = file.recordLength();
    const uint32_t low = uint32_t(wanted_[from] >> 32), high = uint32_t(wanted_[to - 1] >> 32);
    size_t next = from;
    ReadPieces(file, low, high, buffer, [&](uint32_t first, uint32_t count, const char* records) {
        for (; next < to && uint32_t(wanted_[next] >> 32) < first + count; ++next) {
            const char* rec = records + qsizetype(uint32_t(wanted_[next] >> 32) - first) * length;
            CopyFields(rec, BlockRow(int(uint32_t(wanted_[next]))));
        }
    });
    if (next < to)
        RaiseError(QStringLiteral("Die Tabelle '%1' enthält den Satz %2 nicht mehr.")
                       .arg(file_->path())
                       .arg(uint32_t(wanted_[next] >> 32)));
}

QVariant TKontoRecords::FieldValue(const char* kept, int field) const {
    return field < 0 ? QVariant() : file_->FieldValue(kept + at_[size_t(field)], field);
}

int TKontoRecords::FieldIndex(const QString& field) const {
    for (int i = 0; i < kFieldCount; ++i)
        if (field.compare(QLatin1String(kFields[i]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant TKontoRecords::Value(int row, int column) const {
    if (row < 0 || row >= RecordCount() || column < 0 || column >= kFieldCount)
        return {};
    const char* kept = Kept(row);
    if (column == 0 && columns_[0] >= 0) {
        // the account number: the same for all bookings of an account, decoded once
        const QByteArrayView raw(kept + at_[size_t(columns_[0])], file_->fields()[size_t(columns_[0])].width);
        if (!knrHeld_ || raw != QByteArrayView(knrBytes_)) {
            knrBytes_ = raw.toByteArray();
            knrValue_ = FieldValue(kept, columns_[0]);
            knrHeld_ = true;
        }
        return knrValue_;
    }
    if (column < kBookingFields)
        return FieldValue(kept, columns_[size_t(column)]);
    auto text = [&](int field) { return FieldValue(kept, field).toString(); };
    switch (column) {
    case fBELEG:
        return text(bba_) + text(bzz_) + text(columns_[2]);
    case fCALC_DATUM:
        return db::ValueAsString(FieldValue(kept, columns_[1])) + QChar('/') + text(columns_[3]);
    default: {
        const auto it = accounts_.constFind(text(columns_[0]));
        if (it == accounts_.constEnd())
            return {};
        return column == fKMS ? it->kms : column == fKBE ? it->kbe : it->kea;
    }
    }
}

// ---- the report form -------------------------------------------------------------------------------------

TPKonto::TPKonto(const TAswOptions& options, QObject* owner) : TrbReportForm(owner), options_(options) {
    setObjectName(QStringLiteral("PKonto"));
    BuildDesign();
    ApplyReportAppearance(rbKonto_, options_.appearance);
}

TPKonto::~TPKonto() {
    if (records_)
        records_->Close();
}

QString TPKonto::KindsOf(const QString& condition) {
    // The kinds stand as one-character literals: 'x'.
    QString kinds;
    for (const db::SqlToken& t : db::TokenizeSql(condition))
        if (t.kind == db::SqlToken::String && t.Unquoted().size() == 1)
            kinds += t.Unquoted();
    return kinds;
}

TKontoRecords::Selection TPKonto::Selection() const {
    TKontoRecords::Selection s;
    s.minKnr = options_.GetMinKnr();
    s.maxKnr = options_.GetMaxKnr();
    s.from = options_.GetDateFrom().date();
    s.to = options_.GetDateTo().date();
    s.kinds = KindsOf(options_.kontoArtCondition);
    return s;
}

QString TPKonto::PeriodCaption() const {
    QString caption = options_.GetPeriodText();
    for (const TKontoArtItem& item : KontoArtItems())
        if (*item.condition && options_.kontoArtCondition == QLatin1String(item.condition))
            caption += QStringLiteral(" (") + QString::fromUtf8(item.text) + QChar(')');
    return caption;
}

void TPKonto::BuildDesign() {
    rpt::Report& r = rbKonto_;
    r.documentName = QStringLiteral("Kontodruck");
    r.paper = rpt::kPaperA4;
    r.margins = {10000, 10000, 10000, 10000};
    r.beforePrint = [this] { ReportBeforePrint(); };

    rpt::Section& s = r.main();
    s.name = QStringLiteral("ppKonto");
    const QDir dir(options_.pathMand);
    auto records = std::make_unique<TKontoRecords>(
        dir.filePath(options_.BuchTable()),
        dir.filePath(YearTableName(QChar('A'), options_.fnr, options_.selYear, 'O')), Selection());
    records_ = records.get();
    s.SetDataSource(std::move(records));
    const auto right = rpt::TextAlign::Right;

    // --- page header ---
    rpt::Band& h = s.pageHeader;
    h.height = 25000;
    h.AddLabel(QStringLiteral("lbTitle"), 0, 0, 90000, 7000, QStringLiteral("Kontendruck")).font =
        ReportArial(14, true);
    rpt::Element& mand = h.AddLabel(QStringLiteral("lbMand"), 90000, 1000, 100000, 4500, QString());
    mand.font = ReportArial(10, true);
    mand.align = right;
    h.AddLabel(QStringLiteral("lbPeriod"), 0, 8000, 140000, 4000, QString()).font = ReportArial(8);
    rbd::AddPageNumber(h, 140000, 8000, 50000);
    rbd::Caption(h, QStringLiteral("lbCurr1"), kBrutto, 13000, QStringLiteral("EUR"), right);
    rbd::Caption(h, QStringLiteral("lbCurr2"), kNetto, 13000, QStringLiteral("EUR"), right);
    rbd::Caption(h, QStringLiteral("lbCurr3"), kSteuer, 13000, QStringLiteral("EUR"), right);
    rbd::Caption(h, QStringLiteral("lbDatum"), kDatum, 16500, QStringLiteral("Datum/Monat"));
    rbd::Caption(h, QStringLiteral("lbBeleg"), kBeleg, 16500, QStringLiteral("Beleg"));
    rbd::Caption(h, QStringLiteral("lbBte"), kText, 16500, QStringLiteral("Buchungstext"));
    rbd::Caption(h, QStringLiteral("lbBte2"), kText, 20000, QStringLiteral("Buchungstext 2. Zeile"));
    rbd::Caption(h, QStringLiteral("lbBbr"), kBrutto, 16500, QStringLiteral("brutto"), right);
    rbd::Caption(h, QStringLiteral("lbProz"), kProz, 16500, QStringLiteral("USt-%"), right);
    rbd::Caption(h, QStringLiteral("lbBne"), kNetto, 16500, QStringLiteral("netto"), right);
    rbd::Caption(h, QStringLiteral("lbBst"), kSteuer, 16500, QStringLiteral("Vorst./USt."), right);
    h.AddLine(QStringLiteral("lnHeader"), 0, 24000, kTextWidth).penWidth = 300;

    // --- one group per account ---
    rpt::Group& g = s.AddGroup(QStringLiteral("KNR"));
    g.keepTogether = 15600;
    g.header.height = 6000;
    g.header.beforePrint = [this](rpt::Band& band) { GroupHeaderBeforePrint(band); };
    rbd::Label(g.header, QStringLiteral("lbKNR"), {0, 95000}, 1500, 4000, true).font = ReportArial(9, true);
    rbd::Label(g.header, QStringLiteral("lbKEA"), {95000, 50000}, 1500, 4000);
    rbd::Label(g.header, QStringLiteral("lbKMS"), {145000, 45000}, 1500, 4000, false, right);

    g.footer.height = 7500;
    g.footer.AddLine(QStringLiteral("lnSum"), kBrutto.left, 500, kTextWidth - kBrutto.left);
    struct SumDef {
        const char* name;
        const char* field;
        TCol col;
    };
    for (const SumDef& def : {SumDef{"vSumBBR", "BBR", kBrutto}, SumDef{"vSumBNE", "BNE", kNetto},
                              SumDef{"vSumBST", "BST", kSteuer}}) {
        const QString name = QString::fromLatin1(def.name);
        rpt::Variable& v = s.AddSum(name, QString::fromLatin1(def.field));
        v.reset = rpt::Variable::Reset::Group;
        v.resetGroup = &g;
        rpt::Element& e = g.footer.AddVarText(name, def.col.left, 1200, def.col.width, 3600, name, kAmount);
        e.font = ReportArial(8, true);
        e.align = right;
    }
    rpt::Variable& count = s.AddCount(QStringLiteral("vCount"));
    count.reset = rpt::Variable::Reset::Group;
    count.resetGroup = &g;
    rpt::Element& countEl = g.footer.AddVarText(QStringLiteral("vCount"), kBeleg.left, 1200, 35000, 3600,
                                                QStringLiteral("vCount"), QStringLiteral("##0 Buchung(en)"));
    countEl.font = ReportArial(8, true);
    rbd::Label(g.footer, QStringLiteral("lbKNR2"), {kText.left + 14000, 48000}, 1200, 3600, true);

    // --- detail: first line, second line, difference row ---
    rpt::Band& d = s.detail;
    d.height = kDetailHeight;
    const int h1 = kLine - 200;
    rbd::Text(d, QStringLiteral("dbCALC_DATUM"), kDatum, 0, h1, QStringLiteral("CALC_DATUM"));
    rbd::Text(d, QStringLiteral("dbBELEG"), kBeleg, 0, h1, QStringLiteral("BELEG"));
    rbd::Text(d, QStringLiteral("dbBTE"), kText, 0, h1, QStringLiteral("BTE"));
    rbd::Text(d, QStringLiteral("dbBBR"), kBrutto, 0, h1, QStringLiteral("BBR"), kAmount, right);
    rbd::Text(d, QStringLiteral("dbBBR_SPL"), kBrutto, 0, h1, QStringLiteral("BBR_SPL"), kAmount, right);
    rbd::Text(d, QStringLiteral("dbPROZ"), kProz, 0, h1, QStringLiteral("PROZ"), QStringLiteral("##0.00"),
              right);
    rbd::Text(d, QStringLiteral("dbBNE"), kNetto, 0, h1, QStringLiteral("BNE"), kAmount, right);
    rbd::Text(d, QStringLiteral("dbBSZ"), kBsz, 0, h1, QStringLiteral("BSZ"));
    rbd::Text(d, QStringLiteral("dbBST"), kSteuer, 0, h1, QStringLiteral("BST"), kAmount, right);
    rbd::Text(d, QStringLiteral("dbBTE_2"), kText, kLine, h1, QStringLiteral("BTE_2"));
    rbd::Label(d, QStringLiteral("lbDiffTXT"), {kText.left, 85000}, 2 * kLine, h1).text =
        QStringLiteral("Erwerbsteuer Umsatz- Vorsteuer-Differenz");
    rbd::Label(d, QStringLiteral("vrUStDiff"), kSteuer, 2 * kLine, h1, false, right);
    for (const char* name : kBoldElements)
        bold_.push_back(&d.Get(QString::fromLatin1(name)));
    d.beforePrint = [this](rpt::Band& band) { DetailBeforePrint(band); };
    d.afterPrint = [this](rpt::Band&) {
        for (rpt::Element* e : bold_)
            e->SetBold(false);
    };

    AddPrintDateFooter(s, kTextWidth);
}

void TPKonto::ReportBeforePrint() {
    rpt::Section& s = rbKonto_.main();
    s.groups().front()->newPage = options_.kontoSingle;
    rpt::Band& h = s.pageHeader;
    h.Get(QStringLiteral("lbPeriod")).text = PeriodCaption();
    h.Get(QStringLiteral("lbMand")).text = options_.clientCaption;
    const QString currency = options_.YearCurrency();
    for (const char* name : {"lbCurr1", "lbCurr2", "lbCurr3"})
        h.Get(QString::fromLatin1(name)).text = currency;
}

void TPKonto::GroupHeaderBeforePrint(rpt::Band& band) {
    const rpt::Section& s = rbKonto_.main();
    const QString knr = s.AsString(QStringLiteral("KNR"));
    const QString account = knr + QChar(' ') + s.AsString(QStringLiteral("KBE"));
    band.Get(QStringLiteral("lbKNR")).text = account;
    s.groups().front()->footer.Get(QStringLiteral("lbKNR2")).text = account;

    QString kind = s.AsString(QStringLiteral("KEA"));
    if (kind.size() == 1 && kind[0] >= QChar('0') && kind[0] <= QChar('7'))
        kind = GetKontoArtName(kind[0].unicode() - '0');
    band.Get(QStringLiteral("lbKEA")).text = kind;

    // The VAT code of a turnover or non-taxable account, by the tax kind of its first booking.
    QString code;
    const QString bsz = s.AsString(QStringLiteral("BSZ")).trimmed();
    const QString kms = s.AsString(QStringLiteral("KMS")).trimmed();
    if ((bsz == QLatin1String("U") || bsz == QLatin1String("N")) && kms.size() == 1 &&
        QStringLiteral("9BFLN").contains(kms))
        code = YContextExists() ? YContext().GetUStCodeLong(kms) : QString();
    band.Get(QStringLiteral("lbKMS")).text = code;
}

void TPKonto::DetailBeforePrint(rpt::Band& d) {
    const rpt::Section& s = rbKonto_.main();
    if (!detail_) {
        // Columns and elements looked up once: the hook runs for every booking of the year.
        auto col = [&](const char* name) { return records_->FieldIndex(QString::fromLatin1(name)); };
        auto el = [&](const char* name) { return &d.Get(QString::fromLatin1(name)); };
        detail_ = {col("KNR"),      col("BSZ"),      col("BTE_2"),    col("BST"),  col("BST_1"),
                   col("KMS"),      col("UID"),      col("BDA"),      col("BMO"),  el("dbBTE_2"),
                   el("lbDiffTXT"), el("vrUStDiff"), el("dbBBR_SPL"), el("dbBBR"), el("dbPROZ")};
    }
    const TDetail& c = *detail_;
    const int row = s.RecNo();
    auto value = [&](int column) {
        return row >= 0 && row < records_->RecordCount() ? records_->Value(row, column) : QVariant();
    };
    auto text = [&](int column) { return db::ValueAsString(value(column)); };
    auto amount = [&](int column) {
        bool ok = false;
        const double v = value(column).toDouble(&ok);
        return Money::FromDouble(ok ? v : 0);
    };
    rpt::Element& bte2 = *c.bte2Element;
    rpt::Element& diffText = *c.diffText;
    rpt::Element& diff = *c.diff;

    // 1: back to the design.
    d.height = kDetailHeight;
    bte2.visible = true;
    diffText.top = diff.top = 2 * kLine;
    diffText.visible = diff.visible = false;

    // 2, 3: the gross column of a split head; the rate.
    const bool splitHead = text(c.knr).trimmed() == QLatin1String("9991");
    c.bbrSpl->visible = splitHead;
    c.bbr->visible = !splitHead;
    const QString bsz = text(c.bsz).trimmed();
    c.proz->visible = !bsz.isEmpty();

    // 4: no second line.
    if (text(c.bte2).trimmed().isEmpty()) {
        bte2.visible = false;
        diffText.top = diff.top = kLine;
        d.height -= kLine;
    }

    // 5, 6: the difference of an intra-community acquisition; the UID of code "B".
    const Money bst = amount(c.bst);
    const Money bst1 = amount(c.bst1);
    const Money difference = bsz == QLatin1String("W") ? bst1 - bst : Money();
    diff.text = difference.IsZero() ? QString() : txt::FormatCurr(kAmount, difference);
    if (!difference.IsZero()) {
        diffText.text = QStringLiteral("Erwerbsteuer Umsatz- Vorsteuer-Differenz");
        diffText.visible = diff.visible = true;
    }
    if (text(c.kms).trimmed() == QLatin1String("B")) {
        diffText.text = QStringLiteral("UID-Nr : ") + text(c.uid);
        diffText.visible = true;
        diff.visible = !difference.IsZero();
    }
    // 7: no difference row.
    if (!diffText.visible)
        d.height -= kLine;

    // 8: tax of another VAT month prints bold.
    const QDate bda = value(c.bda).toDate();
    const bool otherMonth = bda.isValid() && bda.month() != text(c.bmo).trimmed().toInt();
    if (otherMonth && (!bst.IsZero() || !bst1.IsZero()))
        for (rpt::Element* e : bold_)
            e->SetBold(true);
}
