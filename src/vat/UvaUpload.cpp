/*
 * Turns a client's tax numbers, names and form amounts into checked values, file names and XML
 * lines, and puts finished files on disk. The number from BuildFastNr can pass through
 * BuildIdentification into UploadHeadLines and goes itself into UploadGeneralLines;
 * UploadTailLines closes what the head opened, so the three lists belong in that order. The
 * functions keep no state between calls: they work on their arguments, and
 * AdjustAcquisitionInputTax alone changes the caller's array. Invalid input raises an error
 * instead of giving a partial result, so the checks have to run before a file is saved, as
 * WriteUvaFdf does.
 */
#include "vat/UvaUpload.h"

#include "core/model/FileUtils.h"
#include "core/model/TaxNumber.h"
#include "core/model/TextUtils.h"
#include "core/model/XmlLines.h"
#include "platform/base/AppException.h"
#include "platform/base/FileStore.h"
#include "platform/settings/Cp1252.h"
#include "platform/system/Format.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Limits the client number as well as the firm, since UploadFileName sends both through
// UploadFirmPart.
constexpr int kFirmWidth = 12;

// ASCII digits only; an empty text passes, so a missing value has to be caught elsewhere.
bool AllDigits(const QString& text) {
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

bool KeptInFileName(QChar c) {
    static const QString kept = QStringLiteral("äöüÄÖÜß._-");
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           kept.contains(c);
}

} // namespace

QString BuildFastNr(const QString& fiNr, const QString& stNr, StNrStyle style) {
    const QString office = fiNr.trimmed();
    CheckFinanzamtNr(office);
    const QString number =
        style == StNrStyle::WithoutSlash ? QString(stNr).remove(u'/').trimmed() : stNr.trimmed();
    const int width = style == StNrStyle::WithoutSlash ? 7 : 8;
    // "12" and "123/4567" are joined to "121234567" without the slash and to "12123/4567" as
    // stored, before the check digit is tested.
    QString fastNr = PadLeft(office, 2, u'0') + PadLeft(number, width, u'0');
    // A part longer than its width would be cut by the padding and give somebody else's number.
    if (office.size() > 2 || number.size() > width || !AllDigits(office) || !CheckStNr(fastNr))
        RaiseError(ErrorKind::InvalidInput, QStringLiteral("Keine oder ungültige Steuernummer vorhanden"));
    return fastNr;
}

QString BuildIdentification(const QString& fastNr, bool useAdvisorCode, const QString& advisorCode) {
    QString identification = useAdvisorCode ? advisorCode.trimmed() : fastNr;
    // The slash is removed from a copy just for the count, so a code written like "12123/4567"
    // still counts as nine digits.
    if (QString(identification).remove(u'/').size() != 9 || !CheckStNr(identification))
        RaiseError(ErrorKind::InvalidInput, QStringLiteral("Keine oder ungültige Kennung vorhanden"));
    return identification;
}

// Cuts first and then replaces one character by one, so the result never exceeds the width:
// "Müller & Söhne GmbH" gives "Müller___Söh".
QString UploadFirmPart(const QString& firma) {
    QString part = firma.left(kFirmWidth);
    for (QChar& c : part)
        if (!KeptInFileName(c))
            c = u'_';
    return part;
}

QString UploadFileName(const QString& prefix, const QString& clientNr, const QString& firma, int year,
                       int lastMonth) {
    return txt::Format("%s_%s_%s_", {prefix, UploadFirmPart(clientNr), UploadFirmPart(firma)}) +
           txt::Format("%4d-%.2d", {year, lastMonth}) + QStringLiteral(".xml");
}

void DeleteOldUploadFiles(const QString& folder, const QString& prefix, const QString& clientNr) {
    // The client number must take the same form as in UploadFileName, or the pattern would miss
    // the files written under it. The "_" after it keeps client 1 from matching the files of
    // client 17.
    DeleteFiles(IncludeSlash(folder) + prefix + u'_' + UploadFirmPart(clientNr) + QStringLiteral("_*.xml"));
}

// Each source character is handled once, so the "&" of an inserted entity is not escaped again.
QString XmlText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Leaves the outermost element and the return element open for the lines that follow. The packet
// number, the count of returns and the record number are fixed at 1 because a file holds one
// return.
QStringList UploadHeadLines(const QString& identification, const QDateTime& created, const QString& art) {
    return {
        QStringLiteral("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>"),
        XmlOpenTag(QStringLiteral("ERKLAERUNGS_UEBERMITTLUNG"), 0),
        XmlOpenTag(QStringLiteral("INFO_DATEN"), 2),
        XmlElement(QStringLiteral("ART_IDENTIFIKATIONSBEGRIFF"), QStringLiteral("FASTNR"), 4),
        XmlElement(QStringLiteral("IDENTIFIKATIONSBEGRIFF"), XmlText(identification), 4),
        XmlElement(QStringLiteral("PAKET_NR"), QStringLiteral("1"), 4),
        XmlTypedElement(QStringLiteral("DATUM_ERSTELLUNG"), QStringLiteral("datum"),
                        created.date().toString(QStringLiteral("yyyy-MM-dd")), 4),
        XmlTypedElement(QStringLiteral("UHRZEIT_ERSTELLUNG"), QStringLiteral("uhrzeit"),
                        created.time().toString(QStringLiteral("HH:mm:ss")), 4),
        XmlElement(QStringLiteral("ANZAHL_ERKLAERUNGEN"), QStringLiteral("1"), 4),
        XmlCloseTag(QStringLiteral("INFO_DATEN"), 2),
        XmlOpenTag(QStringLiteral("ERKLAERUNG art=\"%1\"").arg(art), 2),
        XmlElement(QStringLiteral("SATZNR"), QStringLiteral("1"), 4),
    };
}

QStringList UploadGeneralLines(const QString& art, int year, int fromMonth, int toMonth,
                               const QString& fastNr) {
    return {
        XmlOpenTag(QStringLiteral("ALLGEMEINE_DATEN"), 4),
        XmlElement(QStringLiteral("ANBRINGEN"), art, 6),
        XmlTypedElement(QStringLiteral("ZRVON"), QStringLiteral("jahrmonat"),
                        txt::Format("%4d-%.2d", {year, fromMonth}), 6),
        XmlTypedElement(QStringLiteral("ZRBIS"), QStringLiteral("jahrmonat"),
                        txt::Format("%4d-%.2d", {year, toMonth}), 6),
        XmlElement(QStringLiteral("FASTNR"), XmlText(fastNr), 6),
        XmlCloseTag(QStringLiteral("ALLGEMEINE_DATEN"), 4),
    };
}

QStringList UploadTailLines() {
    return {XmlCloseTag(QStringLiteral("ERKLAERUNG"), 2),
            XmlCloseTag(QStringLiteral("ERKLAERUNGS_UEBERMITTLUNG"), 0)};
}

// Stops at the lowest offending slot. Codes that FdfBuilder writes with Empty are not in its
// carried list, so a non-zero amount behind an empty field is refused too.
void RefuseCodesWithoutElement(const TKZArray& kz, const QList<int>& carried) {
    for (int slot = 0; slot <= kKZHigh; ++slot) {
        // slots 100 to 106 hold totals of the computation, not form codes
        const bool formCode = slot < 100 || slot == 124 || slot == 125;
        const Money value = kz[size_t(slot)];
        if (formCode && !value.IsZero() && !carried.contains(slot))
            RaiseError(
                ErrorKind::InvalidInput,
                txt::Format("Die Kennzahl %.3d (%.2n) kann für diesen Zeitraum nicht übermittelt werden.",
                            {slot, value.ToVariant()}));
    }
}

// Changes slot 65 alone and recomputes no totals. With an acquisition tax of 100.00, an input tax
// of 100.01 becomes 100.00, while 100.02 raises because the tolerance itself is excluded. The
// acquisition tax is not rounded, so a slot 65 set to it can again hold fractions of a cent.
void AdjustAcquisitionInputTax(TKZArray& kz) {
    static constexpr Money kTolerance = Money::FromScaled(200); // 0.02
    Money& inputTax = kz[65];
    const Money acquisitionTax = kz[100];
    inputTax = RoundCurr(inputTax);
    if (inputTax > acquisitionTax && inputTax - acquisitionTax < kTolerance)
        inputTax = acquisitionTax;
    if (inputTax > acquisitionTax)
        RaiseError(ErrorKind::InvalidInput,
                   txt::Format("Vorsteuer ist größer als Erwerbsteuer (Vorsteuer %.2n - Erwerbsteuer %.2n)",
                               {inputTax.ToVariant(), acquisitionTax.ToVariant()}));
}

// With slot 101 at 500, slot 67 at -30 and nothing entered for 090, an entered 067 of -30 leaves
// 500 and one of -50 gives 520. Slot 67 must still be the computed amount: if it already held the
// entered one, the two would cancel out and the change would be lost.
Money UvaPayable(const TKZArray& kz, Money kz090, Money kz067) {
    return kz090 + kz[101] + kz[67] - kz067;
}

// The last line gets its CR LF too, and an empty list gives an empty file.
void SaveLinesWhole(const QString& path, const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += settings::ToCp1252(line) + "\r\n";
    SaveBytesWhole(path, bytes);
}

void SaveBytesWhole(const QString& path, const QByteArray& bytes) {
    // The result is not checked here; a folder that could not be created shows up as a failure of
    // the write below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    try {
        store::WriteFileWhole(path, bytes);
    } catch (const AppException& e) {
        // The caught error is passed on together with the path, so the message raised can name the
        // file.
        RaiseError(store::PlacingFailure(e, path,
                                         txt::Format("Datei '%s' konnte nicht geschrieben werden", {path})));
    }
}
