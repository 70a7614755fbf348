// Item texts that wrap inside their column: a row grows to the height of its wrapped text instead
// of cutting it off.
#pragma once

class QTreeView;

// Makes the view's texts wrap at word boundaries within their columns, row heights following
// whenever a column changes its width.
void WrapItemTexts(QTreeView* view);
