#pragma once
// The five 9 x 9 point markers: black outline, pure red interior that the rendering
// flood-fills in the series colour.

#include "plot/Canvas.h"

namespace ornel {

constexpr int kMarkerCount = 5; // disc, square, diamond, triangle, plus

// Glyph index 0 .. 4.
const TGlyph& MarkerGlyph(int index);

// The glyph with its interior in the given colour (0xFFRRGGBB): what flood-filling the drawn
// glyph from its centre, with black as the border, leaves on the surface. The interior is
// closed by the outline and stays connected when the surface's edge cuts it, so this holds
// wherever the centre pixel lies on the surface.
TGlyph FilledMarkerGlyph(int index, QRgb interior);

} // namespace ornel
