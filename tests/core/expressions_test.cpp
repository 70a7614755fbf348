// Operators: results, value texts, fault texts and the first-operand cache.
#include <gtest/gtest.h>

#include "TreeBuilder.h"

using namespace vexo;
using namespace vexo::testing;

namespace {

// Builds small operator trees from constant operands, evaluates them and compares the resulting
// text, fault or type with tables of expected values. An operand is its source text plus its type,
// so a row controls exactly what the value readers get to see, quotes, hex prefixes and odd
// spellings included. binary() turns two operands into a tree and hands it to eval(), while tests
// that also ask for the type or expect a fault build the tree themselves. The tests share no state
// and need no running program.
struct Operand { const char* text; TType t; };
constexpr TType tI = TType::int_, tF = TType::vexofloat, tS = TType::vexostr, tB = TType::bool_, tK = TType::key;

// Takes the tree over and frees it on return, which is why the text is copied out first. Constants
// call no user function, so a halted evaluation here counts as a failure.
std::string eval(std::unique_ptr<TExpression> e) {
    bool halted = false;
    std::string v = e->getValue(halted).text();
    EXPECT_FALSE(halted);
    return v;
}

// Op appears in no parameter, so the caller has to name it, as in binary<TOpRelation>.
template <class Op>
std::string binary(Operand a, const char* op, Operand b) {
    return eval(B<Op>(op, C(a.text, a.t), C(b.text, b.t)));
}

}  // namespace

TEST(Expressions, Arithmetic) {
    struct Case { Operand a; const char* op; Operand b; const char* result; TType type; };
    // result is the value's text, so strings keep their quotes and escapes. An int sum may leave
    // the 32-bit range (2147483647 + 1 gives 2147483648), yet the same text as an operand reads as
    // 0, so adding 1 to it gives 1. With a float operand, div and % round both sides to whole
    // numbers first: 7.5 becomes 8, hence 8 div 2 = 4 and 8 % 2 = 0, and the result stays typed as
    // float.
    const Case cases[] = {
        {{"2147483647", tI}, "+", {"1", tI}, "2147483648", tI},
        {{"2147483648", tI}, "+", {"1", tI}, "1", tI},  // out-of-range text reads as 0
        {{"-2147483648", tI}, "-", {"1", tI}, "-2147483649", tI},
        {{"65536", tI}, "*", {"65536", tI}, "4294967296", tI},
        {{"1", tI}, "/", {"3", tI}, "0.333333333333333", tF},
        {{"4", tI}, "/", {"2", tI}, "2", tF},
        {{"7", tI}, "/", {"2", tI}, "3.5", tF},
        {{"7", tI}, "div", {"2", tI}, "3", tI},
        {{"-7", tI}, "div", {"2", tI}, "-3", tI},
        {{"7", tI}, "%", {"2", tI}, "1", tI},
        {{"-7", tI}, "%", {"2", tI}, "-1", tI},
        {{"2.5", tF}, "div", {"1", tI}, "2", tF},  // ties to even
        {{"3.5", tF}, "div", {"1", tI}, "4", tF},
        {{"7.5", tF}, "div", {"2", tI}, "4", tF},
        {{"7.5", tF}, "%", {"2", tI}, "0", tF},
        {{"1", tI}, "+", {"2.5", tF}, "3.5", tF},
        {{"0.1", tF}, "+", {"0.2", tF}, "0.3", tF},
        {{"1e3", tF}, "*", {"2", tI}, "2000", tF},
        {{"007", tI}, "+", {"1", tI}, "8", tI},
        {{"$10", tI}, "+", {"0x10", tI}, "32", tI},
        {{"1", tI}, "+", {"\"a\"", tS}, "\"1a\"", tS},
        {{"\"a\"", tS}, "+", {"true", tB}, "\"atrue\"", tS},
        {{"\"a\\\"b\"", tS}, "+", {"\"\"", tS}, "\"a\\\"b\"", tS},
        {{"\"x\"", tS}, "-", {"\"y\"", tS}, "\"xy\"", tI},  // concatenation whatever the operator
        {{"abc", tS}, "+", {"\"d\"", tS}, "\"d\"", tS},     // a malformed operand contributes nothing
        {{"\"x\\ty\"", tS}, "+", {"\"\"", tS}, "\"xty\"", tS},  // escapes are rewritten as quoting writes them
        {{"\"a\nb\"", tS}, "+", {"\"!\"", tS}, "\"a\\nb!\"", tS},
        {{"\"q\"", tS}, "+", {"a\"b", tS}, "\"q\"", tS},  // no opening quote: no content
    };
    for (const auto& c : cases) {
        auto e = B<TOpMath>(c.op, C(c.a.text, c.a.t), C(c.b.text, c.b.t));
        // For two strings joined by "-" only the text is compared; the type in that row is not
        // checked.
        if (!(c.a.t == tS && c.b.t == tS && std::string(c.op) == "-")) {
            EXPECT_EQ(e->Resulttype(), c.type) << c.a.text << c.op;
        }
        // The type has to be asked for before this point, because the move leaves e empty.
        EXPECT_EQ(eval(std::move(e)), c.result) << c.a.text << " " << c.op << " " << c.b.text;
    }
}

TEST(Expressions, ArithmeticFaults) {
    struct Case { Operand a; const char* op; Operand b; const char* fault; };
    // The divisor is tested after rounding, so 0.4 counts as 0. 3e9 fails although half of it
    // would fit, since the operand itself must lie in the 32-bit range. The lowest int with -1
    // faults for % as well, not just for div, and 0 / 0 has a different text from 1 / 0.
    const Case cases[] = {
        {{"1", tI}, "div", {"0", tI}, "Division durch Null"},
        {{"1", tI}, "%", {"0", tI}, "Division durch Null"},
        {{"1.5", tF}, "div", {"0.4", tF}, "Division durch Null"},
        {{"-2147483648", tI}, "div", {"-1", tI}, "Integerüberlauf"},
        {{"-2147483648", tI}, "%", {"-1", tI}, "Integerüberlauf"},
        {{"1", tI}, "/", {"0", tI}, "Gleitkommadivision durch Null"},
        {{"1.5", tF}, "/", {"0", tF}, "Gleitkommadivision durch Null"},
        {{"0", tI}, "/", {"0", tI}, "Ungültige Gleitkommaoperation"},
        {{"1e308", tF}, "*", {"10", tI}, "Gleitkommaüberlauf"},
        {{"1e308", tF}, "+", {"1e308", tF}, "Gleitkommaüberlauf"},
        {{"3e9", tF}, "div", {"2", tI}, "Fehler bei Bereichsprüfung"},
        {{"5", tI}, "%", {"-3e9", tF}, "Fehler bei Bereichsprüfung"},
    };
    for (const auto& c : cases) {
        auto e = B<TOpMath>(c.op, C(c.a.text, c.a.t), C(c.b.text, c.b.t));
        bool halted = false;
        try {
            e->getValue(halted);
            // Reached only when getValue returns normally; the failure is recorded and the
            // remaining rows still run.
            ADD_FAILURE() << "no fault for " << c.a.text << " " << c.op << " " << c.b.text;
        } catch (const EVexoFault& f) {
            // what() is a C string, so the characters must be compared, not the pointers.
            EXPECT_STREQ(f.what(), c.fault) << c.a.text << " " << c.op << " " << c.b.text;
        }
    }
}

TEST(Expressions, Relations) {
    struct Case { Operand a; const char* op; Operand b; bool result; };
    // Two strings compare as text, so "2" is not below "10". "a!" sorts before "a", which fits a
    // comparison that includes the closing quote: '!' is 33 and the quote is 34. Against a string,
    // a number or bool matches by its content.
    const Case cases[] = {
        {{"1", tI}, "==", {"1.0", tF}, true},     {{"2", tI}, "<", {"10", tI}, true},
        {{"\"2\"", tS}, "<", {"\"10\"", tS}, false}, {{"\"a\"", tS}, "<", {"\"ab\"", tS}, true},
        {{"\"a!\"", tS}, "<", {"\"a\"", tS}, true}, {{"false", tB}, "<", {"true", tB}, true},
        {{"kDown", tK}, "<", {"kLeft", tK}, true},  {{"kRight", tK}, "<", {"kRotate", tK}, true},
        {{"true", tB}, "==", {"\"true\"", tS}, true}, {{"1", tI}, "==", {"\"1\"", tS}, true},
        {{"0x10", tI}, "==", {"16", tI}, true},     {{"2147483648", tI}, "==", {"0", tI}, true},
        {{"1.5", tF}, ">=", {"1", tI}, true},       {{"3", tI}, "!=", {"3", tI}, false},
        {{"3", tI}, "<>", {"4", tI}, true},         {{"5", tI}, "<=", {"5", tI}, true},
        {{"5", tI}, ">", {"5", tI}, false},         {{"kNone", tK}, "==", {"kNone", tK}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(binary<TOpRelation>(c.a, c.op, c.b), c.result ? "true" : "false")
            << c.a.text << " " << c.op << " " << c.b.text;
}

// An int written in hexadecimal keeps its value where it meets a float: the float reader does not
// know the form, so the int must not be read as one.
TEST(Expressions, HexIntWidenedToFloatKeepsItsValue) {
    struct Case { Operand a; const char* op; Operand b; const char* result; };
    // Hex stands on either side of the operator, so both operand paths are covered. X1F is 31,
    // which leaves 1 after % 2.0.
    const Case math[] = {
        {{"0x10", tI}, "+", {"0.5", tF}, "16.5"}, {{"0.5", tF}, "+", {"0x10", tI}, "16.5"},
        {{"$10", tI}, "*", {"1.5", tF}, "24"},    {{"0x10", tI}, "-", {"0.5", tF}, "15.5"},
        {{"0x10", tI}, "/", {"0.5", tF}, "32"},   {{"0x10", tI}, "div", {"2.0", tF}, "8"},
        {{"X1F", tI}, "%", {"2.0", tF}, "1"},
    };
    for (const auto& c : math)
        EXPECT_EQ(binary<TOpMath>(c.a, c.op, c.b), c.result) << c.a.text << " " << c.op << " " << c.b.text;
    // Read as 0, the hex operand would turn each of these results around.
    const Case relations[] = {
        {{"0x10", tI}, ">", {"1.5", tF}, "true"}, {{"1.5", tF}, "<", {"0x10", tI}, "true"},
        {{"0x10", tI}, "==", {"16.0", tF}, "true"}, {{"0x10", tI}, "<", {"15.5", tF}, "false"},
    };
    for (const auto& c : relations)
        EXPECT_EQ(binary<TOpRelation>(c.a, c.op, c.b), c.result) << c.a.text << " " << c.op << " " << c.b.text;
    // The same widening into a float variable or parameter: the text becomes the value.
    for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
             {"0x10", "16"}, {"-$FF", "-255"}, {"12", "12"}, {"2147483648", "2147483648"}}) {
        // ConvertValue rewrites its argument in place; the copy keeps the input for the message.
        std::string text = in;
        // Unlike an int operand in arithmetic, 2147483648 is not read as 0 here but passes through
        // unchanged.
        EXPECT_TRUE(ConvertValue(tI, tF, text));
        EXPECT_EQ(text, out) << in;
    }
}

TEST(Expressions, BooleanOperatorsAndNot) {
    EXPECT_EQ(binary<TOpBool>({"true", tB}, "and", {"TRUE", tB}), "true");
    EXPECT_EQ(binary<TOpBool>({"true", tB}, "and", {"false", tB}), "false");
    EXPECT_EQ(binary<TOpBool>({"false", tB}, "or", {"true", tB}), "true");
    EXPECT_EQ(binary<TOpBool>({"false", tB}, "or", {"false", tB}), "false");
    // Not has a single operand, set by hand, and its type check must come before eval takes the
    // tree.
    auto n = std::make_unique<TOpNot>();
    n->setFirstOperand(C("false", tB));
    EXPECT_TRUE(n->isTypeMatch());
    EXPECT_EQ(eval(std::move(n)), "true");
}

TEST(Expressions, TypeChecksAndResultTypes) {
    EXPECT_TRUE(B<TOpMath>("+", I(1), C("\"s\"", tS)) != nullptr);
    // These trees are only asked about their types and never evaluated, so operands that do not
    // fit together do no harm.
    auto m = [](Operand a, const char* op, Operand b) {
        auto e = std::make_unique<TOpMath>(op);
        e->setFirstOperand(C(a.text, a.t));
        e->setSecondOperand(C(b.text, b.t));
        return e;
    };
    EXPECT_TRUE(m({"1", tI}, "*", {"1.5", tF})->isTypeMatch());
    // A string goes with a number under "+" but not under "*".
    EXPECT_FALSE(m({"1", tI}, "*", {"\"s\"", tS})->isTypeMatch());
    EXPECT_TRUE(m({"1", tI}, "+", {"\"s\"", tS})->isTypeMatch());
    EXPECT_FALSE(m({"true", tB}, "+", {"1", tI})->isTypeMatch());
    // "/" yields a float even for two ints, whereas div stays int.
    EXPECT_EQ(m({"1", tI}, "/", {"1", tI})->Resulttype(), tF);
    EXPECT_EQ(m({"1", tI}, "div", {"1", tI})->Resulttype(), tI);
    // The operator's spelling is lowered on construction, so later comparisons see "and".
    auto b = std::make_unique<TOpBool>("AND");
    EXPECT_EQ(b->operat(), "and");
    b->setFirstOperand(C("true", tB));
    b->setSecondOperand(I(1));
    EXPECT_FALSE(b->isTypeMatch());
    auto r = std::make_unique<TOpRelation>("<");
    r->setFirstOperand(C("kLeft", tK));
    r->setSecondOperand(C("true", tB));
    EXPECT_FALSE(r->isTypeMatch());
}

TEST(Expressions, IncludedExpressionsDepthFirst) {
    auto e = B<TOpMath>("+", B<TOpMath>("*", I(1), I(2)), I(3));
    // Parents come before their operands, left before right: +, *, 1, 2, 3. The list points into
    // the tree without owning it, so e must outlive it.
    auto all = e->IncludedExpressions();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0], e.get());
    // The cast is unchecked and relies on that order: index 2 is the left operand of "*".
    EXPECT_EQ(static_cast<TConstant*>(all[2])->Value(), "1");
    EXPECT_EQ(static_cast<TConstant*>(all[4])->Value(), "3");
}
