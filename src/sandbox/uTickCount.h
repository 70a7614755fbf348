// The game clock: milliseconds since the last start mark, from a replaceable tick source.
#pragma once

#include <cstdint>
#include <functional>

namespace vexo {

// A millisecond counter that wraps at 32 bits.
using TTickSource = std::function<std::uint32_t()>;

// Replaces the calling thread's tick source (the headless runner and tests use a virtual clock); an empty
// function restores the monotonic system clock.
void SetTickSource(TTickSource source);
// The monotonic system clock, whatever source is active; a source that wraps another reads it.
std::uint32_t SystemTickCount();
// The current tick count of the active source.
std::uint32_t GetTickCount();
// Sets the start mark to the current tick count. Until the first call the mark is 0.
void StartTickCount();
// The start mark, and putting one back (a saved game state brings its clock's mark along).
std::uint32_t TickStartMark();
void SetTickStartMark(std::uint32_t mark);
// Current tick count minus the start mark, wrapped to 32 bits and read as signed.
std::int32_t ElapsedTicks();

// Where a game world reads its milliseconds: readings of a counter, and the mark its game started
// at. A run session hands the world a clock of its own (recorded, replayed or live); without one the
// world reads the calling thread's tick source and start mark above.
class TTickClock {
public:
    virtual ~TTickClock() = default;
    virtual std::uint32_t Read() = 0;
    virtual std::uint32_t StartMark() const = 0;
    virtual void SetStartMark(std::uint32_t mark) = 0;
};
// The calling thread's clock: GetTickCount and the start mark of StartTickCount.
TTickClock& ThreadTickClock();

}  // namespace vexo
