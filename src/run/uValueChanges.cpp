// The changed marks of the variable view.
#include "uValueChanges.h"

#include <cstdlib>

namespace vexo {

// The depth is what stays stable: of 3 frames the innermost (k = 0) gets 2, and after one more
// call it sits at k = 1 of 4, again 2. Needs k < frames.size().
std::string TValueChanges::FrameKey(const std::vector<TFrameView>& frames, std::size_t k) {
    const std::size_t depth = frames.size() - 1 - k;
    return std::to_string(depth) + '|' + (frames[k].function ? frames[k].function->Name() : std::string());
}

void TValueChanges::Show(const std::vector<TFrameView>& frames, long long position, bool running,
                         std::vector<std::vector<bool>>& changed) {
    changed.assign(frames.size(), {});
    // Steps back count too: shown at 10, positions 9 to 11 qualify. A negative shownAt means
    // nothing to compare with.
    const bool oneStep = shownAt >= 0 && std::llabs(position - shownAt) <= 1;
    std::unordered_map<std::string, std::string> now;
    std::unordered_set<std::string> nowFrames;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const std::string frame = FrameKey(frames, k);
        const bool seen = shownFrames.count(frame) > 0;
        for (const TVarView& v : frames[k].vars) {
            const std::string key = frame + '|' + v.name;
            bool mark = false;
            if (seen && running) {
                const auto it = values.find(key);
                mark = it == values.end() ? oneStep : it->second != v.value;
            }
            changed[k].push_back(mark);
            // emplace keeps the first entry, so of two equal names in one frame only the first
            // one's value is remembered.
            now.emplace(key, v.value);
        }
        nowFrames.insert(frame);
    }
    if (!running) {
        Clear();
        return;
    }
    // Replaced, not merged: a frame absent from this view counts as unseen when it returns.
    values.swap(now);
    shownFrames.swap(nowFrames);
    shownAt = position;
}

void TValueChanges::Clear() {
    values.clear();
    shownFrames.clear();
    shownAt = -1;
}

}  // namespace vexo
