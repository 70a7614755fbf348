// Single interpreter steps: an assignment of an arithmetic expression, a loop iteration, a call of a
// user function, a built-in call. Each benchmark runs a small endless program one step at a time.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "uVcSandbox.h"
#include "uVexoParser.h"

namespace {

using namespace vexo;

// A parsed program running in the game sandbox, stepped by the benchmark loop.
struct Running {
    TSandboxBrixel sandbox;
    TProgram prog;
    explicit Running(const std::vector<std::string>& source) {
        sandbox.Field.SetSize(10, 16);
        sandbox.AddFunctions(prog);
        TMessageLines errors, warnings;
        if (!ParseProgram(source, prog, errors, warnings)) throw std::runtime_error(errors.front().text);
        prog.Run();
    }
};

// Steps of the endless loop per benchmark iteration: the loop statement plus the body's statements.
void runSteps(benchmark::State& state, const std::vector<std::string>& source, int stepsPerRound) {
    Running r(source);
    for (auto _ : state)
        for (int k = 0; k < stepsPerRound; ++k) benchmark::DoNotOptimize(r.prog.Next());
    state.SetItemsProcessed(state.iterations() * stepsPerRound);
}

void Assignment(benchmark::State& state) {
    runSteps(state, {"int x = 0;", "int y = 7;", "while (true)", "x = y * 3 + x % 5 - 1;", "endwhile"}, 2);
}

void LoopIteration(benchmark::State& state) {
    runSteps(state, {"int i = 0;", "while (i > -1)", "i = i + 1;", "endwhile"}, 2);
}

void UserFunctionCall(benchmark::State& state) {
    runSteps(state,
             {"function doppelt(int a, ref int b): int", "b = b + 1;", "result = a * 2;", "endfunction",
              "int x = 0;", "int z = 0;", "while (true)", "x = doppelt(x % 100, ref z);", "endwhile"},
             5);  // loop, call, two body statements, completion
}

void BuiltinCall(benchmark::State& state) {
    runSteps(state, {"init(10, 16);", "bool b = false;", "while (true)", "b = field(3, 4);", "endwhile"}, 2);
}

void FloatArithmetic(benchmark::State& state) {
    runSteps(state, {"float s = 0.5;", "while (true)", "s = s / 3.0 + 1.25;", "endwhile"}, 2);
}

void StringConcatenation(benchmark::State& state) {
    runSteps(state, {"string s = \"\";", "while (true)", "s = \"Zeile \" + 42;", "endwhile"}, 2);
}

BENCHMARK(Assignment);
BENCHMARK(LoopIteration);
BENCHMARK(UserFunctionCall);
BENCHMARK(BuiltinCall);
BENCHMARK(FloatArithmetic);
BENCHMARK(StringConcatenation);

}  // namespace

BENCHMARK_MAIN();
