/*
 * Fills a combo box with the booking types found in a bookings table and turns the current choice
 * into a code, a name or an SQL condition. Fill reads through a connection that is opened on first
 * use and kept until SetConnectPath drops it. The item texts carry the data: BelegArt takes the
 * code from the brackets of the current item, and both SQL methods and BelegTxt build on it. While
 * filling_ is set, index changes of the combo are not reported.
 */
#include "core/frames/FrameBELEG.h"

#include "core/controls/ClrComboBox.h"
#include "core/model/TextUtils.h"
#include "platform/base/AppException.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/system/PathLookup.h"

#include <QFileInfo>
#include <QLabel>
#include <algorithm>

namespace {
constexpr int kLabelWidth = 58;
constexpr int kDesignedWidth = 234;
constexpr int kDesignedHeight = 28;
// Has no square brackets, unlike the type items that Fill builds, so BelegArt finds no code in it.
const QString kAllItem = QStringLiteral(" Alle Belegkreise (*)");
} // namespace

TFrBELEG::TFrBELEG(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FrBELEG"));
    resize(kDesignedWidth, kDesignedHeight);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    LbBBA = new QLabel(QStringLiteral("&Belegkreis"), this);
    LbBBA->setObjectName(QStringLiteral("LbBBA"));
    cbxBBA = new TClrComboBox(this);
    cbxBBA->setObjectName(QStringLiteral("cbxBBA"));
    cbxBBA->setEditable(false);
    LbBBA->setBuddy(cbxBBA);
    PlaceCombo();
    connect(cbxBBA, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!filling_ && onChange_)
            onChange_(cbxBBA);
    });
}

TFrBELEG::~TFrBELEG() = default;

void TFrBELEG::SetConnectPath(const QString& folder) {
    QString path = folder;
    path.replace(QChar('\\'), QChar('/'));
    if (!path.isEmpty() && !path.endsWith(QChar('/')))
        path += QChar('/');
    connectPath_ = path;
    // An open connection still points at the old folder; without it the next Fill opens one on the
    // new path.
    adsCo_.reset();
}

QString TFrBELEG::ConnectPath() const {
    return connectPath_;
}

// The combo sits beside the label; with the label hidden it takes the label's room as well. Placed from
// scratch each time, so that repeated fills do not move it further.
void TFrBELEG::PlaceCombo() {
    // The label keeps its designed width unless the screen's font needs more.
    const int labelWidth = std::max(kLabelWidth, LbBBA->sizeHint().width() + 4);
    // With the label 58 wide and the frame 234, the combo starts at 60 and is 234 - 60 - 2 = 172
    // wide.
    const int left = LbBBA->isHidden() ? 2 : 2 + labelWidth;
    LbBBA->setGeometry(2, 6, labelWidth - 4, 16);
    cbxBBA->setGeometry(left, 2, std::max(20, width() - left - 2), 24);
}

QSize TFrBELEG::sizeHint() const {
    return QSize(std::max(kDesignedWidth, minimumSizeHint().width()), kDesignedHeight);
}

QSize TFrBELEG::minimumSizeHint() const {
    const int label = LbBBA->isHidden() ? 0 : std::max(kLabelWidth, LbBBA->sizeHint().width() + 4);
    return QSize(2 + label + cbxBBA->minimumSizeHint().width() + 2, kDesignedHeight);
}

void TFrBELEG::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    PlaceCombo();
}

void TFrBELEG::Fill() {
    // Hiding the label causes no resize of the frame, so the placement is brought up to date here.
    PlaceCombo();
    const QString file = connectPath_ + BuchTable;
    // Checked before the combo is touched: when the table is missing, the previous list and
    // selection stay.
    if (BuchTable.isEmpty() || !QFileInfo::exists(sys::FindPathNoCase(file)))
        RaiseError(ErrorKind::NotFound, QStringLiteral("Datei '%1' nicht vorhanden").arg(file));

    filling_ = true;
    // Stays 0 when DefBBA matches nothing, which selects the first item.
    selIndex_ = 0;
    cbxBBA->clear();
    // Runs after success and after an error. filling_ is cleared last, because setCurrentIndex
    // would otherwise reach the owner's handler with the combo as sender.
    auto finish = [this] {
        cbxBBA->setEnabled(cbxBBA->count() > 1);
        cbxBBA->setCurrentIndex(cbxBBA->count() > 0 ? std::min(selIndex_, cbxBBA->count() - 1) : -1);
        filling_ = false;
    };
    try {
        if (!adsCo_)
            adsCo_ = std::make_unique<db::Connection>(connectPath_);
        db::Query query(*adsCo_);
        // The outer join keeps booking types that have no row in the type table; the grouping
        // lists each pair of code and name once.
        query.SetSql(
            QStringLiteral("SELECT u.bba,r.abe_lang FROM \"%1\" u LEFT OUTER JOIN \"%2\" r ON (u.bba = "
                           "r.bba) WHERE (u.bbr_spl <> 0) GROUP BY u.bba,r.abe_lang;")
                .arg(BuchTable, BelegTable));
        query.Open();
        for (query.First(); !query.Eof(); query.Next()) {
            const QString bba = query.AsString(QStringLiteral("BBA"));
            cbxBBA->addItem(QStringLiteral(" [") + bba + QStringLiteral("] ") +
                            query.AsString(QStringLiteral("ABE_LANG")));
            if (!DefBBA.isEmpty() && DefBBA == bba)
                selIndex_ = cbxBBA->count() - 1;
        }
        query.Close();
        // Added after the types, so with WithAll set a DefBBA of "1" selects this item.
        if (WithAll) {
            cbxBBA->addItem(kAllItem);
            if (DefBBA == QStringLiteral("*"))
                selIndex_ = cbxBBA->count() - 1;
        }
        // Tested after the loop, so "0" and "1" mean first and last even if a type has that code.
        if (DefBBA == QStringLiteral("0"))
            selIndex_ = 0;
        if (DefBBA == QStringLiteral("1"))
            selIndex_ = cbxBBA->count() - 1;
    } catch (...) {
        finish();
        throw;
    }
    finish();
    if (onChange_ && cbxBBA->count() > 0)
        onChange_(this);
}

QString TFrBELEG::BelegArt() const {
    if (cbxBBA->currentIndex() < 0)
        return {};
    return GetBracketKey(cbxBBA->currentText());
}

QString TFrBELEG::BelegSQL() const {
    const QString code = BelegArt();
    return code.isEmpty() ? QString() : QStringLiteral("(bba = '%1')").arg(QString(code).replace("'", "''"));
}

QString TFrBELEG::NOTBelegSQL() const {
    const QString code = BelegArt();
    return code.isEmpty() ? QString()
                          : QStringLiteral("(u.bba <> '%1')").arg(QString(code).replace("'", "''"));
}

QString TFrBELEG::BelegTxt() const {
    if (BelegArt().isEmpty())
        return {};
    const QString item = cbxBBA->currentText();
    // The 30 characters include the blank after the bracket, so at most 29 of the name remain: "
    // [RE] Rechnung" gives "Rechnung".
    return item.mid(item.indexOf(QChar(']')) + 1, 30).trimmed();
}

int TFrBELEG::GetItemCount() const {
    return cbxBBA->count();
}
