#include "platform/base/Parts.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace par {

namespace {

std::atomic<int> forced{0};

} // namespace

int PartsFor(qint64 units, qint64 unitsPerPart, int most) {
    if (units <= 0)
        return 1;
    if (const int f = forced.load(); f > 0)
        return int(std::min<qint64>(f, units));
    const qint64 wanted = (units + std::max<qint64>(1, unitsPerPart) - 1) / std::max<qint64>(1, unitsPerPart);
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    return int(std::clamp<qint64>(wanted, 1, std::max(1, std::min(most, cores))));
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
    std::vector<std::thread> threads;
    std::vector<int> leftOver; // parts no thread could be started for
    threads.reserve(size_t(parts));
    leftOver.reserve(size_t(parts));
    for (int part = 1; part < parts; ++part) {
        try {
            threads.emplace_back(run, part);
        } catch (const std::system_error&) {
            leftOver.push_back(part);
        }
    }
    run(0);
    for (const int part : leftOver)
        run(part);
    for (std::thread& t : threads)
        t.join();
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);
}

ForcedParts::ForcedParts(int parts) : before_(forced.exchange(parts)) {}

ForcedParts::~ForcedParts() {
    forced.store(before_);
}

} // namespace par
