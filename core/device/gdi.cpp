// The GDI calls of zelwerk3/gdi.h over an in-memory handle table.
//
// Handles are slot index + generation, so stale and forged values are
// refused; every call that gets a bad handle fails the way GDI does (0, FALSE
// or NULL).  The table is guarded by one mutex; objects are reference-counted,
// so a blit that is running keeps its bitmaps alive even if another thread
// deletes them meanwhile.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "core/device/device.h"
#include "core/pixel.h"

namespace zw::dev {
namespace {

enum class Kind : uint8_t { Free, DC, Bitmap };

struct DeviceContext {
  bool screen = false;             // from GetDC(NULL)
  uint32_t selected = 0;           // handle of the selected bitmap (memory DCs)
  std::shared_ptr<Bitmap> surface;  // what the DC draws on
  int stretchMode = BLACKONWHITE;
};

struct BitmapObject {
  std::shared_ptr<Bitmap> pixels;
  uint32_t selectedIn = 0;  // DC handle, 0 when not selected
  bool pendingDelete = false;
};

struct Slot {
  Kind kind = Kind::Free;
  uint16_t generation = 1;
  std::shared_ptr<DeviceContext> dc;
  std::shared_ptr<BitmapObject> bitmap;
};

constexpr uint32_t kIndexBits = 16;
constexpr uint32_t kMaxSlots = (1u << kIndexBits) - 1;
// The stock 1 x 1 monochrome bitmap every new memory DC holds.
constexpr uint32_t kStockBitmap = 0x7FFF0000u | kMaxSlots;

class Table {
 public:
  std::mutex mutex;

  uint32_t Add(Slot slot) {
    uint32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      if (slots_.size() >= kMaxSlots) return 0;
      index = static_cast<uint32_t>(slots_.size());
      // The free list keeps room for every slot (grown geometrically, as the
      // slots are), so Remove never allocates.
      try {
        if (free_.capacity() <= slots_.size()) free_.reserve(std::max<size_t>(16, 2 * slots_.size()));
        slots_.emplace_back();
      } catch (const std::bad_alloc &) {
        return 0;
      }
    }
    Slot &s = slots_[index];
    const uint16_t gen = s.generation;
    s = std::move(slot);
    s.generation = gen;
    ++live_;
    return Encode(index, gen);
  }

  Slot *Find(uint32_t handle, Kind kind) {
    const uint32_t index = (handle & kMaxSlots);
    const uint32_t gen = handle >> kIndexBits;
    if (index >= slots_.size()) return nullptr;
    Slot &s = slots_[index];
    if (s.kind != kind || s.generation != gen) return nullptr;
    return &s;
  }

  void Remove(uint32_t handle) {
    const uint32_t index = handle & kMaxSlots;
    Slot &s = slots_[index];
    s.kind = Kind::Free;
    s.dc.reset();
    s.bitmap.reset();
    // Generations run 1..0x7FFE so no handle is 0 or the stock value.
    s.generation = static_cast<uint16_t>(s.generation >= 0x7FFE ? 1 : s.generation + 1);
    free_.push_back(index);
    --live_;
  }

  int live() const { return live_; }

 private:
  static uint32_t Encode(uint32_t index, uint16_t gen) { return (uint32_t{gen} << kIndexBits) | index; }
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
  int live_ = 0;
};

Table &TheTable() {
  static Table *table = new Table;  // never destroyed: usable during exit
  return *table;
}

// The bitmap `slot` holds, made on first use; a first use that cannot have
// the memory leaves it null and the next use tries again.  Once made it never
// changes.
std::shared_ptr<Bitmap> SharedPixels(std::shared_ptr<Bitmap> &slot, int32_t width, int32_t height,
                                     int bitsPerPixel) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  if (!slot) slot = NewBitmap(width, height, bitsPerPixel, true, false);
  return slot;
}

std::shared_ptr<Bitmap> StockPixels() {
  static std::shared_ptr<Bitmap> stock;
  return SharedPixels(stock, 1, 1, 1);
}

std::shared_ptr<Bitmap> ScreenPixels() {
  // The screen of GetDC(NULL): 1024 x 768 at 32 bits.
  static std::shared_ptr<Bitmap> screen;
  return SharedPixels(screen, 1024, 768, 32);
}

uint32_t HandleValue(const void *h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)); }
template <typename T>
T ToHandle(uint32_t v) {
  return reinterpret_cast<T>(static_cast<uintptr_t>(v));
}

// What a call needs of a DC, taken under the lock.
struct DcView {
  bool valid = false;
  bool screen = false;
  std::shared_ptr<Bitmap> surface;
  int stretchMode = BLACKONWHITE;
};

DcView LookupDc(HDC hdc) {
  Table &t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  Slot *s = t.Find(HandleValue(hdc), Kind::DC);
  if (s == nullptr) return {};
  return DcView{true, s->dc->screen, s->dc->surface, s->dc->stretchMode};
}

std::shared_ptr<Bitmap> LookupBitmap(HBITMAP hbm) {
  const uint32_t v = HandleValue(hbm);
  if (v == kStockBitmap) return StockPixels();
  Table &t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  Slot *s = t.Find(v, Kind::Bitmap);
  if (s == nullptr) return nullptr;
  return s->bitmap->pixels;
}

HBITMAP AddBitmap(std::shared_ptr<Bitmap> pixels) {
  if (!pixels) return nullptr;
  Table &t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  Slot slot;
  slot.kind = Kind::Bitmap;
  try {
    slot.bitmap = std::make_shared<BitmapObject>();
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  slot.bitmap->pixels = std::move(pixels);
  return ToHandle<HBITMAP>(t.Add(std::move(slot)));
}

// Detaches the bitmap selected in a DC; frees it if it was deleted while
// selected.  Called with the lock held.
void Deselect(Table &t, uint32_t bitmapHandle) {
  if (bitmapHandle == 0 || bitmapHandle == kStockBitmap) return;
  Slot *b = t.Find(bitmapHandle, Kind::Bitmap);
  if (b == nullptr) return;
  b->bitmap->selectedIn = 0;
  if (b->bitmap->pendingDelete) t.Remove(bitmapHandle);
}

// Clips the span [0, n) of a transfer so that a + i lies in [0, limitA) and
// b + i in [0, limitB); returns the first and one-past-last i.
void ClipSpan(int64_t a, int64_t limitA, int64_t b, int64_t limitB, int64_t n, int64_t &lo,
              int64_t &hi) {
  lo = std::max<int64_t>({0, -a, -b});
  hi = std::min<int64_t>({n, limitA - a, limitB - b});
}

enum class Rop { Copy, And, Or, Unsupported };
Rop RopOf(DWORD rop) {
  switch (rop) {
    case SRCCOPY: return Rop::Copy;
    case SRCAND: return Rop::And;
    case SRCPAINT: return Rop::Or;
    default: return Rop::Unsupported;
  }
}

// Combines a row of source words into destination words, all 32 bits.
void Combine(Rop rop, const uint32_t *src, uint32_t *dst, int64_t n) {
  switch (rop) {
    case Rop::And:
      for (int64_t i = 0; i < n; ++i) dst[i] &= src[i];
      break;
    case Rop::Or:
      for (int64_t i = 0; i < n; ++i) dst[i] |= src[i];
      break;
    default:
      std::memcpy(dst, src, static_cast<size_t>(n) * 4);
      break;
  }
}

// Writes a row of words into a bitmap through a raster operation.
void ApplyRow(Bitmap &dst, int32_t x, int32_t y, int32_t n, Rop rop, const uint32_t *src,
              std::vector<uint32_t> &scratch) {
  if (rop == Rop::Copy) {
    dst.WriteRow(x, y, n, src);
    return;
  }
  // The caller has sized scratch for its widest row, so this never allocates.
  scratch.resize(static_cast<size_t>(n));
  dst.ReadRow(x, y, n, scratch.data());
  Combine(rop, src, scratch.data(), n);
  dst.WriteRow(x, y, n, scratch.data());
}

std::atomic<void (*)(const char *, const char *)> g_noticeSink{nullptr};
std::atomic<uint32_t (*)(void)> g_tick{nullptr};

// The 40-byte header of a DIB call, checked for what the layer supports.
struct DibFormat {
  int32_t width = 0;
  int32_t height = 0;  // absolute
  bool topDown = false;
  int bitsPerPixel = 0;
  size_t stride = 0;
};

bool ParseDib(const BITMAPINFO *info, DibFormat &out) {
  if (info == nullptr) return false;
  const BITMAPINFOHEADER &h = info->bmiHeader;
  if (h.biSize < 40 || h.biCompression != BI_RGB) return false;
  if (h.biBitCount != 24 && h.biBitCount != 32) return false;
  if (h.biWidth < 1 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
  out.width = h.biWidth;
  out.topDown = h.biHeight < 0;
  out.height = out.topDown ? -h.biHeight : h.biHeight;
  out.bitsPerPixel = h.biBitCount;
  if (BlockBytes(out.width, out.height, 4) == 0) return false;
  out.stride = DibStride(out.width, out.bitsPerPixel);
  return true;
}

// Converts between DIB rows and pixel words.
void DibRowToWords(const uint8_t *row, int bpp, int32_t x, int32_t n, uint32_t *out) {
  if (bpp == 32) {
    std::memcpy(out, row + 4 * static_cast<size_t>(x), 4 * static_cast<size_t>(n));
    return;
  }
  const uint8_t *p = row + 3 * static_cast<size_t>(x);
  for (int32_t i = 0; i < n; ++i, p += 3)
    out[i] = uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
}

void WordsToDibRow(const uint32_t *in, int bpp, int32_t x, int32_t n, uint8_t *row) {
  if (bpp == 32) {
    std::memcpy(row + 4 * static_cast<size_t>(x), in, 4 * static_cast<size_t>(n));
    return;
  }
  uint8_t *p = row + 3 * static_cast<size_t>(x);
  for (int32_t i = 0; i < n; ++i, p += 3) {
    p[0] = static_cast<uint8_t>(in[i]);
    p[1] = static_cast<uint8_t>(in[i] >> 8);
    p[2] = static_cast<uint8_t>(in[i] >> 16);
  }
}


// Moves `lines` scan lines from `start` between a bitmap and a DIB buffer
// (toBuffer: bitmap -> buffer).  Scan line s counts from the bottom of the
// bitmap for a bottom-up DIB, from the top for a top-down one; buffer row k
// holds scan line start + k.  Columns past the bitmap and the row padding
// read as 0.  Returns the number of scan lines moved.
int TransferDibRows(Bitmap &bitmap, const DibFormat &f, UINT start, UINT lines, uint8_t *buffer,
                    bool toBuffer) {
  const int64_t count = std::min<int64_t>({int64_t{lines}, int64_t{bitmap.height} - int64_t{start},
                                           int64_t{f.height} - int64_t{start}});
  if (count <= 0) return 0;
  const int32_t n = std::min(f.width, bitmap.width);
  const bool sameFormat = f.bitsPerPixel == bitmap.bitsPerPixel;
  std::vector<uint32_t> row;
  try {
    if (!sameFormat) row.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc &) {
    return 0;
  }
  const size_t used = static_cast<size_t>(n) * static_cast<size_t>(f.bitsPerPixel / 8);
  for (int64_t k = 0; k < count; ++k) {
    const int64_t s = int64_t{start} + k;
    const auto bmRow = static_cast<int32_t>(f.topDown ? s : int64_t{bitmap.height} - 1 - s);
    uint8_t *dib = buffer + static_cast<size_t>(k) * f.stride;
    if (toBuffer) {
      if (sameFormat) {
        std::memcpy(dib, bitmap.Row(bmRow), used);
      } else {
        bitmap.ReadRow(0, bmRow, n, row.data());
        WordsToDibRow(row.data(), f.bitsPerPixel, 0, n, dib);
      }
      std::memset(dib + used, 0, f.stride - used);
    } else if (sameFormat) {
      std::memcpy(bitmap.Row(bmRow), dib, used);
    } else {
      DibRowToWords(dib, f.bitsPerPixel, 0, n, row.data());
      bitmap.WriteRow(0, bmRow, n, row.data());
    }
  }
  return static_cast<int>(count);
}
}  // namespace
}  // namespace zw::dev

using namespace zw::dev;
using zw::BlockBytes;

extern "C" {

HDC GetDC(HWND window) {
  if (window != nullptr) return nullptr;  // the layer has no windows
  auto screen = ScreenPixels();
  if (!screen) return nullptr;
  Table &t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  Slot slot;
  slot.kind = Kind::DC;
  try {
    slot.dc = std::make_shared<DeviceContext>();
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  slot.dc->screen = true;
  slot.dc->surface = std::move(screen);
  return ToHandle<HDC>(t.Add(std::move(slot)));
}

int ReleaseDC(HWND, HDC dc) {
  Table &t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  const uint32_t v = HandleValue(dc);
  Slot *s = t.Find(v, Kind::DC);
  if (s == nullptr || !s->dc->screen) return 0;
  t.Remove(v);
  return 1;
}

HDC CreateCompatibleDC(HDC dc) {
  if (dc != nullptr && !LookupDc(dc).valid) return nullptr;
  auto stock = StockPixels();
  if (!stock) return nullptr;
  Table &t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  Slot slot;
  slot.kind = Kind::DC;
  try {
    slot.dc = std::make_shared<DeviceContext>();
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  slot.dc->selected = kStockBitmap;
  slot.dc->surface = std::move(stock);
  return ToHandle<HDC>(t.Add(std::move(slot)));
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  const DcView view = LookupDc(dc);
  if (!view.valid || width < 0 || height < 0) return nullptr;
  if (width == 0 || height == 0) return ToHandle<HBITMAP>(kStockBitmap);
  // The format follows the DC: the screen is 32-bit, a memory DC has the
  // format of the bitmap it holds (monochrome for a fresh one).
  const int bpp = view.screen ? 32 : view.surface->bitsPerPixel;
  return AddBitmap(NewBitmap(width, height, bpp, true, false));
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO *info, UINT usage, void **bits, HANDLE section,
                         DWORD) {
  if (bits != nullptr) *bits = nullptr;
  if (dc != nullptr && !LookupDc(dc).valid) return nullptr;
  DibFormat f;
  if (usage != DIB_RGB_COLORS || section != nullptr || !ParseDib(info, f)) return nullptr;
  if (info->bmiHeader.biPlanes != 1) return nullptr;
  auto pixels = NewBitmap(f.width, f.height, f.bitsPerPixel, f.topDown, true);
  if (!pixels) return nullptr;
  void *p = pixels->bits;
  HBITMAP h = AddBitmap(std::move(pixels));
  if (h != nullptr && bits != nullptr) *bits = p;
  return h;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  Table &t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  const uint32_t dv = HandleValue(dc);
  const uint32_t bv = HandleValue(object);
  Slot *d = t.Find(dv, Kind::DC);
  if (d == nullptr || d->dc->screen) return nullptr;
  std::shared_ptr<Bitmap> pixels;
  if (bv == kStockBitmap) {
    pixels = StockPixels();
  } else {
    Slot *b = t.Find(bv, Kind::Bitmap);
    if (b == nullptr || b->bitmap->pendingDelete) return nullptr;
    if (b->bitmap->selectedIn != 0 && b->bitmap->selectedIn != dv) return nullptr;
    b->bitmap->selectedIn = dv;
    pixels = b->bitmap->pixels;
  }
  const uint32_t previous = d->dc->selected;
  d->dc->selected = bv;
  d->dc->surface = std::move(pixels);
  if (previous != bv) Deselect(t, previous);
  return ToHandle<HGDIOBJ>(previous);
}

BOOL DeleteObject(HGDIOBJ object) {
  const uint32_t v = HandleValue(object);
  if (v == kStockBitmap) return TRUE;
  Table &t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  Slot *b = t.Find(v, Kind::Bitmap);
  if (b == nullptr) return FALSE;
  // A selected bitmap goes when it is deselected, as in GDI.
  if (b->bitmap->selectedIn != 0) {
    b->bitmap->pendingDelete = true;
    return TRUE;
  }
  t.Remove(v);
  return TRUE;
}

BOOL DeleteDC(HDC dc) {
  Table &t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  const uint32_t v = HandleValue(dc);
  Slot *d = t.Find(v, Kind::DC);
  if (d == nullptr || d->dc->screen) return FALSE;
  const uint32_t selected = d->dc->selected;
  t.Remove(v);
  Deselect(t, selected);
  return TRUE;
}

int GetObjectA(HANDLE object, int size, void *out) {
  auto pixels = LookupBitmap(static_cast<HBITMAP>(object));
  if (!pixels) return 0;
  if (out == nullptr) return static_cast<int>(sizeof(BITMAP));
  if (size < static_cast<int>(sizeof(BITMAP))) return 0;
  BITMAP bm;
  std::memset(&bm, 0, sizeof bm);
  bm.bmWidth = pixels->width;
  bm.bmHeight = pixels->height;
  bm.bmPlanes = 1;
  bm.bmBitsPixel = static_cast<WORD>(pixels->bitsPerPixel);
  if (pixels->dibSection) {
    bm.bmWidthBytes = static_cast<LONG>(pixels->stride);
    bm.bmBits = pixels->bits;
  } else {
    // Device-dependent bitmaps report rows rounded to 16 bits.
    bm.bmWidthBytes = static_cast<LONG>(((int64_t{pixels->width} * pixels->bitsPerPixel + 15) / 16) * 2);
  }
  std::memcpy(out, &bm, sizeof bm);
  return static_cast<int>(sizeof(BITMAP));
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
  const Rop op = RopOf(rop);
  if (op == Rop::Unsupported) return FALSE;
  const DcView d = LookupDc(dest);
  const DcView s = LookupDc(src);
  if (!d.valid || !s.valid) return FALSE;
  int64_t w = width, h = height, xd = x, yd = y, xs = xSrc, ys = ySrc;
  // Negative extents name the same rectangle from its other corner.
  if (w < 0) { xd += w; xs += w; w = -w; }
  if (h < 0) { yd += h; ys += h; h = -h; }
  Bitmap &db = *d.surface;
  const Bitmap &sb = *s.surface;
  int64_t x0, x1, y0, y1;
  ClipSpan(xd, db.width, xs, sb.width, w, x0, x1);
  ClipSpan(yd, db.height, ys, sb.height, h, y0, y1);
  if (x0 >= x1 || y0 >= y1) return TRUE;
  const int32_t n = static_cast<int32_t>(x1 - x0);
  // Within one bitmap, walk rows away from the overlap so every row is read
  // before it is overwritten.
  const bool upward = &db == &sb && yd > ys;
  if (op == Rop::Copy && db.bitsPerPixel == sb.bitsPerPixel && db.bitsPerPixel != 1) {
    // Same format: move the bytes, row by row (memmove: a row may overlap itself).
    const size_t bytes = static_cast<size_t>(n) * static_cast<size_t>(db.bitsPerPixel / 8);
    for (int64_t k = 0; k < y1 - y0; ++k) {
      const int64_t j = upward ? y1 - 1 - k : y0 + k;
      std::memmove(db.Pixel(static_cast<int32_t>(xd + x0), static_cast<int32_t>(yd + j)),
                   sb.Pixel(static_cast<int32_t>(xs + x0), static_cast<int32_t>(ys + j)), bytes);
    }
    return TRUE;
  }
  std::vector<uint32_t> row, scratch;
  try {
    row.resize(static_cast<size_t>(n));
    // ApplyRow's row for AND and OR: had here, where a refusal can be handled.
    if (op != Rop::Copy) scratch.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc &) {
    return FALSE;
  }
  // Otherwise a row goes through the row buffer whole.
  for (int64_t k = 0; k < y1 - y0; ++k) {
    const int64_t j = upward ? y1 - 1 - k : y0 + k;
    sb.ReadRow(static_cast<int32_t>(xs + x0), static_cast<int32_t>(ys + j), n, row.data());
    ApplyRow(db, static_cast<int32_t>(xd + x0), static_cast<int32_t>(yd + j), n, op, row.data(), scratch);
  }
  return TRUE;
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                int srcWidth, int srcHeight, DWORD rop) {
  if (width == srcWidth && height == srcHeight) return BitBlt(dest, x, y, width, height, src, xSrc, ySrc, rop);
  const Rop op = RopOf(rop);
  if (op == Rop::Unsupported) return FALSE;
  const DcView d = LookupDc(dest);
  const DcView s = LookupDc(src);
  if (!d.valid || !s.valid) return FALSE;
  if (width == 0 || height == 0 || srcWidth == 0 || srcHeight == 0) return FALSE;
  int64_t wd = width, hd = height, xd = x, yd = y, ws = srcWidth, hs = srcHeight, xs = xSrc, ys = ySrc;
  // Extents of opposite signs mirror the image.
  const bool mirrorX = (wd < 0) != (ws < 0);
  const bool mirrorY = (hd < 0) != (hs < 0);
  if (wd < 0) { xd += wd; wd = -wd; }
  if (hd < 0) { yd += hd; hd = -hd; }
  if (ws < 0) { xs += ws; ws = -ws; }
  if (hs < 0) { ys += hs; hs = -hs; }
  Bitmap &db = *d.surface;
  const Bitmap &sb = *s.surface;
  // Destination pixels that lie on the destination bitmap.
  const int64_t dx0 = std::max<int64_t>(0, -xd), dx1 = std::min<int64_t>(wd, db.width - xd);
  const int64_t dy0 = std::max<int64_t>(0, -yd), dy1 = std::min<int64_t>(hd, db.height - yd);
  if (dx0 >= dx1 || dy0 >= dy1) return TRUE;

  // Source span [lo, hi) of destination pixel i along one axis.  COLORONCOLOR
  // (and HALFTONE, which the layer treats alike) takes the pixel under the
  // centre; BLACKONWHITE / WHITEONBLACK combine every pixel the span drops.
  const bool combine = d.stretchMode == BLACKONWHITE || d.stretchMode == WHITEONBLACK;
  auto span = [combine](int64_t i, int64_t nd, int64_t ns, bool mirror, int64_t &lo, int64_t &hi) {
    if (combine) {
      lo = i * ns / nd;
      hi = std::max(lo + 1, (i + 1) * ns / nd);
    } else {
      lo = (2 * i + 1) * ns / (2 * nd);
      hi = lo + 1;
    }
    if (mirror) {
      const int64_t l = ns - hi, h = ns - lo;
      lo = l;
      hi = h;
    }
  };
  const bool useAnd = d.stretchMode != WHITEONBLACK;
  const int32_t n = static_cast<int32_t>(dx1 - dx0);
  std::vector<uint32_t> out, srcRow, scratch;
  std::vector<uint8_t> have;
  try {
    out.resize(static_cast<size_t>(n));
    have.resize(static_cast<size_t>(n));
    srcRow.resize(1);
    if (op != Rop::Copy) scratch.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc &) {
    return FALSE;
  }
  for (int64_t dy = dy0; dy < dy1; ++dy) {
    int64_t sy0, sy1;
    span(dy, hd, hs, mirrorY, sy0, sy1);
    std::fill(have.begin(), have.end(), 0);
    // Only the part of each span that lies on the source bitmap is visited,
    // so a huge source rectangle costs no more than the bitmap it covers.
    sy0 = std::max(sy0, -ys);
    sy1 = std::min(sy1, int64_t{sb.height} - ys);
    for (int64_t sy = sy0; sy < sy1; ++sy) {
      const int64_t py = ys + sy;
      for (int64_t dx = dx0; dx < dx1; ++dx) {
        int64_t sx0, sx1;
        span(dx, wd, ws, mirrorX, sx0, sx1);
        const size_t k = static_cast<size_t>(dx - dx0);
        sx0 = std::max(sx0, -xs);
        sx1 = std::min(sx1, int64_t{sb.width} - xs);
        for (int64_t sx = sx0; sx < sx1; ++sx) {
          const int64_t px = xs + sx;
          uint32_t v;
          sb.ReadRow(static_cast<int32_t>(px), static_cast<int32_t>(py), 1, &v);
          if (!have[k]) out[k] = v;
          else out[k] = useAnd ? (out[k] & v) : (out[k] | v);
          have[k] = 1;
        }
      }
    }
    // Write the runs of pixels that had a source.
    for (int32_t i = 0; i < n;) {
      if (!have[static_cast<size_t>(i)]) { ++i; continue; }
      int32_t e = i;
      while (e < n && have[static_cast<size_t>(e)]) ++e;
      ApplyRow(db, static_cast<int32_t>(xd + dx0 + i), static_cast<int32_t>(yd + dy), e - i, op,
               out.data() + i, scratch);
      i = e;
    }
  }
  return TRUE;
}

int SetStretchBltMode(HDC dc, int mode) {
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  Table &t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  Slot *s = t.Find(HandleValue(dc), Kind::DC);
  if (s == nullptr) return 0;
  const int previous = s->dc->stretchMode;
  s->dc->stretchMode = mode;
  return previous;
}

int GetStretchBltMode(HDC dc) {
  const DcView v = LookupDc(dc);
  return v.valid ? v.stretchMode : 0;
}

int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void *bits, BITMAPINFO *info,
              UINT usage) {
  if (!LookupDc(dc).valid || info == nullptr || usage != DIB_RGB_COLORS) return 0;
  auto pixels = LookupBitmap(bitmap);
  if (!pixels) return 0;
  BITMAPINFOHEADER &h = info->bmiHeader;
  if (h.biSize < 40) return 0;
  if (bits == nullptr) {
    // Query: with no bit count the header is filled with the bitmap's
    // format; with one, only the image size for that format.
    if (h.biBitCount == 0) {
      h.biWidth = pixels->width;
      h.biHeight = pixels->height;
      h.biPlanes = 1;
      h.biBitCount = static_cast<WORD>(pixels->bitsPerPixel);
      h.biCompression = BI_RGB;
      h.biClrUsed = 0;
      h.biClrImportant = 0;
    }
    const int bpp = h.biBitCount;
    if (h.biWidth < 1 || (bpp != 1 && bpp != 24 && bpp != 32)) return 0;
    const int64_t absH = h.biHeight < 0 ? -int64_t{h.biHeight} : int64_t{h.biHeight};
    h.biSizeImage = static_cast<DWORD>(std::min<uint64_t>(
        static_cast<uint64_t>(DibStride(h.biWidth, bpp)) * static_cast<uint64_t>(absH), 0xFFFFFFFFu));
    return pixels->height;
  }
  DibFormat f;
  if (!ParseDib(info, f)) return 0;
  return TransferDibRows(*pixels, f, start, lines, static_cast<uint8_t *>(bits), true);
}

int SetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, const void *bits, const BITMAPINFO *info,
              UINT usage) {
  if (bits == nullptr || usage != DIB_RGB_COLORS) return 0;
  auto pixels = LookupBitmap(bitmap);
  DibFormat f;
  if (!pixels || !ParseDib(info, f)) return 0;
  return TransferDibRows(*pixels, f, start, lines, static_cast<uint8_t *>(const_cast<void *>(bits)), false);
}

int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int xSrc, int ySrc,
                      UINT start, UINT lines, const void *bits, const BITMAPINFO *info, UINT usage) {
  if (bits == nullptr || usage != DIB_RGB_COLORS) return 0;
  const DcView d = LookupDc(dc);
  DibFormat f;
  if (!d.valid || !ParseDib(info, f)) return 0;
  Bitmap &db = *d.surface;
  const int64_t w = std::min<int64_t>(width, 0x7FFFFFFF), h = std::min<int64_t>(height, 0x7FFFFFFF);
  // Columns: DIB x = xSrc + i within the DIB, device x = x + i on the bitmap.
  int64_t i0, i1;
  ClipSpan(xSrc, f.width, x, db.width, w, i0, i1);
  if (i0 >= i1) return 0;
  const int32_t n = static_cast<int32_t>(i1 - i0);
  const bool sameFormat = f.bitsPerPixel == db.bitsPerPixel;
  std::vector<uint32_t> row;
  try {
    if (!sameFormat) row.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc &) {
    return 0;
  }
  const auto *in = static_cast<const uint8_t *>(bits);
  int drawn = 0;
  for (int64_t r = 0; r < h; ++r) {
    const int64_t dy = int64_t{y} + r;
    if (dy < 0 || dy >= db.height) continue;
    // The DIB row shown on device row y + r: counted from the bottom of the
    // source rectangle for a bottom-up DIB, from its top for a top-down one.
    const int64_t scan = f.topDown ? int64_t{ySrc} + r : int64_t{ySrc} + (h - 1 - r);
    if (scan < 0 || scan >= f.height) continue;
    const int64_t bufRow = scan - int64_t{start};
    if (bufRow < 0 || bufRow >= int64_t{lines}) continue;
    const uint8_t *src = in + static_cast<size_t>(bufRow) * f.stride;
    if (sameFormat) {
      const size_t px = static_cast<size_t>(f.bitsPerPixel / 8);
      std::memcpy(db.Pixel(static_cast<int32_t>(x + i0), static_cast<int32_t>(dy)),
                  src + static_cast<size_t>(xSrc + i0) * px, static_cast<size_t>(n) * px);
    } else {
      DibRowToWords(src, f.bitsPerPixel, static_cast<int32_t>(xSrc + i0), n, row.data());
      db.WriteRow(static_cast<int32_t>(x + i0), static_cast<int32_t>(dy), n, row.data());
    }
    ++drawn;
  }
  return drawn;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  const DcView d = LookupDc(dc);
  if (!d.valid || x < 0 || y < 0 || x >= d.surface->width || y >= d.surface->height) return CLR_INVALID;
  uint32_t v;
  d.surface->ReadRow(x, y, 1, &v);
  return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
  const DcView d = LookupDc(dc);
  if (!d.valid || x < 0 || y < 0 || x >= d.surface->width || y >= d.surface->height) return CLR_INVALID;
  const uint32_t v = ((colour >> 16) & 0xFF) | (colour & 0xFF00) | ((colour & 0xFF) << 16);
  d.surface->WriteRow(x, y, 1, &v);
  uint32_t back;
  d.surface->ReadRow(x, y, 1, &back);
  return ((back >> 16) & 0xFF) | (back & 0xFF00) | ((back & 0xFF) << 16);
}

int MessageBoxA(HWND, const char *text, const char *caption, UINT) {
  auto sink = g_noticeSink.load();
  if (sink != nullptr) {
    sink(text != nullptr ? text : "", caption != nullptr ? caption : "");
  } else {
    std::fprintf(stderr, "zelwerk3 notice: %s%s%s\n", caption != nullptr && *caption ? caption : "",
                 caption != nullptr && *caption ? ": " : "", text != nullptr ? text : "");
  }
  return IDOK;
}

DWORD GetTickCount(void) {
  auto source = g_tick.load();
  if (source != nullptr) return source();
  using namespace std::chrono;
  return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void ZelGdiSetTickSource(uint32_t (*source)(void)) { g_tick.store(source); }

void ZelGdiSetNoticeSink(void (*sink)(const char *text, const char *caption)) { g_noticeSink.store(sink); }

int ZelGdiLiveObjects(void) {
  Table &t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.live();
}

}  // extern "C"
