#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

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

} // namespace testsupport
