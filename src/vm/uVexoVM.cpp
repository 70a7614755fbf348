// The compiled engine: runs a program image (uVexoVMImage.h) step by step with exactly the steps,
// lines, values, messages and faults of the tree walker. A program has one activation per function
// at a time (a call of a running function is refused), so every variable, every intermediate value
// and every argument list has a fixed slot for the whole run; instructions name slots by index and
// no name is looked up while the program runs.
//
// Steps are the tree walker's: each statement begins with a boundary instruction (its line, the end
// of a function body, the end of the program, the body of `exit`), and a step runs from one
// boundary to the next, or until a user function's body begins. The rest of a statement whose call
// was pending runs in the step that ends the called body, as the tree re-executes the statement
// there; the values the tree keeps across that pause (a first operand, the arguments evaluated so
// far) stay in their slots, and those it reads afresh are read afresh here too.
#include "uVexoVM.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "uValueLimits.h"
#include "uVexoOps.h"
#include "uVexoVMImage.h"

namespace vexo {

namespace {

using namespace vm;

struct TFrame {
    int retPc = -1;
    int site = -1;
    int curLine = -1;  // the statement under way
};

// What a run holds; copied whole by a snapshot.
struct TVmState {
    std::vector<TSlot> vals;              // with each variable's "has come to be"
    std::vector<std::vector<int>> order;  // per scope, the slots in the order they came to be
    std::vector<std::uint8_t> active;     // per function
    std::vector<std::uint64_t> entries;   // per function: calls started since the run began
    std::vector<TFrame> frames;
    int pc = 0;
    bool ended = false;

    std::size_t bytes() const {
        std::size_t n = sizeof(*this) + vals.capacity() * sizeof(TSlot) + active.capacity() +
                        frames.capacity() * sizeof(TFrame) + entries.capacity() * sizeof(std::uint64_t);
        for (const TSlot& v : vals) n += v.s.capacity();
        for (const auto& o : order) n += sizeof(o) + o.capacity() * sizeof(int);
        return n;
    }
};

class TSnapshot : public TVmSnapshot {
public:
    explicit TSnapshot(const TVmState& s) : state(s) {}
    std::size_t Size() const override { return state.bytes(); }
    TVmState state;
};

class TVm : public TCompiledEngine {
public:
    TVm(TProgram& p, TVmImage&& compiled) : prog(p), img(std::move(compiled)) {}

    void Start() override;
    bool Next() override;
    void NextSteps(long long count, long long& done, bool& going) override;
    int CurrentLine() const override;
    bool Finish() override;
    void Variables(std::vector<TVarView>& out) const override;
    std::unique_ptr<TVmSnapshot> Snapshot() const override { return std::make_unique<TSnapshot>(st); }
    void Restore(const TVmSnapshot& s) override { st = static_cast<const TSnapshot&>(s).state; }
    void Frames(std::vector<TFrameView>& out) const override;
    int Depth() const override { return static_cast<int>(st.frames.size()); }
    bool ReturnPending() const override;
    void SetStopDepth(int depth) override { stopDepth = depth; }
    void Watch(const std::vector<std::string>& names) override;
    std::string Listing() const override { return ListImage(img); }
    const TVmImage& Image() const override { return img; }
    TStepPoint NextStep() const override {
        return {st.pc, st.frames.empty() ? -1 : st.frames.back().site, static_cast<int>(st.frames.size())};
    }
    bool SlotText(int slot, std::string& text) const override;
    std::uint64_t Entries(int fn) const override {
        return fn >= 0 && static_cast<std::size_t>(fn) < st.entries.size() ? st.entries[static_cast<std::size_t>(fn)] : 0;
    }

private:
    void clearAll();
    void missing(int slot);
    void finishFunction(const TFunctionInfo& f);
    void writeBackRefs(const TCallSite& site);
    int enterCall(int siteIndex, int pc);
    int leaveCall(int fnIndex);
    void callBin(const TCallSite& site);
    void callBinByTexts(const TCallSite& site);
    // a := b converted; a failed conversion is reported at `line` (-1: not reported) before it is
    // stored, unconverted (`afterwards`: after).
    void convert(int a, int b, TType from, TType to, int line, const char* where, bool afterwards);
    void concat(const TInstr& in);
    void appendPiece(bool isString, const TSlot& v, std::string& out);
    void mathByValues(const TInstr& in);
    bool relation(TOpCode code, TType ta, const TSlot& a, TType tb, const TSlot& b);

    void checkWatches();
    void addScope(int scope, std::vector<TVarView>& out) const;
    // An active call's `result`, parameters and locals, in the order they came to be.
    void addFunction(const TFunctionInfo& f, std::vector<TVarView>& out) const;

    TProgram& prog;
    const TVmImage img;
    TVmState st;
    ops::TOpScratch scratch;
    TValue valueA, valueB, valueR;
    TStringList texts;
    int stopDepth = -1;
    struct TWatch {
        int slot;
        std::string last;
    };
    std::vector<TWatch> watches;
};

// ---- running ----------------------------------------------------------------------------------

void TVm::clearAll() {
    // The run is over: a text's buffer goes with it rather than waiting for a next run to reuse it
    // (a program may have left texts of many MiB).
    for (std::size_t i = 0; i < img.slots.size(); ++i) {
        st.vals[i].clear();
        std::string().swap(st.vals[i].s);
        st.vals[i].live = 0;
    }
    for (auto& o : st.order) o.clear();
    for (auto& a : st.active) a = 0;
}

void TVm::Start() {
    st.vals = img.initial;
    st.order.assign(img.scopeOwner.size(), {});
    st.active.assign(img.fns.size(), 0);
    st.entries.assign(img.fns.size(), 0);
    st.frames.assign(1, TFrame{});
    st.frames.reserve(img.fns.size() + 1);  // a function has one activation at a time
    st.pc = 0;
    st.ended = false;
}

bool TVm::Finish() {
    const bool ended = st.ended;
    clearAll();
    return ended;
}

void TVm::missing(int slot) {
    prog.Error(img.slots[static_cast<std::size_t>(slot)].declLine,
               "Zugriffsverletzung: Variable " + img.slots[static_cast<std::size_t>(slot)].name + " wurde nicht instanziert");
}

void TVm::finishFunction(const TFunctionInfo& f) {
    for (int s : f.slots) {
        TSlot& v = st.vals[static_cast<std::size_t>(s)];
        if (!v.live) continue;  // never made: empty already
        v.clear();
        v.live = 0;
    }
    st.order[static_cast<std::size_t>(f.scope)].clear();
    st.active[static_cast<std::size_t>(&f - img.fns.data())] = 0;
}

void TVm::convert(int a, int b, TType from, TType to, int line, const char* where, bool afterwards) {
    TSlot* v = st.vals.data();
    if (IsTypeCompatible(from, to)) {
        ConvertSlot(v[b], from, v[a], to);
        return;
    }
    if (line >= 0 && !afterwards) prog.Error(line, ConversionError(where, from, to, v[b].text()));
    v[a].setText(v[b].text());
    if (line >= 0 && afterwards) prog.Error(line, ConversionError(where, from, to, v[a].text()));
}

void TVm::writeBackRefs(const TCallSite& site) {
    TSlot* v = st.vals.data();
    for (const TRefArg& r : site.refs) {
        if (!v[r.var].live) {
            missing(r.var);
            continue;
        }
        const int entry = site.args + r.arg;
        if (r.at != r.pt) convert(r.var, entry, r.pt, r.at, site.reportLine, "bei Funktionsende", false);
        else v[r.var].take(v[entry]);  // the argument is not read again
    }
}

// Starts the call's activation; returns where its body begins, or -1 when the function is running
// already and the call is refused.
int TVm::enterCall(int siteIndex, int pc) {
    const TCallSite& site = img.sites[static_cast<std::size_t>(siteIndex)];
    const TFunctionInfo& f = img.fns[static_cast<std::size_t>(site.fn)];
    const auto fi = static_cast<std::size_t>(site.fn);
    TSlot* v = st.vals.data();
    if (st.active[fi]) {
        // A function has one activation at a time: recursion is reported instead of corrupting it.
        prog.Error(site.line, "Rekursiver Aufruf der Funktion " + f.fn->Name() + " wird nicht unterstützt");
        v[site.result].clear();
        return -1;
    }
    // `result` and the parameters come to be first, in this order (the view lists them so). The
    // arguments are not read again: their texts move into the parameters.
    st.active[fi] = 1;
    ++st.entries[fi];
    v[f.result].live = 1;
    const int n = static_cast<int>(f.params.size());
    for (int i = 0; i < n; ++i) {
        TSlot& p = v[f.params[static_cast<std::size_t>(i)]];
        p.live = 1;
        if (i < site.argc) p.take(v[site.args + i]);
    }
    v[site.result].clear();
    st.frames.push_back(TFrame{pc + 1, siteIndex, -1});
    return f.entry;
}

// Completes the innermost activation: its result and reference parameters go to the caller.
int TVm::leaveCall(int fnIndex) {
    const TFrame frame = st.frames.back();
    const TCallSite& site = img.sites[static_cast<std::size_t>(frame.site)];
    const TFunctionInfo& f = img.fns[static_cast<std::size_t>(fnIndex)];
    TSlot* v = st.vals.data();
    // The function's slots are emptied next: their texts move out instead of being copied.
    if (v[f.result].live) v[site.result].take(v[f.result]);
    else v[site.result].clear();
    // Only arguments written back to a variable are read again.
    for (const TRefArg& r : site.refs) {
        const auto i = static_cast<std::size_t>(r.arg);
        if (i >= f.params.size() || !f.isRef[i]) continue;
        TSlot& p = v[f.params[i]];
        if (p.live) v[site.args + r.arg].take(p);
    }
    finishFunction(f);
    st.frames.pop_back();
    writeBackRefs(site);
    return frame.retPc;
}

void TVm::callBin(const TCallSite& site) {
    TSlot* v = st.vals.data();
    if (site.fast && site.argc <= 4) {
        // The shortcut takes ints that are numbers; any other argument takes the road of texts.
        std::int32_t ints[4];
        bool numbers = true;
        for (int k = 0; k < site.argc && numbers; ++k) {
            const TSlot& a = v[site.args + k];
            numbers = a.type == TType::int_ && a.isMachine();
            ints[k] = a.i;
        }
        TBinResult r;
        if (numbers && (*site.fast)(ints, site.argc, r)) {
            TSlot& result = v[site.result];
            switch (r.kind) {
                case TBinResult::int_: result.setInt(r.value); break;
                case TBinResult::bool_: result.setBool(r.value != 0); break;
                case TBinResult::key: result.setText(KeyToValue(r.value)); break;
                default: result.clear(); break;
            }
            writeBackRefs(site);
            return;
        }
    }
    callBinByTexts(site);
}

void TVm::callBinByTexts(const TCallSite& site) {
    // Built-ins speak texts: hand them the texts and take back what they changed.
    TSlot* v = st.vals.data();
    const auto argc = static_cast<std::size_t>(site.argc);
    texts.resize(argc);
    for (std::size_t i = 0; i < argc; ++i) texts[i].assign(v[site.args + static_cast<int>(i)].text());
    bool halted = false;
    std::string r = site.bin->Execute(texts, halted);
    const std::size_t n = std::min(texts.size(), argc);
    for (std::size_t i = 0; i < n; ++i) {
        TSlot& p = v[site.args + static_cast<int>(i)];
        if (texts[i] != p.text()) p.setText(texts[i]);
    }
    v[site.result].setText(std::move(r));
    if (texts.size() != argc) {
        if (site.reportLine >= 0)
            prog.Error(site.reportLine, "Funktion " + site.bin->Name() +
                                            ": Anzahl der Rückgabeparameter unterscheidet sich von Anzahl der "
                                            "Funktionsparameter.");
        return;
    }
    writeBackRefs(site);
}

// A piece of a concatenation, its content escaped; a number is written straight into the result.
void TVm::appendPiece(bool isString, const TSlot& v, std::string& out) {
    if (!isString && v.isMachine() && v.type == TType::int_) {
        char buf[16];
        const char* end = std::to_chars(buf, buf + sizeof buf, v.i).ptr;
        CheckTextLength(out.size() - 1 + static_cast<std::size_t>(end - buf));
        out.append(buf, static_cast<std::size_t>(end - buf));
        return;
    }
    ops::AppendContent(isString, v.text(), isString && v.isCanonicalString(), out, scratch.content);
}

void TVm::concat(const TInstr& in) {
    TSlot* v = st.vals.data();
    TSlot& a = v[in.a];
    TSlot& first = v[in.b];
    const TSlot& second = v[in.c];
    const bool firstString = in.t1 == TType::vexostr, secondString = in.t2 == TType::vexostr;
    // A string that nobody reads afterwards (the variable assigned, or a temporary) grows in place:
    // `s = s + x` appends to s instead of copying it.
    if (firstString && (&first == &a || (in.flag & 1)) && &second != &first && first.isCanonicalString()) {
        // The piece is built after a quote of its own, as every concatenation's result begins.
        // Nothing below throws once the string has lost its closing quote.
        std::string& piece = scratch.s2;
        piece.assign(1, '"');
        appendPiece(secondString, second, piece);
        CheckTextLength(first.s.size() - 2 + piece.size() - 1);
        first.s.reserve(first.s.size() + piece.size());
        first.s.pop_back();  // its closing quote
        first.s.append(piece, 1, std::string::npos);
        first.s.push_back('"');
        if (&first != &a) a.s.swap(first.s);
        a.markCanonicalString();
        return;
    }
    std::string& out = scratch.s1;
    out.clear();
    out.push_back('"');
    appendPiece(firstString, first, out);
    appendPiece(secondString, second, out);
    out.push_back('"');
    a.s.swap(out);
    a.markCanonicalString();  // every piece went in escaped
}

// Operands the typed instructions do not take: as the tree computes them, on values with texts.
void TVm::mathByValues(const TInstr& in) {
    TSlot* v = st.vals.data();
    valueA.assign(v[in.b].text());
    valueB.assign(v[in.c].text());
    ops::MathValue(in.code, in.t1, valueA, in.t2, valueB, valueR, scratch);
    v[in.a].setText(valueR.text());
}

bool TVm::relation(TOpCode code, TType ta, const TSlot& a, TType tb, const TSlot& b) {
    if (ops::IsNumeric(ta) && ops::IsNumeric(tb)) {
        if (ta == TType::int_ && tb == TType::int_) return ops::RelationInt(code, a.i, b.i);
        return ops::RelationFloat(code, ta == TType::int_ ? a.i : a.d, tb == TType::int_ ? b.i : b.d);
    }
    return ops::RelationText(code, ta, a.text(), tb, b.text(), scratch);
}

bool TVm::Next() {
    long long done = 0;
    bool going = true;
    NextSteps(1, done, going);
    return going;
}

void TVm::NextSteps(long long count, long long& done, bool& going) {
    going = true;
    interrupted = false;
    if (done >= count) return;
    if (prog.stopRequested()) {
        ++done;
        going = false;
        prog.Finish();
        return;
    }
    // Nobody listens to single steps: a step may go on into the next one at once. The hooks are
    // set between calls, never by a step.
    const bool plain = watches.empty() && !prog.OnLineNumber && stopDepth < 0;
    const TInstr* const ops = img.code.data();
    int pc = st.pc;
    try {
        TSlot* const v = st.vals.data();
        TFrame* frame = &st.frames.back();
        ++done;
        // The steps that may follow at once, without the checks between steps.
        long long plainSteps = plain ? count - done : 0;
        // Each instruction hands on to the next itself (threaded dispatch where the compiler has
        // label addresses, a switch elsewhere), so that the branch predictor sees each transition.
        // WebAssembly has no label addresses: a compiler emulates them with a table lookup before
        // each jump, so it gets the switch, which indexes its jump table by the opcode itself.
        // Both tables come from the opcode list: in the middle of a step, a boundary ends the step
        // (mid_NAME, which goes straight on into the next step when nobody listens); a step starts
        // with the boundary's own work (start_NAME), or, after a fault, with the instruction that
        // raised it.
#define VM_MID_Plain(name) op_##name
#define VM_MID_Result(name) op_##name
#define VM_MID_Statement(name) mid_##name
#define VM_MID_BodyEnd(name) mid_##name
#define VM_START_Plain(name) op_##name
#define VM_START_Result(name) op_##name
#define VM_START_Statement(name) start_##name
#define VM_START_BodyEnd(name) start_##name
#if defined(__GNUC__) && !defined(__EMSCRIPTEN__) && !defined(VEXO_VM_SWITCH)
#define VM_MID_LABEL(name, kind, form) &&VM_MID_##kind(name),
#define VM_START_LABEL(name, kind, form) &&VM_START_##kind(name),
        static const void* const handlers[] = {VEXO_VM_OPCODES(VM_MID_LABEL)};
        static const void* const starts[] = {VEXO_VM_OPCODES(VM_START_LABEL)};
#undef VM_MID_LABEL
#undef VM_START_LABEL
#define VM_DISPATCH() goto* handlers[static_cast<int>(ops[pc].op)]
    stepStart:
        goto* starts[static_cast<int>(ops[pc].op)];
#else
        // One switch, entered at one place: a second switch for a step's start would enter the
        // loop at many places, which a compiler to WebAssembly can only mend with a second
        // dispatch. A flag says instead that the step starts; its first instruction clears it.
        bool starting;
#define VM_CASE_Plain(name) \
    starting = false;       \
    goto op_##name;
#define VM_CASE_Result(name) VM_CASE_Plain(name)
#define VM_CASE_Statement(name) \
    if (starting) {             \
        starting = false;       \
        goto start_##name;      \
    }                           \
    goto mid_##name;
#define VM_CASE_BodyEnd(name) VM_CASE_Statement(name)
#define VM_SWITCH_CASE(name, kind, form) \
    case Op::name: VM_CASE_##kind(name)
#define VM_DISPATCH() goto dispatch
    stepStart:
        starting = true;
    dispatch:
        switch (ops[pc].op) { VEXO_VM_OPCODES(VM_SWITCH_CASE) }
        goto stepDone;  // not reached: every opcode has its case
#undef VM_SWITCH_CASE
#undef VM_CASE_Plain
#undef VM_CASE_Result
#undef VM_CASE_Statement
#undef VM_CASE_BodyEnd
#endif
#define VM_CASE(name) op_##name
#define VM_NEXT() \
    do {          \
        ++pc;     \
        VM_DISPATCH(); \
    } while (0)
#define VM_JUMP_IF(cond, target) \
    do {                         \
        pc = (cond) ? (target) : pc + 1; \
        VM_DISPATCH();           \
    } while (0)
        // ---- a boundary met in the middle of a step ----
#define VM_BOUNDARY_Plain(name)
#define VM_BOUNDARY_Result(name)
// A callback during the step (a game event, a fault report) may have asked for a halt.
#define VM_STEP_ON(startLabel)                                              \
    do {                                                                    \
        if (plainSteps > 0 && !interrupted && !prog.stopRequested()) {      \
            --plainSteps;                                                   \
            ++done;                                                         \
            st.pc = pc;                                                     \
            goto startLabel;                                                \
        }                                                                   \
        goto stepDone;                                                      \
    } while (0)
#define VM_BOUNDARY_Statement(name) \
    mid_##name:                     \
        VM_STEP_ON(start_##name);
#define VM_BOUNDARY_BodyEnd(name) VM_BOUNDARY_Statement(name)
#define VM_BOUNDARY(name, kind, form) VM_BOUNDARY_##kind(name)
        VEXO_VM_OPCODES(VM_BOUNDARY)
#undef VM_BOUNDARY
#undef VM_BOUNDARY_Plain
#undef VM_BOUNDARY_Result
#undef VM_BOUNDARY_Statement
#undef VM_BOUNDARY_BodyEnd
#undef VM_MID_Plain
#undef VM_MID_Result
#undef VM_MID_Statement
#undef VM_MID_BodyEnd
#undef VM_START_Plain
#undef VM_START_Result
#undef VM_START_Statement
#undef VM_START_BodyEnd
        // ---- the boundaries' work when a step starts at them ----
    start_End:
        st.pc = pc;
        st.ended = true;
        st.frames.clear();
        going = false;
        prog.Finish();
        return;
    start_Line:
        frame->curLine = ops[pc].a;
        VM_NEXT();
    start_Exit:
        prog.stop();
        VM_NEXT();
    start_Ret:
        pc = leaveCall(ops[pc].a);
        frame = &st.frames.back();
        VM_DISPATCH();
        // ---- the instructions ----
        VM_CASE(Decl): {
            const TInstr& in = ops[pc];
            if (!v[in.a].live) {
                v[in.a].live = 1;
                st.order[static_cast<std::size_t>(img.slots[static_cast<std::size_t>(in.a)].scope)].push_back(in.a);
            }
            VM_NEXT();
        }
        VM_CASE(Check): {
            const TInstr& in = ops[pc];
            if (!v[in.a].live) missing(in.a);
            VM_NEXT();
        }
        VM_CASE(Move): {
            const TInstr& in = ops[pc];
            if (in.flag) v[in.a].take(v[in.b]);
            else v[in.a].assign(v[in.b]);
            VM_NEXT();
        }
        VM_CASE(Store): {
            const TInstr& in = ops[pc];
            if (!v[in.a].live) missing(in.a);
            else if (in.flag) v[in.a].take(v[in.b]);
            else v[in.a].assign(v[in.b]);
            VM_NEXT();
        }
        VM_CASE(StoreConv): {
            const TInstr& in = ops[pc];
            if (!v[in.a].live) missing(in.a);
            else convert(in.a, in.b, in.t1, in.t2, in.c, "in Zuweisung", false);
            VM_NEXT();
        }
        VM_CASE(Math): {
            mathByValues(ops[pc]);
            VM_NEXT();
        }
        VM_CASE(Concat): {
            concat(ops[pc]);
            VM_NEXT();
        }
        VM_CASE(MathII): {
            const TInstr& in = ops[pc];
            if (in.code == TOpCode::fdiv) v[in.a].setFloat(ops::FloatDivide(v[in.b].i, v[in.c].i));
            else v[in.a].setInt(ops::IntArith(in.code, v[in.b].i, v[in.c].i));
            VM_NEXT();
        }
        VM_CASE(AddII): {
            const TInstr& in = ops[pc];
            v[in.a].setInt(std::int64_t{v[in.b].i} + v[in.c].i);
            VM_NEXT();
        }
        VM_CASE(SubII): {
            const TInstr& in = ops[pc];
            v[in.a].setInt(std::int64_t{v[in.b].i} - v[in.c].i);
            VM_NEXT();
        }
        VM_CASE(MulII): {
            const TInstr& in = ops[pc];
            v[in.a].setInt(ops::IntArith(TOpCode::mul, v[in.b].i, v[in.c].i));
            VM_NEXT();
        }
        VM_CASE(ModII): {
            const TInstr& in = ops[pc];
            const std::int32_t x = v[in.b].i, y = v[in.c].i;
            ops::CheckDivisor(x, y);
            v[in.a].setInt(x % y);
            VM_NEXT();
        }
        VM_CASE(MathFF): {
            const TInstr& in = ops[pc];
            v[in.a].setFloat(ops::FloatArith(in.code, v[in.b].d, v[in.c].d));
            VM_NEXT();
        }
        VM_CASE(AddFF): {
            const TInstr& in = ops[pc];
            v[in.a].setFloat(v[in.b].d + v[in.c].d);
            VM_NEXT();
        }
        VM_CASE(SubFF): {
            const TInstr& in = ops[pc];
            v[in.a].setFloat(v[in.b].d - v[in.c].d);
            VM_NEXT();
        }
        VM_CASE(MulFF): {
            const TInstr& in = ops[pc];
            v[in.a].setFloat(v[in.b].d * v[in.c].d);
            VM_NEXT();
        }
        VM_CASE(DivFF): {
            const TInstr& in = ops[pc];
            v[in.a].setFloat(ops::FloatDivide(v[in.b].d, v[in.c].d));
            VM_NEXT();
        }
        VM_CASE(MathFI): {
            const TInstr& in = ops[pc];
            v[in.a].setFloat(ops::FloatArith(in.code, v[in.b].d, v[in.c].i));
            VM_NEXT();
        }
        VM_CASE(MathIF): {
            const TInstr& in = ops[pc];
            v[in.a].setFloat(ops::FloatArith(in.code, v[in.b].i, v[in.c].d));
            VM_NEXT();
        }
        VM_CASE(Rel): {
            const TInstr& in = ops[pc];
            v[in.a].setBool(relation(in.code, in.t1, v[in.b], in.t2, v[in.c]));
            VM_NEXT();
        }
        VM_CASE(RelII): {
            const TInstr& in = ops[pc];
            v[in.a].setBool(ops::RelationInt(in.code, v[in.b].i, v[in.c].i));
            VM_NEXT();
        }
        VM_CASE(RelFF): {
            const TInstr& in = ops[pc];
            v[in.a].setBool(ops::RelationFloat(in.code, v[in.b].d, v[in.c].d));
            VM_NEXT();
        }
        VM_CASE(RelNum): {
            const TInstr& in = ops[pc];
            const double x = in.t1 == TType::int_ ? v[in.b].i : v[in.b].d;
            const double y = in.t2 == TType::int_ ? v[in.c].i : v[in.c].d;
            v[in.a].setBool(ops::RelationFloat(in.code, x, y));
            VM_NEXT();
        }
        VM_CASE(Not): {
            const TInstr& in = ops[pc];
            v[in.a].setBool(!v[in.b].b);
            VM_NEXT();
        }
        VM_CASE(BoolOf): {
            const TInstr& in = ops[pc];
            v[in.a].setBool(v[in.b].b);
            VM_NEXT();
        }
        VM_CASE(SetBool): {
            const TInstr& in = ops[pc];
            v[in.a].setBool(in.b != 0);
            VM_NEXT();
        }
        VM_CASE(Jmp): {
            pc = ops[pc].c;
            VM_DISPATCH();
        }
        VM_CASE(JmpIf): {
            const TInstr& in = ops[pc];
            VM_JUMP_IF(v[in.a].b == (in.flag != 0), in.c);
        }
        VM_CASE(JRel): {
            const TInstr& in = ops[pc];
            VM_JUMP_IF(relation(in.code, in.t1, v[in.a], in.t2, v[in.b]) == (in.flag != 0), in.c);
        }
        VM_CASE(JRelII): {
            const TInstr& in = ops[pc];
            VM_JUMP_IF(ops::RelationInt(in.code, v[in.a].i, v[in.b].i) == (in.flag != 0), in.c);
        }
        VM_CASE(JRelFF): {
            const TInstr& in = ops[pc];
            VM_JUMP_IF(ops::RelationFloat(in.code, v[in.a].d, v[in.b].d) == (in.flag != 0), in.c);
        }
        VM_CASE(JRelNum): {
            const TInstr& in = ops[pc];
            const double x = in.t1 == TType::int_ ? v[in.a].i : v[in.a].d;
            const double y = in.t2 == TType::int_ ? v[in.b].i : v[in.b].d;
            VM_JUMP_IF(ops::RelationFloat(in.code, x, y) == (in.flag != 0), in.c);
        }
        VM_CASE(ArgConv): {
            const TInstr& in = ops[pc];
            convert(in.a, in.b, in.t1, in.t2, in.c, "in Funktionsaufruf", true);
            VM_NEXT();
        }
        VM_CASE(CallUser): {
            const int next = enterCall(ops[pc].a, pc);
            if (next < 0) VM_NEXT();  // refused: the statement goes on with an empty value
            frame = &st.frames.back();
            pc = next;
            VM_STEP_ON(stepStart);
        }
        VM_CASE(CallBin): {
            st.pc = pc;  // a built-in may ask for the current line (a fault, a game event)
            callBin(img.sites[static_cast<std::size_t>(ops[pc].a)]);
            VM_NEXT();
        }
#undef VM_CASE
#undef VM_DISPATCH
#undef VM_NEXT
#undef VM_JUMP_IF
#undef VM_STEP_ON
    stepDone:
        // A change is reported with the statement that made it still the current one.
        if (!watches.empty()) checkWatches();
        st.pc = pc;
        if (prog.stopRequested()) {
            going = false;
            prog.Finish();
            return;
        }
        if (prog.OnLineNumber) prog.publishLineNumber(CurrentLine());
        if (stopDepth >= 0 && static_cast<int>(st.frames.size()) <= stopDepth) interrupted = true;
        if (done < count && !interrupted) {
            ++done;
            if (prog.stopRequested()) {
                going = false;
                prog.Finish();
                return;
            }
            goto stepStart;
        }
    } catch (...) {
        // The statement that raised the fault stays the current one.
        st.pc = pc;
        throw;
    }
}

int TVm::CurrentLine() const {
    if (st.frames.empty() || st.pc < 0 || st.pc >= static_cast<int>(img.code.size())) return -1;
    const TInstr& in = img.code[static_cast<std::size_t>(st.pc)];
    std::size_t below = st.frames.size();
    switch (KindOf(in.op)) {
        case TOpKind::Statement: return in.a;
        case TOpKind::BodyEnd: --below; break;  // this body has no statement to go: its caller's is under way
        default: break;                         // in the middle of a statement (a fault was raised)
    }
    while (below > 0) {
        const int line = st.frames[--below].curLine;
        if (line >= 0) return line;
    }
    return -1;
}

bool TVm::ReturnPending() const {
    if (st.frames.size() < 2 || st.pc < 0 || st.pc >= static_cast<int>(img.code.size())) return false;
    return img.code[static_cast<std::size_t>(st.pc)].op == Op::Ret;
}

bool TVm::SlotText(int slot, std::string& text) const {
    text.clear();
    if (slot < 0 || static_cast<std::size_t>(slot) >= st.vals.size()) return false;
    if (img.isVariable(slot) && !st.vals[static_cast<std::size_t>(slot)].live) return false;
    text = st.vals[static_cast<std::size_t>(slot)].text();
    return true;
}

void TVm::Watch(const std::vector<std::string>& names) {
    watches.clear();
    for (const std::string& name : names)
        for (std::size_t i = 0; i < img.slots.size(); ++i)
            if (img.slots[i].name == name)
                watches.push_back({static_cast<int>(i), st.vals.empty() || !st.vals[i].live ? std::string() : st.vals[i].text()});
}

void TVm::checkWatches() {
    for (TWatch& w : watches) {
        const auto i = static_cast<std::size_t>(w.slot);
        const std::string& now = st.vals[i].live ? st.vals[i].text() : std::string();
        if (now == w.last) continue;
        w.last = now;
        prog.RaiseRunEvent(TRunEvent::valueChanged, img.slots[i].name);
    }
}

void TVm::addScope(int scope, std::vector<TVarView>& out) const {
    for (int s : st.order[static_cast<std::size_t>(scope)])
        out.push_back({img.slots[static_cast<std::size_t>(s)].name, st.vals[static_cast<std::size_t>(s)].text()});
}

void TVm::Frames(std::vector<TFrameView>& out) const {
    out.clear();
    if (st.frames.empty() || st.order.empty()) return;
    for (std::size_t k = st.frames.size(); k-- > 0;) {
        const TFrame& frame = st.frames[k];
        TFrameView view;
        view.line = frame.curLine;
        if (k + 1 == st.frames.size() && st.pc >= 0 && st.pc < static_cast<int>(img.code.size()) &&
            KindOf(img.code[static_cast<std::size_t>(st.pc)].op) == TOpKind::Statement)
            view.line = img.code[static_cast<std::size_t>(st.pc)].a;
        if (frame.site < 0) {
            addScope(0, view.vars);
        } else {
            const TCallSite& site = img.sites[static_cast<std::size_t>(frame.site)];
            const TFunctionInfo& f = img.fns[static_cast<std::size_t>(site.fn)];
            view.function = f.fn;
            view.callLine = k > 0 ? st.frames[k - 1].curLine : -1;
            addFunction(f, view.vars);
        }
        out.push_back(std::move(view));
    }
}

void TVm::addFunction(const TFunctionInfo& f, std::vector<TVarView>& out) const {
    // `result` and the parameters are made at the call, first and in this order.
    out.push_back({img.slots[static_cast<std::size_t>(f.result)].name, st.vals[static_cast<std::size_t>(f.result)].text()});
    for (int p : f.params)
        out.push_back({img.slots[static_cast<std::size_t>(p)].name, st.vals[static_cast<std::size_t>(p)].text()});
    addScope(f.scope, out);
}

void TVm::Variables(std::vector<TVarView>& out) const {
    if (st.order.empty()) return;
    addScope(0, out);
    // The functions were compiled in the order of the program's function list.
    for (std::size_t k = 0; k < img.fns.size(); ++k)
        if (st.active[k]) addFunction(img.fns[k], out);
}

}  // namespace

TCompiledEngine* UseCompiledEngine(TProgram& prog) {
    TVmImage image;
    if (!CompileProgram(prog, image)) return nullptr;
    auto vm = std::make_unique<TVm>(prog, std::move(image));
    TVm* raw = vm.get();
    prog.setEngine(std::move(vm));
    return raw;
}

}  // namespace vexo
