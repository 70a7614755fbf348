// The recording of a run: its text survives a round trip, contradictions are refused, and a
// replay notices when the program reads the clock differently from the recorded run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "uRunRecord.h"

namespace vexo {
namespace {

TRunRecord Sample() {
    TRunRecord r;
    r.source = {"int i = 0;", "", "message(\"Grüße | \" + zTicks());", "|", "  // Ende  "};
    r.inputs.seed = 4294967295u;
    r.inputs.ticks = {{0, 1}, {4294967295u, 3}, {7, 1}};
    r.maxSteps = 40;
    r.tickMs = 3;
    r.trace = true;
    r.board = false;
    r.inputs.keys = {{1, kLeft}, {12, kRotate}, {40, kDown}};
    r.steps = 40;
    r.exitCode = exStepLimit;
    r.outputLines = 2;
    r.outputSum = 0x0123456789abcdefULL;
    return r;
}

TEST(Record, RoundTripKeepsEveryField) {
    const TRunRecord r = Sample();
    TRunRecord back;
    std::string error;
    bool badVersion = true;
    ASSERT_TRUE(ParseRecord(FormatRecord(r), back, error, badVersion)) << error;
    EXPECT_FALSE(badVersion);
    EXPECT_EQ(back.source, r.source);
    EXPECT_EQ(back.inputs.seed, r.inputs.seed);
    EXPECT_EQ(back.inputs.ticks, r.inputs.ticks);
    EXPECT_EQ(back.maxSteps, 40);
    EXPECT_EQ(back.tickMs, 3);
    EXPECT_TRUE(back.trace);
    EXPECT_FALSE(back.board);
    EXPECT_EQ(back.inputs.keys, r.inputs.keys);
    EXPECT_EQ(back.steps, 40);
    EXPECT_EQ(back.exitCode, exStepLimit);
    EXPECT_EQ(back.outputLines, 2u);
    EXPECT_EQ(back.outputSum, r.outputSum);

    std::string crlf;  // as an editor on Windows saves it
    for (char c : FormatRecord(r)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    ASSERT_TRUE(ParseRecord(crlf, back, error, badVersion)) << error;
    EXPECT_EQ(back.source, r.source);

    TRunRecord plain;  // no limit, wall clock, no keys
    plain.steps = 1;
    ASSERT_TRUE(ParseRecord(FormatRecord(plain), back, error, badVersion)) << error;
    EXPECT_EQ(back.maxSteps, -1);
    EXPECT_EQ(back.tickMs, -1);
}

// Records with an intact checksum whose content cannot come from a run.
TEST(Record, ContradictionsAreRefused) {
    const std::function<void(TRunRecord&)> edits[] = {
        [](TRunRecord& r) { r.inputs.keys[41] = kLeft; },                   // a key after the last step
        [](TRunRecord& r) { r.steps = 41; },                         // beyond the step limit
        [](TRunRecord& r) { r.steps = 39; },                         // status 5 below the limit
        [](TRunRecord& r) { r.exitCode = exUsage; },
        [](TRunRecord& r) { r.exitCode = exParse; },                 // parse errors after 40 steps
        [](TRunRecord& r) { r.maxSteps = -1; r.exitCode = exOk; r.steps = 0; r.inputs.keys.clear(); },
    };
    for (std::size_t i = 0; i < std::size(edits); ++i) {
        TRunRecord r = Sample();
        edits[i](r);
        TRunRecord back;
        std::string error;
        bool badVersion = false;
        EXPECT_FALSE(ParseRecord(FormatRecord(r), back, error, badVersion)) << "Fall " << i;
        EXPECT_EQ(error.rfind("widersprüchlich: ", 0), 0u) << "Fall " << i << ": " << error;
    }
}

// Damage that keeps the tag: each is refused with its own reason.
TEST(Record, DamageIsNamed) {
    const std::string good = FormatRecord(Sample());
    struct Row {
        std::string text;
        const char* reason;
    };
    const Row rows[] = {
        {"BrixelBuilder-Aufzeichnung 7\n", "Version \"7\" wird nicht unterstützt"},
        {good.substr(0, good.size() - 1), "unvollständig"},
        {good.substr(0, good.size() / 2) + "\n", "unvollständig"},
        {std::string(good).replace(good.find("Zufallsstart"), 1, "z"), "beschädigt"},
    };
    for (const Row& row : rows) {
        TRunRecord back;
        std::string error;
        bool badVersion = false;
        EXPECT_FALSE(ParseRecord(row.text, back, error, badVersion));
        EXPECT_NE(error.find(row.reason), std::string::npos) << error;
    }
}

TEST(Record, ReplayNoticesOtherClockReadings) {
    const std::vector<std::string> source = {"message(\"\" + zTicks());", "message(\"\" + zTicks());"};
    TRunInputs recorded;
    TRunOptions rec;
    rec.tickMs = 5;
    rec.record = &recorded;
    std::vector<std::string> first;
    RunSource(source, rec, [&](const std::string& l) { first.push_back(l); return true; });
    ASSERT_EQ(first, (std::vector<std::string>{"5", "10"}));
    ASSERT_EQ(recorded.ticks, (TTickRuns{{0, 1}, {5, 1}, {10, 1}}));

    struct Row {
        TTickRuns ticks;
        bool diverged;
    };
    const Row rows[] = {
        {recorded.ticks, false},
        {{{0, 1}, {5, 1}}, true},                     // too few: the program asks for more
        {{{0, 1}, {5, 1}, {10, 2}}, true},            // one left over
        {{{0, 1}, {5, 1}, {10, 1}, {11, 1}}, true},   // a whole run left over
    };
    for (const Row& row : rows) {
        TRunInputs inputs;
        inputs.ticks = row.ticks;
        TRunOptions replay;
        replay.replay = &inputs;
        std::vector<std::string> lines;
        TRunOutcome o = RunSource(source, replay, [&](const std::string& l) { lines.push_back(l); return true; });
        EXPECT_EQ(o.diverged, row.diverged) << row.ticks.size();
        if (!row.diverged) {
            EXPECT_EQ(lines, first);
        }
    }
}

// A replay that runs out of readings is refused at once: a program that polls the clock in an endless
// loop does not keep a replay without a step limit running for ever.
TEST(Record, ReplayOutOfReadingsEndsAtOnce) {
    const std::vector<std::string> source = {"int t = 0;", "while (true)", "   t = zTicks();", "endwhile"};
    TRunInputs inputs;
    inputs.ticks = {{0, 1}, {5, 1}};
    TRunOptions replay;
    replay.replay = &inputs;
    replay.progress = [](long long steps) { return steps < 50000000; };
    const TRunOutcome o = RunSource(source, replay, [](const std::string&) { return true; });
    EXPECT_TRUE(o.diverged);
    EXPECT_FALSE(o.stopped);
    EXPECT_LT(o.steps, 10);
}

// A replay that diverges halfway prints none of what it ran, so no wrong output ever appears.
TEST(Record, DivergingReplayPrintsNothing) {
    const std::string dir = ::testing::TempDir();
    const std::string prog = dir + "/record_prog.vc", recFile = dir + "/record_prog.rec";
    std::ofstream(prog) << "message(\"vorher\");\nmessage(\"\" + zTicks());\n";
    TRunRecord r;
    r.source = {"message(\"vorher\");", "message(\"\" + zTicks());"};
    r.inputs.ticks = {{100, 1}};  // the start of the game clock, but not the program's reading
    r.steps = 3;
    r.outputLines = 2;
    std::ofstream(recFile, std::ios::binary) << FormatRecord(r);
    const std::string cmd = std::string(VEXO_PATH) + " run --replay " + recFile + " " + prog + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    const int status = pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), exUsage);
    EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace vexo
