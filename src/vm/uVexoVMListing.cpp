// The listing of a program image: each instruction with its operands in words, so that what the
// compiled engine runs can be read beside the program (vexo run --code, a failed engine comparison).
#include <cstdio>
#include <string>

#include "uVexoVMImage.h"

namespace vexo::vm {

namespace {

// The symbol comes from the instruction's code field, not from its opcode, so an AddII line shows
// "+" only because its code is add. A code without a case prints as "?" and the listing goes on.
std::string_view operatorText(TOpCode code) {
    switch (code) {
        case TOpCode::add: return "+";
        case TOpCode::sub: return "-";
        case TOpCode::mul: return "*";
        case TOpCode::fdiv: return "/";
        case TOpCode::idiv: return "div";
        case TOpCode::mod: return "%";
        case TOpCode::and_: return "and";
        case TOpCode::or_: return "or";
        case TOpCode::eq: return "==";
        case TOpCode::ne: return "!=";
        case TOpCode::lt: return "<";
        case TOpCode::gt: return ">";
        case TOpCode::le: return "<=";
        case TOpCode::ge: return ">=";
        default: return "?";
    }
}

// Holds the image by reference, so the image must outlive the lister. list() starts the text
// afresh, and instruction() appends one line to it per call.
class TLister {
public:
    explicit TLister(const TVmImage& image) : img(image) {}

    std::string list() {
        int temps = 0, constants = 0;
        // The initial values begin with the variables, so counting starts behind them: with 3
        // variables and 7 initial values, slots 3 to 6 are looked at. An empty initial text marks
        // a temporary, any other text a constant; slot() tells them apart the same way.
        for (std::size_t s = img.slots.size(); s < img.initial.size(); ++s)
            ++(img.initial[s].text().empty() ? temps : constants);
        out = std::to_string(img.code.size()) + " Befehle, " + std::to_string(img.slots.size()) + " Variablen, " +
              std::to_string(temps) + " Zwischenwerte, " + std::to_string(constants) + " Konstanten, " +
              std::to_string(img.sites.size()) + " Aufrufstellen\n";
        out += "Programm\n";
        for (std::size_t pc = 0; pc < img.code.size(); ++pc) {
            // A heading goes before the instruction at which a function's body is entered; code
            // before the first such entry stands under "Programm".
            for (const TFunctionInfo& f : img.fns)
                if (f.entry == static_cast<int>(pc)) out += "Funktion " + f.fn->Caption() + "\n";
            instruction(static_cast<int>(pc), img.code[pc]);
        }
        return out;
    }

private:
    // A variable by its name (in a function: "function.name"), a constant by its value, a
    // temporary as "%" and its slot.
    std::string slot(int s) const {
        const auto i = static_cast<std::size_t>(s);
        // An index outside the image is printed as "?" and its number, before anything is looked
        // up with it.
        if (s < 0 || i >= img.initial.size()) return "?" + std::to_string(s);
        if (img.isVariable(s)) {
            const TSlotInfo& info = img.slots[i];
            // The scope has no owner for a variable outside functions, which then appears by its
            // bare name.
            const TFunction* owner = img.scopeOwner[static_cast<std::size_t>(info.scope)];
            return owner ? owner->Name() + "." + info.name : info.name;
        }
        const std::string& text = img.initial[i].text();
        return text.empty() ? "%" + std::to_string(s) : text;
    }

    static std::string types(TType a, TType b, const char* between) {
        return std::string(TypeName(a)) + between + std::string(TypeName(b));
    }

    // The opcode's form alone picks the layout, so a new opcode with an existing form needs no
    // change here, while a new form needs its own case.
    void instruction(int pc, const TInstr& in) {
        std::string s;
        const std::string when = in.flag ? "wenn " : "wenn nicht ";
        switch (OpForms[static_cast<std::size_t>(in.op)]) {
            case TForm::None: break;
            // Lines are stored from 0 and shown from 1: a = 4 prints "Zeile 5".
            case TForm::Line: s += "Zeile " + std::to_string(in.a + 1); break;
            case TForm::Func:
                s += in.a >= 0 && in.a < static_cast<int>(img.fns.size())
                         ? img.fns[static_cast<std::size_t>(in.a)].fn->Name()
                         : "?" + std::to_string(in.a);
                break;
            case TForm::Slot: s += slot(in.a); break;
            case TForm::Copy: s += slot(in.a) + " = " + slot(in.b); break;
            case TForm::Convert:
                // A negative c means that a failed conversion is not reported, so the line is left
                // out.
                s += slot(in.a) + " = " + slot(in.b) + "  (" + types(in.t1, in.t2, " -> ") +
                     (in.c >= 0 ? ", Fehler in Zeile " + std::to_string(in.c + 1) : std::string()) + ")";
                break;
            case TForm::Binary:
                s += slot(in.a) + " = " + slot(in.b) + " " + std::string(operatorText(in.code)) + " " + slot(in.c) +
                     "  (" + types(in.t1, in.t2, ", ") + ")";
                break;
            case TForm::Negate: s += slot(in.a) + " = not " + slot(in.b); break;
            case TForm::SetBool: s += slot(in.a) + " = " + (in.b ? "true" : "false"); break;
            // The target is an instruction index, the same number that starts each listed line.
            case TForm::Jump: s += "-> " + std::to_string(in.c); break;
            case TForm::JumpIf: s += "-> " + std::to_string(in.c) + " " + when + slot(in.a); break;
            case TForm::JumpRel:
                // With flag 0 the comparison is shown negated as a whole, "wenn nicht (x < 3)",
                // rather than with the opposite operator.
                s += "-> " + std::to_string(in.c) + " " + when + "(" + slot(in.a) + " " +
                     std::string(operatorText(in.code)) + " " + slot(in.b) + ")  (" + types(in.t1, in.t2, ", ") + ")";
                break;
            case TForm::Call: s += call(in.a); break;
        }
        char head[32];
        // Only the number and the name go through the fixed buffer; the operands can be of any
        // length and are appended separately. Without operands the name is not padded, which
        // avoids trailing blanks.
        std::snprintf(head, sizeof head, s.empty() ? "%5d  %s" : "%5d  %-10s ", pc,
                      std::string(OpNames[static_cast<std::size_t>(in.op)]).c_str());
        out += head;
        out += s;
        out += '\n';
    }

    std::string call(int index) const {
        if (index < 0 || index >= static_cast<int>(img.sites.size())) return "?" + std::to_string(index);
        const TCallSite& site = img.sites[static_cast<std::size_t>(index)];
        std::string s = slot(site.result) + " = ";
        // A negative fn means a built-in, so bin must be set then.
        s += site.fn >= 0 ? img.fns[static_cast<std::size_t>(site.fn)].fn->Name() : site.bin->Name();
        s += "(";
        // Arguments lie in consecutive slots: args = 20 and argc = 2 give slots 20 and 21.
        for (int i = 0; i < site.argc; ++i) s += (i ? ", " : "") + slot(site.args + i);
        s += ")";
        // r.arg counts from the first argument, whereas r.var is a slot of its own: with args =
        // 20, arg = 1 names slot 21.
        for (const TRefArg& r : site.refs) s += ", ref " + slot(site.args + r.arg) + " -> " + slot(r.var);
        if (site.reportLine >= 0) s += ", Fehler in Zeile " + std::to_string(site.reportLine + 1);
        return s;
    }

    const TVmImage& img;
    std::string out;
};

}  // namespace

std::string ListImage(const TVmImage& image) { return TLister(image).list(); }

}  // namespace vexo::vm
