#pragma once
// The input layout of the formula fuzz targets: byte 0 holds flags (bit 0: ',' as separator;
// bit 1: raw code image; bit 2: the points are the last 32 bytes as doubles, otherwise the
// last 4 bytes as small numbers), the bytes after it the formula text or the code image.

#include "formula/NumberText.h"

#include <cstdint>
#include <cstring>

namespace ornel_fuzz {

// Takes the flags byte off the front and sets the separator it asks for.
inline std::uint8_t TakeFlags(const std::uint8_t*& data, std::size_t& size) {
    const std::uint8_t flags = data[0];
    ++data;
    --size;
    ornel::SetDecimalSeparator(flags & 1 ? ',' : '.');
    return flags;
}

// Takes the four points off the end, where there are enough bytes; otherwise points keeps
// its defaults.
inline void TakePoints(std::uint8_t flags, const std::uint8_t* data, std::size_t& size,
                       double (&points)[4]) {
    if ((flags & 4) && size >= sizeof points) {
        size -= sizeof points;
        std::memcpy(points, data + size, sizeof points);
    } else if (size >= 4) {
        size -= 4;
        for (int i = 0; i < 4; ++i)
            points[i] = static_cast<std::int8_t>(data[size + i]) / 8.0;
    }
}

} // namespace ornel_fuzz
