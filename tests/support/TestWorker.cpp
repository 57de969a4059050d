// A workstation for the tests of several workstations sharing one data folder: the tests start it several
// times at once. It waits for a line on its standard input, so that all of them begin together, then does
// its work through the program's own code and exits 0, or prints what went wrong and exits 1.
//
//   TestWorker post <client folder> <worker number> <count>   posts <count> bookings into the year 2024
//   TestWorker create <client folder> <client number> <year>  creates the client year's tables
//
// Booking i of worker w is on account 1000, 4000 or 1100 (in turn), of booking type "01", dated in month
// i % 12 + 1 of 2024, with the text "W<w>-<i>" and the gross WorkerGross(w, i); where WorkerCorrects(i), it
// is posted with a gross 1.00 higher first and then corrected. Once a booking is written whole (corrected
// where it is to be), its text goes to the standard output as one line: a booking reported so is there.

#include "support/TestWorker.h"
#include "bookkeeping/BelegRec.h"
#include "bookkeeping/BuchEntry.h"
#include "bookkeeping/BuchPost.h"
#include "core/model/ClientYearTables.h"
#include "core/model/DateUtils.h"
#include "core/model/YContext.h"
#include "platform/base/AppException.h"
#include "platform/ui/MessageService.h"

#include <QCoreApplication>
#include <QDate>
#include <cstdio>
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
    for (int i = 0; i < count; ++i) {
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return Fail("usage: TestWorker post|create <folder> <number> <number>");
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
        } else
            return Fail("unknown work " + args[1]);
    } catch (const AppException& e) {
        return Fail(e.message());
    }
    return shown.isEmpty() ? 0 : Fail(shown);
}
