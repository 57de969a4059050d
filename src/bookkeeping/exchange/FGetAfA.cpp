/*
 * Lets the user take one of three depreciation sums from a sibling program's asset register into a
 * booking. SiblingAfaFiles derives the register's location from our own data folder, and Exist
 * tells whether its tables are there. The dialog's constructor runs both queries, each on a
 * connection of its own, and keeps the sums in sums_. From then on ApplyChoice turns the checked
 * radio button into amount_ and template_, which the caller reads through the accessors.
 */
#include "bookkeeping/exchange/FGetAfA.h"

#include "core/controls/ClrState.h"
#include "core/controls/SpinDblEdit.h"
#include "core/model/ClientYearTables.h"
#include "core/model/SqlHelpers.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/system/PathLookup.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Looks for '/' only, so backslashes have to be converted before the call.
QString WithSlash(QString folder) {
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

} // namespace

bool TAfaFiles::Exist() const {
    return QFileInfo::exists(sys::FindPathNoCase(dataFolder + QStringLiteral("EAFSTAXY.DBF"))) &&
           QFileInfo::exists(sys::FindPathNoCase(clientFolder + assetFile));
}

TAfaFiles SiblingAfaFiles(const QString& dataFolder, const QString& fnr, int year) {
    // Separators and the closing slash come first, because the pattern below needs a '/' on both
    // sides: "D:\Azu" becomes "D:/Azu/" and then "D:/OBV/".
    QString folder = WithSlash(QString(dataFolder).replace(u'\\', u'/'));
    folder.replace(QRegularExpression(QStringLiteral("/AZU/"), QRegularExpression::CaseInsensitiveOption),
                   QStringLiteral("/OBV/"));
    // Drops the suffix wherever it stands in the path: "D:/AZU/DATEN-ADS/" ends up as
    // "D:/OBV/DATEN/".
    folder.remove(QStringLiteral("-ADS"), Qt::CaseInsensitive);
    TAfaFiles f;
    f.dataFolder = folder;
    f.clientFolder = folder + fnr + u'/';
    f.assetFile = BuildAssetYearFileName(fnr, year, u'U');
    f.fnr = fnr;
    return f;
}

TAfaSums ReadAfaSums(const TAfaFiles& files) {
    // The connection is opened on the client folder, so the query names the register by its bare
    // file name. It is declared before the query and therefore outlives it.
    auto conn = CreateAdsConnection(sys::FindPathNoCase(files.clientFolder));
    db::Query q(*conn, QStringLiteral("SELECT SUM(afa_betrag) AS afa_sum,SUM(rest_absch) AS rest_sum,"
                                      "(SUM(afa_betrag)+SUM(rest_absch)) AS total FROM \"%1\"")
                           .arg(files.assetFile));
    q.Open();
    TAfaSums s;
    // An aggregate without GROUP BY yields one row even for an empty table; should no row come,
    // the default sums are returned.
    if (!q.Eof()) {
        s.afa = q.AsMoney(QStringLiteral("afa_sum"));
        s.rest = q.AsMoney(QStringLiteral("rest_sum"));
        // Added from the two values just read, so the three amounts shown agree with each other.
        s.total = s.afa + s.rest;
    }
    return s;
}

QString ReadAfaClientTitle(const TAfaFiles& files) {
    auto conn = CreateAdsConnection(sys::FindPathNoCase(files.dataFolder));
    db::Query q(
        *conn,
        QStringLiteral("SELECT fnr, firma FROM \"EAFSTAXY.DBF\" WHERE (fnr = %1)").arg(SqlQuote(files.fnr)));
    q.Open();
    if (q.Eof())
        return {};
    return q.AsString(QStringLiteral("fnr")) + QStringLiteral(" - ") + q.AsString(QStringLiteral("firma"));
}

TFGetAfA::TFGetAfA(const TAfaFiles& files, QWidget* anchor, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FGetAfA"));
    setWindowTitle(QStringLiteral("Abschreibungsbeträge übernehmen"));
    PnTop = new QLabel(this);
    PnTop->setObjectName(QStringLiteral("PnTop"));
    PnTop->setFrameShape(QFrame::Panel);
    PnTop->setFrameShadow(QFrame::Raised);
    PnTop->setAlignment(Qt::AlignCenter);
    QFont bold = PnTop->font();
    bold.setBold(true);
    PnTop->setFont(bold);

    const auto radio = [this](const char* name, const QString& caption) {
        auto* b = new QRadioButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // Changing the choice emits toggled twice, once for the button going off and once for the
        // one going on. Only the second counts, so ApplyChoice runs once with the new state.
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                ApplyChoice();
        });
        return b;
    };
    // Display only: without focus the fields stay out of the Tab chain. The 14 characters hold 11
    // digits, the separator and two decimals, as in the upper limit.
    const auto field = [this](const char* name) {
        auto* e = new TSpinDblEdit(this);
        e->setObjectName(QLatin1String(name));
        e->SetDecimals(2);
        e->SetMaxLength(14);
        e->setRange(-99999999999.99, 99999999999.99);
        e->SetNegFontColor(Qt::red);
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        return e;
    };
    RbAfa = radio("RbAfa", QStringLiteral("Abschreibung"));
    RbRest = radio("RbRest", QStringLiteral("Restbuchwerte"));
    RbTotal = radio("RbTotal", QStringLiteral("AfA und Restbuchwerte"));
    EdAfa = field("EdAfa");
    EdRest = field("EdRest");
    EdTotal = field("EdTotal");
    BnOk = new QPushButton(QStringLiteral("&Übernehmen"), this);
    BnOk->setObjectName(QStringLiteral("BnOk"));
    BnOk->setDefault(true);
    // Stays off until ApplyChoice finds a sum other than zero.
    BnOk->setEnabled(false);
    connect(BnOk, &QPushButton::clicked, this, &QDialog::accept);

    auto* grid = new QGridLayout;
    grid->addWidget(RbAfa, 0, 0);
    grid->addWidget(EdAfa, 0, 1);
    grid->addWidget(RbRest, 1, 0);
    grid->addWidget(EdRest, 1, 1);
    grid->addWidget(RbTotal, 2, 0);
    grid->addWidget(EdTotal, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BnOk);
    auto* root = new QVBoxLayout(this);
    root->addWidget(PnTop);
    root->addLayout(grid);
    root->addLayout(buttons);
    // Fixed before the title is filled in, so a long client name does not widen the dialog.
    // PlaceAbove relies on this size too.
    setFixedSize(sizeHint().expandedTo(QSize(340, 0)));

    PnTop->setText(ReadAfaClientTitle(files));
    // Must be filled before RbAfa is checked below, since that signal already runs ApplyChoice,
    // which reads sums_.
    sums_ = ReadAfaSums(files);
    EdAfa->SetValue(sums_.afa.ToDouble());
    EdRest->SetValue(sums_.rest.ToDouble());
    EdTotal->SetValue(sums_.total.ToDouble());
    RbAfa->setChecked(true);
    ApplyChoice();
    PlaceAbove(anchor);
}

QString TFGetAfA::BookingText(int year) const {
    return template_.isEmpty() ? QString() : template_.arg(year);
}

// Rebuilds the whole result from the buttons and sums_, so it can be called repeatedly. Clearing
// first keeps an earlier choice from surviving when no button is checked.
void TFGetAfA::ApplyChoice() {
    amount_ = Money();
    template_.clear();
    const struct {
        QRadioButton* button;
        TSpinDblEdit* edit;
        Money sum;
        QString text;
    } choices[] = {
        {RbAfa, EdAfa, sums_.afa, QStringLiteral("Abschreibungen %1")},
        {RbRest, EdRest, sums_.rest, QStringLiteral("Restbuchwerte %1")},
        {RbTotal, EdTotal, sums_.total, QStringLiteral("AfA und Restbuchwerte %1")},
    };
    for (const auto& c : choices) {
        const bool chosen = c.button->isChecked();
        // Set for the unchosen fields as well, which takes the highlight off the previous choice.
        c.edit->SetColor(chosen ? clr::Cream() : clr::BtnFace());
        if (!chosen)
            continue;
        amount_ = c.sum;
        template_ = c.text;
        // A zero sum cannot be taken over; a negative one can.
        BnOk->setEnabled(!c.sum.IsZero());
    }
}

void TFGetAfA::PlaceAbove(QWidget* anchor) {
    if (!anchor)
        return;
    // With the anchor's bottom left corner at (500, 600) and a dialog of 340 x 200, left is 490
    // and top is 360, so the dialog ends 40 pixels above that corner.
    const QPoint bottomLeft = anchor->mapToGlobal(QPoint(0, anchor->height()));
    int left = bottomLeft.x() - 10;
    const int top = bottomLeft.y() - height() - 40;
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // Near the right edge the dialog is shifted left: with area.right() at 1919, a left of
        // 1700 and a width of 340 give 1579.
        if (left + width() > area.right())
            left = area.right() - width();
    }
    move(left, top);
}
