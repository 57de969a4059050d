#include "yearend/Reorg.h"

#include "bookkeeping/SumsMark.h"
#include "core/model/ClientYearTables.h"
#include "core/model/CodeSets.h"
#include "core/model/CountTexts.h"
#include "core/model/TextUtils.h"
#include "core/model/VersionCheck.h"
#include "platform/base/AppException.h"
#include "platform/base/Money.h"
#include "platform/base/ScopeGuard.h"
#include "platform/db/DbfFile.h"
#include "platform/db/RecordScan.h"
#include "platform/db/TableReplace.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/MessageService.h"
#include "yearend/FActY.h"
#include "yearend/TableRepair.h"
#include "yearend/TableStructure.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <cerrno>
#include <csignal>
#include <unistd.h>
#include <utility>

namespace {

constexpr int kRemovedListed = 20; // removed rows named in the message; the rest are counted

QString Text(const QVariant& v) {
    return v.isNull() ? QString() : v.toString();
}

QChar First(const QVariant& v) {
    const QString t = Text(v);
    for (const QChar c : t)
        if (c != u' ')
            return c;
    return {};
}

int Int(const QVariant& v) {
    bool ok = false;
    const QString t = Text(v).trimmed();
    const int n = t.toInt(&ok);
    if (ok)
        return n;
    const double d = t.toDouble(&ok);
    return ok ? int(d) : 0;
}

Money Amount(const QVariant& v) {
    if (v.isNull())
        return Money();
    if (v.typeId() == QMetaType::QString)
        return Money::TryFromDecimalText(v.toString().trimmed()).value_or(Money());
    return Money::FromDouble(v.toDouble());
}

QVariant AmountValue(Money m) {
    return m.ToDecimalText(Money::kScaleDigits);
}

QString Right(int n, int width) {
    return QStringLiteral("%1").arg(n, width);
}

QString YearCurrency(int year) {
    return year > 2001 ? QStringLiteral("EUR") : QStringLiteral("ATS");
}

bool IsBlank(const QVariant& v) {
    return v.isNull() || Text(v).trimmed().isEmpty();
}

// The question of a missing account or booking type: the text's part before its first "-", a blank line,
// the part after it, a blank line, the question.
QString MissingQuestion(const QString& text, const QString& question) {
    const qsizetype dash = text.indexOf(u'-');
    return text.left(dash) + QStringLiteral("\r\n\r\n") + text.mid(dash + 1) + QStringLiteral("\r\n\r\n") +
           question;
}

// An account of the year as the pass needs it, with the sums it adds.
struct TPassAccount {
    uint32_t recno = 0;
    QString KART, KMS, KEA, KVS;
    Money BBR, BNE, BST;
    int count = 0;
    QString KTE;
    bool textSet = false;
};

// A booking type of the year with the balance it adds.
struct TPassType {
    uint32_t recno = 0;
    QString AFWC;
    Money opening; // ASA_A: the repair set ABR to it
    Money net;
    int count = 0;
};

// The key tables of a year, open exclusively for the pass.
class TKeyTables {
public:
    TKeyTables(const QString& konto, const QString& beleg)
        : konto_(db::DbfFile::Open(konto, db::OpenMode::Exclusive)),
          beleg_(db::DbfFile::Open(beleg, db::OpenMode::Exclusive)) {
        db::RecordScan k(*konto_);
        const int knr = k.Field("KNR"), kart = k.Field("KART"), kms = k.Field("KMS"), kea = k.Field("KEA"),
                  kvs = k.Field("KVS");
        for (k.Start(); k.Next();) {
            TPassAccount a;
            a.recno = k.recno();
            a.KART = Text(konto_->Value(k.record(), kart));
            a.KMS = Text(konto_->Value(k.record(), kms));
            a.KEA = Text(konto_->Value(k.record(), kea));
            a.KVS = Text(konto_->Value(k.record(), kvs));
            accounts_.insert(Text(konto_->Value(k.record(), knr)), a);
        }
        db::RecordScan r(*beleg_);
        const int bba = r.Field("BBA"), afwc = r.Field("AFWC"), asa = r.Field("ASA_A");
        for (r.Start(); r.Next();) {
            TPassType t;
            t.recno = r.recno();
            t.AFWC = Text(beleg_->Value(r.record(), afwc));
            t.opening = r.Amount(asa);
            types_.insert(Text(beleg_->Value(r.record(), bba)), t);
        }
    }

    TPassAccount* Account(const QString& knr) {
        const auto it = accounts_.find(knr);
        return it == accounts_.end() ? nullptr : &it.value();
    }
    TPassType* Type(const QString& bba) {
        const auto it = types_.find(bba);
        return it == types_.end() ? nullptr : &it.value();
    }

    // A missing account made from its booking.
    void CreateAccount(const QString& knr, const QString& bart, const QString& kms, const QString& bsz,
                       const QString& bea) {
        std::vector<QVariant> values(konto_->fields().size());
        const auto set = [&](const char* name, const QVariant& v) {
            const int f = konto_->FieldIndex(QLatin1String(name));
            if (f < 0)
                RaiseError(
                    QStringLiteral("Das Feld %1 fehlt in '%2'.").arg(QLatin1String(name), konto_->path()));
            values[size_t(f)] = v;
        };
        set("KNR", knr);
        set("KBE", QStringLiteral("Fehlendes Konto"));
        set("KART", bart);
        for (const char* sum : {"KBR", "KBR_H", "KBR_VOR", "KNE", "KNE_H", "KST", "KST_H"})
            set(sum, 0);
        set("KMS", kms);
        set("KSZ", bsz);
        set("KVS", QStringLiteral("0"));
        set("KEA", bea);
        if (bart == QLatin1String("E") || bart == QLatin1String("A")) {
            set("GNR", bart == QLatin1String("E") ? QStringLiteral("  1") : QStringLiteral("  2"));
            set("KKZ", QStringLiteral("   0"));
        }
        for (const char* flag : {"KKU", "KL1", "KL2", "KL3", "SDEL"})
            set(flag, false);
        set("SREC", 0);
        TPassAccount a;
        a.recno = konto_->Append(values);
        a.KART = bart;
        a.KMS = kms;
        a.KEA = bea;
        a.KVS = QStringLiteral("0");
        accounts_.insert(knr, a);
    }

    // A missing booking type made from its booking.
    void CreateType(const QString& bba, int year) {
        std::vector<QVariant> values(beleg_->fields().size());
        const auto set = [&](const char* name, const QVariant& v) {
            const int f = beleg_->FieldIndex(QLatin1String(name));
            if (f < 0)
                RaiseError(
                    QStringLiteral("Das Feld %1 fehlt in '%2'.").arg(QLatin1String(name), beleg_->path()));
            values[size_t(f)] = v;
        };
        set("BBA", bba);
        set("ABE_LANG", QStringLiteral("Fehlender Belegkreis"));
        for (const char* flag : {"AART", "ACO", "ASALDO"})
            set(flag, false);
        for (const char* sum : {"ABR", "ABR_H", "ASA_A", "ASA_H"})
            set(sum, 0);
        set("AFWC", YearCurrency(year));
        set("SREC", 0);
        TPassType t;
        t.recno = beleg_->Append(values);
        t.AFWC = YearCurrency(year);
        types_.insert(bba, t);
    }

    // Every account's and booking type's sums, each written once. The help sums of the accounts carry the
    // same values as the sums.
    void WriteSums() {
        const auto field = [](db::DbfFile& f, const char* name) { return f.FieldIndex(QLatin1String(name)); };
        const int kbr = field(*konto_, "KBR"), kne = field(*konto_, "KNE"), kst = field(*konto_, "KST"),
                  kbrH = field(*konto_, "KBR_H"), kneH = field(*konto_, "KNE_H"),
                  kstH = field(*konto_, "KST_H"), ksrec = field(*konto_, "SREC"), kte = field(*konto_, "KTE");
        for (const TPassAccount& a : std::as_const(accounts_)) {
            if (a.count == 0)
                continue; // the repair left it at zero
            std::vector<std::pair<int, QVariant>> changes{{kbr, AmountValue(a.BBR)},
                                                          {kne, AmountValue(a.BNE)},
                                                          {kst, AmountValue(a.BST)},
                                                          {kbrH, AmountValue(a.BBR)},
                                                          {kneH, AmountValue(a.BNE)},
                                                          {kstH, AmountValue(a.BST)},
                                                          {ksrec, a.count}};
            if (a.textSet)
                changes.emplace_back(kte, a.KTE);
            konto_->Update(a.recno, changes);
        }
        const int abr = field(*beleg_, "ABR"), bsrec = field(*beleg_, "SREC");
        for (const TPassType& t : std::as_const(types_)) {
            if (t.count == 0)
                continue;
            beleg_->Update(t.recno, {{abr, AmountValue(t.opening + t.net)}, {bsrec, t.count}});
        }
    }

private:
    std::unique_ptr<db::DbfFile> konto_, beleg_;
    QHash<QString, TPassAccount> accounts_;
    QHash<QString, TPassType> types_;
};

// The field indexes of the current bookings layout.
struct TBuchFields {
    explicit TBuchFields(const TRowCopy& c)
        : JAHR(c.Field("JAHR")), KNR(c.Field("KNR")), BBA(c.Field("BBA")), BZZ(c.Field("BZZ")),
          BBN(c.Field("BBN")), BDA(c.Field("BDA")), BMO(c.Field("BMO")), CHRON(c.Field("CHRON")),
          BTE(c.Field("BTE")), BBR(c.Field("BBR")), BST(c.Field("BST")), BST_1(c.Field("BST_1")),
          BNE(c.Field("BNE")), BBR_H1(c.Field("BBR_H1")), BBR_H2(c.Field("BBR_H2")),
          BBR_SPL(c.Field("BBR_SPL")), KMS(c.Field("KMS")), BSZ(c.Field("BSZ")), BMZ(c.Field("BMZ")),
          BEA(c.Field("BEA")), BART(c.Field("BART")), BFWC(c.Field("BFWC")), BMM(c.Field("BMM")),
          REC(c.Field("REC")), REC_NO(c.Field("REC_NO")), BM1(c.Field("BM1")), BM2(c.Field("BM2")),
          BM3(c.Field("BM3")) {}
    int JAHR, KNR, BBA, BZZ, BBN, BDA, BMO, CHRON, BTE, BBR, BST, BST_1, BNE, BBR_H1, BBR_H2, BBR_SPL, KMS,
        BSZ, BMZ, BEA, BART, BFWC, BMM, REC, REC_NO, BM1, BM2, BM3;
};

// A removed row as the message names it: reference, date, account and text.
QString RowLine(const TTableRow& row, const TBuchFields& f) {
    const QDate date = row[size_t(f.BDA)].toDate();
    return QStringLiteral("%1%2%3  %4  %5  %6")
        .arg(Text(row[size_t(f.BBA)]), Text(row[size_t(f.BZZ)]).left(1).leftJustified(1),
             Text(row[size_t(f.BBN)]),
             date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString(),
             Text(row[size_t(f.KNR)]).trimmed(), Text(row[size_t(f.BTE)]).trimmed());
}

// The files every process holds open now (their canonical paths), as /proc shows them.
QSet<QString> FilesHeldByProcesses() {
    QSet<QString> held;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric)
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
            held.insert(fd.symLinkTarget());
    }
    return held;
}

// A table open elsewhere (also on another workstation of the share) refuses an exclusive open.
bool TableInUse(const QString& path) {
    try {
        db::DbfFile::Open(path, db::OpenMode::Exclusive);
    } catch (const AppException& e) {
        return e.kind() == ErrorKind::InUse;
    }
    return false;
}

// A private table name of a process on this host ("_TMP_<host>_<pid>.DBF") whose process still runs.
bool OwnerRuns(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^_TMP_([A-Za-z0-9-]*)_(\\d+)\\."),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return false;
    char buf[256] = {};
    ::gethostname(buf, sizeof buf - 1);
    QString host = QString::fromLocal8Bit(buf);
    host.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]")));
    if (m.captured(1) != host.left(20))
        return true; // another workstation's: only it knows
    return ::kill(pid_t(m.captured(2).toLongLong()), 0) == 0 || errno == EPERM;
}

} // namespace

TReorg::TReorg(TReorgSelector selector, TReorgHooks hooks)
    : selector_(std::move(selector)), hooks_(std::move(hooks)) {}

void TReorg::Step(TReorgStep step, TReorgMarker marker, const QString& file) const {
    if (hooks_.step)
        hooks_.step(step, marker, file);
}

bool TReorg::Ask(const QString& question) const {
    if (hooks_.ask)
        return hooks_.ask(question);
    ui::MessageRequest r;
    r.type = ui::MsgType::Confirmation;
    r.text = question;
    r.buttons = ui::BtnYes | ui::BtnNo;
    return ui::ShowMessage(r) == ui::BtnYes;
}

bool TReorg::AskToCreate(const QString& text, const QString& question) {
    if (refusals_.contains(text))
        return false;
    if (Ask(MissingQuestion(text, question)))
        return true;
    refusals_ << text;
    return false;
}

void TReorg::Tell(const QString& text) const {
    if (hooks_.tell)
        hooks_.tell(text);
    else
        ui::ShowInfoBox(text);
}

void TReorg::DeleteTempFiles(const QString& clientFolder, const QString& fnr) {
    Step(TReorgStep::TempFiles, TReorgMarker::Running);
    // The program's temporary names: "$$" names of its temporary folder (the reservation without extension
    // too), the private tables "_TMP_<host>_<pid>" and the old masks of the client folder.
    const QStringList tempMasks{QStringLiteral("$$*")};
    const QStringList clientMasks{QStringLiteral("$$*"), QStringLiteral("_???.DBF"), QStringLiteral("_TMP_*"),
                                  QStringLiteral("B%1????.DBF").arg(fnr)};
    const QSet<QString> held = FilesHeldByProcesses();
    QStringList failed;
    const auto clean = [&](const QString& folder, const QStringList& masks) {
        if (folder.isEmpty())
            return;
        QDir dir(sys::FindPathNoCase(folder));
        if (!dir.exists())
            return;
        const QFileInfoList files = dir.entryInfoList(masks, QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo& file : files) {
            const QString path = file.absoluteFilePath();
            if (held.contains(file.canonicalFilePath()) || OwnerRuns(file.fileName()))
                continue;
            if (file.suffix().compare(QLatin1String("DBF"), Qt::CaseInsensitive) == 0 && TableInUse(path))
                continue;
            if (!QFile::remove(path) && QFileInfo::exists(path))
                failed << path;
        }
    };
    clean(selector_.tempFolder, tempMasks);
    clean(clientFolder, clientMasks);
    for (const QString& path : failed)
        ui::ShowErrorBox(QStringLiteral("Datei '%1' konnte nicht gelöscht werden").arg(path));
    Step(TReorgStep::TempFiles, TReorgMarker::Done);
}

bool TReorg::ReorganiseYear(const QString& fnr, const QString& clientFolder, int year, bool killReversals) {
    const QString folder = IncludeSlash(sys::FindPathNoCase(clientFolder));
    const auto path = [&](QChar letter) {
        return sys::FindPathNoCase(folder + BuildClientYearFileName(fnr, year, letter));
    };
    const QString glied = path(u'P'), beleg = path(u'R'), konto = path(u'O'), buch = path(u'U');
    for (const QString& file : {glied, beleg, konto, buch}) {
        if (!QFileInfo::exists(file))
            RaiseError(
                ErrorKind::NotFound,
                QStringLiteral("Datei (%1) konnte nicht geöffnet werden").arg(QFileInfo(file).fileName()));
        if (TableInUse(file)) {
            Tell(QStringLiteral("Mand. %1 Jahr %2 wird übersprungen:\r\ndie Datei '%3' ist in Gebrauch.")
                     .arg(fnr)
                     .arg(year)
                     .arg(file));
            return false;
        }
    }
    // From here until the last sum is written the year's sums are not to be trusted.
    MarkSumsOpen(buch);

    Step(TReorgStep::Groups, TReorgMarker::Running, QFileInfo(glied).fileName());
    RepairAccountGroupsFile(glied);
    Step(TReorgStep::Groups, TReorgMarker::Done, QFileInfo(glied).fileName());

    Step(TReorgStep::Types, TReorgMarker::Running, QFileInfo(beleg).fileName());
    RepairBookingTypesFile(beleg);
    Step(TReorgStep::Types, TReorgMarker::Done, QFileInfo(beleg).fileName());

    Step(TReorgStep::Accounts, TReorgMarker::Running, QFileInfo(konto).fileName());
    RepairAccountsFile(konto, glied);
    Step(TReorgStep::Accounts, TReorgMarker::Done, QFileInfo(konto).fileName());

    Step(TReorgStep::Bookings, TReorgMarker::Running, QFileInfo(buch).fileName());
    BookingsPass(fnr, year, buch, konto, beleg, killReversals);
    MarkSumsWritten(buch);
    if (hooks_.rows)
        hooks_.rows(0, 0);
    Step(TReorgStep::Bookings, TReorgMarker::Done, QFileInfo(buch).fileName());
    return true;
}

void TReorg::BookingsPass(const QString& fnr, int year, const QString& buch, const QString& konto,
                          const QString& beleg, bool killReversals) {
    TKeyTables keys(konto, beleg);
    QStringList removed; // incomplete rows, as the message names them
    int removedCount = 0;
    InstallIndexTags();
    db::ReplaceTable(buch, CurrentFields(TTableKind::Buchungen), [&](db::DbfFile& old, db::DbfFile& built) {
        const TRowCopy copy(old, TTableKind::Buchungen);
        const TBuchFields f(copy);
        removed.clear();
        removedCount = 0;
        const int total = int(old.RecordCount());
        uint32_t written = 0;
        int group = 1;
        int seen = 0;
        db::RecordScan scan(old);
        for (scan.Start(); scan.Next();) {
            if (hooks_.rows && (++seen % 64 == 0 || seen == total))
                hooks_.rows(seen, total);
            TTableRow row = copy.Row(scan.record(), scan.recno());
            const auto at = [&row](int field) -> QVariant& { return row[size_t(field)]; };
            const int bm1Read = Int(at(f.BM1));
            if (killReversals && bm1Read > 97)
                continue;
            if (Text(at(f.BMZ)) == QLatin1String("#") || (!IsBlank(at(f.BM1)) && bm1Read == 21) ||
                IsBlank(at(f.KNR)) || IsBlank(at(f.BBA)) || at(f.BDA).isNull()) {
                if (removedCount++ < kRemovedListed)
                    removed << RowLine(row, f);
                continue;
            }
            const uint32_t recno = written + 1; // the row's number in the packed table
            const QChar m = First(at(f.BMM)), z = First(at(f.BSZ));
            const QDate bda = at(f.BDA).toDate();
            // a-g: codes of the row
            if (IsBlank(at(f.JAHR)))
                at(f.JAHR) = Right(bda.year(), 4);
            const int knrNumber = Int(at(f.KNR));
            at(f.KNR) = Right(knrNumber, 4);
            at(f.CHRON) = bda.toString(QStringLiteral("yyyyMMdd")) + Text(at(f.BBN));
            if (IsBlank(at(f.BM2)))
                at(f.BM2) = 0;
            if (IsBlank(at(f.BM3)))
                at(f.BM3) = 0;
            at(f.BFWC) = YearCurrency(year);
            if (IsBlank(at(f.BEA)))
                at(f.BEA) = QStringLiteral("5");
            if (IsBlank(at(f.BART)))
                at(f.BART) = QStringLiteral("P");
            const int month = IsBlank(at(f.BMO)) ? bda.month() : Int(at(f.BMO));
            at(f.BMO) = Right(std::max(month, bda.month()), 2);
            at(f.BBR_H1) = AmountValue(Money());
            at(f.BBR_H2) = AmountValue(Money());
            // i, j: the account
            const QString knr = Text(at(f.KNR));
            TPassAccount* account = keys.Account(knr);
            if (account == nullptr &&
                AskToCreate(QStringLiteral("Mand. %1 Jahr %2 - Konto %3 ist nicht vorhanden")
                                .arg(fnr)
                                .arg(year)
                                .arg(knr),
                            QStringLiteral("Soll das Konto aus der Buchungsdatei heraus angelegt werden"))) {
                keys.CreateAccount(knr, Text(at(f.BART)), Text(at(f.KMS)), Text(at(f.BSZ)), Text(at(f.BEA)));
                account = keys.Account(knr);
            }
            if (account != nullptr) {
                if (knrNumber == kKtoSplit) {
                    if (bm1Read < 98)
                        at(f.BM1) = 10;
                    at(f.BBR) = AmountValue(Amount(at(f.BST)));
                    at(f.BEA) = QStringLiteral("5");
                    if (!Amount(at(f.BST)).IsZero() && m == u'A' && z.isNull())
                        at(f.BSZ) = QStringLiteral("V");
                } else if (knrNumber == kKtoUStPaid) {
                    if (Amount(at(f.BNE)).IsZero())
                        at(f.BNE) = AmountValue(Amount(at(f.BBR)) - Amount(at(f.BST)));
                    at(f.BART) = QStringLiteral("A");
                } else {
                    if (Text(at(f.BART)) != QLatin1String("S"))
                        at(f.BART) = account->KART;
                    at(f.KMS) = account->KMS;
                    at(f.BEA) = account->KEA;
                    at(f.BM2) = Int(account->KVS);
                }
            }
            // k: the marker
            switch (Int(at(f.BM1))) {
            case 0:
                at(f.BZZ) = QStringLiteral("-");
                group = int(recno);
                break;
            case 10:
                at(f.BZZ) = QStringLiteral("=");
                group = int(recno);
                break;
            case 11:
                at(f.BZZ) = QStringLiteral("+");
                at(f.BBR_SPL) = AmountValue(Money());
                break;
            case 20:
                if (Amount(at(f.BST)) < Amount(at(f.BST_1)))
                    std::swap(at(f.BST), at(f.BST_1));
                at(f.BM1) = 0;
                at(f.BZZ) = QStringLiteral("-");
                break;
            default:
                break;
            }
            // l: income and expense columns
            const Money spl = Amount(at(f.BBR_SPL));
            if (knrNumber == kKtoSplit) {
                if (m == u'A')
                    at(f.BBR_H2) = AmountValue(spl);
                else if (m == u'E')
                    at(f.BBR_H1) = AmountValue(spl);
            } else {
                switch (First(at(f.BEA)).unicode()) {
                case '0':
                    at(f.BBR_H1) = AmountValue(spl);
                    at(f.BSZ) = QString();
                    at(f.KMS) = QString();
                    break;
                case '1':
                case '6':
                case '7':
                    at(f.BBR_H1) = AmountValue(spl);
                    break;
                case '5':
                    at(f.BSZ) = QString();
                    at(f.KMS) = QString();
                    if (m == u'A')
                        at(f.BBR_H2) = AmountValue(-spl);
                    else if (m == u'E')
                        at(f.BBR_H1) = AmountValue(spl);
                    break;
                case '2':
                case '3':
                case '4':
                    if (z.isNull() || z == u'U')
                        at(f.BSZ) = QStringLiteral("V");
                    at(f.BBR_H2) = AmountValue(spl);
                    break;
                default:
                    break;
                }
            }
            // m: the deductible tax of self-assessed rows
            const QString bsz = Text(at(f.BSZ)).trimmed();
            if (bsz == QLatin1String("X") && Amount(at(f.BST_1)).IsZero())
                at(f.BST_1) = at(f.BST);
            if (bsz != QLatin1String("W") && bsz != QLatin1String("X") && bsz != QLatin1String("Y") &&
                bsz != QLatin1String("Z"))
                at(f.BST_1) = AmountValue(Money());
            // n, o: the booking type
            const QString bba = Text(at(f.BBA));
            TPassType* type = keys.Type(bba);
            if (type == nullptr &&
                AskToCreate(
                    QStringLiteral("Mand. %1 Jahr %2 - Belegkreis %3 ist nicht vorhanden")
                        .arg(fnr)
                        .arg(year)
                        .arg(bba),
                    QStringLiteral("Soll der Belegkreis aus der Buchungsdatei heraus angelegt werden"))) {
                keys.CreateType(bba, year);
                type = keys.Type(bba);
            }
            if (type != nullptr) {
                if (IsBlank(at(f.BFWC)) || Text(at(f.BFWC)) != type->AFWC)
                    at(f.BFWC) = type->AFWC;
                type->net += Amount(at(f.BBR_H1)) - Amount(at(f.BBR_H2));
                ++type->count;
            }
            // The account's sums from the row as it is written, as a posting adds them: the tax sum is the
            // sum of BST.
            if (account != nullptr) {
                ++account->count;
                account->BBR += Amount(at(f.BBR));
                account->BNE += Amount(at(f.BNE));
                account->BST += Amount(at(f.BST));
                if (Int(at(f.BM1)) != 99) {
                    account->KTE = Text(at(f.BTE));
                    account->textSet = true;
                }
            }
            // p: running number and group
            at(f.REC_NO) = int(recno);
            at(f.REC) = group;
            built.Append(row);
            ++written;
        }
        return written;
    });
    keys.WriteSums();
    if (removedCount > 0) {
        QString text = CountBuchText(removedCount, QStringLiteral("entfernt (unvollständig)"));
        text += QStringLiteral("\r\n\r\n") + removed.join(QStringLiteral("\r\n"));
        if (removedCount > kRemovedListed)
            text += QStringLiteral("\r\n...");
        text += QStringLiteral("\r\n\r\nDie bisherige Buchungsdatei bleibt als '%1' erhalten.")
                    .arg(QFileInfo(db::OldCopyPath(buch)).fileName());
        Tell(text);
    }
}

bool TReorg::ClientRun(bool allYears, bool killReversals) {
    const TReorgClient client = selector_.current();
    if (client.fnr.isEmpty() || client.years.isEmpty())
        return true;
    DeleteTempFiles(client.folder, client.fnr);
    bool complete = true;
    if (!allYears) {
        if (hooks_.year)
            hooks_.year(client.year);
        return ReorganiseYear(client.fnr, client.folder, client.year, killReversals);
    }
    // the year chosen before is chosen again however the run ends
    const int chosen = client.year;
    const ScopeGuard giveBack([this, chosen] {
        if (selector_.selectYear)
            selector_.selectYear(chosen);
    });
    for (qsizetype i = client.years.size() - 1; i >= 0; --i) {
        const int year = client.years[i];
        if (selector_.selectYear)
            selector_.selectYear(year);
        if (hooks_.year)
            hooks_.year(year);
        for (TReorgStep s :
             {TReorgStep::Groups, TReorgStep::Types, TReorgStep::Accounts, TReorgStep::Bookings})
            Step(s, TReorgMarker::Hidden);
        if (!ReorganiseYear(client.fnr, client.folder, year, killReversals))
            complete = false;
        if (!Running())
            return false;
    }
    return complete;
}

bool TReorg::Run(int kind, bool allYears, bool killReversals) {
    if (kind != ReorgAllClients)
        return ClientRun(allYears && kind != ReorgReversals, kind == ReorgReversals || killReversals) &&
               Running();
    Step(TReorgStep::Master, TReorgMarker::Running);
    if (selector_.updateMaster)
        selector_.updateMaster();
    else
        UpdateMandMaster(selector_.dataFolder, QString());
    Step(TReorgStep::Master, TReorgMarker::Done);
    bool complete = true;
    for (int i = 0; i < selector_.clientCount; ++i) {
        if (selector_.selectClient)
            selector_.selectClient(i);
        if (hooks_.client)
            hooks_.client(i, selector_.clientCount);
        // Reversed bookings stay: deleting them for every client would pass every client's password.
        if (!ClientRun(true, false))
            complete = false;
        if (!Running())
            return false;
    }
    if (complete)
        RecordRunningVersion();
    return complete;
}
