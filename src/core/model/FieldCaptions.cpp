/*
 * Turns field names into column captions and alignments. The one-argument caption form adds the
 * prefix from SysRec and passes on to the other. Names are compared with regard to case; an
 * unknown field gets its own name as caption and left alignment.
 */
#include "core/model/FieldCaptions.h"

#include "core/model/PathRec.h"

QString GetFieldCaption(const QString& fieldName) {
    return GetFieldCaption(fieldName, SysRec.FilePrefix);
}

QString GetFieldCaption(const QString& fieldName, QChar tablePrefix) {
    static const struct {
        const char* field;
        const char* caption;
    } kCaptions[] = {
        {"BTE", "Buchungstext 1.Zeile"},
        {"BTE_2", "Buchungstext 2.Zeile"},
        {"KNR", "Kto"},
        {"KBE", "Kontobezeichnung"},
        {"KART", "Art"},
        {"FNR", "MNr"},
        {"UID", "UId-Nummer"},
        {"GNR", "GnrNr"},
        {"GBE", "Gliederung"},
        {"KBR", "Saldo-brutto"},
        {"KNE", "Saldo-netto"},
        {"ANSCHRIFT", "Lieferantenanschrift"},
    };
    // Decided ahead of the list because it depends on the prefix; every prefix other than 'F'
    // gives the client caption.
    if (fieldName == "FIRMA")
        return tablePrefix == 'F' ? "Lieferfirma" : "Mandantenbezeichnung";
    for (const auto& c : kCaptions)
        if (fieldName == QLatin1String(c.field))
            return QString::fromUtf8(c.caption);
    return fieldName;
}

Qt::Alignment GetFieldAlignment(const QString& fieldName) {
    if (fieldName == "KART" || fieldName == "FNR")
        return Qt::AlignHCenter;
    if (fieldName == "KNR" || fieldName == "KBR" || fieldName == "KNE" || fieldName == "GNR")
        return Qt::AlignRight;
    return Qt::AlignLeft;
}
