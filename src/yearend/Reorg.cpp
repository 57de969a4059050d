#include "yearend/Reorg.h"

#include "bookkeeping/SumsMark.h"
#include "core/model/ClientYearTables.h"
#include "core/model/CodeSets.h"
#include "core/model/CountTexts.h"
#include "core/model/RestoreJournal.h"
#include "core/model/TextUtils.h"
#include "core/model/VersionCheck.h"
#include "platform/base/AppException.h"
#include "platform/base/Money.h"
#include "platform/base/ScopeGuard.h"
#include "platform/db/DbfCodec.h"
#include "platform/db/DbfFile.h"
#include "platform/db/RecordScan.h"
#include "platform/db/TableReplace.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/MessageService.h"
#include "yearend/FActY.h"
#include "yearend/TableRepair.h"
#include "yearend/TableStructure.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <unistd.h>
#include <utility>

namespace {

constexpr int kRemovedListed = 20; // removed rows named in the message; the rest are counted
constexpr int kYoungSeconds = 60;  // temporary files younger than this are left alone

QVariant AmountValue(Money m) {
    return m.ToDecimalText(Money::kScaleDigits);
}

// A whole number right-aligned in `width` characters ("%4d"), written into `out` without an allocation.
QByteArrayView RightBytes(int n, int width, char (&out)[16]) {
    char digits[12];
    int len = 0;
    const bool negative = n < 0;
    unsigned v = negative ? 0u - unsigned(n) : unsigned(n);
    do {
        digits[len++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative)
        digits[len++] = '-';
    const int pad = std::max(0, width - len);
    std::memset(out, ' ', size_t(pad));
    for (int i = 0; i < len; ++i)
        out[pad + i] = digits[len - 1 - i];
    return QByteArrayView(out, pad + len);
}

QString YearCurrency(int year) {
    return year > 2001 ? QStringLiteral("EUR") : QStringLiteral("ATS");
}

// The question of a missing account or booking type: the text's part before its first "-", a blank line,
// the part after it, a blank line, the question.
QString MissingQuestion(const QString& text, const QString& question) {
    const qsizetype dash = text.indexOf(u'-');
    return text.left(dash) + QStringLiteral("\r\n\r\n") + text.mid(dash + 1) + QStringLiteral("\r\n\r\n") +
           question;
}

// An account of the year as the pass needs it (codes as stored), with the sums it adds.
struct TPassAccount {
    uint32_t recno = 0;
    QByteArray KART, KMS, KEA;
    int KVS = 0;
    Money BBR, BNE, BST;
    int count = 0;
    std::array<char, 30> KTE{}; // the text of its last booking, as the bookings table stores it
    int kteLength = -1;         // -1: no booking gave one
};

// A booking type of the year (its currency as stored) with the balance it adds.
struct TPassType {
    uint32_t recno = 0;
    QByteArray AFWC;
    Money opening; // ASA_A: the repair set ABR to it
    Money net;
    int count = 0;
};

// The key tables of a year, open exclusively for the pass; accounts and booking types found by their key
// as stored.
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
            a.KART = k.Text(kart).toByteArray();
            a.KMS = k.Text(kms).toByteArray();
            a.KEA = k.Text(kea).toByteArray();
            a.KVS = k.Text(kvs).trimmed().toInt();
            accounts_.insert(k.Text(knr).toByteArray(), a);
        }
        db::RecordScan r(*beleg_);
        const int bba = r.Field("BBA"), afwc = r.Field("AFWC"), asa = r.Field("ASA_A");
        for (r.Start(); r.Next();) {
            TPassType t;
            t.recno = r.recno();
            t.AFWC = r.Text(afwc).toByteArray();
            t.opening = r.Amount(asa);
            types_.insert(r.Text(bba).toByteArray(), t);
        }
    }

    TPassAccount* Account(QByteArrayView knr) {
        const auto it = accounts_.find(QByteArray::fromRawData(knr.data(), knr.size()));
        return it == accounts_.end() ? nullptr : &it.value();
    }
    TPassType* Type(QByteArrayView bba) {
        const auto it = types_.find(QByteArray::fromRawData(bba.data(), bba.size()));
        return it == types_.end() ? nullptr : &it.value();
    }

    // A missing account made from its booking.
    TPassAccount* CreateAccount(const QByteArray& knr, const QString& bart, const QString& kms,
                                const QString& bsz, const QString& bea) {
        std::vector<QVariant> values(konto_->fields().size());
        const auto set = [&](const char* name, const QVariant& v) {
            values[size_t(Field(*konto_, name))] = v;
        };
        set("KNR", konto_->DecodeText(knr.constData(), knr.size()));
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
        a.KART = konto_->EncodeText(bart);
        a.KMS = konto_->EncodeText(kms);
        a.KEA = konto_->EncodeText(bea);
        return &accounts_.insert(knr, a).value();
    }

    // A missing booking type made from its booking.
    TPassType* CreateType(const QByteArray& bba, int year) {
        std::vector<QVariant> values(beleg_->fields().size());
        const auto set = [&](const char* name, const QVariant& v) {
            values[size_t(Field(*beleg_, name))] = v;
        };
        set("BBA", beleg_->DecodeText(bba.constData(), bba.size()));
        set("ABE_LANG", QStringLiteral("Fehlender Belegkreis"));
        for (const char* flag : {"AART", "ACO", "ASALDO"})
            set(flag, false);
        for (const char* sum : {"ABR", "ABR_H", "ASA_A", "ASA_H"})
            set(sum, 0);
        set("AFWC", YearCurrency(year));
        set("SREC", 0);
        TPassType t;
        t.recno = beleg_->Append(values);
        t.AFWC = YearCurrency(year).toLatin1();
        return &types_.insert(bba, t).value();
    }

    // Every account's and booking type's sums, each written once; `codePage` is the bookings table's, whose
    // texts become the accounts' last texts. The help sums of the accounts carry the same values as the sums.
    void WriteSums(db::CodePage codePage) {
        const int kbr = Field(*konto_, "KBR"), kne = Field(*konto_, "KNE"), kst = Field(*konto_, "KST"),
                  kbrH = Field(*konto_, "KBR_H"), kneH = Field(*konto_, "KNE_H"),
                  kstH = Field(*konto_, "KST_H"), ksrec = Field(*konto_, "SREC"), kte = Field(*konto_, "KTE");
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
            if (a.kteLength >= 0)
                changes.emplace_back(kte, db::DecodeText(codePage, a.KTE.data(), a.kteLength));
            konto_->Update(a.recno, changes);
        }
        const int abr = Field(*beleg_, "ABR"), bsrec = Field(*beleg_, "SREC");
        for (const TPassType& t : std::as_const(types_)) {
            if (t.count == 0)
                continue;
            beleg_->Update(t.recno, {{abr, AmountValue(t.opening + t.net)}, {bsrec, t.count}});
        }
    }

private:
    static int Field(const db::DbfFile& file, const char* name) {
        const int f = file.FieldIndex(QLatin1String(name));
        if (f < 0)
            RaiseError(QStringLiteral("Das Feld %1 fehlt in '%2'.").arg(QLatin1String(name), file.path()));
        return f;
    }

    std::unique_ptr<db::DbfFile> konto_, beleg_;
    QHash<QByteArray, TPassAccount> accounts_;
    QHash<QByteArray, TPassType> types_;
};

// A bookings record in the current layout, read and changed as stored. A value is written only where it
// differs from what the record holds, so a row that is right passes unchanged.
class TRawBooking {
public:
    explicit TRawBooking(const db::DbfFile& file) : file_(file), fields_(file.fields()) {}

    void Point(char* record, uint32_t recno) {
        rec_ = record;
        recno_ = recno;
    }

    int Field(const char* name) const {
        const int i = file_.FieldIndex(QLatin1String(name));
        if (i < 0)
            RaiseError(QStringLiteral("Das Feld %1 fehlt in '%2'.").arg(QLatin1String(name), file_.path()));
        return i;
    }

    // The bytes of a field without its trailing blanks.
    QByteArrayView Text(int f) const {
        const db::FieldDef& d = fields_[size_t(f)];
        int end = d.width;
        while (end > 0 && (rec_[d.offset + end - 1] == ' ' || rec_[d.offset + end - 1] == '\0'))
            --end;
        return QByteArrayView(rec_ + d.offset, end);
    }
    QString String(int f) const {
        const QByteArrayView t = Text(f);
        return file_.DecodeText(t.data(), t.size());
    }
    bool Blank(int f) const {
        const db::FieldDef& d = fields_[size_t(f)];
        return db::IsBlankField(rec_ + d.offset, d.width);
    }
    // The first character that is not blank; 0 for a blank field.
    char First(int f) const {
        const db::FieldDef& d = fields_[size_t(f)];
        for (int i = 0; i < d.width; ++i)
            if (rec_[d.offset + i] != ' ' && rec_[d.offset + i] != '\0')
                return rec_[d.offset + i];
        return 0;
    }
    void SetText(int f, QByteArrayView text) {
        const db::FieldDef& d = fields_[size_t(f)];
        const int n = std::min(int(text.size()), d.width);
        std::memcpy(rec_ + d.offset, text.data(), size_t(n));
        std::memset(rec_ + d.offset + n, ' ', size_t(d.width - n));
    }

    // A number in 1/10000; blank is 0. Bytes that are no number refuse the row.
    Money Amount(int f) const {
        const db::FieldDef& d = fields_[size_t(f)];
        qint64 scaled = 0;
        if (db::PlainScaled(rec_ + d.offset, d.width, scaled))
            return Money::FromScaled(scaled);
        if (Blank(f))
            return Money();
        if (const auto m = Money::TryFromDecimalBytes(QByteArrayView(rec_ + d.offset, d.width).trimmed()))
            return *m;
        Refuse(f);
    }
    void SetAmount(int f, Money value) {
        if (!Blank(f) && Amount(f) == Rounded(f, value))
            return;
        Put(f, value.ToDecimalText(Money::kScaleDigits));
    }
    int Int(int f) const { return int(Amount(f).Scaled() / Money::kScale); }
    void SetInt(int f, int value) {
        if (!Blank(f) && Int(f) == value)
            return;
        Put(f, value);
    }
    // A date field; an invalid one when blank. Bytes that are no date refuse the row.
    QDate Date(int f) const {
        if (Blank(f))
            return {};
        const QByteArrayView t = Text(f);
        int digits[8] = {};
        for (int i = 0; i < 8; ++i) {
            if (i >= t.size() || t[i] < '0' || t[i] > '9')
                Refuse(f);
            digits[i] = t[i] - '0';
        }
        const QDate d(digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3],
                      digits[4] * 10 + digits[5], digits[6] * 10 + digits[7]);
        if (!d.isValid())
            Refuse(f);
        return d;
    }

private:
    // A value as the field stores it: rounded to its decimals.
    Money Rounded(int f, Money value) const {
        const int decimals = fields_[size_t(f)].decimals;
        if (decimals >= Money::kScaleDigits)
            return value;
        qint64 unit = 1;
        for (int i = decimals; i < Money::kScaleDigits; ++i)
            unit *= 10;
        const qint64 s = value.Scaled();
        return Money::FromScaled((s >= 0 ? s + unit / 2 : s - unit / 2) / unit * unit);
    }
    void Put(int f, const QVariant& value) {
        const QByteArray bytes = file_.Encode(f, value);
        std::memcpy(rec_ + fields_[size_t(f)].offset, bytes.constData(), size_t(bytes.size()));
    }
    [[noreturn]] void Refuse(int f) const {
        RaiseError(QStringLiteral("Fehler in Datensatz-Nr.: %1\n(Feld %2: '%3')")
                       .arg(recno_)
                       .arg(fields_[size_t(f)].name, String(f)));
    }

    const db::DbfFile& file_;
    const std::vector<db::FieldDef>& fields_;
    char* rec_ = nullptr;
    uint32_t recno_ = 0;
};

// The field indexes of the current bookings layout.
struct TBuchFields {
    explicit TBuchFields(const TRawBooking& r)
        : JAHR(r.Field("JAHR")), KNR(r.Field("KNR")), BBA(r.Field("BBA")), BZZ(r.Field("BZZ")),
          BBN(r.Field("BBN")), BDA(r.Field("BDA")), BMO(r.Field("BMO")), CHRON(r.Field("CHRON")),
          BTE(r.Field("BTE")), BBR(r.Field("BBR")), BST(r.Field("BST")), BST_1(r.Field("BST_1")),
          BNE(r.Field("BNE")), BBR_H1(r.Field("BBR_H1")), BBR_H2(r.Field("BBR_H2")),
          BBR_SPL(r.Field("BBR_SPL")), KMS(r.Field("KMS")), BSZ(r.Field("BSZ")), BMZ(r.Field("BMZ")),
          BEA(r.Field("BEA")), BART(r.Field("BART")), BFWC(r.Field("BFWC")), BMM(r.Field("BMM")),
          REC(r.Field("REC")), REC_NO(r.Field("REC_NO")), BM1(r.Field("BM1")), BM2(r.Field("BM2")),
          BM3(r.Field("BM3")) {}
    int JAHR, KNR, BBA, BZZ, BBN, BDA, BMO, CHRON, BTE, BBR, BST, BST_1, BNE, BBR_H1, BBR_H2, BBR_SPL, KMS,
        BSZ, BMZ, BEA, BART, BFWC, BMM, REC, REC_NO, BM1, BM2, BM3;
};

// A removed row as the message names it: reference, date, account and text.
QString RowLine(const TRawBooking& row, const TBuchFields& f) {
    const QByteArrayView date = row.Text(f.BDA);
    const QString shown = date.size() == 8 ? QStringLiteral("%1.%2.%3")
                                                 .arg(QString::fromLatin1(date.sliced(6, 2)),
                                                      QString::fromLatin1(date.sliced(4, 2)),
                                                      QString::fromLatin1(date.first(4)))
                                           : QString();
    QString zz = row.String(f.BZZ);
    return QStringLiteral("%1%2%3  %4  %5  %6")
        .arg(row.String(f.BBA), zz.isEmpty() ? QStringLiteral(" ") : zz.left(1), row.String(f.BBN), shown,
             row.String(f.KNR).trimmed(), row.String(f.BTE).trimmed());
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
    std::optional<QSet<QString>> held; // looked up once, and only when there is a file to delete
    QStringList failed;
    const auto clean = [&](const QString& folder, const QStringList& masks) {
        if (folder.isEmpty())
            return;
        QDir dir(sys::FindPathNoCase(folder));
        if (!dir.exists())
            return;
        // Restores cut short are completed first; the files of one still running stay.
        RollForwardRestores(dir.path());
        const QSet<QString> journalled = FilesOfRestoreJournals(dir.path());
        const QFileInfoList files = dir.entryInfoList(masks, QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo& file : files) {
            const QString path = file.absoluteFilePath();
            if (journalled.contains(file.fileName()))
                continue;
            // A file just made may be another workstation's, between taking its name and opening it.
            if (file.lastModified().secsTo(QDateTime::currentDateTime()) < kYoungSeconds)
                continue;
            if (!held)
                held = FilesHeldByProcesses();
            if (held->contains(file.canonicalFilePath()) || OwnerRuns(file.fileName()))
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
    // a restore of the year cut short is completed before the year is worked on
    RollForwardRestores(folder, BuildClientYearFileName(fnr, year, u'U').left(7));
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
    RepairAccountGroupsFile(glied, spareOld_);
    Step(TReorgStep::Groups, TReorgMarker::Done, QFileInfo(glied).fileName());

    Step(TReorgStep::Types, TReorgMarker::Running, QFileInfo(beleg).fileName());
    RepairBookingTypesFile(beleg, spareOld_);
    Step(TReorgStep::Types, TReorgMarker::Done, QFileInfo(beleg).fileName());

    Step(TReorgStep::Accounts, TReorgMarker::Running, QFileInfo(konto).fileName());
    RepairAccountsFile(konto, glied, spareOld_);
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
    db::CodePage codePage = db::CodePage::Cp850;
    InstallIndexTags();
    const QByteArray currency = YearCurrency(year).toLatin1();
    const db::TableBuilder build = [&](db::DbfFile& old, db::DbfFile& built) {
        codePage = old.codePage();
        removed.clear();
        removedCount = 0;
        TRawBooking row(built);
        const TBuchFields f(row);
        // An old layout is copied into the current one field by field; the current one as it is stored.
        const bool sameLayout =
            old.signature() == built.signature() && old.fields().size() == built.fields().size() &&
            std::equal(old.fields().begin(), old.fields().end(), built.fields().begin(),
                       [](const db::FieldDef& a, const db::FieldDef& b) {
                           return a.name.compare(b.name, Qt::CaseInsensitive) == 0 && a.type == b.type &&
                                  a.width == b.width && a.decimals == b.decimals;
                       });
        std::optional<TRowCopy> copy;
        if (!sameLayout)
            copy.emplace(old, TTableKind::Buchungen);
        const int length = built.recordLength();
        constexpr qsizetype kBatchBytes = 1 << 20; // rows written at once
        QByteArray out;
        out.reserve(kBatchBytes + length);
        QByteArray current(length, ' ');
        const int total = int(old.RecordCount());
        uint32_t written = 0;
        int group = 1;
        int seen = 0;
        db::RecordScan scan(old);
        for (scan.Start(); scan.Next();) {
            if (hooks_.rows && (++seen % 256 == 0 || seen == total))
                hooks_.rows(seen, total);
            if (sameLayout) {
                std::memcpy(current.data(), scan.record(), size_t(length));
            } else {
                const TTableRow values = copy->Row(scan.record(), scan.recno());
                current.fill(' ');
                for (size_t i = 0; i < values.size(); ++i) {
                    const QByteArray bytes = built.Encode(int(i), values[i]);
                    std::memcpy(current.data() + built.fields()[i].offset, bytes.constData(),
                                size_t(bytes.size()));
                }
            }
            current[0] = ' ';
            row.Point(current.data(), scan.recno());
            const int bm1Read = row.Int(f.BM1);
            if (killReversals && bm1Read > 97)
                continue;
            if (row.Text(f.BMZ) == "#" || (!row.Blank(f.BM1) && bm1Read == 21) || row.Blank(f.KNR) ||
                row.Blank(f.BBA) || row.Blank(f.BDA)) {
                if (removedCount++ < kRemovedListed)
                    removed << RowLine(row, f);
                continue;
            }
            const uint32_t recno = written + 1; // the row's number in the packed table
            const char m = row.First(f.BMM), z = row.First(f.BSZ);
            const QDate bda = row.Date(f.BDA);
            // the row's codes and keys
            char number[16];
            if (row.Blank(f.JAHR))
                row.SetText(f.JAHR, RightBytes(bda.year(), 4, number));
            const int knrNumber = int(row.Text(f.KNR).trimmed().toInt());
            char knrBytes[16];
            const QByteArrayView knr = RightBytes(knrNumber, 4, knrBytes);
            row.SetText(f.KNR, knr);
            {
                char chron[12];
                std::memcpy(chron, row.Text(f.BDA).data(), 8);
                const QByteArrayView bbn = row.Text(f.BBN);
                const qsizetype n = std::min<qsizetype>(bbn.size(), 4);
                std::memcpy(chron + 8, bbn.data(), size_t(n));
                row.SetText(f.CHRON, QByteArrayView(chron, 8 + n));
            }
            if (row.Blank(f.BM2))
                row.SetInt(f.BM2, 0);
            if (row.Blank(f.BM3))
                row.SetInt(f.BM3, 0);
            if (row.Blank(f.BEA))
                row.SetText(f.BEA, "5");
            if (row.Blank(f.BART))
                row.SetText(f.BART, "P");
            {
                const QByteArrayView bmo = row.Text(f.BMO);
                const int month = bmo.trimmed().isEmpty() ? bda.month() : int(bmo.trimmed().toInt());
                row.SetText(f.BMO, RightBytes(std::max(month, bda.month()), 2, number));
            }
            // the account
            TPassAccount* account = keys.Account(knr);
            if (account == nullptr &&
                AskToCreate(QStringLiteral("Mand. %1 Jahr %2 - Konto %3 ist nicht vorhanden")
                                .arg(fnr)
                                .arg(year)
                                .arg(QString::fromLatin1(knr.data(), knr.size())),
                            QStringLiteral("Soll das Konto aus der Buchungsdatei heraus angelegt werden")))
                account = keys.CreateAccount(knr.toByteArray(), row.String(f.BART), row.String(f.KMS),
                                             row.String(f.BSZ), row.String(f.BEA));
            if (account != nullptr) {
                if (knrNumber == kKtoSplit) {
                    if (bm1Read < 98)
                        row.SetInt(f.BM1, 10);
                    row.SetAmount(f.BBR, row.Amount(f.BST));
                    row.SetText(f.BEA, "5");
                    if (!row.Amount(f.BST).IsZero() && m == 'A' && z == 0)
                        row.SetText(f.BSZ, "V");
                } else if (knrNumber == kKtoUStPaid) {
                    if (row.Amount(f.BNE).IsZero())
                        row.SetAmount(f.BNE, row.Amount(f.BBR) - row.Amount(f.BST));
                    row.SetText(f.BART, "A");
                } else {
                    if (row.Text(f.BART) != "S")
                        row.SetText(f.BART, account->KART);
                    row.SetText(f.KMS, account->KMS);
                    row.SetText(f.BEA, account->KEA);
                    row.SetInt(f.BM2, account->KVS);
                }
            }
            // the marker
            switch (row.Int(f.BM1)) {
            case 0:
                row.SetText(f.BZZ, "-");
                group = int(recno);
                break;
            case 10:
                row.SetText(f.BZZ, "=");
                group = int(recno);
                break;
            case 11:
                row.SetText(f.BZZ, "+");
                row.SetAmount(f.BBR_SPL, Money());
                break;
            case 20: {
                const Money bst = row.Amount(f.BST), bst1 = row.Amount(f.BST_1);
                if (bst < bst1) {
                    row.SetAmount(f.BST, bst1);
                    row.SetAmount(f.BST_1, bst);
                }
                row.SetInt(f.BM1, 0);
                row.SetText(f.BZZ, "-");
                break;
            }
            default:
                break;
            }
            // income and expense columns
            const Money spl = row.Amount(f.BBR_SPL);
            Money h1, h2;
            if (knrNumber == kKtoSplit) {
                if (m == 'A')
                    h2 = spl;
                else if (m == 'E')
                    h1 = spl;
            } else {
                switch (row.First(f.BEA)) {
                case '0':
                    h1 = spl;
                    row.SetText(f.BSZ, "");
                    row.SetText(f.KMS, "");
                    break;
                case '1':
                case '6':
                case '7':
                    h1 = spl;
                    break;
                case '5':
                    row.SetText(f.BSZ, "");
                    row.SetText(f.KMS, "");
                    if (m == 'A')
                        h2 = -spl;
                    else if (m == 'E')
                        h1 = spl;
                    break;
                case '2':
                case '3':
                case '4':
                    if (z == 0 || z == 'U')
                        row.SetText(f.BSZ, "V");
                    h2 = spl;
                    break;
                default:
                    break;
                }
            }
            row.SetAmount(f.BBR_H1, h1);
            row.SetAmount(f.BBR_H2, h2);
            // the deductible tax of self-assessed rows
            const QByteArrayView bsz = row.Text(f.BSZ).trimmed();
            if (bsz == "X" && row.Amount(f.BST_1).IsZero())
                row.SetAmount(f.BST_1, row.Amount(f.BST));
            if (bsz != "W" && bsz != "X" && bsz != "Y" && bsz != "Z")
                row.SetAmount(f.BST_1, Money());
            // the booking type; the currency of the year, or of the booking type
            const QByteArrayView bba = row.Text(f.BBA);
            TPassType* type = keys.Type(bba);
            if (type == nullptr &&
                AskToCreate(
                    QStringLiteral("Mand. %1 Jahr %2 - Belegkreis %3 ist nicht vorhanden")
                        .arg(fnr)
                        .arg(year)
                        .arg(row.String(f.BBA)),
                    QStringLiteral("Soll der Belegkreis aus der Buchungsdatei heraus angelegt werden")))
                type = keys.CreateType(bba.toByteArray(), year);
            row.SetText(f.BFWC, type != nullptr && !type->AFWC.isEmpty() ? type->AFWC : currency);
            if (type != nullptr) {
                type->net += h1 - h2;
                ++type->count;
            }
            // The account's sums from the row as it is written, as a posting adds them: the tax sum is the
            // sum of BST.
            if (account != nullptr) {
                ++account->count;
                account->BBR += row.Amount(f.BBR);
                account->BNE += row.Amount(f.BNE);
                account->BST += row.Amount(f.BST);
                if (row.Int(f.BM1) != 99) {
                    const QByteArrayView text = row.Text(f.BTE);
                    account->kteLength =
                        int(std::min<qsizetype>(text.size(), qsizetype(account->KTE.size())));
                    std::memcpy(account->KTE.data(), text.data(), size_t(account->kteLength));
                }
            }
            // running number and group
            row.SetInt(f.REC_NO, int(recno));
            row.SetInt(f.REC, group);
            out.append(current);
            ++written;
            if (out.size() >= kBatchBytes) {
                built.AppendRecords(out);
                out.clear();
            }
        }
        built.AppendRecords(out);
        return written;
    };
    db::ReplaceOptions options;
    options.keepOld = !(spareOld_ && QFileInfo::exists(sys::FindPathNoCase(db::OldCopyPath(buch))));
    db::ReplaceTable(buch, CurrentFields(TTableKind::Buchungen), build, options);
    keys.WriteSums(codePage);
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
