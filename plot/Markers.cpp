/*
 * Turns the character shapes into marker glyphs once, on the first call to MarkerGlyph, and hands
 * out references to that shared set. FilledMarkerGlyph copies one of them and recolours only the
 * cells the shapes mark as interior.
 */
#include "plot/Markers.h"

namespace ornel {

namespace {

// 'k' outline (black), 'f' interior (pure red), '.' transparent; the centre pixel (4, 4)
// always belongs to the interior, and the outline closes it for a 4-connected fill.
constexpr const char* kShapes[kMarkerCount][TGlyph::Size] = {
    {"...kkk...", "..kfffk..", ".kfffffk.", "kfffffffk", "kfffffffk", "kfffffffk", ".kfffffk.",
     "..kfffk..", "...kkk..."},
    {"kkkkkkkkk", "kfffffffk", "kfffffffk", "kfffffffk", "kfffffffk", "kfffffffk", "kfffffffk",
     "kfffffffk", "kkkkkkkkk"},
    {"....k....", "...kfk...", "..kfffk..", ".kfffffk.", "kfffffffk", ".kfffffk.", "..kfffk..",
     "...kfk...", "....k...."},
    {"....k....", "....k....", "...kfk...", "...kfk...", "..kfffk..", "..kfffk..", ".kfffffk.",
     ".kfffffk.", "kkkkkkkkk"},
    {"...kkk...", "...kfk...", "...kfk...", "kkkkfkkkk", "kfffffffk", "kkkkfkkkk", "...kfk...",
     "...kfk...", "...kkk..."},
};

// Built once as a function-local static, so every caller shares the same glyphs.
struct TGlyphSet {
    TGlyph Glyphs[kMarkerCount];
    TGlyphSet() {
        for (int g = 0; g < kMarkerCount; ++g)
            for (int r = 0; r < TGlyph::Size; ++r)
                for (int c = 0; c < TGlyph::Size; ++c) {
                    const char ch = kShapes[g][r][c];
                    // Outline and interior cells are drawn; transparent cells are masked out, so
                    // their black pixel never shows.
                    Glyphs[g].Mask[r][c] = ch != '.';
                    Glyphs[g].Pixel[r][c] = ch == 'f' ? 0xFFFF0000u : 0xFF000000u;
                }
    }
};

} // namespace

const TGlyph& MarkerGlyph(int index) {
    // Initialised on first use, thread-safely under C++11 static rules.
    static const TGlyphSet set;
    // index must lie in 0 .. kMarkerCount - 1; it is not checked here.
    return set.Glyphs[index];
}

TGlyph FilledMarkerGlyph(int index, QRgb interior) {
    TGlyph glyph = MarkerGlyph(index);
    for (int r = 0; r < TGlyph::Size; ++r)
        for (int c = 0; c < TGlyph::Size; ++c)
            if (kShapes[index][r][c] == 'f')
                glyph.Pixel[r][c] = interior;
    return glyph;
}

} // namespace ornel
