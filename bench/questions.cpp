// How fast the debugger's questions about a run's past are answered after a long run: where a
// variable got its value (and the chain back), what last changed a board cell and a score, which
// step printed a message, the last evaluations of a condition, and a message point over the whole
// run. Each question is asked of a fresh TRunQueries, as a front end asking once would (nothing
// indexed for it beforehand but what the history gathers while recording), again on the same one,
// and on one that prepared while idle (TRunQueries::Prepare). Target: 200 ms. A measurement, not a
// test.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "uMessagePoints.h"
#include "uRunQueries.h"
#include "uRunSession.h"
#include "uTimeline.h"
#include "uVcSandbox.h"

using namespace vexo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr long long Target = 10'000'000;
constexpr long long Batch = 4096;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

std::vector<std::string> readLines(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(file, l);) lines.push_back(l);
    return lines;
}

struct TQuestion {
    std::string label;
    std::function<bool(TRunQueries&, long long end, std::string& answer, std::string& why)> ask;
};

TQuestion chainOf(const std::string& name, int links) {
    return {"Woher " + name + " (" + std::to_string(links) + " Glieder)",
            [name, links](TRunQueries& q, long long end, std::string& answer, std::string& why) {
                TVarRef v;
                std::vector<TOrigin> chain;
                if (!q.FindVariable(name, end, v, why) || !q.Chain(v, end, links, chain, why)) return false;
                answer = std::to_string(chain.size()) + " Glieder, zuerst " + FormatOrigin(chain.front());
                return true;
            }};
}

TQuestion cellOf(int col, int row) {
    return {"Zelle (" + std::to_string(col) + ", " + std::to_string(row) + ")",
            [col, row](TRunQueries& q, long long end, std::string& answer, std::string& why) {
                TCellOrigin o;
                if (!q.CellOrigin(col, row, end, o, why)) return false;
                answer = "Schritt " + std::to_string(o.step) + ", Zeile " + std::to_string(o.line + 1);
                return true;
            }};
}

TQuestion scoreOf(TScoreKind kind, const char* label) {
    return {label, [kind](TRunQueries& q, long long end, std::string& answer, std::string& why) {
                TStepOrigin o;
                if (!q.ScoreOrigin(kind, end, o, why)) return false;
                answer = "Schritt " + std::to_string(o.step) + ": " + o.before + " -> " + o.after;
                return true;
            }};
}

TQuestion conditionOn(int line) {
    return {"Bedingung Zeile " + std::to_string(line + 1) + " (20 Mal)",
            [line](TRunQueries& q, long long end, std::string& answer, std::string& why) {
                std::vector<TEvaluation> ev;
                if (!q.Evaluations(line, end, 20, ev, why)) return false;
                answer = std::to_string(ev.size()) + " Auswertungen" +
                         (ev.empty() ? std::string() : ", zuletzt bei Schritt " + std::to_string(ev.front().step));
                return true;
            }};
}

void measure(const std::string& title, const std::vector<std::string>& lines, const TLiveClock& clock,
             const std::vector<TQuestion>& questions, int pointLine, const std::string& pointExpression) {
    TRunSession s;
    s.SetSeed(1);
    s.SetClock(clock);
    s.SetSource(lines);
    auto t0 = Clock::now();
    if (!s.Start()) {
        std::printf("%s: lässt sich nicht starten\n", title.c_str());
        return;
    }
    while (s.State() == TRunState::running && s.Position() < Target) s.RunSlice(std::min(Batch, Target - s.Position()));
    if (s.State() == TRunState::running) s.Pause();
    const double runMs = msSince(t0);
    const long long end = s.HistoryEnd();
    std::printf("%s: %lld Anweisungen in %.0f ms mit Verlauf; Verlauf %.1f MB (%zu Schnappschüsse alle %lld Schritte)\n",
                title.c_str(), end, runMs, static_cast<double>(s.History()->Bytes()) / 1e6, s.History()->SnapshotCount(),
                s.History()->Spacing());
    std::vector<TQuestion> all = questions;
    if (!s.Messages().empty()) {
        const long long step = s.Messages().back().step;
        all.push_back({"letzte Meldung", [step](TRunQueries& q, long long, std::string& answer, std::string& why) {
                           TStepOrigin o;
                           if (!q.MessageOrigin(step, o, why)) return false;
                           answer = "Schritt " + std::to_string(o.step) + ", Zeile " + std::to_string(o.line + 1);
                           return true;
                       }});
    }
    // Prepared: the stretches replayed ahead, as a front end does from a timer while it is idle.
    TRunQueries prepared(s);
    t0 = Clock::now();
    while (prepared.Prepare(Batch * 16)) {
    }
    std::printf("  Vorbereitung im Leerlauf: %.0f ms\n", msSince(t0));
    std::printf("  %-34s %9s %11s %13s\n", "Frage", "kalt", "noch einmal", "vorbereitet");
    for (const TQuestion& question : all) {
        // The first asking of a fresh set of questions (facts of the code, the replay engine), the
        // same question again on the same set, and the question on the prepared set.
        TRunQueries q(s);
        std::string answer, why;
        t0 = Clock::now();
        const bool ok = question.ask(q, end, answer, why);
        const double first = msSince(t0);
        t0 = Clock::now();
        question.ask(q, end, answer, why);
        const double again = msSince(t0);
        std::string other;
        t0 = Clock::now();
        question.ask(prepared, end, other, why);
        const double ahead = msSince(t0);
        std::printf("  %-34s %6.1f ms %8.1f ms %10.1f ms  %s%s\n", question.label.c_str(), first, again, ahead,
                    ok ? answer.c_str() : ("FEHLER: " + why).c_str(), other == answer ? "" : " (vorbereitet anders!)");
    }
    std::string why;
    TMessagePoints points(s);
    if (!points.Add(pointLine, pointExpression, why)) {
        std::printf("  Meldepunkt: %s\n", why.c_str());
        return;
    }
    t0 = Clock::now();
    while (points.Advance(Batch * 16, why)) {
    }
    std::printf("  Meldepunkt Zeile %d (%s) über den ganzen Lauf: %.0f ms, %llu Treffer%s\n", pointLine + 1,
                pointExpression.c_str(), msSince(t0), static_cast<unsigned long long>(points.HitCount(0)),
                why.empty() ? "" : (" FEHLER: " + why).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string examples = argc > 1 ? argv[1] : "examples";

    // A tight loop: the variable t is written once at the start and never again, the worst case for
    // "where did it come from" (every stretch of the run has to be ruled out).
    const std::vector<std::string> loop = {
        "int i = 0;",
        "int s = 0;",
        "int t = 7;",
        "while (i < 4000000)",
        "  s = s + i;",
        "  if (s < 0)",
        "    t = 0;",
        "  endif",
        "  i = i + 1;",
        "endwhile",
        "message(\"fertig \" + s + \" \" + t);",
    };
    measure("enge Schleife", loop, [](long long step) { return static_cast<std::uint32_t>(step / 1000); },
            {chainOf("t", 20), chainOf("s", 5), chainOf("i", 20), conditionOn(5), conditionOn(3)}, 4, "s + i");

    // The game without keys: a stone falls every 800000 statements (a millisecond per 1000), so that
    // ten million statements pass before the board is full.
    measure("brixel.bxc", readLines(examples + "/brixel.bxc"),
            [](long long step) { return static_cast<std::uint32_t>(step / 1000); },
            {chainOf("punkte", 20), chainOf("letzterFall", 20), chainOf("fallzeit", 20), cellOf(4, 15), cellOf(0, 0),
             scoreOf(TScoreKind::points, "Punkte"), scoreOf(TScoreKind::rows, "Reihen"), conditionOn(166),
             conditionOn(150)},
            166, "letzterFall + fallzeit");

    measure("autospieler.bxc", readLines(examples + "/autospieler.bxc"),
            [](long long step) { return static_cast<std::uint32_t>(step / 1000); },
            {chainOf("punkte", 20), chainOf("steine", 20), cellOf(4, 15), cellOf(0, 0), scoreOf(TScoreKind::points, "Punkte"),
             scoreOf(TScoreKind::rows, "Reihen"), conditionOn(285), conditionOn(297)},
            295, "steine");
    return 0;
}
