#include "yearend/FmUpdNum.h"

#include "bookkeeping/ledger/BuchRec.h"
#include "bookkeeping/ledger/BuchScan.h"
#include "bookkeeping/ledger/SumsMark.h"
#include "core/controls/ClrComboBox.h"
#include "core/dialogs/MessageBoxes.h"
#include "core/frames/FrameBELEG.h"
#include "core/model/YearFileNames.h"
#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"
#include "platform/db/TableReplace.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/WaitCursor.h"
#include "yearend/YearEndForm.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace {

const QString kNoData = QStringLiteral("Keine Daten vorhanden");

int Next(int n) {
    return std::min(n + 1, kHighestBelegNr);
}

} // namespace

std::vector<int> NewBelegNumbers(const std::vector<TNumberRow>& rows, TNumbering mode, int start) {
    std::vector<int> numbers;
    numbers.reserve(rows.size());
    if (rows.empty())
        return numbers;
    int n = mode == TNumbering::Continuous ? start - 1 : start;
    QDate counted = rows.front().date;
    for (const TNumberRow& row : rows) {
        switch (mode) {
        case TNumbering::Continuous:
            if (row.bm1 <= kBm1SplitHead)
                n = Next(n);
            break;
        case TNumbering::Daily:
            if (row.date != counted && row.bm1 != kBm1Counter) {
                counted = row.date;
                n = Next(n);
            }
            break;
        case TNumbering::Monthly:
            if (row.date.year() != counted.year() || row.date.month() != counted.month()) {
                counted = row.date;
                n = Next(n);
            }
            break;
        }
        numbers.push_back(n);
    }
    return numbers;
}

int RenumberBookings(const TYearFiles& files, const TRenumberJob& job,
                     const std::function<void(int done, int total)>& progress) {
    const auto refused = [](const AppException& e) {
        RaiseError(e.kind(),
                   QString::fromUtf8("Die Buchungen wurden nicht neu nummeriert, keine Belegnummer wurde "
                                     "geändert.\n%1")
                       .arg(e.message()));
    };
    // The table is built anew beside its place and put there whole: a renumbering cut short, by an error
    // or a kill, leaves every old number or every new one, never a mix.
    std::unique_ptr<db::DbfFile> file;
    try {
        file = db::DbfFile::Open(files.buch, db::OpenMode::Exclusive);
    } catch (const AppException& e) {
        RaiseNotOpened(files.buch, e.kind(), e.message());
    }
    InstallIndexTags();
    {
        const db::WritersLock lock(*file, 0); // nobody else has the table open: at once
        RepairMarkedSums(files, *file);       // a year a killed writer left open is repaired first
    }
    const int bba = file->FieldIndex(QStringLiteral("BBA"));
    const int bda = file->FieldIndex(QStringLiteral("BDA"));
    const int bbn = file->FieldIndex(QStringLiteral("BBN"));
    const int chron = file->FieldIndex(QStringLiteral("CHRON"));
    const int bm1 = file->FieldIndex(QStringLiteral("BM1"));
    const QDate from(job.year, job.fromMonth, 1);
    const QDate to = QDate(job.year, job.toMonth, 1).addMonths(1).addDays(-1);
    struct TRow {
        QByteArray chron;
        uint32_t recno;
        TNumberRow number;
        QString oldBbn, oldChron;
    };
    std::vector<TRow> rows;
    ForEachRecord(*file, [&](uint32_t recno, const char* raw) {
        if (file->Value(raw, bba).toString() != job.bba)
            return true;
        const QDate date = file->Value(raw, bda).toDate();
        if (!date.isValid() || date < from || date > to)
            return true;
        rows.push_back({file->RawValue(raw, chron),
                        recno,
                        {date, file->Value(raw, bm1).toInt()},
                        file->Value(raw, bbn).toString(),
                        file->Value(raw, chron).toString()});
        return true;
    });
    if (rows.empty())
        RaiseError(ErrorKind::NotFound, kNoData);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TRow& a, const TRow& b) { return a.chron < b.chron; });
    std::vector<TNumberRow> walk;
    for (const TRow& r : rows)
        walk.push_back(r.number);
    const std::vector<int> numbers = NewBelegNumbers(walk, job.mode, job.start);
    // The new bytes of number and sort key of each row that changes, by record number.
    struct TNewKey {
        QByteArray bbn, chron;
    };
    std::map<uint32_t, TNewKey> changes;
    const int total = int(rows.size());
    for (int i = 0; i < total; ++i) {
        const TRow& r = rows[size_t(i)];
        const QString number = QStringLiteral("%1").arg(numbers[size_t(i)], 4, 10, QLatin1Char('0'));
        const QString key = MakeChron(r.number.date, number);
        if (number != r.oldBbn || key != r.oldChron)
            changes[r.recno] = {file->Encode(bbn, number), file->Encode(chron, key)};
        if (progress)
            progress(i + 1, total);
    }
    TBelegRec type;
    LoadBelegRec(files.beleg, job.bba, type);
    if (changes.empty() && !(type.AART && TBelegBalanceWrite(*file, job.bba, type.ASA_A, {}).changed() > 0))
        return total; // the numbers are the new ones already
    const std::vector<db::FieldDef> fields = file->fields();
    const auto build = [&](db::DbfFile& old, db::DbfFile& built) {
        // Every record as it is, deleted ones too, so that record numbers stay; the changed ones with their
        // new number and sort key.
        const uint32_t count = old.RecordCount();
        const int length = old.recordLength();
        const uint32_t batch = uint32_t(std::max(1, (256 * 1024) / length));
        const db::FieldDef &bbnField = fields[size_t(bbn)], &chronField = fields[size_t(chron)];
        // (Encode gives a field's whole width: a text is cut or padded to it)
        QByteArray buffer;
        auto next = changes.begin();
        for (uint32_t first = 1; first <= count; first += batch) {
            const uint32_t n = old.ReadRecords(first, std::min(batch, count - first + 1), buffer);
            if (n == 0)
                break;
            for (; next != changes.end() && next->first < first + n; ++next) {
                char* record = buffer.data() + qsizetype(next->first - first) * length;
                const TNewKey& key = next->second;
                std::memcpy(record + bbnField.offset, key.bbn.constData(), size_t(key.bbn.size()));
                std::memcpy(record + chronField.offset, key.chron.constData(), size_t(key.chron.size()));
            }
            built.AppendRecords(buffer.left(qsizetype(n) * length));
        }
        // The running balance follows the rows in their new order.
        if (type.AART)
            TBelegBalanceWrite(built, job.bba, type.ASA_A, {}).Write();
        return count;
    };
    try {
        db::ReplaceTable(std::move(file), fields, build);
    } catch (const AppException& e) {
        refused(e);
    }
    return total;
}

TFmUpdNum::TFmUpdNum(const TYearFiles& files, const QString& clientFolder, const QString& fullMandYear,
                     QWidget* parent)
    : QDialog(parent), files_(files) {
    setObjectName(QStringLiteral("FmUpdNum"));
    setWindowTitle(QStringLiteral("Neue Belegnummer"));
    SetDialogBorder(*this);

    PnFNr = MakeYearPanel(fullMandYear, this);
    PnFNr->setMinimumWidth(300);

    edMinMon = new QSpinBox(this);
    edMinMon->setObjectName(QStringLiteral("edMinMon"));
    edMaxMon = new QSpinBox(this);
    edMaxMon->setObjectName(QStringLiteral("edMaxMon"));
    for (QSpinBox* e : {edMinMon, edMaxMon})
        e->setRange(1, 12);
    edMinMon->setValue(1);
    edMaxMon->setValue(12);
    auto* lbMin = new QLabel(QStringLiteral("Monat &von"), this);
    lbMin->setBuddy(edMinMon);
    auto* lbMax = new QLabel(QStringLiteral("&bis"), this);
    lbMax->setBuddy(edMaxMon);
    connect(edMinMon, &QSpinBox::valueChanged, this, [this](int v) {
        if (v > edMaxMon->value())
            edMaxMon->setValue(v);
    });
    connect(edMaxMon, &QSpinBox::valueChanged, this, [this](int v) {
        if (v < edMinMon->value())
            edMinMon->setValue(v);
    });

    FrBBA = new TFrBELEG(this);
    FrBBA->setObjectName(QStringLiteral("FrBBA"));

    RgArt = new QGroupBox(QStringLiteral("N&ummerierung"), this);
    RgArt->setObjectName(QStringLiteral("RgArt"));
    kinds_ = new QButtonGroup(this);
    auto* kinds = new QVBoxLayout(RgArt);
    const QStringList names = {QStringLiteral("fortlaufend"), QString::fromUtf8("täglich"),
                               QStringLiteral("monatlich")};
    for (int i = 0; i < names.size(); ++i) {
        auto* button = new QRadioButton(names[i], RgArt);
        button->setObjectName(QStringLiteral("RgArt%1").arg(i));
        kinds_->addButton(button, i);
        kinds->addWidget(button);
    }
    SetItemIndex(0);

    edNum = new QSpinBox(this);
    edNum->setObjectName(QStringLiteral("edNum"));
    edNum->setRange(1, kHighestBelegNr);
    edNum->setValue(1);
    auto* lbNum = new QLabel(QStringLiteral("Ab &Nummer"), this);
    lbNum->setBuddy(edNum);

    BnOK = new QPushButton(QStringLiteral("&OK"), this);
    BnOK->setObjectName(QStringLiteral("BnOK"));
    BnOK->setDefault(true);
    BnCls = new QPushButton(QString::fromUtf8("Schließen"), this);
    BnCls->setObjectName(QStringLiteral("BnCls"));

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    ProgressBar = new QProgressBar(StatusBar);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    StatusBar->addWidget(ProgressBar, 1);
    ProgressBar->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PnFNr);
    auto* months = new QHBoxLayout;
    months->addWidget(lbMin);
    months->addWidget(edMinMon);
    months->addSpacing(12);
    months->addWidget(lbMax);
    months->addWidget(edMaxMon);
    months->addStretch();
    layout->addLayout(months);
    layout->addWidget(FrBBA);
    auto* middle = new QHBoxLayout;
    middle->addWidget(RgArt);
    auto* number = new QVBoxLayout;
    number->addStretch();
    number->addWidget(lbNum);
    number->addWidget(edNum);
    middle->addLayout(number);
    middle->addStretch();
    layout->addLayout(middle);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BnOK);
    buttons->addWidget(BnCls);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(BnOK, &QPushButton::clicked, this, &TFmUpdNum::BnOKClick);
    connect(BnCls, &QPushButton::clicked, this, &QDialog::reject);

    FrBBA->WithAll = false;
    FrBBA->BuchTable = QFileInfo(files.buch).fileName();
    FrBBA->BelegTable = QFileInfo(files.beleg).fileName();
    FrBBA->DefBBA.clear();
    FrBBA->SetConnectPath(clientFolder);
    ShowingErrors([this] { FrBBA->Fill(); });
    // Without a booking type that has bookings there is nothing to number.
    const bool any = FrBBA->GetItemCount() > 0;
    for (QWidget* w : std::initializer_list<QWidget*>{FrBBA, BnOK, RgArt, edMinMon, edMaxMon, edNum})
        w->setEnabled(any);
}

int TFmUpdNum::ItemIndex() const {
    return kinds_->checkedId();
}

void TFmUpdNum::SetItemIndex(int index) {
    if (QAbstractButton* button = kinds_->button(index))
        button->setChecked(true);
}

void TFmUpdNum::BnOKClick() {
    const QString question = QStringLiteral("Wollen Sie die Buchungen\r\n\r\nvon \"%1\" neu nummerieren?")
                                 .arg(FrBBA->cbxBBA->currentText());
    if (!ui::AskYesNo(question, true, QStringLiteral("Buchungen nummerieren")))
        return;
    TRenumberJob job;
    job.bba = FrBBA->BelegArt();
    job.year = files_.year;
    job.fromMonth = edMinMon->value();
    job.toMonth = edMaxMon->value();
    job.mode = TNumbering(std::max(0, ItemIndex()));
    job.start = edNum->value();
    ProgressBar->setValue(0);
    ProgressBar->show();
    ShowingErrors([&] {
        const ui::WaitCursor wait;
        const int count = RenumberBookings(files_, job, [this](int done, int total) {
            ProgressBar->setMaximum(std::max(total, 1));
            ProgressBar->setValue(done);
        });
        ui::ShowInfoBox(QStringLiteral("%1 Buchung(en) neu nummeriert").arg(count),
                        QStringLiteral("Information"));
    });
    ProgressBar->hide();
    BnCls->setFocus();
}

void TFmUpdNum::keyPressEvent(QKeyEvent* e) {
    // Enter on a button presses it; Alt+Enter goes back from a button too
    const bool back = e->modifiers() & Qt::AltModifier;
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        (back || (focusWidget() != BnOK && focusWidget() != BnCls))) {
        focusNextPrevChild(!back);
        return;
    }
    QDialog::keyPressEvent(e);
}

void ShowUpdNum(QWidget* parent, const TYearFiles& files, const QString& clientFolder,
                const QString& fullMandYear) {
    TFmUpdNum fm(files, clientFolder, fullMandYear, parent);
    fm.exec();
}
