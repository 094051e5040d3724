#pragma once
// Toolkit colours to pixel values. Explicit colours carry red in the low byte; a value
// 0x80000000 + n is system colour n, looked up in the one fixed table of the classic desktop
// scheme. The window, its dialogs and the headless rendering all resolve through it, so a
// plot looks the same wherever it is drawn, whatever the desktop's theme.

#include "settings/Colors.h"

#include <QRgb>

namespace ornel {

constexpr int kSystemColorCount = 31;

// The pixel value (0xFFRRGGBB) of a colour; unknown system colours give black.
QRgb ResolveColor(TColor color);

} // namespace ornel
