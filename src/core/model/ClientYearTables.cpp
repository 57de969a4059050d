/*
 * Names, creates and indexes the yearly table files of a client, and hands out names for temporary
 * tables. A new year passes from CreateYearTables through CreateMissingYearTables and TNewTables
 * to CreateFilledTable, which builds each table under a private name, fills it and only then
 * publishes it under its real one. TNewTables remembers what it made, so a failure part-way can be
 * undone without touching tables that were there before. The index functions need exclusive use of
 * a table file, so a table object has to be closed before they work on its file.
 */
#include "core/model/ClientYearTables.h"

#include "platform/base/AppException.h"
#include "platform/base/FileStore.h"
#include "platform/base/ScopeGuard.h"
#include "platform/system/Clock.h"

#include "core/model/MandRec.h"
#include "core/model/PathRec.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/Money.h"
#include "platform/db/CdxIndex.h"
#include "platform/db/Connection.h"
#include "platform/db/DbfFile.h"
#include "platform/db/DbfVTab.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/Table.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// The %s takes the bare file name, filled in by CreateTableFmt. The default rows further down name
// their columns, so renaming or dropping one here means changing those texts too.
const char* const kCreateBelegart = "CREATE TABLE \"%s\"(BBA         char( 2), ABE_LANG    char(40), AART    "
                                    "    logical, ACO         logical, "
                                    "ASALDO      logical, ANR         char( 6), ABR         numeric(15,2), "
                                    "ABR_H       numeric(15,2), ASA_A       "
                                    "numeric(15,2), ASA_H       numeric(15,2), AFWC        char( 3), AM1     "
                                    "    char( 1), SREC        numeric( "
                                    "5,0))";

// GNR has three characters and holds right-aligned numbers such as '  1'; comparisons of group
// numbers as text depend on that width.
const char* const kCreateGliederung =
    "CREATE TABLE \"%s\"(GNR         char( 3), GBE         char(40), GART        char( 1), GAUS        "
    "numeric(15,2), GEIN        numeric(15,2), GEJ         logical, SDEL        logical, SREC        "
    "numeric( 5,0))";

// GNR refers to a row of the table above and has the same width, so the padded values match.
const char* const kCreateKonten = "CREATE TABLE \"%s\"(KNR         char( 4), KBE         char(40), KART      "
                                  "  char( 1), KMS         char( 1), "
                                  "KSZ         char( 1), KVS         char( 1), KEA         char( 1), GNR     "
                                  "    char( 3), KKZ         char( 4), "
                                  "KBR         numeric(15,2), KNE         numeric(15,2), KST         "
                                  "numeric(15,2), KBR_H       numeric(15,2), "
                                  "KNE_H       numeric(15,2), KST_H       numeric(15,2), KTE         "
                                  "char(30), KBR_VOR     numeric(15,2), KM1    "
                                  "     char( 1), KM2         char( 1), KKU         logical, KL1         "
                                  "logical, KL2         logical, KL3       "
                                  "  logical, SDEL        logical, SREC        numeric( 5,0))";

// No default rows belong to this table. BDA is the date by which the period chooser groups the
// bookings, and a row without it appears in no period.
const char* const kCreateBuchungen =
    "CREATE TABLE \"%s\" (JAHR          char( 4), KNR           char( 4), BBA           char( 2), BZZ        "
    "   "
    "char( 1), BBN           char( 4), BDA           date, BBD           date, BMO           char( 2), CHRON "
    "     "
    "   char(12), BTE           char(30), BTE_2         char(30), BBR           numeric(15,2), BST           "
    "numeric(15,4), BST_1         numeric(15,4), BNE           numeric(15,2), BBR_H1        numeric(15,2), "
    "BBR_H2 "
    "       numeric(15,2), BBR_SPL       numeric(15,2), BSA           numeric(15,2), KMS           char( 1), "
    "PROZ "
    "         numeric( 6,2), BSZ           char( 1), BMZ           char( 1), BEA           char( 1), BART    "
    "    "
    "  char( 1), BFWC          char( 3), BMM           char( 1), UID           char(14), REC           "
    "numeric( "
    "5,0), REC_NO        numeric( 6,0), BM1           numeric( 2,0), BM2           numeric( 1,0), BM3        "
    "   "
    "numeric( 1,0))";

namespace {

constexpr int kFirstYear = 1980;

// Number and year are checked first, so no name is built from bad input. The century becomes a
// letter: 2024 gives 20 + 69 = 89, 'Y', and 1998 gives 88, 'X'. The two-digit year is padded, so
// 2005 ends up as "Y05" in front of the table letter.
QString BuildYearFileName(QChar prefix, const QString& fnr, int year, QChar letter) {
    if (!IsValidFNr(fnr))
        RaiseError("Ungültige Mandantennummer");
    CheckYear(year);
    const QChar century(year / 100 + 69);
    return QString("%1%2%3%4%5.DBF")
        .arg(prefix)
        .arg(fnr)
        .arg(century)
        .arg(year % 100, 2, 10, QChar('0'))
        .arg(letter);
}

} // namespace

// A clock set before 1980 is refused here, because the year would otherwise serve as the upper
// limit in CheckYear and as the year of newly created tables.
int GetSystemYear() {
    const int year = sys::Today().year();
    if (year < kFirstYear)
        RaiseError(QString("Ungültige System-Jahr '%1'").arg(year));
    return year;
}

// Accepts 1980 up to the year after the current one, so that next year's tables can be named in
// advance: in 2024 the last valid year is 2025. A bad year raises; false is never returned.
bool CheckYear(int year) {
    if (year < kFirstYear || year > GetSystemYear() + 1)
        RaiseError(QString("Ungültige Jahr '%1'").arg(year));
    return true;
}

QString BuildClientYearFileName(const QString& fnr, int year, QChar letter) {
    return BuildYearFileName('A', fnr, year, letter);
}

// Differs from the client tables only in the first letter, so both kinds can share a folder
// without their names colliding.
QString BuildAssetYearFileName(const QString& fnr, int year, QChar letter) {
    return BuildYearFileName('F', fnr, year, letter);
}

// Only the first four characters count: " 2024/25" gives "2024", while "24" raises. The form alone
// is tested, so "1000" passes; the range is the business of CheckYear.
QString CheckYearStr(const QString& text) {
    const QString y = text.trimmed().left(4);
    static const QRegularExpression mask("^[1-2][0-9]{3}$");
    if (!mask.match(y).hasMatch())
        RaiseError("Ungültige Jahr");
    return y;
}

int StrToYear(const QString& text) {
    return CheckYearStr(text).toInt();
}

// Built once and kept, so each call in this process gets the same name. The workstation and
// process number keep other processes apart, and TempTableOwner reads both back out of the name.
QString TempTableName() {
    static const QString name =
        QString("_TMP_%1_%2.DBF").arg(TempTableHost()).arg(QCoreApplication::applicationPid());
    return name;
}

QString TempTableHost() {
    return store::WorkstationTag();
}

// Undoes TempTableName: "_TMP_PC1_4711.DBF" gives host "PC1" and process 4711. The pattern stops
// at the dot, so files beside the table with another extension are recognised too. The host part
// takes no underscore, which keeps the split between the two clear.
std::optional<TTempTableOwner> TempTableOwner(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^_TMP_([A-Za-z0-9-]*)_(\\d+)\\."),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return std::nullopt;
    return TTempTableOwner{m.captured(1), m.captured(2).toLongLong()};
}

// Returns a bare name without the folder. The empty file without extension that reserves the name
// stays behind on success, and the table itself is not created here.
QString GetTempName(const QString& folder) {
    QString dir = folder.isEmpty() ? PathRec.TempDir : folder;
    if (!dir.endsWith('/'))
        dir += '/';
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString stem = QStringLiteral("$$") + store::PrivateTag();
        const QByteArray reservation = QFile::encodeName(dir + stem);
        // O_EXCL makes test and creation one step, so two programs cannot both get the same name.
        // A name already taken leads to another attempt; other errors, such as a missing folder,
        // would only repeat and raise at once.
        const int fd = ::open(reservation.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            RaiseError(QString("Temporäre Datei in '%1' kann nicht angelegt werden").arg(dir));
        }
        ::close(fd);
        if (QFileInfo::exists(dir + stem + ".DBF"))
            continue; // a leftover table: keep the reservation and try another name
        return stem + ".DBF";
    }
    RaiseError(QString("Temporäre Datei in '%1' kann nicht angelegt werden").arg(dir));
}

namespace {

// Keeps the closing '/'. A name without a folder gives an empty text, since lastIndexOf returns -1
// and left(0) is left.
QString FolderOfFile(const QString& file) {
    QString p = file;
    p.replace('\\', '/');
    return p.left(p.lastIndexOf('/') + 1);
}

// An existing file of that name, whatever the case of its spelling.
bool Exists(const QString& file) {
    return QFileInfo::exists(sys::FindPathNoCase(file));
}

} // namespace

// The result says whether the table exists at the end, not whether it was created: without
// deleteFirst a table already there is left as it is and gives true.
bool CreateTableFmt(const QString& file, const QString& createFormat, bool deleteFirst) {
    InstallIndexTags(); // a new year table gets its index file at once
    db::Connection conn(FolderOfFile(file));
    // The engine drops a table only under exclusive use, so nobody else's table is ever replaced.
    if (deleteFirst)
        conn.Execute("DROP TABLE IF EXISTS " + db::QuoteSqlName(BareName(file)));
    // Asked after the drop, so this one test serves both cases: a table just dropped is created
    // anew, one that was kept is not.
    if (!Exists(file))
        conn.Execute(txt::Format(createFormat, {BareName(file)}));
    return Exists(file);
}

bool RecreateTableFmt(const QString& file, const QString& createFormat) {
    return CreateTableFmt(file, createFormat, true);
}

// Others never see a table that is only partly filled, as it gets its real name last. An existing
// table gives false and is not touched. An exception from `fill` leaves before the publishing, so
// nothing appears under the real name.
bool CreateFilledTable(const QString& file, const QString& createFormat,
                       const std::function<void(const QString& file)>& fill) {
    InstallIndexTags();
    if (Exists(file))
        return false;
    const QString folder = FolderOfFile(file);
    // a private name: what a killed run leaves is known as its own
    const store::PrivateHold hold(sys::FindPathNoCase(folder));
    const QString built = sys::FindPathNoCase(folder) + QStringLiteral("$$") + store::PrivateTag() + ".DBF";
    // Removes the private name on each way out, by return or by exception; where it no longer
    // exists the call has no effect.
    const ScopeGuard cleanup([&built] { QFile::remove(built); });
    const store::ShownAs shown(built, file);
    if (!CreateTableFmt(built, createFormat, false))
        return false;
    if (fill)
        fill(built);
    return db::DbfFile::Publish(built, file);
}

// Closed first because dropping needs exclusive use, which the object's own open file would
// prevent. It stays closed afterwards.
bool CreateDataSetTable(db::Table& table, const QString& createFormat, bool deleteFirst) {
    table.Close();
    return CreateTableFmt(table.path(), createFormat, deleteFirst);
}

// Only tables made by this call are noted, so Remove cannot reach one that was there before. False
// means that nothing was added to the list.
bool TNewTables::Create(const QString& file, const QString& createFormat,
                        const std::function<void(const QString& file)>& fill) {
    // Has to be read before the creation: in the catch block it tells a table that this call
    // brought into being from one that already existed.
    const bool existed = QFileInfo::exists(sys::FindPathNoCase(file));
    try {
        if (!CreateFilledTable(file, createFormat, fill))
            return false;
    } catch (const AppException&) {
        // named, but its folder not synced: it goes with the others
        if (!existed && QFileInfo::exists(sys::FindPathNoCase(file)))
            made_ << sys::FindPathNoCase(file);
        throw;
    }
    made_ << sys::FindPathNoCase(file);
    return true;
}

// Carries on after a failure, so that one locked file does not keep the others in place. Each
// failure becomes a line with path and reason, and an empty result means all went well. The list
// is emptied in either case, so a second call does nothing.
QString TNewTables::Remove() {
    QStringList failed;
    for (const QString& path : std::as_const(made_)) {
        try {
            DeleteIndexFiles(path);
            if (QFileInfo::exists(path) && !QFile::remove(path))
                RaiseError(QStringLiteral("nicht gelöscht"));
        } catch (const AppException& e) {
            failed << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), e.message());
        }
    }
    made_.clear();
    return failed.join(QLatin1Char('\n'));
}

namespace {

// The value texts of the default rows of a new year.
QStringList SystemBelegartValues(const QString& currency) {
    return {txt::Format("(BBA,ABE_LANG,AART,ACO,ASALDO,ANR,ABR,ABR_H,ASA_A,ASA_H,AFWC,AM1,SREC) VALUES "
                        "('AA','Automatische Buchungen',False,False,False,'      ',0.00,0.00,0.00,0.00,"
                        "'%s',' ',0)",
                        {currency})};
}

// These numbers do not exceed '  9', so GetGliedCount leaves them out of the user's groups.
// Converted from UTF-8 because of the umlaut in the first row.
QStringList SystemGliederungValues() {
    QStringList values;
    for (const char* v : {"(gnr,gbe,gart,gaus,gein,gej,sdel,srec) VALUES ('  0','keine Gliederung "
                          "möglich','0',0.00,0.00,True,False,0)",
                          "(gnr,gbe,gart,gaus,gein,gej,sdel,srec) VALUES ('  1','EINNAHMEN              "
                          " ','E',0.00,0.00,True,False,0)",
                          "(gnr,gbe,gart,gaus,gein,gej,sdel,srec) VALUES ('  2','AUSGABEN               "
                          " ','A',0.00,0.00,True,False,0)"})
        values << QString::fromUtf8(v);
    return values;
}

// The rows refer to the groups '  2' and '  0' from SystemGliederungValues. In a new year the
// group table is therefore created before this one.
QStringList SystemKontenValues() {
    QStringList values;
    for (const char* v : {"(knr,kbe,kvs,kea,gnr,kkz,kart,kbr,kne,kst,kbr_vor,km2,sdel,srec) VALUES "
                          "('9991','Splittbuchung        "
                          "         ','0','5','  2','   0','A',0.00,0.00,0.00,0.00,  'A',True,0)",
                          "(knr,kbe,kvs,kea,gnr,kkz,kart,kbr,kne,kst,kbr_vor,km2,sdel,srec) VALUES "
                          "('9997','Bezahlte Vorsteuer "
                          "Investition','0','5','  2','9233','A',0.00,0.00,0.00,0.00,  ' ',True,0)",
                          "(knr,kbe,kvs,kea,gnr,kkz,kart,kbr,kne,kst,kbr_vor,km2,sdel,srec) VALUES "
                          "('9998','Bezahlte Umsatzsteuer"
                          "         ','0','5','  2','9233','A',0.00,0.00,0.00,0.00,  'A',True,0)",
                          "(knr,kbe,kvs,kea,gnr,kkz,kart,kbr,kne,kst,kbr_vor,km2,sdel,srec) VALUES "
                          "('9999','Verrechnung Kassa/Bank"
                          "        ','0','5','  0','   0','P',0.00,0.00,0.00,0.00,  'A',True,0)"})
        values << QString::fromUtf8(v);
    return values;
}

void InsertEach(const QString& file, const QStringList& values) {
    for (const QString& v : values)
        SqlInsertFile(file, v);
}

// The rows into a table being built: a row refused refuses the table.
std::function<void(const QString& file)> FillWith(const QStringList& values) {
    // The list is captured by value, since the function is called after the caller's temporary
    // list is gone. An exception from Execute passes through CreateFilledTable, which then drops
    // the table being built.
    return [values](const QString& file) {
        const auto conn = CreateAdsConnection(file);
        for (const QString& v : values)
            conn->Execute(QStringLiteral("INSERT INTO \"%1\" %2").arg(BareName(file), v));
    };
}

} // namespace

// This and the next two functions write the default rows straight into a table under its real
// name, unlike the fill functions used for a new year.
void InsertSystemBelegart(const QString& file, const QString& currency) {
    InsertEach(file, SystemBelegartValues(currency));
}

void InsertSystemGliederung(const QString& file) {
    InsertEach(file, SystemGliederungValues());
}

void InsertSystemKonten(const QString& file) {
    InsertEach(file, SystemKontenValues());
}

// Makes whichever of the four tables are missing, or none at all: on an error the ones added by
// this call are removed again.
void CreateMissingYearTables(const QString& folder, const QString& fnr, int year, const QString& currency) {
    if (fnr.trimmed().isEmpty())
        RaiseError("Kein Mandant gewählt");
    QString dir = folder;
    dir.replace('\\', '/');
    if (!dir.endsWith('/'))
        dir += '/';
    const auto path = [&](char16_t letter) {
        return dir + BuildClientYearFileName(fnr, year, QChar(letter));
    };
    // Existing tables are never touched and never get default rows; the bookings come last, as a year
    // counts only once they are there.
    TNewTables made;
    try {
        // A false result is no error here: the table was there already and the next one has its
        // turn.
        made.Create(path(u'P'), kCreateGliederung, FillWith(SystemGliederungValues()));
        made.Create(path(u'O'), kCreateKonten, FillWith(SystemKontenValues()));
        made.Create(path(u'R'), kCreateBelegart, FillWith(SystemBelegartValues(currency)));
        made.Create(path(u'U'), kCreateBuchungen);
    } catch (const AppException& e) {
        const QString undo = made.Remove();
        // The number and the message go in with one two-argument call, so a "%1" or "%2" inside
        // the error text is not taken for a placeholder.
        QString text = QStringLiteral("Das Jahr %1 des Mandanten %2 wurde nicht angelegt.\n%3")
                           .arg(year)
                           .arg(fnr, e.message());
        if (!undo.isEmpty())
            text += QStringLiteral("\n\nNicht entfernt:\n") + undo;
        // The error keeps its original kind, so a caller that tells kinds apart still can; only
        // the text is widened.
        RaiseError(e.kind(), text);
    }
}

bool CreateYearTables(const QString& folder, const QString& fnr, int year) {
    CreateMissingYearTables(folder, fnr, year, CurrencyOfYear(year));
    QString dir = folder;
    dir.replace('\\', '/');
    if (!dir.endsWith('/'))
        dir += '/';
    // Looks at the disk instead of counting creations, so a year completed from tables partly
    // there before also gives true.
    for (const char16_t letter : {u'R', u'P', u'O', u'U'})
        if (!Exists(dir + BuildClientYearFileName(fnr, year, QChar(letter))))
            return false;
    return true;
}

void DeleteIndexTags(const QString& file) {
    const QString path = sys::FindPathNoCase(file);
    if (!QFileInfo::exists(path))
        return;
    auto dbf = db::DbfFile::Open(path, db::OpenMode::Exclusive);
    // Only the lowest bit is cleared and the others stay as they were: 0x03 becomes 0x02.
    dbf->SetTableFlags(dbf->tableFlags() & ~uint8_t(0x01));
    // Closes the file and so ends the exclusive use before its index files are deleted.
    dbf.reset();
    DeleteIndexFiles(path);
}

void DeleteIndexFiles(const QString& file) {
    const QString path = sys::FindPathNoCase(file);
    const QString suffix = QFileInfo(path).suffix();
    // The stem keeps its dot, so an extension can be added directly: "T.DBF" gives "T.", and a
    // name without extension gets the dot here.
    const QString stem = suffix.isEmpty() ? path + u'.' : path.left(path.size() - suffix.size());
    for (const char* ext : {"CDX", "MDX", "cdx", "mdx"}) {
        const QString index = sys::FindPathNoCase(stem + ext);
        if (QFileInfo::exists(index))
            QFile::remove(index);
    }
}

// Other files, such as temporary tables, keep their index files and flags.
void DropFileIndexes(const QString& file) {
    if (IsClientYearFile(file) || IsAssetYearFile(file))
        DeleteIndexTags(file);
}

void DropTableIndexes(db::Table& table) {
    table.Close();
    DropFileIndexes(table.path());
}

// Files that are not year tables, or do not exist, are passed over silently. The tags are
// installed before the rebuild, as when a table is created, and the exclusive handle closes at the
// end of the last statement.
void RebuildIndexFile(const QString& file) {
    if (!IsClientYearFile(file) && !IsAssetYearFile(file))
        return;
    const QString path = sys::FindPathNoCase(file);
    if (!QFileInfo::exists(path))
        return;
    InstallIndexTags();
    db::DbfFile::Open(path, db::OpenMode::Exclusive)->RebuildIndex();
}

// The table must be closed for the exclusive rebuild and is reopened afterwards if it was open,
// also when the rebuild raises.
void RebuildIndex(db::Table& table) {
    const bool wasOpen = table.active();
    const ScopeGuard reopen([&table, wasOpen] {
        if (wasOpen && !table.active()) {
            // The guard may run while another exception is on its way, and a second one leaving it
            // would end the program. A failed reopening is therefore swallowed, and the caller
            // finds the table closed.
            try {
                table.Open();
            } catch (const AppException&) {
            }
        }
    });
    table.Close();
    RebuildIndexFile(table.path());
}

// The name is the same throughout the process, so there is one such table per folder, and a
// further call drops the earlier one with its rows. An object still open on it has to be closed
// first. `table` is replaced even when the result is false.
bool CreateTempTable(db::Connection& connection, const QString& createFormat,
                     std::unique_ptr<db::Table>& table) {
    QString folder = connection.folder();
    if (!folder.endsWith('/'))
        folder += '/';
    const QString file = folder + TempTableName();
    const bool ok = RecreateTableFmt(file, createFormat);
    table = std::make_unique<db::Table>(file);
    return ok;
}
