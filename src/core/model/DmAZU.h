#pragma once

#include "core/model/MandRec.h"

#include <QString>
#include <functional>
#include <memory>

namespace db {
class Connection;
class Table;
} // namespace db

// The data module: the one holder of the data folder, the current client number and the current client's
// row of the client master table. Created by main() before any window (CreateDmAZU), used through DmAZU().
class TDmAZU {
public:
    // An empty module: no data folder, no client. DataModuleCreate or OpenDataFolder give it one.
    TDmAZU();
    ~TDmAZU();
    TDmAZU(const TDmAZU&) = delete;
    TDmAZU& operator=(const TDmAZU&) = delete;

    // Chooses the data folder from the registry value "Path_Dat", else the key "Path_Dat" of "ZARN.INI",
    // else the program folder; "AZU/" is appended when the path does not name it. A folder that does not
    // exist leaves PathDat empty. The client number comes from the registry value "use_Fnr".
    void DataModuleCreate();

    // Makes the folder the data folder and creates the client master table there when missing. Does not
    // record the folder in the registry.
    void OpenDataFolder(const QString& folder);

    // Makes a client current and loads its row (also when it is current already). An empty number does
    // nothing; a number other than "001".."999" raises "Ungültige Mandantennummer" and changes nothing.
    void SelectMand(const QString& fnr);
    // UPDATE of the current client's row of the client master table with the set text.
    void UpdateMand(const QString& setText);
    // Reloads Mand. On a client master table of another layout first asks whether to run the client
    // master update; No leaves Mand as it is.
    void LoadCurrentMand();

    // The client master table component: open only for short stretches (opening it loads the row).
    void OpenMasterTable();
    void CloseMasterTable();
    bool MasterTableOpen() const;

    QString GetConnectPath() const;    // data folder of the connection, with trailing '/'
    QString GetMasterFileName() const; // that folder + "EAFSTAXY.DBF"
    db::Connection& ConnY();           // the connection on the data folder

    static int GetFileSignature(const QString& fileName);
    static int GetTableSignature(const db::Table& table);
    int GetMasterSignature() const;
    static bool CheckSignature(const db::Table& table, int expected);
    // Rows of the client master table; 0 when it does not exist.
    int GetMandCount() const;

    bool NoFinanzamt() const;    // the current client has no tax office
    QString GetStNrText() const; // "FI_NR  STNR", empty without tax office
    // "Finanzamt %s" before 2020, "Dienstst. %s" from 2020, for the fiscal year the report prints.
    QString GetFinanzamtText(int fiscalYear) const;
    // The IBAN of a tax office (two-character number) from the list "Finanz1.TXT"; the last line of that
    // office wins; empty when none matches. A missing list raises "Datei '%s' nicht vorhanden".
    QString GetFinanzamtIBAN(const QString& nr) const;

    // Corrects VAT code "6" rows with rate 0 in the data folder's VAT code table to 13 per cent.
    void UpdateUStCodeFile();

    // What the question of LoadCurrentMand runs on Yes: the client master update command.
    void SetMasterUpdateCommand(std::function<void()> command) { masterUpdate_ = std::move(command); }

    QString PathDat; // data folder with trailing '/'; empty when none is known
    QString FNr;     // current client "001".."999"; "0" or empty when none
    TMandRec Mand;   // the current client's row

private:
    void Connect(const QString& folder);

    std::unique_ptr<db::Connection> connY_; // connection on the data folder
    std::unique_ptr<db::Table> tbY_;        // the client master table
    std::function<void()> masterUpdate_;    // client master update command
};

// The single instance. CreateDmAZU makes it (replacing one made before) and runs DataModuleCreate; an
// exception of that step reaches the caller with the instance in place. CreateDmAZUOn makes it on a given
// data folder without reading the registry (for tests and tools). DmAZU() raises when there is none.
TDmAZU& CreateDmAZU();
TDmAZU& CreateDmAZUOn(const QString& folder);
TDmAZU& DmAZU();
bool DmAZUExists();
void FreeDmAZU();
