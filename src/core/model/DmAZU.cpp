/*
 * Holds the program's single data module: the data folder, the connection on it and the client
 * master table, whose row for the current client is loaded into Mand. DataModuleCreate or
 * OpenDataFolder sets PathDat and connects; SelectMand then sets FNr and opens the table, and
 * opening ends in LoadCurrentMand. PathDat has to be known before a client is selected. The tax
 * office texts read Mand as the last load left it.
 */
#include "core/model/DmAZU.h"

#include "core/model/ClientYearTables.h"
#include "core/model/ListFiles.h"
#include "core/model/PathRec.h"
#include "core/model/RegIni.h"
#include "core/model/SqlHelpers.h"
#include "core/model/TextUtils.h"
#include "platform/base/AppException.h"
#include "platform/db/Connection.h"
#include "platform/db/DbfFile.h"
#include "platform/db/Table.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/MessageService.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A folder as the program keeps it: '/' separators and a trailing '/'; empty stays empty.
QString NormalFolder(const QString& folder) {
    QString f = folder;
    f.replace('\\', '/');
    return IncludeSlash(f);
}

bool FileExists(const QString& file) {
    return QFileInfo::exists(sys::FindPathNoCase(file));
}

// Null until CreateDmAZU or CreateDmAZUOn fills it, and null again after FreeDmAZU.
std::unique_ptr<TDmAZU>& Instance() {
    static std::unique_ptr<TDmAZU> instance;
    return instance;
}

} // namespace

// The table object exists from the start, so the other methods use it without a null check; the
// connection stays null until Connect.
TDmAZU::TDmAZU() : tbY_(std::make_unique<db::Table>()) {}

// Defined here because the header only declares db::Connection and db::Table, and unique_ptr needs
// the complete types to delete them.
TDmAZU::~TDmAZU() = default;

void TDmAZU::DataModuleCreate() {
    QString path =
        ReadRegValue(RegCurrentUser, GetRegKey(), QStringLiteral("Path_Dat"), QString()).toString();
    if (path.isEmpty())
        path = ReadParamIni(QStringLiteral("Path_Dat"), PathRec.ProgDir, QStringLiteral("ZARN.INI"), true)
                   .toString();
    path.replace('\\', '/');
    // The letters may stand anywhere in the path, in either case: "D:/azu/" stays as it is,
    // "D:/Daten" becomes "D:/Daten/AZU/".
    if (!path.toUpper().contains(QLatin1String("AZU"))) {
        if (!path.endsWith('/'))
            path += '/';
        path += QLatin1String("AZU/");
    }
    path = NormalFolder(path);
    // The spelling found on disk is kept instead of the configured one, because later file names
    // are built by appending to PathDat.
    const QString onDisk = NormalFolder(sys::FindPathNoCase(path));
    if (QFileInfo(onDisk).isDir()) {
        PathDat = onDisk;
        OpenDataFolder(onDisk);
    } else {
        PathDat.clear();
    }
    // Only the number is taken over; Mand stays unfilled until the master table is opened.
    FNr =
        ReadRegValue(RegCurrentUser, GetRegKey(), QStringLiteral("use_Fnr"), QStringLiteral("0")).toString();
}

// The folder must end with '/', as the file name is appended directly. The table is closed first
// because it may still be open on the previous folder; opening it again is left to
// OpenMasterTable.
void TDmAZU::Connect(const QString& folder) {
    tbY_->Close();
    connY_ = CreateAdsConnection(folder);
    tbY_->SetPath(folder + QLatin1String(kMandantFileName));
}

void TDmAZU::OpenDataFolder(const QString& folder) {
    const QString f = NormalFolder(folder);
    if (f.isEmpty())
        return;
    // For the folder already connected, the connection and an open table are left alone.
    if (!connY_ || GetConnectPath() != f) {
        PathDat = f;
        Connect(f);
    }
    // Another workstation may make the table at the same moment: the one it made counts as made.
    const QString file = f + QLatin1String(kMandantFileName);
    if (!FileExists(file))
        CreateFilledTable(file, QString::fromLatin1(kCreateMandant));
}

// Connects on first use. The reference holds only until the next Connect, which replaces the
// connection; OpenMasterTable does that whenever it finds the table closed.
db::Connection& TDmAZU::ConnY() {
    if (!connY_) {
        if (PathDat.isEmpty())
            RaiseError(QStringLiteral("Kein Datenverzeichnis vorhanden"));
        Connect(PathDat);
    }
    return *connY_;
}

QString TDmAZU::GetConnectPath() const {
    return connY_ ? NormalFolder(connY_->folder()) : PathDat;
}

QString TDmAZU::GetMasterFileName() const {
    return GetConnectPath() + QLatin1String(kMandantFileName);
}

void TDmAZU::SelectMand(const QString& fnr) {
    if (fnr.isEmpty())
        return;
    // The number names a folder below the data folder: nothing else may get that far.
    if (!IsValidFNr(fnr))
        RaiseError(QStringLiteral("Ungültige Mandantennummer"));
    if (PathDat.isEmpty())
        RaiseError(QStringLiteral("Kein Datenverzeichnis vorhanden"));
    if (fnr != FNr) {
        FNr = fnr;
        // Makes the client's folder when it is missing; an existing one is left as it is.
        QDir().mkpath(PathDat + FNr);
        // OpenMasterTable returns at once on an open table, so without closing it first the new
        // client's row would not be loaded.
        CloseMasterTable();
        OpenMasterTable();
        // Written after the load, so an exception while opening leaves the remembered number as it
        // was.
        WriteRegValue(RegCurrentUser, GetRegKey(), QStringLiteral("use_Fnr"), FNr);
    } else {
        CloseMasterTable();
    }
    // Does the reload for a client that was current already; after the first branch it returns at
    // once if the table is still open.
    OpenMasterTable();
}

void TDmAZU::OpenMasterTable() {
    if (tbY_->active())
        return;
    Connect(PathDat);
    tbY_->Open();
    LoadCurrentMand();
}

void TDmAZU::CloseMasterTable() {
    tbY_->Close();
}

bool TDmAZU::MasterTableOpen() const {
    return tbY_->active();
}

// Changes the file only: Mand keeps its old values until LoadCurrentMand runs. The caller quotes
// the values in the set text; only FNr is quoted here.
void TDmAZU::UpdateMand(const QString& setText) {
    SqlUpdateFile(PathDat + QLatin1String(kMandantFileName), setText,
                  QStringLiteral("(fnr = %1)").arg(SqlQuote(FNr)));
}

void TDmAZU::LoadCurrentMand() {
    // "0" is the number of no client.
    if (FNr.isEmpty() || FNr == QLatin1String("0"))
        return;
    // The layout is compared before the row is read, because LoadMandRec is meant to run on a
    // table of the expected signature.
    if (GetFileSignature(PathDat + QLatin1String(kMandantFileName)) != kSignatureMandant) {
        const ui::Button answer = ui::ShowMessage(
            {ui::MsgType::Error,
             QStringLiteral("Vorher 'Stammdaten -> Mandantenstamm aktualisieren' durchführen"),
             QStringLiteral("Stammdaten aktualisieren"), ui::BtnYes | ui::BtnNo, ui::BtnNone, std::nullopt});
        if (answer != ui::BtnYes)
            return;
        if (masterUpdate_)
            masterUpdate_();
    }
    LoadMandRec(PathDat, FNr, true, Mand);
}

int TDmAZU::GetFileSignature(const QString& fileName) {
    return db::DbfFile::Open(fileName)->signature();
}

int TDmAZU::GetTableSignature(const db::Table& table) {
    // An open table answers from the file it already holds; for a closed one the file is opened by
    // its path.
    if (table.active())
        return table.file().signature();
    return GetFileSignature(table.path());
}

int TDmAZU::GetMasterSignature() const {
    return GetFileSignature(GetMasterFileName());
}

bool TDmAZU::CheckSignature(const db::Table& table, int expected) {
    return GetTableSignature(table) == expected;
}

int TDmAZU::GetMandCount() const {
    const QString file = GetMasterFileName();
    if (GetConnectPath().isEmpty() || !FileExists(file))
        return 0;
    // A table object of its own, so that counting neither opens nor closes tbY_ and does not
    // reload Mand.
    db::Table table(file);
    table.Open(db::OpenMode::Shared, true);
    return table.RecordCount();
}

bool TDmAZU::NoFinanzamt() const {
    return Mand.FI_AMT.trimmed().isEmpty();
}

QString TDmAZU::GetStNrText() const {
    if (NoFinanzamt())
        return {};
    return txt::Format(QStringLiteral("%s  %s"), {Mand.FI_NR, Mand.STNR});
}

QString TDmAZU::GetFinanzamtText(int fiscalYear) const {
    if (NoFinanzamt())
        return {};
    return txt::Format(fiscalYear < 2020 ? QStringLiteral("Finanzamt %s") : QStringLiteral("Dienstst. %s"),
                       {Mand.FI_AMT});
}

QString TDmAZU::GetFinanzamtIBAN(const QString& nr) const {
    QStringList lines;
    LoadListFile(QStringLiteral("Finanz1.TXT"), lines);
    QString iban;
    for (const QString& line : lines) {
        if (line.left(2) != nr)
            continue;
        // A line without "#" names no account.
        const int hash = line.indexOf('#');
        if (hash < 0)
            continue;
        // For office "03" the line "03 Text#AT12 " gives "AT12". The loop goes on, so a later line
        // of the same office replaces the result, even with nothing behind its "#".
        iban = line.mid(hash + 1, 100).trimmed();
    }
    return iban;
}

void TDmAZU::UpdateUStCodeFile() {
    const QString file = PathDat + QStringLiteral("AZUSTZ.DBF");
    const QString onDisk = sys::FindPathNoCase(file);
    if (!QFileInfo::exists(onDisk)) {
        ui::ShowErrorBox(txt::Format(QStringLiteral("Datei '%s' nicht vorhanden"), {file}));
        return;
    }
    {
        // The table object lives only in this block and is gone before the message below waits for
        // the user.
        db::Table table(onDisk);
        table.Open();
        for (table.First(); !table.Eof(); table.Next()) {
            // Code "6" of the beverage tax (NUM 2) is another code: its rate stays.
            if (table.AsInteger(QStringLiteral("NUM")) != 1 ||
                table.AsString(QStringLiteral("WAHL")) != QLatin1String("6") ||
                table.AsFloat(QStringLiteral("PROZ")) != 0.0)
                continue;
            // A row that gets here has rate 0 and leaves with 13, so a second run changes nothing
            // more and a rate other than 0 is kept.
            table.Edit();
            table.SetFieldValue(QStringLiteral("PROZ"), 13.0);
            table.SetFieldValue(QStringLiteral("ZBE"), QStringLiteral("  Code '6'  Umsatz  : 13,00%"));
            table.Post();
        }
    }
    ui::ShowInfoBox(txt::Format(QStringLiteral("USt-Code-Datei '%s' wurde aktualisiert"), {onDisk}));
}

TDmAZU& CreateDmAZU() {
    // The instance is in place before DataModuleCreate runs, so code called from there can already
    // use DmAZU(). References to an earlier instance are dead from here on.
    Instance() = std::make_unique<TDmAZU>();
    Instance()->DataModuleCreate();
    return *Instance();
}

TDmAZU& CreateDmAZUOn(const QString& folder) {
    Instance() = std::make_unique<TDmAZU>();
    // "0" stands for no client, so opening the master table loads no row until SelectMand is
    // called.
    Instance()->FNr = QStringLiteral("0");
    Instance()->OpenDataFolder(folder);
    return *Instance();
}

TDmAZU& DmAZU() {
    if (!Instance())
        RaiseError(QStringLiteral("Datenmodul nicht angelegt"));
    return *Instance();
}

bool DmAZUExists() {
    return Instance() != nullptr;
}

void FreeDmAZU() {
    Instance().reset();
}
