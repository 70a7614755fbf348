// The compiled engine's instruction set: one list from which the opcode enum, the dispatch tables
// of the instruction loop, the names of the listing and what the engine and the compiler know of
// each instruction's kind are all expanded, so that no second list can fall out of step with it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vexo::vm {

// Every instruction has the same fields (TInstr): a, b, c (32-bit), t1, t2 (types), code (an
// operator) and flag. "slot" is an index into the run's values: a variable, a temporary or a
// constant. The kinds:
//   Statement  a statement begins here: a step starts at it, and a step running into it ends
//   BodyEnd    a body ends here: a step starts at it, a step running into it ends, and while it is
//              next, the body has no statement left (its caller's statement is under way)
//   Result     writes slot a and nothing else, having read its operands and raised its faults
//              first, so that an assignment of its value may let it write the variable itself
//   Plain      everything else
// The form says how the listing shows the operands (TForm below).
//
// Operands are read by the slots' static types, which the compiler knows: an int slot's reading,
// a float slot's, a bool slot's (TSlot). "II", "FF", "FI", "IF": int and float operands.
//
//   name       kind       form      operands: meaning
#define VEXO_VM_OPCODES(X)                                                                                  \
    X(Line,      Statement, Line)    /* a: line. The statement of that line begins                        */ \
    X(Ret,       BodyEnd,   Func)    /* a: function. Its body has ended: result and ref parameters go     */ \
                                     /*    back to the call site, the step goes on after the call          */ \
    X(End,       BodyEnd,   None)    /* The program has ended                                              */ \
    X(Exit,      BodyEnd,   None)    /* The statement exit(): the run stops after this step                */ \
    X(Decl,      Plain,     Slot)    /* a: variable. It comes to be (its value stays as it was)            */ \
    X(Check,     Plain,     Slot)    /* a: variable. Reports it when it has not come to be                 */ \
    X(Move,      Plain,     Copy)    /* a: slot := b (a temporary or a call's argument); flag 1: b is a    */ \
                                     /*    temporary, its text may be taken                                */ \
    X(Store,     Plain,     Copy)    /* a: variable := b, reported when a has not come to be; flag as Move */ \
    X(StoreConv, Plain,     Convert) /* a: variable := b converted from t1 to t2; c: the line a failed     */ \
                                     /*    conversion is reported at                                       */ \
    X(Math,      Result,    Binary)  /* a := b code c; t1, t2: the operands' types (any the parser takes)  */ \
    X(Concat,    Result,    Binary)  /* a := b + c, a string; t1, t2: the operands' types; flag 1: b is a  */ \
                                     /*    temporary, its text may be taken                                */ \
    X(MathII,    Result,    Binary)  /* a := b code c on two ints; t1: the result's type                   */ \
    X(AddII,     Result,    Binary)  /* a := b + c on two ints                                             */ \
    X(SubII,     Result,    Binary)  /* a := b - c on two ints                                             */ \
    X(MulII,     Result,    Binary)  /* a := b * c on two ints                                             */ \
    X(ModII,     Result,    Binary)  /* a := b % c on two ints                                             */ \
    X(MathFF,    Result,    Binary)  /* a := b code c on two floats                                        */ \
    X(AddFF,     Result,    Binary)  /* a := b + c on two floats                                           */ \
    X(SubFF,     Result,    Binary)  /* a := b - c on two floats                                           */ \
    X(MulFF,     Result,    Binary)  /* a := b * c on two floats                                           */ \
    X(DivFF,     Result,    Binary)  /* a := b / c on two floats                                           */ \
    X(MathFI,    Result,    Binary)  /* a := b code c, b a float, c an int                                 */ \
    X(MathIF,    Result,    Binary)  /* a := b code c, b an int, c a float                                 */ \
    X(Rel,       Result,    Binary)  /* a := b code c, a comparison; t1, t2: the operands' types           */ \
    X(RelII,     Result,    Binary)  /* a := b code c, a comparison of two ints                            */ \
    X(RelFF,     Result,    Binary)  /* a := b code c, a comparison of two floats                          */ \
    X(RelNum,    Result,    Binary)  /* a := b code c, a comparison of an int and a float (t1, t2)         */ \
    X(Not,       Result,    Negate)  /* a := not b                                                         */ \
    X(BoolOf,    Plain,     Copy)    /* a := b as a bool (the second operand of and / or)                  */ \
    X(SetBool,   Plain,     SetBool) /* a := true when b is 1, else false                                  */ \
    X(Jmp,       Plain,     Jump)    /* goes on at c                                                       */ \
    X(JmpIf,     Plain,     JumpIf)  /* goes on at c when slot a is flag (true or false)                   */ \
    X(JRel,      Plain,     JumpRel) /* goes on at c when (a code b) is flag; t1, t2: the operands' types  */ \
    X(JRelII,    Plain,     JumpRel) /* the same on two ints                                               */ \
    X(JRelFF,    Plain,     JumpRel) /* the same on two floats                                             */ \
    X(JRelNum,   Plain,     JumpRel) /* the same on an int and a float (t1, t2)                            */ \
    X(ArgConv,   Plain,     Convert) /* a: argument := b converted from t1 to t2; c: the line a failed     */ \
                                     /*    conversion is reported at, -1: not reported                     */ \
    X(CallUser,  Plain,     Call)    /* a: call site. Starts the user function: the step ends where its   */ \
                                     /*    body begins (a refused call goes on with an empty value)        */ \
    X(CallBin,   Plain,     Call)    /* a: call site. Runs the built-in                                    */

enum class Op : std::uint8_t {
#define VEXO_VM_ENUM(name, kind, form) name,
    VEXO_VM_OPCODES(VEXO_VM_ENUM)
#undef VEXO_VM_ENUM
};

enum class TOpKind : std::uint8_t { Plain, Result, Statement, BodyEnd };

// How the listing shows an instruction's operands.
enum class TForm : std::uint8_t {
    None,
    Line,     // the line, from 1
    Func,     // the function's name
    Slot,     // a
    Copy,     // a = b
    Convert,  // a = b (t1 -> t2), the report line c
    Binary,   // a = b code c
    Negate,   // a = not b
    SetBool,  // a = true / false
    Jump,     // -> c
    JumpIf,   // when a (or not a) -> c
    JumpRel,  // when (a code b) (or not) -> c
    Call,     // the call site
};

inline constexpr std::size_t OpCount = 0
#define VEXO_VM_COUNT(name, kind, form) +1
    VEXO_VM_OPCODES(VEXO_VM_COUNT)
#undef VEXO_VM_COUNT
    ;

inline constexpr std::array<TOpKind, OpCount> OpKinds = {
#define VEXO_VM_KIND(name, kind, form) TOpKind::kind,
    VEXO_VM_OPCODES(VEXO_VM_KIND)
#undef VEXO_VM_KIND
};

inline constexpr std::array<TForm, OpCount> OpForms = {
#define VEXO_VM_FORM(name, kind, form) TForm::form,
    VEXO_VM_OPCODES(VEXO_VM_FORM)
#undef VEXO_VM_FORM
};

inline constexpr std::array<std::string_view, OpCount> OpNames = {
#define VEXO_VM_NAME(name, kind, form) #name,
    VEXO_VM_OPCODES(VEXO_VM_NAME)
#undef VEXO_VM_NAME
};

constexpr TOpKind KindOf(Op op) { return OpKinds[static_cast<std::size_t>(op)]; }
// A step starts at this instruction, and one that runs into it ends.
constexpr bool IsBoundary(Op op) { return KindOf(op) == TOpKind::Statement || KindOf(op) == TOpKind::BodyEnd; }

}  // namespace vexo::vm
