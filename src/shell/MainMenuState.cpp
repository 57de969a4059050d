/*
 * Turns a snapshot of the program's current choice into a table, keyed by item name, of what is
 * enabled, shown and captioned. It touches no widgets: the result depends only on the input, and
 * applying it is left to the caller. The steps run from data folder to years to client, and a
 * later step overwrites an earlier one for the same name, so their order matters.
 */
#include "shell/MainMenuState.h"

#include "core/model/CountTexts.h"
#include "core/model/YContext.h"

#include <algorithm>

namespace {

void Enable(TMenuState& s, const QString& name, bool on) {
    s[name].enabled = on;
}
void Show(TMenuState& s, const QString& name, bool on) {
    s[name].visible = on;
}
void Text(TMenuState& s, const QString& name, const QString& text) {
    s[name].text = text;
}

// The items that only a client that may be worked on can use.
const QStringList& ClientCommands() {
    // Enabled and disabled as one group, so a name added here follows the client's lock without
    // further code. An item with a condition of its own, such as AcMandDel, is handled separately
    // in ComputeMenuState.
    static const QStringList names = {"AcBuch",    "M_StornoDel", "AcMandEdit",     "AcMandMove",
                                      "AcSort",    "AcMandInfo",  "MnAuswertungen", "AcKonto",
                                      "M_Beleg",   "M_Glied",     "M_MandUpdate",   "M_PasswSet",
                                      "M_Safe409", "M_MandInfo",  "MnJahresV",      "MnHilfsprogramme"};
    return names;
}

} // namespace

TMenuState ComputeMenuState(const TMenuStateInput& in) {
    TMenuState s;
    // The data folder.
    if (in.dataFolderKnown) {
        Text(s, "StBar1", in.dataFolder);
        Enable(s, "AcMandNew", true);
        Enable(s, "MnMandanten", true);
    } else {
        Text(s, "StBar1", QStringLiteral("Kein Pfad vorhanden"));
        Enable(s, "AcMandNew", false);
        Enable(s, "MnMandanten", false);
        Enable(s, "AcMandInfo", false);
    }

    // The captions that carry the years.
    if (!in.years.isEmpty()) {
        // The year range comes from the list's smallest and largest entries, so the list need not
        // be sorted; the emptiness check above keeps both dereferences valid. With years 2023 to
        // 2025 and 2024 selected, the carry-forward caption names 2025 and the M_Safe703 caption
        // reads 2023 to 2025.
        const int year = in.selectedYear;
        const int oldest = *std::min_element(in.years.begin(), in.years.end());
        const int newest = *std::max_element(in.years.begin(), in.years.end());
        Text(s, "M_Safe702", QStringLiteral("&Sichern Daten %1...").arg(year));
        Text(s, "M_Reorg", QStringLiteral("Reorganisation für %1...").arg(year));
        Text(s, "M_Rest705", QStringLiteral("Rücksichern Daten %1...").arg(year));
        Text(s, "M_NewYear", QStringLiteral("Jahresübertrag nach %1...").arg(year + 1));
        const QStringList yearPairs = {"M_DelOldest", "M_DelNewest", "M_ReorgAll", "M_Safe703"};
        // With a single year, oldest and newest coincide, so these four commands stay disabled
        // even for an unlocked client and their captions carry no year.
        if (in.years.size() == 1) {
            for (const QString& name : yearPairs)
                Enable(s, name, false);
            Text(s, "M_DelOldest", QStringLiteral("Ältestes Jahr löschen..."));
            Text(s, "M_DelNewest", QStringLiteral("Neuestes Jahr löschen..."));
            Text(s, "M_Safe703", QStringLiteral("&Sichern Daten aller Jahre..."));
        } else {
            for (const QString& name : yearPairs)
                Enable(s, name, in.unlocked);
            Text(s, "M_DelOldest", QStringLiteral("Ältestes Jahr %1 löschen...").arg(oldest));
            Text(s, "M_DelNewest", QStringLiteral("Neuestes Jahr %1 löschen...").arg(newest));
            Text(s, "M_Safe703", QStringLiteral("Sichern &Daten %1 bis %2...").arg(oldest).arg(newest));
        }
    }

    // The password item shows only with clients; which of the two shows is decided below.
    Show(s, "N_Passw", false);
    Show(s, "M_PasswEnter", false);

    if (in.client) {
        // With a client.
        Text(s, "StBar0", CountMandText(in.clientCount));
        Enable(s, "CbMand", true);
        Show(s, "CbMand", true);
        Enable(s, "CbYears", in.unlocked);
        // Does not depend on the lock, unlike the commands in the list below.
        Enable(s, "M_GenReorg", true);
        for (const QString& name : ClientCommands())
            Enable(s, name, in.unlocked);
        // The last remaining client cannot be deleted: a count of 1 disables the command even when
        // unlocked.
        Enable(s, "AcMandDel", in.unlocked && in.clientCount > 1);
        Show(s, "M_Zahlschein", true);
        Show(s, "M_ExcelSalden", false);
        Show(s, "M_Kennzahlen", in.fm3);
        Show(s, "M_Wareneingang", in.fm1);
        Show(s, "M_Getraenke", in.mGast);
        Show(s, "M_Kammer", in.kumProz > 0);
        // A locked client offers the entry of its password; an unlocked one has nothing to enter.
        Show(s, "N_Passw", in.clientCount > 0 && !in.unlocked);
        Show(s, "M_PasswEnter", in.clientCount > 0 && !in.unlocked);
        Text(s, "M_Ueberschuss",
             GetEinUebText(in.einUeb, QStringLiteral("&Überschussrechnung")) + QStringLiteral("..."));
    } else {
        // Without a client.
        Show(s, "CbMand", false);
        Enable(s, "CbYears", false);
        Text(s, "StBar0", QString());
        // M_MandUpdate is skipped, so this branch writes no enabled state for it and it is not
        // switched off for want of a client.
        for (const QString& name : ClientCommands())
            if (name != QLatin1String("M_MandUpdate"))
                Enable(s, name, false);
        Enable(s, "M_GenReorg", false);
        Enable(s, "AcMandDel", false);
        Enable(s, "MnStammdaten", in.dataFolderKnown);
    }
    return s;
}
