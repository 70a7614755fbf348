// Fuzz target: parse a program and run it for a bounded number of steps in the game sandbox, with
// a fixed clock, a fixed random seed and arrow keys taken from the input.
//
// Input: program bytes, optionally followed by a NUL byte and key bytes. Key byte i is pressed
// before step 16 * i; its value modulo 5 is the key (0 presses nothing).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "uTextCodec.h"
#include "uTickCount.h"
#include "uVcSandbox.h"
#include "uVexoParser.h"

using namespace vexo;

namespace {

constexpr int kMaxSteps = 10000;
constexpr int kRestartSteps = 1000;
constexpr int kKeyEvery = 16;
// Faults in a row before the driver gives up; the user may step a faulting statement again.
constexpr int kMaxFaults = 4;

std::uint32_t gNow = 0;

// Steps the program like the IDE's run loop; true when the step budget ran out while running.
bool Drive(TProgram& prog, TSandboxBrixel& sandbox, std::string_view keys, int budget) {
    int faults = 0;
    for (int step = 0; step < budget; ++step) {
        if (prog.State() != TProgramState::running) return false;
        if (step % kKeyEvery == 0 && static_cast<std::size_t>(step / kKeyEvery) < keys.size()) {
            const int k = static_cast<unsigned char>(keys[static_cast<std::size_t>(step / kKeyEvery)]) % 5;
            if (k != kNone) sandbox.PressKey(static_cast<TKey>(k));
        }
        gNow += 7;
        try {
            if (!prog.Next()) return false;
            faults = 0;
        } catch (const EVexoFault&) {
            if (++faults >= kMaxFaults) return false;
        }
    }
    return prog.State() == TProgramState::running;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetTickSource([] { return gNow; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = all.find('\0');
    const std::string_view source = all.substr(0, nul);
    const std::string_view keys = nul == std::string_view::npos ? std::string_view() : all.substr(nul + 1);

    gNow = 100000;
    TTextEncoding enc;
    const std::vector<std::string> lines = SplitLines(DecodeText(source, enc));

    TSandboxBrixel sandbox;
    sandbox.OnMsg = [](const std::string&) {};
    sandbox.OnRefresh = [](TSandboxBrixel*) {};
    sandbox.seedRandom(1);
    sandbox.Field.SetSize(10, 16);

    TProgram prog;
    sandbox.AddFunctions(prog);
    TMessageLines errors, warnings;
    if (!ParseProgram(lines, prog, errors, warnings)) return 0;

    int lastLine = -1;
    prog.OnLineNumber = [&](TProgram*, int line) { lastLine = line; };
    prog.OnCodeError = [](TProgram*, int, const std::string&) {};
    prog.OnStateChanged = [](TProgram*) {};

    sandbox.setStd();
    prog.Run();
    if (Drive(prog, sandbox, keys, kMaxSteps)) {
        // Stop as the IDE does: the next step ends the program.
        prog.stop();
        try {
            prog.Next();
        } catch (const EVexoFault&) {
        }
        if (prog.State() == TProgramState::running) prog.Finish();
    }
    // Starting the same tree over must work after any ending.
    // A program still running here is torn down as when the window closes during a run.
    prog.Run();
    Drive(prog, sandbox, keys, kRestartSteps);
    return 0;
}
