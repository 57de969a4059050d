#pragma once

#include <QtGlobal>
#include <functional>

// Work split into parts that run at once, one per core: a pass over a whole year's bookings, or the many
// single reads of one account's rows, which otherwise wait on each other's system calls.
namespace par {

// The cores this process may run on (its affinity), at least one.
int UsableCores();

// How many parts a job of `units` takes: one per `unitsPerPart` begun, at most `most` and at most the
// usable cores; at least one.
int PartsFor(qint64 units, qint64 unitsPerPart, int most = 4);

// Runs fn(part) for every part from 0 to parts - 1 and returns when all have ended: part 0 on the calling
// thread, the others on threads kept for parts (on the calling thread after part 0 when none is free, and
// all on the calling thread when it runs a part itself). When parts throw, the exception of the lowest of
// them is rethrown: the one a single pass in part order would have met first.
void RunParts(int parts, const std::function<void(int part)>& fn);

// Tests: every PartsFor answers `parts` (capped by its units) while this lives, so small tables are split
// too.
class ForcedParts {
public:
    explicit ForcedParts(int parts);
    ~ForcedParts();
    ForcedParts(const ForcedParts&) = delete;
    ForcedParts& operator=(const ForcedParts&) = delete;

private:
    int before_;
};

} // namespace par
