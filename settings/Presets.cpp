// The presets file: one 176-byte record, little-endian, each field at a fixed offset.

#include "settings/PlotSettings.h"
#include "table/FileError.h"
#include "table/SafeFile.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace ornel {

namespace {

// Writes v least significant byte first whatever the host's byte order, so the file is the same on
// every machine.
void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The double's bit pattern is stored as a little-endian 64-bit integer. GetF64 reverses it bit for
// bit, so any value, NaN included, round-trips.
void PutF64(std::uint8_t* p, double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

double GetF64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return std::bit_cast<double>(v);
}

// Writes 31 bytes: the length byte, then all 30 characters, including those past the length, so a
// file read and saved again keeps its bytes.
void PutName(std::uint8_t* p, const TShortString& name) {
    p[0] = name.Length;
    std::memcpy(p + 1, name.Chars, sizeof name.Chars);
}

// The length byte is kept as stored even above 30; Text() clamps it when reading.
TShortString GetName(const std::uint8_t* p) {
    TShortString name;
    name.Length = p[0];
    std::memcpy(name.Chars, p + 1, sizeof name.Chars);
    return name;
}

} // namespace

void PackPlotSettings(const TPlotSettings& s, std::uint8_t (&b)[kPresetsSize]) {
    // Zeroing first fills the bytes no field covers (82–83 and 174–175), so equal settings always
    // give the same image.
    std::memset(b, 0, sizeof b);
    PutF64(b + 0, s.X1);
    PutF64(b + 8, s.X2);
    PutF64(b + 16, s.Y1);
    PutF64(b + 24, s.Y2);
    PutF64(b + 32, s.StepX1);
    PutF64(b + 40, s.StepX2);
    PutF64(b + 48, s.StepY1);
    PutF64(b + 56, s.StepY2);
    PutU32(b + 64, s.ColorX1);
    PutU32(b + 68, s.ColorX2);
    PutU32(b + 72, s.ColorY1);
    PutU32(b + 76, s.ColorY2);
    b[80] = s.WriteX ? 1 : 0;
    b[81] = s.WriteY ? 1 : 0;
    PutU32(b + 84, s.ColorAxes);
    PutU32(b + 88, s.ColorBG);
    b[92] = s.AutoRebuild ? 1 : 0;
    b[93] = s.AutoScales ? 1 : 0;
    // Each name takes 31 bytes: X at 94..124, Y at 125..155, right before the sizes at 156.
    PutName(b + 94, s.FontNameX);
    PutName(b + 125, s.FontNameY);
    // A signed size is stored as its two's-complement bits. Unpacking casts them back, so a
    // negative size such as -12 round-trips.
    PutU32(b + 156, static_cast<std::uint32_t>(s.FontSizeX));
    PutU32(b + 160, static_cast<std::uint32_t>(s.FontSizeY));
    PutU32(b + 164, s.FontColorX);
    PutU32(b + 168, s.FontColorY);
    b[172] = s.FontStyleX;
    b[173] = s.FontStyleY;
}

TPlotSettings UnpackPlotSettings(const std::uint8_t (&b)[kPresetsSize]) {
    TPlotSettings s;
    s.X1 = GetF64(b + 0);
    s.X2 = GetF64(b + 8);
    s.Y1 = GetF64(b + 16);
    s.Y2 = GetF64(b + 24);
    s.StepX1 = GetF64(b + 32);
    s.StepX2 = GetF64(b + 40);
    s.StepY1 = GetF64(b + 48);
    s.StepY2 = GetF64(b + 56);
    s.ColorX1 = GetU32(b + 64);
    s.ColorX2 = GetU32(b + 68);
    s.ColorY1 = GetU32(b + 72);
    s.ColorY2 = GetU32(b + 76);
    // Any nonzero byte reads as true, not only the 1 that packing writes.
    s.WriteX = b[80] != 0;
    s.WriteY = b[81] != 0;
    s.ColorAxes = GetU32(b + 84);
    s.ColorBG = GetU32(b + 88);
    s.AutoRebuild = b[92] != 0;
    s.AutoScales = b[93] != 0;
    s.FontNameX = GetName(b + 94);
    s.FontNameY = GetName(b + 125);
    s.FontSizeX = static_cast<std::int32_t>(GetU32(b + 156));
    s.FontSizeY = static_cast<std::int32_t>(GetU32(b + 160));
    s.FontColorX = GetU32(b + 164);
    s.FontColorY = GetU32(b + 168);
    s.FontStyleX = b[172];
    s.FontStyleY = b[173];
    return s;
}

bool ReadPresets(TPlotSettings& settings, const std::string& fileName) {
    std::uint8_t bytes[kPresetsSize];
    try {
        // A regular file only: a FIFO named "Presets.pr" would hold up the start for good.
        const TInputFile file(fileName);
        // Reading fewer than 176 bytes, as with a shorter file, returns false while settings is
        // still untouched.
        if (ReadFileAt(file.Fd(), fileName, bytes, sizeof bytes, 0) != sizeof bytes)
            return false;
    } catch (const TFileError&) {
        return false;
    }
    // settings is replaced only after a complete read, all fields at once.
    settings = UnpackPlotSettings(bytes);
    return true;
}

void SavePresets(const TPlotSettings& settings, const std::string& fileName) {
    std::uint8_t bytes[kPresetsSize];
    // The whole record is packed in memory first, so the file write gets all 176 bytes in one
    // call.
    PackPlotSettings(settings, bytes);

    // A failure never leaves a truncated presets file behind.
    WriteFileSafely(fileName, bytes, sizeof bytes);
}

} // namespace ornel
