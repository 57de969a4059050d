#include "platform/db/Connection.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace db;
using testsupport::TempFolder;

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

class DataSetModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        con = std::make_unique<Connection>(tmp.path());
        con->Execute(
            "CREATE TABLE \"K.DBF\" (KNR char(4), KBE char(20), KBR numeric(10,2), BDA date, OK logical)");
        con->Execute("INSERT INTO \"K.DBF\" VALUES ('2000', 'Bank', 1234.5, '01.02.2024', True)");
        con->Execute("INSERT INTO \"K.DBF\" VALUES ('1000', 'Kassa', NULL, NULL, False)");
    }
    static QString Cell(const QAbstractItemModel& m, int row, int column, int role = Qt::DisplayRole) {
        return m.data(m.index(row, column), role).toString();
    }
    TempFolder tmp;
    std::unique_ptr<Connection> con;
};

} // namespace

TEST_F(DataSetModelTest, ShowsAQueryResult) {
    Query q(*con, "SELECT knr, kbr, bda, ok, SUM(kbr) AS total FROM \"K.DBF\" GROUP BY knr ORDER BY knr");
    DataSetModel model(q);
    EXPECT_EQ(model.rowCount(), 0); // not open yet
    q.Open();
    model.Reset();
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 5);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "KNR");
    EXPECT_EQ(model.headerData(4, Qt::Horizontal).toString(), "total");
    EXPECT_EQ(Cell(model, 0, 0), "1000");
    EXPECT_EQ(Cell(model, 1, 1), "1234,5"); // as AsString gives it, in the user's format
    model.SetDisplayFormat(1, "#,##0.00");
    EXPECT_EQ(Cell(model, 1, 1), "1.234,50");
    EXPECT_EQ(Cell(model, 1, 2), "01.02.2024");
    EXPECT_EQ(model.data(model.index(1, 3), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(model.data(model.index(0, 3), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(Cell(model, 1, 4), "1234,5");
    EXPECT_FALSE(model.data(model.index(0, 1)).isValid()); // blank
    EXPECT_EQ(model.data(model.index(1, 2), Qt::EditRole), QVariant(QDate(2024, 2, 1)));
    EXPECT_EQ(model.data(model.index(1, 1), Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    q.Next();
    EXPECT_EQ(model.CurrentRow(), 1);

    model.SetHeader(1, "Saldo");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Saldo");

    // Refresh runs the query again
    con->Execute("INSERT INTO \"K.DBF\" (KNR) VALUES ('3000')");
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.Refresh();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(Cell(model, 2, 0), "3000");
}

TEST_F(DataSetModelTest, ShowsATableInItsOrderWithChosenColumns) {
    Table t(tmp.file("K.DBF"));
    t.SetIndexField("KNR");
    t.Open();
    DataSetModel model(t);
    EXPECT_EQ(model.columnCount(), 5);
    model.SetColumns({"kbe", "KNR"});
    ASSERT_EQ(model.columnCount(), 2);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "kbe");
    EXPECT_EQ(Cell(model, 0, 0), "Kassa");
    EXPECT_EQ(Cell(model, 1, 1), "2000");
    t.Last();
    EXPECT_EQ(model.CurrentRow(), 1);

    t.AppendRecord({QString("0500"), QString("Anfang")});
    model.Reset();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(Cell(model, 0, 0), "Anfang");
    EXPECT_EQ(Cell(model, 2, 0), "Bank");
    EXPECT_FALSE(model.index(3, 0).isValid());
}
