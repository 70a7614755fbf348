// A compiled program as the engine runs it: instructions, variable slots, call sites, functions
// and the values a run starts with. The compiler makes it once; the engine only reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "uVexoCode.h"
#include "uVexoOps.h"
#include "uVexoVMOpcodes.h"
#include "uVexoVMSlot.h"

namespace vexo::vm {

// The operands' meaning depends on the opcode (uVexoVMOpcodes.h).
struct TInstr {
    Op op;
    TOpCode code = TOpCode::other;
    TType t1 = TType::void_, t2 = TType::void_;
    std::uint8_t flag = 0;
    std::int32_t a = 0, b = 0, c = 0;
};

// A variable passed to a `ref` parameter: written back from the argument after the call.
struct TRefArg {
    int arg;  // argument index
    int var;  // the variable's slot
    TType at, pt;
};

struct TCallSite {
    int fn = -1;                // user function (index into fns), or -1
    TFunction* bin = nullptr;  // built-in
    const TFunctionBinFast* fast = nullptr;
    int args = 0;               // first slot of the arguments (they follow one another)
    int argc = 0;
    int result = 0;             // the call's value
    int line = 0;               // where a refused call is reported
    int reportLine = -1;        // where conversion errors are reported; -1: they are not
    std::vector<TRefArg> refs;
};

struct TFunctionInfo {
    TFunctionCode* fn = nullptr;
    int scope = 0;
    int entry = 0;
    int result = -1;          // slot of `result`
    std::vector<int> params;  // slots
    std::vector<bool> isRef;
    std::vector<int> slots;   // every slot of the scope
};

struct TSlotInfo {
    std::string name;
    int declLine = -1;
    int scope = 0;
};

struct TVmImage {
    std::vector<TInstr> code;
    // The variables: slots below slots.size(); the temporaries and constants follow.
    std::vector<TSlotInfo> slots;
    std::vector<TCallSite> sites;
    // In the order of the program's function list.
    std::vector<TFunctionInfo> fns;
    // Per scope: the function it belongs to, null for the program (scope 0).
    std::vector<const TFunction*> scopeOwner;
    // Every slot with its type and its value when a run starts: constants in place, everything
    // else the empty text.
    std::vector<TSlot> initial;

    bool isVariable(int slot) const { return slot < static_cast<int>(slots.size()); }
};

// Compiles the parsed program; false when it holds a shape the compiler does not take.
bool CompileProgram(TProgram& prog, TVmImage& image);

// The instructions as text, one a line, with the functions' entries marked.
std::string ListImage(const TVmImage& image);

}  // namespace vexo::vm
