#pragma once

#include <QList>
#include <QString>
#include <map>
#include <optional>

// The state of the main window's menu items, actions, choosers and status panels for a current choice,
// computed without a window. Items are named by their object names in the main window.

// What the state depends on.
struct TMenuStateInput {
    bool dataFolderKnown = false;
    QString dataFolder;    // the client chooser's data folder, shown in the status bar
    bool client = false;   // a client is selected and its number is not empty
    bool unlocked = false; // the current client may be worked on
    int clientCount = 0;   // items of the client list
    QList<int> years;      // items of the year list, newest first
    int selectedYear = 0;  // the selected year, 0 for none
    // From the current client's row.
    bool fm1 = false;   // goods-receipt book
    bool fm3 = false;   // evaluation by form codes
    bool mGast = false; // beverage tax
    double kumProz = 0; // chamber levy per cent
    QString einUeb;     // "E" or "U"
};

// What changes on one item; an empty field leaves the item as it is.
struct TItemState {
    std::optional<bool> enabled;
    std::optional<bool> visible;
    std::optional<QString> text;
};

using TMenuState = std::map<QString, TItemState>;

// The states of the items that RefreshMenus sets. Besides menu items and actions the map holds "CbMand"
// and "CbYears" (the two combo boxes) and "StBar0" and "StBar1" (status panels 0 and 1, text only).
TMenuState ComputeMenuState(const TMenuStateInput& in);
