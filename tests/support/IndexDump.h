#pragma once

#include "platform/db/CdxIndex.h"
#include "platform/db/DbfFile.h"

#include <QDate>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace testsupport {

// The lines index_dump of libdbd-xbase-perl prints for one tag of a CDX file: "key recno", the key as
// stored (without the blanks a trailing count stands for); `type` is char, num or date. Without a tag:
// the names of the file's tags.
inline QStringList IndexDump(const QString& cdx, const QString& tag, const char* type = "char") {
    QStringList args{QStringLiteral("-type=%1").arg(QLatin1String(type)), cdx};
    if (!tag.isEmpty())
        args << tag;
    QProcess p;
    p.start(QStringLiteral("index_dump"), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    return QString::fromLatin1(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// A key as index_dump prints it: text without trailing blanks, numbers as %.15g, dates as their Julian day
// (read as numbers: Debian lacks the module index_dump turns them into dates with), blank as 0.
inline QString IndexDumpKey(const db::DbfFile& file, int field, const char* record) {
    const db::FieldDef& f = file.fields()[size_t(field)];
    const QVariant v = file.Value(record, field);
    switch (f.type) {
    case 'C': {
        QByteArray raw(record + f.offset, f.width);
        while (raw.endsWith(' '))
            raw.chop(1);
        return QString::fromLatin1(raw);
    }
    case 'D':
        return v.isNull() ? QStringLiteral("0") : QString::number(v.toDate().toJulianDay());
    default:
        return QString::asprintf("%.15g", v.isNull() ? 0.0 : v.toDouble());
    }
}

// The lines index_dump should print for a tag: every record (deleted ones too) sorted by the key as the
// index orders it, equal keys in record order.
inline QStringList ExpectedIndexDump(db::DbfFile& file, const QString& tag) {
    const int field = file.FieldIndex(tag);
    const db::FieldDef& f = file.fields()[size_t(field)];
    struct Row {
        QByteArray key;
        QString line;
    };
    std::vector<Row> rows;
    QByteArray raw;
    const uint32_t count = file.RecordCount();
    for (uint32_t r = 1; r <= count; ++r) {
        EXPECT_TRUE(file.ReadRecord(r, raw));
        rows.push_back({db::cdx::KeyOf(f, raw.constData()),
                        IndexDumpKey(file, field, raw.constData()) + ' ' + QString::number(r)});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
    QStringList lines;
    for (const Row& r : rows)
        lines << r.line;
    return lines;
}

// Every tag `tags` names in the table's index file, as index_dump reads it, equals the table sorted by
// the tag's column.
inline void ExpectIndexDumpsMatchTable(const QString& table, const QStringList& tags) {
    auto file = db::DbfFile::Open(table, db::OpenMode::Shared, true);
    ASSERT_TRUE(file->tableFlags() & 0x01) << table.toStdString();
    const QString cdx = db::cdx::PathFor(table);
    for (const QString& tag : tags) {
        SCOPED_TRACE(tag.toStdString());
        const int field = file->FieldIndex(tag);
        ASSERT_GE(field, 0);
        const QStringList want = ExpectedIndexDump(*file, tag);
        const QStringList got =
            IndexDump(cdx, tag, file->fields()[size_t(field)].type == 'C' ? "char" : "num");
        EXPECT_EQ(got, want);
    }
}

} // namespace testsupport
