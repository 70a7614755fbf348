// The history of a long run at top speed: what recording costs, how fast a step back and a jump
// anywhere are shown, and how much memory the history takes. `examples/brixel.bxc` runs on a clock
// that goes as at top speed in the window (one millisecond per STEPS_PER_MS statements) with a key
// every two million steps. A measurement, not a test.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "uRunSession.h"
#include "uTickCount.h"
#include "uTimeline.h"
#include "uVcSandbox.h"
#include "uVexoParser.h"

using namespace vexo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr long long StepsPerMs = 80000;  // about the window's top speed on the development machine
constexpr long long Batch = 4096;        // the window runs statements in batches

struct TGame {
    TSandboxBrixel sandbox;
    TProgram prog;
    TCompiledEngine* vm = nullptr;
    TTimeline timeline;
    bool record;
    long long step = 0;

    TGame(const std::vector<std::string>& lines, bool withHistory) : timeline(std::size_t{24} << 20), record(withHistory) {
        SetTickSource([this] {
            if (timeline.Replaying()) return timeline.ReplayTick();
            const auto t = static_cast<std::uint32_t>(step / StepsPerMs);
            if (record) timeline.Tick(t);
            return t;
        });
        sandbox.OnMsg = [](const std::string&) {};
        sandbox.init(10, 16);
        sandbox.AddFunctions(prog);
        TMessageLines errors, warnings;
        ParseProgram(lines, prog, errors, warnings);
        vm = UseCompiledEngine(prog);
        sandbox.seedRandom(1);
        sandbox.setStd();
        prog.Run();
        if (record) timeline.Start(*vm, sandbox);
    }
    ~TGame() { SetTickSource({}); }

    // Runs live up to `target`; false when the game ended first.
    bool run(long long target) {
        const TKey keys[] = {kLeft, kRotate, kRight, kDown};
        while (step < target) {
            if ((step + 1) % 2000000 == 0) {
                const TKey key = keys[(step / 2000000) % 4];
                sandbox.PressKey(key);
                if (record) timeline.Key(step + 1, key);
            }
            long long count = std::min(Batch, target - step), done = 0;
            count = std::min(count, 2000000 - step % 2000000 - 1 > 0 ? 2000000 - step % 2000000 - 1 : 1);
            bool going = true;
            vm->NextSteps(count, done, going);
            step += done;
            if (record) timeline.Stepped(step);
            if (!going) return false;
        }
        return true;
    }
    double seekMs(long long target) {
        const auto t0 = Clock::now();
        timeline.Seek(target, [this](long long count) {
            long long done = 0;
            bool going = true;
            vm->NextSteps(count, done, going);
            return done;
        });
        step = timeline.Position();
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
};

double seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

// The same run driven through a run session with its history, as the window drives it: slices of a
// batch, the same clock and keys. What the session adds to the history's own cost.
double sessionSeconds(const std::vector<std::string>& lines, long long target) {
    TRunSession s;
    s.SetSeed(1);
    s.SetClock([](long long step) { return static_cast<std::uint32_t>(step / StepsPerMs); });
    s.SetSource(lines);
    const TKey keys[] = {kLeft, kRotate, kRight, kDown};
    const auto t0 = Clock::now();
    s.Start();
    while (s.State() == TRunState::running && s.Position() < target) {
        const long long step = s.Position();
        if ((step + 1) % 2000000 == 0) s.PressKey(keys[(step / 2000000) % 4]);
        const long long toKey = 2000000 - step % 2000000 - 1;
        s.RunSlice(std::max(1LL, std::min({Batch, target - step, toKey > 0 ? toKey : 1})));
    }
    return seconds(t0);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "examples/brixel.bxc";
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "%s: nicht lesbar\n", path.c_str());
        return 2;
    }
    std::vector<std::string> lines;
    for (std::string l; std::getline(file, l);) lines.push_back(l);

    constexpr long long Short = 10'000'000, Long = 200'000'000;
    // Without and with the history in turn, the best of five each: the machine is shared.
    double plain = 1e9, recorded = 1e9;
    for (int round = 0; round < 5; ++round)
        for (bool withHistory : {false, true}) {
            TGame g(lines, withHistory);
            const auto t0 = Clock::now();
            g.run(Short);
            (withHistory ? recorded : plain) = std::min(withHistory ? recorded : plain, seconds(t0));
        }
    double session = 1e9;
    for (int round = 0; round < 5; ++round) session = std::min(session, sessionSeconds(lines, Short));
    TGame g(lines, true);
    g.run(Short);
    std::printf("%s, %lld Anweisungen: ohne Verlauf %.3f s, mit Verlauf %.3f s (%+.1f %%; Ziel: unter 5 %%), "
                "durch eine Sitzung mit Verlauf %.3f s (%+.1f %% gegenüber ohne Verlauf)\n",
                path.c_str(), Short, plain, recorded, 100 * (recorded / plain - 1), session,
                100 * (session / plain - 1));

    std::mt19937 random(7);
    for (long long length : {Short, Long}) {
        if (!g.run(length)) std::printf("(das Spiel endete vorher)\n");
        const long long end = g.step;
        double back = g.seekMs(end - 1), worst = back;
        for (int i = 0; i < 20; ++i) worst = std::max(worst, g.seekMs(static_cast<long long>(random() % end)));
        g.seekMs(end);
        std::printf("nach %lld Anweisungen: Schritt zurück %.1f ms, Sprung irgendwohin höchstens %.1f ms (Ziel: "
                    "höchstens %s); Verlauf %.1f MB (%zu Schnappschüsse alle %lld Schritte, %zu Uhrablesungen)\n",
                    end, back, worst, length == Short ? "100 ms" : "1 s", g.timeline.Bytes() / 1e6,
                    g.timeline.SnapshotCount(), g.timeline.Spacing(), g.timeline.Ticks().size());
    }
    // Thirty minutes at top speed: the snapshots stay within their budget, the clock readings grow
    // by one entry per millisecond.
    const double ticksPerMs = static_cast<double>(g.timeline.Ticks().size()) / (static_cast<double>(g.step) / StepsPerMs);
    // The marks of the timeline are capped; a map node with its key and kind takes at most 64 bytes.
    const double marks = static_cast<double>(TTimeline::kMaxMarks) * 64;
    const double thirtyMinutes = 24.0 * (1 << 20) + ticksPerMs * 1800000.0 * 8 * 2 + marks;
    std::printf("30 Minuten bei voller Geschwindigkeit: höchstens %.1f MB (Ziel: höchstens 64 MB; Schnappschüsse "
                "24 MiB, Uhrablesungen %.0f je Millisekunde mit Reserve des Vektors, höchstens %zu Marken)\n",
                thirtyMinutes / 1e6, ticksPerMs, TTimeline::kMaxMarks);
    return 0;
}
