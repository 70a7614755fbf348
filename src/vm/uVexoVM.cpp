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
#include <string>
#include <vector>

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
    std::vector<TValue> vals;
    std::vector<std::uint8_t> live;
    std::vector<std::vector<int>> order;  // per scope, the slots in the order they came to be
    std::vector<std::uint8_t> active;     // per function
    std::vector<std::uint64_t> entries;   // per function: calls started since the run began
    std::vector<TFrame> frames;
    int pc = 0;
    bool ended = false;

    std::size_t bytes() const {
        std::size_t n = sizeof(*this) + vals.capacity() * sizeof(TValue) + live.capacity() + active.capacity() +
                        frames.capacity() * sizeof(TFrame) + entries.capacity() * sizeof(std::uint64_t);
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

    void checkWatches();
    void addScope(int scope, std::vector<TVarView>& out) const;
    // An active call's `result`, parameters and locals, in the order they came to be.
    void addFunction(const TFunctionInfo& f, std::vector<TVarView>& out) const;

    TProgram& prog;
    const TVmImage img;
    TVmState st;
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
    for (std::size_t i = 0; i < img.slots.size(); ++i) {
        st.vals[i].clear();
        st.live[i] = 0;
    }
    for (auto& o : st.order) o.clear();
    for (auto& a : st.active) a = 0;
}

void TVm::Start() {
    st.vals = img.initial;
    st.live.assign(img.slots.size(), 0);
    st.order.assign(img.scopeOwner.size(), {});
    st.active.assign(img.fns.size(), 0);
    st.entries.assign(img.fns.size(), 0);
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
    prog.Error(img.slots[static_cast<std::size_t>(slot)].declLine,
               "Zugriffsverletzung: Variable " + img.slots[static_cast<std::size_t>(slot)].name + " wurde nicht instanziert");
}

void TVm::finishFunction(const TFunctionInfo& f) {
    for (int s : f.slots) {
        if (!st.live[static_cast<std::size_t>(s)]) continue;  // never made: empty already
        st.vals[static_cast<std::size_t>(s)].clear();
        st.live[static_cast<std::size_t>(s)] = 0;
    }
    st.order[static_cast<std::size_t>(f.scope)].clear();
    st.active[static_cast<std::size_t>(&f - img.fns.data())] = 0;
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
    const TCallSite& site = img.sites[static_cast<std::size_t>(siteIndex)];
    const TFunctionInfo& f = img.fns[static_cast<std::size_t>(site.fn)];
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
    ++st.entries[fi];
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
    const TCallSite& site = img.sites[static_cast<std::size_t>(frame.site)];
    const TFunctionInfo& f = img.fns[static_cast<std::size_t>(fnIndex)];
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
    const TInstr* const ops = img.code.data();
    int pc = st.pc;
    try {
        TValue* const v = st.vals.data();
        const std::uint8_t* const live = st.live.data();
        ++done;
        // Each instruction hands on to the next itself (threaded dispatch where the compiler has
        // label addresses, a switch elsewhere), so that the branch predictor sees each transition.
        // Both tables come from the opcode list: in the middle of a step, a boundary ends the step
        // (stepDone); a step starts with the boundary's own work (start_NAME), or, after a fault,
        // with the instruction that raised it.
#define VM_MID_Plain(name) op_##name
#define VM_MID_Result(name) op_##name
#define VM_MID_Statement(name) stepDone
#define VM_MID_BodyEnd(name) stepDone
#define VM_START_Plain(name) op_##name
#define VM_START_Result(name) op_##name
#define VM_START_Statement(name) start_##name
#define VM_START_BodyEnd(name) start_##name
#if defined(__GNUC__) && !defined(VEXO_VM_SWITCH)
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
#define VM_MID_CASE(name, kind, form) \
    case Op::name: goto VM_MID_##kind(name);
#define VM_START_CASE(name, kind, form) \
    case Op::name: goto VM_START_##kind(name);
#define VM_DISPATCH() goto dispatch
    stepStart:
        switch (ops[pc].op) { VEXO_VM_OPCODES(VM_START_CASE) }
    dispatch:
        switch (ops[pc].op) { VEXO_VM_OPCODES(VM_MID_CASE) }
        goto stepDone;  // not reached: every opcode has its case
#undef VM_MID_CASE
#undef VM_START_CASE
#endif
#undef VM_MID_Plain
#undef VM_MID_Result
#undef VM_MID_Statement
#undef VM_MID_BodyEnd
#undef VM_START_Plain
#undef VM_START_Result
#undef VM_START_Statement
#undef VM_START_BodyEnd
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
        // ---- the boundaries' work when a step starts at them ----
    start_End:
        st.pc = pc;
        st.ended = true;
        st.frames.clear();
        going = false;
        prog.Finish();
        return;
    start_Line:
        st.frames.back().curLine = ops[pc].a;
        VM_NEXT();
    start_Exit:
        prog.stop();
        VM_NEXT();
    start_Ret:
        pc = leaveCall(ops[pc].a);
        VM_DISPATCH();
        // ---- the instructions ----
        VM_CASE(Decl): {
            const TInstr& in = ops[pc];
            if (!live[in.a]) {
                st.live[static_cast<std::size_t>(in.a)] = 1;
                st.order[static_cast<std::size_t>(img.slots[static_cast<std::size_t>(in.a)].scope)].push_back(in.a);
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
            callBin(img.sites[static_cast<std::size_t>(ops[pc].a)]);
            VM_NEXT();
        }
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
    if (img.isVariable(slot) && !st.live[static_cast<std::size_t>(slot)]) return false;
    text = st.vals[static_cast<std::size_t>(slot)].text();
    return true;
}

void TVm::Watch(const std::vector<std::string>& names) {
    watches.clear();
    for (const std::string& name : names)
        for (std::size_t i = 0; i < img.slots.size(); ++i)
            if (img.slots[i].name == name)
                watches.push_back({static_cast<int>(i), st.live.empty() || !st.live[i] ? std::string() : st.vals[i].text()});
}

void TVm::checkWatches() {
    for (TWatch& w : watches) {
        const auto i = static_cast<std::size_t>(w.slot);
        const std::string& now = st.live[i] ? st.vals[i].text() : std::string();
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
