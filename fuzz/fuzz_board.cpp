// Fuzz target: the board text file. Any bytes load or fail with the German conversion text, and
// what a board stores loads back to the same board.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "uTextCodec.h"
#include "uTile.h"
#include "uVcTypes.h"

using namespace vexo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TTextEncoding enc;
    const std::vector<std::string> lines =
        SplitLines(DecodeText(std::string_view(reinterpret_cast<const char*>(data), size), enc));

    TField field;
    try {
        field.Load(lines);
    } catch (const EVexoFault& e) {
        if (std::string_view(e.what()).empty()) std::abort();
    }
    // Whatever was kept is a rectangular board.
    for (int r = 0; r < field.RowCount(); ++r)
        if (field.GetRows(r)->Count() != field.ColCount()) std::abort();

    const std::vector<std::string> stored = field.StoreLines();
    TField copy;
    copy.Load(stored);  // a fault here fails the target: a stored board must always load
    if (copy.RowCount() != field.RowCount() || copy.ColCount() != field.ColCount()) std::abort();
    for (int r = 0; r < field.RowCount(); ++r)
        for (int c = 0; c < field.ColCount(); ++c)
            if (copy.GetCell(c, r)->Color != field.GetCell(c, r)->Color) std::abort();
    if (copy.StoreLines() != stored) std::abort();

    // Each colour text reads back as the colour it was written from.
    for (int r = 0; r < field.RowCount() && r < 4; ++r)
        for (int c = 0; c < field.ColCount() && c < 8; ++c) {
            const TColor color = field.GetCell(c, r)->Color;
            TColor back = 0;
            if (!StringToColor(ColorToString(color), back) || back != color) std::abort();
        }
    return 0;
}
