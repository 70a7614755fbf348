// The questions about a run's past, asked of small programs whose answers are known by
// construction: a value passed through two functions and a loop, `ref` parameters, a row the
// program deletes, a score, a message in a loop, and a condition that never holds. The history
// keeps a snapshot every few steps, so that the answers come from stretches between many snapshots.
#include <gtest/gtest.h>

#include <sstream>

#include "uRunQueries.h"
#include "uRunSession.h"
#include "uVcSandbox.h"

using namespace vexo;

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// A run to its end with a snapshot every `spacing` steps, and the questions on it.
struct TAsked {
    TRunSession s;
    TRunQueries q{s};

    explicit TAsked(const std::string& code, long long spacing = 8) {
        s.SetSeed(3);
        s.SetClock([t = std::uint32_t{0}](long long) mutable { return t += 5; });
        s.SetHistory(true, std::size_t{24} << 20, spacing);
        s.SetSource(Lines(code));
        EXPECT_TRUE(s.Start());
        for (int i = 0; i < 100000 && s.State() == TRunState::running; ++i) s.RunSlice(1000);
    }
    long long last() const { return s.HistoryEnd(); }
    TVarRef var(const std::string& name, long long step) {
        TVarRef v;
        std::string why;
        EXPECT_TRUE(q.FindVariable(name, step, v, why)) << why;
        return v;
    }
    std::vector<std::string> chain(const std::string& name, long long step, int links = 20) {
        std::vector<TOrigin> out;
        std::string why;
        EXPECT_TRUE(q.Chain(var(name, step), step, links, out, why)) << why;
        std::vector<std::string> lines;
        for (const TOrigin& o : out) lines.push_back(FormatOrigin(o));
        return lines;
    }
};

const char* const kTwoFunctions = R"(function verdopple(int n): int
  result = n * 2;
endfunction
function plus1(int m): int
  int r = verdopple(m);
  result = r + 1;
endfunction
int x = 3;
int i = 0;
int y = 0;
while (i < 2)
  y = plus1(x + i);
  i = i + 1;
endwhile
message("y = " + y);
)";

TEST(Queries, ValueThroughTwoFunctionsAndALoop) {
    TAsked a(kTwoFunctions);
    const long long end = a.last();
    // y = plus1(3 + 1) = 2 * 4 + 1; the chain follows the value into both functions and back out to
    // the loop's counter, whose last write is fresher than x's.
    const std::vector<std::string> chain = a.chain("y", end, 8);
    ASSERT_GE(chain.size(), 7u);
    EXPECT_EQ(chain[0].substr(chain[0].find(", Zeile")), ", Zeile 12: y = 9");
    EXPECT_EQ(chain[1].substr(chain[1].find(", Zeile")), ", Zeile 6: plus1.result = 9");
    EXPECT_EQ(chain[2].substr(chain[2].find(", Zeile")), ", Zeile 5: plus1.r = 8");
    EXPECT_EQ(chain[3].substr(chain[3].find(", Zeile")), ", Zeile 2: verdopple.result = 8");
    EXPECT_EQ(chain[4].substr(chain[4].find(", Zeile")), ", Zeile 5: verdopple.n = 4 (Parameter beim Aufruf von verdopple)");
    EXPECT_EQ(chain[5].substr(chain[5].find(", Zeile")), ", Zeile 12: plus1.m = 4 (Parameter beim Aufruf von plus1)");
    EXPECT_EQ(chain[6].substr(chain[6].find(", Zeile")), ", Zeile 13: i = 1");
}

}  // namespace
