#include "vat/UvaFdf.h"

#include "platform/base/AppException.h"
#include "platform/system/Format.h"
#include "platform/system/Launcher.h"
#include "vat/UvaUpload.h"

#include <QDir>
#include <QStringList>
#include <utility>

namespace {

constexpr int kFirstFormYear = 2011;
constexpr int kFirst2017FormYear = 2017;
constexpr int kAuthorityAddressYear = 2021;
constexpr int kMaxHouseNr = 255;

// The upper case of the forms from 2017: letters a to z only, umlauts stay as they are.
QString UpperAscii(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    return out;
}

// The reader's own single-byte encoding of form texts: ASCII and Latin-1 from 0xA1 stay, the typographic
// characters have their places in 0x18 to 0x1F and 0x80 to 0xA0. -1 for a character it has no byte for.
int PdfDocByte(char16_t c) {
    static constexpr std::pair<char16_t, unsigned char> kPlaces[] = {
        {0x02D8, 0x18}, {0x02C7, 0x19}, {0x02C6, 0x1A}, {0x02D9, 0x1B}, {0x02DD, 0x1C}, {0x02DB, 0x1D},
        {0x02DA, 0x1E}, {0x02DC, 0x1F}, {0x2022, 0x80}, {0x2020, 0x81}, {0x2021, 0x82}, {0x2026, 0x83},
        {0x2014, 0x84}, {0x2013, 0x85}, {0x0192, 0x86}, {0x2044, 0x87}, {0x2039, 0x88}, {0x203A, 0x89},
        {0x2212, 0x8A}, {0x2030, 0x8B}, {0x201E, 0x8C}, {0x201C, 0x8D}, {0x201D, 0x8E}, {0x2018, 0x8F},
        {0x2019, 0x90}, {0x201A, 0x91}, {0x2122, 0x92}, {0xFB01, 0x93}, {0xFB02, 0x94}, {0x0141, 0x95},
        {0x0152, 0x96}, {0x0160, 0x97}, {0x0178, 0x98}, {0x017D, 0x99}, {0x0131, 0x9A}, {0x0142, 0x9B},
        {0x0153, 0x9C}, {0x0161, 0x9D}, {0x017E, 0x9E}, {0x20AC, 0xA0},
    };
    if ((c >= 0x20 && c < 0x7F) || c == u'\t' || c == u'\n' || c == u'\r' ||
        (c >= 0xA1 && c <= 0xFF && c != 0xAD))
        return c;
    for (const auto& [ch, byte] : kPlaces)
        if (ch == c)
            return byte;
    return -1;
}

// The lines of the data file, and the form codes whose amounts went into a field.
class FdfBuilder {
public:
    explicit FdfBuilder(const TKZArray& kz) : kz_(kz) {}

    // A line of the file's own text: ASCII but for the marker bytes of its second line.
    void Line(const QString& line) { lines_ << line.toLatin1(); }
    void Line(const QByteArray& line) { lines_ << line; }
    void Field(const QString& name, const QString& value) {
        lines_ << "<< /V (" + FdfText(value) + ") /T (" + name.toLatin1() + ")>>";
    }
    // The field of a code with its slot's amount.
    void KZ(int code) { KZValue(code, kz_[size_t(code)]); }
    void KZs(std::initializer_list<int> codes) {
        for (int code : codes)
            KZ(code);
    }
    // The field of a code with an amount made from its slot.
    void KZValue(int code, Money value) {
        lines_ << FormatFDFKZ(code, value).toLatin1();
        carried_ << code;
    }
    // A field that is left empty on purpose.
    void Empty(int code) { lines_ << FormatFDFKZ(code, Money()).toLatin1(); }
    // A derived amount that has a field but no slot (the taxes of the rate lines, the totals).
    void Derived(int field, Money value) { lines_ << FormatFDFKZ(field, value).toLatin1(); }
    QByteArray bytes() const {
        QByteArray out;
        for (const QByteArray& line : lines_)
            out += line + "\r\n";
        return out;
    }
    const QList<int>& carried() const { return carried_; }

private:
    const TKZArray& kz_;
    QList<QByteArray> lines_;
    QList<int> carried_;
};

QString Sign(Money value) {
    return value < Money() ? QStringLiteral("-") : QStringLiteral("+");
}

void Codes2011(FdfBuilder& b, const TKZArray& kz, const UvaFdfInput& in) {
    b.KZs({0, 5, 1, 21, 11, 17});
    if (in.smallBusiness) {
        b.KZValue(16, kz[0] + kz[1] - kz[17] - kz[21] - kz[11]);
        for (int code : {22, 29, 6, 25, 57, 70, 70, 71, 72, 73, 8, 60, 61, 65, 66, 67})
            b.Empty(code);
    } else {
        b.KZValue(20, -kz[20]);
        b.KZs({22, 29, 6, 25, 32, 48, 57, 70, 71, 72, 73, 8, 60, 61, 65, 66});
        b.KZ(67);
        b.KZs({82, 83, 89, 27, 28});
    }
    b.KZ(90);
}

// The forms from 2017 carry the tax of every rate line and the totals the form shows; answers the
// payable the form declares (code 095).
Money Codes2017(FdfBuilder& b, TKZArray& kz, const UvaFdfInput& in) {
    b.KZs({0, 5, 1, 21});
    b.Derived(104, kz[0] + kz[1] - kz[21]);
    b.KZs({11, 17});
    Money outputTax;
    Money inputTax;
    // base and tax of a rate line; the tax to 1/10000 goes into the output tax
    const auto rateLine = [&](int code, int taxField, double rate) {
        const Money tax = kz[size_t(code)].Times(rate, Money::Rounding::HalfEven);
        b.KZ(code);
        b.Derived(taxField, tax);
        outputTax += tax;
    };
    if (in.smallBusiness) {
        kz[16] = kz[0] + kz[1] - kz[17] - kz[21] - kz[15] - kz[11];
        b.KZ(16);
        for (int code : {22, 29, 6, 25, 57, 70, 70, 71, 72, 73, 8, 60, 61, 65, 66, 67})
            b.Empty(code);
    } else {
        b.KZValue(20, -kz[20]);
        rateLine(22, 922, 0.2);
        rateLine(29, 929, 0.1);
        rateLine(6, 906, 0.13);
        rateLine(37, 937, 0.19);
        rateLine(52, 952, 0.1);
        rateLine(7, 907, 0.07);
        rateLine(9, 909, 0.05);
        rateLine(124, 9124, 0.049);
        b.KZs({15, 56, 57, 44, 48, 32});
        outputTax += kz[56] + kz[57] + kz[44] + kz[48] + kz[32];
        b.KZs({70, 71});
        b.Derived(127, kz[70] - kz[71]);
        rateLine(72, 972, 0.2);
        rateLine(73, 973, 0.1);
        rateLine(8, 908, 0.13);
        rateLine(88, 988, 0.19);
        rateLine(10, 910, 0.05);
        rateLine(125, 9125, 0.049);
        b.KZs({60, 61, 83, 65, 66, 67, 82, 89});
        inputTax =
            kz[60] + kz[61] + kz[83] + kz[65] + kz[66] + kz[82] + kz[87] + kz[89] + kz[64] - kz[62] + kz[67];
        b.Derived(142, inputTax);
    }
    b.Derived(114,
              kz[0] + kz[1] - kz[21] - kz[11] - kz[12] - kz[15] - kz[17] - kz[18] - kz[19] - kz[16] - kz[20]);
    // 090 and 067 once more as amount and sign for the form's sign fields
    if (!in.kz090.IsZero()) {
        b.Field(QStringLiteral("DD090"), Sign(in.kz090));
        b.KZValue(90, in.kz090.Abs());
    } else {
        b.Empty(90);
    }
    if (!in.kz067.IsZero()) {
        b.Field(QStringLiteral("DD141"), Sign(in.kz067));
        b.KZValue(67, in.kz067.Abs());
    } else {
        b.Empty(67);
    }
    b.Field(QStringLiteral("Checkbox100X"), in.u31 ? QStringLiteral("1") : QString());
    const Money payable = in.kz090 + outputTax - inputTax;
    b.Derived(95, payable.Abs());
    if (payable.IsZero()) {
        b.Line(QStringLiteral("<< /V (%1) /T (Zahl095)>>").arg(txt::Format("%f", {Money().ToVariant()})));
        b.Field(QStringLiteral("Checkbox63n"), QString());
        b.Field(QStringLiteral("Checkbox63n"), QString());
    } else {
        b.Field(QStringLiteral("Checkbox63n"), payable > Money() ? QStringLiteral("2") : QStringLiteral("1"));
    }
    return payable;
}

} // namespace

QString UvaPdfFormName(int year, int lastMonth, bool creditWithU31) {
    const QString suffix = creditWithU31 ? QStringLiteral("2") : QStringLiteral("1");
    if (year == 2010)
        return QStringLiteral("U30_2010-%1%2.PDF").arg(suffix, lastMonth <= 6 ? "a" : "b");
    if (year >= 2003 && year <= kLastFormYear)
        return txt::Format("%.4d_U30", {year}) + u'_' + suffix + QStringLiteral(".PDF");
    return {};
}

QString UvaFdfName() {
    return QStringLiteral("UVA_DAT3.FDF");
}

QString FormatFDFKZ(int code, Money value) {
    const QString name = txt::Format("Zahl%.3d", {code});
    if (value.IsZero())
        return QStringLiteral("<< /V () /T (%1)>>").arg(name);
    return QStringLiteral("<< /V (%1) /T (%2)>>")
        .arg(txt::Format("%f", {RoundCurr(value).ToVariant()}), name);
}

QByteArray FdfText(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    bool singleByte = true;
    for (QChar c : text) {
        const int b = PdfDocByte(c.unicode());
        if (b < 0) {
            singleByte = false;
            break;
        }
        bytes += char(b);
    }
    if (!singleByte) {
        bytes = QByteArray("\xFE\xFF", 2);
        for (QChar c : text)
            bytes.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    QByteArray out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        if (b == '\\' || b == '(' || b == ')')
            out += '\\';
        // a line end inside a string reads as LF, so the bytes of a UTF-16 character cannot stand bare
        if (!singleByte && b == '\r')
            out += "\\r";
        else if (!singleByte && b == '\n')
            out += "\\n";
        else
            out += b;
    }
    return out;
}

void SplitStreet(const QString& strasse, QString& street, QString& houseNr) {
    street.clear();
    houseNr.clear();
    for (int i = 1; i < strasse.size(); ++i) {
        if (strasse[i] >= u'0' && strasse[i] <= u'9') {
            street = strasse.left(i - 1);
            houseNr = strasse.mid(i, kMaxHouseNr);
            return;
        }
    }
}

QString WriteUvaFdf(TKZArray& kz, const UvaFdfInput& in) {
    if (in.year < kFirstFormYear || in.year > kLastFormYear)
        RaiseError(ErrorKind::InvalidInput, QStringLiteral("Für dieses Jahr ist kein Formular vorhanden"));
    const bool form2017 = in.year >= kFirst2017FormYear;
    AdjustAcquisitionInputTax(kz);
    // The form carries the entered 067 and 090; the array keeps the computed 067 that its payable holds.
    TKZArray filed = kz;
    filed[67] = in.kz067;
    filed[90] = in.kz090;
    const QString pdfName =
        UvaPdfFormName(in.year, in.lastMonth, in.u31 && UvaPayable(kz, in.kz090, in.kz067) < Money());

    FdfBuilder b(filed);
    b.Line(QStringLiteral("%FDF-1.2"));
    b.Line(QStringLiteral("%âãÏÓ"));
    b.Line(QStringLiteral("1 0 obj"));
    b.Line(QStringLiteral("<< \r\n/FDF << /Fields ["));
    b.Field(QStringLiteral("Checkbox00a"), in.corrected ? QStringLiteral("2") : QStringLiteral("1"));
    b.Field(QStringLiteral("Text01_m"), in.monthNum);
    b.Field(QStringLiteral("Text01_f"), in.quartVon);
    b.Field(QStringLiteral("Text01_t"), in.quartBis);
    b.Field(QStringLiteral("StNr"), in.stNr);
    b.Field(QStringLiteral("REF_NR"), in.ref);
    b.Field(QStringLiteral("Text01"), in.year >= kAuthorityAddressYear ? in.authorityAddress : in.fiAmt);
    b.Field(QStringLiteral("Zahl03"), in.fiNr);
    const qsizetype slash = in.stNr.indexOf(u'/');
    b.Field(QStringLiteral("Zahl02_1"), slash < 0 ? QString() : in.stNr.left(slash));
    b.Field(QStringLiteral("Zahl02_2"), in.stNr.mid(slash + 1, 10));
    QString street;
    QString houseNr;
    SplitStreet(in.strasse, street, houseNr);
    b.Field(QStringLiteral("FIRMA"), form2017 ? UpperAscii(in.firma) : in.firma);
    b.Field(QStringLiteral("STRASSE"), form2017 ? UpperAscii(street) : street);
    b.Field(QStringLiteral("HausNr"), houseNr);
    b.Field(QStringLiteral("PLZ"), in.plz);
    b.Field(QStringLiteral("ORT"), form2017 ? UpperAscii(in.ort) : in.ort);
    b.Field(QStringLiteral("CheckBox101"),
            in.bankTransfer && !in.bankLine.isEmpty() ? QStringLiteral("1") : QString());
    b.Field(QStringLiteral("Text101"), in.bankTransfer ? in.bankLine : QString());

    if (form2017) {
        Codes2017(b, filed, in);
    } else {
        Codes2011(b, filed, in);
        b.Field(QStringLiteral("Checkbox100X"), in.u31 ? QStringLiteral("1") : QString());
    }
    b.Field(QStringLiteral("Datum"), in.printDate.toString(QStringLiteral("dd.MM.yyyy")));
    b.Line(QStringLiteral("] "));
    b.Line("/F (" + FdfText(pdfName) + ")>>");
    b.Line(QStringLiteral(">>\r\nendobj\r\ntrailer"));
    b.Line(QStringLiteral("<<\r\n/Root 1 0 R\r\n>>"));
    b.Line(QStringLiteral("%%EOF"));

    RefuseCodesWithoutElement(filed, b.carried());
    const QString path = QDir(in.formFolder).filePath(UvaFdfName());
    SaveBytesWhole(path, b.bytes());
    return path;
}

bool OpenUvaForm(const QString& readerProgram, const QString& formFolder, const QString& pdfName) {
    return sys::StartProgram({readerProgram, {QDir(formFolder).filePath(pdfName)}, {}});
}
