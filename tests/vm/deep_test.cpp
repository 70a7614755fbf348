// Long operator chains and deep nesting parse, compile, run on both engines and are freed with a
// small native stack, as in a browser's worker.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "uVcSandbox.h"
#include "uVexoParser.h"
#include "uVexoVM.h"

using namespace vexo;

namespace {

// Runs `work` on a thread whose stack has `bytes`; false when no such thread could be made.
bool RunOnStack(std::size_t bytes, const std::function<void()>& work) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, bytes);
    pthread_t thread;
    auto body = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    const bool made = pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&work)) == 0;
    if (made) pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    return made;
}

constexpr std::size_t SmallStack = std::size_t{256} << 10;

struct TDeepRun {
    TSandboxBrixel sandbox;
    TProgram prog;
    std::vector<std::string> log;
    std::string parseError;

    explicit TDeepRun(const std::vector<std::string>& source) {
        sandbox.OnMsg = [this](const std::string& m) { log.push_back(m); };
        sandbox.init(10, 16);
        sandbox.AddFunctions(prog);
        prog.OnCodeError = [this](TProgram*, int line, const std::string& msg) {
            log.push_back("Fehler " + std::to_string(line) + ": " + msg);
        };
        TMessageLines errors, warnings;
        if (!ParseProgram(source, prog, errors, warnings)) parseError = errors.empty() ? "?" : errors[0].text;
    }

    void RunToEnd() {
        prog.Run();
        for (int steps = 0; steps < 1000000 && prog.Next(); ++steps) {
        }
    }
};

// The messages of `source` on the tree and on the compiled engine, everything on the small stack.
void expectSameOnSmallStack(const std::vector<std::string>& source, const std::string& lastMessage) {
    std::unique_ptr<TDeepRun> tree, vm;
    ASSERT_TRUE(RunOnStack(SmallStack, [&] {
        tree = std::make_unique<TDeepRun>(source);
        tree->RunToEnd();
        vm = std::make_unique<TDeepRun>(source);
    }));
    ASSERT_EQ(tree->parseError, "");
    ASSERT_EQ(vm->parseError, "");
    bool compiled = false;
    ASSERT_TRUE(RunOnStack(SmallStack, [&] {
        compiled = UseCompiledEngine(vm->prog) != nullptr;
        if (compiled) vm->RunToEnd();
    }));
    EXPECT_TRUE(compiled);
    EXPECT_EQ(vm->log, tree->log);
    ASSERT_FALSE(tree->log.empty());
    EXPECT_EQ(tree->log.back(), lastMessage);
    ASSERT_TRUE(RunOnStack(SmallStack, [&] {
        tree.reset();
        vm.reset();
    }));
}

// "first op term op term ..." with `count` operators, the terms made by `term(i)`.
std::string chain(const std::string& first, const std::string& op, int count,
                  const std::function<std::string(int)>& term) {
    std::string s = first;
    for (int i = 0; i < count; ++i) s += " " + op + " " + term(i);
    return s;
}

constexpr int MaxChain = TVexoParser::MaxExprDepth;
constexpr int MaxBlocks = TVexoParser::MaxBlockNesting;
constexpr int MaxBrackets = TVexoParser::MaxNesting;

TEST(DeepPrograms, LongChainsCompileWithASmallStack) {
    const std::vector<std::string> functions = {
        "int calls = 0;",
        "function id(int n): int",
        "  calls = calls + 1;",
        "  result = n;",
        "endfunction",
    };
    struct TCase {
        const char* what;
        std::vector<std::string> lines;
        std::string last;
    } cases[] = {
        {"sum", {"int x = " + chain("1", "+", MaxChain, [](int) { return "1"; }) + ";", "message(x);"},
         std::to_string(MaxChain + 1)},
        // A variable beside calls that may change it: each is kept aside before the call.
        {"calls", {"int x = " + chain("calls", "+", MaxChain - 10, [](int i) { return i % 100 ? "calls" : "id(1)"; }) + ";",
                   "message(x + \" \" + calls);", "message(\"fertig\");"},
         "fertig"},
        {"and", {"bool t = true;", "if (" + chain("t", "and", MaxChain - 10, [](int) { return "t"; }) + ")",
                 "  message(\"alle\");", "endif"},
         "alle"},
        {"condition", {"int i = 0;", "while (" + chain("i", "-", MaxChain - 10, [](int) { return "1"; }) + " < " +
                           std::to_string(20 - MaxChain) + ")",
                       "  i = i + 1;", "endwhile", "message(i);"},
         "10"},
    };
    for (TCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> source = functions;
        source.insert(source.end(), c.lines.begin(), c.lines.end());
        expectSameOnSmallStack(source, c.last);
    }
}

TEST(DeepPrograms, DeepBlocksAndBracketsCompileWithASmallStack) {
    // Blocks nested to the parser's limit, alternately in an if's own part and in its else part,
    // each level counting itself before it goes deeper.
    std::vector<std::string> blocks = {"int n = 0;"};
    for (int level = 0; level < MaxBlocks; ++level) {
        blocks.push_back("n = n + 1;");
        if (level % 2 == 0) {
            blocks.push_back("if (n > 0)");
        } else {
            blocks.push_back("if (n < 0)");
            blocks.push_back("message(\"nie\");");
            blocks.push_back("else");
        }
    }
    blocks.push_back("message(\"innen \" + n);");
    for (int level = 0; level < MaxBlocks; ++level) blocks.push_back("endif");
    blocks.push_back("message(\"aussen \" + n);");
    expectSameOnSmallStack(blocks, "aussen " + std::to_string(MaxBlocks));

    // Brackets to the parser's limit: nested to the left, to the right, and calls in calls.
    std::string left, right, calls;
    for (int i = 0; i < MaxBrackets; ++i) {
        left = "(" + (left.empty() ? std::string("1") : left) + " + " + std::to_string(i % 7) + ")";
        right += std::to_string(i % 5) + " - (";
        calls += "id(";
    }
    right += "1" + std::string(MaxBrackets, ')');
    calls += "3" + std::string(MaxBrackets, ')');
    const std::vector<std::string> brackets = {
        "function id(int n): int", "  result = n + 1;", "endfunction",
        "int a = " + left + ";", "int b = " + right + ";", "int c = " + calls + ";",
        "message(a + \" \" + b + \" \" + c);",
    };
    int a = 1, b = 1;
    for (int i = 0; i < MaxBrackets; ++i) a += i % 7;
    for (int i = MaxBrackets - 1; i >= 0; --i) b = i % 5 - b;
    expectSameOnSmallStack(brackets,
                           std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(3 + MaxBrackets));
}

}  // namespace
