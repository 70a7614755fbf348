// Scopes, blocks, the stepping engine and the statements that make variables and steer the flow.
#include "uVexoCode.h"

namespace vexo {

namespace {
const std::string emptyText;
}

// ---- run events -------------------------------------------------------------------------------

namespace {
// One row per run event: `name` is the key that RunEventFromName looks up, `caption` is the German
// text shown to the user.
struct TRunEventText {
    std::string_view name, caption;
};
// The rows are indexed with the numeric value of TRunEvent, so their order must follow the enum.
// Moving a row would silently give events the wrong name and caption.
constexpr TRunEventText runEventTexts[RunEventCount] = {
    {"reihe", "Reihe gelöscht"},      {"punkte", "Punkte geändert"},    {"reihen", "Reihen geändert"},
    {"level", "Level geändert"},      {"gelandet", "Stein gelandet"},   {"neuer-stein", "Neuer Stein"},
    {"taste", "Taste übergeben"},     {"wert", "Wert von "},
};
}  // namespace

std::string_view RunEventName(TRunEvent e) { return runEventTexts[static_cast<int>(e)].name; }

// `detail` is used for valueChanged alone, where it stands in the middle of the sentence: "x"
// gives "Wert von x ändert sich". For other events it is ignored and the table caption is
// returned.
std::string RunEventCaption(TRunEvent e, const std::string& detail) {
    if (e == TRunEvent::valueChanged) return "Wert von " + detail + " ändert sich";
    return std::string(runEventTexts[static_cast<int>(e)].caption);
}

// Exact, case-sensitive match; `e` keeps its old value when the name is unknown.
bool RunEventFromName(std::string_view name, TRunEvent& e) {
    for (int i = 0; i < RunEventCount; ++i)
        if (runEventTexts[i].name == name) {
            e = static_cast<TRunEvent>(i);
            return true;
        }
    return false;
}

// ---- variables ------------------------------------------------------------------------------

TVariable::TVariable(const TDeclaration& d) : iName(d.Name()), iValueType(d.ValueType()) {}

// Makes a recycled variable look freshly built from `d`. The name is copied only if it differs,
// which the order kept by TVarList::Clear makes rare when the same scope runs again.
void TVariable::reset(const TDeclaration& d) {
    if (iName != d.Name()) iName.assign(d.Name());
    iValueType = d.ValueType();
    iValue.clear();
}

// An index that is not empty covers every variable of the list, so a miss there is final. Short
// lists have no index and are scanned.
TVariable* TVarList::Find(std::string_view name) const {
    if (!index.empty()) {
        auto it = index.find(name);
        return it == index.end() ? nullptr : it->second;
    }
    for (const auto& v : items)
        if (v->Name() == name) return v.get();
    return nullptr;
}

// The returned pointer stays valid while the list grows, because the vector moves only the owning
// pointers and not the variables themselves.
TVariable* TVarList::Add(std::unique_ptr<TVariable> v) {
    items.push_back(std::move(v));
    TVariable* added = items.back().get();
    // A scope with many variables gets an index, so that declaring them stays linear.
    if (!index.empty()) {
        index.emplace(added->Name(), added);
    } else if (items.size() > kIndexFrom) {
        // Reached once per activation, when the count first exceeds kIndexFrom: all variables so
        // far, including the new one, are indexed together. Later additions enter one at a time.
        for (const auto& item : items) index.emplace(item->Name(), item.get());
    }
    return added;
}

// Prefers an object left over from an earlier activation to a new allocation; reset() removes its
// old name, type and value.
TVariable* TVarList::Add(const TDeclaration& d) {
    if (spare.empty()) return Add(std::make_unique<TVariable>(d));
    std::unique_ptr<TVariable> v = std::move(spare.back());
    spare.pop_back();
    v->reset(d);
    return Add(std::move(v));
}

// Ends the activation without freeing the variables. With a, b, c declared in that order, `spare`
// receives c, b, a, and the next Add takes a from its back. Old pointers still point to live
// objects, but these may soon serve another name, so links must be checked against the scope's
// generation.
void TVarList::Clear() {
    index.clear();
    // Kept in reverse, so that the next activation gets each object back under the same name.
    for (auto it = items.rbegin(); it != items.rend(); ++it) spare.push_back(std::move(*it));
    items.clear();
}

void TDeclarationList::Add(std::unique_ptr<TDeclaration> d) {
    // Whatever is handed over with its ownership is kept alive by the list.
    items.push_back(d.get());
    storage.push_back(std::move(d));
}

// Only borrows the declaration: the caller keeps ownership, and the object must outlive its use
// through this list.
void TDeclarationList::Add(TDeclaration* d) { items.push_back(d); }

TDeclaration* TDeclarationList::Find(std::string_view name) const {
    for (TDeclaration* d : items)
        if (d->Name() == name) return d;
    return nullptr;
}

// A type is written only where it differs from that of the previous entry. Declarations a and b of
// type T followed by c of type U give "(T a, b, U c)"; an empty list gives an empty text, not
// "()".
std::string TDeclarationList::Caption() const {
    if (items.empty()) return std::string();
    std::string s = "(";
    for (size_t i = 0; i < items.size(); ++i) {
        const TDeclaration* d = items[i];
        if (i > 0) s += ", ";
        if (i == 0 || d->ValueType() != items[i - 1]->ValueType()) {
            s += TypeName(d->ValueType());
            s += ' ';
        }
        s += d->Name();
    }
    s += ')';
    return s;
}

// ---- TCode ------------------------------------------------------------------------------------

TCode::TCode() : iCodeBlock(std::make_unique<TCodeBlock>()) { iCodeBlock->Parent = this; }

TCode::~TCode() = default;

// Searches from the inside out, so a declaration of this scope hides one of the same name further
// out. Null means that no enclosing scope knows the name.
TDeclaration* TCode::FindDeclaration(std::string_view name) {
    if (TDeclaration* d = iDeclarations.Find(name)) return d;
    return Parent ? Parent->FindDeclaration(name) : nullptr;
}

void TCode::Finish() {
    iVarList.Clear();
    ++iGeneration;  // every link made in the ending activation is now stale
}

// Looks at this scope alone, unlike FindDeclaration, so a name used further out does not count as
// taken.
bool TCode::IdentifierExists(std::string_view name) { return iDeclarations.Find(name) != nullptr; }

void TCode::AddDeclaration(TDeclaration* d) {
    iDeclarations.Add(d);
    // Gives the declaration a path to this scope through the main block, which GetCode can follow
    // even before the declaration is moved to its final place.
    d->Parent = iCodeBlock.get();
}

// A name already present in this activation yields the existing variable with its value untouched,
// so a declaration executed again in a loop body does not clear it.
TVariable* TCode::createVar(const TDeclaration& d) {
    if (TVariable* v = iVarList.Find(d.Name())) return v;
    return iVarList.Add(d);
}

// ---- TCodeBlock -------------------------------------------------------------------------------

TCodeBlock::TCodeBlock() = default;

TCodeBlock::~TCodeBlock() {
    // The blocks inside are taken out of their statements and freed from a work list; each one's
    // own blocks are taken out before it goes, so no destructor frees more than one level.
    std::vector<std::unique_ptr<TCodeBlock>> pending;
    for (auto& s : items) s->releaseBlocks(pending);
    while (!pending.empty()) {
        // The block is moved out of the vector before its own blocks are collected, because
        // releaseBlocks may append to `pending` and reallocate it.
        std::unique_ptr<TCodeBlock> b = std::move(pending.back());
        pending.pop_back();
        for (auto& s : b->items) s->releaseBlocks(pending);
    }
}

// Replaces and frees the statement at an existing position. An index out of range throws from
// at(); `s` must not be null.
void TCodeBlock::SetStatement(int i, std::unique_ptr<TStatement> s) {
    s->Parent = this;
    items.at(static_cast<size_t>(i)) = std::move(s);
}

int TCodeBlock::Add(std::unique_ptr<TStatement> s) {
    s->Parent = this;
    items.push_back(std::move(s));
    return static_cast<int>(items.size()) - 1;
}

// Prepares the statements of this level only. Blocks nested in loops and conditionals are
// initialised when AddCodeBlock enters them.
void TCodeBlock::Init() {
    iCurInd = 0;
    for (auto& s : items) s->Init();
}

// Does one step; false means the block is used up and nothing ran. A statement whose Execute
// returns false keeps the cursor, so it is executed again when control comes back to this block.
// Loops and halted expressions rely on that.
bool TCodeBlock::Next() {
    if (iCurInd >= static_cast<int>(items.size())) return false;
    if (items[static_cast<size_t>(iCurInd)]->Execute()) ++iCurInd;
    return true;
}

// ---- TStatement -------------------------------------------------------------------------------

bool TStatement::GetCode(TCode*& code) const {
    code = cachedCode;
    if (code) return true;
    // Climbs the Parent chain through blocks and statements until it meets a scope. An object of
    // any other kind, or the end of the chain, makes the lookup fail with `code` null.
    const TObject* o = Parent;
    while (o) {
        if (auto* c = dynamic_cast<const TCode*>(o)) {
            code = const_cast<TCode*>(c);
            // Cached only once the statement sits in its final block (a declaration is first
            // parked in its scope's main block and then moved into the block it stands in).
            if (dynamic_cast<const TCodeBlock*>(Parent) && Parent->Parent) cachedCode = code;
            return true;
        }
        if (auto* b = dynamic_cast<const TCodeBlock*>(o)) {
            o = b->Parent;
        } else if (auto* s = dynamic_cast<const TStatement*>(o)) {
            // An enclosing statement that knows its scope answers for everything nested in it, so
            // deep nesting costs no walk to the top.
            if (s->cachedCode) {
                code = s->cachedCode;
                if (dynamic_cast<const TCodeBlock*>(Parent) && Parent->Parent) cachedCode = code;
                return true;
            }
            o = s->Parent;
        } else {
            return false;
        }
    }
    return false;
}

bool TStatement::GetProgram(TProgram*& prog) const {
    prog = cachedProgram;
    if (prog) return true;
    TCode* code = nullptr;
    if (!GetCode(code)) return false;
    // The nearest scope may be a function, so the climb goes on through the enclosing scopes to
    // the first program. Only a success is cached; a failed lookup is tried again next time.
    while (code) {
        if (auto* p = dynamic_cast<TProgram*>(code)) {
            prog = p;
            cachedProgram = p;
            return true;
        }
        code = code->Parent;
    }
    return false;
}

// ---- TProgram ---------------------------------------------------------------------------------

void TFunctionList::Add(std::unique_ptr<TFunction> f) { items.push_back(std::move(f)); }

TProgram::TProgram() {
    // Every program starts with the built-in `exit`, whose body ends the program.
    auto ex = std::make_unique<TFunctionCode>();
    ex->setName("exit");
    ex->setReturnType(TType::void_);
    ex->setComment("Beendet das Programm.");
    ex->CodeBlock()->Add(std::make_unique<TExitCall>());
    AddFunction(std::move(ex));
}

TProgram::~TProgram() = default;

TFunction* TProgram::AddFunction(std::unique_ptr<TFunction> f) {
    // The Parent link lets statements in the function's body reach this program through
    // GetProgram, and lets name lookups continue in the program's scope.
    f->Parent = this;
    f->iProgram = this;
    TFunction* raw = f.get();
    iFunctionList.Add(std::move(f));
    return raw;
}

// Puts a block on top of the stack, so that it runs before the rest of the block below. A loop
// body entered 1000 times in one run is initialised once and then only has its cursor set back. A
// full Init is needed again after Finish has raised the epoch, since statements may have been left
// half done.
void TProgram::AddCodeBlock(TCodeBlock* block) {
    blockList.push_back(block);
    if (block->initedEpoch == initEpoch) {
        block->iCurInd = 0;  // its statements all finished since they were initialised
        return;
    }
    block->Init();
    block->initedEpoch = initEpoch;
}

void TProgram::setState(TProgramState s) {
    // The callback fires only on a real change, and after the new state is stored, so a handler
    // that asks for the state sees the new one.
    if (s == iState) return;
    iState = s;
    if (OnStateChanged) OnStateChanged(this);
}

void TProgram::setEngine(std::unique_ptr<TEngine> engine) {
    // The running program must end before the exchange, because Finish talks to the engine that
    // has been executing it.
    if (iState == TProgramState::running) Finish();
    iEngine = std::move(engine);
}

void TProgram::Variables(std::vector<TVarView>& out) {
    out.clear();
    if (iEngine) {
        iEngine->Variables(out);
        return;
    }
    auto add = [&](TVarList& vars) {
        for (int i = 0; i < vars.Count(); ++i) out.push_back({vars.GetVariable(i)->Name(), vars.GetVariable(i)->Value()});
    };
    add(iVarList);
    for (int i = 0; i < iFunctionList.Count(); ++i) add(iFunctionList.GetItems(i)->VarList());
}

// Starting while running first ends the old run, with its callbacks and clean-up. `doStop` and
// `iReturn` are reset after that, since Finish may have just filled in a return value. No
// statement is executed here, unless an engine's Start does so; the first line is merely
// announced.
void TProgram::Run() {
    if (iState == TProgramState::running) Finish();
    doStop = false;
    blockList.clear();
    iReturn.clear();
    if (iEngine) iEngine->Start();
    else AddCodeBlock(CodeBlock());
    setState(TProgramState::running);
    if (CodeBlock()->Count() > 0) publishLineNumber(CodeBlock()->GetStatement(0)->LineNumber());
}

// Searches from the innermost block outwards, passing over blocks that are used up and statements
// with a negative line number. Gives -1 when nothing is left to show.
int TProgram::currentLine() const {
    if (iEngine) return iEngine->CurrentLine();
    for (auto it = blockList.rbegin(); it != blockList.rend(); ++it) {
        TCodeBlock* b = *it;
        if (b->CurInd() < b->Count()) {
            int line = b->GetStatement(b->CurInd())->LineNumber();
            if (line >= 0) return line;
        }
    }
    return -1;
}

bool TProgram::Next() {
    if (iEngine) return iEngine->Next();
    while (!doStop && !blockList.empty()) {
        // A used-up block is popped and the one below tried in the same call, so leaving a block
        // does not cost a step. After a loop body this brings control back to the loop statement,
        // which tests its condition again.
        if (blockList.back()->Next()) break;
        blockList.pop_back();
    }
    // Also catches a stop requested by the statement that just ran. After the last statement the
    // block is still on the stack, so that call returns true and the following one finishes the
    // program.
    if (doStop || blockList.empty()) {
        Finish();
        return false;
    }
    // Finding the line walks the block stack, so it is skipped when nobody listens.
    publishLineNumber(OnLineNumber ? currentLine() : -1);
    return true;
}

void TProgram::Finish() {
    // Called before the variables are cleared, so a handler can still read their final values.
    if (OnEnding && iState == TProgramState::running) OnEnding(this);
    if (!blockList.empty()) ++initEpoch;  // ended with statements unfinished
    // Blocks left on the stack mean the run was cut short. Only a run that reached its end without
    // setting a result gets "0"; after a stop the result stays as it was.
    const bool ranToEnd = iEngine ? iEngine->Finish() : blockList.empty();
    TCode::Finish();
    if (ranToEnd && iReturn.empty()) iReturn.assign(1, '0');
    for (int i = 0; i < iFunctionList.Count(); ++i) iFunctionList.GetItems(i)->Finish();
    setState(TProgramState::finished);
}

// Only asks for the stop: the current statement still completes, and Next ends the run afterwards.
void TProgram::Error(int line, const std::string& msg) {
    doStop = true;
    if (OnCodeError) OnCodeError(this, line, msg);
}

void TProgram::publishLineNumber(int line) {
    if (OnLineNumber) OnLineNumber(this, line);
}

bool TProgram::FindFunction(std::string_view name, const std::vector<TTypInfo>& types, TFunction*& found) {
    found = nullptr;
    // All functions are tried with Match's last argument false before any is tried with true, so a
    // match of the first kind wins whatever the list order. The enclosing program is asked only
    // when both passes fail here.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < iFunctionList.Count(); ++i) {
            TFunction* f = iFunctionList.GetItems(i);
            if (f->Match(name, types, pass == 1)) {
                found = f;
                return true;
            }
        }
    }
    return Parent ? Parent->FindFunction(name, types, found) : false;
}

bool TProgram::FunctionExists(std::string_view name) {
    for (int i = 0; i < iFunctionList.Count(); ++i)
        if (iFunctionList.GetItems(i)->Name() == name) return true;
    return Parent ? Parent->FunctionExists(name) : false;
}

// Functions and variables share one set of names at this level. Unlike FunctionExists, enclosing
// programs are not consulted.
bool TProgram::IdentifierExists(std::string_view name) {
    for (int i = 0; i < iFunctionList.Count(); ++i)
        if (iFunctionList.GetItems(i)->Name() == name) return true;
    return iDeclarations.Find(name) != nullptr;
}

std::string TProgram::getHelp() const {
    std::string s;
    for (int i = 0; i < iFunctionList.Count(); ++i) {
        s += iFunctionList.GetItems(i)->Caption();
        s += '\n';
    }
    return s;
}

// Appends to both lists in step, so entry n of one belongs to entry n of the other if they started
// equally long. Neither list is cleared first.
bool TProgram::getHelp(TStringList* functions, TStringList* comments) const {
    if (!functions || !comments) return false;
    for (int i = 0; i < iFunctionList.Count(); ++i) {
        functions->push_back(iFunctionList.GetItems(i)->Caption());
        comments->push_back(iFunctionList.GetItems(i)->Comment());
    }
    return true;
}

// ---- TDeclaration -----------------------------------------------------------------------------

TDeclaration::TDeclaration(TType t) : iValueType(t) {}
TDeclaration::TDeclaration(TType t, std::string name) : iName(std::move(name)), iValueType(t) {}
TDeclaration::~TDeclaration() = default;

void TDeclaration::setAssignment(std::unique_ptr<TAssignment> a) { iAssignment = std::move(a); }
// Hands over ownership; afterwards Execute only creates the variable and assigns nothing.
std::unique_ptr<TAssignment> TDeclaration::takeAssignment() { return std::move(iAssignment); }

void TDeclaration::setLineNumber(int line) {
    TStatement::setLineNumber(line);
    if (iAssignment) iAssignment->setLineNumber(line);
}

void TDeclaration::Init() {
    if (iAssignment) iAssignment->Init();
}

TVariable* TDeclaration::instantiate(TCode& scope) {
    // Within one activation the name always leads to the same variable, so a live link is reused.
    if (varScope == &scope && variable && scope.Generation() == varGeneration) return variable;
    // Reached for another scope or a new activation. The generation has to be stored along with
    // the pointer, because Clear recycles variables and the address alone would not reveal a stale
    // link.
    variable = scope.createVar(*this);
    varScope = &scope;
    varGeneration = scope.Generation();
    return variable;
}

// The result is always false, so a caller can report the error and fail in one return statement.
bool TDeclaration::reportMissingVariable() {
    TProgram* prog = nullptr;
    if (GetProgram(prog))
        prog->Error(iLineNumber, "Zugriffsverletzung: Variable " + iName + " wurde nicht instanziert");
    return false;
}

bool TDeclaration::Execute() {
    TCode* code = nullptr;
    if (!GetCode(code)) {
        TProgram* prog = nullptr;
        if (GetProgram(prog)) prog->Error(iLineNumber, "Variable " + iName + " konnte nicht angelegt werden.");
        return false;
    }
    instantiate(*code);
    if (!iAssignment) return true;
    // The assignment is not an entry of the block, so it borrows this declaration's Parent to find
    // its scope and program. If it halts, the whole declaration is executed again, and instantiate
    // then returns the same variable.
    iAssignment->Parent = Parent;
    iAssignment->setLineNumber(iLineNumber);
    return iAssignment->Execute();
}

// ---- TAssignment ------------------------------------------------------------------------------

TAssignment::TAssignment() = default;
TAssignment::~TAssignment() = default;

void TAssignment::setExpression(std::unique_ptr<TExpression> e) {
    iExpression = std::move(e);
    // The remembered result type belonged to the previous expression and must be asked for anew.
    typeKnown = false;
}

// An incomplete assignment counts as matching, in line with Execute, which treats it as having
// nothing to do.
bool TAssignment::isTypeMatch() const {
    if (!iExpression || !iDeclaration) return true;
    TType et = iExpression->Resulttype();
    return et == iDeclaration->ValueType() || IsTypeCompatible(et, iDeclaration->ValueType());
}

void TAssignment::setLineNumber(int line) {
    TStatement::setLineNumber(line);
    if (iExpression) iExpression->setLineNumber(line);
}

void TAssignment::Init() {
    if (iExpression) iExpression->Init();
}

bool TAssignment::Execute() {
    if (!iExpression || !iDeclaration) return true;
    bool halted = false;
    const TValue& value = EvalOperand(iExpression.get(), halted);
    // Returning false keeps the block's cursor here, so the assignment is executed again once the
    // blocks above have run.
    if (halted) return false;
    TVariable* v = nullptr;
    if (!iDeclaration->getVariable(v)) return true;
    if (!typeKnown) {
        exprType = iExpression->Resulttype();
        typeKnown = true;
    }
    const TType et = exprType;
    const TType dt = iDeclaration->ValueType();
    if (et == dt) {
        // Copies the cached readings too, and a number not yet written as text stays unwritten.
        v->ValueRef().assign(value);
        return true;
    }
    // Conversion changes the text in place, so it works on a copy; `value` is only a reference and
    // may belong to another variable. The member buffer and the variable's old text change places
    // at the end, which lets later conversions reuse the memory.
    converted.assign(value.text());
    if (!ConvertValue(et, dt, converted)) {
        TProgram* prog = nullptr;
        if (GetProgram(prog))
            prog->Error(iLineNumber, ConversionError("in Zuweisung", et, dt, value.text()));
    }
    v->ValueRef().swapText(converted);
    return true;
}

std::string ConversionError(const char* where, TType from, TType to, const std::string& value) {
    return "Ungültige Typumwandlung " + std::string(where) + " von " + std::string(TypeName(from)) + " nach " +
           std::string(TypeName(to)) + " für den Wert = " + value;
}

// ---- loops and conditionals -------------------------------------------------------------------

TMultiLiner::TMultiLiner() = default;
TMultiLiner::~TMultiLiner() = default;

void TMultiLiner::setExpression(std::unique_ptr<TExpression> e) { iExpression = std::move(e); }

void TMultiLiner::setLineNumber(int line) {
    TStatement::setLineNumber(line);
    if (iExpression) iExpression->setLineNumber(line);
}

void TMultiLiner::Init() {
    if (iExpression) iExpression->Init();
}

TLoop::TLoop() : iCodeBlock(std::make_unique<TCodeBlock>()) { iCodeBlock->Parent = this; }
TLoop::~TLoop() = default;

// Leaves the loop without a body; meant for the work list in ~TCodeBlock, after which the loop
// must not be executed.
void TLoop::releaseBlocks(std::vector<std::unique_ptr<TCodeBlock>>& out) {
    if (iCodeBlock) out.push_back(std::move(iCodeBlock));
}

bool TLoop::Execute() {
    if (!iExpression) return true;
    bool halted = false;
    const bool cond = iExpression->getValue(halted).asBool();
    if (halted) return false;
    TProgram* prog = nullptr;
    if (cond && GetProgram(prog)) {
        prog->AddCodeBlock(iCodeBlock.get());
        // False although all went well: the cursor stays on the loop, so its condition is
        // evaluated again after the body is popped. With a condition that holds twice, Execute
        // returns false, false and then true.
        return false;
    }
    return true;
}

TConditional::TConditional()
    : iElseCodeBlock(std::make_unique<TCodeBlock>()), iIfCodeBlock(std::make_unique<TCodeBlock>()) {
    iElseCodeBlock->Parent = this;
    iIfCodeBlock->Parent = this;
}
TConditional::~TConditional() = default;

void TConditional::releaseBlocks(std::vector<std::unique_ptr<TCodeBlock>>& out) {
    if (iElseCodeBlock) out.push_back(std::move(iElseCodeBlock));
    if (iIfCodeBlock) out.push_back(std::move(iIfCodeBlock));
}

bool TConditional::Execute() {
    if (!iExpression) return true;
    bool halted = false;
    const bool cond = iExpression->getValue(halted).asBool();
    if (halted) return false;
    TCodeBlock* chosen = cond ? iIfCodeBlock.get() : iElseCodeBlock.get();
    TProgram* prog = nullptr;
    if (GetProgram(prog)) prog->AddCodeBlock(chosen);
    // True even though the chosen block has yet to run: it lies on top of the stack and goes
    // first, while the cursor below moves on, so the condition is tested just once.
    return true;
}

bool TExitCall::Execute() {
    TProgram* prog = nullptr;
    if (GetProgram(prog)) prog->stop();
    return true;
}

}  // namespace vexo
