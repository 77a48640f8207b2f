// Keyed stretched copies and aspect-fitted previews.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zw {

// dest[k] = src[k] for every k, words whole, except where keyOn and the
// source word matches the key (masked-pixel form): those keep the destination.
void KeyedCopyWords(uint32_t *dest, const uint32_t *src, size_t count, uint32_t key, bool keyOn);

// Where a preview of a srcWidth x srcHeight source goes in the box
// (xBox, yBox, boxWidth, boxHeight): a source that fits is centred at its own
// size (stretch false); a larger one is stretched onto the largest centred
// rectangle of its proportions.  draw is false for sizes below 1 and for a
// position outside the coordinate range.
struct PreviewPlacement {
  bool draw = false;
  bool stretch = false;
  int32_t x = 0, y = 0, width = 0, height = 0;
};
PreviewPlacement PlacePreview(int32_t xBox, int32_t yBox, int32_t boxWidth, int32_t boxHeight,
                              int32_t srcWidth, int32_t srcHeight);

}  // namespace zw
