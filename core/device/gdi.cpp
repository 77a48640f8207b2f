// The GDI calls of zelwerk3/gdi.h over an in-memory handle table.
//
// Handles are slot index + generation, so stale and forged values are
// refused; every call that gets a bad handle fails the way GDI does (0, FALSE
// or NULL).  The table is guarded by one mutex; objects are reference-counted,
// so a blit that is running keeps its bitmaps alive even if another thread
// deletes them meanwhile.  What a removal frees is freed after the mutex is
// released (the caller's `grave` slots outlive its lock).
//
// Same-format transfers are row copies; a bitmap's deferred clearing (see
// Bitmap in device.h) is done before any access, or skipped when a copy
// writes every pixel.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>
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

  // Frees the slot; its objects move into `grave`, to be destroyed by the
  // caller once the lock is released.
  void Remove(uint32_t handle, Slot &grave) {
    const uint32_t index = handle & kMaxSlots;
    Slot &s = slots_[index];
    s.kind = Kind::Free;
    grave.dc = std::move(s.dc);
    grave.bitmap = std::move(s.bitmap);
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

// Detaches the bitmap selected in a DC; frees it (into `grave`) if it was
// deleted while selected.  Called with the lock held.
void Deselect(Table &t, uint32_t bitmapHandle, Slot &grave) {
  if (bitmapHandle == 0 || bitmapHandle == kStockBitmap) return;
  Slot *b = t.Find(bitmapHandle, Kind::Bitmap);
  if (b == nullptr) return;
  b->bitmap->selectedIn = 0;
  if (b->bitmap->pendingDelete) t.Remove(bitmapHandle, grave);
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

// Colour to monochrome, as GDI converts.  A blit compares the whole source
// word with the background colour (white, 0x00FFFFFF): only that exact word
// gives a set bit, so a fourth byte makes white black.  A DIB write takes the
// nearer of the two table colours, black or white, by RGB distance, which is
// white exactly when the three channels add up to more than 382.
uint32_t BlitToMono(uint32_t v) { return v == 0x00FFFFFFu ? 0xFFFFFFu : 0u; }
uint32_t DibToMono(uint32_t v) {
  const uint32_t sum = (v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF);
  return sum > 382 ? 0xFFFFFFu : 0u;
}
void ConvertForTarget(const Bitmap &target, uint32_t (*toMono)(uint32_t), uint32_t *words, int64_t n) {
  if (target.bitsPerPixel != 1) return;
  for (int64_t i = 0; i < n; ++i) words[i] = toMono(words[i]);
}

// A negative extent names the pixels from the origin backwards, the origin
// included: x = 4, width = -3 covers 2, 3 and 4.  Returns the first pixel.
int64_t SpanStart(int64_t origin, int64_t extent) { return extent < 0 ? origin + extent + 1 : origin; }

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
  if (bpp == 32)
    std::memcpy(out, row + 4 * static_cast<size_t>(x), 4 * static_cast<size_t>(n));
  else
    Row24To32(row + 3 * static_cast<size_t>(x), reinterpret_cast<uint8_t *>(out), n);
}

void WordsToDibRow(const uint32_t *in, int bpp, int32_t x, int32_t n, uint8_t *row) {
  if (bpp == 32)
    std::memcpy(row + 4 * static_cast<size_t>(x), in, 4 * static_cast<size_t>(n));
  else
    Row32To24(reinterpret_cast<const uint8_t *>(in), row + 3 * static_cast<size_t>(x), n);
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
  // Monochrome rows go through pixel words; 24 and 32 bits convert directly.
  std::vector<uint32_t> row;
  try {
    if (bitmap.bitsPerPixel == 1) row.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc &) {
    return 0;
  }
  if (toBuffer)
    bitmap.Prepare();
  else if (start == 0 && count == bitmap.height && n == bitmap.width)
    bitmap.PrepareOverwrite();
  else
    bitmap.Prepare();
  const size_t used = static_cast<size_t>(n) * static_cast<size_t>(f.bitsPerPixel / 8);
  for (int64_t k = 0; k < count; ++k) {
    const int64_t s = int64_t{start} + k;
    const auto bmRow = static_cast<int32_t>(f.topDown ? s : int64_t{bitmap.height} - 1 - s);
    uint8_t *dib = buffer + static_cast<size_t>(k) * f.stride;
    uint8_t *bm = bitmap.Row(bmRow);
    if (toBuffer) {
      if (sameFormat) {
        std::memcpy(dib, bm, used);
      } else if (bitmap.bitsPerPixel == 32) {
        Row32To24(bm, dib, n);
      } else if (bitmap.bitsPerPixel == 24) {
        Row24To32(bm, dib, n);
      } else {
        bitmap.ReadRow(0, bmRow, n, row.data());
        WordsToDibRow(row.data(), f.bitsPerPixel, 0, n, dib);
      }
      std::memset(dib + used, 0, f.stride - used);
    } else if (sameFormat) {
      std::memcpy(bm, dib, used);
    } else if (bitmap.bitsPerPixel == 32) {
      Row24To32(dib, bm, n);
    } else if (bitmap.bitsPerPixel == 24) {
      Row32To24(dib, bm, n);
    } else {
      DibRowToWords(dib, f.bitsPerPixel, 0, n, row.data());
      ConvertForTarget(bitmap, DibToMono, row.data(), n);
      bitmap.WriteRow(0, bmRow, n, row.data());
    }
  }
  return static_cast<int>(count);
}
}  // namespace

namespace {

bool DirectOn(std::shared_ptr<Bitmap> bitmap, int32_t x, int32_t y, int32_t width, int32_t height,
              int bitsPerPixel, DirectRect &out, bool overwrite) {
  out = DirectRect{};
  if (!bitmap) return false;
  const Bitmap &b = *bitmap;
  if (b.bitsPerPixel != bitsPerPixel || width < 1 || height < 1 || x < 0 || y < 0 ||
      int64_t{x} + width > b.width || int64_t{y} + height > b.height)
    return false;
  if (overwrite && x == 0 && y == 0 && width == b.width && height == b.height) b.PrepareOverwrite();
  else b.Prepare();
  const auto bytes = static_cast<ptrdiff_t>(b.stride);
  out.rows = b.Pixel(x, y + height - 1);
  out.step = b.topDown ? -bytes : bytes;
  out.bitmap = std::move(bitmap);
  return true;
}

}  // namespace

bool DirectRectOf(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, DirectRect &out,
                  bool overwrite) {
  const DcView view = LookupDc(dc);
  if (!view.valid) {
    out = DirectRect{};
    return false;
  }
  return DirectOn(view.surface, x, y, width, height, 32, out, overwrite);
}

bool VisiblePart(HDC dc, int64_t &x, int64_t &y, int64_t &width, int64_t &height) {
  const DcView view = LookupDc(dc);
  if (!view.valid || !view.surface) return false;
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  const int64_t x1 = std::min<int64_t>(x + width, view.surface->width);
  const int64_t y1 = std::min<int64_t>(y + height, view.surface->height);
  if (x0 >= x1 || y0 >= y1) return false;
  x = x0;
  y = y0;
  width = x1 - x0;
  height = y1 - y0;
  return true;
}

bool DirectBitmapRectOf(HDC dc, HBITMAP bitmap, int32_t x, int32_t y, int32_t width, int32_t height,
                        int bitsPerPixel, DirectRect &out) {
  if (!LookupDc(dc).valid) {
    out = DirectRect{};
    return false;
  }
  return DirectOn(LookupBitmap(bitmap), x, y, width, height, bitsPerPixel, out, false);
}

int CompatibleBitsPerPixel(HDC dc) {
  const DcView view = LookupDc(dc);
  if (!view.valid) return 0;
  return view.screen ? 32 : view.surface->bitsPerPixel;
}

CaptureResult CaptureRect(HDC scratchDc, HBITMAP scratchBitmap, HDC from, int32_t x, int32_t y,
                          int32_t width, int32_t height, const BITMAPINFO *header, void *out) {
  DibFormat f;
  if (width < 1 || height < 1 || out == nullptr || !ParseDib(header, f) || f.width != width ||
      f.height != height)
    return CaptureResult::NotHandled;
  std::shared_ptr<Bitmap> scratch;
  {
    Table &t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    Slot *d = t.Find(HandleValue(scratchDc), Kind::DC);
    if (d == nullptr || d->dc->screen || d->dc->selected != HandleValue(scratchBitmap))
      return CaptureResult::NotHandled;
    scratch = d->dc->surface;
  }
  if (!scratch || scratch->width != width || scratch->height != height) return CaptureResult::NotHandled;
  const DcView s = LookupDc(from);
  if (!s.valid) return CaptureResult::Failed;  // the blit would fail
  const Bitmap &sb = *s.surface;
  if (&sb == scratch.get()) return CaptureResult::NotHandled;
  // The part of the rectangle on the source bitmap; the rest of the scratch
  // bitmap would keep its pixels, which are known only while it is unused.
  int64_t x0, x1, y0, y1;
  ClipSpan(0, width, x, sb.width, width, x0, x1);
  ClipSpan(0, height, y, sb.height, height, y0, y1);
  if (x0 >= x1 || y0 >= y1) x0 = x1 = y0 = y1 = 0;
  const bool whole = x0 == 0 && x1 == width && y0 == 0 && y1 == height;
  if (!whole && !scratch->clearPending.load(std::memory_order_acquire)) return CaptureResult::NotHandled;
  sb.Prepare();

  const int sbpp = sb.bitsPerPixel, kbpp = scratch->bitsPerPixel, dbpp = f.bitsPerPixel;
  const size_t px = static_cast<size_t>(dbpp / 8);
  const auto n = static_cast<int32_t>(x1 - x0);
  // Monochrome on either side goes through pixel words.
  const bool viaWords = sbpp == 1 || kbpp == 1;
  std::vector<uint32_t> words;
  try {
    if (viaWords) words.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc &) {
    return CaptureResult::NotHandled;
  }
  for (int32_t k = 0; k < height; ++k) {
    uint8_t *dib = static_cast<uint8_t *>(out) + static_cast<size_t>(k) * f.stride;
    const int32_t r = f.topDown ? k : height - 1 - k;  // scratch row shown in DIB row k
    if (r < y0 || r >= y1 || n == 0) {
      std::memset(dib, 0, f.stride);
      continue;
    }
    std::memset(dib, 0, static_cast<size_t>(x0) * px);
    uint8_t *o = dib + static_cast<size_t>(x0) * px;
    const auto sx = static_cast<int32_t>(x + x0), sy = static_cast<int32_t>(y + r);
    if (viaWords) {
      sb.ReadRow(sx, sy, n, words.data());
      for (auto &v : words)
        v = kbpp == 1 ? ((v & zw::kColourBits) == zw::kColourBits ? zw::kColourBits : 0u)
                      : kbpp == 24 ? (v & zw::kColourBits) : v;
      WordsToDibRow(words.data(), dbpp, 0, n, o);
    } else if (sbpp == dbpp && (sbpp == 24 || kbpp == 32)) {
      std::memcpy(o, sb.Pixel(sx, sy), static_cast<size_t>(n) * px);
    } else if (sbpp == 24) {
      Row24To32(sb.Pixel(sx, sy), o, n);
    } else if (dbpp == 24) {
      Row32To24(sb.Pixel(sx, sy), o, n);
    } else {
      // 32-bit source through a 24-bit scratch bitmap: the fourth byte is lost.
      const uint8_t *in = sb.Pixel(sx, sy);
      for (int32_t i = 0; i < n; ++i) {
        uint32_t v;
        std::memcpy(&v, in + 4 * static_cast<size_t>(i), 4);
        v &= zw::kColourBits;
        std::memcpy(o + 4 * static_cast<size_t>(i), &v, 4);
      }
    }
    const size_t used = static_cast<size_t>(x1) * px;
    std::memset(dib + used, 0, f.stride - used);
  }
  return CaptureResult::Done;
}

}  // namespace zw::dev

using namespace zw::dev;
using zw::BlockBytes;

namespace {

// A new DC drawing on `surface`: the screen's, or a memory DC holding the
// bitmap `selected`.  Null when its record cannot be had.
HDC AddDc(std::shared_ptr<Bitmap> surface, bool screen, uint32_t selected) {
  Table &t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  Slot slot;
  slot.kind = Kind::DC;
  try {
    slot.dc = std::make_shared<DeviceContext>();
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  slot.dc->screen = screen;
  slot.dc->selected = selected;
  slot.dc->surface = std::move(surface);
  return ToHandle<HDC>(t.Add(std::move(slot)));
}

}  // namespace

extern "C" {

HDC GetDC(HWND window) {
  if (window != nullptr) return nullptr;  // the layer has no windows
  auto screen = ScreenPixels();
  if (!screen) return nullptr;
  return AddDc(std::move(screen), true, 0);
}

int ReleaseDC(HWND, HDC dc) {
  Table &t = TheTable();
  Slot grave;
  std::lock_guard<std::mutex> lock(t.mutex);
  const uint32_t v = HandleValue(dc);
  Slot *s = t.Find(v, Kind::DC);
  if (s == nullptr || !s->dc->screen) return 0;
  t.Remove(v, grave);
  return 1;
}

HDC CreateCompatibleDC(HDC dc) {
  if (dc != nullptr && !LookupDc(dc).valid) return nullptr;
  auto stock = StockPixels();
  if (!stock) return nullptr;
  return AddDc(std::move(stock), false, kStockBitmap);
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  const DcView view = LookupDc(dc);
  if (!view.valid) return nullptr;
  if (width == 0 || height == 0) return ToHandle<HBITMAP>(kStockBitmap);
  // GDI takes the size of a negative extent (a 1 x 4 bitmap for -1 x 4).
  const int64_t w = width < 0 ? -int64_t{width} : width;
  const int64_t h = height < 0 ? -int64_t{height} : height;
  if (w > INT32_MAX || h > INT32_MAX) return nullptr;
  // The format follows the DC: the screen is 32-bit, a memory DC has the
  // format of the bitmap it holds (monochrome for a fresh one).
  const int bpp = view.screen ? 32 : view.surface->bitsPerPixel;
  return AddBitmap(NewBitmap(static_cast<int32_t>(w), static_cast<int32_t>(h), bpp, true, false));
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
  Slot grave;
  std::shared_ptr<Bitmap> displaced;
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
  displaced = std::move(d->dc->surface);
  d->dc->surface = std::move(pixels);
  if (previous != bv) Deselect(t, previous, grave);
  return ToHandle<HGDIOBJ>(previous);
}

BOOL DeleteObject(HGDIOBJ object) {
  const uint32_t v = HandleValue(object);
  if (v == kStockBitmap) return TRUE;
  Table &t = TheTable();
  Slot grave;
  std::lock_guard<std::mutex> lock(t.mutex);
  Slot *b = t.Find(v, Kind::Bitmap);
  if (b == nullptr) return FALSE;
  // A selected bitmap goes when it is deselected, as in GDI.
  if (b->bitmap->selectedIn != 0) {
    b->bitmap->pendingDelete = true;
    return TRUE;
  }
  t.Remove(v, grave);
  return TRUE;
}

BOOL DeleteDC(HDC dc) {
  Table &t = TheTable();
  Slot dcGrave, bitmapGrave;
  std::lock_guard<std::mutex> lock(t.mutex);
  const uint32_t v = HandleValue(dc);
  Slot *d = t.Find(v, Kind::DC);
  if (d == nullptr || d->dc->screen) return FALSE;
  const uint32_t selected = d->dc->selected;
  t.Remove(v, dcGrave);
  Deselect(t, selected, bitmapGrave);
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
    pixels->Prepare();  // never pending for a DIB section; the caller sees these bytes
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
  if (w < 0) { xd = SpanStart(xd, w); xs = SpanStart(xs, w); w = -w; }
  if (h < 0) { yd = SpanStart(yd, h); ys = SpanStart(ys, h); h = -h; }
  Bitmap &db = *d.surface;
  const Bitmap &sb = *s.surface;
  int64_t x0, x1, y0, y1;
  ClipSpan(xd, db.width, xs, sb.width, w, x0, x1);
  ClipSpan(yd, db.height, ys, sb.height, h, y0, y1);
  if (x0 >= x1 || y0 >= y1) return TRUE;
  // The source first: when it is the destination too, its rows are real
  // before the destination's clearing is decided.
  sb.Prepare();
  if (op == Rop::Copy && xd + x0 == 0 && x1 - x0 == db.width && yd + y0 == 0 && y1 - y0 == db.height)
    db.PrepareOverwrite();
  else
    db.Prepare();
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
  if (op != Rop::Copy && db.bitsPerPixel == sb.bitsPerPixel && db.bitsPerPixel != 1 && &db != &sb) {
    // AND and OR between two bitmaps of one colour format: byte by byte in
    // place, as combining whole words and storing them back would.
    const size_t bytes = static_cast<size_t>(n) * static_cast<size_t>(db.bitsPerPixel / 8);
    for (int64_t j = y0; j < y1; ++j) {
      uint8_t *o = db.Pixel(static_cast<int32_t>(xd + x0), static_cast<int32_t>(yd + j));
      const uint8_t *in = sb.Pixel(static_cast<int32_t>(xs + x0), static_cast<int32_t>(ys + j));
      if (op == Rop::And)
        for (size_t i = 0; i < bytes; ++i) o[i] &= in[i];
      else
        for (size_t i = 0; i < bytes; ++i) o[i] |= in[i];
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
    ConvertForTarget(db, BlitToMono, row.data(), n);
    ApplyRow(db, static_cast<int32_t>(xd + x0), static_cast<int32_t>(yd + j), n, op, row.data(), scratch);
  }
  return TRUE;
}

// One axis of a stretch, walked from the origin of each rectangle: walk
// index j of the destination is pixel origin + dir * j.  When shrinking,
// destination j takes the run of source pixels [R(j ns / nd), R((j + 1) ns /
// nd)), R rounding halves up; when growing, source k fills the destination
// run [R(k nd / ns), R((k + 1) nd / ns)).  This is how GDI distributes the
// pixels (checked against Wine for many ratios, both directions and mirrors).
struct StretchAxis {
  int64_t destOrigin, destExtent, destDir;
  int64_t srcOrigin, srcExtent, srcDir;
  int64_t destLimit, srcLimit;  // bitmap sizes along this axis

  StretchAxis(int64_t d0, int64_t nd, int64_t s0, int64_t ns, int64_t dl, int64_t sl)
      : destOrigin(d0), destExtent(nd < 0 ? -nd : nd), destDir(nd < 0 ? -1 : 1),
        srcOrigin(s0), srcExtent(ns < 0 ? -ns : ns), srcDir(ns < 0 ? -1 : 1),
        destLimit(dl), srcLimit(sl) {}

  // Walk indices whose pixel lies in [0, limit).
  static void Visible(int64_t origin, int64_t dir, int64_t extent, int64_t limit, int64_t &lo,
                      int64_t &hi) {
    if (dir > 0) {
      lo = std::max<int64_t>(0, -origin);
      hi = std::min<int64_t>(extent, limit - origin);
    } else {
      lo = std::max<int64_t>(0, origin - limit + 1);
      hi = std::min<int64_t>(extent, origin + 1);
    }
  }
  void VisibleDest(int64_t &lo, int64_t &hi) const { Visible(destOrigin, destDir, destExtent, destLimit, lo, hi); }
  int64_t DestPixel(int64_t j) const { return destOrigin + destDir * j; }
  int64_t SrcPixel(int64_t k) const { return srcOrigin + srcDir * k; }

  // Source walk indices [lo, hi) that destination walk index j takes, cut to
  // the source bitmap (empty when none of them lies on it).
  void Sources(int64_t j, int64_t &lo, int64_t &hi) const {
    const int64_t nd = destExtent, ns = srcExtent;
    if (ns > nd) {
      lo = (2 * j * ns + nd) / (2 * nd);
      hi = (2 * (j + 1) * ns + nd) / (2 * nd);
    } else {
      lo = (ns * (2 * j + 1) - 1) / (2 * nd);
      hi = lo + 1;
    }
    int64_t vlo, vhi;
    Visible(srcOrigin, srcDir, srcExtent, srcLimit, vlo, vhi);
    lo = std::max(lo, vlo);
    hi = std::min(hi, vhi);
  }
};

// The rows of a stretch: each destination column's run of source columns
// worked out once, the source columns a row needs read in one go (already
// in the target's format, as GDI converts before it combines), the run
// combined (AND and OR do not care about order), and the row's pixels
// written through the raster operation.  False when its tables cannot be
// had.
bool StretchRows(Bitmap &db, const Bitmap &sb, const StretchAxis &ax, const StretchAxis &ay, int64_t j0,
                 int64_t j1, int64_t i0, int64_t i1, bool combine, bool useAnd, Rop op) {
  const auto n = static_cast<size_t>(j1 - j0);
  // Source columns of destination column j0 + c: xs[start[c] .. start[c + 1]),
  // counted from xMin, the first column any run takes.
  std::vector<int32_t> xs, start;
  std::vector<uint32_t> out, row, line, scratch;
  int64_t xMin = INT64_MAX, xMax = -1;
  try {
    start.resize(n + 1);
    for (int64_t j = j0; j < j1; ++j) {
      int64_t l0, l1;
      ax.Sources(j, l0, l1);
      if (!combine && l0 < l1) l0 = l1 - 1;
      start[static_cast<size_t>(j - j0)] = static_cast<int32_t>(xs.size());
      for (int64_t l = l0; l < l1; ++l) {
        const int64_t px = ax.SrcPixel(l);
        xMin = std::min(xMin, px);
        xMax = std::max(xMax, px);
        xs.push_back(static_cast<int32_t>(px));
      }
    }
    start[n] = static_cast<int32_t>(xs.size());
    if (xs.empty()) return true;  // no column has a source pixel
    for (auto &x : xs) x = static_cast<int32_t>(x - xMin);
    out.resize(n);
    line.resize(n);
    scratch.resize(n);
    if (sb.bitsPerPixel != 32 || db.bitsPerPixel == 1) row.resize(static_cast<size_t>(xMax - xMin + 1));
  } catch (const std::bad_alloc &) {
    return false;
  }
  // The source columns [xMin, xMax] of source row py, in the target's format.
  auto sourceRow = [&](int64_t py) -> const uint32_t * {
    const auto y = static_cast<int32_t>(py);
    if (row.empty()) return reinterpret_cast<const uint32_t *>(sb.Row(y)) + xMin;
    const auto count = static_cast<int32_t>(row.size());
    sb.ReadRow(static_cast<int32_t>(xMin), y, count, row.data());
    ConvertForTarget(db, BlitToMono, row.data(), count);
    return row.data();
  };
  bool oneEach = true;
  for (size_t c = 0; c < n && oneEach; ++c) oneEach = start[c + 1] - start[c] == 1;
  const int64_t dx0 = ax.DestPixel(j0), first = ax.destDir > 0 ? dx0 : dx0 - static_cast<int64_t>(n) + 1;
  // Runs of device positions (from `first`) whose columns take a source
  // pixel: the same for every row.
  struct Segment {
    int64_t at;
    int32_t count;
  };
  std::vector<Segment> segments;
  try {
    for (size_t p = 0; p < n;) {
      auto hasSource = [&](size_t pos) {
        const size_t c = ax.destDir > 0 ? pos : n - 1 - pos;
        return start[c + 1] > start[c];
      };
      if (!hasSource(p)) {
        ++p;
        continue;
      }
      size_t e = p + 1;
      while (e < n && hasSource(e)) ++e;
      segments.push_back(Segment{static_cast<int64_t>(p), static_cast<int32_t>(e - p)});
      p = e;
    }
  } catch (const std::bad_alloc &) {
    return false;
  }
  // A 32-bit copy where every column takes one source pixel: a row from one
  // source row is a gather, and the next row from the same source row a
  // copy of it.
  const bool gather = oneEach && op == Rop::Copy && db.bitsPerPixel == 32;
  int64_t lastPy = -1;
  const uint32_t *lastDst = nullptr;
  for (int64_t i = i0; i < i1; ++i) {
    int64_t k0, k1;
    ay.Sources(i, k0, k1);
    if (!combine && k0 < k1) k1 = k0 + 1;
    if (k0 >= k1) {
      lastDst = nullptr;
      continue;
    }
    const auto dy = static_cast<int32_t>(ay.DestPixel(i));
    if (gather && k1 - k0 == 1) {
      const int64_t py = ay.SrcPixel(k0);
      auto *dst = reinterpret_cast<uint32_t *>(db.Row(dy));
      if (py == lastPy && lastDst != nullptr) {
        std::memcpy(dst + first, lastDst + first, n * sizeof(uint32_t));
      } else {
        const uint32_t *in = sourceRow(py);
        if (ax.destDir > 0)
          for (size_t c = 0; c < n; ++c) dst[dx0 + static_cast<int64_t>(c)] = in[xs[c]];
        else
          for (size_t c = 0; c < n; ++c) dst[dx0 - static_cast<int64_t>(c)] = in[xs[c]];
      }
      lastPy = py;
      lastDst = dst;
      continue;
    }
    lastDst = nullptr;
    // The first source row sets each column's word, the others combine
    // into it.
    for (int64_t k = k0; k < k1; ++k) {
      const uint32_t *in = sourceRow(ay.SrcPixel(k));
      const bool firstRow = k == k0;
      if (oneEach) {
        if (firstRow)
          for (size_t c = 0; c < n; ++c) out[c] = in[xs[c]];
        else if (useAnd)
          for (size_t c = 0; c < n; ++c) out[c] &= in[xs[c]];
        else
          for (size_t c = 0; c < n; ++c) out[c] |= in[xs[c]];
        continue;
      }
      for (size_t c = 0; c < n; ++c) {
        const int32_t q0 = start[c], q1 = start[c + 1];
        if (q0 == q1) continue;
        uint32_t v = in[xs[static_cast<size_t>(q0)]];
        for (int32_t q = q0 + 1; q < q1; ++q) v = useAnd ? (v & in[xs[static_cast<size_t>(q)]]) : (v | in[xs[static_cast<size_t>(q)]]);
        out[c] = firstRow ? v : useAnd ? (out[c] & v) : (out[c] | v);
      }
    }
    // The row in device order, written in the runs of columns that have a
    // source pixel.
    if (ax.destDir > 0) std::memcpy(line.data(), out.data(), n * sizeof(uint32_t));
    else std::reverse_copy(out.begin(), out.end(), line.begin());
    for (const Segment &g : segments)
      ApplyRow(db, static_cast<int32_t>(first + g.at), dy, g.count, op, line.data() + g.at, scratch);
  }
  return true;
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
  // Extents beyond 2^30 would overflow the 64-bit run arithmetic.
  constexpr int64_t kMaxExtent = int64_t{1} << 30;
  for (int64_t e : {int64_t{width}, int64_t{height}, int64_t{srcWidth}, int64_t{srcHeight}})
    if (e > kMaxExtent || e < -kMaxExtent) return FALSE;
  Bitmap &db = *d.surface;
  s.surface->Prepare();
  db.Prepare();
  std::shared_ptr<Bitmap> sourceCopy;
  const Bitmap *sbp = s.surface.get();
  if (sbp == &db) {
    // Within one bitmap, read from a copy so no pixel is read after it was
    // written.
    sourceCopy = NewBitmap(db.width, db.height, db.bitsPerPixel, db.topDown, false);
    if (!sourceCopy) return FALSE;
    std::memcpy(sourceCopy->bits, db.bits, db.stride * static_cast<size_t>(db.height));
    sbp = sourceCopy.get();
  }
  const Bitmap &sb = *sbp;
  const StretchAxis ax(x, width, xSrc, srcWidth, db.width, sb.width);
  const StretchAxis ay(y, height, ySrc, srcHeight, db.height, sb.height);
  int64_t j0, j1, i0, i1;
  ax.VisibleDest(j0, j1);
  ay.VisibleDest(i0, i1);
  if (j0 >= j1 || i0 >= i1) return TRUE;

  // BLACKONWHITE ANDs and WHITEONBLACK ORs every source pixel of the run;
  // COLORONCOLOR (and HALFTONE, which the layer treats alike) keeps one: the
  // last column and the first row of the run, as GDI does.
  const int mode = d.stretchMode;
  const bool combine = mode == BLACKONWHITE || mode == WHITEONBLACK;
  const bool useAnd = mode == BLACKONWHITE;
  return StretchRows(db, sb, ax, ay, j0, j1, i0, i1, combine, useAnd, op) ? TRUE : FALSE;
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
    if (db.bitsPerPixel == 1) row.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc &) {
    return 0;
  }
  const auto *in = static_cast<const uint8_t *>(bits);
  // The DIB row shown on device row y + r, or null: counted from the bottom
  // of the source rectangle for a bottom-up DIB, from its top for a top-down
  // one, and present only when the buffer holds that scan line.
  auto source = [&](int64_t r) -> const uint8_t * {
    const int64_t scan = f.topDown ? int64_t{ySrc} + r : int64_t{ySrc} + (h - 1 - r);
    if (scan < 0 || scan >= f.height) return nullptr;
    const int64_t bufRow = scan - int64_t{start};
    if (bufRow < 0 || bufRow >= int64_t{lines}) return nullptr;
    return in + static_cast<size_t>(bufRow) * f.stride;
  };
  // Only the r whose device row y + r lies on the bitmap.
  const int64_t r0 = std::max<int64_t>(0, -int64_t{y});
  const int64_t r1 = std::min<int64_t>(h, int64_t{db.height} - y);
  if (db.clearPending.load(std::memory_order_acquire)) {
    bool whole = x + i0 == 0 && n == db.width && r1 - r0 == db.height;
    for (int64_t r = r0; whole && r < r1; ++r) whole = source(r) != nullptr;
    if (whole) db.PrepareOverwrite();
    else db.Prepare();
  }
  const size_t px = static_cast<size_t>(f.bitsPerPixel / 8);
  int drawn = 0;
  for (int64_t r = r0; r < r1; ++r) {
    const uint8_t *dibRow = source(r);
    if (dibRow == nullptr) continue;
    const uint8_t *src = dibRow + static_cast<size_t>(xSrc + i0) * px;
    const auto dx = static_cast<int32_t>(x + i0), dy = static_cast<int32_t>(y + r);
    if (sameFormat) {
      std::memcpy(db.Pixel(dx, dy), src, static_cast<size_t>(n) * px);
    } else if (db.bitsPerPixel == 32) {
      Row24To32(src, db.Pixel(dx, dy), n);
    } else if (db.bitsPerPixel == 24) {
      Row32To24(src, db.Pixel(dx, dy), n);
    } else {
      DibRowToWords(dibRow, f.bitsPerPixel, static_cast<int32_t>(xSrc + i0), n, row.data());
      ConvertForTarget(db, DibToMono, row.data(), n);
      db.WriteRow(dx, dy, n, row.data());
    }
    ++drawn;
  }
  return drawn;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  const DcView d = LookupDc(dc);
  if (!d.valid || x < 0 || y < 0 || x >= d.surface->width || y >= d.surface->height) return CLR_INVALID;
  uint32_t v;
  d.surface->Prepare();
  d.surface->ReadRow(x, y, 1, &v);
  return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
  const DcView d = LookupDc(dc);
  if (!d.valid || x < 0 || y < 0 || x >= d.surface->width || y >= d.surface->height) return CLR_INVALID;
  const uint32_t v = ((colour >> 16) & 0xFF) | (colour & 0xFF00) | ((colour & 0xFF) << 16);
  d.surface->Prepare();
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
