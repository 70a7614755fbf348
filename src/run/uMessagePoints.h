// Meldepunkte: an expression attached to a line after the run, whose value is collected each time
// that line's statement ran, as if a message had always stood before it. The run is replayed from
// its history on an engine of its own (TRunReplay); the program text, the live run, its history,
// output and game are left as they are. The expression sees the variables visible on its line and
// may read the game (field, stone, zWidth, zHeight, zPosX, zPosY, kLast) but change nothing.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vexo {

class TRunSession;
class TRunReplay;

struct TMessagePointHit {
    long long step = 0;  // the step whose statement ran next (the value is the one just before it)
    int point = 0;       // index of the message point
    std::string value;   // as the variable view shows values; "Fehler: ..." when it could not be had
};

class TMessagePoints {
public:
    explicit TMessagePoints(const TRunSession& session);
    ~TMessagePoints();
    TMessagePoints(const TMessagePoints&) = delete;
    TMessagePoints& operator=(const TMessagePoints&) = delete;

    // A message point on `line` (0-based). False with the German reason: no statement on the line,
    // the expression does not parse there, or it would change the game or call a function of the
    // program. Adding one starts the collection anew.
    bool Add(int line, const std::string& expression, std::string& why);
    void Clear();
    std::size_t Count() const;
    int Line(std::size_t point) const;
    const std::string& Expression(std::size_t point) const;

    // Replays the run from its first step on, at most `maxSteps` steps a call (a front end calls it
    // from its timer); returns true while there is more to replay. False with `why` set when the run
    // cannot be replayed.
    bool Advance(long long maxSteps, std::string& why);
    bool Done() const { return done; }
    // How far the replay has come, of how many steps.
    long long Position() const;
    long long End() const;
    // The hits so far in the order of their steps (the newest kMaxHits kept), and each point's count.
    const std::deque<TMessagePointHit>& Hits() const { return hits; }
    static constexpr std::size_t kMaxHits = 200000;
    std::uint64_t HitCount(std::size_t point) const;
    // Called with every hit as it comes (vexo prints them); optional.
    std::function<void(const TMessagePointHit&)> OnHit;

    // The line `vexo run --meldepunkt` prints for a hit: "Schritt S, Zeile Z: AUSDRUCK = WERT".
    std::string Format(const TMessagePointHit& hit) const;

private:
    struct TPoint;
    class TObserver;
    void restart();
    bool ready(std::string& why);

    const TRunSession& session;
    std::unique_ptr<TRunReplay> replay;
    std::vector<std::unique_ptr<TPoint>> points;
    std::deque<TMessagePointHit> hits;
    bool done = false;
    bool started = false;
    std::size_t interval = 0;
};

}  // namespace vexo
