// What a compiled program's image says about its statements without running it: which statement
// each instruction belongs to, which variables a step may write and read between the place it
// starts and the place it ends, where a value flows from, and where each condition decides.
// The debugger's questions about a run's past are built on these facts and a replay.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "uVexoVM.h"
#include "uVexoVMImage.h"

namespace vexo {

// How a step gave a variable its value.
enum class TWriteKind : std::uint8_t {
    assigned,    // an assignment, or a declaration with a value
    declared,    // a declaration without a value made the variable (only where it did not exist yet)
    parameter,   // a parameter bound at a call (`arg`: the argument)
    callStart,   // `result` made, empty, when the call began
    refBack,     // a `ref` parameter's value written back to the caller's variable at the call's end
    refBuiltin,  // a built-in wrote back a `ref` argument
};

struct TSlotWrite {
    int slot;
    TWriteKind kind;
    int pc;       // the instruction that wrote (for parameter and callStart the call, for refBack the call)
    int site;     // the call site for parameter, callStart, refBack, refBuiltin; else -1
    int arg;      // the argument for parameter, refBack, refBuiltin; else -1
};

// A value a step read: a variable, or what a user function returned (`site` >= 0: the value of the
// called function's `result`, read when the call returned).
struct TSlotRead {
    int slot;
    int pc;        // where it was read (for a call's value: the instruction after the call)
    int site = -1;
    bool operator==(const TSlotRead&) const = default;
};

// Where a step begins in the code it runs: the instruction of its statement (or of the end of the
// program) and, for a step that begins by returning from a call, that call site. `pc` is then the
// instruction after the call.
struct TStepStart {
    int pc = -1;
    int site = -1;
    bool operator==(const TStepStart&) const = default;
};

// What the instructions between a start and an end do, on every way between them.
struct TSegment {
    TStepStart start;
    int end = -1;  // the boundary the step ran into, or the user call it entered
    std::vector<TSlotWrite> writes;
    std::vector<TSlotRead> reads;
    // The variables a declaration on the way makes, unless they exist already.
    std::vector<int> decls;
    // The instructions on the way, in order.
    std::vector<int> pcs;
    // The jump that decides an if / elseif / while condition on the way; -1: none.
    int condition = -1;
};

class TCodeFacts {
public:
    // `conditions`: the 0-based lines of the program's if, elseif and while statements.
    TCodeFacts(const vm::TVmImage& image, const std::vector<std::string>& source, const std::vector<int>& conditions);

    const vm::TVmImage& Image() const { return img; }

    // ---- places ----
    // The first instruction of the statement that begins on `line` (0-based); -1 when none does.
    int LinePc(int line) const;
    // The statement (its first instruction) whose steps run `pc`; -1 outside any statement.
    int StatementOf(int pc) const;
    int LineOfStatement(int statementPc) const;
    // The function (index into the image's functions) whose code holds `pc`; -1 for the program.
    int FunctionOf(int pc) const;
    // The call instruction of a call site.
    int CallPc(int site) const { return callPc[static_cast<std::size_t>(site)]; }
    // The function a call site calls (-1: a built-in).
    int CalledFunction(int site) const;
    // The statement's text as written: its lines from `line`, comments cut off, joined.
    std::string StatementText(int line) const;
    // Whether a variable slot belongs to a function (its index) or to the program (-1).
    int ScopeFunction(int slot) const;
    // The slot of a variable by name in a function (-1: the program); -1 when there is none.
    int SlotOf(int function, const std::string& name) const;
    // A variable's name as the chains show it: "funktion.name" in a function, "name" in the program.
    std::string QualifiedName(int slot) const;

    // ---- steps ----
    // Where a step begins, from the engine's point before it.
    TStepStart StartOf(const TStepPoint& before) const;
    // Where a step ended, from the points before and after it: the boundary it ran into, or the
    // call it entered.
    int EndOf(const TStepPoint& before, const TStepPoint& after) const;
    // The segment between a start and an end, computed once (its index is stable).
    int SegmentId(TStepStart start, int end);
    const TSegment& Segment(int id) const { return segments[static_cast<std::size_t>(id)]; }
    // The function (-1: program) whose statement a step with this start runs.
    int FunctionOfStart(TStepStart start) const;

    // ---- where values come from ----
    // The reads whose values flow into what `write` wrote, through the statement's intermediate
    // values (an `and` / `or` counts both operands).
    std::vector<TSlotRead> Sources(const TSlotWrite& write) const;
    // The code that may write `slot` lies in these functions (-1: the program's code).
    const std::vector<int>& WriterFunctions(int slot) const;
    // The instructions of the program's own code that may write `slot`.
    const std::vector<int>& MainWriters(int slot) const;

    // ---- conditions ----
    // The jump that decides the condition of the if / elseif / while statement beginning at
    // `statementPc`; -1 when the statement has no condition.
    int ConditionJump(int statementPc) const;
    // The reads whose values decide that jump.
    std::vector<TSlotRead> ConditionSources(int jumpPc) const;
    // The reads whose values flow into the arguments of a call site.
    std::vector<TSlotRead> ArgumentSources(int site) const;
    // Whether the segment runs through the instruction `pc`.
    bool Covers(int segmentId, int pc) const;

private:
    void buildSegment(TSegment& seg);
    void instructionAccess(int pc, std::vector<TSlotWrite>& writes, std::vector<TSlotRead>& reads,
                           std::vector<int>& decls) const;
    void slice(std::vector<std::pair<int, int>> work, std::vector<TSlotRead>& out) const;

    const vm::TVmImage& img;
    const std::vector<std::string>& source;
    std::vector<int> statementOf;   // per pc
    std::vector<int> functionOf;    // per pc
    std::vector<int> linePc;        // per source line
    std::vector<int> callPc;        // per site
    std::vector<int> conditionJump; // per pc of a statement with a condition, else -1
    std::vector<std::uint8_t> isConditionJump;  // per pc
    std::vector<std::vector<int>> writersOfTemp;  // per slot (temporaries): the instructions writing it
    std::vector<std::vector<int>> jumpsTo;        // per pc: the conditional jumps that go there
    std::vector<std::vector<int>> writerFunctions;  // per variable slot
    std::vector<std::vector<int>> mainWriters;      // per variable slot
    // Segments by their start: for a statement's instruction or a call site, the ends met and ids.
    std::vector<std::vector<std::pair<int, int>>> byPc, bySite;
    std::vector<TSegment> segments;
};

}  // namespace vexo
