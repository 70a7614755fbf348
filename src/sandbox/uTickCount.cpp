// The game clock and its replaceable tick source.
#include "uTickCount.h"

#include <chrono>
#include <utility>

namespace vexo {

namespace {

// Per thread: a run checked on a worker thread keeps its clock apart from the window's.
TTickSource& Source() {
    thread_local TTickSource source;
    return source;
}

std::uint32_t& StartMark() {
    thread_local std::uint32_t mark = 0;
    return mark;
}

}  // namespace

std::uint32_t SystemTickCount() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SetTickSource(TTickSource source) { Source() = std::move(source); }

std::uint32_t GetTickCount() {
    const TTickSource& s = Source();
    return s ? s() : SystemTickCount();
}

void StartTickCount() { StartMark() = GetTickCount(); }

std::uint32_t TickStartMark() { return StartMark(); }

void SetTickStartMark(std::uint32_t mark) { StartMark() = mark; }

std::int32_t ElapsedTicks() { return static_cast<std::int32_t>(GetTickCount() - StartMark()); }

namespace {

class TThreadTickClock final : public TTickClock {
public:
    std::uint32_t Read() override { return GetTickCount(); }
    std::uint32_t StartMark() const override { return TickStartMark(); }
    void SetStartMark(std::uint32_t mark) override { SetTickStartMark(mark); }
};

}  // namespace

TTickClock& ThreadTickClock() {
    // It holds no state of its own: one object serves every thread.
    static TThreadTickClock clock;
    return clock;
}

}  // namespace vexo
