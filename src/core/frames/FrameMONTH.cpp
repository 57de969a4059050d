/*
 * Turns the booking dates of one table into a list of months or quarters and answers questions
 * about the selected one. Fill builds the combo items and periods_ side by side, so an item's
 * index also finds its months. MinMonth and MaxMonth compare the combo's index with takenIndex_
 * and let TakeOver catch up when it has moved. The text getters parse the item text that Fill
 * wrote, so its formats and their searches have to change together.
 */
#include "core/frames/FrameMONTH.h"

#include "core/controls/ClrwwComboBox.h"
#include "core/model/ClientYearTables.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/base/ScopeGuard.h"
#include "platform/system/Clock.h"
#include "platform/system/Format.h"
#include "platform/ui/WaitCursor.h"

#include <algorithm>

TFrMONTH::TFrMONTH(QWidget* parent) : QFrame(parent) {
    setObjectName("FrMONTH");
    cbZeit_ = new TClrwwComboBox(this);
    cbZeit_->setObjectName("CbZeit");
    cbZeit_->setEditable(false);
    cbZeit_->setGeometry(0, 0, 150, 21);
    resize(150, 21);
    setMinimumSize(150, 21); // a layout must not squeeze the list below its own height
    // Clearing and refilling the list moves the index as well, so Fill's own work arrives here
    // too; the handlerOn_ test keeps it from the owner.
    connect(cbZeit_, &QComboBox::currentIndexChanged, this, [this] {
        if (handlerOn_ && onChange_)
            onChange_(cbZeit_);
    });
}

void TFrMONTH::Fill() {
    const ScopeGuard restore([this] { handlerOn_ = true; });
    handlerOn_ = false;
    takenIndex_ = -1;
    minMonth_ = maxMonth_ = 0;
    cbZeit_->clear();
    periods_.clear();

    if (BuchTable.contains('"'))
        RaiseError(QStringLiteral("Ungültiger Tabellenname '%1'").arg(BuchTable));
    auto connection =
        CreateAdsConnection(PathMand.endsWith('/') || PathMand.endsWith('\\') ? PathMand : PathMand + "/");
    auto query = CreateAdsQuery(*connection);
    query->SetSql(txt::Format("SELECT MONTH(bda) as Mon, YEAR(bda) as Jahr FROM \"%s\" GROUP BY jahr, Mon",
                              {BuchTable}, txt::SqlSettings()));
    query->Open();
    std::vector<std::pair<int, int>> rows; // year, month
    for (query->First(); !query->Eof(); query->Next()) {
        if (query->IsNull("Mon") || query->IsNull("Jahr"))
            continue; // a booking without date belongs to no period
        rows.emplace_back(int(query->AsInteger("Jahr")), int(query->AsInteger("Mon")));
    }
    // Grouping promises no order, so it is made here: pairs compare by year first, which puts
    // (2023, 12) before (2024, 1).
    std::sort(rows.begin(), rows.end());

    const QStringList& months = txt::UserSettings().longMonthNames;
    int lastQuarter = 0;
    std::vector<int> years;
    for (const auto& [year, month] : rows) {
        // one fiscal year has at most twelve periods; later months are left out
        if (int(periods_.size()) >= kMaxItems)
            break;
        if (month < 1 || month > 12)
            continue;
        // With a fiscal year that starts in January the month name is enough; otherwise the list
        // can span two calendar years and the year joins the text.
        if (Monthly) {
            const QString text = bilMon_ == 1
                                     ? txt::Format("%s\t%d", {months.value(month - 1), year})
                                     : txt::Format("%s %d\t%d", {months.value(month - 1), year, year});
            cbZeit_->AddItemPair(text);
            periods_.push_back({month, month});
            years.push_back(year);
        } else {
            // Whole-number division: May gives (5 - 1) / 3 + 1 = 2, and quarter 2 is stored below
            // as months 4 to 6.
            const int q = (month - 1) / 3 + 1;
            if (q == lastQuarter)
                continue;
            lastQuarter = q;
            cbZeit_->AddItemPair(txt::Format("%d. Quartal\t%d", {q, year}));
            periods_.push_back({3 * q - 2, 3 * q});
            years.push_back(year);
        }
    }

    const int count = cbZeit_->count();
    cbZeit_->setEnabled(count > 1);
    if (count > 0) {
        int index = count - 1;
        if (count > 1) {
            // the last period that has ended
            const QDate firstOfMonth(years.back(), periods_.back().last, 1);
            const QDate lastDay = firstOfMonth.addDays(firstOfMonth.daysInMonth() - 1);
            // A period has ended from the day after its last day: one closing with June is passed
            // over up to 30 June and selected from 1 July. Only the newest item is tested, so the
            // choice is that one or the one before it.
            if (!(sys::Today() > lastDay))
                index = count - 2;
        }
        cbZeit_->setCurrentIndex(index);
    }
    // Stores the months before the owner is called below, so that its reading MinMonth there
    // causes no second call.
    TakeOver(false);
    int year = 0;
    if (!TryYearOfClientYearFile(BuchTable, year))
        year = 0;
    defYear_ = year;

    cbZeit_->setVisible(count > 0);
    // Switched on by hand, as the guard acts only on leaving the function, after the call below.
    handlerOn_ = true;
    if (count > 0 && onChange_)
        onChange_(this);
}

// The index is noted before the handler runs; a handler that reads MinMonth or MaxMonth would
// otherwise enter here again without end.
void TFrMONTH::TakeOver(bool callHandler) {
    const int index = cbZeit_->currentIndex();
    takenIndex_ = index;
    if (index < 0 || index >= int(periods_.size())) {
        minMonth_ = maxMonth_ = 0;
    } else {
        minMonth_ = periods_[size_t(index)].first;
        maxMonth_ = periods_[size_t(index)].last;
    }
    if (callHandler && handlerOn_ && onChange_) {
        ui::WaitCursor wait;
        onChange_(this);
    }
}

// A new choice can reach the owner twice: from the combo's signal, then nested in the first read
// here, with the frame as sender and the months already stored.
int TFrMONTH::MinMonth() {
    if (cbZeit_->currentIndex() != takenIndex_)
        TakeOver(true);
    return minMonth_;
}

int TFrMONTH::MaxMonth() {
    if (cbZeit_->currentIndex() != takenIndex_)
        TakeOver(true);
    return maxMonth_;
}

int TFrMONTH::ActYear() const {
    return cbZeit_->currentIndex() < 0 ? 0 : cbZeit_->ItemValue(cbZeit_->currentIndex()).toInt();
}

int TFrMONTH::ShortYear() const {
    const int year = ActYear();
    return year >= 2000 ? year - 2000 : year - 1900;
}

QString TFrMONTH::ShortYearStr() const {
    return txt::Format("%.2d", {ShortYear()});
}

// Goes by the wording Fill gives its quarter items, not by Monthly, which the owner may change
// between two fills.
bool TFrMONTH::IsQuarterItem() const {
    return cbZeit_->currentIndex() >= 0 && cbZeit_->currentText().contains(". Quartal");
}

int TFrMONTH::QuarterDigit() const {
    const QString text = cbZeit_->currentText();
    for (int q = 1; q <= 4; ++q)
        if (text.contains(QString::number(q) + ". Q"))
            return q;
    return 0;
}

QString TFrMONTH::MonthName() const {
    if (cbZeit_->currentIndex() < 0 || IsQuarterItem())
        return {};
    return cbZeit_->currentText();
}

// Three letters decide, so "Jänner" and "Januar" both give "1", and "März 2024" still gives "3"
// with the year behind it.
QString TFrMONTH::MonthNum() const {
    if (cbZeit_->currentIndex() < 0 || IsQuarterItem())
        return {};
    const QString text = cbZeit_->currentText().trimmed();
    static const struct {
        const char* fragment;
        const char* number;
    } fragments[] = {{"Jän", "1"},  {"Jan", "1"},  {"Feb", "2"}, {"Mär", "3"}, {"Apr", "4"},
                     {"Mai", "5"},  {"Jun", "6"},  {"Jul", "7"}, {"Aug", "8"}, {"Sep", "9"},
                     {"Okt", "10"}, {"Nov", "11"}, {"Dez", "12"}};
    QString result;
    for (const auto& f : fragments)
        if (text.contains(QString::fromUtf8(f.fragment)))
            result = QString::fromLatin1(f.number);
    return result;
}

QString TFrMONTH::QuartalName() const {
    static const char* names[] = {"", "erste", "zweite", "dritte", "vierte"};
    return IsQuarterItem() ? QString::fromLatin1(names[QuarterDigit()]) : QString();
}

QString TFrMONTH::Quartal2002() const {
    static const char* names[] = {"", "Jänner-März", "April-Juni", "Juli-September", "Oktober-Dezember"};
    return IsQuarterItem() ? QString::fromUtf8(names[QuarterDigit()]) : QString();
}

QString TFrMONTH::QuartVon() const {
    const int q = QuarterDigit();
    return IsQuarterItem() && q > 0 ? QString::number(3 * q - 2) : QString();
}

QString TFrMONTH::QuartBis() const {
    const int q = QuarterDigit();
    return IsQuarterItem() && q > 0 ? QString::number(3 * q) : QString();
}

QString TFrMONTH::QuartalLong() const {
    return IsQuarterItem() ? QString::number(QuarterDigit()) + ". Quartal" : QString();
}

// Not const, since the month branch reads MaxMonth, which may take over a new choice and call the
// owner.
QString TFrMONTH::Zeitraum() {
    if (IsQuarterItem())
        return txt::Format("%s. Quartal %d", {QString::number(QuarterDigit()), defYear_});
    const int month = MaxMonth();
    if (month < 1)
        return {};
    return txt::FormatDateTime("MMMM YYYY", QDate(defYear_, month, 3).startOfDay());
}
