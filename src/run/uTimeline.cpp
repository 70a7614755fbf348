// The history of a run: spaced snapshots and the recorded inputs between them.
#include "uTimeline.h"

#include <algorithm>
#include <atomic>

namespace vexo {

struct TTimeline::TPoint {
    long long step = 0;
    std::unique_ptr<TVmSnapshot> vm;
    std::unique_ptr<TWorldState> world;
    // Where the clock readings stood.
    TTickPos ticks;
    std::size_t bytes = 0;
};

TTimeline::TTimeline(std::size_t b, long long s) : budget(b), firstSpacing(s), spacing(s) {}
TTimeline::~TTimeline() = default;

void TTimeline::Start(TCompiledEngine& v, TVexoSandBox& w, TRunInputs* in) {
    vm = &v;
    world = &w;
    ownInputs = TRunInputs{};
    inputs = in ? in : &ownInputs;
    reader = TTickReader(&inputs->ticks);
    reader.ToEnd();
    points.clear();
    snapshotBytes = 0;
    spacing = firstSpacing;
    last = 0;
    position = 0;
    marks.clear();
    marksChanged();
    layoutChanged();
    replaying = false;
    onPath = true;
    take(0);
}

void TTimeline::Key(long long step, TKey key) { inputs->keys[step] = key; }

void TTimeline::Tick(std::uint32_t value) { inputs->AddTick(value); }

void TTimeline::Stepped(long long step) {
    last = position = step;
    // Live: the readings so far are all behind this point.
    reader.ToEnd();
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

void TTimeline::layoutChanged() {
    static std::atomic<std::uint64_t> next{0};
    layout = ++next;
}

TTimeline::TSnapshotRef TTimeline::SnapshotAt(std::size_t i) const {
    const TPoint& p = *points[i];
    return {p.step, p.vm.get(), p.world.get(), p.ticks};
}

void TTimeline::take(long long step) {
    auto p = std::make_unique<TPoint>();
    p->step = step;
    p->vm = vm->Snapshot();
    p->world = world->SaveWorld();
    p->ticks = reader.Position();
    p->bytes = sizeof(TPoint) + p->vm->Size() + (p->world ? p->world->Size() : 0);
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
    layoutChanged();
}

std::uint32_t TTimeline::ReplayTick() {
    std::uint32_t t = 0;
    if (reader.Next(t)) return t;
    diverged = true;  // the steps read the clock more often than the live run did
    return reader.Last(t) ? t : 0;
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
        if (p.world) world->RestoreWorld(*p.world);
        reader.SetPosition(p.ticks);
        cur = p.step;
    }
    replaying = true;
    diverged = false;
    bool ok = true;
    while (ok && cur < step) {
        inputs->PutKey(cur + 1, *world);
        long long until = step;
        if (const long long key = inputs->NextKeyStep(cur + 1); key >= 0 && key - 1 < until) until = key - 1;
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
    inputs->CutAfter(position, reader.Position());
    marks.erase(marks.upper_bound(position), marks.end());
    marksChanged();
    while (points.size() > 1 && points.back()->step > position) {
        snapshotBytes -= points.back()->bytes;
        points.pop_back();
    }
    onPath = true;
    layoutChanged();
}

std::size_t TTimeline::Bytes() const {
    return snapshotBytes + inputs->ticks.capacity() * sizeof(TTickRun) + inputs->keys.size() * 48 + marks.size() * 48;
}

}  // namespace vexo
