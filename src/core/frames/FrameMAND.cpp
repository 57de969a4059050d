/*
 * Lists the clients of the master table in a combo box and derives folder, settings file and table
 * names from the selected one. The item text is the source of the number: ListClients builds it,
 * and GetFNr reads the digits back for the other getters. SetPathDat must come before Fill and
 * DeleteMand, which raise an error on an empty data folder. Fill opens a connection of its own
 * through ListClients; adsCoMand_ serves other callers and is pointed at a folder separately.
 */
#include "core/frames/FrameMAND.h"

#include "core/controls/ClrComboBox.h"
#include "core/model/FileUtils.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/WaitCursor.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>

namespace {

const char* const kMasterTable = "EAFSTAXY.DBF";

QString WithSlash(const QString& path) {
    QString p = path;
    p.replace('\\', '/');
    if (!p.isEmpty() && !p.endsWith('/'))
        p += '/';
    return p;
}

} // namespace

QString ClientListSql(bool byNumber) {
    if (byNumber)
        return "SELECT fnr, '['+fnr+'] '+firma AS firm FROM \"EAFSTAXY.DBF\" ORDER BY fnr";
    return "SELECT fnr, '['+fnr+'] '+firma AS firm FROM \"EAFSTAXY.DBF\" ORDER BY UPPER(firma)";
}

std::vector<ClientListItem> ListClients(const QString& pathDat, bool byNumber) {
    // Without a data folder the table would be looked for wherever the program runs.
    if (pathDat.trimmed().isEmpty())
        RaiseError("Kein Pfad vorhanden");
    auto conn = CreateAdsConnection(WithSlash(pathDat));
    db::Query q(*conn, ClientListSql(byNumber));
    q.Open();
    std::vector<ClientListItem> items;
    items.reserve(size_t(q.RecordCount()));
    // The leading blank makes " [001]" exactly six characters, the stretch ClientNumberOfItem
    // searches.
    for (q.First(); !q.Eof(); q.Next())
        items.push_back({q.AsString("FNR"), " " + q.AsString("FIRM")});
    return items;
}

QString ClientNumberOfItem(const QString& item) {
    QString digits;
    // Stopping after six characters keeps digits in the company name out: " [012] Bau 24" gives
    // "012".
    for (QChar c : item.left(6)) {
        if (c >= '0' && c <= '9')
            digits += c;
    }
    return digits;
}

bool IsValidClientNumber(const QString& fnr) {
    if (fnr.size() != 3)
        return false;
    for (QChar c : fnr) {
        // Compares with '0' and '9' because QChar::isDigit would also accept digits of other
        // scripts.
        if (c < '0' || c > '9')
            return false;
    }
    return fnr != "000";
}

TFrMANDAds::TFrMANDAds(QWidget* parent)
    : QFrame(parent), adsCoMand_(std::make_unique<db::Connection>(QString())) {
    pnMand_ = new QLabel(this);
    pnMand_->setObjectName("PnMand");
    pnMand_->setAlignment(Qt::AlignCenter);
    cbMand_ = new TClrComboBox(pnMand_);
    cbMand_->setObjectName("CbMand");
    // The combo fills the label, so the label's text can be seen once the combo is hidden.
    auto* inner = new QHBoxLayout(pnMand_);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(cbMand_);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(pnMand_);
    connect(cbMand_, &QComboBox::currentIndexChanged, this, [this] {
        if (handlerOn_ && onChange_)
            onChange_(cbMand_);
    });
}

TFrMANDAds::~TFrMANDAds() = default;

void TFrMANDAds::SetPathDat(const QString& path) {
    pathDat_ = WithSlash(path);
}

QString TFrMANDAds::FullMand() const {
    return cbMand_->currentIndex() < 0 ? QString() : cbMand_->currentText();
}

void TFrMANDAds::Fill() {
    ui::WaitCursor wait;
    // Clearing and adding items change the current index; the owner must not hear of these steps.
    handlerOn_ = false;
    filling_ = true;
    const bool byNumber = ordY_.isEmpty() || ordY_ == "FNR";
    cbMand_->setToolTip(byNumber ? " Nach \"Mandantennummer\" sortiert "
                                 : " Nach \"Mandantenbezeichnung\" sortiert ");
    cbMand_->clear();
    cbMand_->setEnabled(false);
    cbMand_->setCurrentIndex(-1);

    // Also after a failed statement: the empty list is shown and the handler comes back.
    auto finish = [this](int index) {
        // Shared by both ways out of the fill. A negative index means no match and selects the
        // first client. The handler is switched on after the selection, so the selection itself is
        // not reported.
        filling_ = false;
        const int count = cbMand_->count();
        pnMand_->setText(count == 0 ? "Kein Mandant angelegt" : "");
        cbMand_->setVisible(count > 0);
        // With a single client there is nothing to choose.
        cbMand_->setEnabled(count >= 2);
        if (count > 0)
            cbMand_->setCurrentIndex(index >= 0 ? index : 0);
        handlerOn_ = true;
    };

    std::vector<ClientListItem> clients;
    try {
        clients = ListClients(pathDat_, byNumber);
    } catch (...) {
        finish(-1);
        throw;
    }
    int index = -1;
    const QString wanted = defFNr_.trimmed();
    for (const ClientListItem& client : clients) {
        cbMand_->addItem(client.text);
        // The first match wins. Both numbers are compared trimmed, so padding in the stored field
        // does not matter.
        if (index < 0 && !wanted.isEmpty() && client.fnr.trimmed() == wanted)
            index = cbMand_->count() - 1;
    }
    finish(index);
    if (cbMand_->count() > 0 && onChange_)
        onChange_(this);
}

QString TFrMANDAds::GetFNr() const {
    if (cbMand_->currentIndex() < 0)
        return {};
    return ClientNumberOfItem(cbMand_->currentText());
}

QString TFrMANDAds::GetPathMand() const {
    const QString fnr = GetFNr();
    if (fnr.isEmpty() || pathDat_.isEmpty())
        return {};
    return pathDat_ + fnr + '/';
}

QString TFrMANDAds::GetDatIniFile() const {
    const QString folder = GetPathMand();
    if (folder.isEmpty())
        return {};
    return sys::FindPathNoCase(folder + txt::Format("DAT%s.INI", {GetFNr()}));
}

QString TFrMANDAds::GetTableName(int year, QChar letter) const {
    return YearTableName(art_, GetFNr(), year, letter);
}

QString TFrMANDAds::GetMaskAll() const {
    const QString fnr = GetFNr();
    if (fnr.isEmpty())
        return {};
    return QString(art_) + fnr + "????.DBF";
}

QString TFrMANDAds::ClientFolder(const QString& fnr) const {
    // Only a folder that really lies in the data folder may be emptied: a link named like a client
    // would lead the deletes elsewhere.
    const QString folder = sys::FindPathNoCase(pathDat_ + fnr);
    const QFileInfo info(folder);
    // A folder that does not exist passes, so a client whose folder is already gone can still lose
    // its row. For an existing one the resolved parent must equal the resolved data folder.
    if (info.isSymLink() || (info.exists() && !info.isDir()) ||
        (info.exists() &&
         QFileInfo(info.canonicalFilePath()).path() != QFileInfo(pathDat_).canonicalFilePath()))
        RaiseError(txt::Format("Das Mandantenverzeichnis '%s' liegt nicht im Datenverzeichnis", {folder}));
    return folder + '/';
}

bool TFrMANDAds::DeleteMand(const QString& fnr) {
    // The folder is built from the number: anything but three digits could reach the data folder itself.
    if (!IsValidClientNumber(fnr))
        RaiseError("Ungültige Mandantennummer");
    if (pathDat_.isEmpty())
        RaiseError("Kein Pfad vorhanden");
    // Compared with the number in the current item, so the check follows the combo and not DefFNr.
    if (fnr == GetFNr())
        RaiseError("Der ausgewählte Mandant wird gerade verwendet\rund kann deshalb nicht gelöscht werden.");
    const QString folder = ClientFolder(fnr);
    {
        ui::WaitCursor wait;
        // The files go first, then the folder itself with whatever is left in it.
        DeleteFiles(folder + "*.*");
        ShellDelete(folder);
    }
    // The master row is deleted last. If files remain, it is kept, so the client stays in the list
    // and the deletion can be repeated; an empty leftover folder does not stop it.
    if (QFileInfo::exists(folder) && !IsFolderEmpty(folder))
        return false;
    // A row delete that failed has been reported already; it is no deleted client.
    return SqlDeleteFile(pathDat_ + kMasterTable, QString("(fnr = %1)").arg(SqlQuote(fnr))) > 0;
}

void TFrMANDAds::SetConnectFolder(const QString& folder) {
    // Changes the folder of the existing connection object, so references handed out by AdsCoMand
    // stay valid.
    adsCoMand_->SetFolder(WithSlash(folder));
}
