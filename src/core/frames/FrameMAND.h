#pragma once

#include "core/frames/FrameYEAR.h"

#include <QFrame>
#include <QString>
#include <memory>
#include <vector>

class QLabel;
class TClrComboBox;

namespace db {
class Connection;
}

// One client of the client master table as the chooser lists it.
struct ClientListItem {
    QString fnr;  // the client number as stored
    QString text; // " [001] Firma"
};

// The statement that lists the clients, by number or by name.
QString ClientListSql(bool byNumber);

// All clients of the client master table "EAFSTAXY.DBF" in the data folder, in the order asked for.
// A missing or unreadable table raises the engine's error.
std::vector<ClientListItem> ListClients(const QString& pathDat, bool byNumber);

// The digits among the first six characters of a list item, in order (" [001] ..." gives "001").
QString ClientNumberOfItem(const QString& item);

// True for exactly three digits from "001" to "999": the only numbers that name a client folder.
bool IsValidClientNumber(const QString& fnr);

// The client chooser: all clients of the data folder's client master table. After a fill that found
// clients it calls the owner's change handler once, with the frame as sender.
class TFrMANDAds : public QFrame {
    Q_OBJECT
public:
    explicit TFrMANDAds(QWidget* parent = nullptr);
    ~TFrMANDAds() override;

    // The data folder; '\' counts as separator and a trailing '/' is added.
    void SetPathDat(const QString& path);
    const QString& PathDat() const { return pathDat_; }
    // "FNR" sorts by number, anything else by name; stored upper-cased, empty counts as "FNR".
    void SetOrdY(const QString& order) { ordY_ = order.toUpper(); }
    const QString& OrdY() const { return ordY_; }
    // The client to select at the next fill.
    void SetDefFNr(const QString& fnr) { defFNr_ = fnr; }
    const QString& DefFNr() const { return defFNr_; }
    void SetArt(QChar art) { art_ = art; }
    QChar Art() const { return art_; }

    QString FNr() const { return GetFNr(); }
    QString FullMand() const;
    QString FullMandX() const { return FullMand(); }
    QString MaskAll() const { return GetMaskAll(); }
    bool IsFilling() const { return filling_; }

    void SetOnChange(FrameChangeHandler handler) { onChange_ = std::move(handler); }
    const FrameChangeHandler& OnChange() const { return onChange_; }
    // False while a fill has the handler switched off.
    bool IsChangeHandlerOn() const { return handlerOn_; }

    // Rebuilds the list under the hourglass. When the client master table cannot be read, the list stays
    // empty and the error goes on to the caller.
    void Fill();

    // The selected client's number; empty when none is selected.
    QString GetFNr() const;
    // The selected client's folder with trailing '/'; empty when none is selected.
    QString GetPathMand() const;
    // The client's settings file "DAT<nr>.INI" in its folder; empty when none is selected.
    QString GetDatIniFile() const;
    // The bare name of a year table of the selected client.
    QString GetTableName(int year, QChar letter) const;
    // Art + number + "????.DBF": all year tables of the selected client; empty when none is selected.
    QString GetMaskAll() const;

    // Deletes a client other than the selected one: every file in its folder, the folder, and, when the
    // folder is gone or empty, its row of the client master table. True when the row was deleted.
    // Raises for a number that names no client folder and for the selected client.
    bool DeleteMand(const QString& fnr);

    // The connection the booking helpers use, pointed at a folder on request.
    db::Connection& AdsCoMand() const { return *adsCoMand_; }
    void SetConnectFolder(const QString& folder);

    QLabel* PnMand() const { return pnMand_; }
    TClrComboBox* CbMand() const { return cbMand_; }

private:
    QString ClientFolder(const QString& fnr) const;

    QLabel* pnMand_ = nullptr;                  // the panel; its text says when there is no client
    TClrComboBox* cbMand_ = nullptr;            // the clients
    std::unique_ptr<db::Connection> adsCoMand_; // the booking helpers' connection

    QString pathDat_;             // data folder with trailing '/'
    QString ordY_ = "FNR";        // sort order
    QString defFNr_;              // client to select at the next fill
    QChar art_ = 'A';             // first letter of the table names
    bool filling_ = false;        // a fill is running
    bool handlerOn_ = true;       // the owner's handler may be called
    FrameChangeHandler onChange_; // the owner's handler
};
