#pragma once

#include "platform/base/Money.h"
#include "platform/report/ReportData.h"
#include "reports/AswOptions.h"
#include "reports/rbReportForm.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace db {
class DbfFile;
}

// The bookings of the account statements: read from the year's bookings file, those of the account range,
// period and account kinds kept, ordered by account and booking order, each joined with its account's VAT
// code, name and kind. An account's bookings are spread over the year, so the rows are not read back by
// record number: a sequential pass keeps the printed fields of a run of accounts, trimmed, in memory of at
// most `budgetBytes`, and the report reads them from there; the next run of accounts takes one more pass.
// A year that fits the budget costs one read of the file; a bigger one a read per budget's worth of rows.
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
    int RecordCount() const override { return total_; }
    // The bookings' fields KNR BDA BBN BMO PROZ BM1 BTE BTE_2 BST_1 BBR BST BNE UID BBR_SPL BSZ, the
    // account's KMS KBE KEA and the computed BELEG (BBA+BZZ+BBN) and CALC_DATUM (date "/" VAT month).
    int FieldIndex(const QString& field) const override;
    QVariant Value(int row, int column) const override;

    // Bytes of kept rows a pass holds at most; one account's rows are held whole even when they need more.
    qint64 budgetBytes = qint64(11) << 19; // 5.5 MB
    // Passes over the file since Open (the first one included).
    int passes() const { return passes_; }

private:
    struct Row {
        quint64 key; // booking order as a number, when it is digits
        char chron[12];
        quint32 recno;
        quint32 at; // of the row's fields in its account's bytes
    };
    struct Held {
        std::vector<Row> rows;
        std::vector<char> bytes; // the rows' fields, each a length byte and the trimmed bytes
    };
    struct Account {
        QString kms, kbe, kea;
    };
    struct Kept {
        int offset, width;
        bool leading; // trimmed of leading blanks (numbers), else of trailing ones
    };

    void Pass(int fromKnr);
    const char* Record(int row) const;
    // The record of `row` with the field of `column` of the file put back as stored.
    const char* Expand(int row, int field) const;

    QString buchFile_, kontoFile_;
    Selection sel_;
    std::unique_ptr<db::DbfFile> file_;
    std::vector<int> columns_; // field of the bookings file per own field; -1 for the computed ones
    int bba_ = -1, bzz_ = -1;
    std::vector<Kept> kept_;   // the booking fields the statements print
    std::vector<int> keptAt_;  // per field of the file: its place in kept_; -1 when not kept
    int total_ = 0;            // rows of all passes
    std::vector<int> perKnr_;  // rows per account number, counted by the first pass
    bool numericChron_ = true; // every kept booking order is digits and blanks
    int passes_ = 0;
    std::vector<std::unique_ptr<Held>> held_; // the pass's accounts, by account number
    std::vector<const char*> order_;          // the pass's rows in report order
    int first_ = 0, lastKnr_ = 0;             // the pass's first row and last account
    QByteArray previous_;                     // the row before the pass's first one
    mutable QByteArray record_;               // the row being read, as a record
    mutable int expanded_ = -1;               // its row
    mutable const char* fields_ = nullptr;    // its kept fields
    QHash<QString, Account> accounts_;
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
