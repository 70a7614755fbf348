// TIdList: the insertion-ordered list of 1-based editor line numbers.
#include "uIdList.h"

#include <algorithm>

namespace vexo {

// Keeps line numbers in the order they were added and finds them by linear search, which Add uses
// to refuse duplicates.
int TIdList::IndexOf(int value) const
{
    auto it = std::find(items.begin(), items.end(), value);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

int TIdList::Add(int value)
{
    int i = IndexOf(value);
    if (i >= 0)
        return i;
    items.push_back(value);
    return Count() - 1;
}

void TIdList::Inc(int offset, int delta)
{
    for (int& v : items)
        if (v >= offset)
            v += delta;
}

void TIdList::DeleteLines(int first, int count)
{
    if (count <= 0)
        return;
    const int last = first + count - 1;
    // Entries inside the range must go before the rest shift: deleting 2 lines from 4 turns 3, 5,
    // 9 into 3, 7.
    std::erase_if(items, [&](int v) { return v >= first && v <= last; });
    Inc(last + 1, -count);
}

void TIdList::Delete(int index)
{
    if (index >= 0 && index < Count())
        items.erase(items.begin() + index);
}

int TIdList::Remove(int value)
{
    int i = IndexOf(value);
    // Delete ignores the -1 of a missing value.
    Delete(i);
    return i;
}

}  // namespace vexo
