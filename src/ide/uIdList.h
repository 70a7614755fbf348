// TIdList: the insertion-ordered list of 1-based editor line numbers that holds breakpoints and
// executable lines, with the shifts that keep it in step with edits.
#pragma once

#include <cstddef>
#include <vector>

namespace vexo {

class TIdList {
public:
    // True when value occurs in the list.
    bool isIn(int value) const { return IndexOf(value) >= 0; }
    // Appends value unless present; returns its index either way.
    int Add(int value);
    // Adds delta to every entry >= offset.
    void Inc(int offset, int delta);
    // Lines first .. first+count-1 were deleted: their entries go, later entries move up by count.
    // So no two entries can ever land on one line.
    void DeleteLines(int first, int count);

    int IndexOf(int value) const;
    void Delete(int index);
    // Removes the first occurrence; returns its former index or -1.
    int Remove(int value);
    void Clear() { items.clear(); }
    int Count() const { return static_cast<int>(items.size()); }
    int operator[](int index) const { return items.at(static_cast<std::size_t>(index)); }
    const std::vector<int>& Items() const { return items; }

private:
    std::vector<int> items;
};

}  // namespace vexo
