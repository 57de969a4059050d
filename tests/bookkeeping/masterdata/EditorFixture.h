#pragma once

#include "../BookingFixture.h"

#include "bookkeeping/masterdata/FmListEditor.h"
#include "core/frames/FrameBTN1.h"

#include "core/model/SqlHelpers.h"
#include "platform/db/DbfFile.h"
#include "support/TinyDbfReader.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <map>

// The rows of a DBF file as an independent reader sees them (tinydbf), deleted ones included, every value as
// text: logicals "T"/"F", blanks ""; "_deleted" is "*" for a deleted record.
using DbfRow = std::map<QString, QString>;

inline std::vector<DbfRow> ReadDbfIndependently(const QString& path) {
    const QJsonObject file = tinydbf::Read(path, true);
    std::vector<DbfRow> rows;
    if (file.contains("error")) {
        ADD_FAILURE() << "python3 could not read " << path.toStdString() << ": "
                      << file.value("error").toString().toStdString();
        return rows;
    }
    for (const QJsonValue& v : file.value("records").toArray()) {
        DbfRow row;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QJsonValue value = it.value();
            if (it.key() == "_deleted")
                row[it.key()] = value.toBool() ? "*" : "";
            else if (value.isBool())
                row[it.key()] = value.toBool() ? "T" : "F";
            else
                row[it.key()] = value.toString();
        }
        rows.push_back(row);
    }
    return rows;
}

// The values of the named fields of a row, in the order named ("" for a field the row lacks).
inline QStringList Fields(const DbfRow& row, const QStringList& names) {
    QStringList values;
    for (const QString& name : names)
        values << (row.count(name) ? row.at(name) : QString());
    return values;
}

// The live rows' values of one field, in record order.
inline QStringList LiveValues(const QString& path, const QString& field) {
    QStringList values;
    for (const DbfRow& row : ReadDbfIndependently(path))
        if (row.at("_deleted").isEmpty())
            values << row.at(field);
    return values;
}

// The client year of the booking fixture with a few account groups, booking types and bookings.
class EditorFixture : public BookingFixture {
protected:
    void SetUp() override {
        BookingFixture::SetUp();
        gliedFile_ = QFileInfo(files_.konto).path() + "/" + BuildClientYearFileName("001", 2024, 'P');
    }

    void AddGroup(const char* gnr, const char* name, const char* gart) {
        SqlInsertFile(gliedFile_, QString("(gnr,gbe,gart,gaus,gein,gej,sdel,srec) VALUES ('%1','%2','%3',0,0,"
                                          "False,False,0)")
                                      .arg(gnr, QString::fromUtf8(name), gart));
    }
    void AddBelegType(const char* bba, const char* name) {
        SqlInsertFile(files_.beleg,
                      QString("(BBA,ABE_LANG,AART,ACO,ASALDO,ANR,ABR,ABR_H,ASA_A,ASA_H,AFWC,AM1,"
                              "SREC) VALUES ('%1','%2',False,False,False,'',0,0,0,0,'EUR','0',0)")
                          .arg(bba, QString::fromUtf8(name)));
    }
    void SetGroupOfAccount(const char* knr, const char* gnr) {
        SqlUpdateFile(files_.konto, QString("gnr = '%1'").arg(gnr), QString("(knr = '%1')").arg(knr));
    }
    // A booking through the poster, which counts it in its account and type.
    void Book(const char* knr, const char* bba, const char* gross) {
        auto e = Start(knr, QDate(2024, 3, 1), "Test");
        e.row.BBA = bba;
        e.SetGross(M(gross), true);
        TBuchPoster(files_, e.MaxRate()).PostNew(e.RowToPost(), 0);
    }

    // Replaces a line edit's text by typing and leaves it with Tab, as a user would.
    static void Type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        QApplication::processEvents();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        bool ascii = true;
        for (const QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            QTest::keyClicks(edit, text);
        else
            edit->insert(text); // the test's key tables know only ASCII
        QTest::keyClick(edit, Qt::Key_Tab);
        QApplication::processEvents();
    }

    // A click with the mouse, as a user gives it: the button takes the focus first.
    static void Click(QWidget* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    // The editor is back in its list after a save or a cancel: no row edited, nothing said.
    static void ExpectBrowsing(TFmListEditor& fm, const QString& modeText,
                               const testsupport::ScriptedMessages& boxes) {
        EXPECT_EQ(fm.mode(), TFmListEditor::Mode::Browse);
        EXPECT_EQ(fm.BrowseTable().state(), db::Table::State::Browse);
        EXPECT_EQ(fm.PnTop->text(), modeText);
        EXPECT_TRUE(fm.FrBTN->BnNew()->isVisible());
        EXPECT_FALSE(fm.FrBTN->BnOk()->isVisible());
        EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("|").toStdString();
    }

    QString gliedFile_;
};
