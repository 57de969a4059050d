#include "platform/base/Parts.h"

#include <QThreadPool>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

namespace par {

namespace {

std::atomic<int> forced{0};

// Threads kept for parts: starting them anew would cost a posting a tenth of a millisecond.
QThreadPool& Pool() {
    static QThreadPool* const pool = new QThreadPool(); // lives to the end: its threads may still idle
    return *pool;
}

// Set on the pool's threads: parts they run do not wait on the pool again.
thread_local bool inPart = false;

} // namespace

int UsableCores() {
    // The cores this process may run on, not the machine's: a program held to one core (a busy office PC,
    // `taskset`) gains nothing from parts and pays for each part's own open of the table.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

int PartsFor(qint64 units, qint64 unitsPerPart, int most) {
    if (units <= 0)
        return 1;
    if (const int f = forced.load(); f > 0)
        return int(std::min<qint64>(f, units));
    const qint64 wanted = (units + std::max<qint64>(1, unitsPerPart) - 1) / std::max<qint64>(1, unitsPerPart);
    return int(std::clamp<qint64>(wanted, 1, std::max(1, std::min(most, UsableCores()))));
}

void RunParts(int parts, const std::function<void(int part)>& fn) {
    if (parts <= 1) {
        fn(0);
        return;
    }
    std::vector<std::exception_ptr> errors(static_cast<size_t>(parts));
    const auto run = [&](int part) {
        try {
            fn(part);
        } catch (...) {
            errors[size_t(part)] = std::current_exception();
        }
    };
    if (inPart) {
        // a part that splits its own work: the pool's threads may all be busy with its siblings
        for (int part = 0; part < parts; ++part)
            run(part);
    } else {
        // shared with the tasks: a task still inside count_down() when the wait returns keeps it alive
        const auto ended = std::make_shared<std::latch>(parts - 1);
        std::vector<int> leftOver; // parts no thread was free for
        leftOver.reserve(size_t(parts));
        for (int part = 1; part < parts; ++part) {
            const bool started = Pool().tryStart([&run, ended, part] {
                inPart = true;
                run(part);
                ended->count_down();
            });
            if (!started)
                leftOver.push_back(part);
        }
        run(0);
        for (const int part : leftOver) {
            run(part);
            ended->count_down();
        }
        ended->wait();
    }
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);
}

ForcedParts::ForcedParts(int parts) : before_(forced.exchange(parts)) {}

ForcedParts::~ForcedParts() {
    forced.store(before_);
}

} // namespace par
