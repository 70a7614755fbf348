// The history of a run: spaced snapshots and the recorded inputs between them.
#include "uTimeline.h"

#include <algorithm>
#include <atomic>

namespace vexo {

struct TTimeline::TPoint {
    long long step = 0;
    std::unique_ptr<TVmSnapshot> vm;
    TGameState game;
    // Where the clock readings stood: the run of equal readings and how many of it were read.
    std::size_t tickRun = 0;
    std::uint32_t tickUsed = 0;
    std::size_t bytes = 0;
};

TTimeline::TTimeline(std::size_t b, long long s) : budget(b), firstSpacing(s), spacing(s) {}
TTimeline::~TTimeline() = default;

void TTimeline::Start(TCompiledEngine& v, TSandboxBrixel& s) {
    vm = &v;
    sandbox = &s;
    points.clear();
    snapshotBytes = 0;
    spacing = firstSpacing;
    last = 0;
    position = 0;
    keys.clear();
    marks.clear();
    marksChanged();
    ticks.clear();
    replaying = false;
    take(0);
}

void TTimeline::Key(long long step, TKey key) { keys[step] = key; }

void TTimeline::Tick(std::uint32_t value) {
    // Equal readings in a row are one entry (a run at top speed reads the same millisecond many
    // times); a full count starts a new entry of the same value.
    if (!ticks.empty() && ticks.back().first == value && ticks.back().second != UINT32_MAX) ++ticks.back().second;
    else ticks.emplace_back(value, 1);
}

void TTimeline::Stepped(long long step) {
    last = position = step;
    // Live: the readings so far are all behind this point.
    replayRun = ticks.size();
    replayUsed = 0;
    if (step - points.back()->step >= spacing) take(step);
}

void TTimeline::Mark(long long step, TMarkKind kind) {
    marks.emplace(step, kind);
    if (marks.size() > kMaxMarks) marks.erase(marks.begin());
    marksChanged();
}

void TTimeline::marksChanged() {
    static std::atomic<std::uint64_t> next{0};
    markVersion = ++next;
}

void TTimeline::take(long long step) {
    auto p = std::make_unique<TPoint>();
    p->step = step;
    p->vm = vm->Snapshot();
    p->game = sandbox->SaveState();
    p->tickRun = ticks.empty() ? 0 : ticks.size() - 1;
    p->tickUsed = ticks.empty() ? 0 : ticks.back().second;
    p->bytes = sizeof(TPoint) + p->vm->Size() + p->game.Size();
    snapshotBytes += p->bytes;
    points.push_back(std::move(p));
    if (snapshotBytes > budget) thin();
}

void TTimeline::thin() {
    // Every second snapshot goes (the first and the newest stay); the spacing doubles to match.
    std::vector<std::unique_ptr<TPoint>> kept;
    snapshotBytes = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i % 2 == 1 && i + 1 != points.size()) continue;
        snapshotBytes += points[i]->bytes;
        kept.push_back(std::move(points[i]));
    }
    points = std::move(kept);
    spacing *= 2;
}

std::uint32_t TTimeline::ReplayTick() {
    while (replayRun < ticks.size() && replayUsed >= ticks[replayRun].second) {
        ++replayRun;
        replayUsed = 0;
    }
    if (replayRun >= ticks.size()) {
        diverged = true;  // the steps read the clock more often than the live run did
        return ticks.empty() ? 0 : ticks.back().first;
    }
    ++replayUsed;
    return ticks[replayRun].first;
}

bool TTimeline::Seek(long long step, const TRunSteps& run) {
    if (!vm || step < 0 || step > last) return false;
    long long cur = position;
    // The nearest snapshot at or before the step; from there, unless the state now is nearer.
    auto it = std::upper_bound(points.begin(), points.end(), step,
                               [](long long s, const std::unique_ptr<TPoint>& p) { return s < p->step; });
    const TPoint& p = **(it - 1);
    if (step < position || !onPath || p.step > position) {
        vm->Restore(*p.vm);
        sandbox->RestoreState(p.game);
        replayRun = p.tickRun;
        replayUsed = p.tickUsed;
        cur = p.step;
    }
    replaying = true;
    diverged = false;
    auto key = keys.upper_bound(cur);
    bool ok = true;
    while (ok && cur < step) {
        if (key != keys.end() && key->first == cur + 1) {
            sandbox->lKey = key->second;
            ++key;
        }
        long long until = step;
        if (key != keys.end() && key->first - 1 < until) until = key->first - 1;
        const long long count = until - cur;
        const long long ran = run(count);
        cur += ran;
        ok = ran == count && !diverged;
    }
    replaying = false;
    position = cur;
    onPath = ok;
    return ok;
}

void TTimeline::Branch() {
    // What came after the current step belongs to a history that will not happen now.
    last = position;
    keys.erase(keys.upper_bound(position), keys.end());
    marks.erase(marks.upper_bound(position), marks.end());
    marksChanged();
    while (points.size() > 1 && points.back()->step > position) {
        snapshotBytes -= points.back()->bytes;
        points.pop_back();
    }
    if (replayRun < ticks.size()) {
        ticks.resize(replayRun + 1);
        ticks.back().second = replayUsed;
        if (replayUsed == 0) ticks.pop_back();
    }
    onPath = true;
}

bool TTimeline::LastTick(std::uint32_t& value) const {
    // The reading position: `replayUsed` readings taken from run `replayRun`, all before it.
    if (replayUsed > 0 && replayRun < ticks.size()) {
        value = ticks[replayRun].first;
        return true;
    }
    if (replayRun > 0 && replayRun <= ticks.size()) {
        value = ticks[replayRun - 1].first;
        return true;
    }
    return false;
}

std::size_t TTimeline::Bytes() const {
    return snapshotBytes + ticks.capacity() * sizeof(ticks[0]) + keys.size() * 48 + marks.size() * 48;
}

}  // namespace vexo
