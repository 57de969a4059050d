#pragma once

#include "bookkeeping/ledger/BelegRec.h"
#include "core/model/ClientYearTables.h"
#include "platform/base/Money.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// The year 2024 of client 001 in its client folder (with a trailing slash), the year the tests book into.
inline TYearFiles ClientYear2024(const QString& clientFolder) {
    TYearFiles files;
    files.buch = clientFolder + BuildClientYearFileName("001", 2024, 'U');
    files.konto = clientFolder + BuildClientYearFileName("001", 2024, 'O');
    files.beleg = clientFolder + BuildClientYearFileName("001", 2024, 'R');
    files.year = 2024;
    files.firstDay = QDate(2024, 1, 1);
    files.lastDay = QDate(2024, 12, 31);
    return files;
}

// What the test workstation (TestWorker.cpp) books, so a test knows what to find afterwards.
inline QString WorkerAccount(int i) {
    static const char* const accounts[] = {"1000", "4000", "1100"};
    return QString::fromLatin1(accounts[i % 3]);
}
inline QString WorkerText(int worker, int i) {
    return QStringLiteral("W%1-%2").arg(worker).arg(i);
}
// Whole cents that differ from booking to booking: 12.34 for worker 1's booking 0, and so on.
inline Money WorkerGross(int worker, int i) {
    return Money::FromScaled((worker * 100000 + 1234 + i * 101) * (Money::kScale / 100));
}

// Every third booking is corrected after its posting.
inline bool WorkerCorrects(int i) {
    return i % 3 == 2;
}

// The outcome of one run of a worker.
struct WorkerResult {
    int exitCode = -1;
    QString errors; // what it printed on failing
};

#ifdef AZU_TEST_WORKER
// Starts one worker per argument list, lets them all begin at once and waits for every one to end.
inline std::vector<WorkerResult> RunWorkersAtOnce(const std::vector<QStringList>& argumentLists) {
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const QStringList& arguments : argumentLists) {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral(AZU_TEST_WORKER), arguments);
        processes.push_back(std::move(p));
    }
    for (auto& p : processes)
        p->waitForStarted(-1);
    for (auto& p : processes) // the starting signal: each waits for this line before working
        p->write("\n");
    for (auto& p : processes)
        p->waitForBytesWritten(-1);
    std::vector<WorkerResult> results;
    for (auto& p : processes) {
        p->waitForFinished(-1);
        results.push_back({p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1,
                           QString::fromUtf8(p->readAllStandardError())});
    }
    return results;
}
#endif
