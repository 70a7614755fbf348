// The VexoCode program tree and its stepping interpreter: one statement per call of TProgram::Next.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "uVcTypes.h"
#include "uVexoOps.h"

namespace vexo {

// Root of every tree object, so that owner links of mixed kinds can be asked what they are.
class TObject {
public:
    virtual ~TObject() = default;
};

using TStringList = std::vector<std::string>;

class TCode;
class TCodeBlock;
class TStatement;
class TProgram;
class TDeclaration;
class TAssignment;
class TExpression;
class TFunction;
class TFunctionCall;

enum class TProgramState : std::uint8_t { unknown = 0, running = 1, finished = 2 };

// Happenings of a run that a debugger can halt on: the game world's, reported by the sandbox, and
// a watched variable's value, reported by the engine.
enum class TRunEvent : std::uint8_t {
    rowDeleted,
    pointsChanged,
    rowsChanged,
    levelChanged,
    stoneLanded,
    stoneNew,
    keyDelivered,
    valueChanged,
};
inline constexpr int RunEventCount = 8;
// The names `vexo run --stop-on` takes ("wert" with ":NAME"), and the captions the window shows
// ("Wert von NAME ändert sich" with the name put in).
std::string_view RunEventName(TRunEvent e);
std::string RunEventCaption(TRunEvent e, const std::string& detail);
// The event of a name; false for an unknown one.
bool RunEventFromName(std::string_view name, TRunEvent& e);

// One row of the variable view: a live variable's name and value text.
struct TVarView {
    std::string name;
    std::string value;
};

// Runs a parsed program in place of the tree walker (see TProgram::setEngine). It reports through
// the program's callbacks, Error and stop, exactly as the statements of the tree do, step for step.
class TEngine {
public:
    virtual ~TEngine() = default;
    // Sets up a fresh run from the first statement.
    virtual void Start() = 0;
    // One step, with the meaning of TProgram::Next.
    virtual bool Next() = 0;
    // Up to `count` steps, as many calls of Next would run them. `done` counts the steps begun (so
    // that after a fault it includes the faulting one); `going` becomes false after the step that
    // ends the program. Interrupt ends the steps after the current one.
    virtual void NextSteps(long long count, long long& done, bool& going) {
        going = true;
        interrupted = false;
        while (going && done < count && !interrupted) {
            ++done;
            going = Next();
        }
    }
    void Interrupt() { interrupted = true; }
    // The line of the statement the next step executes, or -1.
    virtual int CurrentLine() const = 0;
    // Releases every variable; true when the program had run to its end.
    virtual bool Finish() = 0;
    // The live variables: the program's first, then each function's, in the order they came to be.
    virtual void Variables(std::vector<TVarView>& out) const = 0;

protected:
    bool interrupted = false;
};

// ---- variables ------------------------------------------------------------------------------

class TVariable {
public:
    explicit TVariable(const TDeclaration& d);
    // Makes the object a fresh variable of the declaration (objects are reused between activations).
    void reset(const TDeclaration& d);
    const std::string& Name() const { return iName; }
    const std::string& Value() const { return iValue.text(); }
    const TValue& TypedValue() const { return iValue; }
    TValue& ValueRef() { return iValue; }
    void setValue(std::string_view v) { iValue.assign(v); }
    TType ValueType() const { return iValueType; }

private:
    std::string iName;
    TValue iValue;
    TType iValueType;
};

// The live variables of one scope; owns them.
class TVarList {
public:
    int Count() const { return static_cast<int>(items.size()); }
    TVariable* GetVariable(int i) const { return items.at(static_cast<size_t>(i)).get(); }
    TVariable* Find(std::string_view name) const;
    TVariable* Add(std::unique_ptr<TVariable> v);
    // A new variable of the declaration, reusing an object released earlier.
    TVariable* Add(const TDeclaration& d);
    // Releases every variable; the objects are kept for the next activation.
    void Clear();

private:
    static constexpr size_t kIndexFrom = 16;
    std::vector<std::unique_ptr<TVariable>> items;
    std::vector<std::unique_ptr<TVariable>> spare;
    // Name to variable, kept once the list holds more than kIndexFrom variables (names are unique).
    std::unordered_map<std::string_view, TVariable*> index;
};

// A list of declarations: owning for a function's parameters, an index (not owning) for a scope.
class TDeclarationList {
public:
    explicit TDeclarationList(bool owns) : ownsItems(owns) {}
    bool OwnsItems() const { return ownsItems; }
    int Count() const { return static_cast<int>(items.size()); }
    TDeclaration* GetDeclaration(int i) const { return items.at(static_cast<size_t>(i)); }
    // Owning lists take ownership; an index only refers.
    void Add(std::unique_ptr<TDeclaration> d);
    void Add(TDeclaration* d);
    TDeclaration* Find(std::string_view name) const;
    // "(int a, b, string s)", or the empty text for an empty list.
    std::string Caption() const;

private:
    bool ownsItems;
    std::vector<TDeclaration*> items;
    std::vector<std::unique_ptr<TDeclaration>> storage;
};

// ---- scopes and blocks ------------------------------------------------------------------------

struct TTypInfo {
    TType t = TType::void_;
    bool isReference = false;
};

// A scope: the program or one function.
class TCode : public TObject {
public:
    TCode();
    ~TCode() override;

    TCodeBlock* CodeBlock() const { return iCodeBlock.get(); }
    TDeclarationList& Declarations() { return iDeclarations; }
    TVarList& VarList() { return iVarList; }

    virtual TDeclaration* FindDeclaration(std::string_view name);
    virtual bool FindFunction(std::string_view name, const std::vector<TTypInfo>& types, TFunction*& found) = 0;
    // Releases the scope's variables; every declaration linked to one of them loses its link.
    virtual void Finish();
    virtual bool FunctionExists(std::string_view name) = 0;
    virtual bool IdentifierExists(std::string_view name);

    void AddDeclaration(TDeclaration* d);
    TVariable* createVar(const TDeclaration& d);
    // Counts the releases of the scope's variables; a declaration's link is valid only within the
    // activation it was made in.
    std::uint32_t Generation() const { return iGeneration; }

    TCode* Parent = nullptr;

protected:
    std::unique_ptr<TCodeBlock> iCodeBlock;
    TDeclarationList iDeclarations{false};
    TVarList iVarList;
    std::uint32_t iGeneration = 0;
};

class TCodeBlock : public TObject {
public:
    TCodeBlock();
    ~TCodeBlock() override;

    int Count() const { return static_cast<int>(items.size()); }
    TStatement* GetStatement(int i) const { return items.at(static_cast<size_t>(i)).get(); }
    void SetStatement(int i, std::unique_ptr<TStatement> s);
    // Appends the statement, makes this block its parent and returns its index.
    int Add(std::unique_ptr<TStatement> s);
    void Init();
    // Executes the statement at CurInd; false when the block was already exhausted.
    bool Next();
    int CurInd() const { return iCurInd; }
    void setCurInd(int i) { iCurInd = i; }
    // Every expression of this block and the blocks and called user functions below it.
    std::vector<TExpression*> Expressions() const;

    TObject* Parent = nullptr;

private:
    friend class TProgram;
    std::vector<std::unique_ptr<TStatement>> items;
    int iCurInd = 0;
    // The program's init epoch in which the statements were last initialised (see AddCodeBlock).
    std::uint32_t initedEpoch = 0;
};

class TStatement : public TObject {
public:
    int LineNumber() const { return iLineNumber; }
    virtual void setLineNumber(int line) { iLineNumber = line; }
    // True: finished. False: to be executed again in a later step.
    virtual bool Execute() { return true; }
    // Drops run-time state; called whenever the statement's block is pushed.
    virtual void Init() {}
    bool GetCode(TCode*& code) const;
    bool GetProgram(TProgram*& prog) const;

    TCodeBlock* Parent = nullptr;

protected:
    friend class TCodeBlock;
    // Moves the blocks this statement owns into `out`, so that freeing it frees no block: blocks
    // nest 10,000 deep, too deep for nested destructors on a WebAssembly stack.
    virtual void releaseBlocks(std::vector<std::unique_ptr<TCodeBlock>>&) {}

    int iLineNumber = -1;

private:
    // The walk outward is answered once: a statement never changes its scope after it was placed.
    mutable TCode* cachedCode = nullptr;
    mutable TProgram* cachedProgram = nullptr;
};

class TFunctionList {
public:
    int Count() const { return static_cast<int>(items.size()); }
    TFunction* GetItems(int i) const { return items.at(static_cast<size_t>(i)).get(); }
    void Add(std::unique_ptr<TFunction> f);

private:
    std::vector<std::unique_ptr<TFunction>> items;
};

class TProgram : public TCode {
public:
    TProgram();
    ~TProgram() override;

    TFunctionList& FunctionList() { return iFunctionList; }
    // Adds the function and makes the program its parent; returns it.
    TFunction* AddFunction(std::unique_ptr<TFunction> f);
    void AddCodeBlock(TCodeBlock* block);

    void Run();
    bool Next();
    void Finish() override;
    void stop() { doStop = true; }
    // Makes a program that ended running again, for an engine put back to an earlier step of its
    // run (a history's snapshot): the stop request and the result of the end are gone.
    void Reopen() {
        doStop = false;
        iReturn.clear();
        setState(TProgramState::running);
    }
    bool stopRequested() const { return doStop; }
    // Hands the running of the program to `engine` (null: the tree's own statements run it). Set it
    // after the program is parsed and before Run.
    void setEngine(std::unique_ptr<TEngine> engine);
    TEngine* Engine() const { return iEngine.get(); }
    // The live variables in the order of the variable view.
    void Variables(std::vector<TVarView>& out);
    void Error(int line, const std::string& msg);
    void publishLineNumber(int line);

    TDeclaration* FindDeclaration(std::string_view name) override { return TCode::FindDeclaration(name); }
    bool FindFunction(std::string_view name, const std::vector<TTypInfo>& types, TFunction*& found) override;
    bool FunctionExists(std::string_view name) override;
    bool IdentifierExists(std::string_view name) override;

    std::string getHelp() const;
    bool getHelp(TStringList* functions, TStringList* comments) const;

    const std::string& Return() const { return iReturn; }
    // The line of the statement the next step executes (what OnLineNumber reported last), or -1.
    int CurrentLine() const { return currentLine(); }
    TProgramState State() const { return iState; }
    void setState(TProgramState s);
    const std::vector<TCodeBlock*>& BlockStack() const { return blockList; }

    std::function<void(TProgram* sender, int line, const std::string& msg)> OnCodeError;
    std::function<void(TProgram* sender, int ind)> OnLineNumber;
    std::function<void(TProgram* sender)> OnStateChanged;
    // The program is about to end (its end, `exit`, an error or a stop): the last moment its
    // variables can still be read.
    std::function<void(TProgram* sender)> OnEnding;
    // A run event happened in the statement under way (`detail`: the watched variable's name).
    std::function<void(TRunEvent event, const std::string& detail)> OnRunEvent;
    void RaiseRunEvent(TRunEvent event, const std::string& detail = std::string()) {
        if (OnRunEvent) OnRunEvent(event, detail);
    }

    // Logical source lines read by the parser; the engine never reads it.
    int StateCount = 0;

private:
    int currentLine() const;

    std::vector<TCodeBlock*> blockList;
    // Statements hold run-time state only while they are unfinished, and only a program that ends
    // with statements unfinished leaves any behind; each such end starts a new epoch, and a block
    // pushed in an epoch it was not yet initialised in is initialised in full.
    std::uint32_t initEpoch = 1;
    bool doStop = false;
    TFunctionList iFunctionList;
    std::string iReturn;
    TProgramState iState = TProgramState::unknown;
    std::unique_ptr<TEngine> iEngine;
};

// ---- statements -------------------------------------------------------------------------------

class TDeclaration : public TStatement {
public:
    explicit TDeclaration(TType t);
    TDeclaration(TType t, std::string name);
    ~TDeclaration() override;

    TAssignment* Assignment() const { return iAssignment.get(); }
    void setAssignment(std::unique_ptr<TAssignment> a);
    std::unique_ptr<TAssignment> takeAssignment();
    bool IsReference() const { return iIsReference; }
    void setIsReference(bool r) { iIsReference = r; }
    const std::string& Name() const { return iName; }
    void setName(std::string n) { iName = std::move(n); }
    TType ValueType() const { return iValueType; }
    void setValueType(TType t) { iValueType = t; }

    void setLineNumber(int line) override;
    bool Execute() override;
    void Init() override;

    // The variable made in the current activation of the scope; reports "Zugriffsverletzung" otherwise.
    bool getVariable(TVariable*& v) {
        v = linkedVariable();
        return v || reportMissingVariable();
    }
    // Without a report: the linked variable or null.
    TVariable* linkedVariable() const {
        return (variable && varScope->Generation() == varGeneration) ? variable : nullptr;
    }
    // Makes (or finds) the variable in `scope` and links it.
    TVariable* instantiate(TCode& scope);

private:
    bool reportMissingVariable();

    std::unique_ptr<TAssignment> iAssignment;
    bool iIsReference = false;
    std::string iName;
    TType iValueType;
    TVariable* variable = nullptr;
    TCode* varScope = nullptr;
    std::uint32_t varGeneration = 0;
};

class TAssignment : public TStatement {
public:
    TAssignment();
    ~TAssignment() override;

    TDeclaration* Declaration() const { return iDeclaration; }
    void setDeclaration(TDeclaration* d) { iDeclaration = d; }
    TExpression* Expression() const { return iExpression.get(); }
    void setExpression(std::unique_ptr<TExpression> e);
    bool isTypeMatch() const;

    void setLineNumber(int line) override;
    bool Execute() override;
    void Init() override;

private:
    TDeclaration* iDeclaration = nullptr;
    std::unique_ptr<TExpression> iExpression;
    std::string converted;
    // The expression's type, asked once.
    bool typeKnown = false;
    TType exprType = TType::void_;
};

class TMultiLiner : public TStatement {
public:
    TMultiLiner();
    ~TMultiLiner() override;
    TExpression* Expression() const { return iExpression.get(); }
    void setExpression(std::unique_ptr<TExpression> e);
    void setLineNumber(int line) override;
    void Init() override;

protected:
    std::unique_ptr<TExpression> iExpression;
};

class TLoop : public TMultiLiner {
public:
    TLoop();
    ~TLoop() override;
    TCodeBlock* CodeBlock() const { return iCodeBlock.get(); }
    bool Execute() override;

protected:
    void releaseBlocks(std::vector<std::unique_ptr<TCodeBlock>>& out) override;

private:
    std::unique_ptr<TCodeBlock> iCodeBlock;
};

class TConditional : public TMultiLiner {
public:
    TConditional();
    ~TConditional() override;
    TCodeBlock* ElseCodeBlock() const { return iElseCodeBlock.get(); }
    TCodeBlock* IfCodeBlock() const { return iIfCodeBlock.get(); }
    bool IsElseif() const { return iIsElseif; }
    void setIsElseif(bool b) { iIsElseif = b; }
    bool Execute() override;

protected:
    void releaseBlocks(std::vector<std::unique_ptr<TCodeBlock>>& out) override;

private:
    std::unique_ptr<TCodeBlock> iElseCodeBlock;
    std::unique_ptr<TCodeBlock> iIfCodeBlock;
    bool iIsElseif = false;
};

// The body of the built-in `exit`.
class TExitCall : public TStatement {
public:
    bool Execute() override;
};

// ---- expressions ------------------------------------------------------------------------------

// Expression trees are as deep as the longest chain of operators a source holds (25,000), deeper
// than a WebAssembly stack takes recursion: evaluating, typing, walking and freeing them go by
// work lists instead.

class TExpression;

// The levels of an expression evaluated by nested calls, which is quick; below them the evaluation
// goes on from a work list, so the stack it takes stays small at any depth.
inline constexpr int EvalNestedLevels = 48;

// One expression in the middle of its evaluation (see TExpression::evalStep).
struct TEvalFrame {
    TExpression* node;
    // How many levels below this one may still be evaluated by nested calls; 0: every operand
    // that is not a constant or variable goes back to the work list.
    int depth = 0;
    int phase = 0;
    const TValue* first = nullptr;
};

class TExpression : public TObject {
public:
    virtual TType Resulttype() const = 0;
    int LineNumber() const { return iLineNumber; }
    // Sets the line of this expression and of every expression below it, arguments included.
    void setLineNumber(int line);
    // The value text. The reference stays valid until this expression is evaluated again or the
    // variable it reads changes. `halted`: a user function's body was pushed, the value is not ready.
    virtual const TValue& getValue(bool& halted) = 0;
    // Drops the run-time state of this expression and of every expression below it.
    void Init();
    // This expression and, depth-first, the operands below it (not the arguments of calls).
    std::vector<TExpression*> IncludedExpressions();
    // Appends the operands below this expression, depth-first.
    void collectOperands(std::vector<TExpression*>& out);
    // Appends the expressions directly below this one: the operands, and with `withArguments` the
    // arguments of a call.
    virtual void appendChildren(std::vector<TExpression*>&, bool /*withArguments*/) {}

    // One step of the evaluation, which EvaluateTree drives: `operand` is the value of the operand
    // this step asked for last (null at the first step of an evaluation). Returns the next operand
    // to evaluate, or null with this expression's value in `out`. Operands that operandNow can
    // give are taken at once instead.
    virtual TExpression* evalStep(TEvalFrame& frame, const TValue* operand, const TValue*& out, bool& halted);

protected:
    friend class TEvaluator;
    friend void FreeExpressions(std::vector<std::unique_ptr<TExpression>>& pending);
    // The value of the operand `e` of the step at `frame`, read in place (constants, variables) or
    // evaluated by a nested call while the frame's depth allows; null when the step must hand `e`
    // to the work list. `halted` as getValue.
    static const TValue* operandNow(const TEvalFrame& frame, TExpression* e, bool& halted);
    // The value of `e` by a nested evaluation that may go `depth` levels further down.
    static const TValue& nestedValue(TExpression* e, int depth, bool& halted);
    // Goes on with the evaluation at `frame`, whose step asked for `next`, from the work list.
    static const TValue& finishByWorkList(TEvalFrame& frame, TExpression* next, bool& halted);
    // The getValue of the composite expressions: the steps of `Op` from the top.
    template <class Op>
    static const TValue& evaluateTop(Op* op, bool& halted);
    // Drops this expression's own run-time state.
    virtual void resetSelf() { chached = false; }
    // Moves the expressions this one owns into `out`, so that freeing it frees nothing below.
    virtual void releaseChildren(std::vector<std::unique_ptr<TExpression>>&) {}

    int iLineNumber = -1;
    bool chached = false;

public:
    // What kind of leaf this is, so that operations read constants and variables without a call.
    enum class Leaf : std::uint8_t { none, constant, variable };
    Leaf leaf = Leaf::none;
};

// The value an evaluation that halted gives back (and what it stands for is never read).
const TValue& EmptyValue();

// Evaluates an expression tree of any depth (the getValue of composite expressions): the first
// levels by short recursion, which is quick, everything below them from a work list. Re-entrant.
const TValue& EvaluateTree(TExpression* root, bool& halted);
// Frees the expressions and everything below them with a work list instead of nested destructors.
void FreeExpressions(std::vector<std::unique_ptr<TExpression>>& pending);

class TExpressionList {
public:
    TExpressionList() = default;
    TExpressionList(TExpressionList&&) = default;
    TExpressionList& operator=(TExpressionList&&) = default;
    ~TExpressionList();
    int Count() const { return static_cast<int>(items.size()); }
    TExpression* GetExpression(int i) const { return items.at(static_cast<size_t>(i)).get(); }
    void SetExpression(int i, std::unique_ptr<TExpression> e) { items.at(static_cast<size_t>(i)) = std::move(e); }
    void Add(std::unique_ptr<TExpression> e) { items.push_back(std::move(e)); }
    // Moves every expression into `out`, leaving the list empty.
    void releaseAll(std::vector<std::unique_ptr<TExpression>>& out);

private:
    std::vector<std::unique_ptr<TExpression>> items;
};

class TConstant : public TExpression {
public:
    TConstant(std::string value, TType t);
    TType Resulttype() const override { return iType; }
    const std::string& Value() const { return iValue.text(); }
    const TValue& TypedValue() const { return iValue; }
    const TValue& getValue(bool& halted) override;

private:
    TType iType;
    TValue iValue;
};

class TVarValue : public TExpression {
public:
    explicit TVarValue(TDeclaration* declaration);
    TDeclaration* Declaration() const { return iDeclaration; }
    bool IsReference() const { return iIsReference; }
    void setIsReference(bool r) { iIsReference = r; }
    TType Resulttype() const override;
    const TValue& getValue(bool& halted) override;

private:
    TDeclaration* iDeclaration;
    bool iIsReference = false;
};

class TOperation : public TExpression {
public:
    ~TOperation() override;
    TExpression* FirstOperand() const { return iFirstOperand.get(); }
    void setFirstOperand(std::unique_ptr<TExpression> e) {
        iFirstOperand = std::move(e);
        typesKnown = false;
    }
    virtual bool isTypeMatch() const = 0;
    void appendChildren(std::vector<TExpression*>& out, bool withArguments) override;

protected:
    // The operands' result types: fixed once the tree is built, so asked only once.
    TType firstType() const { cacheTypes(); return t1; }
    TType secondType() const { cacheTypes(); return t2; }
    // Types this operation and every one below it whose types are not known yet, the lowest first.
    void cacheTypes() const {
        if (!typesKnown) cacheTypesBelow();
    }
    void cacheTypesBelow() const;
    virtual const TExpression* secondOperandPtr() const { return nullptr; }
    void releaseChildren(std::vector<std::unique_ptr<TExpression>>& out) override;

    std::unique_ptr<TExpression> iFirstOperand;
    mutable bool typesKnown = false;
    // The second operand holds no call: it cannot halt and cannot change any variable.
    mutable bool secondPure = false;
    // A call stands somewhere among this operation's operands (not counting calls' arguments).
    mutable bool holdsCall = false;
    mutable TType t1 = TType::void_, t2 = TType::void_;

private:
    void cacheOwnTypes() const;
};

class TOpUnary : public TOperation {};

class TOpNot : public TOpUnary {
public:
    TType Resulttype() const override { return TType::bool_; }
    bool isTypeMatch() const override;

    const TValue& getValue(bool& halted) override;
    TExpression* evalStep(TEvalFrame& frame, const TValue* operand, const TValue*& out, bool& halted) override;

protected:
};

class TOpBianry : public TOperation {
public:
    explicit TOpBianry(std::string_view op);
    ~TOpBianry() override;
    TExpression* SecondOperand() const { return iSecondOperand.get(); }
    void setSecondOperand(std::unique_ptr<TExpression> e) {
        iSecondOperand = std::move(e);
        typesKnown = false;
    }
    const std::string& operat() const { return op; }
    TOpCode Code() const { return code; }
    bool isTypeMatch() const override;
    void appendChildren(std::vector<TExpression*>& out, bool withArguments) override;

protected:
    const TExpression* secondOperandPtr() const override { return iSecondOperand.get(); }
    void releaseChildren(std::vector<std::unique_ptr<TExpression>>& out) override;
    // The steps of an operator that evaluates both operands: the first operand, or its value cached
    // by an attempt that halted later, then the second. Returns the operand to evaluate next, or
    // null when both values are in `frame.first` and `second`.
    TExpression* bothOperands(TEvalFrame& frame, const TValue* operand, TValue& cache, const TValue*& second,
                              bool& halted);
    void takeFirst(TEvalFrame& frame, const TValue* value, TValue& cache);
    std::unique_ptr<TExpression> iSecondOperand;
    std::string op;
    // The operator decoded once, so evaluation compares no texts.
    TOpCode code;
    TValue result;
};

class TOpBool : public TOpBianry {
public:
    using TOpBianry::TOpBianry;
    TType Resulttype() const override { return TType::bool_; }
    bool isTypeMatch() const override;

    const TValue& getValue(bool& halted) override;
    TExpression* evalStep(TEvalFrame& frame, const TValue* operand, const TValue*& out, bool& halted) override;

protected:

private:
    bool v1 = false;
};

class TOpMath : public TOpBianry {
public:
    using TOpBianry::TOpBianry;
    TType Resulttype() const override;
    bool isTypeMatch() const override;

    const TValue& getValue(bool& halted) override;
    TExpression* evalStep(TEvalFrame& frame, const TValue* operand, const TValue*& out, bool& halted) override;

protected:

private:
    TType resultType(TType a, TType b) const;
    TValue v1;
    ops::TOpScratch scratch;
};

class TOpRelation : public TOpBianry {
public:
    using TOpBianry::TOpBianry;
    TType Resulttype() const override { return TType::bool_; }

    const TValue& getValue(bool& halted) override;
    TExpression* evalStep(TEvalFrame& frame, const TValue* operand, const TValue*& out, bool& halted) override;

protected:

private:
    TValue v;
    ops::TOpScratch scratch;
};

// "Ungültige Typumwandlung <where> von <from> nach <to> für den Wert = <value>".
std::string ConversionError(const char* where, TType from, TType to, const std::string& value);

// Evaluates an operand; constants and variables are read in place.
inline const TValue& EvalOperand(TExpression* e, bool& halted) {
    if (e->leaf == TExpression::Leaf::constant) {
        halted = false;
        return static_cast<TConstant*>(e)->TypedValue();
    }
    if (e->leaf == TExpression::Leaf::variable) {
        TDeclaration* d = static_cast<TVarValue*>(e)->Declaration();
        if (TVariable* v = d ? d->linkedVariable() : nullptr) {
            halted = false;
            return v->TypedValue();
        }
    }
    return e->getValue(halted);
}

template <class Op>
const TValue& TExpression::evaluateTop(Op* op, bool& halted) {
    halted = false;
    TEvalFrame frame{op, EvalNestedLevels};
    const TValue* out = nullptr;
    // The step of the class itself, called directly; with levels to spare it hands no operand back.
    TExpression* next = op->Op::evalStep(frame, nullptr, out, halted);
    if (next && !halted) return finishByWorkList(frame, next, halted);
    return halted ? EmptyValue() : *out;
}

[[gnu::always_inline]] inline const TValue* TExpression::operandNow(const TEvalFrame& frame, TExpression* e, bool& halted) {
    if (e->leaf != Leaf::none) return &EvalOperand(e, halted);
    if (frame.depth > 0) return &nestedValue(e, frame.depth - 1, halted);
    return nullptr;  // constants and variables never halt, so neither does a step that gets null here
}

// ---- functions --------------------------------------------------------------------------------

// The callback through which a built-in runs: name and argument value texts in, result out.
// It may replace entries of `params` to pass values back to reference arguments.
using TFunctionBinCall = std::function<std::string(const std::string& name, TStringList& params)>;

class TFunction : public TCode {
public:
    TFunction();
    ~TFunction() override;

    const std::string& Comment() const { return iComment; }
    void setComment(std::string c) { iComment = std::move(c); }
    const std::string& MinVersion() const { return iMinVersion; }
    void setMinVersion(std::string v) { iMinVersion = std::move(v); }
    const std::string& Name() const { return iName; }
    void setName(std::string n) { iName = std::move(n); }
    TDeclarationList& Parameter() { return iParameter; }
    const TDeclarationList& Parameter() const { return iParameter; }
    TDeclaration* Return() const { return iReturn.get(); }
    TType ReturnType() const;
    void setReturnType(TType t);

    TDeclaration* FindDeclaration(std::string_view name) override;
    bool FindFunction(std::string_view name, const std::vector<TTypInfo>& types, TFunction*& found) override;
    bool FunctionExists(std::string_view name) override;
    bool IdentifierExists(std::string_view name) override;

    virtual std::string Execute(TStringList& params, bool& halted);
    // The same call on values that keep their readings; `params` passes reference values back.
    virtual void ExecuteValues(std::vector<TValue>& params, bool& halted, TValue& result);
    // The program this function was added to (its parent), or null.
    TProgram* OwnerProgram() const;
    // "name(int a, b): int": the signature shown by help and completion.
    std::string Caption() const;
    bool Match(std::string_view name, const std::vector<TTypInfo>& types, bool allowConversion) const;

protected:
    // Reports a wrong number of argument values, as every call does first.
    void checkParamCount(size_t count);

private:
    friend class TProgram;
    TProgram* iProgram = nullptr;
    // The argument texts handed to a built-in, kept so that a call does not allocate.
    TStringList textScratch;
    std::string iComment;
    std::string iMinVersion;
    std::string iName;
    TDeclarationList iParameter{true};
    std::unique_ptr<TDeclaration> iReturn;
};

// What a built-in's shortcut gives back: nothing (the empty text), an int, a bool or a key.
struct TBinResult {
    enum Kind : std::uint8_t { none, int_, bool_, key } kind = none;
    std::int32_t value = 0;
};
// A built-in's shortcut on numbers: the same effect and result as its call on texts, taken where
// the arguments allow it; false (having done nothing) where they do not. The arguments are ints,
// the numbers their canonical texts are.
using TFunctionBinFast = std::function<bool(const std::int32_t* args, int argc, TBinResult& result)>;

class TFunctionBin : public TFunction {
public:
    std::string Execute(TStringList& params, bool& halted) override;
    TFunctionBinCall call;
    TFunctionBinFast fast;
};

class TFunctionCode : public TFunction {
public:
    std::string Execute(TStringList& params, bool& halted) override;
    void ExecuteValues(std::vector<TValue>& params, bool& halted, TValue& result) override;
    void Finish() override;
    // True while an activation's body is on the block stack or has just run.
    bool isStarted() const { return started; }

private:
    bool started = false;
};

class TFunctionValue : public TExpression {
public:
    explicit TFunctionValue(TFunction* func);
    ~TFunctionValue() override;

    TFunctionCall* Caller() const { return iCaller; }
    void setCaller(TFunctionCall* c) { iCaller = c; }
    TExpressionList& ExpressionList() { return iExpressionList; }
    TFunction* FunctionRef() const { return iFunction; }
    TType Resulttype() const override;
    const TValue& getValue(bool& halted) override;
    TExpression* evalStep(TEvalFrame& frame, const TValue* operand, const TValue*& out, bool& halted) override;
    void appendChildren(std::vector<TExpression*>& out, bool withArguments) override;

protected:
    void resetSelf() override;
    void releaseChildren(std::vector<std::unique_ptr<TExpression>>& out) override;

private:
    TProgram* callerProgram() const;
    // Takes the value of the next argument, converted to its parameter's type.
    void acceptArgument(const TValue& value);
    // Calls the function with the arguments gathered; `halted` when a user function's body was pushed.
    void call(bool& halted);

    TFunctionCall* iCaller = nullptr;
    TExpressionList iExpressionList;
    void prepare();

    TFunction* iFunction;
    // The argument values evaluated so far in the current call.
    std::vector<TValue> paramStack;
    // This node started the function's running activation (and so is the one to complete it).
    bool activationOwner = false;
    TValue result;
    // Looked up once: the user function called (null for a built-in) and the reference arguments.
    bool prepared = false;
    TFunctionCode* codeFunction = nullptr;
    std::vector<std::pair<int, TVarValue*>> refArgs;
    std::string scratch;
};

class TFunctionCall : public TStatement {
public:
    TFunctionCall();
    ~TFunctionCall() override;
    TFunctionValue* FunctionValue() const { return iFunctionValue.get(); }
    void setFunctionValue(std::unique_ptr<TFunctionValue> v);
    void setLineNumber(int line) override;
    bool Execute() override;
    void Init() override;

private:
    std::unique_ptr<TFunctionValue> iFunctionValue;
};

}  // namespace vexo
