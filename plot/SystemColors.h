#pragma once
// Toolkit colours to pixel values. Explicit colours carry red in the low byte; a value
// 0x80000000 + n is system colour n, looked up in a table that holds the classic desktop
// scheme until a widget loads it from its palette.

#include "plot/Colors.h"

#include <QRgb>

class QPalette;

namespace ornel {

constexpr int kSystemColorCount = 31;

// The pixel value (0xFFRRGGBB) of a colour; unknown system colours give black.
QRgb ResolveColor(TColor color);
// Fills the system colour table from a palette (button face, window text, highlight, ...);
// colours the palette has no role for keep their classic values.
void LoadSystemColors(const QPalette& palette);
// Back to the fixed classic table, which headless rendering and the tests use.
void ResetSystemColors();

} // namespace ornel
