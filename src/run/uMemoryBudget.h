// How much memory a run in the window may take: what the process holds above its memory when the run
// started (the program's values, its messages, the history). A program that keeps many long texts
// or sends long messages without end meets it before a school PC with 4 GB starts to swap.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace vexo {

inline constexpr std::size_t kRunMemoryBudget = std::size_t{1} << 30;

// The budget of the runs that start from now on (tests set a smaller one).
inline std::size_t& RunMemoryBudget() {
    static std::size_t budget = kRunMemoryBudget;
    return budget;
}

// The process's resident memory in bytes; 0 where the system does not say.
inline std::size_t ResidentBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long size = 0, resident = 0;
    const bool read = std::fscanf(f, "%lu %lu", &size, &resident) == 2;
    std::fclose(f);
    const long page = ::sysconf(_SC_PAGESIZE);
    return read && page > 0 ? static_cast<std::size_t>(resident) * static_cast<std::size_t>(page) : 0;
}

class TMemoryBudget {
public:
    // The memory now is the run's zero.
    void Start() {
        budget = RunMemoryBudget();
        base = ResidentBytes();
    }
    // Reading the system's figure costs a few microseconds: once per slice of statements, not per
    // statement.
    bool Exceeded() const {
        const std::size_t now = ResidentBytes();
        return now > base && now - base > budget;
    }
    // The German message that ends the run.
    std::string Message() const {
        const std::size_t gib = std::size_t{1} << 30;
        const std::string amount = budget % gib == 0 ? std::to_string(budget / gib) + " GiB"
                                                     : std::to_string(budget >> 20) + " MiB";
        return "Speichergrenze erreicht: das Programm belegt mehr als " + amount + " Speicher und wurde beendet.";
    }

private:
    std::size_t budget = kRunMemoryBudget;
    std::size_t base = 0;
};

}  // namespace vexo
