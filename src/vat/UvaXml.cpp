/*
 * Turns an array of form-code amounts into the XML lines of a U30 return and a readable preview,
 * and saves the file. The period picks a layout and the layout's ordered code lists drive both the
 * check and the output, so a code added to a list is checked and written alike. WriteUvaXml
 * adjusts and copies the array, checks the copy, then feeds a Builder that collects file and
 * preview lines side by side. The folder is touched only after the checks have passed.
 */
#include "vat/UvaXml.h"

#include "core/model/XmlLines.h"
#include "platform/base/AppException.h"
#include "platform/system/Format.h"
#include "vat/UvaUpload.h"

#include <QFileInfo>

namespace {

// Which layout a period gets, by the first month of the period; the first row that holds it wins, and a
// period no row holds gets the standard layout.
struct LayoutPeriod {
    // Both ranges are inclusive and tested independently: 2010 to 2015 with months 7 to 12 means
    // the second half of each of those years, not one span from July 2010 on.
    int fromYear;
    int toYear;
    int fromMonth;
    int toMonth;
    UvaXmlLayout layout;
};
// The row for July 2026 has to stand before the one for 2022 to 2026, which holds those months
// too: a period starting in month 7 of 2026 takes Schema2026, one starting in month 4 falls
// through to Schema2022.
constexpr LayoutPeriod kLayoutPeriods[] = {
    {2027, 9999, 1, 12, UvaXmlLayout::Schema2026},
    {2026, 2026, 7, 12, UvaXmlLayout::Schema2026},
    {2022, 2026, 1, 12, UvaXmlLayout::Schema2022},
    {2010, 2015, 7, 12, UvaXmlLayout::Extended},
};

// The form codes of each group of the file, in their order. Code 20 follows the tax-free group with its
// "VST" flag and is not listed here.
struct LayoutCodes {
    QList<int> deliveries;
    QList<int> taxFree;
    QList<int> taxed;
    QList<int> acquisitions;
    QList<int> taxedAcquisitions;
    QList<int> inputTax;
};

const LayoutCodes& CodesOf(UvaXmlLayout layout) {
    static const QList<int> taxFree = {11, 12, 15, 17, 18, 19, 16};
    static const LayoutCodes standard = {
        {0, 1, 5, 21},
        taxFree,
        {22, 29, 6, 37, 52, 7, 25, 35, 9, 124, 38, 23, 26, 30, 36, 42, 43, 46, 50, 53, 56, 57, 48},
        {70, 71},
        {72, 73, 8, 75, 76, 77},
        {60, 61, 83, 65, 66, 82, 64, 62, 63, 67, 27, 28, 90, 95},
    };
    // Against the standard list, the taxed group gains 44 and 32 and the input tax 87 and 89,
    // while 95 is gone; only the standard layout has an element for 95.
    static const LayoutCodes extended = {
        {0, 1, 5, 21},
        taxFree,
        {22, 29, 6, 37, 52, 7, 9, 124, 56, 57, 48, 44, 32},
        {70, 71},
        {72, 73, 8, 88, 10, 125},
        {60, 61, 83, 65, 66, 82, 87, 89, 64, 62, 63, 67, 27, 28, 90},
    };
    static const LayoutCodes schema2022 = {
        {0, 1, 21},
        taxFree,
        {22, 29, 6, 37, 52, 7, 56, 57, 48, 44, 32},
        {70, 71},
        {72, 73, 8, 88, 76, 77},
        {60, 61, 83, 65, 66, 82, 87, 89, 64, 62, 63, 67, 90},
    };
    static const LayoutCodes schema2026 = {
        {0, 1, 21},
        taxFree,
        {22, 124, 29, 6, 37, 52, 7, 56, 57, 48, 44, 32},
        {70, 71},
        {72, 125, 73, 8, 88, 76, 77},
        {60, 61, 83, 65, 66, 82, 87, 89, 64, 62, 63, 67, 90},
    };
    switch (layout) {
    case UvaXmlLayout::Extended:
        return extended;
    case UvaXmlLayout::Schema2022:
        return schema2022;
    case UvaXmlLayout::Schema2026:
        return schema2026;
    case UvaXmlLayout::Standard:
        break;
    }
    return standard;
}

enum class ValueRule { NotNegative, Positive, Signed };

// A code not named here must be at least 0.01 once its slot is not zero, so a new code that may go
// negative needs a case of its own.
ValueRule RuleOf(int code) {
    switch (code) {
    case 0:
    case 70:
        return ValueRule::NotNegative;
    case 63:
    case 67:
    case 90:
    case 95:
        return ValueRule::Signed;
    default:
        return ValueRule::Positive;
    }
}

// Every non-zero form code must have an element in the layout, and every value written must be one the
// authority accepts; nothing is left out or changed silently.
void CheckSlots(const TKZArray& kz, const QList<int>& written) {
    RefuseCodesWithoutElement(kz, written);
    for (int code : written) {
        // The zero test takes the unrounded slot, the limits the rounded one: 0.004 in code 022 is
        // not zero but rounds to 0.00, below the 0.01 that Money::FromScaled(100) stands for, and
        // is refused. In code 000 the same amount passes.
        const Money value = kz[size_t(code)];
        const Money cents = RoundCurr(value);
        const ValueRule rule = RuleOf(code);
        if (value.IsZero() || rule == ValueRule::Signed)
            continue;
        if ((rule == ValueRule::NotNegative && cents < Money()) ||
            (rule == ValueRule::Positive && cents < Money::FromScaled(100)))
            RaiseError(ErrorKind::InvalidInput,
                       txt::Format("Der Betrag der Kennzahl %.3d (%.2n) ist nicht zulässig: erlaubt sind nur "
                                   "Beträge ab %s.",
                                   {code, value.ToVariant(),
                                    QString(rule == ValueRule::NotNegative ? "0,00" : "0,01")}));
    }
}

// Builds the lines of the file and of the preview together.
class Builder {
public:
    explicit Builder(const TKZArray& kz) : kz_(kz) {}

    void Add(const QString& line) { lines_ << line; }
    void AddAll(const QStringList& lines) { lines_ << lines; }
    void Preview(const QString& line) { preview_ << line; }
    // The element of a code when its slot is not 0; code 000 always.
    void AddKZ(int code, int indent) {
        const Money value = kz_[size_t(code)];
        if (value.IsZero() && code != 0)
            return;
        lines_ << FormatXMLKZ(code, value, indent);
        preview_ << txt::Format("%-20s [%.3d]   %14.2n", {KZLabelText(code), code, value.ToVariant()});
    }
    void AddKZs(const QList<int>& codes, int indent) {
        for (int code : codes)
            AddKZ(code, indent);
    }
    const QStringList& lines() const { return lines_; }
    const QStringList& preview() const { return preview_; }

private:
    // Held by reference, so the array must outlive the Builder.
    const TKZArray& kz_;
    QStringList lines_;
    QStringList preview_;
};

} // namespace

UvaXmlLayout UvaXmlLayoutFor(int year, int firstMonth) {
    for (const LayoutPeriod& p : kLayoutPeriods)
        if (year >= p.fromYear && year <= p.toYear && firstMonth >= p.fromMonth && firstMonth <= p.toMonth)
            return p.layout;
    return UvaXmlLayout::Standard;
}

QList<int> UvaXmlCodes(UvaXmlLayout layout) {
    const LayoutCodes& c = CodesOf(layout);
    return c.deliveries + c.taxFree + QList<int>{20} + c.taxed + c.acquisitions + c.taxedAcquisitions +
           c.inputTax;
}

// The amount is rounded to cents and the code padded to three digits in both tags: code 22 with
// 1234.5 gives KZ022 around 1234.50.
QString FormatXMLKZ(int code, Money value, int indent) {
    return QString(indent, u' ') + txt::Format("<KZ%.3d type=\"kz\">%f</KZ%.3d>",
                                               {code, RoundCurr(value).ToVariant(), code},
                                               txt::SqlSettings());
}

QString UvaXmlFileName(const QString& clientNr, const QString& firma, int year, int lastMonth) {
    return UploadFileName(QStringLiteral("UVA"), clientNr, firma, year, lastMonth);
}

QStringList WriteUvaXml(TKZArray& kz, const UvaXmlInput& input) {
    const UvaXmlLayout layout = UvaXmlLayoutFor(input.year, input.fromMonth);
    const LayoutCodes& codes = CodesOf(layout);

    // Has to run before the copy is taken, so that the adjusted slot 65 reaches both the file and
    // the caller's array.
    AdjustAcquisitionInputTax(kz);
    // The file carries the entered 067 and 090; the array keeps the computed 067 that its payable holds.
    TKZArray filed = kz;
    filed[67] = input.kz067;
    filed[90] = input.kz090;
    const QString fastNr =
        BuildFastNr(input.fiNr, input.stNr,
                    layout == UvaXmlLayout::Extended ? StNrStyle::AsStored : StNrStyle::WithoutSlash);
    const QString identification = BuildIdentification(fastNr, input.useAdvisorCode, input.advisorCode);
    // Checking the copy covers the entered amounts as well. It stands before the first deletion,
    // so a refused amount leaves the folder as it was.
    CheckSlots(filed, UvaXmlCodes(layout));

    Builder b(filed);
    b.AddAll(UploadHeadLines(identification, input.created, QStringLiteral("U30")));
    b.Preview(QStringLiteral("Erstellung ") + input.created.date().toString(QStringLiteral("yyyy-MM-dd")) +
              QStringLiteral(" - ") + input.created.time().toString(QStringLiteral("HH:mm:ss")) +
              QStringLiteral("\r\n"));
    b.AddAll(UploadGeneralLines(QStringLiteral("U30"), input.year, input.fromMonth, input.toMonth, fastNr));
    b.Preview(txt::Format("Zeitraum %4d-%.2d bis %4d-%.2d\r\n",
                          {input.year, input.fromMonth, input.year, input.toMonth}));

    b.Add(XmlOpenTag(QStringLiteral("LIEFERUNGEN_LEISTUNGEN_EIGENVERBRAUCH"), 4));
    b.AddKZs(codes.deliveries, 6);
    b.Add(XmlOpenTag(QStringLiteral("STEUERFREI"), 6));
    b.AddKZs(codes.taxFree, 8);
    // The flag goes with code 20 only. AddKZ skips a zero slot by itself, but without this test
    // the VST element would be written alone.
    if (!filed[20].IsZero()) {
        b.Add(XmlElement(QStringLiteral("VST"), QStringLiteral("1"), 8));
        b.AddKZ(20, 8);
    }
    b.Add(XmlCloseTag(QStringLiteral("STEUERFREI"), 6));
    b.Add(XmlOpenTag(QStringLiteral("VERSTEUERT"), 6));
    b.AddKZs(codes.taxed, 8);
    b.Add(XmlCloseTag(QStringLiteral("VERSTEUERT"), 6));
    b.Add(XmlCloseTag(QStringLiteral("LIEFERUNGEN_LEISTUNGEN_EIGENVERBRAUCH"), 4));

    b.Add(XmlOpenTag(QStringLiteral("INNERGEMEINSCHAFTLICHE_ERWERBE"), 4));
    b.AddKZs(codes.acquisitions, 6);
    b.Add(XmlOpenTag(QStringLiteral("VERSTEUERT_IGE"), 6));
    b.AddKZs(codes.taxedAcquisitions, 8);
    b.Add(XmlCloseTag(QStringLiteral("VERSTEUERT_IGE"), 6));
    b.Add(XmlCloseTag(QStringLiteral("INNERGEMEINSCHAFTLICHE_ERWERBE"), 4));

    b.Add(XmlOpenTag(QStringLiteral("VORSTEUER"), 4));
    b.AddKZs(codes.inputTax, 6);
    b.Add(XmlCloseTag(QStringLiteral("VORSTEUER"), 4));
    b.AddAll(UploadTailLines());

    // Deleting goes by folder, prefix and client number, which the new file may share with the
    // older ones, so it comes before saving.
    DeleteOldUploadFiles(QFileInfo(input.path).absolutePath(), QStringLiteral("UVA"), input.clientNr);
    SaveLinesWhole(input.path, b.lines());

    QStringList preview = b.preview();
    // Works on the caller's array, which still has the computed 067, and gets the entered amounts
    // separately; the filed copy has already lost that computed value. A result of -120.50 is
    // listed as Gutschrift with 120.50, and zero counts as Zahllast.
    const Money payable = UvaPayable(kz, input.kz090, input.kz067);
    preview << QString()
            << txt::Format("%-29s%14.2n", {QString(payable < Money() ? "Gutschrift" : "Zahllast"),
                                           payable.Abs().ToVariant()});
    return preview;
}
