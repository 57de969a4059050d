#pragma once

#include "platform/base/AppException.h"
#include "yearend/YearEndFixture.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <vector>

// Client years whose every row carries a tag in its text column, so that a test tells at a glance which
// run or backup a year's tables came from.
namespace taggedyears {

inline const QChar kLetters[] = {u'O', u'P', u'R', u'U'};

// "alt" years have one booking of 100.00, every other tag two.
inline int Bookings(const QString& tag) {
    return tag == "alt" ? 1 : 2;
}

// The path of a table of the year in `folder`.
inline QString YearTable(const QString& folder, const QString& fnr, int year, QChar letter) {
    return folder + BuildClientYearFileName(fnr, year, letter);
}

// A year of a client in `folder` whose every row carries `tag` in its text column.
inline void MakeYear(const QString& folder, const QString& fnr, int year, const QString& tag) {
    const QString jahr = QString::number(year);
    const auto path = [&](QChar letter) { return YearTable(folder, fnr, year, letter); };
    YearEndFixture::MakeTable(path('P'), CurrentFields(TTableKind::Gliederung),
                              {{"GNR=  1", "GART=E", "GBE=" + tag}});
    YearEndFixture::MakeTable(path('O'), CurrentFields(TTableKind::Konten),
                              {{"KNR=4000", "GNR=  1", "KEA=1", "KBE=" + tag}});
    YearEndFixture::MakeTable(
        path('R'), CurrentFields(TTableKind::Belegart),
        {{"BBA=01", "AART=T", "ASALDO=T", "ASA_A=1000.00", "AFWC=EUR", "ABE_LANG=" + tag}});
    std::vector<QStringList> rows;
    for (int i = 1; i <= Bookings(tag); ++i)
        rows.push_back({"JAHR=" + jahr, "KNR=4000", "BBA=01", QString("BBN=%1").arg(i, 4, 10, QChar('0')),
                        "BDA=" + jahr + "0301", "BBR=100.00", "BBR_H1=100.00", "BBR_SPL=100.00",
                        QString("REC_NO=%1").arg(i), "BTE=" + tag,
                        QString("CHRON=%1030100%2").arg(jahr).arg(i, 2, 10, QChar('0'))});
    YearEndFixture::MakeTable(path('U'), CurrentFields(TTableKind::Buchungen), rows);
}

// The tag of a table when every row carries it and the rows are all there; "cut" otherwise.
inline QString Tag(const QString& path, QChar letter) {
    if (!QFileInfo::exists(path))
        return "missing";
    QStringList rows;
    try {
        rows = YearEndFixture::RowsOf(path, {TextColumnOf(letter)});
    } catch (const AppException&) {
        return "cut";
    }
    if (rows.isEmpty() || rows.count(rows.first()) != rows.size())
        return "cut";
    const QString tag = rows.first();
    const int expected = letter == u'U' ? Bookings(tag) : 1;
    return rows.size() == expected ? tag : "cut";
}

// The tags of a year's four tables, "O P R U".
inline QString Tags(const QString& folder, const QString& fnr, int year) {
    QStringList tags;
    for (QChar letter : kLetters)
        tags << Tag(YearTable(folder, fnr, year, letter), letter);
    return tags.join(' ');
}

// Four times the tag, as Tags answers for a year wholly of it.
inline QString Same(const QString& tag) {
    return QStringList(4, tag).join(' ');
}

} // namespace taggedyears
