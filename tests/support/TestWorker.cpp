// A workstation for the tests of several workstations sharing one data folder: the tests start it several
// times at once. It waits for a line on its standard input, so that all of them begin together, then does
// its work through the program's own code and exits 0, or prints what went wrong and exits 1.
//
//   TestWorker post <client folder> <worker number> <count>   posts <count> bookings into the year 2024
//   TestWorker create <client folder> <client number> <year>  creates the client year's tables
//   TestWorker windows <count>                                shows a window <count> times (below)
//   TestWorker preview framed|bare                            shows a report preview (below)
//   TestWorker append <data folder>                           shows "Mandanten einfügen" and its file
//                                                             dialog (below)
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
#include "core/controls/BtnEdit.h"
#include "core/dialogs/FormPosition.h"
#include "core/model/ClientYearTables.h"
#include "core/model/DateUtils.h"
#include "core/model/DmAZU.h"
#include "core/model/MandRec.h"
#include "core/model/YContext.h"
#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"
#include "platform/db/Table.h"
#include "platform/report/Report.h"
#include "platform/report/ReportPreview.h"
#include "platform/system/AppTitle.h"
#include "platform/ui/ButtonKeys.h"
#include "platform/ui/FileDialogList.h"
#include "platform/ui/MessageService.h"
#include "yearend/FmAppend.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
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

// Waits until a window manager frames the windows of the display of the environment; false when none does.
bool WindowManagerRuns() {
    // A window shown while the window manager starts may stay without a frame: a new one is tried.
    for (int attempt = 0; attempt < 10; ++attempt) {
        QDialog probe;
        probe.resize(100, 50);
        probe.show();
        if (WaitFor([&] { return Framed(probe); }, 1500))
            return true;
    }
    return false;
}

// On the display of the environment: waits until a window manager frames a window, then shows the window
// "FmKonto" with the program's position component <count> times, each time until its frame is there and
// has settled, and closes it. Prints "<inside x> <inside y> <frame x> <frame y>" for each showing.
int Windows(int argc, char** argv) {
    QApplication app(argc, argv);
    const int count = app.arguments().value(2).toInt();
    if (!WindowManagerRuns())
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

// On the display of the environment, with a window manager ("framed": once it frames windows) or without
// ("bare"): shows the preview of a one-page report until it is mapped (and framed) and has settled. Prints
// "<frame x> <frame y> <frame width> <frame height> <free area x> <y> <width> <height>".
int Preview(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool framed = app.arguments().value(2) == QLatin1String("framed");
    if (framed && !WindowManagerRuns())
        return Fail("no window manager frames the windows");
    rpt::Report report;
    report.documentName = QStringLiteral("Journal");
    report.main().title.height = 12000;
    report.main().title.AddLabel("lbTitle", 0, 0, 150000, 8000, QStringLiteral("Journal"));
    rpt::TReportPreview preview(report);
    preview.show();
    const auto shown = [&] {
        return preview.windowHandle() && preview.windowHandle()->isExposed() && (!framed || Framed(preview));
    };
    if (!WaitFor(shown, 10000))
        return Fail("the preview did not show");
    WaitFor([] { return false; }, 300); // the window manager's own moves, if any
    const QRect frame = preview.windowHandle()->frameGeometry();
    const QRect area = preview.screen()->availableGeometry();
    std::printf("%d %d %d %d %d %d %d %d\n", frame.x(), frame.y(), frame.width(), frame.height(), area.x(),
                area.y(), area.width(), area.height());
    std::fflush(stdout);
    return 0;
}

// On the display of the environment, once a window manager runs: shows "Mandanten einfügen" on the data
// folder and opens its file dialog as its button does. Prints "dialog" once the dialog is active (for keys
// typed through the X server), "list" once it shows a pop-up list (of completions), then, once the dialog
// closed and things settled, "closed <object name of the focus widget> <1 when a pop-up is open, else 0>",
// and "Einfügen" when
// "&Einfügen" is pressed; ends then, or fails after a minute.
int Append(int argc, char** argv) {
    QApplication app(argc, argv);
    // the program's keys and lists
    ui::InstallButtonKeys(&app);
    ui::InstallFileDialogListGuard(&app);
    ui::SetMessageHandler([](const ui::MessageRequest& request) {
        std::printf("said %s\n", request.text.simplified().toUtf8().constData());
        std::fflush(stdout);
        return ui::BtnOk;
    });
    TFmAppend form(app.arguments().value(2), [](const QString&, const QString&, const QString&,
                                                const QString&, const QString&) { return 0; });
    const auto say = [](const QString& line) {
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    };
    if (!WindowManagerRuns())
        return Fail("no window manager frames the windows");
    QObject::connect(form.BnMerge, &QPushButton::clicked, [&] {
        say(QStringLiteral("Einfügen"));
        QTimer::singleShot(0, &app, &QApplication::quit);
    });
    form.show();
    if (!WaitFor([&] { return form.isActiveWindow(); }, 20000))
        return Fail("the form was not activated");
    bool opened = false, listed = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = form.EdBtnPath->Dialog();
        if (!opened && dialog && dialog->isVisible() && dialog->isActiveWindow()) {
            opened = true;
            say(QStringLiteral("dialog"));
        } else if (opened && !listed && dialog && dialog->isVisible() && QApplication::activePopupWidget()) {
            listed = true;
            say(QStringLiteral("list"));
        } else if (opened && dialog && !dialog->isVisible()) {
            watch.stop();
            WaitFor([] { return false; }, 1000); // what comes after the closing, if anything
            QWidget* focus = QApplication::focusWidget();
            say(QStringLiteral("closed %1 %2")
                    .arg(focus ? focus->objectName() : QStringLiteral("-"))
                    .arg(QApplication::activePopupWidget() ? 1 : 0));
        }
    });
    watch.start();
    QTimer::singleShot(0, &form, [&] { form.EdBtnPath->BtnClick(); });
    QTimer::singleShot(60000, &app, [] { std::exit(Fail("nothing pressed \"Einfügen\"")); });
    return app.exec();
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
    // Under the program's own name, whichever application object the work makes.
    QCoreApplication::setApplicationName(sys::ApplicationTitle());
    if (argc == 3 && std::strcmp(argv[1], "windows") == 0)
        return Windows(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "preview") == 0)
        return Preview(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "append") == 0)
        return Append(argc, argv);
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
