// Which values of the variable view the steps since it was shown last have changed, so that a view
// can mark them: the rule of every front end's variable view, kept apart from any toolkit.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "uVexoVM.h"

namespace vexo {

class TValueChanges {
public:
    // The frames about to be shown (innermost first, as TRunSession::Frames gives them) at step
    // `position`; `changed` gets, frame by frame, a flag for each variable. A value counts as changed
    // when its frame was shown before and the value differs from the one shown; a variable new in a
    // frame only when at most one statement lies between (after a run at top speed or a jump on the
    // timeline everything declared meanwhile would light up). Once the program is over (`running`
    // false) nothing counts as changed and the next run starts afresh.
    void Show(const std::vector<TFrameView>& frames, long long position, bool running,
              std::vector<std::vector<bool>>& changed);
    void Clear();

    // The key of frame `k`: its place counted from the bottom of the stack and its function, so that
    // a frame keeps its key while calls come and go above it.
    static std::string FrameKey(const std::vector<TFrameView>& frames, std::size_t k);

private:
    std::unordered_map<std::string, std::string> values;  // frame key '|' name -> value shown
    std::unordered_set<std::string> shownFrames;
    long long shownAt = -1;
};

}  // namespace vexo
