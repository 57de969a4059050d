// A workstation for the tests of several workstations sharing one data folder: the tests start it several
// times at once. It waits for a line on its standard input, so that all of them begin together, then does
// its work through the program's own code and exits 0, or prints what went wrong and exits 1.
//
//   TestWorker post <client folder> <worker number> <count>   posts <count> bookings into the year 2024
//   TestWorker create <client folder> <client number> <year>  creates the client year's tables
//   TestWorker windows <count>                                shows a window <count> times (below)
//   TestWorker newclient <data folder> <client number> <year> creates the client year as a new client's
//                                                             first year (through the tax context)
//   TestWorker correct <client folder> <REC_NO> <KNR or date> corrects the booking of that running number
//                                                             of 2024 to another account or date (ISO)
//
// With AZU_TEST_POST_STEPS set, "post" posts one booking per line on its standard input: it first tries the
// bookings table's writers' lock without waiting and prints "asked <text> busy" when another workstation
// holds it ("free" otherwise), then posts, waiting for the lock as the program does, and reports as below.
//
// With AZU_TEST_KILL_AT set to "append-row" or "update-row" the worker kills itself at that moment of its
// first append or update of the bookings table (see db::ChangeStep), as a workstation switched off there.
//
// Booking i of worker w is on account 1000, 4000 or 1100 (in turn), of booking type "01", dated in month
// i % 12 + 1 of 2024, with the text "W<w>-<i>" and the gross WorkerGross(w, i); where WorkerCorrects(i), it
// is posted with a gross 1.00 higher first and then corrected. Once a booking is written whole (corrected
// where it is to be), its text goes to the standard output as one line: a booking reported so is there.

#include "support/TestWorker.h"
#include "bookkeeping/booking/BuchEntry.h"
#include "bookkeeping/booking/BuchPost.h"
#include "bookkeeping/ledger/BelegRec.h"
#include "bookkeeping/ledger/BuchRec.h"
#include "core/dialogs/FormPosition.h"
#include "core/model/ClientYearTables.h"
#include "core/model/DateUtils.h"
#include "core/model/DmAZU.h"
#include "core/model/MandRec.h"
#include "core/model/YContext.h"
#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"
#include "platform/db/Table.h"
#include "platform/ui/MessageService.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDialog>
#include <QElapsedTimer>
#include <QWindow>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>

namespace {

int Fail(const QString& what) {
    std::fprintf(stderr, "%s\n", what.toUtf8().constData());
    return 1;
}

void Post(const QString& folder, int worker, int count) {
    const TYearFiles files = ClientYear2024(folder);
    const TY tax; // built-in rates
    const Money maxRate = Money::FromDouble(tax.MaxRate);
    const auto rateOf = [&tax](const QString& code) { return Money::FromDouble(tax.GetUStRate(code)); };
    TBuchPoster poster(files, maxRate);
    const bool stepped = qEnvironmentVariableIsSet("AZU_TEST_POST_STEPS");
    for (int i = 0; i < count; ++i) {
        if (stepped) {
            std::string next;
            std::getline(std::cin, next);
            auto table = db::DbfFile::Open(files.buch);
            const bool busy = !db::WritersLock(*table, 0).held();
            std::printf("asked %s %s\n", WorkerText(worker, i).toUtf8().constData(), busy ? "busy" : "free");
            std::fflush(stdout);
        }
        // as the booking form starts a new row: from the defaults the table gives now
        TEntryDefaults defaults;
        GetEntryDefaults(files, false, defaults);
        TBuchRec row = NewEntryRow(files, defaults, false);
        const QDate date(2024, i % 12 + 1, 10);
        row.BBA = "01";
        row.BDA = date;
        row.BMO = MakeBmo(date.month());
        TBuchEntry entry(maxRate, rateOf);
        entry.StartNew(row);
        const QString knr = WorkerAccount(i);
        entry.ChangeAccount(knr, LoadKontoRec(files.konto, knr));
        entry.row.BTE = WorkerText(worker, i);
        const auto report = [&] {
            std::printf("%s\n", entry.row.BTE.toUtf8().constData());
            std::fflush(stdout);
        };
        if (!WorkerCorrects(i)) {
            entry.SetGross(WorkerGross(worker, i), true);
            poster.PostNew(entry.RowToPost());
            report();
            continue;
        }
        // posted 1.00 too high, and corrected as the booking form corrects a booking
        entry.SetGross(WorkerGross(worker, i) + Money::FromDecimalText("1.00"), true);
        const TBuchRec posted = poster.PostNew(entry.RowToPost());
        TBuchEntry correction(maxRate, rateOf);
        correction.StartCorrection(posted, LoadKontoRec(files.konto, knr));
        correction.SetGross(WorkerGross(worker, i), true);
        poster.Correct(correction.RowToPost());
        report();
    }
}

// Handles the window system's events until `done` holds or the time is up; answers `done`.
bool WaitFor(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The window manager has put its frame around the window (asked of the window system, not of the widget's
// cached idea of it).
bool Framed(const QWidget& window) {
    return window.windowHandle() && window.windowHandle()->frameMargins().top() > 0;
}

// On the display of the environment: waits until a window manager frames a window, then shows the window
// "FmKonto" with the program's position component <count> times, each time until its frame is there and
// has settled, and closes it. Prints "<inside x> <inside y> <frame x> <frame y>" for each showing.
int Windows(int argc, char** argv) {
    QApplication app(argc, argv);
    const int count = app.arguments().value(2).toInt();
    // A window shown while the window manager starts may stay without a frame: a new one is tried.
    bool managed = false;
    for (int attempt = 0; attempt < 10 && !managed; ++attempt) {
        QDialog probe;
        probe.resize(100, 50);
        probe.show();
        managed = WaitFor([&] { return Framed(probe); }, 1500);
    }
    if (!managed)
        return Fail("no window manager frames the windows");
    for (int i = 0; i < count; ++i) {
        QDialog window;
        window.setObjectName("FmKonto");
        AttachFormPosition(&window);
        window.show();
        if (!WaitFor([&] { return Framed(window); }, 5000))
            return Fail("the window got no frame");
        WaitFor([] { return false; }, 300); // the window manager's own moves, if any
        const QRect inside = window.geometry();
        const QRect frame = window.windowHandle()->frameGeometry();
        std::printf("%d %d %d %d\n", inside.x(), inside.y(), frame.x(), frame.y());
        std::fflush(stdout);
        window.close();
    }
    return 0;
}

void Correct(const QString& folder, int recNo, const QString& change) {
    const TYearFiles files = ClientYear2024(folder);
    const TY tax;
    const Money maxRate = Money::FromDouble(tax.MaxRate);
    TBuchRec stored;
    bool found = false;
    {
        db::Table table(files.buch);
        table.Open();
        for (table.First(); !table.Eof() && !found; table.Next()) {
            ReadBuchRecFromTable(table, stored);
            found = stored.REC_NO == recNo;
        }
    }
    if (!found)
        RaiseError(QStringLiteral("no booking %1").arg(recNo));
    TBuchEntry entry(maxRate,
                     [&tax](const QString& code) { return Money::FromDouble(tax.GetUStRate(code)); });
    entry.StartCorrection(stored, LoadKontoRec(files.konto, stored.KNR));
    const QDate date = QDate::fromString(change, Qt::ISODate);
    if (date.isValid()) {
        entry.row.BDA = date;
        entry.row.BMO = MakeBmo(date.month());
    } else {
        entry.ChangeAccount(change, LoadKontoRec(files.konto, change));
    }
    TBuchPoster(files, maxRate).Correct(entry.RowToPost());
}

// The moment AZU_TEST_KILL_AT names, in a change of the bookings table.
db::ChangeStep g_killAt;

void KillAtStep(db::ChangeStep step, const QString& path) {
    if (step == g_killAt && path.endsWith(QLatin1String("U.DBF"), Qt::CaseInsensitive))
        ::raise(SIGKILL);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "windows") == 0)
        return Windows(argc, argv);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return Fail(
            "usage: TestWorker windows <count> | post|create|newclient|opendata|correct <folder> <number> "
            "<number or text>");
    const QByteArray killAt = qgetenv("AZU_TEST_KILL_AT");
    if (!killAt.isEmpty()) {
        if (killAt != "append-row" && killAt != "update-row")
            return Fail("unknown moment " + QString::fromLatin1(killAt));
        g_killAt =
            killAt == "append-row" ? db::ChangeStep::AppendRowWritten : db::ChangeStep::UpdateRowWritten;
        db::SetChangeStepHook(KillAtStep);
    }
    QString shown;
    ui::SetMessageHandler([&shown](const ui::MessageRequest& request) {
        shown += request.text + '\n';
        return ui::BtnOk;
    });
    std::string go;
    std::getline(std::cin, go);
    try {
        const QString folder = args[2].endsWith('/') ? args[2] : args[2] + '/';
        if (args[1] == "post")
            Post(folder, args[3].toInt(), args[4].toInt());
        else if (args[1] == "create") {
            if (!CreateYearTables(folder, args[3], args[4].toInt()))
                return Fail("the year's tables are not all there");
        } else if (args[1] == "newclient") {
            CreateDmAZUOn(folder);
            if (!TY().CreateNewClientYear(args[3], QStringLiteral("EUR"), args[4].toInt()))
                return Fail("the year's tables are not all there");
        } else if (args[1] == "opendata") {
            CreateDmAZUOn(folder);
            const auto master = db::DbfFile::Open(DmAZU().GetMasterFileName());
            if (master->signature() != kSignatureMandant)
                return Fail("the client master table has another layout");
        } else if (args[1] == "correct")
            Correct(folder, args[3].toInt(), args[4]);
        else
            return Fail("unknown work " + args[1]);
    } catch (const AppException& e) {
        return Fail(e.message());
    }
    return shown.isEmpty() ? 0 : Fail(shown);
}
