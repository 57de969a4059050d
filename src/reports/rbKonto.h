#pragma once

#include "platform/base/Money.h"
#include "platform/base/SpillFile.h"
#include "platform/report/ReportData.h"
#include "reports/AswOptions.h"
#include "reports/rbReportForm.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace db {
class DbfFile;
}

// The bookings of the account statements: read from the year's bookings file in one pass, those of the
// account range, period and account kinds kept, ordered by account and booking order, each joined with its
// account's VAT code, name and kind. The record numbers are kept; the fields the statements read are held a
// block of rows at a time as the report reaches them, and decoded when the report asks for them. Where the
// year's fields exceed 2 MB, the pass writes them to spill files (one a part) in chunks, each ordered by
// account, and a block is loaded with one read of its accounts' rows per chunk; else (or where a spill file
// cannot be made or written) the pass keeps the fields of the first rows (the lowest accounts, as many as 2
// MB hold) and the others are copied from the file a block at a time (the file read once more per block).
class TKontoRecords : public rpt::DataSource {
public:
    struct Selection {
        int minKnr = 1, maxKnr = 9999; // the account number as a number
        QDate from, to;                // booking dates, both included
        QString kinds;                 // account kinds (BEA) kept; empty for all
    };

    TKontoRecords(QString buchFile, QString kontoFile, Selection selection);
    ~TKontoRecords() override;

    void Open() override;
    void Close() override;
    int RecordCount() const override { return int(recnos_.size()); }
    // Rows whose fields are held at a time, from the next Open (unless set: blocks of equal size, each
    // within 4 MB), and the most rows whose fields the pick keeps for the first rows (unless set: as many as
    // a block holds when that is set, else as many as 2 MB hold).
    void SetBlockRows(int rows, int firstRows = -1) {
        blockRowsSet_ = rows;
        firstRowsSet_ = firstRows;
    }
    // The spill of the pass, from the next Open: chunks of `chunkRows` rows (0: as many as 256 KB hold, and
    // only where the year's fields exceed the first rows' 2 MB; -1: no spill), the files made in `folder`
    // (empty: the program's temporary folder, else the system's). Blocks loaded from it hold up to 2 MB.
    void SetSpill(int chunkRows, QString folder = {}) {
        spillRowsSet_ = chunkRows;
        spillFolder_ = std::move(folder);
    }
    // Whether the rows are held in spill files, and the blocks loaded from them since Open.
    bool Spilled() const { return !spills_.empty(); }
    int SpillLoads() const { return spillLoads_; }
    // The bookings' fields KNR BDA BBN BMO PROZ BM1 BTE BTE_2 BST_1 BBR BST BNE UID BBR_SPL BSZ, the
    // account's KMS KBE KEA and the computed BELEG (BBA+BZZ+BBN) and CALC_DATUM (date "/" VAT month).
    int FieldIndex(const QString& field) const override;
    QVariant Value(int row, int column) const override;

private:
    struct Row {
        quint64 high, low; // the account number and the booking order's bytes as one 128-bit number
        quint32 recno;
    };
    struct Account {
        QString kms, kbe, kea;
    };

    QString buchFile_, kontoFile_;
    Selection sel_;
    std::unique_ptr<db::DbfFile> file_;
    std::vector<int> columns_; // field of the bookings file per own field; -1 for the computed ones
    int bba_ = -1, bzz_ = -1;
    std::vector<uint32_t> recnos_; // the selected bookings in report order
    QHash<QString, Account> accounts_;

    void SizeBlocks();

    // The fields the statements read of a booking, kept side by side: pieces of its record.
    struct Piece {
        int from, width; // in the record
        bool chunked;    // copied 16 bytes at a time
    };
    std::vector<Piece> pieces_;
    std::vector<int> at_;  // per field of the file: its place in the kept bytes; -1 when not kept
    int width_ = 0;        // kept bytes per booking
    int stride_ = 0;       // bytes per row of a block: width_ up to whole cache lines
    int blockRows_ = 1;    // rows kept at a time
    int blockRowsSet_ = 0; // SetBlockRows's
    int firstRowsSet_ = -1;

    // The kept fields of the first rows' bookings, as one part of the pick kept them in record order.
    struct FirstPart {
        struct Kept {
            uint32_t recno;
            int account;
        };
        std::vector<Kept> rows;
        std::vector<char> fields; // width_ bytes a row
        void Add(const TKontoRecords& records, const char* rec, uint32_t recno, int account);
        // Lets go of the rows of accounts from `limit` on.
        void Below(const TKontoRecords& records, size_t limit);
    };
    // The rows of the spill files: per chunk, the runs of its accounts' rows, each row the record number
    // (4 bytes) and the kept fields.
    struct SpillRun {
        uint32_t account, begin; // the account's rows begin at the chunk's row `begin`
    };
    struct SpillChunk {
        qint64 offset;             // in its spill file
        uint32_t file;             // the part's that wrote it
        uint32_t rows;             // its rows
        uint32_t runsFrom, runsTo; // its runs in spillRuns_, by account
    };
    // A part's rows of the pass on their way to its spill file, in record order: written as a chunk,
    // ordered by account, when full.
    struct SpillPart {
        std::vector<char> rows;                    // 4 + width_ bytes a row, room for a chunk
        std::vector<uint16_t> accounts;            // per row
        std::vector<uint32_t> counts, order, seen; // the ordering's
        std::vector<char> out;                     // rows written through
        std::vector<SpillChunk> chunks;            // written so far
        std::vector<SpillRun> runs;
        uint32_t file = 0; // its spill file
    };
    bool WriteChunk(SpillPart& part);

    // One part of Open's read of the year. Each part also keeps the fields of its rows of the lowest
    // accounts, within its share of the first block: when the share is full, the highest accounts it holds
    // are let go and not kept again. The accounts below every part's limit then make the first rows of the
    // report, their fields at hand without another read of the year.
    struct ScanPart {
        size_t from = 0, rows = 0; // its rows in places from .. from + rows - 1
        std::vector<Row> beyond;   // rows of records appended since
        FirstPart first;
        std::vector<uint32_t> perAccount; // rows in `first` per account
        size_t limit = 0;                 // accounts from here on not kept
        SpillPart spill;
    };
    // Open's steps.
    void ReadAccounts();
    void OpenBookings();
    void PlanPieces();
    void OpenSpills(uint32_t count, size_t parts);
    // Puts the rows' record numbers into recnos_ by account and booking order; answers per account where
    // its rows end.
    std::vector<uint32_t> SortByAccount(std::span<const Row> rows);
    // The parts' rows closed up in file order, in `places` or, where records were appended, in `more`.
    std::span<Row> CloseUp(const std::vector<ScanPart>& parts, Row* places, std::vector<Row>& more);
    void TakeFirstRows(std::vector<ScanPart>& parts, std::vector<uint32_t> end);
    void TakeSpillChunks(std::vector<ScanPart>& parts);

    // Loads rows first..last-1 from the spill files; false where it fails to (nothing loaded then).
    bool LoadFromSpill(int first, int last) const;
    int SpillRowBytes() const { return width_ + 4; }
    int spillRowsSet_ = 0;
    QString spillFolder_;
    mutable std::vector<std::unique_ptr<SpillFile>> spills_; // per part; let go where a read fails
    std::vector<SpillChunk> spillChunks_;
    std::vector<SpillRun> spillRuns_;
    std::vector<uint32_t> accountEnds_; // per account: where its rows end, while spilled
    mutable int spillLoads_ = 0;

    // Makes the parts' kept rows of the accounts below `limit` the first `count` rows.
    void TakeFirst(std::vector<FirstPart> parts, size_t limit, size_t count);
    int firstRows_ = 0;                        // the rows of the first block
    mutable std::vector<FirstPart> first_;     // their fields, as the pick kept them
    mutable std::vector<const char*> firstAt_; // per first row: its fields in first_; empty once let go

    // The kept fields of a row's booking: the first rows' from the pick, the others' copied a block of rows
    // at a time from the file.
    const char* Kept(int row) const;
    void LoadBlock(int first, int last) const;
    char* BlockRow(int at) const; // the fields of the block's row `at`
    // Loads rows first..last-1 through a slot per record of their span; false where the rows are few and
    // far apart or a record stands twice among them (nothing loaded then).
    bool LoadBySlots(int first, int last) const;
    // Fills wanted_ with the record numbers of rows first..last-1 and their places, by record number.
    void OrderByRecord(int first, int last) const;
    // The parts a read of `bytes` of the file takes.
    static int PartsOf(qint64 bytes);
    // Runs read(part, its open of the table, its buffer) for `parts` parts at once.
    void RunReads(int parts, const std::function<void(int, db::DbfFile&, QByteArray&)>& read) const;
    void CopyFields(const char* rec, char* to) const;
    // Copies the kept fields of wanted_[from..to) from `file`, read in pieces into `buffer`.
    void CopyKept(db::DbfFile& file, size_t from, size_t to, QByteArray& buffer) const;
    QVariant FieldValue(const char* kept, int field) const;
    mutable int blockFirst_ = -1;                             // the block's first row; -1 none
    mutable int blockLast_ = -1;                              // and the row after its last
    mutable QByteArray block_;                                // its rows' kept fields, in row order
    mutable std::vector<quint64> wanted_;                     // its record numbers with their rows, ascending
    mutable std::vector<uint32_t> slots_;                     // or per record of its span: its row; ~0u none
    mutable std::vector<QByteArray> buffers_;                 // per part: records read at once
    mutable std::vector<std::unique_ptr<db::DbfFile>> opens_; // per part but the first: its open
    mutable QByteArray knrBytes_;                             // the account number read last, as stored
    mutable QVariant knrValue_;                               // and its value
    mutable bool knrHeld_ = false;                            // whether the two hold one
};

// The account statements: per account the bookings of the period with amounts and tax, closed by the
// account's sums and the number of its bookings.
class TPKonto : public TrbReportForm {
    Q_OBJECT
public:
    explicit TPKonto(const TAswOptions& options, QObject* owner = nullptr);
    ~TPKonto() override;
    rpt::Report& GetReport() override { return rbKonto_; }

    // What the statements select: account range, dates and kinds of the dialog's choices.
    TKontoRecords::Selection Selection() const;
    // The account kinds a condition of the kind filter names ("AND (u.bea IN ('0','1'))" gives "01").
    static QString KindsOf(const QString& condition);
    // The period caption: the period, and the chosen account kind in parentheses.
    QString PeriodCaption() const;

    // Band geometry (units): three lines of 2.911 mm.
    static constexpr int kLine = 2911;
    static constexpr int kDetailHeight = 3 * kLine;

private:
    void BuildDesign();
    void ReportBeforePrint();
    void GroupHeaderBeforePrint(rpt::Band& band);
    void DetailBeforePrint(rpt::Band& band);

    // The detail hook's columns and elements, found at the first booking.
    struct TDetail {
        int knr, bsz, bte2, bst, bst1, kms, uid, bda, bmo;
        rpt::Element *bte2Element, *diffText, *diff, *bbrSpl, *bbr, *proz;
    };

    TAswOptions options_;
    std::optional<TDetail> detail_;
    TKontoRecords* records_ = nullptr; // owned by the report's section
    std::vector<rpt::Element*> bold_;
    rpt::Report rbKonto_;
};
