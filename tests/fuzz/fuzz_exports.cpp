// Reads its input as a program: makes DCs and bitmaps of random sizes and
// formats, then calls random exports with random arguments, including zero,
// negative, huge and off-surface rectangles, overlapping surfaces, the screen,
// stale and forged handles, and pictures and masks made and deleted in random
// order.  Every object is released at the end and the live-object count must
// be back where it started.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "zelwerk3/zelwerk3.h"

namespace {

// Turns the input bytes into typed arguments. Once the data runs out, Byte keeps returning 0, and
// a zero selector makes Int, Size, Float and Double return 0 as well, so a program cut off in
// mid-step still completes that step with defined values. The data is borrowed and has to outlive
// the reader.
class Reader {
 public:
  Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  bool more() const { return pos_ < size_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // The first byte read becomes the most significant: 01 02 03 04 gives 0x01020304. The
  // accumulator is unsigned, so shifting into bit 31 is well defined.
  uint32_t Word() {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = (v << 8) | Byte();
    return v;
  }
  // Mostly small values, sometimes the edges of the integer range.
  int32_t Int() {
    const uint8_t kind = Byte();
    switch (kind % 8) {
      case 0: return 0;
      case 1: return static_cast<int8_t>(Byte());
      case 2: return Byte() % 80;
      case 3: return -static_cast<int32_t>(Byte() % 80);
      // Cases 2 and 3 give 0..79 and -79..0, close to the 1..48 pixel sides of ordinary surfaces,
      // so rectangles often straddle an edge.
      case 4: return INT32_MAX - (Byte() % 4);
      case 5: return INT32_MIN + (Byte() % 4);
      case 6: return static_cast<int32_t>(Word());
      // Powers of two from 1 to 2^30. The modulus of 31 keeps the shift below the sign bit.
      default: return 1 << (Byte() % 31);
    }
  }
  // Three of four selector values give 0..69, a plausible width or height that can still exceed a
  // 48-pixel surface. The fourth falls back to Int, which brings in negative and huge sizes.
  int32_t Size() { return Byte() % 4 == 0 ? Int() : Byte() % 70; }
  float Float() {
    switch (Byte() % 6) {
      case 0: return 0.0f;
      case 1: return -0.0f;
      // Multiples of 3 from -384 to 381, enough to pass a full turn if the value is taken as
      // degrees.
      case 2: return static_cast<float>(static_cast<int8_t>(Byte())) * 3.0f;
      case 3: return 1e30f;
      case 4: {
        const uint32_t bits = Word();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;  // NaN and infinities included
      }
      // Steps of 1/16 from -8 to 7.9375; for example byte 136 gives 8.5 - 8 = 0.5.
      default: return static_cast<float>(Byte()) / 16.0f - 8.0f;
    }
  }
  double Double() {
    const uint8_t k = Byte() % 4;
    if (k == 0) return static_cast<double>(Float());
    if (k == 1) return 1e300;
    // Word consumes four bytes but only its low 16 bits survive the cast, giving about -4681 to
    // 4681 in sevenths. The 1e300 above lies beyond the range of float, so a narrowing conversion
    // meets it too.
    return static_cast<double>(static_cast<int16_t>(Word())) / 7.0;
  }

 private:
  const uint8_t *data_;
  size_t size_;
  size_t pos_ = 0;
};

// Plain handle values with no destructor, so copying one duplicates no object. The field old holds
// what SelectObject displaced and stays null if nothing was selected; Release needs it to undo the
// selection.
struct Surface {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
};

// Owns the objects a program creates and hands them out as arguments. Live surfaces, pictures and
// masks sit in their vectors until dropped or until the destructor runs; stale_ keeps only the
// handle values of surfaces already released, so the destructor must not release those again.
class World {
 public:
  explicit World(Reader &r) : r_(r), screen_(GetDC(nullptr)) {}
  ~World() {
    ReleaseDC(nullptr, screen_);
    for (Picture *p : pictures_) ZelxDeletePicture(p);
    for (FastMask *m : masks_) ZelxDeleteMask(m);
    for (Surface &s : surfaces_) Release(s);
  }

  // Makes a small valid surface: kind 0 is a 32-bit DIB section, kind 1 a 24-bit one, kind 2 a
  // screen-compatible bitmap. Only the DIB kinds read further bytes, for row order and fill seed,
  // so the kind also decides where the next step starts in the input.
  void MakeSurface() {
    Surface s;
    const int32_t w = 1 + r_.Byte() % 48, h = 1 + r_.Byte() % 48;
    const uint8_t kind = r_.Byte() % 3;
    HDC screen = GetDC(nullptr);
    s.dc = CreateCompatibleDC(screen);
    if (kind == 2) {
      s.bitmap = CreateCompatibleBitmap(screen, w, h);
    } else {
      BITMAPINFO info;
      std::memset(&info, 0, sizeof info);
      info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      info.bmiHeader.biWidth = w;
      // A negative height makes the DIB top-down, a positive one bottom-up, so both row orders
      // reach the exports.
      info.bmiHeader.biHeight = r_.Byte() % 2 ? h : -h;
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = kind == 0 ? 32 : 24;
      void *bits = nullptr;
      s.bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
      if (bits != nullptr) {
        // Rows are padded to 32 bits: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4 words,
        // 16 bytes. The fill below covers the padding too.
        const size_t stride = ((static_cast<size_t>(w) * info.bmiHeader.biBitCount + 31) / 32) * 4;
        auto *p = static_cast<uint8_t *>(bits);
        const uint32_t seed = r_.Word();
        for (size_t k = 0; k < stride * static_cast<size_t>(h); ++k) p[k] = static_cast<uint8_t>((seed >> (k % 4 * 8)) + k * 37);
      }
    }
    ReleaseDC(nullptr, screen);
    // The surface is stored even if one of its handles is null. Dc and Bitmap may then hand out
    // that null, and Release checks each handle separately.
    if (s.dc != nullptr && s.bitmap != nullptr) s.old = SelectObject(s.dc, s.bitmap);
    surfaces_.push_back(s);
  }

  // A surface from a header as a careless host might fill it: any size
  // (huge, zero, negative), bit count, compression, planes and header size.
  // Most are refused; what is made joins the surfaces.
  void MakeOddSurface() {
    Surface s;
    HDC screen = GetDC(nullptr);
    s.dc = CreateCompatibleDC(r_.Byte() % 4 ? screen : nullptr);
    const int32_t w = r_.Int(), h = r_.Int();
    if (r_.Byte() % 2) {
      s.bitmap = CreateCompatibleBitmap(r_.Byte() % 2 ? screen : s.dc, w, h);
    } else {
      BITMAPINFO info;
      std::memset(&info, 0, sizeof info);
      // Each low bit of shape spoils one field and leaves the others valid: shape 5 takes a random
      // header size and compression but keeps one plane and no image size. This lets single bad
      // fields get past the checks on the rest.
      const uint8_t shape = r_.Byte();
      info.bmiHeader.biSize = shape & 1 ? r_.Word() : sizeof(BITMAPINFOHEADER);
      info.bmiHeader.biWidth = w;
      info.bmiHeader.biHeight = h;
      info.bmiHeader.biPlanes = static_cast<WORD>(shape & 2 ? r_.Byte() : 1);
      static const WORD kCounts[] = {0, 1, 4, 8, 16, 24, 32, 48};
      info.bmiHeader.biBitCount = kCounts[r_.Byte() % 8];
      info.bmiHeader.biCompression = shape & 4 ? r_.Byte() % 4 : BI_RGB;
      info.bmiHeader.biSizeImage = shape & 8 ? r_.Word() : 0;
      void *bits = nullptr;
      s.bitmap = CreateDIBSection(shape & 16 ? s.dc : nullptr, &info, shape & 32 ? r_.Byte() : DIB_RGB_COLORS,
                                  &bits, nullptr, 0);
      // The bitmap and its bits pointer must be both null or both set; a half-successful creation
      // ends the run.
      if ((s.bitmap == nullptr) != (bits == nullptr)) std::abort();
    }
    ReleaseDC(nullptr, screen);
    if (s.dc != nullptr && s.bitmap != nullptr) s.old = SelectObject(s.dc, s.bitmap);
    surfaces_.push_back(s);
  }

  void DropSurface() {
    if (surfaces_.empty()) return;
    const size_t k = r_.Byte() % surfaces_.size();
    // The handles are copied before the release, so Dc and Bitmap can later pass them on as stale
    // ones.
    stale_.push_back(surfaces_[k]);
    Release(surfaces_[k]);
    surfaces_.erase(surfaces_.begin() + static_cast<long>(k));
  }

  // One byte picks both the category and the index: with three live surfaces, k = 100 gives number
  // 1. The ranges are tested in order, so an empty list falls through: k = 10 with no live surface
  // takes a stale one, or null if there is none. The 215..224 band passes a bitmap handle where a
  // DC is expected, and 242 and up a random value.
  HDC Dc() {
    const uint8_t k = r_.Byte();
    if (k < 200 && !surfaces_.empty()) return surfaces_[k % surfaces_.size()].dc;
    if (k < 215 && !stale_.empty()) return stale_[k % stale_.size()].dc;
    if (k < 225 && !surfaces_.empty()) return reinterpret_cast<HDC>(surfaces_[k % surfaces_.size()].bitmap);
    if (k < 235) return nullptr;
    if (k < 242) return screen_;  // the screen's pixels persist between programs
    return reinterpret_cast<HDC>(static_cast<uintptr_t>(r_.Word()));
  }
  // Same scheme as Dc, with a DC handle posing as a bitmap in the 215..224 band and no screen
  // entry.
  HBITMAP Bitmap() {
    const uint8_t k = r_.Byte();
    if (k < 200 && !surfaces_.empty()) return surfaces_[k % surfaces_.size()].bitmap;
    if (k < 215 && !stale_.empty()) return stale_[k % stale_.size()].bitmap;
    if (k < 225 && !surfaces_.empty()) return reinterpret_cast<HBITMAP>(surfaces_[k % surfaces_.size()].dc);
    if (k < 240) return nullptr;
    return reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(r_.Word()));
  }
  // Pictures and masks are raw pointers by contract: only live ones or null.
  Picture *Pic() {
    // An empty list returns null without consuming a byte; otherwise one selector value in sixteen
    // gives null.
    if (pictures_.empty() || r_.Byte() % 16 == 0) return nullptr;
    return pictures_[r_.Byte() % pictures_.size()];
  }
  FastMask *Mask() {
    if (masks_.empty() || r_.Byte() % 16 == 0) return nullptr;
    return masks_[r_.Byte() % masks_.size()];
  }
  // Takes ownership of a new picture. A null from a refused creation is dropped here, so the list
  // holds only pointers that can be deleted.
  void Keep(Picture *p) {
    if (p != nullptr) pictures_.push_back(p);
  }
  void Keep(FastMask *m) {
    if (m != nullptr) masks_.push_back(m);
  }
  void DeletePicture() {
    if (pictures_.empty()) return;
    const size_t k = r_.Byte() % pictures_.size();
    ZelxDeletePicture(pictures_[k]);
    // Erasing the entry right after the deletion is what keeps Pic from returning a dangling
    // pointer.
    pictures_.erase(pictures_.begin() + static_cast<long>(k));
  }
  void DeleteMask() {
    if (masks_.empty()) return;
    const size_t k = r_.Byte() % masks_.size();
    ZelxDeleteMask(masks_[k]);
    masks_.erase(masks_.begin() + static_cast<long>(k));
  }

 private:
  // The order matters: GDI does not delete a bitmap that is still selected into a DC, so the old
  // object goes back first. The fields are not cleared, so call this once per surface and then
  // discard the entry.
  static void Release(Surface &s) {
    if (s.dc != nullptr && s.old != nullptr) SelectObject(s.dc, s.old);
    if (s.dc != nullptr) DeleteDC(s.dc);
    if (s.bitmap != nullptr) DeleteObject(s.bitmap);
  }
  Reader &r_;
  HDC screen_;
  std::vector<Surface> surfaces_, stale_;
  std::vector<Picture *> pictures_;
  std::vector<FastMask *> masks_;
};

// ZW_FUZZ_TRACE=1 prints each step's operation, to reduce a finding by hand.
const bool g_trace = std::getenv("ZW_FUZZ_TRACE") != nullptr;

// Runs one operation. Most results are ignored, since refusals are expected; a failure shows as a
// crash, an abort here or a changed object count at the end. The order in which locals are drawn
// defines the input format, so reordering them changes what saved inputs do.
void Step(World &w, Reader &r) {
  // Argument order matters for reproducibility: evaluate into locals.
  auto I = [&] { return r.Int(); };
  auto S = [&] { return r.Size(); };
  auto U = [&] { return r.Word(); };
  auto F = [&] { return r.Float(); };
  auto D = [&] { return r.Double(); };
  // Values 42 to 44 reach the default case and make another surface, which helps offset the drops.
  const uint8_t op = r.Byte() % 45;
  // Printed before the call, so after a crash the last line names the operation responsible.
  if (g_trace) std::fprintf(stderr, "step %d %ld\n", op, (long)std::clock());
  switch (op) {
    case 0: w.MakeSurface(); break;
    case 1: w.DropSurface(); break;
    // The two DCs are drawn independently and may be the same one, which produces overlapping
    // source and destination.
    case 2: { HDC d = w.Dc(); int32_t x = I(), y = I(), ww = S(), hh = S(); HDC s = w.Dc(); int32_t xs = I(), ys = I(), a = I(); uint32_t k = U(), f = U();
      ZelAlphaBlend(d, x, y, ww, hh, s, xs, ys, a, k, f); break; }
    case 3: { HDC d = w.Dc(); int32_t x = I(), y = I(); HDC s = w.Dc(); HBITMAP b = w.Bitmap(); int32_t a = I(); uint32_t k = U(); int32_t on = I();
      ZelBlendIn(d, x, y, s, b, a, k, on); break; }
    case 4: { HDC d = w.Dc(); int32_t x = I(), y = I(), ww = S(), hh = S(); HDC s = w.Dc(); int32_t xs = I(), ys = I(); HDC m = w.Dc(); int32_t xm = I(), ym = I(); uint32_t k = U(), f = U();
      ZelAlphaMask(d, x, y, ww, hh, s, xs, ys, m, xm, ym, k, f); break; }
    case 5: case 6: { HDC d = w.Dc(); int32_t x = I(), y = I(), ww = S(), hh = S(); HDC s = w.Dc(); int32_t xs = I(), ys = I(); uint32_t k = U(), f = U();
      if (op == 5) ZelCreateFastMask(d, x, y, ww, hh, s, xs, ys, k, f); else ZelCreateFastData(d, x, y, ww, hh, s, xs, ys, k, f); break; }
    case 7: { HDC d = w.Dc(); int32_t x = I(), y = I(), ww = S(), hh = S(); HDC s = w.Dc(); int32_t xs = I(), ys = I(); HDC m = w.Dc(); int32_t xm = I(), ym = I(); uint32_t f = U();
      ZelFastMask(d, x, y, ww, hh, s, xs, ys, m, xm, ym, f); break; }
    case 8: { HDC d = r.Byte() % 8 ? w.Dc() : nullptr; int32_t x = I(), y = I(), ww = S(), hh = S();
      w.Keep(ZelxCreatePicture(d, x, y, ww, hh)); break; }
    case 9: { Picture *t = w.Pic(); HDC d = w.Dc(); int32_t x = I(), y = I();
      w.Keep(ZelxCreateCompatiblePicture(t, d, x, y)); break; }
    case 10: w.DeletePicture(); break;
    case 11: { Picture *p = w.Pic(); ZelxPictureWidth(p); ZelxPictureHeight(p); break; }
    case 12: { HDC d = w.Dc(); int32_t x = I(), y = I(); Picture *p = w.Pic(); int32_t a = I(); uint32_t k = U(), f = U();
      ZelxBlendPicture(d, x, y, p, a, k, f); break; }
    // The three pictures are independent picks, so the same one can appear in several roles and
    // any of them can be null.
    case 13: { HDC d = w.Dc(); int32_t x = I(), y = I(); Picture *a = w.Pic(), *b = w.Pic(), *o = w.Pic(); int32_t al = I();
      ZelxBlendPictures(d, x, y, a, b, o, al); break; }
    case 14: { HDC s = w.Dc(); int32_t x = I(), y = I(), sw = S(), sh = S(), mw = S(), mh = S(); uint32_t k = U(), f = U();
      w.Keep(ZelxCreateFastMask(s, x, y, sw, sh, mw, mh, k, f)); break; }
    case 15: { HDC d = w.Dc(); int32_t x = I(), y = I(); FastMask *m = w.Mask(); int32_t u = I();
      ZelxFastMask(d, x, y, m, u); break; }
    case 16: w.DeleteMask(); break;
    case 17: { HDC d = w.Dc(); int32_t x = I(), y = I(), dw = S(), dh = S(); HDC s = w.Dc(); int32_t xs = I(), ys = I(), sw = S(), sh = S(); uint32_t k = U(), f = U();
      // Drawn after k and f although passed before them.
      int32_t u1 = I(), u2 = I(), u3 = I();
      ZelDraw(d, x, y, dw, dh, s, xs, ys, sw, sh, u1, u2, u3, k, f); break; }
    case 18: { HDC d = w.Dc(); int32_t x = I(), y = I(), bw = S(), bh = S(); HDC s = w.Dc(); int32_t xs = I(), ys = I(), sw = S(), sh = S();
      int32_t u = I();
      ZelDrawPreview(d, x, y, bw, bh, s, xs, ys, sw, sh, u); break; }
    case 19: case 20: { HDC d = w.Dc(); int32_t x = I(), y = I(), ww = S(), hh = S(); HDC s = w.Dc(); int32_t xs = I(), ys = I(); uint32_t k = U(), f = U();
      if (op == 19) ZelInvert(d, x, y, ww, hh, s, xs, ys, k, f); else ZelGreyScale(d, x, y, ww, hh, s, xs, ys, k, f); break; }
    // Drawn as a signed value and cast at the call, so -1 arrives as 0xFFFFFFFF.
    case 21: { HDC d = w.Dc(); int32_t x = I(), y = I(), ww = S(), hh = S(); HDC s = w.Dc(); int32_t xs = I(), ys = I(), t = I(); uint32_t f = U();
      uint32_t u = U();
      ZelMonochrome(d, x, y, ww, hh, s, xs, ys, static_cast<uint32_t>(t), u, f); break; }
    case 22: case 23: { HDC d = w.Dc(); HBITMAP db = w.Bitmap(); HDC s = w.Dc(); HBITMAP sb = w.Bitmap(); int32_t a = I(); uint32_t k = U(), f = U();
      if (op == 22) ZelBrightness(d, db, s, sb, a, k, f); else ZelBlur(d, db, s, sb, a, k, f); break; }
    case 24: { HDC d = w.Dc(); int32_t x = I(), y = I(), ww = S(), hh = S(); HDC s = w.Dc(); int32_t xs = I(), ys = I(), l = I(); uint32_t k = U(), f = U();
      ZelChrome(d, x, y, ww, hh, s, xs, ys, l, k, f); break; }
    case 25: { HDC d = w.Dc(); int32_t x = I(), y = I(), ww = S(), hh = S(); HDC s = w.Dc(); int32_t xs = I(), ys = I(); float h = F(), sa = F(), l = F(); uint32_t k = U(), f = U();
      ZelHSL(d, x, y, ww, hh, s, xs, ys, h, sa, l, k, f); break; }
    case 26: { HDC d = w.Dc(); int32_t x = I(), y = I(), ww = S(), hh = S(); HDC s = w.Dc(); int32_t xs = I(), ys = I();
      float h = F(), sa = F(), o0 = F(), o1 = F(), o2 = F(), s0 = F(), s1 = F(), s2 = F(); uint32_t k = U(), f = U();
      ZelHSLRGB(d, x, y, ww, hh, s, xs, ys, h, sa, o0, o1, o2, s0, s1, s2, k, f); break; }
    // One word c serves as colour, signed argument or block size. For ZelMosaic it is reduced to
    // -3..66, so c = 72 gives -1, keeping blocks near the surface sizes while still covering zero
    // and negatives.
    case 27: case 28: case 29: { HDC d = w.Dc(); int32_t x = I(), y = I(), ww = S(), hh = S(); HDC s = w.Dc(); int32_t xs = I(), ys = I(); uint32_t c = U(), k = U(), f = U();
      if (op == 27) ZelOutline(d, x, y, ww, hh, s, xs, ys, c, k, f);
      else if (op == 28) ZelRelief(d, x, y, ww, hh, s, xs, ys, static_cast<int32_t>(c), k, f);
      else ZelMosaic(d, x, y, ww, hh, s, xs, ys, static_cast<int32_t>(c % 70) - 3, k, f);
      break; }
    case 30: case 31: { HDC d = w.Dc(); int32_t x = I(), y = I(), ww = S(), hh = S(); HDC s = w.Dc(); int32_t xs = I(), ys = I(); uint32_t k = U(), f = U();
      if (op == 30) ZelBumpMap(d, x, y, ww, hh, s, xs, ys, k, f); else ZelFlip(d, x, y, ww, hh, s, xs, ys, k, f); break; }
    case 32: { HDC d = w.Dc(); int32_t x = I(), y = I(), ww = S(), hh = S(); HDC s = w.Dc(); int32_t xs = I(), ys = I(); double a = D(); uint32_t k = U(), f = U();
      ZelRotate(d, x, y, ww, hh, s, xs, ys, a, k, f); break; }
    case 33: { HDC d = w.Dc(); int32_t x = I(), y = I(); HDC s = w.Dc(); HBITMAP b = w.Bitmap(); double a = D(); uint32_t k = U(), f = U();
      ZelRotate2(d, x, y, s, b, a, k, f); break; }
    case 34: { HDC d = w.Dc(); int32_t x = I(), y = I(), dw = S(), dh = S(); HDC s = w.Dc(); int32_t xs = I(), ys = I(), sw = S(), sh = S(); uint32_t k = U(), f = U();
      ZelScale(d, x, y, dw, dh, s, xs, ys, sw, sh, k, f); break; }
    case 35: { HDC d = w.Dc(); int32_t x = I(), y = I(), ww = S(), hh = S(); HDC s = w.Dc(); int32_t xs = I(), ys = I(), p = I(), m = I(); float ph = F(); double th = D(); uint32_t k = U(), f = U();
      ZelWave(d, x, y, ww, hh, s, xs, ys, p, m, ph, th, k, f); break; }
    case 36: { HDC d = w.Dc(); int32_t x = I(), y = I(), ww = S(), hh = S(); HDC s = w.Dc(); int32_t xs = I(), ys = I(), fr = I(), ph = I(); uint32_t k = U(), f = U();
      ZelShift(d, x, y, ww, hh, s, xs, ys, fr, ph, k, f); break; }
    case 37: { HDC d = w.Dc(); int32_t x = I(), y = I(), ww = S(), hh = S(); HDC s = w.Dc(); int32_t xs = I(), ys = I(), fr = I(), ph = I(), pt = I(); uint32_t k = U(), f = U();
      ZelPsycho(d, x, y, ww, hh, s, xs, ys, fr, ph, pt, k, f); break; }
    case 38: ZelTime(U()); ZelTimer(U(), U()); ZelCounter(U()); break;
    case 39: if (ZelVar() != 1) std::abort(); break;
    case 40: w.MakeOddSurface(); break;
    // The mode is set on whatever handle Dc returns and includes 0, which is not a valid mode.
    case 41: { HDC d = w.Dc(); SetStretchBltMode(d, static_cast<int>(r.Byte() % 6)); break; }
    default: w.MakeSurface(); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Initialised once per process, on the first input and before any object is made, so later
  // inputs are measured against the same count.
  static const int baseline = ZelGdiLiveObjects();
  ZelGdiSetNoticeSink([](const char *, const char *) {});
  {
    // The inner scope makes World's destructor run before the objects are counted. Reader is
    // declared first because World keeps a reference to it.
    Reader r(data, size);
    World w(r);
    // Three surfaces up front give the first steps live handles to work with.
    for (int k = 0; k < 3; ++k) w.MakeSurface();
    // The cap of 64 bounds the time spent on a long input. The end of data is checked only between
    // steps.
    for (int steps = 0; r.more() && steps < 64; ++steps) Step(w, r);
  }
  const int live = ZelGdiLiveObjects();
  // Tested for inequality, so a count below the baseline, as after releasing something twice,
  // fails as well as a leak.
  if (live != baseline) {
    std::fprintf(stderr, "leak: %d GDI objects alive after the program, %d before\n", live, baseline);
    std::abort();
  }
  return 0;
}
