#pragma once

#include <QString>

// The client information file: an INI text file in each client folder ("001/A001AZUW.DBF") that describes
// the client on its own, so that a copied client folder can be inserted into another data folder.

// The program's build date as the file and the registry record it.
inline constexpr char kBuildDateText[] = "6. November 2019";

// The file of a client: data folder + "001/" + prefix + "001" + kind + "W.DBF".
QString MandInfoFileName(const QString& dataFolder, const QString& fnr);

// Rewrites the file of one client from its row of the client master table in `dataFolder`: one section
// "EAFSTAXY.<FNR>" with "PathDat", "AZUw_Version", "AZUw_Datum" and one key per column. The new file
// replaces the old one only when it is complete; on any failure (no client master table, no row, no
// client folder, a file that cannot be written) the old file stays and false comes back, without a message.
bool WriteMandInfoFile(const QString& dataFolder, const QString& fnr);
