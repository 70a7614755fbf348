// The questions `vexo run` asks a run once it is over (--woher, --meldepunkt), read from the
// command line, and the lines it prints as answers.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vexo {

class TRunSession;

struct TRunQuestions {
    std::string origin;  // --woher NAME ("" when not asked) ...
    long long originStep = 0;  // ... @SCHRITT
    int links = 20;            // --tiefe
    std::vector<std::pair<int, std::string>> points;  // --meldepunkt: 0-based line, expression
    bool Any() const { return !origin.empty() || !points.empty(); }
};

// "NAME@SCHRITT" and "ZEILE:AUSDRUCK"; false with the German reason.
bool ReadOriginQuestion(const std::string& text, std::string& name, long long& step, std::string& why);
bool ReadMessagePoint(const std::string& text, int& line, std::string& expression, std::string& why);

// Asks the questions of the session's run and hands every answer line to `out`: first the chain of
// --woher ("Schritt S, Zeile Z: NAME = WERT" a link), then each message point's value in the order
// of their steps ("Schritt S, Zeile Z: AUSDRUCK = WERT"), then one line per message point with its
// count ("Meldepunkt Zeile Z (AUSDRUCK): N Treffer"). False with the German reason.
bool AskQuestions(const TRunSession& session, const TRunQuestions& questions,
                  const std::function<void(const std::string&)>& out, std::string& why);

}  // namespace vexo
