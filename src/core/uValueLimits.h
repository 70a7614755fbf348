// How long a text value may grow, and the German texts of the faults that end a program which
// asks for more than the machine can give.
#pragma once

#include <cstddef>
#include <exception>
#include <new>
#include <string>

#include "uVcTypes.h"

namespace vexo {

// The longest text a value may hold, in bytes of its stored form (UTF-8, with its escapes: a line
// break or a quote counts twice). A text doubled in a loop reaches it within a few dozen steps, long
// before a school PC runs out of memory; no program that learners write comes near it.
inline constexpr std::size_t kMaxTextBytes = std::size_t{64} << 20;
inline constexpr const char* kTextTooLong = "Text zu lang: mehr als 64 MiB";
// What the learner sees when memory ran out all the same (the allocator's own name says nothing).
inline constexpr const char* kOutOfMemory = "Zu wenig Speicher: das Programm wurde beendet.";

// Called with the length a text would have, before it is built.
inline void CheckTextLength(std::size_t bytes) {
    if (bytes > kMaxTextBytes) [[unlikely]]
        throw EVexoFault(kTextTooLong);
}

// The German text of a fault that ended a run.
inline std::string FaultText(const std::exception& e) {
    return dynamic_cast<const std::bad_alloc*>(&e) ? std::string(kOutOfMemory) : std::string(e.what());
}

}  // namespace vexo
