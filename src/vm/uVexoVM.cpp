// The compiled engine. A program has one activation per function at a time (a call of a running
// function is refused), so every variable, every intermediate value and every argument list has a
// fixed slot for the whole run; instructions name slots by index and no name is looked up while the
// program runs.
//
// Steps are the tree walker's: each statement begins with a boundary instruction (its line, the end
// of a function body, the end of the program, the body of `exit`), and a step runs from one
// boundary to the next, or until a user function's body begins. The rest of a statement whose call
// was pending runs in the step that ends the called body, as the tree re-executes the statement
// there; the values the tree keeps across that pause (a first operand, the arguments evaluated so
// far) stay in their slots, and those it reads afresh are read afresh here too.
#include "uVexoVM.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "uVexoOps.h"

namespace vexo {

namespace {

enum class Op : std::uint8_t {
    // boundaries: a statement or a step starts here
    Line,  // a: line
    Ret,   // a: function
    End,
    Exit,
    // variables
    Decl,       // a: slot
    Check,      // a: slot; reports a variable not made in this activation
    Move,       // a: dst, b: src
    Store,      // a: variable, b: src
    StoreConv,  // a: variable, b: src, t1 -> t2, c: line
    // arithmetic and comparisons: a: dst, b, c: operands
    Math,
    MathII,
    AddII,
    SubII,
    MathFF,
    Rel,
    RelII,
    RelFF,
    Not,     // a: dst, b: src
    BoolOf,  // a: dst, b: src
    SetBool, // a: dst, b: 0 or 1
    // jumps: c: target; flag: jump when true (else when false)
    Jmp,
    JmpIf,   // a: cond
    JRel,    // a, b: operands
    JRelII,
    JRelFF,
    // calls
    ArgConv,   // a: dst, b: src, t1 -> t2, c: line of a report (-1: none)
    CallUser,  // a: call site
    CallBin,   // a: call site
};

struct TInstr {
    Op op;
    TOpCode code = TOpCode::other;
    TType t1 = TType::void_, t2 = TType::void_;
    std::uint8_t flag = 0;
    std::int32_t a = 0, b = 0, c = 0;
};

struct TRefArg {
    int arg;  // argument index
    int var;  // the variable's slot
    TType at, pt;
};

struct TCallSite {
    int fn = -1;                // user function (index into fns), or -1
    TFunction* bin = nullptr;  // built-in
    const TFunctionBinFast* fast = nullptr;
    int args = 0;               // first staging slot
    int argc = 0;
    int result = 0;             // the call's value
    int line = 0;               // where a refused call is reported
    int reportLine = -1;        // where conversion errors are reported; -1: they are not
    std::vector<TRefArg> refs;
};

struct TFunctionInfo {
    TFunctionCode* fn = nullptr;
    int scope = 0;
    int entry = 0;
    int result = -1;          // slot of `result`
    std::vector<int> params;  // slots
    std::vector<bool> isRef;
    std::vector<int> slots;   // every slot of the scope
};

struct TSlotInfo {
    std::string name;
    int declLine = -1;
    int scope = 0;
};

struct TFrame {
    int retPc = -1;
    int site = -1;
    int curLine = -1;  // the statement under way
};

// What a run holds; copied whole by a snapshot.
struct TVmState {
    std::vector<TValue> vals;
    std::vector<std::uint8_t> live;
    std::vector<std::vector<int>> order;  // per scope, the slots in the order they came to be
    std::vector<std::uint8_t> active;     // per function
    std::vector<TFrame> frames;
    int pc = 0;
    bool ended = false;

    std::size_t bytes() const {
        std::size_t n = sizeof(*this) + vals.capacity() * sizeof(TValue) + live.capacity() + active.capacity() +
                        frames.capacity() * sizeof(TFrame);
        for (const TValue& v : vals) n += v.text().capacity();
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
    explicit TVm(TProgram& p) : prog(p) {}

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
    void SetStopDepth(int depth) override { stopDepth = depth; }
    void Watch(const std::vector<std::string>& names) override;

    // ---- filled by the compiler ----
    TProgram& prog;
    std::vector<TInstr> code;
    std::vector<TSlotInfo> slots;  // the variables (slot indices below slots.size())
    std::vector<TCallSite> sites;
    std::vector<TFunctionInfo> fns;
    std::vector<const TFunction*> scopeOwner;  // per scope: null for the program
    TVmState st;
    std::vector<TValue> initial;  // constants in place, everything else empty

private:
    void clearAll();
    void missing(int slot);
    void finishFunction(TFunctionInfo& f);
    void writeBackRefs(const TCallSite& site);
    int enterCall(int siteIndex, int pc);
    int leaveCall(int fnIndex);
    void callBin(const TCallSite& site);

    void checkWatches();
    void addScope(int scope, std::vector<TVarView>& out) const;
    // An active call's `result`, parameters and locals, in the order they came to be.
    void addFunction(const TFunctionInfo& f, std::vector<TVarView>& out) const;

    ops::TOpScratch scratch;
    std::string conv;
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
    for (std::size_t i = 0; i < slots.size(); ++i) {
        st.vals[i].clear();
        st.live[i] = 0;
    }
    for (auto& o : st.order) o.clear();
    for (auto& a : st.active) a = 0;
}

void TVm::Start() {
    st.vals = initial;
    st.live.assign(slots.size(), 0);
    st.order.assign(scopeOwner.size(), {});
    st.active.assign(fns.size(), 0);
    st.frames.assign(1, TFrame{});
    st.pc = 0;
    st.ended = false;
}

bool TVm::Finish() {
    const bool ended = st.ended;
    clearAll();
    return ended;
}

void TVm::missing(int slot) {
    prog.Error(slots[static_cast<std::size_t>(slot)].declLine,
               "Zugriffsverletzung: Variable " + slots[static_cast<std::size_t>(slot)].name + " wurde nicht instanziert");
}

void TVm::finishFunction(TFunctionInfo& f) {
    for (int s : f.slots) {
        if (!st.live[static_cast<std::size_t>(s)]) continue;  // never made: empty already
        st.vals[static_cast<std::size_t>(s)].clear();
        st.live[static_cast<std::size_t>(s)] = 0;
    }
    st.order[static_cast<std::size_t>(f.scope)].clear();
    st.active[static_cast<std::size_t>(&f - fns.data())] = 0;
}

void TVm::writeBackRefs(const TCallSite& site) {
    for (const TRefArg& r : site.refs) {
        if (!st.live[static_cast<std::size_t>(r.var)]) {
            missing(r.var);
            continue;
        }
        TValue& entry = st.vals[static_cast<std::size_t>(site.args + r.arg)];
        if (r.at != r.pt) {
            conv.assign(entry.text());
            if (!ConvertValue(r.pt, r.at, conv) && site.reportLine >= 0)
                prog.Error(site.reportLine, ConversionError("bei Funktionsende", r.pt, r.at, conv));
            entry.assign(conv);
        }
        st.vals[static_cast<std::size_t>(r.var)].assign(entry);
    }
}

// Starts the call's activation; returns where its body begins, or -1 when the function is running
// already and the call is refused.
int TVm::enterCall(int siteIndex, int pc) {
    const TCallSite& site = sites[static_cast<std::size_t>(siteIndex)];
    TFunctionInfo& f = fns[static_cast<std::size_t>(site.fn)];
    const auto fi = static_cast<std::size_t>(site.fn);
    TValue* v = st.vals.data();
    if (st.active[fi]) {
        // A function has one activation at a time: recursion is reported instead of corrupting it.
        prog.Error(site.line, "Rekursiver Aufruf der Funktion " + f.fn->Name() + " wird nicht unterstützt");
        v[site.result].clear();
        return -1;
    }
    // `result` and the parameters come to be first, in this order (the view lists them so).
    st.active[fi] = 1;
    st.live[static_cast<std::size_t>(f.result)] = 1;
    for (std::size_t i = 0; i < f.params.size(); ++i) {
        const int p = f.params[i];
        st.live[static_cast<std::size_t>(p)] = 1;
        if (static_cast<int>(i) < site.argc) v[p].assign(v[site.args + static_cast<int>(i)]);
    }
    v[site.result].clear();
    st.frames.push_back(TFrame{pc + 1, siteIndex, -1});
    return f.entry;
}

// Completes the innermost activation: its result and reference parameters go to the caller.
int TVm::leaveCall(int fnIndex) {
    const TFrame frame = st.frames.back();
    const TCallSite& site = sites[static_cast<std::size_t>(frame.site)];
    TFunctionInfo& f = fns[static_cast<std::size_t>(fnIndex)];
    TValue* v = st.vals.data();
    if (st.live[static_cast<std::size_t>(f.result)]) v[site.result].assign(v[f.result]);
    else v[site.result].clear();
    for (std::size_t i = 0; i < f.params.size() && static_cast<int>(i) < site.argc; ++i)
        if (f.isRef[i] && st.live[static_cast<std::size_t>(f.params[i])])
            v[site.args + static_cast<int>(i)].assign(v[f.params[i]]);
    finishFunction(f);
    st.frames.pop_back();
    writeBackRefs(site);
    return frame.retPc;
}

void TVm::callBin(const TCallSite& site) {
    TValue* v = st.vals.data();
    if (site.fast && (*site.fast)(v + site.args, site.argc, v[site.result])) {
        writeBackRefs(site);
        return;
    }
    // Built-ins speak texts: hand them the texts and take back what they changed.
    const auto argc = static_cast<std::size_t>(site.argc);
    texts.resize(argc);
    for (std::size_t i = 0; i < argc; ++i) texts[i].assign(v[site.args + static_cast<int>(i)].text());
    bool halted = false;
    std::string r = site.bin->Execute(texts, halted);
    const std::size_t n = std::min(texts.size(), argc);
    for (std::size_t i = 0; i < n; ++i) {
        TValue& p = v[site.args + static_cast<int>(i)];
        if (texts[i] != p.text()) p.assign(texts[i]);
    }
    v[site.result].swapText(r);
    if (texts.size() != argc) {
        if (site.reportLine >= 0)
            prog.Error(site.reportLine, "Funktion " + site.bin->Name() +
                                            ": Anzahl der Rückgabeparameter unterscheidet sich von Anzahl der "
                                            "Funktionsparameter.");
        return;
    }
    writeBackRefs(site);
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
    const TInstr* const ops = code.data();
    int pc = st.pc;
    try {
        TValue* const v = st.vals.data();
        const std::uint8_t* const live = st.live.data();
        ++done;
    stepStart:
        // The boundary the step starts at.
        switch (ops[pc].op) {
            case Op::End:
                st.pc = pc;
                st.ended = true;
                st.frames.clear();
                going = false;
                prog.Finish();
                return;
            case Op::Line:
                st.frames.back().curLine = ops[pc].a;
                ++pc;
                break;
            case Op::Exit:
                prog.stop();
                ++pc;
                break;
            case Op::Ret:
                pc = leaveCall(ops[pc].a);
                break;
            default:
                break;
        }
        // Each instruction hands on to the next itself (threaded dispatch where the compiler has
        // label addresses, a switch elsewhere), so that the branch predictor sees each transition.
#if defined(__GNUC__)
        static const void* const handlers[] = {
            &&op_Line, &&op_Ret, &&op_End, &&op_Exit, &&op_Decl, &&op_Check, &&op_Move, &&op_Store,
            &&op_StoreConv, &&op_Math, &&op_MathII, &&op_AddII, &&op_SubII, &&op_MathFF, &&op_Rel, &&op_RelII,
            &&op_RelFF, &&op_Not, &&op_BoolOf, &&op_SetBool, &&op_Jmp, &&op_JmpIf, &&op_JRel, &&op_JRelII,
            &&op_JRelFF, &&op_ArgConv, &&op_CallUser, &&op_CallBin,
        };
        static_assert(sizeof handlers / sizeof handlers[0] == static_cast<std::size_t>(Op::CallBin) + 1);
#define VM_CASE(name) op_##name
#define VM_DISPATCH() goto* handlers[static_cast<int>(ops[pc].op)]
        VM_DISPATCH();
#else
#define VM_CASE(name) case Op::name
#define VM_DISPATCH() goto dispatch
    dispatch:
        switch (ops[pc].op) {
#endif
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
        VM_CASE(Line):
        VM_CASE(Ret):
        VM_CASE(End):
        VM_CASE(Exit):
            goto stepDone;
        VM_CASE(Decl): {
            const TInstr& in = ops[pc];
            if (!live[in.a]) {
                st.live[static_cast<std::size_t>(in.a)] = 1;
                st.order[static_cast<std::size_t>(slots[static_cast<std::size_t>(in.a)].scope)].push_back(in.a);
            }
            VM_NEXT();
        }
        VM_CASE(Check): {
            const TInstr& in = ops[pc];
            if (!live[in.a]) missing(in.a);
            VM_NEXT();
        }
        VM_CASE(Move): {
            const TInstr& in = ops[pc];
            v[in.a].assign(v[in.b]);
            VM_NEXT();
        }
        VM_CASE(Store): {
            const TInstr& in = ops[pc];
            if (live[in.a]) v[in.a].assign(v[in.b]);
            else missing(in.a);
            VM_NEXT();
        }
        VM_CASE(StoreConv): {
            const TInstr& in = ops[pc];
            if (!live[in.a]) {
                missing(in.a);
                VM_NEXT();
            }
            const TValue& value = v[in.b];
            conv.assign(value.text());
            if (!ConvertValue(in.t1, in.t2, conv))
                prog.Error(in.c, ConversionError("in Zuweisung", in.t1, in.t2, value.text()));
            v[in.a].swapText(conv);
            VM_NEXT();
        }
        VM_CASE(Math): {
            const TInstr& in = ops[pc];
            ops::MathValue(in.code, in.t1, v[in.b], in.t2, v[in.c], v[in.a], scratch);
            VM_NEXT();
        }
        VM_CASE(MathII): {
            const TInstr& in = ops[pc];
            ops::MathInt(in.code, v[in.b].asInt(), v[in.c].asInt(), in.t1, v[in.a]);
            VM_NEXT();
        }
        VM_CASE(AddII): {
            const TInstr& in = ops[pc];
            v[in.a].assignInt(std::int64_t{v[in.b].asInt()} + v[in.c].asInt());
            VM_NEXT();
        }
        VM_CASE(SubII): {
            const TInstr& in = ops[pc];
            v[in.a].assignInt(std::int64_t{v[in.b].asInt()} - v[in.c].asInt());
            VM_NEXT();
        }
        VM_CASE(MathFF): {
            const TInstr& in = ops[pc];
            ops::MathFloat(in.code, v[in.b].asFloat(), v[in.c].asFloat(), TType::vexofloat, v[in.a]);
            VM_NEXT();
        }
        VM_CASE(Rel): {
            const TInstr& in = ops[pc];
            v[in.a].assignBool(ops::RelationValue(in.code, in.t1, v[in.b], in.t2, v[in.c], scratch));
            VM_NEXT();
        }
        VM_CASE(RelII): {
            const TInstr& in = ops[pc];
            v[in.a].assignBool(ops::RelationInt(in.code, v[in.b].asInt(), v[in.c].asInt()));
            VM_NEXT();
        }
        VM_CASE(RelFF): {
            const TInstr& in = ops[pc];
            v[in.a].assignBool(ops::RelationFloat(in.code, v[in.b].asFloat(), v[in.c].asFloat()));
            VM_NEXT();
        }
        VM_CASE(Not): {
            const TInstr& in = ops[pc];
            v[in.a].assignBool(!v[in.b].asBool());
            VM_NEXT();
        }
        VM_CASE(BoolOf): {
            const TInstr& in = ops[pc];
            v[in.a].assignBool(v[in.b].asBool());
            VM_NEXT();
        }
        VM_CASE(SetBool): {
            const TInstr& in = ops[pc];
            v[in.a].assignBool(in.b != 0);
            VM_NEXT();
        }
        VM_CASE(Jmp): {
            pc = ops[pc].c;
            VM_DISPATCH();
        }
        VM_CASE(JmpIf): {
            const TInstr& in = ops[pc];
            VM_JUMP_IF(v[in.a].asBool() == (in.flag != 0), in.c);
        }
        VM_CASE(JRel): {
            const TInstr& in = ops[pc];
            VM_JUMP_IF(ops::RelationValue(in.code, in.t1, v[in.a], in.t2, v[in.b], scratch) == (in.flag != 0), in.c);
        }
        VM_CASE(JRelII): {
            const TInstr& in = ops[pc];
            VM_JUMP_IF(ops::RelationInt(in.code, v[in.a].asInt(), v[in.b].asInt()) == (in.flag != 0), in.c);
        }
        VM_CASE(JRelFF): {
            const TInstr& in = ops[pc];
            VM_JUMP_IF(ops::RelationFloat(in.code, v[in.a].asFloat(), v[in.b].asFloat()) == (in.flag != 0), in.c);
        }
        VM_CASE(ArgConv): {
            const TInstr& in = ops[pc];
            TValue& entry = v[in.a];
            entry.assign(v[in.b]);
            if (in.t1 != in.t2) {
                conv.assign(entry.text());
                if (!ConvertValue(in.t1, in.t2, conv)) {
                    if (in.c >= 0) prog.Error(in.c, ConversionError("in Funktionsaufruf", in.t1, in.t2, entry.text()));
                } else if (conv != entry.text()) {
                    entry.assign(conv);
                }
            }
            VM_NEXT();
        }
        VM_CASE(CallUser): {
            const int next = enterCall(ops[pc].a, pc);
            if (next < 0) VM_NEXT();  // refused: the statement goes on with an empty value
            pc = next;
            goto stepDone;
        }
        VM_CASE(CallBin): {
            st.pc = pc;  // a built-in may ask for the current line (a fault, a game event)
            callBin(sites[static_cast<std::size_t>(ops[pc].a)]);
            VM_NEXT();
        }
#if !defined(__GNUC__)
        }
#endif
#undef VM_CASE
#undef VM_DISPATCH
#undef VM_NEXT
#undef VM_JUMP_IF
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
    if (st.frames.empty() || st.pc < 0 || st.pc >= static_cast<int>(code.size())) return -1;
    const TInstr& in = code[static_cast<std::size_t>(st.pc)];
    std::size_t below = st.frames.size();
    switch (in.op) {
        case Op::Line: return in.a;
        case Op::Ret:
        case Op::Exit:
        case Op::End: --below; break;  // this body has no statement to go: its caller's is under way
        default: break;                // in the middle of a statement (a fault was raised)
    }
    while (below > 0) {
        const int line = st.frames[--below].curLine;
        if (line >= 0) return line;
    }
    return -1;
}

void TVm::Watch(const std::vector<std::string>& names) {
    watches.clear();
    for (const std::string& name : names)
        for (std::size_t i = 0; i < slots.size(); ++i)
            if (slots[i].name == name)
                watches.push_back({static_cast<int>(i), st.live.empty() || !st.live[i] ? std::string() : st.vals[i].text()});
}

void TVm::checkWatches() {
    for (TWatch& w : watches) {
        const auto i = static_cast<std::size_t>(w.slot);
        const std::string& now = st.live[i] ? st.vals[i].text() : std::string();
        if (now == w.last) continue;
        w.last = now;
        prog.RaiseRunEvent(TRunEvent::valueChanged, slots[i].name);
    }
}

void TVm::addScope(int scope, std::vector<TVarView>& out) const {
    for (int s : st.order[static_cast<std::size_t>(scope)])
        out.push_back({slots[static_cast<std::size_t>(s)].name, st.vals[static_cast<std::size_t>(s)].text()});
}

void TVm::Frames(std::vector<TFrameView>& out) const {
    out.clear();
    if (st.frames.empty() || st.order.empty()) return;
    for (std::size_t k = st.frames.size(); k-- > 0;) {
        const TFrame& frame = st.frames[k];
        TFrameView view;
        view.line = frame.curLine;
        if (k + 1 == st.frames.size() && st.pc >= 0 && st.pc < static_cast<int>(code.size()) &&
            code[static_cast<std::size_t>(st.pc)].op == Op::Line)
            view.line = code[static_cast<std::size_t>(st.pc)].a;
        if (frame.site < 0) {
            addScope(0, view.vars);
        } else {
            const TCallSite& site = sites[static_cast<std::size_t>(frame.site)];
            const TFunctionInfo& f = fns[static_cast<std::size_t>(site.fn)];
            view.function = f.fn;
            view.callLine = k > 0 ? st.frames[k - 1].curLine : -1;
            addFunction(f, view.vars);
        }
        out.push_back(std::move(view));
    }
}

void TVm::addFunction(const TFunctionInfo& f, std::vector<TVarView>& out) const {
    // `result` and the parameters are made at the call, first and in this order.
    out.push_back({slots[static_cast<std::size_t>(f.result)].name, st.vals[static_cast<std::size_t>(f.result)].text()});
    for (int p : f.params)
        out.push_back({slots[static_cast<std::size_t>(p)].name, st.vals[static_cast<std::size_t>(p)].text()});
    addScope(f.scope, out);
}

void TVm::Variables(std::vector<TVarView>& out) const {
    if (st.order.empty()) return;
    addScope(0, out);
    // The functions were compiled in the order of the program's function list.
    for (std::size_t k = 0; k < fns.size(); ++k)
        if (st.active[k]) addFunction(fns[k], out);
}

// ---- compiling --------------------------------------------------------------------------------

// Thrown for a tree the compiler does not take.
struct TNotCompiled {};

class TCompiler {
public:
    explicit TCompiler(TVm& vm) : vm(vm), prog(vm.prog) {}

    void compile() {
        // Scopes and their variables first: every name has its slot before any code refers to it.
        vm.scopeOwner.push_back(nullptr);
        addScopeSlots(prog.Declarations(), 0, {});
        TFunctionList& list = prog.FunctionList();
        for (int i = 0; i < list.Count(); ++i) {
            auto* code = dynamic_cast<TFunctionCode*>(list.GetItems(i));
            if (!code) continue;
            TFunctionInfo f;
            f.fn = code;
            f.scope = static_cast<int>(vm.scopeOwner.size());
            vm.scopeOwner.push_back(code);
            std::vector<TDeclaration*> own;
            own.push_back(code->Return());
            for (int p = 0; p < code->Parameter().Count(); ++p) own.push_back(code->Parameter().GetDeclaration(p));
            const std::size_t firstSlot = vm.slots.size();
            addScopeSlots(code->Declarations(), f.scope, own);
            f.result = slotOf.at(code->Return());
            for (int p = 0; p < code->Parameter().Count(); ++p) {
                TDeclaration* d = code->Parameter().GetDeclaration(p);
                f.params.push_back(slotOf.at(d));
                f.isRef.push_back(d->IsReference());
            }
            for (std::size_t s = firstSlot; s < vm.slots.size(); ++s) f.slots.push_back(static_cast<int>(s));
            fnOf[code] = static_cast<int>(vm.fns.size());
            vm.fns.push_back(std::move(f));
        }
        vm.initial.resize(vm.slots.size());

        known.assign(vm.slots.size(), 0);
        block(*prog.CodeBlock());
        emit({Op::End});
        for (std::size_t i = 0; i < vm.fns.size(); ++i) {
            TFunctionInfo& f = vm.fns[i];
            f.entry = here();
            known.assign(vm.slots.size(), 0);
            known[static_cast<std::size_t>(f.result)] = 1;
            for (int p : f.params) known[static_cast<std::size_t>(p)] = 1;
            block(*f.fn->CodeBlock());
            TInstr ret{Op::Ret};
            ret.a = static_cast<int>(i);
            emit(ret);
        }
    }

private:
    void addScopeSlots(TDeclarationList& decls, int scope, const std::vector<TDeclaration*>& own) {
        std::unordered_set<std::string> names;
        auto add = [&](TDeclaration* d) {
            // The tree finds a scope's variables by name: two declarations of one name would share one.
            if (!names.insert(d->Name()).second) throw TNotCompiled{};
            slotOf[d] = static_cast<int>(vm.slots.size());
            vm.slots.push_back(TSlotInfo{d->Name(), d->LineNumber(), scope});
        };
        for (TDeclaration* d : own) add(d);
        for (int i = 0; i < decls.Count(); ++i) add(decls.GetDeclaration(i));
    }

    int here() const { return static_cast<int>(vm.code.size()); }
    int emit(const TInstr& in) {
        vm.code.push_back(in);
        return here() - 1;
    }
    void patch(int at) { vm.code[static_cast<std::size_t>(at)].c = here(); }

    int slot(const TDeclaration* d) const {
        auto it = slotOf.find(d);
        if (it == slotOf.end()) throw TNotCompiled{};
        return it->second;
    }
    int temp() {
        vm.initial.emplace_back();
        return static_cast<int>(vm.initial.size()) - 1;
    }
    int constant(const TValue& value) {
        vm.initial.emplace_back();
        vm.initial.back().assign(value);
        return static_cast<int>(vm.initial.size()) - 1;
    }
    bool isVariable(int s) const { return s < static_cast<int>(vm.slots.size()); }

    // ---- statements ----

    void block(TCodeBlock& b) {
        std::vector<int> madeHere;
        for (int i = 0; i < b.Count(); ++i) statement(b.GetStatement(i), madeHere);
        for (int s : madeHere) known[static_cast<std::size_t>(s)] = 0;
    }

    void line(const TStatement* s) {
        TInstr in{Op::Line};
        in.a = s->LineNumber();
        emit(in);
    }

    void statement(TStatement* s, std::vector<int>& madeHere) {
        if (dynamic_cast<TExitCall*>(s)) {
            emit({Op::Exit});
            return;
        }
        line(s);
        if (auto* d = dynamic_cast<TDeclaration*>(s)) {
            const int var = slot(d);
            TInstr in{Op::Decl};
            in.a = var;
            emit(in);
            if (!known[static_cast<std::size_t>(var)]) {
                known[static_cast<std::size_t>(var)] = 1;
                madeHere.push_back(var);
            }
            if (d->Assignment()) assignment(*d->Assignment(), s->LineNumber());
        } else if (auto* a = dynamic_cast<TAssignment*>(s)) {
            assignment(*a, s->LineNumber());
        } else if (auto* c = dynamic_cast<TFunctionCall*>(s)) {
            if (c->FunctionValue()) call(*c->FunctionValue(), true, s->LineNumber());
        } else if (auto* l = dynamic_cast<TLoop*>(s)) {
            if (!l->Expression()) return;
            const int top = here() - 1;  // the loop's own line
            const int exit = condition(l->Expression(), false);
            block(*l->CodeBlock());
            TInstr back{Op::Jmp};
            back.c = top;
            emit(back);
            patch(exit);
        } else if (auto* c = dynamic_cast<TConditional*>(s)) {
            if (!c->Expression()) return;
            const int toElse = condition(c->Expression(), false);
            block(*c->IfCodeBlock());
            if (c->ElseCodeBlock()->Count() > 0) {
                const int toEnd = emit({Op::Jmp});
                patch(toElse);
                block(*c->ElseCodeBlock());
                patch(toEnd);
            } else {
                patch(toElse);
            }
        } else {
            throw TNotCompiled{};
        }
    }

    void assignment(TAssignment& a, int lineNumber) {
        if (!a.Expression() || !a.Declaration()) return;
        const int value = expression(a.Expression());
        const int var = slot(a.Declaration());
        const TType et = a.Expression()->Resulttype(), dt = a.Declaration()->ValueType();
        if (et == dt && known[static_cast<std::size_t>(var)] && writesOnly(value)) {
            // The operation that made the value writes it straight into the variable: every
            // operation reads its operands before it writes, and raises its faults before that.
            vm.code.back().a = var;
            return;
        }
        TInstr in{et == dt ? Op::Store : Op::StoreConv};
        in.a = var;
        in.b = value;
        in.t1 = et;
        in.t2 = dt;
        in.c = lineNumber;
        emit(in);
    }

    // True when the last instruction is the only one that writes `value`, a temporary.
    bool writesOnly(int value) const {
        if (isVariable(value) || vm.code.empty()) return false;
        const TInstr& last = vm.code.back();
        switch (last.op) {
            case Op::Math: case Op::MathII: case Op::AddII: case Op::SubII: case Op::MathFF:
            case Op::Rel: case Op::RelII: case Op::RelFF: case Op::Not:
                return last.a == value;
            default:
                return false;
        }
    }

    // ---- expressions: each gives the slot its value stands in ----

    static bool holdsCall(TExpression* e) {
        for (TExpression* x : e->IncludedExpressions())
            if (dynamic_cast<TFunctionValue*>(x)) return true;
        return false;
    }

    // The first operand of a binary operator. When the second can run a call, which may change the
    // variable, the value is kept aside first, as the tree caches it.
    int firstOperand(TOperation& op, TExpression* second) {
        int a = expression(op.FirstOperand());
        if (isVariable(a) && holdsCall(second)) {
            const int t = temp();
            TInstr in{Op::Move};
            in.a = t;
            in.b = a;
            emit(in);
            a = t;
        }
        return a;
    }

    int expression(TExpression* e) {
        if (!e) throw TNotCompiled{};
        if (auto* k = dynamic_cast<TConstant*>(e)) return constant(k->TypedValue());
        if (auto* r = dynamic_cast<TVarValue*>(e)) {
            const int var = slot(r->Declaration());
            if (!known[static_cast<std::size_t>(var)]) {
                TInstr in{Op::Check};
                in.a = var;
                emit(in);
            }
            return var;
        }
        if (auto* f = dynamic_cast<TFunctionValue*>(e)) return call(*f, false, e->LineNumber());
        if (auto* n = dynamic_cast<TOpNot*>(e)) {
            const int a = expression(n->FirstOperand());
            TInstr in{Op::Not};
            in.a = temp();
            in.b = a;
            emit(in);
            return in.a;
        }
        if (auto* b = dynamic_cast<TOpBool*>(e)) {
            if (!b->FirstOperand() || !b->SecondOperand()) throw TNotCompiled{};
            if (b->Code() != TOpCode::and_ && b->Code() != TOpCode::or_) throw TNotCompiled{};
            const bool isOr = b->Code() == TOpCode::or_;
            const int dst = temp();
            const int a = expression(b->FirstOperand());
            TInstr skip{Op::JmpIf};
            skip.a = a;
            skip.flag = isOr;  // "or" is settled by a true first operand, "and" by a false one
            const int at = emit(skip);
            const int bv = expression(b->SecondOperand());
            TInstr take{Op::BoolOf};
            take.a = dst;
            take.b = bv;
            emit(take);
            const int toEnd = emit({Op::Jmp});
            patch(at);
            TInstr set{Op::SetBool};
            set.a = dst;
            set.b = isOr;
            emit(set);
            patch(toEnd);
            return dst;
        }
        if (auto* m = dynamic_cast<TOpMath*>(e)) {
            if (!m->FirstOperand() || !m->SecondOperand()) throw TNotCompiled{};
            const TType ta = m->FirstOperand()->Resulttype(), tb = m->SecondOperand()->Resulttype();
            const int a = firstOperand(*m, m->SecondOperand());
            const int b = expression(m->SecondOperand());
            TInstr in{Op::Math};
            in.code = m->Code();
            in.t1 = ta;
            in.t2 = tb;
            if (ta == TType::int_ && tb == TType::int_) {
                in.op = in.code == TOpCode::add ? Op::AddII : in.code == TOpCode::sub ? Op::SubII : Op::MathII;
                in.t1 = ops::MathResultType(in.code, ta, tb);
            } else if (ta == TType::vexofloat && tb == TType::vexofloat) {
                in.op = Op::MathFF;
            }
            in.a = temp();
            in.b = a;
            in.c = b;
            emit(in);
            return in.a;
        }
        if (auto* r = dynamic_cast<TOpRelation*>(e)) {
            if (!r->FirstOperand() || !r->SecondOperand()) throw TNotCompiled{};
            const TType ta = r->FirstOperand()->Resulttype(), tb = r->SecondOperand()->Resulttype();
            const int a = firstOperand(*r, r->SecondOperand());
            const int b = expression(r->SecondOperand());
            TInstr in{relationOp(ta, tb, Op::Rel, Op::RelII, Op::RelFF)};
            in.code = r->Code();
            in.t1 = ta;
            in.t2 = tb;
            in.a = temp();
            in.b = a;
            in.c = b;
            emit(in);
            return in.a;
        }
        throw TNotCompiled{};
    }

    static Op relationOp(TType ta, TType tb, Op generic, Op ii, Op ff) {
        if (ta == TType::int_ && tb == TType::int_) return ii;
        if (ta == TType::vexofloat && tb == TType::vexofloat) return ff;
        return generic;
    }

    // Evaluates a condition and jumps when it is `when`; returns the jump to patch.
    int condition(TExpression* e, bool when) {
        if (!e) throw TNotCompiled{};
        if (auto* r = dynamic_cast<TOpRelation*>(e); r && r->FirstOperand() && r->SecondOperand()) {
            const TType ta = r->FirstOperand()->Resulttype(), tb = r->SecondOperand()->Resulttype();
            const int a = firstOperand(*r, r->SecondOperand());
            const int b = expression(r->SecondOperand());
            TInstr in{relationOp(ta, tb, Op::JRel, Op::JRelII, Op::JRelFF)};
            in.code = r->Code();
            in.t1 = ta;
            in.t2 = tb;
            in.a = a;
            in.b = b;
            in.flag = when;
            return emit(in);
        }
        const int v = expression(e);
        TInstr in{Op::JmpIf};
        in.a = v;
        in.flag = when;
        return emit(in);
    }

    // A call: the arguments into the call's own slots in order, then the call. `statement`: the
    // call stands alone, and reports its conversion errors at `lineNumber`.
    int call(TFunctionValue& fv, bool statement, int lineNumber) {
        TFunction* f = fv.FunctionRef();
        if (!f) throw TNotCompiled{};
        TCallSite site;
        const int argc = fv.ExpressionList().Count();
        const int paramCount = f->Parameter().Count();
        site.argc = argc;
        site.line = lineNumber;
        site.reportLine = statement ? lineNumber : -1;
        std::vector<int> staging;
        for (int i = 0; i < argc; ++i) staging.push_back(temp());
        site.args = argc > 0 ? staging.front() : 0;
        for (int i = 1; i < argc; ++i)
            if (staging[static_cast<std::size_t>(i)] != site.args + i) throw TNotCompiled{};
        for (int i = 0; i < argc; ++i) {
            TExpression* arg = fv.ExpressionList().GetExpression(i);
            const int value = expression(arg);
            const TType at = arg->Resulttype();
            const TType pt = i < paramCount ? f->Parameter().GetDeclaration(i)->ValueType() : at;
            TInstr in{Op::ArgConv};
            in.a = site.args + i;
            in.b = value;
            in.t1 = at;
            in.t2 = pt;
            in.c = site.reportLine;
            if (at == pt) in.op = Op::Move;
            emit(in);
            auto* vv = dynamic_cast<TVarValue*>(arg);
            if (vv && vv->IsReference() && vv->Declaration())
                site.refs.push_back(TRefArg{i, slot(vv->Declaration()), vv->Resulttype(), pt});
        }
        site.result = temp();
        TInstr in{Op::CallBin};
        if (auto* code = dynamic_cast<TFunctionCode*>(f)) {
            auto it = fnOf.find(code);
            if (it == fnOf.end()) throw TNotCompiled{};
            site.fn = it->second;
            in.op = Op::CallUser;
        } else {
            site.bin = f;
            if (auto* b = dynamic_cast<TFunctionBin*>(f); b && b->fast) site.fast = &b->fast;
        }
        in.a = static_cast<int>(vm.sites.size());
        const int result = site.result;
        vm.sites.push_back(std::move(site));
        emit(in);
        return result;
    }

    TVm& vm;
    TProgram& prog;
    std::unordered_map<const TDeclaration*, int> slotOf;
    std::unordered_map<const TFunctionCode*, int> fnOf;
    // Per variable slot: made for certain wherever the code being compiled runs (a parameter, or a
    // declaration of the same scope that always runs before it).
    std::vector<std::uint8_t> known;
};

}  // namespace

TCompiledEngine* UseCompiledEngine(TProgram& prog) {
    auto vm = std::make_unique<TVm>(prog);
    try {
        TCompiler(*vm).compile();
    } catch (const TNotCompiled&) {
        return nullptr;
    }
    TVm* raw = vm.get();
    prog.setEngine(std::move(vm));
    return raw;
}

}  // namespace vexo
