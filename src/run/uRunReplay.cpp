// The second run through a session's history: its own program, engine, game world and clock,
// restored from the session's snapshots and fed the session's recorded keys and clock readings.
#include "uRunReplay.h"

#include <algorithm>
#include <exception>

#include "uRunSession.h"
#include "uTimeline.h"
#include "uVexoParser.h"

namespace vexo {

using namespace vm;

// The replay's game clock: the readings the live run took, from where a snapshot stood.
class TRunReplay::TClock final : public TTickClock {
public:
    // Once the recorded readings run out, it repeats the last one, or 0 if there is none, so that
    // the engine can finish its batch. runSteps sees `diverged` afterwards and reports the
    // failure.
    std::uint32_t Read() override {
        std::uint32_t t = 0;
        if (reader.Next(t)) return t;
        diverged = true;  // read more often than the live run did: not that run
        return reader.Last(t) ? t : 0;
    }
    std::uint32_t StartMark() const override { return mark; }
    void SetStartMark(std::uint32_t m) override { mark = m; }

    TTickReader reader;
    std::uint32_t mark = 0;
    bool diverged = false;
};

namespace {

// Snapshots of the live engine are restored into this one, so instruction and slot numbers must
// mean the same in both. Instructions and slots are compared one by one, the remaining tables by
// size only.
bool SameImage(const TVmImage& a, const TVmImage& b) {
    if (a.code.size() != b.code.size() || a.slots.size() != b.slots.size() || a.initial.size() != b.initial.size() ||
        a.sites.size() != b.sites.size() || a.fns.size() != b.fns.size())
        return false;
    for (std::size_t i = 0; i < a.code.size(); ++i) {
        const TInstr &x = a.code[i], &y = b.code[i];
        if (x.op != y.op || x.a != y.a || x.b != y.b || x.c != y.c || x.t1 != y.t1 || x.t2 != y.t2 || x.flag != y.flag ||
            x.code != y.code)
            return false;
    }
    for (std::size_t i = 0; i < a.slots.size(); ++i)
        if (a.slots[i].name != b.slots[i].name || a.slots[i].scope != b.slots[i].scope) return false;
    return true;
}

// The lines of the program's if, elseif and while statements, walking its blocks without recursion.
std::vector<int> ConditionLines(TProgram& prog) {
    std::vector<int> lines;
    // Blocks still to visit, taken from the back, so the lines are not collected in source order.
    std::vector<TCodeBlock*> blocks{prog.CodeBlock()};
    TFunctionList& list = prog.FunctionList();
    for (int i = 0; i < list.Count(); ++i)
        if (auto* f = dynamic_cast<TFunctionCode*>(list.GetItems(i))) blocks.push_back(f->CodeBlock());
    while (!blocks.empty()) {
        TCodeBlock* b = blocks.back();
        blocks.pop_back();
        // An absent block is dropped here, which spares each push its own null check.
        if (!b) continue;
        for (int i = 0; i < b->Count(); ++i) {
            TStatement* s = b->GetStatement(i);
            if (auto* c = dynamic_cast<TConditional*>(s)) {
                lines.push_back(c->LineNumber());
                blocks.push_back(c->IfCodeBlock());
                blocks.push_back(c->ElseCodeBlock());
            } else if (auto* l = dynamic_cast<TLoop*>(s)) {
                lines.push_back(l->LineNumber());
                blocks.push_back(l->CodeBlock());
            }
        }
    }
    return lines;
}

}  // namespace

// Index of the last entry in `tops` that is not above pc, or -1 if pc lies before the first.
// `tops` must be sorted. With {0, 10, 25}, pc 12 gives 1, pc 10 gives 1 and pc -1 gives -1.
int TopStatementOf(const std::vector<int>& tops, int pc) {
    auto it = std::upper_bound(tops.begin(), tops.end(), pc);
    return static_cast<int>(it - tops.begin()) - 1;
}

// Each early return leaves `ok` false and the reason in `why`; GoTo and Run then refuse to work.
TRunReplay::TRunReplay(const TRunSession& s) : session(s), clock(std::make_unique<TClock>()) {
    timeline = session.History();
    const TCompiledEngine* live = session.CompiledEngine();
    if (!live || !timeline) {
        why = live ? "Der Lauf hat keinen Verlauf, der sich befragen lässt."
                   : "Die Fragen an die Vergangenheit brauchen die übersetzte Engine (vm); dieser Lauf lief auf dem Baum.";
        return;
    }
    layout = timeline->Layout();
    source = session.Source();
    world = std::make_unique<TSandboxBrixel>();
    world->setClock(clock.get());
    // Messages of the replayed program are swallowed, as the live run has already shown them.
    world->OnMsg = [](const std::string&) {};
    prog = std::make_unique<TProgram>();
    world->AddFunctions(*prog);
    TMessageLines errors, warnings;
    try {
        if (!ParseProgram(source, *prog, errors, warnings)) {
            why = "Der Programmtext des Laufs lässt sich nicht übersetzen.";
            return;
        }
    } catch (const std::exception&) {
        why = "Der Programmtext des Laufs lässt sich nicht übersetzen.";
        return;
    }
    vm = UseCompiledEngine(*prog);
    if (!vm || !SameImage(vm->Image(), live->Image())) {
        why = "Der Lauf lässt sich nicht nachspielen: sein Programmtext ergibt nicht mehr dieselben Befehle.";
        return;
    }
    world->setStd();
    // The handler only sets a flag; runSteps reads it after the batch and turns it into a failure.
    prog->OnCodeError = [this](TProgram*, int, const std::string&) { astray = true; };
    prog->Run();
    const TCodeBlock* main = prog->CodeBlock();
    std::vector<int> topLines;
    for (int i = 0; i < main->Count(); ++i) topLines.push_back(main->GetStatement(i)->LineNumber());
    facts = std::make_unique<TCodeFacts>(vm->Image(), source, ConditionLines(*prog));
    // Keeps only lines that have an instruction of their own outside any function.
    for (int line : topLines)
        if (const int pc = facts->LinePc(line); pc >= 0 && facts->FunctionOf(pc) < 0) mainTops.push_back(pc);
    // TopStatementOf searches this list by halving, so it has to be in ascending order.
    std::sort(mainTops.begin(), mainTops.end());
    // The reader must be attached to the recorded readings before restore sets its position in
    // them.
    clock->reader = TTickReader(&timeline->Ticks());
    restore(0);
    ok = true;
}

TRunReplay::~TRunReplay() {
    // prog is null if the constructor gave up before creating it. The handlers capture this
    // object, so they are removed before anything is torn down.
    if (prog) {
        prog->OnLineNumber = nullptr;
        prog->OnCodeError = nullptr;
    }
    // Released by hand so that the program goes before the members destroyed after this body, the
    // world among them.
    prog.reset();
}

bool TRunReplay::Current() const {
    // The order matters: `ok` rules out a null timeline, and the pointer comparison makes sure the
    // timeline is still the session's before it is dereferenced.
    return ok && session.History() == timeline && timeline->Layout() == layout && session.Source() == source;
}

// Asked of the session each time, so a history that has grown since is covered.
long long TRunReplay::Last() const { return session.HistoryEnd(); }

std::size_t TRunReplay::Snapshots() const { return timeline->SnapshotCount(); }

long long TRunReplay::SnapshotStep(std::size_t i) const { return timeline->SnapshotAt(i).step; }

std::size_t TRunReplay::SnapshotBefore(long long step) const {
    // Halves the range while lo stays at or before `step` and hi beyond it, so snapshots must be
    // in step order. With snapshots at 0, 100 and 250, step 120 gives index 1. A step before the
    // first snapshot gives 0.
    std::size_t lo = 0, hi = timeline->SnapshotCount();
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (timeline->SnapshotAt(mid).step <= step) lo = mid;
        else hi = mid;
    }
    return lo;
}

const TWorldState* TRunReplay::WorldAt(std::size_t i) const { return timeline->SnapshotAt(i).world; }

std::uint64_t TRunReplay::WorldChangesAt(std::size_t i) const {
    // The cast also yields null for a snapshot without a world, which then counts as 0 changes.
    const auto* g = dynamic_cast<const TGameState*>(timeline->SnapshotAt(i).world);
    return g ? g->changes : 0;
}

void TRunReplay::restore(std::size_t i) {
    // Engine, world, clock position and `position` must all come from the same snapshot, otherwise
    // the steps that follow would not repeat the live run. It also clears the failure flags, so it
    // is the way back after a replay went astray.
    const TTimeline::TSnapshotRef snap = timeline->SnapshotAt(i);
    vm->Restore(*snap.vm);
    if (snap.world) world->RestoreWorld(*snap.world);
    clock->reader.SetPosition(snap.ticks);
    clock->diverged = false;
    astray = false;
    // The replay may have reached the program's end earlier; it has to be open again before
    // further steps can run.
    if (prog->State() != TProgramState::running) prog->Reopen();
    position = snap.step;
}

bool TRunReplay::GoTo(long long step) {
    if (!ok || step < 0 || step > Last()) return false;
    const std::size_t i = SnapshotBefore(step);
    // Goes on from the current position unless the target lies behind, a snapshot is nearer or the
    // state is unusable. With snapshots at 0, 1000 and 2000 and position 1200, step 1500 runs 300
    // steps, 2100 restores 2000 and runs 100, and 900 starts again from 0.
    if (step < position || SnapshotStep(i) > position || astray) restore(i);
    return runSteps(step, nullptr);
}

bool TRunReplay::Run(long long step, TReplayObserver& observer) {
    // Never restores, so the caller first uses GoTo to reach the step before the first one to be
    // observed.
    if (!ok || step < position || step > Last() || astray) return false;
    return runSteps(step, &observer);
}

bool TRunReplay::runSteps(long long step, TReplayObserver* observer) {
    const TRunInputs& inputs = timeline->Inputs();
    observing = observer;
    stopObserved = false;
    if (observer) {
        // Called once a step is done, so NextStep already names the following one; `before` still
        // holds where this step began.
        prog->OnLineNumber = [this](TProgram*, int) {
            const TStepPoint after = vm->NextStep();
            TCodeFacts& f = *facts;
            TReplayStep s;
            s.step = ++observedStep;
            s.before = before;
            s.after = after;
            s.start = f.StartOf(before);
            s.segment = f.SegmentId(s.start, f.EndOf(before, after));
            before = after;
            bool more = observing->After(s);
            // Before a key's step the batch ends; the next one shows the step once the key is in.
            if (more && observedStep < batchEnd) more = observing->Before(observedStep + 1, after, f.StartOf(after));
            if (!more) {
                stopObserved = true;
                // The handler cannot leave the engine's loop itself, so it asks the engine to
                // stop.
                vm->Interrupt();
            }
        };
    }
    bool good = true;
    try {
        while (good && position < step) {
            inputs.PutKey(position + 1, *world);
            long long until = step;
            // A batch ends just before the next key's step, because keys are put in between
            // batches. At position 10 with a key for step 15, it runs steps 11 to 14, and the next
            // round puts the key in.
            if (const long long key = inputs.NextKeyStep(position + 1); key >= 0 && key - 1 < until) until = key - 1;
            // Guarantees at least one step per round; a key for the very next step would otherwise
            // give an empty batch and an endless loop.
            until = std::max(until, position + 1);
            if (observer) {
                // Taken after the key is in, so the observer sees the first step of a batch as it
                // will run.
                before = vm->NextStep();
                if (!observer->Before(position + 1, before, facts->StartOf(before))) break;
            }
            long long done = 0;
            bool going = true;
            observedStep = position;
            batchEnd = until;
            vm->NextSteps(until - position, done, going);
            // Counts the steps really done, since a batch can end early.
            position += done;
            // The program ended: that is a success only if it happened exactly at the requested
            // step.
            if (!going) {
                // The step that ended the program reports nothing; it wrote nothing either.
                good = position == step;
                break;
            }
            if (clock->diverged || astray) good = false;
            if (stopObserved) break;
        }
    } catch (const std::exception&) {
        good = false;
    }
    // Done after an exception too. A handler left in place would call through the null `observing`
    // on the next GoTo.
    if (observer) prog->OnLineNumber = nullptr;
    observing = nullptr;
    // Makes Run refuse and GoTo restore a snapshot first.
    if (!good) astray = true;
    return good;
}

// Worked out once per snapshot and kept. The first call moves the replay to snapshot i, so a
// caller must not count on its old position. The facts live behind pointers, so references stay
// valid when the vector grows; MayRun holds two at once.
const TSnapshotFacts& TRunReplay::FactsOf(std::size_t i) {
    if (snapshotFacts.size() <= i) snapshotFacts.resize(i + 1);
    if (!snapshotFacts[i]) {
        auto f = std::make_unique<TSnapshotFacts>();
        restore(i);
        f->step = position;
        const TVmImage& img = vm->Image();
        f->entries.resize(img.fns.size());
        f->active.assign(img.fns.size(), 0);
        for (std::size_t k = 0; k < img.fns.size(); ++k) f->entries[k] = vm->Entries(static_cast<int>(k));
        std::vector<TFrameView> frames;
        vm->Frames(frames);
        for (const TFrameView& frame : frames) {
            // A frame without a function is the main program. If its line has no instruction,
            // mainTop can become -1, which MayRun treats as unknown.
            if (!frame.function) {
                f->mainTop = TopStatementOf(mainTops, facts->LinePc(frame.line));
                continue;
            }
            for (std::size_t k = 0; k < img.fns.size(); ++k)
                if (img.fns[k].fn == frame.function) f->active[k] = 1;
        }
        f->worldChanges = WorldChangesAt(i);
        snapshotFacts[i] = std::move(f);
    }
    return *snapshotFacts[i];
}

// Whether the given code can have run between snapshots i and i + 1. False is certain, true only
// means it cannot be ruled out. A negative `function` asks about the top-level statements topFrom
// to topTo.
bool TRunReplay::MayRun(std::size_t i, int function, int topFrom, int topTo) {
    // The stretch after the last snapshot has no closing snapshot to compare with.
    if (i + 1 >= Snapshots()) return true;
    const TSnapshotFacts& a = FactsOf(i);
    const TSnapshotFacts& b = FactsOf(i + 1);
    if (function >= 0) {
        const auto k = static_cast<std::size_t>(function);
        // A call was already under way at the start, or the entry count moved. With 4 entries at
        // both ends and no active call, the function did not run.
        return a.active[k] || a.entries[k] != b.entries[k];
    }
    // The program goes through its top-level statements in order and never back.
    if (a.mainTop < 0 || b.mainTop < 0) return true;
    // Tests whether the two ranges overlap. If the stretch went from statement 3 to 5, a question
    // about 5 to 9 gives true and one about 6 to 8 gives false.
    return topTo >= a.mainTop && topFrom <= b.mainTop;
}

}  // namespace vexo
