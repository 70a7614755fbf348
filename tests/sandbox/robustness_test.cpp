// Inputs found by fuzzing that once broke the board model.
#include <gtest/gtest.h>

#include "uTile.h"
#include "uVcTypes.h"

using namespace vexo;

TEST(BoardFileRobustness, RowsKeptBeforeABadItemStayRectangular) {
    // Rows of unequal length before the bad item: the board must still hold every cell it claims.
    const std::vector<std::vector<std::string>> files = {
        {"clRed", "", "Grün"},
        {"clRed,clBlue,clLime", "clRed", "clAqua,clAqua", "?"},
        {"", "clRed,clRed", "clRed,"},
    };
    for (const auto& lines : files) {
        TField f;
        EXPECT_THROW(f.Load(lines), EVexoFault);
        for (int r = 0; r < f.RowCount(); ++r) {
            ASSERT_EQ(f.GetRows(r)->Count(), f.ColCount()) << lines.front() << " row " << r;
            for (int c = 0; c < f.ColCount(); ++c) EXPECT_NO_THROW(f.GetCell(c, r));
        }
    }
}
