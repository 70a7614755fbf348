// Small helpers that build program trees by hand and record what the engine reports.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "uVexoCode.h"

namespace vexo::testing {

// The text is handed over as the constant's value and is not checked against the type, so both
// must fit, as in C("true", TType::bool_).
inline std::unique_ptr<TExpression> C(const std::string& text, TType t) { return std::make_unique<TConstant>(text, t); }
inline std::unique_ptr<TExpression> I(int v) { return C(std::to_string(v), TType::int_); }

// Set `ref` when the variable is an argument for a reference parameter, so that the callee's
// change can be written back to it.
inline std::unique_ptr<TExpression> V(TDeclaration* d, bool ref = false) {
    auto v = std::make_unique<TVarValue>(d);
    v->setIsReference(ref);
    return v;
}

// The caller picks the node class as well as the operator text, for example B<TOpMath>("+", ...)
// or B<TOpRelation>(">", ...). The new node takes over both operands.
template <class Op>
std::unique_ptr<TExpression> B(const char* op, std::unique_ptr<TExpression> a, std::unique_ptr<TExpression> b) {
    auto o = std::make_unique<Op>(op);
    o->setFirstOperand(std::move(a));
    o->setSecondOperand(std::move(b));
    return o;
}

// Returns the concrete type so that the result fits CallStmt and also converts to an operand. The
// fold adds the arguments from left to right, which keeps them in parameter order.
template <class... Args>
std::unique_ptr<TFunctionValue> Call(TFunction* f, Args&&... args) {
    auto v = std::make_unique<TFunctionValue>(f);
    (v->ExpressionList().Add(std::forward<Args>(args)), ...);
    return v;
}

// Records the engine's events.
struct Recorder {
    std::vector<int> lines;
    std::vector<std::string> errors;  // "line: message"
    int stateChanges = 0;
    // The handlers capture `this`, so the recorder must stay alive and in place for as long as the
    // program can report events.
    void attach(TProgram& p) {
        p.OnLineNumber = [this](TProgram*, int l) { lines.push_back(l); };
        p.OnCodeError = [this](TProgram*, int l, const std::string& m) { errors.push_back(std::to_string(l) + ": " + m); };
        p.OnStateChanged = [this](TProgram*) { ++stateChanges; };
    }
};

// Statement builders: each adds to `block` and sets the line.
inline TDeclaration* Declare(TCode& scope, TCodeBlock& block, TType t, const std::string& name, int line,
                             std::unique_ptr<TExpression> init = nullptr) {
    auto d = std::make_unique<TDeclaration>(t, name);
    TDeclaration* raw = d.get();
    // The scope gets only the raw pointer; the block becomes the owner further down. The pointer
    // stays valid because moving a unique_ptr does not move its object.
    scope.AddDeclaration(raw);
    if (init) {
        auto a = std::make_unique<TAssignment>();
        a->setDeclaration(raw);
        a->setExpression(std::move(init));
        d->setAssignment(std::move(a));
    }
    block.Add(std::move(d));
    raw->setLineNumber(line);
    return raw;
}

inline TAssignment* Assign(TCodeBlock& block, TDeclaration* target, std::unique_ptr<TExpression> e, int line) {
    auto a = std::make_unique<TAssignment>();
    TAssignment* raw = a.get();
    a->setDeclaration(target);
    a->setExpression(std::move(e));
    block.Add(std::move(a));
    raw->setLineNumber(line);
    return raw;
}

// The loop starts with an empty body. Fill it through CodeBlock() of the returned pointer, which
// `block` owns.
inline TLoop* Loop(TCodeBlock& block, std::unique_ptr<TExpression> cond, int line) {
    auto l = std::make_unique<TLoop>();
    TLoop* raw = l.get();
    l->setExpression(std::move(cond));
    block.Add(std::move(l));
    raw->setLineNumber(line);
    return raw;
}

// Both branches start empty and are filled through IfCodeBlock() and ElseCodeBlock().
inline TConditional* If(TCodeBlock& block, std::unique_ptr<TExpression> cond, int line) {
    auto c = std::make_unique<TConditional>();
    TConditional* raw = c.get();
    c->setExpression(std::move(cond));
    block.Add(std::move(c));
    raw->setLineNumber(line);
    return raw;
}

inline TFunctionCall* CallStmt(TCodeBlock& block, std::unique_ptr<TFunctionValue> v, int line) {
    auto c = std::make_unique<TFunctionCall>();
    TFunctionCall* raw = c.get();
    c->setFunctionValue(std::move(v));
    block.Add(std::move(c));
    raw->setLineNumber(line);
    return raw;
}

// A user function with parameters given as (type, name, isReference).
struct Param { TType t; std::string name; bool ref = false; };
inline TFunctionCode* UserFunction(TProgram& prog, const std::string& name, TType ret, std::vector<Param> params) {
    auto f = std::make_unique<TFunctionCode>();
    f->setName(name);
    f->setReturnType(ret);
    for (const auto& p : params) {
        auto d = std::make_unique<TDeclaration>(p.t, p.name);
        d->setIsReference(p.ref);
        // Ties the parameter to the function's own body.
        d->Parent = f->CodeBlock();
        f->Parameter().Add(std::move(d));
    }
    // The cast is valid because the object was created as a TFunctionCode above.
    return static_cast<TFunctionCode*>(prog.AddFunction(std::move(f)));
}

// Counts the successful steps only, not the final Next() that returns false. The limit keeps an
// endless program from hanging the test; a result equal to it means the end was not seen.
inline int RunToEnd(TProgram& p, int limit = 10000) {
    p.Run();
    int steps = 0;
    while (steps < limit && p.Next()) ++steps;
    return steps;
}

inline std::string VarValue(TCode& scope, const std::string& name) {
    TVariable* v = scope.VarList().Find(name);
    return v ? v->Value() : "<none>";
}

}  // namespace vexo::testing
