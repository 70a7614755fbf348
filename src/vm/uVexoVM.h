// The compiled engine: the checked program tree turned into compact, typed instructions over fixed
// variable slots, run step by step with exactly the steps, lines, values, messages and faults of the
// tree walker, only faster.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "uVexoCode.h"

namespace vexo {

namespace vm {
struct TVmImage;
}

// Where the next step begins, as a tool that replays a run sees it.
struct TStepPoint {
    int pc = -1;    // the instruction it starts at (a statement, the end of a body or of the program)
    int site = -1;  // the call site of the innermost call under way; -1 in the program's own code
    int depth = 0;  // active frames (1: only the program's)
};

// Everything a running program holds, copied and put back as a whole: its variables, the values
// in the middle of a statement, the calls under way and the step position.
class TVmSnapshot {
public:
    virtual ~TVmSnapshot() = default;
    // Bytes held, texts included.
    virtual std::size_t Size() const = 0;
};

// One active call (or the program itself) as a debugger shows it.
struct TFrameView {
    const TFunction* function = nullptr;  // null: the program
    int callLine = -1;                    // the line of the statement that made the call
    int line = -1;                        // the statement under way (for the innermost: the next)
    std::vector<TVarView> vars;           // `result`, the parameters, then the locals as made
};

class TCompiledEngine : public TEngine {
public:
    // A copy of the run's state, to be put back by Restore.
    virtual std::unique_ptr<TVmSnapshot> Snapshot() const = 0;
    virtual void Restore(const TVmSnapshot& snapshot) = 0;

    // The active calls, innermost first, the program last.
    virtual void Frames(std::vector<TFrameView>& out) const = 0;
    // How many frames are active (1: only the program's).
    virtual int Depth() const = 0;
    // Steps end (as by Interrupt) after a step that leaves at most `depth` frames; -1: never.
    virtual void SetStopDepth(int depth) = 0;
    // Variables whose changes of value are reported (TRunEvent::valueChanged, with the name) after
    // the step that made them; an empty list watches nothing and costs nothing.
    virtual void Watch(const std::vector<std::string>& names) = 0;
    // The compiled instructions as text, one a line (what `vexo run --code` prints).
    virtual std::string Listing() const = 0;

    // For tools that replay a run to answer questions about its past; none of these changes it.
    // The program image the engine runs (uVexoVMImage.h).
    virtual const vm::TVmImage& Image() const = 0;
    virtual TStepPoint NextStep() const = 0;
    // A slot's value as text; false (and empty) for a variable that has not come to be.
    virtual bool SlotText(int slot, std::string& text) const = 0;
    // How often function `fn` (an index into the image's functions) was entered since the start.
    virtual std::uint64_t Entries(int fn) const = 0;
};

// Compiles the parsed program and makes it run on the compiled engine. Returns the engine, or null
// when the program holds a shape the compiler does not take (the tree walker then runs it, as
// before). Call it after a successful parse, before Run.
TCompiledEngine* UseCompiledEngine(TProgram& prog);

}  // namespace vexo
