// Helpers of the grading tests: text to lines, a task from its text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uTaskFile.h"

namespace vexo {

// Splits at "\n"; a final line break leaves an empty last line, as the text has it.
inline std::vector<std::string> Lines(const std::string& src) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        std::size_t nl = src.find('\n', from);
        lines.push_back(src.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
        if (nl == std::string::npos) break;
        from = nl + 1;
    }
    return lines;
}

// A task that must parse.
inline TTask Task(const std::string& src) {
    TTask task;
    std::vector<TTaskError> errors;
    EXPECT_TRUE(ParseTask(Lines(src), "t.aufgabe", task, errors)) << (errors.empty() ? "" : errors[0].Format());
    return task;
}

}  // namespace vexo
