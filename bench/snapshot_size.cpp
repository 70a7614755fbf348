// Size and cost of a snapshot of a running game: the compiled program's state and the game
// world's, taken in the middle of `examples/brixel.bxc` (or the program named), and the time to
// take and to put back each. A measurement, not a test.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "uTickCount.h"
#include "uVcSandbox.h"
#include "uVexoParser.h"
#include "uVexoVM.h"

using namespace vexo;

// Steps the program under a simulated clock and scripted key presses, then times two loops over
// the state reached: one takes program and game state together, the other puts both back. Returns
// 2 when the file cannot be opened and 1 when it does not parse.
int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "examples/brixel.bxc";
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "%s: nicht lesbar\n", path.c_str());
        return 2;
    }
    std::vector<std::string> lines;
    for (std::string l; std::getline(file, l);) lines.push_back(l);
    std::uint32_t ticks = 0;
    // Captured by reference, so the increments in the stepping loop are the time the program
    // reads, independent of how fast the machine runs.
    SetTickSource([&] { return ticks; });
    TSandboxBrixel sandbox;
    sandbox.OnMsg = [](const std::string&) {};
    sandbox.init(10, 16);
    TProgram prog;
    sandbox.AddFunctions(prog);
    TMessageLines errors, warnings;
    if (!ParseProgram(lines, prog, errors, warnings)) {
        std::fprintf(stderr, "%s: Parserfehler\n", path.c_str());
        return 1;
    }
    TCompiledEngine* vm = UseCompiledEngine(prog);
    sandbox.seedRandom(1);
    sandbox.setStd();
    prog.Run();
    const TKey keys[] = {kLeft, kRotate, kRight, kDown};
    long long steps = 0;
    // The limit is tested before Next(), so at most 40000 steps run; a program that ends earlier
    // leaves its smaller count in steps.
    for (; steps < 40000 && prog.Next(); ++steps) {
        ticks += 1;
        // Step 0 presses kLeft, 5000 kRotate, 10000 kRight, 15000 kDown, and 20000 starts again
        // with kLeft.
        if (steps % 5000 == 0) sandbox.PressKey(keys[(steps / 5000) % 4]);
    }
    using clock = std::chrono::steady_clock;
    constexpr int rounds = 2000;
    auto t0 = clock::now();
    std::size_t bytes = 0, gameBytes = 0;
    for (int i = 0; i < rounds; ++i) {
        // Both copies die at the end of each round, so their destruction counts towards the time
        // for taking.
        auto s = vm->Snapshot();
        const TGameState g = sandbox.SaveState();
        bytes = s->Size();
        gameBytes = g.Size();
    }
    auto t1 = clock::now();
    // Taken between t1 and t2, outside both timed spans; every restore round reuses this pair.
    auto snapshot = vm->Snapshot();
    const TGameState game = sandbox.SaveState();
    auto t2 = clock::now();
    for (int i = 0; i < rounds; ++i) {
        vm->Restore(*snapshot);
        sandbox.RestoreState(game);
    }
    auto t3 = clock::now();
    // Average per round: 10 ms for the 2000 rounds gives 5 µs.
    auto us = [](clock::duration d) { return std::chrono::duration<double, std::micro>(d).count() / rounds; };
    std::printf("%s nach %lld Schritten\n", path.c_str(), steps);
    std::printf("Programm: %zu Bytes, Spielwelt: %zu Bytes, zusammen %zu Bytes\n", bytes, gameBytes, bytes + gameBytes);
    std::printf("nehmen: %.1f µs, zurücklegen: %.1f µs\n", us(t1 - t0), us(t3 - t2));
    return 0;
}
