// The product's pictures, drawn rather than shipped: its logo, the splash picture and the maker's
// small logo.
#pragma once

#include <QPixmap>

// Falling blocks over a stack, on a transparent ground; square, `size` pixels wide.
QPixmap ProductLogo(int size = 40);
// The splash picture (139 x 96): a well with a stack and a stone on its way down.
QPixmap ProductPicture();
// The maker's small logo (21 x 15): a hollow byte.
QPixmap MakerLogo();
