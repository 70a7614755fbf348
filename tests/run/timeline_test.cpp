// Going back and forth in a run's history: every step reached through the timeline shows exactly
// what the live run showed there (variables, line, board, scores), also with random stones, keys
// and a clock; a new branch from an earlier step drops the old future.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "uTickCount.h"
#include "uTimeline.h"
#include "uVcSandbox.h"
#include "uVexoParser.h"

using namespace vexo;

namespace {

struct TGame {
    TSandboxBrixel sandbox;
    TProgram prog;
    TCompiledEngine* vm = nullptr;
    TTimeline timeline{std::size_t{64} << 10, 1024};  // small, so that thinning happens
    std::uint32_t clock = 0;
    long long step = 0;
    int landed = 0;

    explicit TGame(const std::string& path) {
        std::ifstream file(path);
        std::vector<std::string> lines;
        for (std::string l; std::getline(file, l);) lines.push_back(l);
        SetTickSource([this] {
            if (timeline.Replaying()) return timeline.ReplayTick();
            clock += 6;
            timeline.Tick(clock);
            return clock;
        });
        sandbox.OnMsg = [](const std::string&) {};
        sandbox.OnEvent = [this](TRunEvent e) { landed += e == TRunEvent::stoneLanded; };
        sandbox.init(10, 16);
        sandbox.AddFunctions(prog);
        TMessageLines errors, warnings;
        EXPECT_TRUE(ParseProgram(lines, prog, errors, warnings));
        vm = UseCompiledEngine(prog);
        sandbox.seedRandom(5);
        sandbox.setStd();
        prog.Run();
        timeline.Start(*vm, sandbox);
    }
    ~TGame() { SetTickSource({}); }

    void live(long long count, const std::map<long long, TKey>& keys = {}) {
        for (long long i = 0; i < count; ++i) {
            if (auto k = keys.find(step + 1); k != keys.end()) {
                sandbox.PressKey(k->second);
                timeline.Key(step + 1, k->second);
            }
            ASSERT_TRUE(prog.Next());
            timeline.Stepped(++step);
        }
    }
    bool seek(long long target) {
        const bool ok = timeline.Seek(target, [this](long long count) {
            long long done = 0;
            bool going = true;
            vm->NextSteps(count, done, going);
            return done;
        });
        step = timeline.Position();
        return ok;
    }
    std::string view() {
        std::vector<TVarView> vars;
        prog.Variables(vars);
        std::string s = std::to_string(prog.CurrentLine());
        for (const auto& v : vars) s += " " + v.name + "=" + v.value;
        for (const auto& row : sandbox.Field.StoreLines()) s += "\n" + row;
        s += "\n" + std::to_string(sandbox.points) + "/" + std::to_string(sandbox.lines) + " " +
             std::to_string(sandbox.vStone.Position.X) + "," + std::to_string(sandbox.vStone.Position.Y);
        // The clock as the program last read it (what the window shows as zTicks).
        std::uint32_t t = 0;
        s += timeline.LastTick(t) ? " Uhr " + std::to_string(t) : " Uhr -";
        return s;
    }
};

}  // namespace

TEST(Timeline, EveryStepReachedAgainShowsWhatTheLiveRunShowed) {
    TGame g(std::string(SOURCE_DIR) + "/examples/brixel.bxc");
    const std::map<long long, TKey> keys = {{500, kLeft}, {7001, kRotate}, {20000, kDown}};
    std::map<long long, std::string> seen;
    const long long targets[] = {0, 1, 2, 499, 500, 501, 4096, 7000, 7001, 12345, 20000, 29999, 30000};
    for (long long t : targets) {
        if (t > g.step) g.live(t - g.step, keys);
        seen[t] = g.view();
    }
    ASSERT_GE(g.landed, 4) << "stones fell and landed on the way";
    EXPECT_GT(g.timeline.Spacing(), 1024) << "the history was thinned to its budget";
    // Back, forth, and back again, in an order that needs restores and replays both ways.
    const long long order[] = {12345, 1, 30000, 0, 7001, 500, 501, 29999, 4096, 2, 20000, 7000, 499};
    for (long long t : order) {
        SCOPED_TRACE(t);
        ASSERT_TRUE(g.seek(t));
        EXPECT_EQ(g.view(), seen[t]);
    }
    EXPECT_FALSE(g.seek(30001));
    EXPECT_LE(g.timeline.Bytes(), std::size_t{1} << 20);

    // From step 7000 the run goes on live with another key: the old future is gone.
    ASSERT_TRUE(g.seek(7000));
    g.timeline.Branch();
    EXPECT_EQ(g.timeline.Last(), 7000);
    g.live(100, {{7001, kRight}});
    const std::string branched = g.view();
    ASSERT_TRUE(g.seek(6000));
    ASSERT_TRUE(g.seek(7100));
    EXPECT_EQ(g.view(), branched);
}
