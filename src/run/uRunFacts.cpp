// The facts of a compiled program's image that the debugger's questions rely on.
//
// A step runs from one boundary instruction (a statement's line, the end of a body) to the next, or
// until it enters a user function; a step that begins at the end of a body first returns from the
// call and then runs the rest of the calling statement. Between a given start and a given end the
// compiler puts a variable's write on every way or on none (the ways part only inside conditions
// and `and` / `or`, which write temporaries), so the variables such a stretch writes are known
// without watching the instructions run.
#include "uRunFacts.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "uVexoParser.h"

namespace vexo {

using namespace vm;

namespace {

// The form decides, not the opcode, so a test of one operand and a comparison of two both count.
// Either kind goes on at `pc + 1` or at its target `c`, and the walks below follow both ways.
bool IsConditionalJump(Op op) { return OpForms[static_cast<std::size_t>(op)] == TForm::JumpIf ||
                                       OpForms[static_cast<std::size_t>(op)] == TForm::JumpRel; }

}  // namespace

// Both the image and the source are held by reference and must outlive this object. The passes
// build on each other: the first fills `linePc`, `callPc` and `functionOf`, the pass over the
// conditions looks lines up in `linePc`, and the passes over the writers need `functionOf` and
// `callPc` for the whole image.
TCodeFacts::TCodeFacts(const TVmImage& image, const std::vector<std::string>& src, const std::vector<int>& conditions)
    : img(image), source(src) {
    const int n = static_cast<int>(img.code.size());
    statementOf.assign(static_cast<std::size_t>(n), -1);
    functionOf.assign(static_cast<std::size_t>(n), -1);
    conditionJump.assign(static_cast<std::size_t>(n), -1);
    isConditionJump.assign(static_cast<std::size_t>(n), 0);
    // One entry more than there are instructions, because a jump may target `n`, the place just
    // behind the last one.
    jumpsTo.assign(static_cast<std::size_t>(n) + 1, {});
    callPc.assign(img.sites.size(), -1);
    writersOfTemp.assign(img.initial.size(), {});
    byPc.assign(static_cast<std::size_t>(n), {});
    bySite.assign(img.sites.size(), {});

    // Functions follow the program's code in the order of their entries.
    std::vector<std::pair<int, int>> entries;
    for (std::size_t f = 0; f < img.fns.size(); ++f) entries.emplace_back(img.fns[f].entry, static_cast<int>(f));
    // The function table need not be in code order, while the walk below takes the entries by
    // rising pc. With entries at 40 and 90, pcs 0 to 39 get -1 (the program), 40 to 89 the first
    // function and the rest the second.
    std::sort(entries.begin(), entries.end());
    std::size_t nextEntry = 0;
    int fn = -1, statement = -1;
    for (int pc = 0; pc < n; ++pc) {
        while (nextEntry < entries.size() && entries[nextEntry].first == pc) {
            fn = entries[nextEntry++].second;
            // Without this reset, the instructions between a function's entry and its first line
            // would count to the last statement of the code before it.
            statement = -1;
        }
        const TInstr& in = img.code[static_cast<std::size_t>(pc)];
        functionOf[static_cast<std::size_t>(pc)] = fn;
        if (in.op == Op::Line) {
            statement = pc;
            if (in.a >= 0) {
                if (static_cast<std::size_t>(in.a) >= linePc.size()) linePc.resize(static_cast<std::size_t>(in.a) + 1, -1);
                // The first instruction found for a line wins, so when a line has several,
                // `LinePc` gives the lowest pc. A `Line` with a negative number still begins a
                // statement but cannot be looked up by line.
                if (linePc[static_cast<std::size_t>(in.a)] < 0) linePc[static_cast<std::size_t>(in.a)] = pc;
            }
        }
        // The end of a body belongs to no statement, although `statement` keeps its value for any
        // instruction that follows within the same body.
        statementOf[static_cast<std::size_t>(pc)] = KindOf(in.op) == TOpKind::BodyEnd ? -1 : statement;
        const TForm form = OpForms[static_cast<std::size_t>(in.op)];
        if (form == TForm::Call) {
            callPc[static_cast<std::size_t>(in.a)] = pc;
            const TCallSite& site = img.sites[static_cast<std::size_t>(in.a)];
            // Only temporaries get a list of writers. `slice` follows a value back through them
            // and ends at the first variable it meets, so it never asks who wrote a variable.
            if (!img.isVariable(site.result)) writersOfTemp[static_cast<std::size_t>(site.result)].push_back(pc);
        }
        if (form == TForm::Copy || form == TForm::Convert || form == TForm::Binary || form == TForm::Negate ||
            form == TForm::SetBool) {
            if (in.a >= 0 && !img.isVariable(in.a) && static_cast<std::size_t>(in.a) < writersOfTemp.size())
                writersOfTemp[static_cast<std::size_t>(in.a)].push_back(pc);
        }
        if (IsConditionalJump(in.op) && in.c >= 0 && in.c <= n) jumpsTo[static_cast<std::size_t>(in.c)].push_back(pc);
    }

    for (int line : conditions) {
        const int p = LinePc(line);
        if (p < 0) continue;
        int last = -1;
        // An `and` / `or` in the condition adds jumps of its own, so the last conditional jump
        // before the next boundary is taken as the one that decides. With the statement at 10,
        // jumps at 13 and 17 and the next boundary at 20, the result is 17. The scan runs on over
        // calls, which are no boundaries.
        for (int q = p + 1; q < n && !IsBoundary(img.code[static_cast<std::size_t>(q)].op); ++q)
            if (IsConditionalJump(img.code[static_cast<std::size_t>(q)].op)) last = q;
        conditionJump[static_cast<std::size_t>(p)] = last;
        if (last >= 0) isConditionJump[static_cast<std::size_t>(last)] = 1;
    }

    // Who may write each variable: the code of the function that holds the writing instruction, or
    // for what a call writes (its parameters, `result`, `ref` arguments) the caller's.
    writerFunctions.assign(img.slots.size(), {});
    mainWriters.assign(img.slots.size(), {});
    // A function is listed once per slot however often it writes there, and -1 stands for the
    // program's code. The program's own writes are also kept by instruction, without a check for
    // repeats. Temporaries and negative slots are dropped here, so callers need not test for them.
    auto addWriter = [&](int slot, int function, int pc) {
        if (slot < 0 || !img.isVariable(slot)) return;
        auto& list = writerFunctions[static_cast<std::size_t>(slot)];
        if (std::find(list.begin(), list.end(), function) == list.end()) list.push_back(function);
        if (function < 0) mainWriters[static_cast<std::size_t>(slot)].push_back(pc);
    };
    std::vector<TSlotWrite> writes;
    std::vector<TSlotRead> reads;
    std::vector<int> decls;
    for (int pc = 0; pc < n; ++pc) {
        writes.clear();
        reads.clear();
        decls.clear();
        instructionAccess(pc, writes, reads, decls);
        for (const TSlotWrite& w : writes) addWriter(w.slot, functionOf[static_cast<std::size_t>(pc)], pc);
    }
    // `instructionAccess` reports nothing for a user call, so what it writes is added here from
    // the call sites. A function that calls itself thereby becomes a writer of its own parameters
    // and `result`. Sites that no instruction uses have no caller and are skipped.
    for (std::size_t s = 0; s < img.sites.size(); ++s) {
        const TCallSite& site = img.sites[s];
        if (callPc[s] < 0) continue;
        const int caller = functionOf[static_cast<std::size_t>(callPc[s])];
        for (const TRefArg& r : site.refs) addWriter(r.var, caller, callPc[s]);
        if (site.fn >= 0) {
            const TFunctionInfo& f = img.fns[static_cast<std::size_t>(site.fn)];
            addWriter(f.result, caller, callPc[s]);
            for (int p : f.params) addWriter(p, caller, callPc[s]);
        }
    }
}

int TCodeFacts::LinePc(int line) const {
    return line >= 0 && static_cast<std::size_t>(line) < linePc.size() ? linePc[static_cast<std::size_t>(line)] : -1;
}

int TCodeFacts::StatementOf(int pc) const {
    return pc >= 0 && static_cast<std::size_t>(pc) < statementOf.size() ? statementOf[static_cast<std::size_t>(pc)] : -1;
}

// A step can also start at the end of a body, which is no `Line` instruction; that gives -1, as
// does a pc outside the code.
int TCodeFacts::LineOfStatement(int statementPc) const {
    if (statementPc < 0 || static_cast<std::size_t>(statementPc) >= img.code.size()) return -1;
    const TInstr& in = img.code[static_cast<std::size_t>(statementPc)];
    return in.op == Op::Line ? in.a : -1;
}

int TCodeFacts::FunctionOf(int pc) const {
    return pc >= 0 && static_cast<std::size_t>(pc) < functionOf.size() ? functionOf[static_cast<std::size_t>(pc)] : -1;
}

// The site is not range-checked and must be a valid index, unlike the pcs and lines given to the
// lookups above.
int TCodeFacts::CalledFunction(int site) const { return img.sites[static_cast<std::size_t>(site)].fn; }

// The answer -1 covers a variable of the program, a temporary, a negative slot and a scope no
// function owns; a caller that must tell these apart has to test the slot first.
int TCodeFacts::ScopeFunction(int slot) const {
    if (slot < 0 || !img.isVariable(slot)) return -1;
    const int scope = img.slots[static_cast<std::size_t>(slot)].scope;
    if (scope == 0) return -1;
    for (std::size_t f = 0; f < img.fns.size(); ++f)
        if (img.fns[f].scope == scope) return static_cast<int>(f);
    return -1;
}

// Scope 0 is the program's. The name must match exactly, letter case included, and `function` must
// be negative or a valid index.
int TCodeFacts::SlotOf(int function, const std::string& name) const {
    const int scope = function < 0 ? 0 : img.fns[static_cast<std::size_t>(function)].scope;
    for (std::size_t s = 0; s < img.slots.size(); ++s)
        if (img.slots[s].scope == scope && img.slots[s].name == name) return static_cast<int>(s);
    return -1;
}

std::string TCodeFacts::QualifiedName(int slot) const {
    const std::string& name = img.slots[static_cast<std::size_t>(slot)].name;
    const int f = ScopeFunction(slot);
    return f < 0 ? name : img.fns[static_cast<std::size_t>(f)].fn->Name() + "." + name;
}

// An `a +` on the first line and a `b;` on the next give `a + b;`. Joining ends at a semicolon,
// before a line that begins with a block keyword, or at the end of the source, and takes in at
// most 49 further lines, so a missing semicolon cannot pull in the whole program. Blank lines and
// lines with only a comment add no text but count toward that limit. An empty first line stays
// empty.
std::string TCodeFacts::StatementText(int line) const {
    if (line < 0 || static_cast<std::size_t>(line) >= source.size()) return {};
    auto clean = [](std::string text) {
        stripComment(text);
        return Trim(text);
    };
    std::string text = clean(source[static_cast<std::size_t>(line)]);
    // A simple statement goes on over the next lines up to its semicolon, as the parser joins it.
    if (!isBlockKeyword(firstWord(text)))
        for (std::size_t next = static_cast<std::size_t>(line) + 1;
             !text.empty() && text.back() != ';' && next < source.size() && next < static_cast<std::size_t>(line) + 50; ++next) {
            const std::string more = clean(source[next]);
            if (isBlockKeyword(firstWord(more))) break;
            if (!more.empty()) text += ' ' + more;
        }
    return text;
}

// ---- steps ----------------------------------------------------------------------------------------

TStepStart TCodeFacts::StartOf(const TStepPoint& before) const {
    if (before.pc >= 0 && static_cast<std::size_t>(before.pc) < img.code.size() &&
        img.code[static_cast<std::size_t>(before.pc)].op == Op::Ret && before.site >= 0)
        return {callPc[static_cast<std::size_t>(before.site)] + 1, before.site};
    return {before.pc, -1};
}

int TCodeFacts::EndOf(const TStepPoint& before, const TStepPoint& after) const {
    const bool returns = before.pc >= 0 && static_cast<std::size_t>(before.pc) < img.code.size() &&
                         img.code[static_cast<std::size_t>(before.pc)].op == Op::Ret;
    // A returning step first drops one level, so the depth to compare with is that of the caller.
    // If it leaves a function at depth 2 and the calling statement then enters another, the depth
    // afterwards is 2 again; only against the base of 1 does this show as a call entered. The end
    // is then the call instruction in the caller, not the callee's first boundary.
    const int base = before.depth - (returns ? 1 : 0);
    if (after.depth > base && after.site >= 0) return callPc[static_cast<std::size_t>(after.site)];
    return after.pc;
}

int TCodeFacts::FunctionOfStart(TStepStart start) const {
    // For a returning step the call instruction decides, so the answer is the caller whose
    // statement goes on, not the function being left.
    if (start.site >= 0) return FunctionOf(callPc[static_cast<std::size_t>(start.site)]);
    return FunctionOf(start.pc);
}

// Segments are built on first demand and kept by start and end. A start with a site is filed under
// the site, others under their pc, which must then be a valid instruction. The id stays good, but
// adding a segment may move the vector's contents, so a reference from `Segment` must not be held
// across a call to this method.
int TCodeFacts::SegmentId(TStepStart start, int end) {
    auto& list = start.site >= 0 ? bySite[static_cast<std::size_t>(start.site)] : byPc[static_cast<std::size_t>(start.pc)];
    for (const auto& [e, id] : list)
        if (e == end) return id;
    TSegment seg;
    seg.start = start;
    seg.end = end;
    buildSegment(seg);
    segments.push_back(std::move(seg));
    const int id = static_cast<int>(segments.size()) - 1;
    list.emplace_back(end, id);
    return id;
}

// Appends to the three lists and never clears them, so `buildSegment` can gather a whole way in
// them. Temporaries are left out, as they carry values only inside a statement. A user call adds
// nothing here: its effects fall partly at the entry and partly at the return, which belong to
// different steps.
void TCodeFacts::instructionAccess(int pc, std::vector<TSlotWrite>& writes, std::vector<TSlotRead>& reads,
                                   std::vector<int>& decls) const {
    const TInstr& in = img.code[static_cast<std::size_t>(pc)];
    auto read = [&](int slot) {
        if (slot >= 0 && img.isVariable(slot)) reads.push_back({slot, pc, -1});
    };
    auto write = [&](int slot) {
        if (slot >= 0 && img.isVariable(slot)) writes.push_back({slot, TWriteKind::assigned, pc, -1, -1});
    };
    switch (OpForms[static_cast<std::size_t>(in.op)]) {
        case TForm::Slot:
            if (in.op == Op::Decl) {
                // A declaration is noted twice: as a write, and in `decls`, because it makes the
                // variable only where that does not exist yet. Whoever uses the segment has to
                // settle that from the state of the run.
                decls.push_back(in.a);
                writes.push_back({in.a, TWriteKind::declared, pc, -1, -1});
            }
            break;
        case TForm::Copy:
        case TForm::Convert:
        case TForm::Negate:
            read(in.b);
            write(in.a);
            break;
        case TForm::Binary:
            read(in.b);
            read(in.c);
            write(in.a);
            break;
        case TForm::SetBool: write(in.a); break;
        case TForm::JumpIf: read(in.a); break;
        case TForm::JumpRel:
            read(in.a);
            read(in.b);
            break;
        case TForm::Call:
            if (in.op == Op::CallBin) {
                const TCallSite& site = img.sites[static_cast<std::size_t>(in.a)];
                for (const TRefArg& r : site.refs) writes.push_back({r.var, TWriteKind::refBuiltin, pc, in.a, r.arg});
            }
            break;
        case TForm::None:
        case TForm::Line:
        case TForm::Func:
        case TForm::Jump: break;
    }
}

// Collects the effects in the order they happen: first what a return hands back, then the
// instructions between start and end by rising pc, last the binding of a call that is entered. The
// instructions are found by a walk forward from the start and one backward from the end; what both
// reach lies on a way between them.
void TCodeFacts::buildSegment(TSegment& seg) {
    const int n = static_cast<int>(img.code.size());
    const int end = seg.end;
    // A step that begins by returning: the call's value and the `ref` parameters go back first.
    if (seg.start.site >= 0) {
        const TCallSite& site = img.sites[static_cast<std::size_t>(seg.start.site)];
        if (site.fn >= 0) {
            const TFunctionInfo& f = img.fns[static_cast<std::size_t>(site.fn)];
            seg.reads.push_back({f.result, seg.start.pc, seg.start.site});
            for (const TRefArg& r : site.refs) {
                if (r.arg >= 0 && static_cast<std::size_t>(r.arg) < f.params.size())
                    seg.reads.push_back({f.params[static_cast<std::size_t>(r.arg)], seg.start.pc, -1});
                // The write carries the pc behind the call, the same as the read of the parameter
                // just above, so that `Sources` can later name exactly that read.
                seg.writes.push_back({r.var, TWriteKind::refBack, seg.start.pc, seg.start.site, r.arg});
            }
        }
    }
    // The instructions on some way from the start to the end: those reachable from the start that
    // reach the end. Boundaries and calls stop a way; the start itself does not when it is the
    // statement's own line.
    auto stops = [&](int pc) {
        const Op op = img.code[static_cast<std::size_t>(pc)].op;
        return IsBoundary(op) || op == Op::CallUser;
    };
    std::vector<int> order;
    std::unordered_set<int> seen;
    std::vector<int> work{seg.start.pc};
    std::vector<std::pair<int, int>> edges;
    // A statement's own line is a boundary, yet the walk must pass it to get anywhere. After a
    // return it is different: the instruction behind the call may already be the next boundary or
    // the next call, and then the step ends right there. With the call at 20 and a `Line` at 21,
    // start and end are both 21 and no further instruction runs.
    const bool startStops = seg.start.site >= 0 && seg.start.pc < n && stops(seg.start.pc);
    while (!work.empty()) {
        const int pc = work.back();
        work.pop_back();
        if (pc < 0 || pc >= n || !seen.insert(pc).second) continue;
        order.push_back(pc);
        const bool isStart = pc == seg.start.pc;
        if (stops(pc) && (!isStart || startStops)) continue;
        const TInstr& in = img.code[static_cast<std::size_t>(pc)];
        auto go = [&](int to) {
            // The edge is recorded before the test for the start, since the backward walk needs it
            // to find the way around a loop that ends where it began.
            edges.emplace_back(pc, to);
            // Coming back to the start (an empty loop body) ends the way there.
            if (to == seg.start.pc) return;
            work.push_back(to);
        };
        if (in.op == Op::Jmp) go(in.c);
        else if (IsConditionalJump(in.op)) {
            go(pc + 1);
            go(in.c);
        } else {
            go(pc + 1);
        }
    }
    // Backwards from the end.
    std::unordered_map<int, std::vector<int>> into;
    // The edges are turned around so that the walk can go from the end to whatever leads there. A
    // branch that runs to a different boundary is reached forward but not backward, and so drops
    // out.
    for (const auto& [from, to] : edges) into[to].push_back(from);
    std::unordered_set<int> onWay{end};
    std::vector<int> back{end};
    while (!back.empty()) {
        const int pc = back.back();
        back.pop_back();
        auto it = into.find(pc);
        if (it == into.end()) continue;
        for (int from : it->second)
            if (seen.count(from) && onWay.insert(from).second) back.push_back(from);
    }
    std::vector<int> pcs;
    for (int pc : order)
        if (onWay.count(pc)) pcs.push_back(pc);
    if (!onWay.count(seg.start.pc)) pcs.clear();  // no way at all: an end the steps never meet
    // `Covers` does a binary search on this list, so it must be sorted; the order also puts the
    // writes and reads in code order.
    std::sort(pcs.begin(), pcs.end());
    for (int pc : pcs) {
        // The boundary or user call at the end stays in `pcs` but has not run yet, so its accesses
        // are not counted. What entering the call does is added below.
        if (pc == end && stops(pc)) continue;
        instructionAccess(pc, seg.writes, seg.reads, seg.decls);
    }
    // Entering a user call binds its parameters and makes its `result`.
    if (end >= 0 && end < n && img.code[static_cast<std::size_t>(end)].op == Op::CallUser && onWay.count(end)) {
        const int s = img.code[static_cast<std::size_t>(end)].a;
        const TCallSite& site = img.sites[static_cast<std::size_t>(s)];
        if (site.fn >= 0) {
            const TFunctionInfo& f = img.fns[static_cast<std::size_t>(site.fn)];
            seg.writes.push_back({f.result, TWriteKind::callStart, end, s, -1});
            // The index `i` is kept as the argument number, from which `Sources` finds the slot
            // that was passed.
            for (std::size_t i = 0; i < f.params.size(); ++i)
                seg.writes.push_back({f.params[i], TWriteKind::parameter, end, s, static_cast<int>(i)});
        }
    }
    // This has to come before the list is moved into the segment. If several deciding jumps lie on
    // the way, the one with the highest pc is kept.
    for (int pc : pcs)
        if (isConditionJump[static_cast<std::size_t>(pc)]) seg.condition = pc;
    seg.pcs = std::move(pcs);
}

// The end counts as covered when a way reaches it, even though its own instruction has not run.
// The id must come from `SegmentId`.
bool TCodeFacts::Covers(int segmentId, int pc) const {
    const auto& pcs = segments[static_cast<std::size_t>(segmentId)].pcs;
    return std::binary_search(pcs.begin(), pcs.end(), pc);
}

// ---- where values come from --------------------------------------------------------------------------

void TCodeFacts::slice(std::vector<std::pair<int, int>> work, std::vector<TSlotRead>& out) const {
    std::unordered_set<int> seenTemps;
    auto add = [&](const TSlotRead& r) {
        // Two reads are the same only if slot, pc and site all agree. So `a * a` gives one read,
        // while `a` read by two different instructions gives two.
        if (std::find(out.begin(), out.end(), r) == out.end()) out.push_back(r);
    };
    while (!work.empty()) {
        const auto [slot, pc] = work.back();
        work.pop_back();
        if (slot < 0) continue;
        if (img.isVariable(slot)) {
            add({slot, pc, -1});
            continue;
        }
        // Each temporary is followed once, which also ends the walk when temporaries depend on
        // each other. All instructions that write it are taken, whichever way the run took, and
        // one without writers adds nothing.
        if (static_cast<std::size_t>(slot) >= writersOfTemp.size() || !seenTemps.insert(slot).second) continue;
        for (int w : writersOfTemp[static_cast<std::size_t>(slot)]) {
            const TInstr& in = img.code[static_cast<std::size_t>(w)];
            switch (OpForms[static_cast<std::size_t>(in.op)]) {
                case TForm::Call: {
                    const TCallSite& site = img.sites[static_cast<std::size_t>(in.a)];
                    // A user function's value comes from its `result`, so the walk ends there and
                    // does not go into the arguments. The pc `w + 1` and the site match the read
                    // that `buildSegment` records for the return. A built-in has no code in the
                    // image to look into, so all its arguments count as sources.
                    if (in.op == Op::CallUser && site.fn >= 0) {
                        add({img.fns[static_cast<std::size_t>(site.fn)].result, w + 1, in.a});
                    } else {
                        for (int j = 0; j < site.argc; ++j) work.emplace_back(site.args + j, w);
                    }
                    break;
                }
                case TForm::Copy:
                case TForm::Convert:
                case TForm::Negate: work.emplace_back(in.b, w); break;
                case TForm::Binary:
                    work.emplace_back(in.b, w);
                    work.emplace_back(in.c, w);
                    break;
                case TForm::SetBool:
                    // The value of an `and` / `or` settled by its first operand.
                    for (int j : jumpsTo[static_cast<std::size_t>(w)]) {
                        const TInstr& jump = img.code[static_cast<std::size_t>(j)];
                        work.emplace_back(jump.a, j);
                        if (OpForms[static_cast<std::size_t>(jump.op)] == TForm::JumpRel) work.emplace_back(jump.b, j);
                    }
                    break;
                default: break;
            }
        }
    }
}

// Answers by the kind of write. An assignment starts from its instruction's operands, a bound
// parameter or a built-in's `ref` argument from the slot passed at the call. A plain declaration
// and a fresh `result` take their value from nowhere and give an empty list.
std::vector<TSlotRead> TCodeFacts::Sources(const TSlotWrite& w) const {
    std::vector<TSlotRead> out;
    switch (w.kind) {
        case TWriteKind::assigned: {
            const TInstr& in = img.code[static_cast<std::size_t>(w.pc)];
            std::vector<std::pair<int, int>> work;
            const TForm form = OpForms[static_cast<std::size_t>(in.op)];
            if (form == TForm::Binary) {
                work.emplace_back(in.b, w.pc);
                work.emplace_back(in.c, w.pc);
            } else if (form == TForm::Copy || form == TForm::Convert || form == TForm::Negate) {
                work.emplace_back(in.b, w.pc);
            }
            slice(std::move(work), out);
            break;
        }
        case TWriteKind::parameter:
        case TWriteKind::refBuiltin: {
            const TCallSite& site = img.sites[static_cast<std::size_t>(w.site)];
            // Arguments lie in consecutive slots: with `args` 30 and argument 2, the walk starts
            // at slot 32.
            slice({{site.args + w.arg, callPc[static_cast<std::size_t>(w.site)]}}, out);
            break;
        }
        case TWriteKind::refBack: {
            const TCallSite& site = img.sites[static_cast<std::size_t>(w.site)];
            if (site.fn >= 0) {
                const TFunctionInfo& f = img.fns[static_cast<std::size_t>(site.fn)];
                if (w.arg >= 0 && static_cast<std::size_t>(w.arg) < f.params.size())
                    out.push_back({f.params[static_cast<std::size_t>(w.arg)], w.pc, -1});
            }
            break;
        }
        case TWriteKind::declared:
        case TWriteKind::callStart: break;
    }
    return out;
}

const std::vector<int>& TCodeFacts::WriterFunctions(int slot) const {
    // The shared empty list lets a slot out of range, or a temporary, be answered by reference as
    // well.
    static const std::vector<int> none;
    return slot >= 0 && static_cast<std::size_t>(slot) < writerFunctions.size() ? writerFunctions[static_cast<std::size_t>(slot)]
                                                                                : none;
}

// The instructions that write directly come first by rising pc, then the calls in the order of
// their sites, so the list as a whole is not sorted.
const std::vector<int>& TCodeFacts::MainWriters(int slot) const {
    static const std::vector<int> none;
    return slot >= 0 && static_cast<std::size_t>(slot) < mainWriters.size() ? mainWriters[static_cast<std::size_t>(slot)] : none;
}

int TCodeFacts::ConditionJump(int statementPc) const {
    return statementPc >= 0 && static_cast<std::size_t>(statementPc) < conditionJump.size()
               ? conditionJump[static_cast<std::size_t>(statementPc)]
               : -1;
}

// `jumpPc` must be a conditional jump, as `ConditionJump` gives it when the result is not -1. Only
// this jump's operands are the start; the operands of an `and` / `or` before it are reached
// through the temporaries it tests.
std::vector<TSlotRead> TCodeFacts::ConditionSources(int jumpPc) const {
    std::vector<TSlotRead> out;
    const TInstr& in = img.code[static_cast<std::size_t>(jumpPc)];
    std::vector<std::pair<int, int>> work{{in.a, jumpPc}};
    if (OpForms[static_cast<std::size_t>(in.op)] == TForm::JumpRel) work.emplace_back(in.b, jumpPc);
    slice(std::move(work), out);
    return out;
}

// All arguments share one result list, so a read that feeds two of them appears once. A call
// without arguments gives an empty list.
std::vector<TSlotRead> TCodeFacts::ArgumentSources(int site) const {
    std::vector<TSlotRead> out;
    const TCallSite& call = img.sites[static_cast<std::size_t>(site)];
    std::vector<std::pair<int, int>> work;
    for (int j = 0; j < call.argc; ++j) work.emplace_back(call.args + j, callPc[static_cast<std::size_t>(site)]);
    slice(std::move(work), out);
    return out;
}

}  // namespace vexo
