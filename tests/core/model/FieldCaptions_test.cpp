/*
 * Checks how a field name of a pick list becomes a column caption and an alignment. The lookup
 * respects case: "knr" is not "KNR", so it comes back unchanged as its own caption and is aligned
 * left. FIRMA has two captions, chosen by a file prefix that is either passed in or taken from
 * SysRec.
 */
#include "core/model/FieldCaptions.h"

#include "core/model/PathRec.h"

#include <gtest/gtest.h>

TEST(FieldCaptions, FieldCaptionsOfThePickLists) {
    const struct {
        const char* field;
        const char* caption;
    } cases[] = {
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
        {"BDA", "BDA"},
        {"knr", "knr"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFieldCaption(c.field, 'A'), c.caption) << c.field;
    EXPECT_EQ(GetFieldCaption("FIRMA", 'A'), "Mandantenbezeichnung");
    EXPECT_EQ(GetFieldCaption("FIRMA", 'F'), "Lieferfirma");

    // SysRec outlives this test, so its prefix is put back at the end. The checks in between are
    // EXPECTs, which carry on after a failure and so still reach that line.
    const QChar saved = SysRec.FilePrefix;
    SysRec.FilePrefix = 'F';
    EXPECT_EQ(GetFieldCaption("FIRMA"), "Lieferfirma");
    SysRec.FilePrefix = 'A';
    EXPECT_EQ(GetFieldCaption("FIRMA"), "Mandantenbezeichnung");
    EXPECT_EQ(GetFieldCaption("KNR"), "Kto");
    SysRec.FilePrefix = saved;
}

TEST(FieldCaptions, FieldAlignmentOfThePickLists) {
    EXPECT_EQ(GetFieldAlignment("FNR"), Qt::AlignHCenter);
    EXPECT_FALSE(GetFieldAlignment("FNR") & Qt::AlignRight);
    EXPECT_EQ(GetFieldAlignment("KART"), Qt::AlignHCenter);
    for (const char* right : {"KNR", "KBR", "KNE", "GNR"})
        EXPECT_EQ(GetFieldAlignment(right), Qt::AlignRight) << right;
    for (const char* left : {"BTE", "KBE", "FIRMA", "knr", ""})
        EXPECT_EQ(GetFieldAlignment(left), Qt::AlignLeft) << left;
}
