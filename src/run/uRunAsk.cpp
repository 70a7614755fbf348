// The questions of `vexo run --woher / --meldepunkt`, asked of a session's finished run.
#include "uRunAsk.h"

#include "uHeadlessRun.h"
#include "uMessagePoints.h"
#include "uRunQueries.h"
#include "uRunSession.h"

namespace vexo {

// Splits at the last @, so "punkte@5000" gives punkte and 5000. An empty name is refused, and the
// upper limit of 2^62 keeps the step within long long. On false, name and step are unchanged.
bool ReadOriginQuestion(const std::string& text, std::string& name, long long& step, std::string& why) {
    const std::size_t at = text.rfind('@');
    unsigned long long n = 0;
    if (at == std::string::npos || at == 0 || !ReadCount(text.substr(at + 1), 1ULL << 62, n)) {
        why = "--woher erwartet NAME@SCHRITT (etwa punkte@5000 oder wertung.anzahl@5000), nicht \"" + text + "\"";
        return false;
    }
    name = text.substr(0, at);
    step = static_cast<long long>(n);
    return true;
}

bool ReadMessagePoint(const std::string& text, int& line, std::string& expression, std::string& why) {
    const std::size_t colon = text.find(':');
    unsigned long long n = 0;
    if (colon == std::string::npos || !ReadCount(text.substr(0, colon), 1000000000ULL, n) || n == 0 ||
        text.find_first_not_of(' ', colon + 1) == std::string::npos) {
        why = "--meldepunkt erwartet ZEILE:AUSDRUCK (etwa 17:punkte * 2), nicht \"" + text + "\"";
        return false;
    }
    line = static_cast<int>(n) - 1;
    expression = text.substr(colon + 1);
    return true;
}

bool AskQuestions(const TRunSession& session, const TRunQuestions& q, const std::function<void(const std::string&)>& out,
                  std::string& why) {
    if (!q.origin.empty()) {
        TRunQueries queries(session);
        TVarRef var;
        std::vector<TOrigin> chain;
        if (!queries.FindVariable(q.origin, q.originStep, var, why) ||
            !queries.Chain(var, q.originStep, q.links, chain, why) || chain.empty())
            return false;
        for (const TOrigin& link : chain) out(FormatOrigin(link));
    }
    if (!q.points.empty()) {
        TMessagePoints points(session);
        for (const auto& [line, expression] : q.points)
            if (!points.Add(line, expression, why)) return false;
        // Set after all points are in place. Printing each hit as it comes means the output also
        // has those that the list of hits later drops.
        points.OnHit = [&](const TMessagePointHit& hit) { out(points.Format(hit)); };
        // Advance returns false at the end as well as on failure, and only why tells them apart,
        // so the caller must pass it in empty.
        while (points.Advance(1 << 24, why)) {}
        if (!why.empty()) return false;
        for (std::size_t i = 0; i < points.Count(); ++i)
            out("Meldepunkt Zeile " + std::to_string(points.Line(i) + 1) + " (" + points.Expression(i) +
                "): " + std::to_string(points.HitCount(i)) + " Treffer");
    }
    return true;
}

}  // namespace vexo
