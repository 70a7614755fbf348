// The compiled engine: the checked program tree turned into compact, typed instructions over fixed
// variable slots, run step by step with exactly the steps, lines, values, messages and faults of the
// tree walker, only faster.
#pragma once

#include <cstddef>
#include <memory>

#include "uVexoCode.h"

namespace vexo {

// Everything a running program holds, copied and put back as a whole: its variables, the values
// in the middle of a statement, the calls under way and the step position.
class TVmSnapshot {
public:
    virtual ~TVmSnapshot() = default;
    // Bytes held, texts included.
    virtual std::size_t Size() const = 0;
};

class TCompiledEngine : public TEngine {
public:
    // A copy of the run's state, to be put back by Restore.
    virtual std::unique_ptr<TVmSnapshot> Snapshot() const = 0;
    virtual void Restore(const TVmSnapshot& snapshot) = 0;
};

// Compiles the parsed program and makes it run on the compiled engine. Returns the engine, or null
// when the program holds a shape the compiler does not take (the tree walker then runs it, as
// before). Call it after a successful parse, before Run.
TCompiledEngine* UseCompiledEngine(TProgram& prog);

}  // namespace vexo
