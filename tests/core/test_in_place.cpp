// Every export whose frame may draw in place, run on the same scene with
// in-place frames off (every rectangle copied through scratch buffers) and
// on: the surfaces must come out word for word the same, for every flag
// combination the export knows, on top-down and bottom-up bitmaps, with the
// source on its own bitmap, on the destination's bitmap overlapping it, and
// partly off its bitmap (then copied while the destination is drawn in
// place).  Odd widths give the optimised kernels partial vectors on every
// row.  Run under ZELWERK3_SIMD=off too, this covers the references.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/frame.h"
#include "support/surfaces.h"

namespace {

// The key that the scenes below plant in their pixels as well as pass to the exports. Draw stores
// it unchanged as a pixel word; the whole-bitmap test stores it with its red and blue bytes
// exchanged. Changing it means changing the literal in that test too.
constexpr uint32_t kKey = 0x00345678u;

// One scene's arguments, bundled so that exports with different parameter lists can be run from
// the same table. Each entry picks out the fields it needs.
struct Call {
  HDC dest;
  int32_t xd, yd, w, h;
  HDC src;
  int32_t xs, ys;
  HDC mask;
  int32_t xm, ym;
  uint32_t flags;
  // Has to be the bitmap selected into src, so Draw passes the destination's bitmap when the
  // source is the destination's DC.
  HBITMAP srcBitmap;  // the bitmap src holds
};

// One table entry. The lambdas drop the exports' return values, so a difference shows only in the
// pixels Draw collects. An entry that ignores c.flags should keep flagBits at 0, or the same call
// is repeated for each subset.
struct Export {
  const char *name;
  uint32_t flagBits;  // every subset of these is run
  std::function<void(const Call &)> run;
};

const uint32_t kBlendFlags = EFF_COLORKEY | EFF_INVERTSRC | EFF_INVERTDEST | EFF_GREYSRC | EFF_GREYDEST |
                             EFF_MIRRORX | EFF_MIRRORY;
// Exports that know further flags add them in their own entry. A flag missing from an entry's mask
// is not tried for that export.
const uint32_t kPointFlags = EFF_COLORKEY | EFF_MIRRORX | EFF_MIRRORY;

const Export kExports[] = {
    {"ZelAlphaBlend 100", kBlendFlags,
     [](const Call &c) { ZelAlphaBlend(c.dest, c.xd, c.yd, c.w, c.h, c.src, c.xs, c.ys, 100, kKey, c.flags); }},
    {"ZelAlphaBlend 128", kBlendFlags,
     [](const Call &c) { ZelAlphaBlend(c.dest, c.xd, c.yd, c.w, c.h, c.src, c.xs, c.ys, 128, kKey, c.flags); }},
    {"ZelAlphaMask", kBlendFlags | EFF_REVERSEMASK,
     [](const Call &c) {
       ZelAlphaMask(c.dest, c.xd, c.yd, c.w, c.h, c.src, c.xs, c.ys, c.mask, c.xm, c.ym, kKey, c.flags);
     }},
    {"ZelDraw", EFF_COLORKEY,
     [](const Call &c) {
       ZelDraw(c.dest, c.xd, c.yd, c.w, c.h, c.src, c.xs, c.ys, c.w, c.h, 0, 0, 0, kKey, c.flags);
     }},
    {"ZelDraw stretched", EFF_COLORKEY,
     [](const Call &c) {
       // The second size differs from the destination's, which forces a stretch: a 37 x 13 call
       // passes 18 x 10, since c.w / 2 rounds down.
       ZelDraw(c.dest, c.xd, c.yd, c.w, c.h, c.src, c.xs, c.ys, c.w / 2, c.h - 3, 0, 0, 0, kKey, c.flags);
     }},
    {"ZelInvert", kPointFlags,
     [](const Call &c) { ZelInvert(c.dest, c.xd, c.yd, c.w, c.h, c.src, c.xs, c.ys, kKey, c.flags); }},
    {"ZelGreyScale", kPointFlags | EFF_INVERTSRC,
     [](const Call &c) { ZelGreyScale(c.dest, c.xd, c.yd, c.w, c.h, c.src, c.xs, c.ys, kKey, c.flags); }},
    {"ZelChrome", kPointFlags | EFF_CHROME_TRIANGLE,
     [](const Call &c) { ZelChrome(c.dest, c.xd, c.yd, c.w, c.h, c.src, c.xs, c.ys, 77, kKey, c.flags); }},
    {"ZelHSL", kPointFlags,
     [](const Call &c) {
       ZelHSL(c.dest, c.xd, c.yd, c.w, c.h, c.src, c.xs, c.ys, 40.0f, 1.3f, 0.9f, kKey, c.flags);
     }},
    {"ZelHSLRGB", kPointFlags,
     [](const Call &c) {
       ZelHSLRGB(c.dest, c.xd, c.yd, c.w, c.h, c.src, c.xs, c.ys, 0.9f, 0.2f, 0.1f, 0.05f, 0.8f, 0.1f, 0.2f,
                 0.1f, kKey, c.flags);
     }},
    {"ZelRelief", kPointFlags | EFF_RELIEF_BELOW_ABOVE | EFF_RELIEF_LEFT_RIGHT,
     [](const Call &c) { ZelRelief(c.dest, c.xd, c.yd, c.w, c.h, c.src, c.xs, c.ys, 1, kKey, c.flags); }},
    {"ZelRelief right-left", EFF_COLORKEY | EFF_RELIEF_ABOVE_BELOW | EFF_RELIEF_RIGHT_LEFT,
     [](const Call &c) { ZelRelief(c.dest, c.xd, c.yd, c.w, c.h, c.src, c.xs, c.ys, 1, kKey, c.flags); }},
    {"ZelBumpMap", kPointFlags,
     [](const Call &c) { ZelBumpMap(c.dest, c.xd, c.yd, c.w, c.h, c.src, c.xs, c.ys, kKey, c.flags); }},
    {"ZelMosaic", kPointFlags,
     [](const Call &c) { ZelMosaic(c.dest, c.xd, c.yd, c.w, c.h, c.src, c.xs, c.ys, 5, kKey, c.flags); }},
    {"ZelWave", kPointFlags,
     [](const Call &c) {
       ZelWave(c.dest, c.xd, c.yd, c.w, c.h, c.src, c.xs, c.ys, 9, 4, 0.7f, 0.3, kKey, c.flags);
     }},
    {"ZelShift", kPointFlags,
     [](const Call &c) { ZelShift(c.dest, c.xd, c.yd, c.w, c.h, c.src, c.xs, c.ys, 3, 40, kKey, c.flags); }},
    {"ZelPsycho linear", kPointFlags,
     [](const Call &c) { ZelPsycho(c.dest, c.xd, c.yd, c.w, c.h, c.src, c.xs, c.ys, 3, 40, 0, kKey, c.flags); }},
    {"ZelFlip", kPointFlags | EFF_INVERTSRC | EFF_GREYSRC | EFF_FLIP_TURN | EFF_FLIP_SWAPSIZE,
     [](const Call &c) { ZelFlip(c.dest, c.xd, c.yd, c.w, c.h, c.src, c.xs, c.ys, kKey, c.flags); }},
    {"ZelOutline", kPointFlags,
     [](const Call &c) {
       // Inset by one pixel on each side, so a rectangle covering the whole 45 x 43 bitmap becomes
       // 43 x 41 at (1, 1) and still has a ring of bitmap around it.
       ZelOutline(c.dest, c.xd + 1, c.yd + 1, c.w - 2, c.h - 2, c.src, c.xs, c.ys, 0x00ABCDEFu, kKey, c.flags);
     }},
    {"ZelMonochrome", 0,
     [](const Call &c) { ZelMonochrome(c.dest, c.xd, c.yd, c.w, c.h, c.src, c.xs, c.ys, 120, 0, c.flags); }},
    // The whole source bitmap: in place only where it fits, as in the
    // whole-bitmaps layout.
    {"ZelBlendIn", 0,
     [](const Call &c) { ZelBlendIn(c.dest, c.xd, c.yd, c.src, c.srcBitmap, 90, kKey, 0); }},
    {"ZelBlendIn keyed", 0,
     [](const Call &c) { ZelBlendIn(c.dest, c.xd, c.yd, c.src, c.srcBitmap, 200, kKey, 1); }},
    {"ZelCreateFastMask", kPointFlags | EFF_REVERSEMASK,
     [](const Call &c) { ZelCreateFastMask(c.dest, c.xd, c.yd, c.w, c.h, c.src, c.xs, c.ys, kKey, c.flags); }},
    {"ZelCreateFastData", kPointFlags | EFF_INVERTSRC | EFF_GREYSRC,
     [](const Call &c) { ZelCreateFastData(c.dest, c.xd, c.yd, c.w, c.h, c.src, c.xs, c.ys, kKey, c.flags); }},
    // The record's images, cut in place, drawn over the destination.
    {"ZelxCreateFastMask", kPointFlags | EFF_REVERSEMASK | EFF_INVERTSRC,
     [](const Call &c) {
       // The mask is made, drawn and deleted inside the one call, so nothing outlives the run and
       // the object count at the end of the test can balance.
       FastMask *m = ZelxCreateFastMask(c.src, c.xs, c.ys, c.w, c.h, 0, 0, kKey, c.flags);
       ZelxFastMask(c.dest, c.xd, c.yd, m, 0);
       ZelxDeleteMask(m);
     }},
    {"ZelxCreateFastMask stretched", EFF_COLORKEY,
     [](const Call &c) {
       // Asks for an image of another size than the rectangle cut, narrower but taller: 37 x 13
       // becomes 32 x 15.
       FastMask *m = ZelxCreateFastMask(c.src, c.xs, c.ys, c.w, c.h, c.w - 5, c.h + 2, kKey, c.flags);
       ZelxFastMask(c.dest, c.xd, c.yd, m, 0);
       ZelxDeleteMask(m);
     }},
    {"ZelScale 0.5x", 0,
     [](const Call &c) { ZelScale(c.dest, c.xd, c.yd, c.w / 2, c.h / 2, c.src, c.xs, c.ys, c.w, c.h, kKey, 0); }},
    {"ZelScale 1.6x", 0,
     [](const Call &c) {
       // Integer division makes the ratio only roughly 1.6: 37 x 13 is drawn from 23 x 8 source
       // pixels.
       ZelScale(c.dest, c.xd, c.yd, c.w, c.h, c.src, c.xs, c.ys, c.w * 5 / 8, c.h * 5 / 8, kKey, 0);
     }},
    // A picture taken from the source, blended over the destination.
    {"ZelxBlendPicture", EFF_COLORKEY,
     [](const Call &c) {
       Picture *p = ZelxCreatePicture(c.src, c.xs, c.ys, c.w, c.h);
       ZelxBlendPicture(c.dest, c.xd, c.yd, p, 100, kKey, c.flags);
       // The same picture again, shifted by (2, 1), so it lands mostly on pixels the first blend
       // has just written. In the whole-bitmap layouts the shift also pushes it over the right and
       // bottom edges.
       ZelxBlendPicture(c.dest, c.xd + 2, c.yd + 1, p, 255, kKey, c.flags);
       ZelxDeletePicture(p);
     }},
    {"ZelxBlendPictures", 0,
     [](const Call &c) {
       Picture *a = ZelxCreatePicture(c.src, c.xs, c.ys, c.w, c.h);
       // Taken from the destination before anything is drawn there, one column to the right. In
       // the whole-bitmap layouts that rectangle reaches one column past the bitmap.
       Picture *b = ZelxCreatePicture(c.dest, c.xd + 1, c.yd, c.w, c.h);
       Picture *out = ZelxCreatePicture(nullptr, 0, 0, c.w, c.h);
       ZelxBlendPictures(c.dest, c.xd, c.yd, a, b, out, 77);
       ZelxDeletePicture(a);
       ZelxDeletePicture(b);
       ZelxDeletePicture(out);
     }},
    // The square about (xd + 18, yd + 18): wholly on the bitmap in some
    // layouts, partly off it in others (drawn in place on the part on it).
    {"ZelRotate", kPointFlags | EFF_ROTATE_SMOOTH | EFF_INVERTSRC,
     [](const Call &c) {
       // The corners of a 37 x 13 rectangle lie about 19.6 pixels from its centre. About (22, 21),
       // as in the first layout, they stay within 45 x 43 at any angle; a 45 x 43 rectangle about
       // (18, 18) has corners about 31 pixels out and runs off.
       ZelRotate(c.dest, c.xd + 18, c.yd + 18, c.w, c.h, c.src, c.xs, c.ys, 30.0, kKey, c.flags);
     }},
    {"ZelPsycho quadratic", kPointFlags,
     [](const Call &c) { ZelPsycho(c.dest, c.xd, c.yd, c.w, c.h, c.src, c.xs, c.ys, 3, 40, 1, kKey, c.flags); }},
};

struct Layout {
  const char *name;
  bool bottomUp;
  int source;  // 0 its own bitmap, 1 the destination's
  int32_t xd, yd, xs, ys, w, h;
};

// Tall enough for the turned rectangles of the first layouts.
constexpr int32_t kW = 45, kH = 43;
// The two overlapping layouts shift the source in opposite directions, by (3, -2) and by (-4, -3),
// so a kernel that reads pixels it has already overwritten is exposed whichever way it walks. The
// source beside the destination covers columns 23 to 44 and rows 30 to 40, clear of the
// destination's 0 to 21 and 0 to 10.
const Layout kLayouts[] = {
    {"top-down", false, 0, 4, 3, 2, 5, 37, 13},
    {"bottom-up", true, 0, 4, 3, 2, 5, 37, 13},
    {"whole bitmaps", false, 0, 0, 0, 0, 0, kW, kH},
    {"whole bitmaps, bottom-up", true, 0, 0, 0, 0, 0, kW, kH},
    {"source overlapping on the destination's bitmap", false, 1, 4, 3, 7, 1, 37, 13},
    {"source overlapping, bottom-up", true, 1, 7, 5, 3, 2, 37, 13},
    {"source beside it on the same bitmap", false, 1, 0, 0, 23, 30, 22, 11},
    {"source partly off its bitmap", false, 0, 4, 3, -3, 12, 37, 13},
};

// Builds the scene afresh with fixed seeds, runs one export on it and returns the resulting words,
// so two calls that differ only in inPlace start from identical pixels. The in-place setting stays
// as set after the return; the tests switch it back on at their end.
std::vector<uint32_t> Draw(const Export &e, const Layout &l, uint32_t flags, bool inPlace) {
  zw::SetInPlaceFrames(inPlace);
  // The mask's rows are stored in the opposite order to the other two surfaces, so a frame that
  // takes a mask has to cope with both orientations at once.
  zwt::Surface dest(kW, kH, 32, l.bottomUp), src(kW, kH, 32, l.bottomUp), mask(kW, kH, 32, !l.bottomUp);
  dest.FillRandom(11);
  src.FillRandom(12);
  mask.FillRandom(13);
  // Keyed pixels in both, so the key paths run wherever the source is read.
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = (y % 3); x < kW; x += 4) {
      // The fourth byte is set here but zero in the destination's keyed pixels, so keyed words
      // occur in both forms.
      src.Set(x, y, kKey | 0x5A000000u);
      // Only some source key positions are keyed in the destination too: row 0 has them at x = 0,
      // 8, 16 and so on, row 3 has none.
      if (x % 8 == y % 8) dest.Set(x, y, kKey);
    }
  HDC from = l.source == 1 ? dest.dc() : src.dc();
  // The mask starts one column right of the source, so mixing up the two offsets changes the
  // picture. With xs = 0 and a width of 45 the mask rectangle also ends one column past its
  // bitmap.
  e.run(Call{dest.dc(), l.xd, l.yd, l.w, l.h, from, l.xs, l.ys, mask.dc(), l.xs + 1, l.ys, flags,
              l.source == 1 ? dest.bitmap() : src.bitmap()});
  std::vector<uint32_t> out = dest.Pixels();
  // The source is the destination's bitmap here, so its words are already in the result.
  if (l.source == 1) return out;
  const std::vector<uint32_t> s = src.Pixels();
  // The source's words follow the destination's, so a run that writes into its source fails the
  // comparison as well.
  out.insert(out.end(), s.begin(), s.end());
  return out;
}

TEST(InPlaceFrames, DrawWhatCopyingFramesDraw) {
  const int before = zwt::LiveObjects();
  for (const Export &e : kExports) {
    for (const Layout &l : kLayouts) {
      // Every subset of the export's flags.
      for (uint32_t sub = e.flagBits;; sub = (sub - 1) & e.flagBits) {
        SCOPED_TRACE(testing::Message() << e.name << ", " << l.name << ", flags 0x" << std::hex << sub);
        const std::vector<uint32_t> copied = Draw(e, l, sub, false);
        const std::vector<uint32_t> inPlace = Draw(e, l, sub, true);
        // A mismatch leaves the test at once. The second Draw has already switched in-place frames
        // on, so later tests still find them on.
        ASSERT_EQ(inPlace, copied);
        if (sub == 0) break;
      }
    }
  }
  zw::SetInPlaceFrames(true);
  EXPECT_EQ(zwt::LiveObjects(), before);
}

// The exports that read and write whole bitmaps (24-bit rows in place).
struct BitmapScene {
  const char *name;
  int srcBpp, destBpp;
  bool srcBottomUp, destBottomUp;
  // When set, the destination's format and size below are not used for drawing; the source surface
  // takes both roles.
  bool self;  // the destination is the source bitmap
  int32_t dw, dh;
};
// At 24 bits a row of 45 pixels takes 135 bytes and is padded to 136, so rows do not follow each
// other without a gap. The last two scenes give the destination a size, and so a stride, of its
// own: 38 x 40 and 50 x 45.
const BitmapScene kBitmapScenes[] = {
    {"24 onto 24", 24, 24, false, false, false, kW, kH},
    {"24 onto 24, bottom-up", 24, 24, true, true, false, kW, kH},
    {"24 onto 24, mixed", 24, 24, true, false, false, kW, kH},
    {"24 onto itself", 24, 24, false, false, true, kW, kH},
    {"24 onto itself, bottom-up", 24, 24, true, true, true, kW, kH},
    {"24 onto 32", 24, 32, false, false, false, kW, kH},
    {"32 onto 24", 32, 24, false, false, false, kW, kH},
    {"24 onto a smaller 24", 24, 24, false, false, false, kW - 7, kH - 3},
    {"24 onto a larger 24", 24, 24, false, true, false, kW + 5, kH + 2},
};

struct BitmapExport {
  const char *name;
  uint32_t flagBits;
  // Unlike Export, this hands back the export's return value, which the test compares between the
  // two modes.
  int32_t (*run)(HDC, HBITMAP, HDC, HBITMAP, uint32_t);
};
const BitmapExport kBitmapExports[] = {
    {"ZelBlur", EFF_COLORKEY,
     [](HDC d, HBITMAP db, HDC s, HBITMAP sb, uint32_t f) { return ZelBlur(d, db, s, sb, 0, kKey, f); }},
    {"ZelBrightness -90", kPointFlags | EFF_INVERTSRC,
     [](HDC d, HBITMAP db, HDC s, HBITMAP sb, uint32_t f) { return ZelBrightness(d, db, s, sb, -90, kKey, f); }},
    {"ZelBrightness 130", kPointFlags,
     [](HDC d, HBITMAP db, HDC s, HBITMAP sb, uint32_t f) { return ZelBrightness(d, db, s, sb, 130, kKey, f); }},
};

// Each scene is run with copying frames into slot 0 and with in-place frames into slot 1, on
// surfaces rebuilt from the same seeds.
TEST(InPlaceFrames, BitmapExportsDrawWhatCopyingDraws) {
  const int before = zwt::LiveObjects();
  for (const BitmapExport &e : kBitmapExports) {
    for (const BitmapScene &sc : kBitmapScenes) {
      for (uint32_t sub = e.flagBits;; sub = (sub - 1) & e.flagBits) {
        SCOPED_TRACE(testing::Message() << e.name << ", " << sc.name << ", flags 0x" << std::hex << sub);
        std::vector<uint32_t> results[2];
        int32_t returned[2] = {};
        for (int inPlace = 0; inPlace < 2; ++inPlace) {
          zw::SetInPlaceFrames(inPlace != 0);
          zwt::Surface src(kW, kH, sc.srcBpp, sc.srcBottomUp), dest(sc.dw, sc.dh, sc.destBpp, sc.destBottomUp);
          src.FillRandom(21);
          dest.FillRandom(22);
          // As a COLORREF, 0x345678 has red 0x78, green 0x56 and blue 0x34; a pixel word holds red
          // highest, which gives 0x785634.
          for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = y % 5; x < kW; x += 6) src.Set(x, y, 0x785634u);  // kKey as a COLORREF
          zwt::Surface &to = sc.self ? src : dest;
          returned[inPlace] = e.run(to.dc(), to.bitmap(), src.dc(), src.bitmap(), sub);
          results[inPlace] = to.Pixels();
          const std::vector<uint32_t> s = src.Pixels();
          results[inPlace].insert(results[inPlace].end(), s.begin(), s.end());
        }
        // Only equality is asked for, not success: an export that refuses a scene must refuse it
        // in both modes and leave the same pixels.
        EXPECT_EQ(returned[1], returned[0]);
        ASSERT_EQ(results[1], results[0]);
        if (sub == 0) break;
      }
    }
  }
  zw::SetInPlaceFrames(true);
  EXPECT_EQ(zwt::LiveObjects(), before);
}

}  // namespace
