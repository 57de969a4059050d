/*
 * Shows the yearly figures of a client in a modal window: counts, income and expenses, the result
 * and the VAT sums. SumYearBookings reads a year's bookings once and adds them up without touching
 * a widget, reporting its progress through a callback. The window calls it from Recompute, on
 * being shown and whenever another year is chosen, and writes the sums into labels that it finds
 * by object name. Those names, given in the constructor and AddRow, therefore tie the layout to
 * the code that fills it.
 */
#include "shell/FmInfoMan.h"

#include "core/frames/FrameYEAR.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/system/Format.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/WaitCursor.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The first character of a text column that is not blank; a blank column gives ' '.
QChar FirstLetter(const QString& text) {
    for (const QChar c : text)
        if (!c.isSpace())
            return c;
    // A space equals none of the letters asked for in SumYearBookings, so a blank BART adds to
    // neither income, expenses nor investment tax. A blank BSZ still passes the test for not being
    // W.
    return u' ';
}

// The figures stand right-aligned in proportional type: the padding of their fixed-width format would only
// take room from the captions.
QString CountText(int count) {
    // The two blanks put back after trimming keep the figure off the caption or frame beside it:
    // 42 becomes "42" and two blanks.
    return txt::Format(QStringLiteral("%15d  "), {count}).trimmed() + QStringLiteral("  ");
}

QString AmountText(Money value) {
    return txt::Format(QStringLiteral("%15.2n  "), {value.ToVariant()}).trimmed() + QStringLiteral("  ");
}

// Room for an amount of millions in bold, so the window's fixed size fits every year.
int AmountWidth(const QWidget& label) {
    // Measured in bold even if the label is not bold yet, because ShowAmount may switch it later,
    // when the window can no longer grow.
    QFont bold = label.font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(QStringLiteral("-9.999.999,99  "));
}

void SetBold(QWidget* widget, bool bold) {
    // Changes a copy of the widget's own font, so that family and size stay as they are.
    QFont font = widget->font();
    font.setBold(bold);
    widget->setFont(font);
}

} // namespace

// Bookings with BM1 21 are left out by the statement and so count nowhere. The tests in the loop
// are independent of each other, and one booking can add to several sums. The callback gets -1 and
// the number of rows once before the first row, then a row number after each booking; a year
// without bookings gives the first call only.
TYearInfo SumYearBookings(const QString& clientFolder, const QString& buchTable,
                          const std::function<void(int, int)>& progress) {
    TYearInfo info;
    db::Connection conn(clientFolder);
    db::Query qu(conn, txt::Format(QStringLiteral("SELECT * FROM \"%s\" WHERE (bm1 <> 21)"), {buchTable}));
    qu.Open();
    const int count = qu.RecordCount();
    // The callback may be empty, and calling an empty std::function throws.
    if (progress)
        progress(-1, count);
    for (qu.First(); !qu.Eof(); qu.Next()) {
        const QChar bart = FirstLetter(qu.AsString(QStringLiteral("BART")));
        const QChar bsz = FirstLetter(qu.AsString(QStringLiteral("BSZ")));
        const qint64 knr = qu.AsInteger(QStringLiteral("KNR"));
        const Money bbr = qu.AsMoney(QStringLiteral("BBR"));
        const Money bne = qu.AsMoney(QStringLiteral("BNE"));
        const Money bst = qu.AsMoney(QStringLiteral("BST"));
        ++info.bookings;
        // A reversal is counted among the bookings as well, and its amounts go into the sums below
        // like any other. BM1 97 is still an ordinary booking here, 98 a reversal.
        if (qu.AsInteger(QStringLiteral("BM1")) > 97)
            ++info.reversals;
        // Depends on the account alone, whatever the BART. Such a booking does not reach the
        // expenses, whose accounts end at 9991.
        if (knr == 9998)
            info.paidVat += bbr;
        // The limit is one higher than that of the net income below: a booking on account 9991
        // counts as an expense, but not as net income.
        if (bart == u'A' && knr < 9992) {
            info.expensesGross += bbr;
            info.expensesNet += bne;
        }
        // Gross takes every income booking, net only those on accounts up to 9990. A booking on
        // account 9995 with 119 gross and 100 net adds 119 to the gross income and nothing to the
        // net.
        if (bart == u'E') {
            info.incomeGross += bbr;
            if (knr < 9991)
                info.incomeNet += bne;
        }
        // This overlaps with the VAT sums below: an investment with BSZ V adds its BST here and to
        // the input VAT. With BSZ W it is left out here and its BST goes to icOutputVat alone.
        if (bart == u'I' && bsz != u'W')
            info.investmentTax += bst;
        // BSZ picks at most one case, and its E (import VAT) has nothing to do with the E of BART
        // (income). Other letters add to no VAT sum.
        switch (bsz.unicode()) {
        case u'E':
            info.importVat += bst;
            break;
        case u'U':
            info.outputVat += bst;
            break;
        case u'V':
            info.inputVat += bst;
            break;
        case u'W':
            // This kind carries two tax amounts in one booking, output VAT in BST and input VAT in
            // BST_1.
            info.icOutputVat += bst;
            info.icInputVat += qu.AsMoney(QStringLiteral("BST_1"));
            break;
        default:
            break;
        }
        if (progress)
            progress(qu.RecNo() + 1, count);
    }
    return info;
}

// Builds the widgets and fills the year chooser, but sums nothing; the amounts stay empty until
// showEvent.
TFmInfoMan::TFmInfoMan(const QString& header, bool grossSystem, const QString& clientFolder,
                       const QString& fnr, int year, QWidget* parent)
    : QDialog(parent), grossSystem_(grossSystem), clientFolder_(clientFolder) {
    setObjectName(QStringLiteral("FmInfoMan"));
    setWindowTitle(QStringLiteral("Jahres-Info"));
    setProperty("HelpContext", kHelpContext);
    auto* top = new QVBoxLayout(this);

    // Header: the client and the year chooser at its right edge.
    auto* pnFNr = new QFrame(this);
    pnFNr->setObjectName(QStringLiteral("PnFNr"));
    pnFNr->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* headerRow = new QHBoxLayout(pnFNr);
    headerRow->setContentsMargins(4, 2, 2, 2);
    auto* lbFNr = new QLabel(QStringLiteral(" ") + header, pnFNr);
    lbFNr->setObjectName(QStringLiteral("LbFNr"));
    SetBold(lbFNr, true);
    headerRow->addWidget(lbFNr, 1);
    frYEAR9_ = new TFrYEAR9(pnFNr);
    frYEAR9_->setObjectName(QStringLiteral("FrYEAR9"));
    headerRow->addWidget(frYEAR9_);
    top->addWidget(pnFNr);

    pnYear_ = new QLabel(this);
    pnYear_->setObjectName(QStringLiteral("PnYear"));
    pnYear_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnYear_->setAlignment(Qt::AlignCenter);
    top->addWidget(pnYear_);

    auto* counts = new QFrame(this);
    counts->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* countGrid = new QGridLayout(counts);
    // The object names are those Recompute looks up, so a name changed here must be changed there
    // too.
    const std::pair<const char*, const char*> countRows[] = {{"LbKonten", "  Konten angelegt"},
                                                             {"LbGlied", "  Gliederungen angelegt"},
                                                             {"LbBeleg", "  Belegkreise angelegt"},
                                                             {"LbBuch", "  Buchungen vorhanden"},
                                                             {"LbStorno", "  Storno-Buchungen"}};
    for (int r = 0; r < int(std::size(countRows)); ++r) {
        auto* value = new QLabel(counts);
        value->setObjectName(QLatin1String(countRows[r].first));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        countGrid->addWidget(value, r, 0);
        countGrid->addWidget(new QLabel(QString::fromUtf8(countRows[r].second), counts), r, 1);
    }
    countGrid->setColumnStretch(1, 1);
    top->addWidget(counts);

    auto* amounts = new QFrame(this);
    amounts->setObjectName(QStringLiteral("PnAmounts"));
    amounts->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* grid = new QGridLayout(amounts);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    auto* hdGross = new QLabel(QStringLiteral("brutto  "), amounts);
    hdGross->setObjectName(QStringLiteral("LbBrutto"));
    auto* hdNet = new QLabel(QStringLiteral("netto  "), amounts);
    hdNet->setObjectName(QStringLiteral("LbNetto"));
    for (QLabel* h : {hdGross, hdNet})
        h->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(hdGross, 0, 1);
    grid->addWidget(hdNet, 0, 2);
    AddRow(grid, 1, QStringLiteral("EINNAHMEN"), QStringLiteral("Ein"), true);
    AddRow(grid, 2, QStringLiteral("AUSGABEN"), QStringLiteral("Aus"), true);
    AddRow(grid, 3, QStringLiteral("bez. Umsatzsteuer"), QStringLiteral("BezUSt"), false);
    AddRow(grid, 4, QStringLiteral("Vst. Investitionen"), QStringLiteral("VstInv"), false);
    // The two result panels stand under the gross and net columns. Their suffix completes the
    // names PnGV, LbGV and EdGV, by which ShowResult finds the panel, the word and the amount.
    for (const auto& [column, suffix] :
         {std::pair{1, QStringLiteral("Brutto")}, std::pair{2, QStringLiteral("Netto")}}) {
        auto* panel = new QFrame(amounts);
        panel->setObjectName(QStringLiteral("PnGV") + suffix);
        panel->setLineWidth(2);
        // framed from the start, so the window's fixed size leaves room for the frame
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(4, 2, 0, 2);
        auto* word = new QLabel(panel);
        word->setObjectName(QStringLiteral("LbGV") + suffix);
        // Sized for the longer of the two words, so that changing between Gewinn and Verlust does
        // not shift the amount.
        word->setMinimumWidth(word->fontMetrics().horizontalAdvance(QStringLiteral("Verlust ")));
        auto* value = new QLabel(panel);
        value->setObjectName(QStringLiteral("EdGV") + suffix);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(AmountWidth(*value));
        row->addWidget(word);
        row->addWidget(value, 1);
        grid->addWidget(panel, 5, column);
    }
    auto* note =
        new QLabel(QStringLiteral("Dieser Gewinn / Verlust kann vom tätsächlichen G/V abweichen"), amounts);
    note->setObjectName(QStringLiteral("LbHinweis"));
    note->setWordWrap(true);
    grid->addWidget(note, 6, 0, 1, 3);
    AddRow(grid, 7, QStringLiteral("Umsatzsteuer"), QStringLiteral("USt"), false);
    AddRow(grid, 8, QStringLiteral("Vorsteuer"), QStringLiteral("Vst"), false);
    AddRow(grid, 9, QStringLiteral("Einfuhrumsatzsteuer"), QStringLiteral("EUSt"), false);
    AddRow(grid, 10, QStringLiteral("Umsatzsteuer innergem."), QStringLiteral("USt_IG"), false);
    AddRow(grid, 11, QStringLiteral("Vorsteuer innergem."), QStringLiteral("Vst_IG"), false);
    top->addWidget(amounts, 1);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("ProgressBar1"));
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(12);
    top->addWidget(progress_);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    bnClose_ = new QPushButton(QStringLiteral("&Schließen"), this);
    bnClose_->setObjectName(QStringLiteral("BnClose"));
    connect(bnClose_, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(bnClose_);
    top->addLayout(buttons);

    // The chooser gets all its settings before Fill. The change handler is set last, so that
    // filling the chooser does not start a computation for a window not yet shown.
    frYEAR9_->SetPathMand(clientFolder);
    frYEAR9_->SetWithCurrency(true);
    frYEAR9_->SetFNr(fnr);
    frYEAR9_->SetArt(u'A');
    frYEAR9_->SetDefYear(year);
    frYEAR9_->Fill();
    frYEAR9_->SetOnChange([this](QObject*) { Recompute(); });
    // A fixed border, at least the designed size.
    setFixedSize(sizeHint().expandedTo(QSize(393, 582)));
}

// Adds a caption and one or two value labels, and returns the first of these. Two columns add
// Brutto and Netto to the name, one column adds nothing: "Ein" gives EdEinBrutto and EdEinNetto,
// "USt" gives EdUSt. The labels stay empty here, and their minimum width reserves the room for the
// amounts.
QLabel* TFmInfoMan::AddRow(QGridLayout* grid, int row, const QString& caption, const QString& name,
                           bool twoColumns) {
    // The labels belong to the widget that carries the grid, which deletes them with itself.
    QWidget* owner = grid->parentWidget();
    grid->addWidget(new QLabel(caption, owner), row, 0);
    QLabel* first = nullptr;
    for (int column = 1; column <= (twoColumns ? 2 : 1); ++column) {
        auto* value = new QLabel(owner);
        value->setObjectName(QStringLiteral("Ed") + name +
                             (!twoColumns   ? QString()
                              : column == 1 ? QStringLiteral("Brutto")
                                            : QStringLiteral("Netto")));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(AmountWidth(*value));
        grid->addWidget(value, row, column);
        if (!first)
            first = value;
    }
    return first;
}

// Searches the nested frames too, since findChild looks through all descendants. An unknown name
// gives null, and the callers use the result untested, so each name must have been set in the
// constructor or AddRow.
QLabel* TFmInfoMan::Field(const QString& name) const {
    return findChild<QLabel*>(name);
}

void TFmInfoMan::ShowAmount(const QString& name, Money value, bool bold) {
    QLabel* label = Field(name);
    label->setText(AmountText(value));
    SetBold(label, bold);
}

void TFmInfoMan::ShowResult(const QString& suffix, Money value, bool gainAtZero, bool bold) {
    // Zero is the only value on which the two panels can differ in their reading: Recompute passes
    // false for gross and true for net, so a result of 0 reads Verlust on the gross side and
    // Gewinn on the net side.
    const bool gain = value > Money() || (gainAtZero && value.IsZero());
    auto* panel = findChild<QFrame*>(QStringLiteral("PnGV") + suffix);
    // Only the shadow changes, raised for a gain and sunken for a loss; the shape stays Panel, so
    // the frame takes the same room in the fixed window.
    panel->setFrameStyle(QFrame::Panel | (gain ? QFrame::Raised : QFrame::Sunken));
    Field(QStringLiteral("LbGV") + suffix)
        ->setText(gain ? QStringLiteral("Gewinn") : QStringLiteral("Verlust"));
    ShowAmount(QStringLiteral("EdGV") + suffix, value, bold);
}

// Every show event sums the year anew, so the figures are current when the window appears.
void TFmInfoMan::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    pnYear_->setText(frYEAR9_->IsSingleYear()
                         ? txt::Format(QStringLiteral("vorhandenes Jahr %d"), {frYEAR9_->MinYear()})
                         : txt::Format(QStringLiteral("vorhandene Jahre von %d bis %d"),
                                       {frYEAR9_->MinYear(), frYEAR9_->MaxYear()}));
    Recompute();
}

// Runs in the window's own thread and returns when all labels are filled; the wait cursor lasts as
// long as its object, to the end of the method.
void TFmInfoMan::Recompute() {
    ui::WaitCursor wait;
    info_ = SumYearBookings(clientFolder_, frYEAR9_->GetBuchTableName(), [this](int row, int count) {
        // The negative row is the opening call that carries the count, and it sets the bar's range
        // before any value arrives.
        if (row < 0)
            progress_->setRange(0, count);
        else
            progress_->setValue(row);
    });
    // The assignment above replaced the whole of info_, so the three counts known to the year
    // chooser can only be entered after it.
    info_.accounts = frYEAR9_->GetKontoCount();
    info_.groups = frYEAR9_->GetGliedCount();
    info_.bookingTypes = frYEAR9_->GetBelegCount();
    progress_->setValue(progress_->maximum());

    Field(QStringLiteral("LbKonten"))->setText(CountText(info_.accounts));
    Field(QStringLiteral("LbGlied"))->setText(CountText(info_.groups));
    Field(QStringLiteral("LbBeleg"))->setText(CountText(info_.bookingTypes));
    Field(QStringLiteral("LbBuch"))->setText(CountText(info_.bookings));
    Field(QStringLiteral("LbStorno"))->setText(CountText(info_.reversals));
    // The client's own system (gross or net) stands in bold.
    const bool gross = grossSystem_;
    SetBold(Field(QStringLiteral("LbBrutto")), gross);
    SetBold(Field(QStringLiteral("LbNetto")), !gross);
    ShowAmount(QStringLiteral("EdEinBrutto"), info_.incomeGross, gross);
    ShowAmount(QStringLiteral("EdEinNetto"), info_.incomeNet, !gross);
    // The sign is turned for display only and info_ keeps its own: expenses of 500 in info_ appear
    // as minus 500.
    ShowAmount(QStringLiteral("EdAusBrutto"), -info_.expensesGross, gross);
    ShowAmount(QStringLiteral("EdAusNetto"), -info_.expensesNet, !gross);
    // Rows with a single column have no net counterpart; this one and the next go bold with the
    // gross system.
    ShowAmount(QStringLiteral("EdBezUSt"), info_.paidVat, gross);
    ShowAmount(QStringLiteral("EdVstInv"), -info_.investmentTax, gross);
    ShowResult(QStringLiteral("Brutto"), info_.GrossResult(), false, gross);
    ShowResult(QStringLiteral("Netto"), info_.NetResult(), true, !gross);
    // The VAT sums are the same for both systems and are never set in bold.
    ShowAmount(QStringLiteral("EdUSt"), info_.outputVat, false);
    ShowAmount(QStringLiteral("EdVst"), info_.inputVat, false);
    ShowAmount(QStringLiteral("EdEUSt"), info_.importVat, false);
    ShowAmount(QStringLiteral("EdUSt_IG"), info_.icOutputVat, false);
    ShowAmount(QStringLiteral("EdVst_IG"), info_.icInputVat, false);
    // Empties the bar again, ready for the next year chosen.
    progress_->setValue(0);
    bnClose_->setVisible(true);
}

// A count of zero ends in a message naming the bookings file, and no window is built. Otherwise
// the call blocks until the window is closed, and the form goes with it.
void ShowInfoMan(QWidget* parent, const QString& header, bool grossSystem, const QString& clientFolder,
                 const QString& fnr, int year, int bookingCount, const QString& buchFilePath) {
    if (bookingCount == 0) {
        ui::ShowErrorBox(QStringLiteral("Keine Daten vorhanden\r\n(") + buchFilePath + u')');
        return;
    }
    TFmInfoMan form(header, grossSystem, clientFolder, fnr, year, parent);
    form.exec();
}
