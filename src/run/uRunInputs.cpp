// A run's inputs: writing, reading and cutting them, and handing a key to the game.
#include "uRunInputs.h"

#include <algorithm>
#include <limits>

#include "uVexoSandbox.h"

namespace vexo {

// Equal readings in a row share one run, whose length has 32 bits. If the last run has room for 2
// more and 5 are added, it takes 2 and a new run of the same value takes 3. A count of 0 adds no
// run, so none is ever empty.
void TRunInputs::AddTick(std::uint32_t value, std::uint64_t count) {
    constexpr std::uint32_t Full = std::numeric_limits<std::uint32_t>::max();
    while (count > 0) {
        if (ticks.empty() || ticks.back().first != value || ticks.back().second == Full) ticks.emplace_back(value, 0);
        const std::uint64_t room = Full - ticks.back().second;
        const std::uint64_t add = std::min(room, count);
        ticks.back().second += static_cast<std::uint32_t>(add);
        count -= add;
    }
}

std::uint64_t TRunInputs::TickCount() const {
    // Summed in 64 bits, since several full runs exceed 32.
    std::uint64_t n = 0;
    for (const TTickRun& t : ticks) n += t.second;
    return n;
}

TKey TRunInputs::PutKey(long long step, TVexoSandBox& world) const {
    const auto k = keys.find(step);
    if (k == keys.end()) return kNone;
    world.PressKey(k->second);
    return k->second;
}

long long TRunInputs::NextKeyStep(long long step) const {
    // Strictly after `step`: a key at `step` itself is not found.
    const auto k = keys.upper_bound(step);
    return k == keys.end() ? -1 : k->first;
}

// Keys at `step` stay. With runs of 5, 8 and 3, a cut at run 1 with 2 used leaves 5 and 2; with 0
// used it leaves only 5, as an empty run must not remain.
void TRunInputs::CutAfter(long long step, TTickPos at) {
    keys.erase(keys.upper_bound(step), keys.end());
    if (at.run >= ticks.size()) return;
    ticks.resize(at.run + 1);
    ticks.back().second = at.used;
    if (at.used == 0) ticks.pop_back();
}

bool TTickReader::Next(std::uint32_t& value) {
    while (run < ticks->size() && used >= (*ticks)[run].second) {
        ++run;
        used = 0;
    }
    if (run >= ticks->size()) return false;
    ++used;
    value = (*ticks)[run].first;
    return true;
}

bool TTickReader::AllRead() const {
    // Works on copies, so that asking does not move the reader as `Next` does.
    std::size_t r = run;
    std::uint32_t u = used;
    while (r < ticks->size() && u >= (*ticks)[r].second) {
        ++r;
        u = 0;
    }
    return r >= ticks->size();
}

bool TTickReader::Last(std::uint32_t& value) const {
    if (used > 0 && run < ticks->size()) {
        value = (*ticks)[run].first;
        return true;
    }
    // Nothing is used of the current run yet, so the last reading came from the run before.
    if (run > 0 && run <= ticks->size()) {
        value = (*ticks)[run - 1].first;
        return true;
    }
    return false;
}

// With runs of 5 and 8, a count of 7 leads to run 1 with 2 used.
void TTickReader::Restart(std::uint64_t count) {
    run = 0;
    used = 0;
    while (run < ticks->size() && count >= (*ticks)[run].second) {
        count -= (*ticks)[run].second;
        ++run;
    }
    used = static_cast<std::uint32_t>(count);
}

void TTickReader::ToEnd() {
    // On the last run rather than past it: readings that later join that run come next.
    if (ticks->empty()) {
        run = 0;
        used = 0;
    } else {
        run = ticks->size() - 1;
        used = ticks->back().second;
    }
}

}  // namespace vexo
