// Per-pixel model of the 24-bit blur, written from its rule table in device
// terms: pixels are words (blue in bits 0-7), top row first.  Buffer row i is
// device row H - 1 - i, so "above" (buffer row i + 1) is the device row
// before.
#pragma once

#include <cstdint>
#include <vector>

namespace blurmodel {

inline uint32_t H2(uint32_t x, uint32_t y) { return (x >> 1) + (y >> 1); }

// COLORREF key (red in bits 0-7) against a word (red in bits 16-23).
inline bool Keyed(uint32_t word, uint32_t key) {
  return (word & 0xFF) == ((key >> 16) & 0xFF) && ((word >> 8) & 0xFF) == ((key >> 8) & 0xFF) &&
         ((word >> 16) & 0xFF) == (key & 0xFF);
}

inline std::vector<uint32_t> Blur(const std::vector<uint32_t> &px, int w, int h, uint32_t key,
                                  bool keyOn) {
  std::vector<uint32_t> out(px.size());
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) {
      const int y = h - 1 - i;
      const uint32_t self = px[static_cast<size_t>(y * w + j)];
      if (keyOn && Keyed(self, key)) {
        out[static_cast<size_t>(y * w + j)] = self & 0xFFFFFF;
        continue;
      }
      uint32_t word = 0;
      for (int k = 0; k < 3; ++k) {
        // Channel k of buffer pixel (column j + dj, row i + di).
        const auto P = [&](int dj, int di) {
          return (px[static_cast<size_t>((h - 1 - (i + di)) * w + j + dj)] >> (8 * k)) & 0xFF;
        };
        uint32_t v;
        if (w == 1 && h == 1) v = P(0, 0);
        else if (h == 1) {  // one row: only left and right exist
          if (j == 0) v = H2(P(1, 0), P(0, 0));
          else if (j == w - 1) v = H2(P(-1, 0), P(0, 0));
          else v = H2(H2(P(-1, 0), P(1, 0)), P(0, 0));
        } else if (w == 1) {  // one column: only below and above exist
          if (i == 0) v = H2(P(0, 0), P(0, 1));
          else if (i == h - 1) v = H2(P(0, 0), P(0, -1));
          else v = H2(P(0, 0), H2(P(0, -1), P(0, 1)));
        } else {
          const bool l = j == 0, r = j == w - 1, b = i == 0, t = i == h - 1;
          if (l && b) v = H2(H2(P(1, 0), P(0, 0)), H2(P(1, 1), P(0, 1)));
          else if (l && t) v = H2(H2(P(1, 0), P(0, 0)), H2(P(1, -1), P(0, -1)));
          else if (r && b) v = H2(H2(P(-1, 0), P(0, 0)), H2(P(-1, 1), P(0, 1)));
          else if (r && t) v = H2(H2(P(-1, 0), P(0, 0)), H2(P(-1, -1), P(0, -1)));
          else if (l) v = H2(H2(P(1, 0), P(0, 0)), H2(H2(P(1, -1), P(0, -1)), H2(P(1, 1), P(0, 1))));
          else if (r) v = H2(H2(P(-1, 0), P(0, 0)), H2(H2(P(-1, -1), P(0, -1)), H2(P(-1, 1), P(0, 1))));
          else if (b) v = H2(H2(H2(P(-1, 0), P(1, 0)), P(0, 0)), H2(H2(P(-1, 1), P(1, 1)), P(0, 1)));
          else if (t) v = H2(H2(H2(P(-1, 0), P(1, 0)), P(0, 0)), H2(H2(P(-1, -1), P(1, -1)), P(0, -1)));
          else
            v = H2(H2(H2(P(-1, 0), P(1, 0)), P(0, 0)),
                   H2(H2(H2(P(-1, -1), P(1, -1)), P(0, -1)), H2(H2(P(-1, 1), P(1, 1)), P(0, 1))));
        }
        word |= v << (8 * k);
      }
      out[static_cast<size_t>(y * w + j)] = word;
    }
  return out;
}

}  // namespace blurmodel
