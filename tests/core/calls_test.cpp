// Functions and calls: resolution, by-value and by-reference passing, the two-phase call, recursion.
#include <gtest/gtest.h>

#include "TreeBuilder.h"

using namespace vexo;
using namespace vexo::testing;

namespace {

// A built-in that counts its calls and answers with its argument count.
TFunctionBin* Builtin(TProgram& prog, const std::string& name, TType ret, std::vector<Param> params,
                      TFunctionBinCall call) {
    auto f = std::make_unique<TFunctionBin>();
    f->setName(name);
    f->setReturnType(ret);
    for (const auto& p : params) {
        auto d = std::make_unique<TDeclaration>(p.t, p.name);
        d->setIsReference(p.ref);
        f->Parameter().Add(std::move(d));
    }
    // The handler gets the argument values as a list of texts and returns the result as text. What
    // it changes in the list goes back to reference arguments.
    f->call = std::move(call);
    return static_cast<TFunctionBin*>(prog.AddFunction(std::move(f)));
}

}  // namespace

TEST(Calls, ResolutionPrefersExactMatches) {
    TProgram prog;
    // The float version is registered first, so a search that took the first usable function would
    // pick it for an int argument and fail the test.
    auto* ff = UserFunction(prog, "f", TType::void_, {{TType::vexofloat, "x"}});
    auto* fi = UserFunction(prog, "f", TType::void_, {{TType::int_, "x"}});
    auto* g = UserFunction(prog, "g", TType::void_, {{TType::vexofloat, "x"}});
    auto* r = UserFunction(prog, "r", TType::void_, {{TType::int_, "x", true}});
    TFunction* found = nullptr;
    EXPECT_TRUE(prog.FindFunction("f", {{TType::int_, false}}, found));
    EXPECT_EQ(found, fi);
    EXPECT_TRUE(prog.FindFunction("f", {{TType::vexofloat, false}}, found));
    EXPECT_EQ(found, ff);
    // With no int version of g, the int argument is accepted for the float parameter. A string is
    // not, as the next check shows.
    EXPECT_TRUE(prog.FindFunction("g", {{TType::int_, false}}, found));
    EXPECT_EQ(found, g);
    EXPECT_FALSE(prog.FindFunction("g", {{TType::vexostr, false}}, found));
    EXPECT_FALSE(prog.FindFunction("r", {{TType::int_, false}}, found));  // flags must match
    EXPECT_FALSE(prog.FindFunction("g", {{TType::vexofloat, true}}, found));
    EXPECT_TRUE(prog.FindFunction("r", {{TType::int_, true}}, found));
    EXPECT_EQ(found, r);
    // Function names are case-sensitive.
    EXPECT_FALSE(prog.FindFunction("F", {{TType::int_, false}}, found));
    // A new program already holds "exit" as its first function, before anything is added.
    EXPECT_TRUE(prog.FindFunction("exit", {}, found));
    EXPECT_EQ(found, prog.FunctionList().GetItems(0));
    // Inside a function, the function itself is tried first, then the program.
    EXPECT_TRUE(g->FindFunction("f", {{TType::int_, false}}, found));
    EXPECT_EQ(found, fi);
}

TEST(Calls, Captions) {
    TProgram prog;
    auto* f = UserFunction(prog, "f", TType::int_,
                           {{TType::int_, "a"}, {TType::vexofloat, "b"}, {TType::int_, "c"}});
    // A type is written again whenever it differs from the one before, so `c` repeats int after
    // the float. In the next caption two neighbours share one "int".
    EXPECT_EQ(f->Caption(), "f(int a, float b, int c): int");
    auto* g = UserFunction(prog, "g", TType::vexostr, {{TType::int_, "a"}, {TType::int_, "b"}, {TType::vexostr, "s"}});
    EXPECT_EQ(g->Caption(), "g(int a, b, string s): string");
    EXPECT_EQ(prog.FunctionList().GetItems(0)->Caption(), "exit: void");
    TStringList fs, cs;
    EXPECT_TRUE(prog.getHelp(&fs, &cs));
    // The built-in "exit" plus f and g.
    EXPECT_EQ(fs.size(), 3u);
    EXPECT_EQ(cs[0], "Beendet das Programm.");
    // Both lists are needed; without the second one the call reports failure.
    EXPECT_FALSE(prog.getHelp(&fs, nullptr));
}

// function add(int a, ref int total): int { total = total + a; result = a * 2 }
// int t = 10; int x = add(1, ref t) + add(2, ref t);
TEST(Calls, TwoPhaseCallsCachesAndReferenceWriteBack) {
    TProgram prog;
    Recorder rec;
    rec.attach(prog);
    // Counts how often the left operand is really evaluated. The statement for x is entered
    // several times, once for each pending call, and must not call probe again.
    int firstOperandReads = 0;
    auto* probe = Builtin(prog, "probe", TType::int_, {}, [&](const std::string&, TStringList&) {
        ++firstOperandReads;
        return std::string("100");
    });
    auto* add = UserFunction(prog, "add", TType::int_, {{TType::int_, "a"}, {TType::int_, "total", true}});
    TDeclaration* a = add->Parameter().GetDeclaration(0);
    TDeclaration* total = add->Parameter().GetDeclaration(1);
    Assign(*add->CodeBlock(), total, B<TOpMath>("+", V(total), V(a)), 11);
    Assign(*add->CodeBlock(), add->Return(), B<TOpMath>("*", V(a), I(2)), 12);

    TCodeBlock& main = *prog.CodeBlock();
    auto* t = Declare(prog, main, TType::int_, "t", 0, I(10));
    // x = probe() + (add(1, ref t) + add(2, ref t))
    auto* x = Declare(prog, main, TType::int_, "x", 1,
                      B<TOpMath>("+", Call(probe),
                                 B<TOpMath>("+", Call(add, I(1), V(t, true)), Call(add, I(2), V(t, true)))));
    prog.Run();
    ASSERT_TRUE(prog.Next());  // t
    ASSERT_TRUE(prog.Next());  // x: probe() read, first add pushed
    // The line event announces the statement that comes next, so pushing the call already reports
    // the first line of its body.
    EXPECT_EQ(rec.lines.back(), 11);
    EXPECT_EQ(VarValue(*add, "a"), "1");
    ASSERT_TRUE(prog.Next());
    ASSERT_TRUE(prog.Next());
    EXPECT_EQ(rec.lines.back(), 1);  // back at the calling statement
    // Completing a call and starting the next one share a step: t is written back as 10 + 1 = 11
    // before the second call gets its arguments.
    ASSERT_TRUE(prog.Next());        // first add completes, second add pushed
    EXPECT_EQ(VarValue(prog, "t"), "11");
    EXPECT_EQ(VarValue(*add, "a"), "2");
    while (prog.Next()) {
    }
    // The statement was entered three times, at the start and after each call, yet probe ran once
    // because its value was kept.
    EXPECT_EQ(firstOperandReads, 1);
    EXPECT_TRUE(rec.errors.empty());
    (void)x;
    // Values as they stood at the end: 100 + (2 + 4); t = 10 + 1 + 2.
    prog.Run();
    prog.Next();
    prog.Next();
    for (int k = 0; k < 3; ++k) prog.Next();
    for (int k = 0; k < 3; ++k) prog.Next();
    EXPECT_EQ(VarValue(prog, "t"), "13");
    EXPECT_EQ(VarValue(prog, "x"), "106");
}

TEST(Calls, ResultDefaultsAndByValueConversion) {
    TProgram prog;
    Recorder rec;
    rec.attach(prog);
    auto* nothing = UserFunction(prog, "nothing", TType::int_, {});
    auto* show = UserFunction(prog, "show", TType::vexostr, {{TType::vexostr, "s"}, {TType::vexofloat, "f"}});
    Assign(*show->CodeBlock(), show->Return(),
           B<TOpMath>("+", V(show->Parameter().GetDeclaration(0)), V(show->Parameter().GetDeclaration(1))), 21);
    TCodeBlock& main = *prog.CodeBlock();
    Declare(prog, main, TType::int_, "n", 0, Call(nothing));
    // Both arguments are ints, while the parameters are a string and a float, so each value is
    // converted on the way in.
    Declare(prog, main, TType::vexostr, "s", 1, Call(show, I(5), I(7)));
    RunToEnd(prog);
    EXPECT_TRUE(rec.errors.empty());
    // Inspect the values right before the end: run again step by step.
    prog.Run();
    // Index 2 lies behind both declarations, so the loop stops as soon as n and s have their
    // values.
    while (prog.CodeBlock()->CurInd() < 2 && prog.Next()) {
    }
    // A function that never assigns its result returns an empty value, not 0.
    EXPECT_EQ(VarValue(prog, "n"), "");
    // With a string on the left, "+" joins texts: "5" and 7 give "57". String values are stored
    // with their quotes.
    EXPECT_EQ(VarValue(prog, "s"), "\"57\"");
}

TEST(Calls, BuiltinReferenceWriteBackAndCountMismatch) {
    TProgram prog;
    Recorder rec;
    rec.attach(prog);
    auto* twice = Builtin(prog, "twice", TType::void_, {{TType::int_, "v", true}}, [](const std::string&, TStringList& p) {
        // The argument 21 becomes 42 in the list, and the reference flag carries it back into v.
        p[0] = IntToValue(2 * ValueToInt(p[0]));
        return std::string();
    });
    auto* bad = Builtin(prog, "bad", TType::void_, {{TType::int_, "v"}}, [](const std::string&, TStringList& p) {
        // Leaves two values for one parameter, which the engine must refuse.
        p.push_back("extra");
        return std::string();
    });
    TCodeBlock& main = *prog.CodeBlock();
    auto* v = Declare(prog, main, TType::int_, "v", 0, I(21));
    CallStmt(main, Call(twice, V(v, true)), 1);
    CallStmt(main, Call(bad, I(1)), 2);
    prog.Run();
    prog.Next();
    prog.Next();
    EXPECT_EQ(VarValue(prog, "v"), "42");
    // The mismatch ends the program in the same step that reports it.
    EXPECT_FALSE(prog.Next());
    ASSERT_EQ(rec.errors.size(), 1u);
    EXPECT_EQ(rec.errors[0],
              "2: Funktion bad: Anzahl der Rückgabeparameter unterscheidet sich von Anzahl der Funktionsparameter.");
}

TEST(Calls, ExitTakesTwoStepsOnTheCallLine) {
    TProgram prog;
    Recorder rec;
    rec.attach(prog);
    CallStmt(*prog.CodeBlock(), Call(prog.FunctionList().GetItems(0)), 3);
    Declare(prog, *prog.CodeBlock(), TType::int_, "never", 4);
    prog.Run();
    // The first step starts the call and still succeeds; the second one ends the program.
    EXPECT_TRUE(prog.Next());
    EXPECT_FALSE(prog.Next());
    EXPECT_EQ(rec.lines, std::vector<int>({3, 3}));
    EXPECT_EQ(prog.VarList().Find("never"), nullptr);
}

// f(f(1)) and f(1) + f(2) work; a call of f from inside f is reported and ends the program.
TEST(Calls, NestedCallsWorkAndRecursionIsReported) {
    TProgram prog;
    Recorder rec;
    rec.attach(prog);
    auto* f = UserFunction(prog, "f", TType::int_, {{TType::int_, "n"}});
    Assign(*f->CodeBlock(), f->Return(), B<TOpMath>("+", V(f->Parameter().GetDeclaration(0)), I(1)), 31);
    TCodeBlock& main = *prog.CodeBlock();
    // The inner call gives 2 and the outer one 3, so the same function is started again only after
    // its first call has finished.
    Declare(prog, main, TType::int_, "a", 0, Call(f, Call(f, I(1))));
    Declare(prog, main, TType::int_, "b", 1, B<TOpMath>("+", Call(f, I(1)), Call(f, I(2))));
    // A third statement that is never run: the loop below stops in front of it, while the program
    // is still active and its variables can be read.
    Declare(prog, main, TType::int_, "end", 2);
    prog.Run();
    while (prog.CodeBlock()->CurInd() < 2 && prog.Next()) {
    }
    EXPECT_EQ(VarValue(prog, "a"), "3");
    EXPECT_EQ(VarValue(prog, "b"), "5");
    EXPECT_TRUE(rec.errors.empty());

    TProgram p2;
    Recorder r2;
    r2.attach(p2);
    auto* fak = UserFunction(p2, "fak", TType::int_, {{TType::int_, "n"}});
    TDeclaration* n = fak->Parameter().GetDeclaration(0);
    TConditional* c = If(*fak->CodeBlock(), B<TOpRelation>(">", V(n), I(1)), 41);
    Assign(*c->IfCodeBlock(), fak->Return(), B<TOpMath>("*", V(n), Call(fak, B<TOpMath>("-", V(n), I(1)))), 42);
    Assign(*c->ElseCodeBlock(), fak->Return(), I(1), 44);
    Declare(p2, *p2.CodeBlock(), TType::int_, "x", 0, Call(fak, I(3)));
    // Far below the limit of RunToEnd, which shows that the program ended by itself.
    EXPECT_LT(RunToEnd(p2), 20);
    ASSERT_EQ(r2.errors.size(), 1u);
    EXPECT_EQ(r2.errors[0], "42: Rekursiver Aufruf der Funktion fak wird nicht unterstützt");
    EXPECT_EQ(p2.State(), TProgramState::finished);
    // The aborted call must not leave the function marked as running.
    EXPECT_FALSE(fak->isStarted());
}

TEST(Calls, ArithmeticFaultKeepsTheStatementCurrent) {
    TProgram prog;
    Recorder rec;
    rec.attach(prog);
    auto* d = Declare(prog, *prog.CodeBlock(), TType::int_, "d", 0, I(0));
    auto* q = Declare(prog, *prog.CodeBlock(), TType::int_, "q", 1, B<TOpMath>("div", I(10), V(d)));
    (void)q;
    prog.Run();
    prog.Next();
    // Dividing 10 by 0 surfaces as an exception out of Next(), not through OnCodeError.
    EXPECT_THROW(prog.Next(), EVexoFault);
    EXPECT_EQ(prog.State(), TProgramState::running);
    EXPECT_EQ(prog.CodeBlock()->CurInd(), 1);
    // Because the failed statement is still current, the next step evaluates it again, now as 10
    // div 5 = 2.
    prog.VarList().Find("d")->setValue("5");
    EXPECT_TRUE(prog.Next());
    EXPECT_EQ(VarValue(prog, "q"), "2");
}

// A program stopped while a call inside an expression runs leaves a cached first operand behind;
// the next run must evaluate that operand again.
TEST(Calls, StoppedInsideACallStartsAfreshOnTheNextRun) {
    TProgram prog;
    Recorder rec;
    rec.attach(prog);
    int reads = 0;
    auto* probe = Builtin(prog, "probe", TType::int_, {}, [&](const std::string&, TStringList&) {
        ++reads;
        return std::string("1");
    });
    auto* f = UserFunction(prog, "f", TType::int_, {});
    Assign(*f->CodeBlock(), f->Return(), I(2), 11);
    // An endless loop, so the program cannot finish before it is stopped.
    TLoop* loop = Loop(*prog.CodeBlock(), C("true", TType::bool_), 0);
    auto* x = Declare(prog, *loop->CodeBlock(), TType::int_, "x", 1, B<TOpMath>("+", Call(probe), Call(f)));
    (void)x;
    prog.Run();
    prog.Next();  // loop pushes its body
    prog.Next();  // probe read, f's body pushed
    EXPECT_EQ(reads, 1);
    prog.stop();
    EXPECT_FALSE(prog.Next());
    prog.Run();
    prog.Next();
    prog.Next();
    // A count still at 1 would mean that the operand kept from the stopped run had been used
    // again.
    EXPECT_EQ(reads, 2);
    prog.Next();  // f's body
    prog.Next();  // completes: x = 1 + 2
    EXPECT_EQ(VarValue(prog, "x"), "3");
    EXPECT_TRUE(rec.errors.empty());
}
