// Sandbox base: registration and recording of built-ins, dispatch, `message` and reports.
#include <gtest/gtest.h>

#include "uVexoSandbox.h"

using namespace vexo;

namespace {

// A sandbox with one built-in of each registration form besides `message`.
class TTestSandBox : public TVexoSandBox {
public:
    std::string Debug() const override { return "test"; }
    void setStd() override {}
    using TVexoSandBox::SendMsg;
    // Counts calls of the callback that captured this object, which shows whose callback runs
    // after a rebind.
    int twiceCalls = 0;

protected:
    // The base registers first, so `exit` and `message` come before the three added here. `ping`
    // and `add` carry no callback and are resolved by name in DoFunctionBin; `twice` brings its
    // own callback, and that form is the one recorded for a later BindFunctions.
    void DoAddFunctions(TProgram& prog) override {
        TVexoSandBox::DoAddFunctions(prog);
        AddBinFunction(prog, "ping", TType::int_, "antwortet mit 1");
        TParams p;
        p.push_back(NewParam("a", TType::int_));
        p.push_back(NewParam("b", TType::int_));
        p.push_back(NewParam("s", TType::vexostr));
        AddBinFunction(prog, "add", TType::int_, std::move(p), "addiert");
        TParams q;
        q.push_back(NewParam("x", TType::int_));
        AddBinFunction(prog, "twice", TType::int_, std::move(q),
                       [this](const std::string&, TStringList& params) {
                           ++twiceCalls;
                           return IntToValue(2 * StrToInt(params[0]));
                       },
                       "verdoppelt", "1.5");
    }
    // The base gets the first chance, so `message` keeps its behaviour. The flag is set in advance
    // and taken back in the last branch; an unknown name must leave it false so that the caller
    // can warn.
    void DoFunctionBin(const std::string& name, TStringList& params, std::string& result, bool& handled) override {
        TVexoSandBox::DoFunctionBin(name, params, result, handled);
        if (handled) return;
        handled = true;
        if (name == "ping") result = "1";
        else if (name == "add") result = IntToValue(StrToInt(params[0]) + StrToInt(params[1]));
        else handled = false;
    }
};

// Gives nullptr for an unknown name and also for a function that is not a built-in. Call uses the
// result unchecked, so its names must be registered in the program.
TFunctionBin* Bin(TProgram& prog, const std::string& name) {
    for (int i = 0; i < prog.FunctionList().Count(); ++i)
        if (prog.FunctionList().GetItems(i)->Name() == name) return dynamic_cast<TFunctionBin*>(prog.FunctionList().GetItems(i));
    return nullptr;
}

// Goes through the function object held by the program rather than the sandbox, so it follows
// whatever sandbox that object is bound to.
std::string Call(TProgram& prog, const std::string& name, TStringList params) {
    bool halted = false;
    return Bin(prog, name)->Execute(params, halted);
}

struct Collector {
    std::vector<std::string> msgs;
    // The returned handler points back to this collector, which therefore has to stay in place as
    // long as messages can arrive.
    TMsgEvent event() {
        return [this](const std::string& m) { msgs.push_back(m); };
    }
};

}  // namespace

TEST(SandBox, OnlyTheFirstRegistrationRecordsTheCollectingForm) {
    TTestSandBox sb;
    // No record exists before the first registration, which is different from an empty one.
    EXPECT_EQ(sb.BinCalls(), nullptr);
    TProgram a, b;
    sb.AddFunctions(a);
    ASSERT_NE(sb.BinCalls(), nullptr);
    std::vector<std::string> keys;
    for (const auto& [k, v] : *sb.BinCalls()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"message(string msg): void", "twice(int x): int"}));

    sb.AddFunctions(b);
    // Registering into a second program adds nothing to the record, although that program gets
    // function objects of its own.
    EXPECT_EQ(sb.BinCalls()->size(), 2u);
    ASSERT_EQ(b.FunctionList().Count(), 5);  // exit, message, ping, add, twice
    EXPECT_NE(Bin(a, "add"), Bin(b, "add"));
    EXPECT_EQ(Bin(b, "add")->Caption(), "add(int a, b, string s): int");
    EXPECT_EQ(Bin(b, "add")->Comment(), "addiert");
    EXPECT_EQ(Bin(b, "twice")->MinVersion(), "1.5");
    EXPECT_EQ(Bin(b, "ping")->MinVersion(), "");
    EXPECT_EQ(Bin(b, "message")->Comment(), "Sendet eine Nachricht an den Aufrufer.");

    EXPECT_EQ(Call(b, "ping", {}), "1");
    // The text argument is passed only to fill the declared parameter list; the sum ignores it.
    EXPECT_EQ(Call(b, "add", {"2", "3", "\"x\""}), "5");
    EXPECT_EQ(Call(b, "twice", {"21"}), "42");
}

TEST(SandBox, MessageSendsTheDecodedContent) {
    struct Case { std::string arg; std::string sent; };
    const std::vector<Case> cases = {
        {"\"Hallo Welt\"", "Hallo Welt"},
        {"\"a\\\"b\\nc\"", "a\"b\nc"},
        {"\"\"", ""},
        {"ohne Anführungszeichen", ""},
        {"\"ab\"cd\"", "ab"},
    };
    // Only a quoted literal has content. Escapes are decoded and reading ends at the first
    // unescaped quote, so "ab"cd" sends ab. Text without quotes still sends a message, but an
    // empty one.
    for (const Case& c : cases) {
        TTestSandBox sb;
        Collector col;
        sb.OnMsg = col.event();
        TStringList params{c.arg};
        EXPECT_EQ(sb.FunctionBin("message", params), "");
        EXPECT_EQ(col.msgs, std::vector<std::string>{c.sent}) << c.arg;
    }
}

TEST(SandBox, UnknownNameWarnsOnceAndReturnsEmpty) {
    TTestSandBox sb;
    Collector col;
    sb.OnMsg = col.event();
    TStringList params{"1"};
    // Names are matched by case: `ping` exists, `Ping` does not.
    EXPECT_EQ(sb.FunctionBin("Ping", params), "");
    EXPECT_EQ(col.msgs, std::vector<std::string>{"Warnung: undefinierter Funktionsaufruf!"});
}

TEST(SandBox, ReportsArePrefixedByKindOrGoToTheFallback) {
    TTestSandBox sb;
    Collector col;
    sb.OnMsg = col.event();
    sb.SendMsg("a", mkMessage);
    sb.SendMsg("b", mkWarning);
    sb.SendMsg("c", mkError);
    EXPECT_EQ(col.msgs, (std::vector<std::string>{"a", "Warnung: b", "Fehler: c"}));

    std::vector<std::pair<std::string, TMsgKind>> shown;
    SetMsgFallback([&](const std::string& text, TMsgKind kind) { shown.emplace_back(text, kind); });
    // Without a handler, reports go to the fallback as plain text plus kind, so the prefix is
    // added only on the way to OnMsg.
    sb.OnMsg = nullptr;
    TStringList params;
    sb.FunctionBin("gibtsnicht", params);
    sb.SendMsg("c", mkError);
    // The fallback is not tied to this sandbox and captures a local list, so it must be cleared
    // before the test ends.
    SetMsgFallback(nullptr);
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, TMsgKind>>{{"undefinierter Funktionsaufruf!", mkWarning},
                                                                   {"c", mkError}}));
}

TEST(SandBox, BindFunctionsMovesRecordedBuiltinsToAnotherSandbox) {
    TTestSandBox first, second;
    TProgram prog;
    first.AddFunctions(prog);
    Collector col1, col2;
    first.OnMsg = col1.event();
    second.OnMsg = col2.event();

    // `ping` and `add` were never recorded, so binding stops at `ping`; `message` before it moves.
    EXPECT_FALSE(second.BindFunctions(prog));
    // Binding creates the record by itself, even when it fails; this sandbox has never registered
    // anything.
    ASSERT_NE(second.BinCalls(), nullptr);
    Call(prog, "message", {"\"hallo\""});
    EXPECT_TRUE(col1.msgs.empty());
    EXPECT_EQ(col2.msgs, std::vector<std::string>{"hallo"});
    Call(prog, "twice", {"1"});
    // `twice` comes after `ping` in the function list, so the stopped binding never reached it and
    // it still runs in the first sandbox. A failed BindFunctions thus leaves a program split
    // between two sandboxes.
    EXPECT_EQ(first.twiceCalls, 1);
    EXPECT_EQ(second.twiceCalls, 0);

    // A program holding only recorded built-ins binds completely.
    TProgram only;
    class TMessageOnly : public TVexoSandBox {
    public:
        std::string Debug() const override { return ""; }
        void setStd() override {}
    } plain, other;
    plain.AddFunctions(only);
    Collector col3;
    other.OnMsg = col3.event();
    EXPECT_TRUE(other.BindFunctions(only));
    Call(only, "message", {"\"x\""});
    EXPECT_EQ(col3.msgs, std::vector<std::string>{"x"});
}

TEST(SandBox, CaptionAndHelpOfTheBase) {
    TTestSandBox sb;
    EXPECT_EQ(sb.Caption(), "Vexocode Sandbox");
    EXPECT_EQ(sb.getHelp(), "");
    EXPECT_EQ(sb.return_, "");
}
