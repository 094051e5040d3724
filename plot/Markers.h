#pragma once
// The five 9 x 9 point markers: black outline, pure red interior that the rendering
// flood-fills in the series colour.

#include "plot/Canvas.h"

namespace ornel {

constexpr int kMarkerCount = 5; // disc, square, diamond, triangle, plus

// Glyph index 0 .. 4.
const TGlyph& MarkerGlyph(int index);

} // namespace ornel
