// The debugger's questions about a run's past, answered from the history.
//
// Finding "the last step before S that wrote x" goes back through the history one stretch between
// two snapshots at a time. A stretch the code that may write x cannot have run in (its function was
// neither under way nor called, or the program's own statements that write x lay behind or ahead)
// is passed over without replaying; the others are replayed once, and what every step of them wrote
// is kept, so that further questions (a chain, "…und dieser?") find their answers without replaying
// again. Board cells and score displays carry the world's change count of their last change, so
// their last change is found between the two snapshots whose counts enclose it.
#include "uRunQueries.h"

#include <algorithm>
#include <unordered_map>

#include "uRunReplay.h"
#include "uRunSession.h"
#include "uVexoOps.h"

namespace vexo {

using namespace vm;

namespace {

// Condition evaluations kept per stretch, and the most one question lists.
constexpr std::size_t kKeepEvaluations = 50;
// What the kept stretches may take before they are dropped and replayed again when asked.
constexpr std::size_t kScanBudget = std::size_t{16} << 20;

std::string StepText(long long step) { return std::to_string(step); }

}  // namespace

// What every step of a stretch wrote and which conditions it evaluated.
struct TRunQueries::TScan {
    // Open at the bottom, closed at the top: the replay is set to the state after step `from` and
    // then runs through `to`. With snapshots at 1000 and 2000 the stretch covers steps 1001 to
    // 2000, so neighbouring stretches share no step.
    long long from = 0, to = 0;  // the steps (from, to]
    // Sorted by slot, which the binary search in lastWrite() depends on. A slot the stretch did
    // not write has no entry.
    std::vector<std::pair<int, long long>> writes;  // variable slot -> its last write
    // The steps of one jump stand in ascending order, and at most kKeepEvaluations of them are
    // kept, the oldest having been dropped.
    std::vector<std::pair<int, std::vector<long long>>> evaluations;  // condition jump -> its newest steps
    bool done = false;

    // Gives 0 for a slot not written in this stretch. Steps count from 1, so callers can test the
    // result directly as "found".
    long long lastWrite(int slot) const {
        // The comparison looks at the slot alone; the 0LL merely fills the pair.
        auto it = std::lower_bound(writes.begin(), writes.end(), std::make_pair(slot, 0LL),
                                   [](const auto& a, const auto& b) { return a.first < b.first; });
        return it != writes.end() && it->first == slot ? it->second : 0;
    }
    // The pointer leads into this scan, so it must not be held across a call that may drop or
    // replace the scan.
    const std::vector<long long>* evaluationsOf(int jump) const {
        for (const auto& [j, steps] : evaluations)
            if (j == jump) return &steps;
        return nullptr;
    }
    // Counts capacities instead of sizes, as that is what the vectors really occupy; the sum is
    // checked against kScanBudget. The `writes[0]` inside sizeof is not evaluated, so an empty
    // vector is fine.
    std::size_t bytes() const {
        std::size_t n = sizeof(*this) + writes.capacity() * sizeof(writes[0]);
        for (const auto& e : evaluations) n += sizeof(e) + e.second.capacity() * sizeof(long long);
        return n;
    }
};

// A statement's run that spans several steps (one per call it makes), oldest part first, with every
// variable's value before and after each part.
struct TRunQueries::TInstance {
    // The value and live vectors are indexed by slot number. `before` is the state after step - 1
    // and `after` the state after `step`; a live flag tells whether the slot could be read at that
    // moment.
    struct TPart {
        long long step = 0;
        int segment = -1;
        TStepStart start;
        std::vector<std::string> before, after;
        std::vector<std::uint8_t> liveBefore, liveAfter;
    };
    std::vector<TPart> parts;
};

namespace {

// Takes down what every step of a stretch wrote.
class TScanObserver final : public TReplayObserver {
public:
    // `last` must hold one zero for each slot of the image, since 0 means "not written yet" in
    // After(). Both vectors belong to the caller, who reads them once the replay is through.
    TScanObserver(TCodeFacts& f, const TCompiledEngine& e, std::vector<long long>& last, std::vector<int>& touched)
        : facts(f), vm(e), lastWrite(last), written(touched) {}

    bool Before(long long, const TStepPoint& point, TStepStart start) override {
        // A declaration without a value gives nothing where its variable exists already (a loop's
        // second round); the statement's first instruction after its line is the declaration.
        declSlot = -1;
        const auto& code = facts.Image().code;
        // A start with a call site resumes behind a returned call in the middle of a statement, so
        // it cannot be the beginning of a declaration.
        if (start.site < 0 && start.pc >= 0 && static_cast<std::size_t>(start.pc) + 1 < code.size() &&
            code[static_cast<std::size_t>(start.pc)].op == Op::Line &&
            code[static_cast<std::size_t>(start.pc) + 1].op == Op::Decl) {
            declSlot = code[static_cast<std::size_t>(start.pc) + 1].a;
            // Has to be asked before the step runs: afterwards the variable exists in either case,
            // and a declaration that gave it its start value could not be told from one that did
            // nothing.
            declLive = vm.SlotText(declSlot, scratch);
        }
        (void)point;
        return true;
    }
    bool After(const TReplayStep& s) override {
        const TSegment& seg = facts.Segment(s.segment);
        // The segment lists the writes of its code; what is noted here is the step number. Later
        // steps overwrite earlier ones, so the last write of the stretch remains.
        for (const TSlotWrite& w : seg.writes) {
            if (w.kind == TWriteKind::declared && w.slot == declSlot && declLive) continue;
            long long& at = lastWrite[static_cast<std::size_t>(w.slot)];
            // Zero marks the first write in this stretch, so a slot enters `written` once, however
            // often it is written.
            if (at == 0) written.push_back(w.slot);
            at = s.step;
        }
        if (seg.condition >= 0) {
            auto& steps = evaluations[seg.condition];
            steps.push_back(s.step);
            // Lets the list grow to 100 entries before cutting it back: the 101st one removes the
            // oldest 51 and leaves 50. Elements are thus moved once in a while and not at each
            // evaluation of a hot loop.
            if (steps.size() > 2 * kKeepEvaluations) steps.erase(steps.begin(), steps.end() - kKeepEvaluations);
        }
        return true;
    }

    // Trims each list to its final length and moves it out, so this is for one call after the
    // replay. The order of the jumps is that of the hash map, which does no harm because
    // evaluationsOf() searches linearly.
    std::vector<std::pair<int, std::vector<long long>>> takeEvaluations() {
        std::vector<std::pair<int, std::vector<long long>>> out;
        for (auto& [jump, steps] : evaluations) {
            if (steps.size() > kKeepEvaluations) steps.erase(steps.begin(), steps.end() - kKeepEvaluations);
            out.emplace_back(jump, std::move(steps));
        }
        return out;
    }

private:
    TCodeFacts& facts;
    const TCompiledEngine& vm;
    std::vector<long long>& lastWrite;
    std::vector<int>& written;
    std::unordered_map<int, std::vector<long long>> evaluations;
    int declSlot = -1;
    bool declLive = false;
    std::string scratch;
};

// Stops after the first step whose condition holds.
template <class F>
class TUntil final : public TReplayObserver {
public:
    explicit TUntil(F f) : test(std::move(f)) {}
    // Returning false ends the replay, which leaves the machine and the world standing right after
    // the step that was found.
    bool After(const TReplayStep& s) override {
        if (!test(s)) return true;
        found = s.step;
        segment = s.segment;
        return false;
    }
    // Stays 0 when the replay reached its end without the test holding; callers pass this on as
    // "no such step".
    long long found = 0;
    int segment = -1;

private:
    F test;
};

// Notes the one step it is shown.
class TOneStep final : public TReplayObserver {
public:
    // A later step would overwrite the notes of an earlier one, so callers go to step n - 1 and
    // run to n.
    bool Before(long long, const TStepPoint&, TStepStart s) override {
        start = s;
        return true;
    }
    bool After(const TReplayStep& s) override {
        segment = s.segment;
        return true;
    }
    TStepStart start;
    int segment = -1;
};

// Fills both vectors by slot number, so that callers can look up a variable of a past step after
// the replay has moved elsewhere.
void CaptureSlots(const TCompiledEngine& vm, std::vector<std::string>& texts, std::vector<std::uint8_t>& live) {
    const std::size_t n = vm.Image().slots.size();
    texts.resize(n);
    live.resize(n);
    for (std::size_t s = 0; s < n; ++s) live[s] = vm.SlotText(static_cast<int>(s), texts[s]);
}

bool SameRead(const TSlotRead& a, const TSlotRead& b) { return a.slot == b.slot && a.site == b.site && a.pc == b.pc; }

}  // namespace

TRunQueries::TRunQueries(const TRunSession& s) : session(s) {}
// Defined here and not in the header, because destroying the owned TScan objects needs the
// complete type, which exists only in this file.
TRunQueries::~TRunQueries() = default;

// Null when there is nothing to ask, with the reason in `why`. The object stays owned here and is
// replaced by ready() once it is no longer current, so the pointer should not be stored.
TRunReplay* TRunQueries::Replay(std::string& why) { return ready(why) ? replay.get() : nullptr; }

// Must succeed before anything that uses `replay`; the private helpers dereference it without a
// check. This is why the public questions call it first.
bool TRunQueries::ready(std::string& why) {
    // The kept scans hold step and slot numbers of the run the old replay was built for. They must
    // go together with it, or a new run would be answered with the steps of the previous one.
    if (!replay || !replay->Current()) {
        scans.clear();
        scanBytes = 0;
        replay.reset();
        if (!session.History() || !session.CompiledEngine()) {
            why = session.ProgramRunning() || session.State() == TRunState::ended
                      ? "Die Fragen an die Vergangenheit brauchen die übersetzte Engine (vm) und ihren Verlauf."
                      : "Es gibt keinen Lauf, den man befragen könnte.";
            return false;
        }
        replay = std::make_unique<TRunReplay>(session);
    }
    // Checked on each call: a replay that failed stays in place while it is current, and goes on
    // giving its reason.
    if (!replay->Ok()) {
        why = replay->Why();
        return false;
    }
    return true;
}

// Step 0 is allowed and means the state before the first step. The last step itself is allowed
// too. Needs a successful ready() beforehand.
bool TRunQueries::checkStep(long long step, std::string& why) {
    if (step < 0) {
        why = "Ein Schritt kann nicht negativ sein.";
        return false;
    }
    if (step > replay->Last()) {
        why = "Schritt " + StepText(step) + " liegt hinter dem letzten Schritt des Laufs (" + StepText(replay->Last()) + ").";
        return false;
    }
    return true;
}

// ---- finding steps ----------------------------------------------------------------------------------

const TRunQueries::TScan& TRunQueries::scan(std::size_t interval, long long to) {
    TRunReplay& r = *replay;
    // A stretch is whole when it ends exactly at the next snapshot. What follows the last snapshot
    // is never whole and is replayed each time it is asked for.
    const bool whole = interval + 1 < r.Snapshots() && to == r.SnapshotStep(interval + 1);
    if (whole && interval < scans.size() && scans[interval]) return *scans[interval];
    auto out = std::make_unique<TScan>();
    out->from = r.SnapshotStep(interval);
    out->to = to;
    const std::size_t slots = r.Facts().Image().slots.size();
    std::vector<long long> last(slots, 0);
    std::vector<int> touched;
    TScanObserver observer(r.Facts(), r.Engine(), last, touched);
    // The replay is moved by this, so a caller that needs the state of a certain step must go
    // there again after a scan.
    r.GoTo(out->from);
    r.Run(to, observer);
    // Brings the slots into the order the binary search of TScan::lastWrite() expects.
    std::sort(touched.begin(), touched.end());
    for (int slot : touched) out->writes.emplace_back(slot, last[static_cast<std::size_t>(slot)]);
    out->evaluations = observer.takeEvaluations();
    out->done = true;
    if (!whole) {
        // A stretch up to a step inside it is asked for once; it is not kept.
        partial = std::move(out);
        // The reference holds until the next partial scan replaces this one.
        return *partial;
    }
    if (scans.size() <= interval) scans.resize(interval + 1);
    scanBytes += out->bytes();
    // Over the limit, the kept stretches are dropped together and the new one stays as the first
    // of a fresh set, even if it is large by itself. References to earlier scans are invalid after
    // this.
    if (scanBytes > kScanBudget) {
        scans.clear();
        scans.resize(interval + 1);
        scanBytes = out->bytes();
    }
    scans[interval] = std::move(out);
    return *scans[interval];
}

// Does scans ahead of the questions in portions, from the newest stretch back, and returns true
// while a further call would have work and room. A stretch is never split, so a call may exceed
// maxSteps: with stretches of 400 steps and a limit of 1000, three are replayed (1000, 600, 200,
// then -200).
bool TRunQueries::Prepare(long long maxSteps) {
    std::string why;
    if (!ready(why)) return false;
    TRunReplay& r = *replay;
    const std::size_t whole = r.SnapshotBefore(r.Last());  // the stretches before the last snapshot
    long long budget = std::max(1LL, maxSteps);
    for (std::size_t j = whole; j-- > 0 && budget > 0;) {
        if (j < scans.size() && scans[j]) continue;
        // Half the budget of the kept stretches at most: the questions' own scans need room too.
        if (scanBytes > kScanBudget / 2) return false;
        const long long to = r.SnapshotStep(j + 1);
        scan(j, to);
        budget -= to - r.SnapshotStep(j);
    }
    // Something left to scan counts as work only while the memory limit above would let the next
    // call do it.
    for (std::size_t j = 0; j < whole; ++j)
        if (j >= scans.size() || !scans[j]) return scanBytes <= kScanBudget / 2;
    return false;
}

// Answers cautiously: false allows lastWrite() to pass over the stretch, so it must be certain,
// while a needless true costs one replay.
bool TRunQueries::mayWrite(int slot, std::size_t interval) {
    TRunReplay& r = *replay;
    TCodeFacts& f = r.Facts();
    for (int fn : f.WriterFunctions(slot)) {
        if (fn >= 0) {
            if (r.MayRun(interval, fn, 0, 0)) return true;
            continue;
        }
        // The program's own statements are tested as one range from the first to the last writer.
        // With writers at top-level places 3 and 9 the range is 3 to 9, so a stretch may be
        // replayed although it ran something between them.
        int lo = -1, hi = -1;
        for (int pc : f.MainWriters(slot)) {
            const int top = r.TopOf(pc);
            if (lo < 0 || top < lo) lo = top;
            if (top > hi) hi = top;
        }
        if (r.MayRun(interval, -1, lo, hi)) return true;
    }
    return false;
}

// The newest step up to and including `step` that wrote the slot, or 0. With snapshots at 0, 1000
// and 2000 and step 2300 it looks at 2001 to 2300, then 1001 to 2000, then 1 to 1000, and stops at
// the first hit.
long long TRunQueries::lastWrite(int slot, long long step) {
    TRunReplay& r = *replay;
    const std::size_t k = r.SnapshotBefore(step);
    if (step > r.SnapshotStep(k))
        if (const long long s = scan(k, step).lastWrite(slot)) return s;
    for (std::size_t j = k; j-- > 0;) {
        const bool scanned = j < scans.size() && scans[j];
        // A stretch already scanned is simply looked up; the test is worth its effort only where
        // it can save a replay.
        if (!scanned && !mayWrite(slot, j)) continue;
        if (const long long s = scan(j, r.SnapshotStep(j + 1)).lastWrite(slot)) return s;
    }
    return 0;
}

// `stamp` is the world's change count at the change looked for. If the count had reached it before
// the first step, no step made the change and the answer is 0.
long long TRunQueries::lastChange(std::uint64_t stamp, long long step) {
    TRunReplay& r = *replay;
    if (stamp == 0 || r.WorldChangesAt(0) >= stamp) return 0;
    // The last snapshot whose world had not reached the change yet.
    std::size_t lo = 0, hi = r.SnapshotBefore(step) + 1;
    // Halves the range on the rule that the count never falls: `lo` lies before the change, `hi`
    // at or behind it or past the last candidate. With counts 0, 40, 90, 130 and stamp 75, `hi`
    // becomes 2, then `lo` becomes 1, and the replay starts at snapshot 1.
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (r.WorldChangesAt(mid) < stamp) lo = mid;
        else hi = mid;
    }
    const TSandboxBrixel& world = r.World();
    // One step can raise the count by more than one, so the test is "reached" and not "equal".
    TUntil until([&world, stamp](const TReplayStep&) { return world.Changes() >= stamp; });
    r.GoTo(r.SnapshotStep(lo));
    r.Run(step, until);
    return until.found;
}

// Finds the first step, up to `before`, after which the function's entry counter has reached
// `count`. It works like lastChange(): a binary search over the counters stored with the
// snapshots, then a replay from the one found. 0 means none.
long long TRunQueries::entryStep(int function, std::uint64_t count, long long before) {
    TRunReplay& r = *replay;
    const auto f = static_cast<std::size_t>(function);
    std::size_t lo = 0, hi = r.SnapshotBefore(before) + 1;
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (r.FactsOf(mid).entries[f] < count) lo = mid;
        else hi = mid;
    }
    const TCompiledEngine& vm = r.Engine();
    TUntil until([&vm, function, count](const TReplayStep&) { return vm.Entries(function) >= count; });
    r.GoTo(r.SnapshotStep(lo));
    r.Run(before, until);
    return until.found;
}

bool TRunQueries::instance(long long step, TInstance& out) {
    TRunReplay& r = *replay;
    TCodeFacts& f = r.Facts();
    out.parts.clear();
    long long cur = step;
    // Walks from the asked step towards the statement's beginning. For `x = f(a) + g(b)` the last
    // part begins at the return from g, the one before it at the return from f, and the first at
    // the statement itself.
    while (cur > 0) {
        TInstance::TPart part;
        part.step = cur;
        // The state before the part has to be captured before the step is run, since running it
        // overwrites the slots.
        if (!r.GoTo(cur - 1)) return false;
        CaptureSlots(r.Engine(), part.before, part.liveBefore);
        TOneStep one;
        if (!r.Run(cur, one)) return false;
        CaptureSlots(r.Engine(), part.after, part.liveAfter);
        part.start = one.start;
        part.segment = one.segment;
        // Inserted in front, so that parts.front() is the oldest part and parts.back() is the step
        // the caller asked for.
        out.parts.insert(out.parts.begin(), std::move(part));
        const TStepStart start = out.parts.front().start;
        // No call site means that the step started at an instruction of its own and not behind a
        // call, so nothing of the statement ran earlier.
        if (start.site < 0) break;
        // The step went on with a statement whose call returned: its earlier part ran in the step
        // that entered that call.
        const int callee = f.CalledFunction(start.site);
        if (callee < 0) break;
        // The replay stands behind `cur` by now. The entry counter is wanted as it was before that
        // step, as the step may enter the same function again.
        if (!r.GoTo(cur - 1)) return false;
        const std::uint64_t count = r.Engine().Entries(callee);
        cur = entryStep(callee, count, cur - 1);
    }
    return !out.parts.empty();
}

std::string TRunQueries::statementOfStep(const TInstance& inst, int& line) {
    TCodeFacts& f = replay->Facts();
    const TStepStart start = inst.parts.back().start;
    // A step that resumes after a call is traced back to the call instruction, so that the line
    // shown is that of the calling statement. The line is counted from 0.
    const int statement = f.StatementOf(start.site >= 0 ? f.CallPc(start.site) : start.pc);
    line = f.LineOfStatement(statement);
    return f.StatementText(line);
}

void TRunQueries::readsOf(const TInstance& inst, const std::vector<TSlotRead>& sources, std::vector<TReadValue>& out) {
    TCodeFacts& f = replay->Facts();
    const TVmImage& img = f.Image();
    out.clear();
    // The part belongs to the key because a variable may have changed during a call: read before
    // and after it, it is listed twice, each time with its value of that moment.
    std::vector<std::pair<int, std::size_t>> seen;  // slot and part, once each
    auto add = [&](const TSlotRead& r, std::size_t k) {
        const TInstance::TPart& part = inst.parts[k];
        if (r.slot < 0 || !img.isVariable(r.slot)) return;
        for (const auto& [slot, at] : seen)
            if (slot == r.slot && at == k) {
                // Listed already; a later read of it may still be the one the value flows from.
                for (TReadValue& v : out)
                    if (v.var.slot == r.slot && v.step == part.step)
                        for (const TSlotRead& s : sources)
                            if (SameRead(s, r)) v.flows = true;
                return;
            }
        seen.emplace_back(r.slot, k);
        const TSegment& seg = f.Segment(part.segment);
        // Read after the step itself wrote it (a `ref` written back when the call returned): the
        // value it read is the one the step left.
        bool afterWrite = false;
        for (const TSlotWrite& w : seg.writes)
            if (w.slot == r.slot && w.kind != TWriteKind::declared && (w.pc < r.pc || (w.kind == TWriteKind::refBack && w.pc <= r.pc)))
                afterWrite = true;
        TReadValue v;
        v.var = {r.slot, f.QualifiedName(r.slot)};
        v.step = part.step;
        // The step up to which the search for this value's own origin may look. For `x = x + 1` at
        // step 50 the read comes before the write, so it is 49 with the value from before; 50
        // would find the very write being explained.
        v.askAt = afterWrite ? part.step : part.step - 1;
        v.value = (afterWrite ? part.after : part.before)[static_cast<std::size_t>(r.slot)];
        if (r.site >= 0) v.call = img.fns[static_cast<std::size_t>(img.sites[static_cast<std::size_t>(r.site)].fn)].fn->Name();
        for (const TSlotRead& s : sources)
            if (SameRead(s, r)) v.flows = true;
        out.push_back(std::move(v));
    };
    for (std::size_t k = 0; k < inst.parts.size(); ++k) {
        const TSegment& seg = f.Segment(inst.parts[k].segment);
        for (const TSlotRead& r : seg.reads) add(r, k);
    }
    // A value may flow from a read no part lists (it never should); it is shown all the same.
    for (const TSlotRead& s : sources) {
        bool listed = false;
        for (const TReadValue& v : out) listed = listed || (v.var.slot == s.slot && v.flows);
        if (listed) continue;
        // Takes the newest part that starts at or before the read, and the oldest one when none
        // does, so the read is not lost.
        for (std::size_t k = inst.parts.size(); k-- > 0;)
            if (inst.parts[k].start.pc <= s.pc || k == 0) {
                add(s, k);
                break;
            }
    }
}

// ---- variables ----------------------------------------------------------------------------------------

bool TRunQueries::varAt(const TVarRef& var, long long step, std::string& why) {
    // Leaves the replay at `step` when it succeeds. A variable whose slot cannot be read at that
    // step counts as missing.
    TRunReplay& r = *replay;
    std::string text;
    if (var.slot < 0 || !r.Facts().Image().isVariable(var.slot) || !r.GoTo(step) || !r.Engine().SlotText(var.slot, text)) {
        why = "Die Variable " + (var.name.empty() ? std::string("?") : var.name) + " gibt es bei Schritt " + StepText(step) +
              " nicht.";
        return false;
    }
    return true;
}

bool TRunQueries::FindVariable(const std::string& name, long long step, TVarRef& out, std::string& why) {
    if (!ready(why) || !checkStep(step, why)) return false;
    TRunReplay& r = *replay;
    TCodeFacts& f = r.Facts();
    const TVmImage& img = f.Image();
    std::string function, variable = name;
    // The first dot separates a function from its variable; without one the name is looked up in
    // any active frame.
    if (const std::size_t dot = name.find('.'); dot != std::string::npos) {
        function = name.substr(0, dot);
        variable = name.substr(dot + 1);
    }
    auto missing = [&] {
        why = "Die Variable " + name + " gibt es bei Schritt " + StepText(step) + " nicht.";
        return false;
    };
    // Refuses "f." for its empty variable and ".x" because the name is longer than the variable
    // although no function was given.
    if (variable.empty() || (function.empty() && variable.size() != name.size()) || !r.GoTo(step)) return missing();
    std::vector<TFrameView> frames;
    r.Engine().Frames(frames);
    std::string text;
    // The first frame that has a matching, readable variable wins, in the order Frames() delivers
    // them. A frame without a function is the main program, which is slot owner -1 and is passed
    // over when a function was named.
    for (const TFrameView& frame : frames) {
        int fn = -1;
        if (frame.function) {
            for (std::size_t k = 0; k < img.fns.size(); ++k)
                if (img.fns[k].fn == frame.function) fn = static_cast<int>(k);
            if (fn < 0) continue;
            if (!function.empty() && frame.function->Name() != function) continue;
        } else if (!function.empty()) {
            continue;
        }
        const int slot = f.SlotOf(fn, variable);
        if (slot >= 0 && r.Engine().SlotText(slot, text)) {
            out = {slot, f.QualifiedName(slot)};
            return true;
        }
    }
    return missing();
}

bool TRunQueries::Origin(const TVarRef& var, long long step, TOrigin& out, std::string& why) {
    // The order matters: checkStep() and varAt() use the replay that ready() provides.
    if (!ready(why) || !checkStep(step, why) || !varAt(var, step, why)) return false;
    TCodeFacts& f = replay->Facts();
    const TVmImage& img = f.Image();
    const long long s = lastWrite(var.slot, step);
    TInstance inst;
    if (s <= 0 || !instance(s, inst)) {
        why = "Woher der Wert von " + var.name + " kommt, lässt sich im Verlauf nicht finden.";
        return false;
    }
    const TInstance::TPart& last = inst.parts.back();
    const TSegment& seg = f.Segment(last.segment);
    const TSlotWrite* write = nullptr;
    for (const TSlotWrite& w : seg.writes) {
        if (w.slot != var.slot) continue;
        // The same exception as in TScanObserver::After(): a declaration of a variable that
        // existed already wrote nothing. The two must agree, or a step found by lastWrite() would
        // have no write here.
        if (w.kind == TWriteKind::declared && last.liveBefore[static_cast<std::size_t>(w.slot)]) continue;
        // If the step writes the variable several times, the write furthest on in the code counts;
        // on the same instruction, the later entry of the list.
        if (!write || w.pc >= write->pc) write = &w;
    }
    if (!write) {
        why = "Woher der Wert von " + var.name + " kommt, lässt sich im Verlauf nicht finden.";
        return false;
    }
    out = TOrigin{};
    out.kind = write->kind;
    out.step = s;
    out.statement = statementOfStep(inst, out.line);
    out.var = {var.slot, f.QualifiedName(var.slot)};
    // Nothing wrote the variable between this step and the asked one, so the value after the step
    // is the value being asked about.
    out.value = last.after[static_cast<std::size_t>(var.slot)];
    if (write->site >= 0) {
        const TCallSite& site = img.sites[static_cast<std::size_t>(write->site)];
        out.function = site.fn >= 0 ? img.fns[static_cast<std::size_t>(site.fn)].fn->Name() : site.bin ? site.bin->Name() : "";
    }
    readsOf(inst, f.Sources(*write), out.reads);
    return true;
}

bool TRunQueries::Chain(const TVarRef& var, long long step, int maxLinks, std::vector<TOrigin>& out, std::string& why) {
    out.clear();
    TVarRef cur = var;
    long long at = step;
    while (static_cast<int>(out.size()) < maxLinks) {
        TOrigin o;
        // A chain that breaks off after at least one link is still an answer; `why` may then carry
        // a text although the result is true.
        if (!Origin(cur, at, o, why)) return !out.empty();
        out.push_back(std::move(o));
        const TOrigin& link = out.back();
        // On with the read its value flows from that was given its value last.
        const TReadValue* next = nullptr;
        // Zero lets reads without a found write drop out. For `sum = base + bonus` with base
        // written at step 10 and bonus at step 40, the chain goes on with bonus. On a tie the read
        // listed first stays.
        long long freshest = 0;
        for (const TReadValue& r : link.reads) {
            if (!r.flows) continue;
            const long long w = lastWrite(r.var.slot, r.askAt);
            if (w > freshest) {
                freshest = w;
                next = &r;
            }
        }
        // No read with an origin feeds the value, so the chain has reached its beginning.
        if (!next) break;
        cur = next->var;
        at = next->askAt;
    }
    return true;
}

// ---- the game and the output ------------------------------------------------------------------------

bool TRunQueries::CellOrigin(int col, int row, long long step, TCellOrigin& out, std::string& why) {
    if (!ready(why) || !checkStep(step, why)) return false;
    TRunReplay& r = *replay;
    TCodeFacts& f = r.Facts();
    const TVmImage& img = f.Image();
    if (!r.GoTo(step) || !r.World().Field.Valid(col, row)) {
        why = "Die Zelle (" + std::to_string(col) + ", " + std::to_string(row) + ") liegt nicht auf dem Spielfeld.";
        return false;
    }
    out = TCellOrigin{};
    out.after = r.World().Field.GetCell(col, row)->Color;
    // The cell's stamp is read while the replay still stands at `step`; lastChange() moves it.
    const long long m = lastChange(r.World().CellChange(col, row), step);
    if (m <= 0) {
        // No step changed the cell: before and after are the same colour, and the remaining fields
        // keep their defaults.
        out.before = out.after;
        return true;
    }
    // Colour and falling stone are taken from the world before the step, because the step may
    // replace the stone by the next one.
    r.GoTo(m - 1);
    const TSandboxBrixel& w = r.World();
    out.before = w.Field.Valid(col, row) ? w.Field.GetCell(col, row)->Color : clWhite;
    std::vector<std::pair<int, int>> stone;
    // Stone cells are relative to the stone; adding its position gives board cells. Cell (1, 0) of
    // a stone at (4, 7) lies at (5, 7).
    for (int sr = 0; sr < w.Stone.RowCount(); ++sr)
        for (int sc = 0; sc < w.Stone.ColCount(); ++sc)
            if (w.Stone.GetCell(sc, sr)->Color != clWhite) stone.emplace_back(sc + w.Stone.Position.X, sr + w.Stone.Position.Y);
    const TColor stoneColor = w.Stone.Color;
    TOneStep one;
    r.Run(m, one);
    out.step = m;
    int statement = f.StatementOf(one.start.site >= 0 ? f.CallPc(one.start.site) : one.start.pc);
    out.line = f.LineOfStatement(statement);
    out.statement = f.StatementText(out.line);
    // Holds when neither of the two built-ins below occurs in the step.
    out.cause = TCellCause::init;
    // Which built-in of the step changed the board.
    for (int pc : f.Segment(one.segment).pcs) {
        const TInstr& in = img.code[static_cast<std::size_t>(pc)];
        if (in.op != Op::CallBin) continue;
        const TCallSite& site = img.sites[static_cast<std::size_t>(in.a)];
        const std::string name = site.bin ? site.bin->Name() : std::string();
        if (name == "nextStone") {
            out.cause = TCellCause::landed;
            out.stoneCells = stone;
            out.stoneColor = stoneColor;
        } else if (name == "deleteRow") {
            out.cause = TCellCause::rowDeleted;
            std::string text;
            // The replay stands right after the step here, so the argument is read from its slot
            // as the step left it.
            if (site.argc > 0 && r.Engine().SlotText(site.args, text)) out.deletedRow = ValueToInt(text);
        }
    }
    return true;
}

bool TRunQueries::ScoreOrigin(TScoreKind score, long long step, TStepOrigin& out, std::string& why) {
    if (!ready(why) || !checkStep(step, why)) return false;
    TRunReplay& r = *replay;
    TCodeFacts& f = r.Facts();
    const TVmImage& img = f.Image();
    r.GoTo(step);
    // Reads the display from wherever the replay stands at the moment, so each use needs a GoTo()
    // to the wanted step before it.
    auto value = [&r, score] {
        const TSandboxBrixel& w = r.World();
        return std::to_string(score == TScoreKind::points ? w.points : score == TScoreKind::rows ? w.lines : w.level);
    };
    out = TStepOrigin{};
    out.after = value();
    const long long m = lastChange(r.World().ScoreChange(score), step);
    if (m <= 0) {
        out.before = out.after;
        return true;
    }
    TInstance inst;
    if (!instance(m, inst)) {
        why = "Der Schritt, der die Anzeige geändert hat, lässt sich nicht wiederholen.";
        return false;
    }
    // instance() has moved the replay about, so both sides of the change are fetched anew.
    r.GoTo(m - 1);
    out.before = value();
    r.GoTo(m);
    out.after = value();
    out.step = m;
    out.statement = statementOfStep(inst, out.line);
    const char* setter = score == TScoreKind::points ? "setPoints" : score == TScoreKind::rows ? "setLines" : "setLevel";
    std::vector<TSlotRead> sources;
    for (int pc : f.Segment(inst.parts.back().segment).pcs) {
        const TInstr& in = img.code[static_cast<std::size_t>(pc)];
        // Should the step call the setter more than once, the sources of the last call are kept.
        // Without such a call the reads are listed, but none is marked as flowing into the value.
        if (in.op == Op::CallBin && img.sites[static_cast<std::size_t>(in.a)].bin &&
            img.sites[static_cast<std::size_t>(in.a)].bin->Name() == setter)
            sources = f.ArgumentSources(in.a);
    }
    readsOf(inst, sources, out.reads);
    return true;
}

bool TRunQueries::MessageOrigin(long long messageStep, TStepOrigin& out, std::string& why) {
    if (!ready(why)) return false;
    // Step 0 is refused here, unlike in checkStep(): a message is written by a step, and there is
    // none before the first.
    if (messageStep < 1 || messageStep > replay->Last()) {
        why = "Schritt " + StepText(messageStep) + " liegt nicht im Verlauf des Laufs (1 bis " + StepText(replay->Last()) + ").";
        return false;
    }
    TCodeFacts& f = replay->Facts();
    const TVmImage& img = f.Image();
    TInstance inst;
    if (!instance(messageStep, inst)) {
        why = "Der Schritt " + StepText(messageStep) + " lässt sich nicht wiederholen.";
        return false;
    }
    out = TStepOrigin{};
    out.step = messageStep;
    out.statement = statementOfStep(inst, out.line);
    std::vector<TSlotRead> sources;
    for (int pc : f.Segment(inst.parts.back().segment).pcs) {
        const TInstr& in = img.code[static_cast<std::size_t>(pc)];
        if (in.op != Op::CallBin) continue;
        const TCallSite& site = img.sites[static_cast<std::size_t>(in.a)];
        if (site.bin && site.bin->Name() == "message") sources = f.ArgumentSources(in.a);
    }
    readsOf(inst, sources, out.reads);
    return true;
}

// ---- conditions -------------------------------------------------------------------------------------------

void TRunQueries::evaluationSteps(int jump, long long step, int count, std::vector<long long>& out) {
    TRunReplay& r = *replay;
    TCodeFacts& f = r.Facts();
    out.clear();
    auto take = [&](const TScan& s) {
        // Goes through the list from its end, so `out` receives the steps newest first and the
        // stretches, visited backwards, continue that order.
        if (const auto* steps = s.evaluationsOf(jump))
            for (auto it = steps->rbegin(); it != steps->rend() && static_cast<int>(out.size()) < count; ++it)
                if (*it <= step) out.push_back(*it);
    };
    const std::size_t k = r.SnapshotBefore(step);
    if (step > r.SnapshotStep(k)) take(scan(k, step));
    const int fn = f.FunctionOf(jump);
    const int top = fn < 0 ? r.TopOf(jump) : 0;
    for (std::size_t j = k; j-- > 0 && static_cast<int>(out.size()) < count;) {
        const bool scanned = j < scans.size() && scans[j];
        // Passes over stretches the condition cannot have run in, as lastWrite() does; for a
        // condition of the main program the range is its one top-level place.
        if (!scanned && !r.MayRun(j, fn, top, top)) continue;
        take(scan(j, r.SnapshotStep(j + 1)));
    }
}

bool TRunQueries::Evaluations(int line, long long step, int count, std::vector<TEvaluation>& out, std::string& why) {
    out.clear();
    if (!ready(why) || !checkStep(step, why)) return false;
    TRunReplay& r = *replay;
    TCodeFacts& f = r.Facts();
    const TVmImage& img = f.Image();
    // Lines are counted from 0 inside and from 1 in the text shown.
    const int statement = f.LinePc(line);
    const int jump = statement >= 0 ? f.ConditionJump(statement) : -1;
    if (jump < 0) {
        why = "In Zeile " + std::to_string(line + 1) + " steht keine Bedingung (if, elseif oder while).";
        return false;
    }
    // A scan keeps no more than kKeepEvaluations steps per condition. A larger count could take
    // the newest ones of one stretch and then jump over the dropped ones into an older stretch. So
    // 0 becomes 1 and 500 becomes 50.
    count = std::clamp(count, 1, static_cast<int>(kKeepEvaluations));
    std::vector<long long> steps;
    evaluationSteps(jump, step, count, steps);
    // Worked through from old to new; the reversal at the end puts the newest evaluation first.
    std::sort(steps.begin(), steps.end());
    const std::vector<TSlotRead> sources = f.ConditionSources(jump);
    const TInstr& j = img.code[static_cast<std::size_t>(jump)];
    ops::TOpScratch scratch;
    for (long long t : steps) {
        TEvaluation e;
        e.step = t;
        // The jump's operands are as it read them when its step ends: nothing after it writes.
        r.GoTo(t);
        std::string a, b;
        r.Engine().SlotText(j.a, a);
        bool holds = false;
        // A relational jump compares two operands by their types; the other form tests a single
        // one as a truth value.
        if (OpForms[static_cast<std::size_t>(j.op)] == TForm::JumpRel) {
            r.Engine().SlotText(j.b, b);
            holds = ops::RelationValue(j.code, j.t1, TValue(a), j.t2, TValue(b), scratch);
        } else {
            holds = ValueToBool(a);
        }
        // The jump leaves the statement when the test gives `flag`: the condition holds otherwise.
        e.outcome = holds != (j.flag != 0);
        TInstance inst;
        // If the statement's parts cannot be replayed, the evaluation is listed all the same,
        // without its reads.
        if (instance(t, inst)) readsOf(inst, sources, e.reads);
        out.push_back(std::move(e));
    }
    std::reverse(out.begin(), out.end());
    return true;
}

// ---- vexo's lines -------------------------------------------------------------------------------------------

std::string FormatOrigin(const TOrigin& o) {
    std::string line = "Schritt " + std::to_string(o.step) + ", Zeile " + std::to_string(o.line + 1) + ": " + o.var.name +
                       " = " + o.value;
    // A plain assignment gets no addition; the other kinds name how the value arrived, most of
    // them with the function involved.
    switch (o.kind) {
        case TWriteKind::assigned: break;
        case TWriteKind::declared: line += " (ohne Wert angelegt)"; break;
        case TWriteKind::parameter: line += " (Parameter beim Aufruf von " + o.function + ")"; break;
        case TWriteKind::callStart: line += " (beim Aufruf von " + o.function + " angelegt)"; break;
        case TWriteKind::refBack: line += " (ref-Parameter, zurück aus " + o.function + ")"; break;
        case TWriteKind::refBuiltin: line += " (ref-Argument von " + o.function + ")"; break;
    }
    return line;
}

}  // namespace vexo
