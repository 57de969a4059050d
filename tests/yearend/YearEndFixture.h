#pragma once

#include "core/model/ClientYearTables.h"
#include "platform/db/DbfFile.h"
#include "support/DataFolderFixture.h"
#include "support/TestSupport.h"
#include "yearend/TableStructure.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/stat.h>

// Texts in the failure messages as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// Every field of a kind's current layout.
inline QStringList AllColumns(TTableKind kind) {
    QStringList names;
    for (const db::FieldDef& f : CurrentFields(kind))
        names << f.name;
    return names;
}

// The kind of a client-year table by its letter: P account groups, O accounts, R booking types, U bookings.
inline TTableKind KindOfLetter(QChar letter) {
    return letter == u'P'   ? TTableKind::Gliederung
           : letter == u'O' ? TTableKind::Konten
           : letter == u'R' ? TTableKind::Belegart
                            : TTableKind::Buchungen;
}
// A text column of the table of that letter, for tests that tag a table's rows.
inline QString TextColumnOf(QChar letter) {
    return letter == u'P' ? "GBE" : letter == u'O' ? "KBE" : letter == u'R' ? "ABE_LANG" : "BTE";
}

// A data folder with the folder of client 001; today is 15 June 2024.
class YearEndFixture : public DataFolderFixture {
protected:
    void SetUp() override {
        DataFolderFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(ClientDir()));
        InstallIndexTags();
    }

    QString ClientDir() const { return DataDir() + "001/"; }
    QString File(const QString& name) const { return ClientDir() + name; }

public:
    // A table of the fields with the rows, each row a list "FIELD=value" (values as stored: "12.50", "T",
    // "20050131").
    static void MakeTable(const QString& path, const std::vector<db::FieldDef>& fields,
                          const std::vector<QStringList>& rows) {
        db::DbfFile::Create(path, fields);
        auto file = db::DbfFile::Open(path);
        for (const QStringList& row : rows) {
            std::vector<QVariant> values(fields.size());
            for (const QString& item : row) {
                const int eq = int(item.indexOf('='));
                const int field = file->FieldIndex(item.left(eq));
                EXPECT_GE(field, 0) << item.toStdString();
                values[size_t(field)] = item.mid(eq + 1);
            }
            file->Append(values);
        }
    }

    // The live rows of a table, each the stored text of the fields joined by "|" (text without its trailing
    // blanks, numbers, dates and logicals as stored).
    static QStringList RowsOf(const QString& path, const QStringList& fields) {
        auto file = db::DbfFile::Open(path, db::OpenMode::Shared, true);
        QStringList rows;
        QByteArray rec;
        const uint32_t count = file->RecordCount();
        for (uint32_t r = 1; r <= count; ++r) {
            EXPECT_TRUE(file->ReadRecord(r, rec));
            if (db::DbfFile::IsDeleted(rec.constData()))
                continue;
            QStringList values;
            for (const QString& name : fields) {
                const int f = file->FieldIndex(name);
                EXPECT_GE(f, 0) << name.toStdString();
                const QByteArray raw = file->RawValue(rec.constData(), f);
                values << file->DecodeText(raw.constData(), raw.size());
            }
            rows << values.join('|');
        }
        return rows;
    }

protected:
    // The current layout of a kind without the fields named, with the fields given after it.
    static std::vector<db::FieldDef> OldLayout(TTableKind kind, const QStringList& without,
                                               const std::vector<db::FieldDef>& with = {}) {
        std::vector<db::FieldDef> fields;
        for (const db::FieldDef& f : CurrentFields(kind))
            if (!without.contains(f.name))
                fields.push_back(f);
        fields.insert(fields.end(), with.begin(), with.end());
        return fields;
    }

    // The modification time of a file in nanoseconds.
    static qint64 ModifiedNs(const QString& path) {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }

    // Every message and question; an unscripted question is answered No.
    testsupport::ScriptedMessages boxes_;
};
