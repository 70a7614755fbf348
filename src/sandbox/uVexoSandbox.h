// The sandbox base: registration of built-in functions, their single dispatch entry point,
// the built-in `message`, and the channel for messages, warnings and errors to the host.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "uVcTypes.h"
#include "uVexoCode.h"

namespace vexo {

enum TMsgKind : std::uint8_t { mkMessage = 0, mkWarning = 1, mkError = 2 };

// The host's message callback: one text, already prefixed for warnings and errors.
using TMsgEvent = std::function<void(const std::string& msg)>;
// Shows a report when no OnMsg is assigned: the unprefixed text and its kind.
using TMsgFallback = std::function<void(const std::string& text, TMsgKind kind)>;

// Sets the process-wide fallback (the IDE installs a message box); an empty function restores
// the default, which writes the text to standard error.
void SetMsgFallback(TMsgFallback fallback);

// Signature text of a built-in (its Caption) to the callback that executes it.
using TBinCallMap = std::map<std::string, TFunctionBinCall>;

// Everything of a sandbox's world that a run changes, saved as a whole: what a run's history keeps
// beside the program's own state at spaced steps.
class TWorldState {
public:
    virtual ~TWorldState() = default;
    // Bytes held.
    virtual std::size_t Size() const = 0;
};

class TVexoSandBox {
public:
    TVexoSandBox();
    TVexoSandBox(const TVexoSandBox&) = delete;
    TVexoSandBox& operator=(const TVexoSandBox&) = delete;
    virtual ~TVexoSandBox();

    // Adds every built-in of this sandbox to the program's function list.
    void AddFunctions(TProgram& prog);
    // Re-attaches the built-ins of an existing program to this sandbox; false when one of them
    // was never recorded (the ones before it are re-bound, the rest left alone).
    bool BindFunctions(TProgram& prog);
    // The single execution entry point of every built-in call.
    std::string FunctionBin(const std::string& name, TStringList& params);

    virtual std::string Caption() const;
    virtual std::string Debug() const = 0;
    // Puts the sandbox's standard state back; called before each run.
    virtual void setStd() = 0;
    virtual std::string getHelp() const;

    // The recorded signatures; null until the first AddFunctions.
    const TBinCallMap* BinCalls() const { return binCalls.get(); }

    // The world as a whole, for a run's history; null from a sandbox whose world holds nothing.
    virtual std::unique_ptr<TWorldState> SaveWorld() const { return nullptr; }
    // Puts a saved world back; a state this sandbox did not save is left alone.
    virtual void RestoreWorld(const TWorldState& state) { (void)state; }
    // A key the learner pressed reaches the world (a sandbox without keys ignores it).
    virtual void PressKey(TKey key) { (void)key; }

    TMsgEvent OnMsg;
    // The return value of the last run that ended with one; written by the IDE.
    std::string return_;

protected:
    virtual void DoAddFunctions(TProgram& prog);
    virtual void DoFunctionBin(const std::string& name, TStringList& params, std::string& result, bool& handled);

    static std::unique_ptr<TDeclaration> NewParam(const std::string& name, TType t);
    using TParams = std::vector<std::unique_ptr<TDeclaration>>;
    TFunctionBin* AddBinFunction(TProgram& prog, const std::string& name, TType ret, const std::string& comment);
    TFunctionBin* AddBinFunction(TProgram& prog, const std::string& name, TType ret, TParams params,
                                 const std::string& comment);
    // The collecting form: bound to `call`, recorded in BinCalls during the first registration.
    TFunctionBin* AddBinFunction(TProgram& prog, const std::string& name, TType ret, TParams params,
                                 TFunctionBinCall call, const std::string& comment, const std::string& minVersion);

    void SendMsg(const std::string& text, TMsgKind kind);

    // The callback that routes a call to FunctionBin of this sandbox.
    TFunctionBinCall SelfCall();

    bool doCollectBinCalls = false;

private:
    std::unique_ptr<TBinCallMap> binCalls;
};

}  // namespace vexo
