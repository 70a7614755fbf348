// The stepping engine: one statement per step, reported lines, states, Return, variable lifetime.
#include <gtest/gtest.h>

#include "TreeBuilder.h"

using namespace vexo;
using namespace vexo::testing;

namespace {

// int i = 0 (line 0); while (i < 2) (line 1) { i = i + 1 (line 2) }; exit() (line 4)
struct LoopProgram {
    TProgram prog;
    Recorder rec;
    TDeclaration* i;
    LoopProgram() {
        TCodeBlock& main = *prog.CodeBlock();
        i = Declare(prog, main, TType::int_, "i", 0, I(0));
        TLoop* loop = Loop(main, B<TOpRelation>("<", V(i), I(2)), 1);
        Assign(*loop->CodeBlock(), i, B<TOpMath>("+", V(i), I(1)), 2);
        CallStmt(main, Call(prog.FunctionList().GetItems(0)), 4);
        rec.attach(prog);
    }
};

}  // namespace

TEST(Engine, StepTableOfALoopAndExit) {
    LoopProgram p;
    p.prog.Run();
    EXPECT_EQ(p.rec.lines, std::vector<int>({0}));
    EXPECT_EQ(p.prog.State(), TProgramState::running);
    // Lines reported after Next 1..7, then Next 8 ends the program without a line.
    const int expected[] = {1, 2, 1, 2, 1, 4, 4};
    const size_t depth[] = {1, 2, 2, 2, 2, 1, 2};
    for (int step = 0; step < 7; ++step) {
        ASSERT_TRUE(p.prog.Next()) << step;
        EXPECT_EQ(p.rec.lines.back(), expected[step]) << step;
        EXPECT_EQ(p.prog.BlockStack().size(), depth[step]) << step;
    }
    EXPECT_EQ(VarValue(p.prog, "i"), "2");
    const size_t reported = p.rec.lines.size();
    EXPECT_FALSE(p.prog.Next());
    EXPECT_EQ(p.rec.lines.size(), reported);
    EXPECT_EQ(p.prog.State(), TProgramState::finished);
    EXPECT_EQ(p.prog.Return(), "");  // ended through exit
    EXPECT_EQ(p.prog.VarList().Count(), 0);
    EXPECT_TRUE(p.rec.errors.empty());
}

TEST(Engine, EmptyAndPlainPrograms) {
    TProgram empty;
    Recorder rec;
    rec.attach(empty);
    empty.Run();
    EXPECT_TRUE(rec.lines.empty());
    EXPECT_FALSE(empty.Next());
    EXPECT_EQ(empty.Return(), "0");
    EXPECT_EQ(empty.State(), TProgramState::finished);

    TProgram plain;
    Recorder r2;
    r2.attach(plain);
    for (int k = 0; k < 3; ++k) Declare(plain, *plain.CodeBlock(), TType::int_, "v" + std::to_string(k), k);
    plain.Run();
    EXPECT_TRUE(plain.Next());
    EXPECT_TRUE(plain.Next());
    EXPECT_TRUE(plain.Next());
    EXPECT_EQ(r2.lines, std::vector<int>({0, 1, 2, -1}));
    EXPECT_FALSE(plain.Next());
    EXPECT_EQ(plain.Return(), "0");

    TProgram never;  // Next before any Run
    EXPECT_FALSE(never.Next());
    EXPECT_EQ(never.Return(), "0");
    EXPECT_EQ(never.State(), TProgramState::finished);
}

TEST(Engine, StopErrorAndRestart) {
    LoopProgram p;
    p.prog.Run();
    p.prog.Next();
    p.prog.stop();
    EXPECT_FALSE(p.prog.Next());
    EXPECT_EQ(p.prog.Return(), "");
    EXPECT_EQ(p.prog.State(), TProgramState::finished);

    // Run while running: the old state is dropped and the program starts at its first statement.
    p.prog.Run();
    p.prog.Next();
    p.prog.Next();
    const int changes = p.rec.stateChanges;
    p.prog.Run();
    EXPECT_EQ(p.rec.stateChanges, changes + 2);  // finished, then running
    EXPECT_EQ(p.prog.BlockStack().size(), 1u);
    EXPECT_EQ(p.prog.CodeBlock()->CurInd(), 0);
    EXPECT_EQ(p.prog.VarList().Count(), 0);
    EXPECT_EQ(RunToEnd(p.prog), 7);
    EXPECT_EQ(p.prog.Return(), "");

    // An error ends the program in the same step: one report, no further line.
    TProgram q;
    Recorder rec;
    rec.attach(q);
    auto* x = Declare(q, *q.CodeBlock(), TType::int_, "x", 0);
    Assign(*q.CodeBlock(), x, C("\"a\"", TType::vexostr), 1);  // a tree the parser would reject
    Declare(q, *q.CodeBlock(), TType::int_, "y", 2);
    q.Run();
    EXPECT_TRUE(q.Next());
    const size_t before = rec.lines.size();
    EXPECT_FALSE(q.Next());
    EXPECT_EQ(rec.lines.size(), before);
    ASSERT_EQ(rec.errors.size(), 1u);
    EXPECT_EQ(rec.errors[0], "1: Ungültige Typumwandlung in Zuweisung von string nach int für den Wert = \"a\"");
    EXPECT_EQ(q.State(), TProgramState::finished);
}

TEST(Engine, ConditionalsAndElseifChains) {
    // if (false) {a=1} else { if (true) {a=2} else {a=3} }; the elseif costs one more step.
    TProgram prog;
    Recorder rec;
    rec.attach(prog);
    auto* a = Declare(prog, *prog.CodeBlock(), TType::int_, "a", 0);
    TConditional* c1 = If(*prog.CodeBlock(), C("false", TType::bool_), 1);
    c1->setIsElseif(true);
    Assign(*c1->IfCodeBlock(), a, I(1), 2);
    TConditional* c2 = If(*c1->ElseCodeBlock(), C("TRUE", TType::bool_), 3);
    Assign(*c2->IfCodeBlock(), a, I(2), 4);
    Assign(*c2->ElseCodeBlock(), a, I(3), 6);
    If(*prog.CodeBlock(), C("true", TType::bool_), 8);  // chosen branch is empty
    Declare(prog, *prog.CodeBlock(), TType::int_, "z", 9);
    RunToEnd(prog);
    EXPECT_EQ(rec.lines, std::vector<int>({0, 1, 3, 4, 8, 9, -1}));  // the empty branch is popped by the step after it
    EXPECT_TRUE(rec.errors.empty());
}

TEST(Engine, VariableLifetime) {
    // Loop body: `int keep;` survives iterations, `int reset = 0;` does not; `keep = keep + 1`.
    TProgram prog;
    Recorder rec;
    rec.attach(prog);
    TCodeBlock& main = *prog.CodeBlock();
    auto* n = Declare(prog, main, TType::int_, "n", 0, I(0));
    auto* sum = Declare(prog, main, TType::int_, "sum", 1, I(0));
    TLoop* loop = Loop(main, B<TOpRelation>("<", V(n), I(3)), 2);
    auto* keep = Declare(prog, *loop->CodeBlock(), TType::int_, "keep", 3);
    auto* reset = Declare(prog, *loop->CodeBlock(), TType::int_, "reset", 4, I(0));
    Assign(*loop->CodeBlock(), keep, B<TOpMath>("+", V(keep), I(1)), 5);
    Assign(*loop->CodeBlock(), reset, B<TOpMath>("+", V(reset), I(1)), 6);
    Assign(*loop->CodeBlock(), sum, B<TOpMath>("+", V(sum), V(reset)), 7);
    Assign(*loop->CodeBlock(), n, B<TOpMath>("+", V(n), I(1)), 8);
    // A variable declared in a branch that is not taken, read afterwards.
    TConditional* c = If(main, C("false", TType::bool_), 10);
    auto* hidden = Declare(prog, *c->IfCodeBlock(), TType::int_, "hidden", 11);
    Assign(main, n, V(hidden), 13);
    prog.Run();
    while (prog.Next()) {
        if (rec.errors.empty() && prog.CodeBlock()->CurInd() == 4) {  // loop done
            EXPECT_EQ(VarValue(prog, "keep"), "3");
            EXPECT_EQ(VarValue(prog, "sum"), "3");
        }
    }
    ASSERT_EQ(rec.errors.size(), 1u);
    EXPECT_EQ(rec.errors[0], "11: Zugriffsverletzung: Variable hidden wurde nicht instanziert");
    EXPECT_EQ(prog.VarList().Count(), 0);

    // After the program finished every link is gone; a new run starts without variables.
    prog.Run();
    EXPECT_EQ(prog.VarList().Count(), 0);
    TVariable* v = nullptr;
    rec.errors.clear();
    EXPECT_FALSE(keep->getVariable(v));
    EXPECT_EQ(rec.errors.size(), 1u);
}

TEST(Engine, UnassignedBoolConditionIsFalse) {
    TProgram prog;
    Recorder rec;
    rec.attach(prog);
    auto* b = Declare(prog, *prog.CodeBlock(), TType::bool_, "b", 0);
    auto* n = Declare(prog, *prog.CodeBlock(), TType::int_, "n", 1, I(0));
    TLoop* loop = Loop(*prog.CodeBlock(), V(b), 2);
    Assign(*loop->CodeBlock(), n, I(1), 3);
    EXPECT_EQ(RunToEnd(prog), 3);  // two declarations and one evaluation of the condition
    EXPECT_TRUE(rec.errors.empty());
}

// A bool variable that takes its value from a comparison steers a conditional.
TEST(Engine, BoolVariableFromComparisonIsTrue) {
    TProgram prog;
    Recorder rec;
    rec.attach(prog);
    auto* c = Declare(prog, *prog.CodeBlock(), TType::bool_, "c", 0, B<TOpRelation>("!=", I(1), I(2)));
    auto* n = Declare(prog, *prog.CodeBlock(), TType::int_, "n", 1, I(0));
    TConditional* cond = If(*prog.CodeBlock(), V(c), 2);
    Assign(*cond->IfCodeBlock(), n, I(7), 3);
    prog.Run();
    for (int k = 0; k < 4; ++k) prog.Next();
    EXPECT_EQ(VarValue(prog, "c"), "true");
    EXPECT_EQ(VarValue(prog, "n"), "7");
}

// Chains far longer than a source may hold and blocks nested as deep run, type, start afresh and
// free without a stack that grows with them (WebAssembly's holds a few thousand frames), and a
// call deep inside a chain still pauses the statement and goes on after it.
TEST(Engine, TreesOfAnyDepthNeedNoDeepStack) {
    constexpr int n = 300000;
    TProgram prog;
    Recorder rec;
    rec.attach(prog);
    TFunctionCode* eins = UserFunction(prog, "eins", TType::int_, {});
    Assign(*eins->CodeBlock(), eins->Return(), I(1), 20);
    TCodeBlock& main = *prog.CodeBlock();
    // ((eins() + 1) + 1) + ...: the call at the bottom of a chain that grows to the left.
    std::unique_ptr<TExpression> sum = Call(eins);
    for (int i = 0; i < n; ++i) sum = B<TOpMath>("+", std::move(sum), I(1));
    EXPECT_EQ(sum->Resulttype(), TType::int_);
    EXPECT_EQ(sum->IncludedExpressions().size(), 2u * n + 1);
    Declare(prog, main, TType::int_, "x", 0, std::move(sum));
    // true == (true == (... (eins() == 1))): to the right; and a run of "not" over it.
    std::unique_ptr<TExpression> eq = B<TOpRelation>("==", Call(eins), I(1));
    for (int i = 0; i < n; ++i) eq = B<TOpRelation>("==", C("true", TType::bool_), std::move(eq));
    Declare(prog, main, TType::bool_, "b", 1, std::move(eq));
    std::unique_ptr<TExpression> no = V(prog.FindDeclaration("b"));
    for (int i = 0; i < n + 1; ++i) {
        auto op = std::make_unique<TOpNot>();
        op->setFirstOperand(std::move(no));
        no = std::move(op);
    }
    Declare(prog, main, TType::bool_, "n", 2, std::move(no));
    Declare(prog, main, TType::int_, "end", 3);
    prog.Run();
    while (prog.CodeBlock()->CurInd() < 3 && prog.Next()) {
    }
    EXPECT_EQ(VarValue(prog, "x"), std::to_string(n + 1));
    EXPECT_EQ(VarValue(prog, "b"), "true");
    EXPECT_EQ(VarValue(prog, "n"), "false");
    EXPECT_TRUE(rec.errors.empty());

    // Conditions nested 300,000 deep, the innermost statement reached; freed with the program.
    TProgram deep;
    Recorder deepRec;
    deepRec.attach(deep);
    TCodeBlock* block = deep.CodeBlock();
    for (int i = 0; i < n; ++i) block = If(*block, C("true", TType::bool_), 1)->IfCodeBlock();
    Declare(deep, *block, TType::int_, "innen", 7, I(7));
    RunToEnd(deep, 2 * n);
    EXPECT_EQ(deepRec.lines.back(), -1);
    EXPECT_EQ(deepRec.lines[deepRec.lines.size() - 2], 7);
    EXPECT_EQ(deep.State(), TProgramState::finished);
}
