// Sandbox base: registration, dispatch, the built-in `message` and reports to the host.
#include "uVexoSandbox.h"

#include <iostream>
#include <utility>

namespace vexo {

namespace {

// Registers built-ins with a program, routes their calls back to the sandbox and carries its
// messages out. AddFunctions lets the virtual DoAddFunctions fill the program; the callbacks from
// SelfCall lead to FunctionBin, which asks the virtual DoFunctionBin to do the work. SendMsg uses
// OnMsg if set, then the fallback shared by all sandboxes of the process, then standard error.
TMsgFallback& Fallback() {
    static TMsgFallback fallback;
    return fallback;
}

}  // namespace

void SetMsgFallback(TMsgFallback fallback) { Fallback() = std::move(fallback); }

TVexoSandBox::TVexoSandBox() = default;
TVexoSandBox::~TVexoSandBox() = default;

void TVexoSandBox::AddFunctions(TProgram& prog) {
    // Only the first pass in the life of a sandbox records signatures.
    doCollectBinCalls = !binCalls;
    // The map is created after the flag is set from its absence; the other way round, no pass
    // would ever record.
    if (!binCalls) binCalls = std::make_unique<TBinCallMap>();
    DoAddFunctions(prog);
    doCollectBinCalls = false;
}

bool TVexoSandBox::BindFunctions(TProgram& prog) {
    if (!binCalls) {
        // A pass over a throwaway program fills the map. The recorded callbacks refer to this
        // sandbox, not to scratch, so they stay valid after it is gone.
        TProgram scratch;
        AddFunctions(scratch);
    }
    TFunctionList& list = prog.FunctionList();
    for (int i = 0; i < list.Count(); ++i) {
        auto* bin = dynamic_cast<TFunctionBin*>(list.GetItems(i));
        if (!bin) continue;
        // Matching goes by Caption, not by bare name.
        auto it = binCalls->find(bin->Caption());
        if (it == binCalls->end()) return false;
        bin->call = it->second;
        bin->fast = nullptr;  // it would act on the sandbox that made it
    }
    return true;
}

// An unknown name does not throw: it sends a warning and returns an empty text.
std::string TVexoSandBox::FunctionBin(const std::string& name, TStringList& params) {
    std::string result;
    bool handled = false;
    DoFunctionBin(name, params, result, handled);
    if (!handled) {
        SendMsg("undefinierter Funktionsaufruf!", mkWarning);
        result.clear();
    }
    return result;
}

std::string TVexoSandBox::Caption() const { return "Vexocode Sandbox"; }

std::string TVexoSandBox::getHelp() const { return std::string(); }

void TVexoSandBox::DoAddFunctions(TProgram& prog) {
    TParams params;
    params.push_back(NewParam("msg", TType::vexostr));
    AddBinFunction(prog, "message", TType::void_, std::move(params), SelfCall(),
                   "Sendet eine Nachricht an den Aufrufer.", "");
}

// An override calls this first and continues only if handled comes back false.
void TVexoSandBox::DoFunctionBin(const std::string& name, TStringList& params, std::string& result,
                                 bool& handled) {
    result.clear();
    handled = true;
    if (name == "message") {
        // The decoder's failure is not consulted: whatever it produced is sent.
        bool failed = false;
        // A call without arguments sends an empty message.
        SendMsg(params.empty() ? std::string() : UnquoteString(params[0], failed), mkMessage);
    } else {
        handled = false;
    }
}

std::unique_ptr<TDeclaration> TVexoSandBox::NewParam(const std::string& name, TType t) {
    return std::make_unique<TDeclaration>(t, name);
}

// The callback holds a plain pointer to this sandbox, so the sandbox must outlive the calls of a
// program bound to it.
TFunctionBinCall TVexoSandBox::SelfCall() {
    return [this](const std::string& name, TStringList& params) { return FunctionBin(name, params); };
}

TFunctionBin* TVexoSandBox::AddBinFunction(TProgram& prog, const std::string& name, TType ret,
                                           const std::string& comment) {
    return AddBinFunction(prog, name, ret, TParams{}, comment);
}

TFunctionBin* TVexoSandBox::AddBinFunction(TProgram& prog, const std::string& name, TType ret, TParams params,
                                           const std::string& comment) {
    auto f = std::make_unique<TFunctionBin>();
    f->setName(name);
    f->setReturnType(ret);
    f->call = SelfCall();
    f->setComment(comment);
    for (auto& p : params) {
        // Parent must be set before the move, which leaves p null.
        p->Parent = f->CodeBlock();
        f->Parameter().Add(std::move(p));
    }
    // The program now owns the function; the returned pointer is for access only. The cast relies
    // on AddFunction returning the object just handed over.
    return static_cast<TFunctionBin*>(prog.AddFunction(std::move(f)));
}

TFunctionBin* TVexoSandBox::AddBinFunction(TProgram& prog, const std::string& name, TType ret, TParams params,
                                           TFunctionBinCall call, const std::string& comment,
                                           const std::string& minVersion) {
    auto f = std::make_unique<TFunctionBin>();
    f->setName(name);
    f->setReturnType(ret);
    f->call = std::move(call);
    f->setMinVersion(minVersion);
    f->setComment(comment);
    for (auto& p : params) {
        p->Parent = f->CodeBlock();
        f->Parameter().Add(std::move(p));
    }
    auto* added = static_cast<TFunctionBin*>(prog.AddFunction(std::move(f)));
    // Uses added, since f is empty after the move. emplace keeps the first callback if a Caption
    // turns up twice.
    if (doCollectBinCalls && binCalls) binCalls->emplace(added->Caption(), added->call);
    return added;
}

// OnMsg receives the kind as a prefix, so a warning "x" arrives as "Warnung: x"; the fallback gets
// the bare text and the kind separately.
void TVexoSandBox::SendMsg(const std::string& text, TMsgKind kind) {
    if (OnMsg) {
        switch (kind) {
            case mkWarning: OnMsg("Warnung: " + text); break;
            case mkError: OnMsg("Fehler: " + text); break;
            default: OnMsg(text); break;
        }
        return;
    }
    if (const TMsgFallback& f = Fallback()) {
        f(text, kind);
        return;
    }
    // Without a window the kind shows as the same prefix the host would see.
    std::cerr << (kind == mkWarning ? "Warnung: " : kind == mkError ? "Fehler: " : "") << text << '\n';
}

}  // namespace vexo
