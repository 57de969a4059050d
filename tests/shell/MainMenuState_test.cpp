/*
 * Checks the rules that decide which menu items and controls of the main window are enabled, which
 * are visible and what they say. ComputeMenuState takes a plain input record and returns a map
 * from item names to settings, so no window or table is needed here. Each setting is optional, and
 * an unset one means that the item keeps its present state. The tests build an input, change
 * single fields and read the result through small helpers that tell an unset value from a disabled
 * or hidden one.
 */
#include "shell/MainMenuState.h"

#include <gtest/gtest.h>

namespace {

// A selected client in a known data folder. The count of 2 matters, as a single client cannot be
// deleted. Fields not set here, such as fm1 or kumProz, keep their defaults, and the callers pass
// the years newest first.
TMenuStateInput Client(bool unlocked, QList<int> years, int selected) {
    TMenuStateInput in;
    in.dataFolderKnown = true;
    in.dataFolder = "/daten/AZU/";
    in.client = true;
    in.unlocked = unlocked;
    in.clientCount = 2;
    in.years = std::move(years);
    in.selectedYear = selected;
    in.einUeb = "E";
    return in;
}

// A missing item or an unset value is reported as a failure and not just returned as false, so
// expecting false passes only for an item that is explicitly disabled. The return tests the
// iterator again because EXPECT does not leave the function.
bool On(const TMenuState& s, const char* name) {
    const auto it = s.find(name);
    EXPECT_NE(it, s.end()) << name;
    EXPECT_TRUE(it != s.end() && it->second.enabled.has_value()) << name;
    return it != s.end() && it->second.enabled.value_or(false);
}

bool Shown(const TMenuState& s, const char* name) {
    const auto it = s.find(name);
    EXPECT_TRUE(it != s.end() && it->second.visible.has_value()) << name;
    return it != s.end() && it->second.visible.value_or(false);
}

// Unlike On and Shown, this does not fail on an unset text but returns a marker, so a test can
// expect that a caption is left alone and tell that from an empty caption.
QString TextOf(const TMenuState& s, const char* name) {
    const auto it = s.find(name);
    return it != s.end() && it->second.text ? *it->second.text : QString("<unset>");
}

TEST(MainMenuState, YearCaptions) {
    struct Case {
        QList<int> years;
        int selected;
        const char* reorg;
        const char* rollover;
        const char* oldest;
        const char* newest;
        const char* backupAll;
        // Whether there is more than one year, which is what enables the four items for deleting,
        // reorganising and saving several years.
        bool pairs;
    };
    // The rollover goes to the year after the selected one, so 2024 gives 2025 even though 2025
    // exists already. Oldest and newest come from the list and not from the selection. With a
    // single year these captions name no year.
    const Case cases[] = {
        {{2025, 2024, 2023},
         2024,
         "Reorganisation für 2024...",
         "Jahresübertrag nach 2025...",
         "Ältestes Jahr 2023 löschen...",
         "Neuestes Jahr 2025 löschen...",
         "Sichern &Daten 2023 bis 2025...",
         true},
        {{2025},
         2025,
         "Reorganisation für 2025...",
         "Jahresübertrag nach 2026...",
         "Ältestes Jahr löschen...",
         "Neuestes Jahr löschen...",
         "&Sichern Daten aller Jahre...",
         false},
    };
    for (const Case& c : cases) {
        const TMenuState s = ComputeMenuState(Client(true, c.years, c.selected));
        EXPECT_EQ(TextOf(s, "M_Reorg"), QString::fromUtf8(c.reorg));
        EXPECT_EQ(TextOf(s, "M_NewYear"), QString::fromUtf8(c.rollover));
        EXPECT_EQ(TextOf(s, "M_DelOldest"), QString::fromUtf8(c.oldest));
        EXPECT_EQ(TextOf(s, "M_DelNewest"), QString::fromUtf8(c.newest));
        EXPECT_EQ(TextOf(s, "M_Safe703"), QString::fromUtf8(c.backupAll));
        for (const char* name : {"M_DelOldest", "M_DelNewest", "M_ReorgAll", "M_Safe703"})
            EXPECT_EQ(On(s, name), c.pairs) << name;
    }
    // Several years of a locked client: the four stay disabled.
    const TMenuState locked = ComputeMenuState(Client(false, {2025, 2024}, 2025));
    EXPECT_FALSE(On(locked, "M_DelOldest"));
    EXPECT_FALSE(On(locked, "M_Safe703"));
    // No years: the captions are left as they are.
    EXPECT_EQ(TextOf(ComputeMenuState(Client(true, {}, 0)), "M_Reorg"), "<unset>");
}

TEST(MainMenuState, LockedAndUnlockedClient) {
    // The items in the list follow the lock in both directions. The three after it stay enabled
    // for a locked client too, and the password items are visible only while the client is locked.
    for (bool unlocked : {true, false}) {
        const TMenuState s = ComputeMenuState(Client(unlocked, {2024}, 2024));
        for (const char* name :
             {"AcBuch", "M_StornoDel", "AcMandEdit", "AcMandMove", "AcSort", "AcMandInfo", "MnAuswertungen",
              "AcKonto", "M_Beleg", "M_Glied", "M_MandUpdate", "M_PasswSet", "M_Safe409", "M_MandInfo",
              "MnJahresV", "MnHilfsprogramme", "AcMandDel", "CbYears"})
            EXPECT_EQ(On(s, name), unlocked) << name;
        EXPECT_TRUE(On(s, "M_GenReorg"));
        EXPECT_TRUE(On(s, "CbMand"));
        EXPECT_TRUE(On(s, "AcMandNew"));
        EXPECT_EQ(Shown(s, "M_PasswEnter"), !unlocked);
        EXPECT_EQ(Shown(s, "N_Passw"), !unlocked);
        EXPECT_EQ(TextOf(s, "StBar0"), "2 Mandanten");
        EXPECT_EQ(TextOf(s, "StBar1"), "/daten/AZU/");
    }
    // One client only: it cannot be deleted.
    TMenuStateInput single = Client(true, {2024}, 2024);
    single.clientCount = 1;
    EXPECT_FALSE(On(ComputeMenuState(single), "AcMandDel"));
}

TEST(MainMenuState, ItemsByTheClientsRow) {
    TMenuStateInput in = Client(true, {2024}, 2024);
    TMenuState s = ComputeMenuState(in);
    EXPECT_FALSE(Shown(s, "M_Kennzahlen"));
    EXPECT_FALSE(Shown(s, "M_Wareneingang"));
    EXPECT_FALSE(Shown(s, "M_Getraenke"));
    EXPECT_FALSE(Shown(s, "M_Kammer"));
    EXPECT_TRUE(Shown(s, "M_Zahlschein"));
    EXPECT_FALSE(Shown(s, "M_ExcelSalden"));
    EXPECT_EQ(TextOf(s, "M_Ueberschuss"), "Einnahmen/Ausgaben-Rechnung...");
    // All four inputs are switched on together, and the four items hidden above appear. A kumProz
    // of 0.01 is already enough.
    in.fm3 = in.fm1 = in.mGast = true;
    in.kumProz = 0.01;
    in.einUeb = "U";
    s = ComputeMenuState(in);
    EXPECT_TRUE(Shown(s, "M_Kennzahlen"));
    EXPECT_TRUE(Shown(s, "M_Wareneingang"));
    EXPECT_TRUE(Shown(s, "M_Getraenke"));
    EXPECT_TRUE(Shown(s, "M_Kammer"));
    EXPECT_EQ(TextOf(s, "M_Ueberschuss"), QString::fromUtf8("Überschuss-Rechnung..."));
    // With neither E nor U the caption is a third one, with its own wording and an access key.
    in.einUeb = "";
    EXPECT_EQ(TextOf(ComputeMenuState(in), "M_Ueberschuss"), QString::fromUtf8("&Überschussrechnung..."));
}

TEST(MainMenuState, WithoutClientOrDataFolder) {
    // No client is set, so the client chooser is hidden and the year chooser disabled, while a new
    // client can still be created because the data folder is known.
    TMenuStateInput in;
    in.dataFolderKnown = true;
    in.dataFolder = "/daten/AZU/";
    TMenuState s = ComputeMenuState(in);
    EXPECT_FALSE(Shown(s, "CbMand"));
    EXPECT_FALSE(On(s, "CbYears"));
    EXPECT_FALSE(On(s, "M_GenReorg"));
    EXPECT_FALSE(On(s, "AcBuch"));
    EXPECT_TRUE(On(s, "MnStammdaten"));
    EXPECT_TRUE(On(s, "AcMandNew"));
    EXPECT_EQ(TextOf(s, "StBar0"), "");
    // On() cannot be used here, since it fails on an unset value, which is the expected result.
    // The count is tested first because at() throws for a missing name.
    EXPECT_FALSE(s.count("M_MandUpdate") && s.at("M_MandUpdate").enabled.has_value())
        << "the client master update keeps its state";

    // The path is still filled in, so the flag alone decides: the status bar shows the message
    // instead of the path, and creating a client and the master data menu, both enabled above, are
    // now disabled.
    in.dataFolderKnown = false;
    s = ComputeMenuState(in);
    EXPECT_EQ(TextOf(s, "StBar1"), "Kein Pfad vorhanden");
    EXPECT_FALSE(On(s, "AcMandNew"));
    EXPECT_FALSE(On(s, "MnMandanten"));
    EXPECT_FALSE(On(s, "AcMandInfo"));
    EXPECT_FALSE(On(s, "MnStammdaten"));
}

} // namespace
