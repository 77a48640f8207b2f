/*
 * Keeps test pictures in DIB sections that GDI and plain memory access both reach, and swaps the
 * library's message box and tick count for recorders while a guard object lives. Surface's pixel
 * methods all go through Address, so row order and stride are settled there. NoticeCapture and
 * TickOverride hold no state of their own: they work through the globals below. On Windows they
 * patch import slots of zelwerk3.dll and put back the saved pointers; elsewhere they hand the same
 * recorder and clock to ZelGdi setters. As each saved pointer is a single global, guards of one
 * kind must not overlap.
 */
#include "support/surfaces.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace zwt {

Surface::Surface(int32_t width, int32_t height, int bitsPerPixel, bool bottomUp)
    : width_(width), height_(height), bpp_(bitsPerPixel), bottomUp_(bottomUp) {
  BITMAPINFO info;
  std::memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative biHeight asks GDI for a top-down DIB, whose first row in memory is the top one.
  info.bmiHeader.biHeight = bottomUp ? height : -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(bitsPerPixel);
  info.bmiHeader.biCompression = BI_RGB;
  // DIB rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) /
  // 32 = 4 words, so 16 bytes for 15 bytes of pixels.
  stride_ = ((static_cast<size_t>(width) * static_cast<size_t>(bitsPerPixel) + 31) / 32) * 4;
  void *bits = nullptr;
  bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // Leaving early keeps dc_ and bits_ null, which ok() reports and the destructor allows for.
  if (bitmap_ == nullptr) return;
  bits_ = static_cast<uint8_t *>(bits);
  dc_ = CreateCompatibleDC(nullptr);
  if (dc_ != nullptr) old_ = SelectObject(dc_, bitmap_);
}

Surface::~Surface() {
  if (dc_ != nullptr) {
    // GDI does not delete a bitmap that is still selected into a DC, so the original one goes back
    // first.
    if (old_ != nullptr) SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
}

// Bottom-up surfaces store the last row first: with height 3, y = 0 is row 2 in memory. Callers
// must pass coordinates inside the surface, and ok() must hold.
uint8_t *Surface::Address(int32_t x, int32_t y) const {
  const int32_t row = bottomUp_ ? height_ - 1 - y : y;
  return bits_ + static_cast<size_t>(row) * stride_ + static_cast<size_t>(x) * static_cast<size_t>(bpp_ / 8);
}

uint32_t Surface::Get(int32_t x, int32_t y) const {
  const uint8_t *p = Address(x, y);
  if (bpp_ == 32) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  // Put together from three bytes, because a 4-byte read would take in the next pixel's blue or
  // the row padding. Set writes only three bytes for the same reason.
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
}

void Surface::Set(int32_t x, int32_t y, uint32_t pixel) {
  uint8_t *p = Address(x, y);
  if (bpp_ == 32) {
    std::memcpy(p, &pixel, 4);
    return;
  }
  p[0] = static_cast<uint8_t>(pixel);
  p[1] = static_cast<uint8_t>(pixel >> 8);
  p[2] = static_cast<uint8_t>(pixel >> 16);
}

void Surface::Fill(uint32_t pixel) {
  for (int32_t y = 0; y < height_; ++y)
    for (int32_t x = 0; x < width_; ++x) Set(x, y, pixel);
}

void Surface::FillRandom(uint32_t seed, bool colourOnly) {
  Rng rng(seed);
  for (int32_t y = 0; y < height_; ++y)
    for (int32_t x = 0; x < width_; ++x) {
      // One number is drawn per pixel in both modes, so a seed gives the same colours with or
      // without colourOnly.
      const uint32_t v = rng.Next();
      Set(x, y, colourOnly ? (v & 0xFFFFFFu) : v);
    }
}

std::vector<uint32_t> Surface::Pixels() const {
  std::vector<uint32_t> out;
  out.reserve(static_cast<size_t>(width_) * static_cast<size_t>(height_));
  for (int32_t y = 0; y < height_; ++y)
    for (int32_t x = 0; x < width_; ++x) out.push_back(Get(x, y));
  return out;
}

// Takes the order Pixels() returns, top row first whatever the memory layout; the vector must hold
// at least width times height entries.
void Surface::SetPixels(const std::vector<uint32_t> &pixels) {
  size_t k = 0;
  for (int32_t y = 0; y < height_; ++y)
    for (int32_t x = 0; x < width_; ++x) Set(x, y, pixels[k++]);
}

namespace {
std::mutex g_noticeMutex;
std::vector<std::string> g_texts, g_captions;
// Atomic, so one thread may set the tick while another reads it. The value outlives a
// TickOverride: the next one starts with the last tick set.
std::atomic<uint32_t> g_now{0};

// A null pointer is stored as an empty string, as std::string cannot be built from null. Both
// lists grow under one lock, so index k names the same notice in each.
[[maybe_unused]] void RecordNotice(const char *text, const char *caption) {
  std::lock_guard<std::mutex> lock(g_noticeMutex);
  g_texts.emplace_back(text != nullptr ? text : "");
  g_captions.emplace_back(caption != nullptr ? caption : "");
}
[[maybe_unused]] uint32_t FakeTicks() { return g_now.load(); }
}  // namespace

std::vector<std::string> NoticeCapture::texts() const {
  std::lock_guard<std::mutex> lock(g_noticeMutex);
  return g_texts;
}
std::vector<std::string> NoticeCapture::captions() const {
  std::lock_guard<std::mutex> lock(g_noticeMutex);
  return g_captions;
}
void TickOverride::Set(uint32_t now) { g_now.store(now); }

#ifdef _WIN32
// Wine's GDI keeps every object in a handle table that the PEB points to
// (GdiSharedHandleTable, PEB + 0x94 in a 32-bit process): 0x10000 entries of
// 24 bytes, an entry in use having a nonzero type byte; stock objects carry
// 0x80 in their Unique word.  Windows has GetGuiResources, which Wine leaves
// unimplemented.
namespace {
// Wine's ntdll exports wine_get_version and the Windows one does not.
bool RunningOnWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

int WineGdiObjects() {
  const uint8_t *peb;
  __asm__("movl %%fs:0x30, %0" : "=r"(peb));  // the TEB's pointer to the PEB
  const uint8_t *table = *reinterpret_cast<const uint8_t *const *>(peb + 0x94);
  // -1 means no table was found; a real count is never negative.
  if (table == nullptr) return -1;
  constexpr size_t kEntries = 0x10000, kEntrySize = 24;
  int live = 0;
  for (size_t i = 0; i < kEntries; ++i) {
    const uint8_t *e = table + i * kEntrySize;
    uint16_t unique;
    std::memcpy(&unique, e + 12, 2);
    const uint8_t type = e[14];
    if (type != 0 && (unique & 0x80) == 0) ++live;
  }
  return live;
}

// The import-address-table slot through which zelwerk3.dll calls
// dll!function, or null when the DLL does not import it.
void **ImportSlot(const char *dll, const char *function) {
  auto *base = reinterpret_cast<uint8_t *>(GetModuleHandleA("zelwerk3.dll"));
  if (base == nullptr) return nullptr;
  const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
  const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return nullptr;
  for (auto *d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress); d->Name != 0; ++d) {
    // DLL names compare without regard to case. A descriptor lacking OriginalFirstThunk is passed
    // over, since the loader has written addresses over its only other list.
    if (_stricmp(reinterpret_cast<const char *>(base + d->Name), dll) != 0 || d->OriginalFirstThunk == 0)
      continue;
    auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + d->OriginalFirstThunk);
    // The two arrays run in parallel: names keeps the imported names, slots holds the addresses
    // the loader filled in, so a match in one gives the slot in the other.
    auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + d->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      // An import by ordinal has no name to compare.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto *byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char *>(byName->Name), function) == 0)
        return reinterpret_cast<void **>(&slots->u1.Function);
    }
  }
  return nullptr;
}

// Puts `replacement` into an import slot; returns what it held.
void *PatchSlot(void **slot, void *replacement) {
  DWORD protect;
  // The import table may be read-only, so the page is opened for the write and then given its old
  // protection back. If that fails, the slot is untouched and null is returned.
  if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protect)) return nullptr;
  void *previous = *slot;
  *slot = replacement;
  VirtualProtect(slot, sizeof *slot, protect, &protect);
  FlushInstructionCache(GetCurrentProcess(), slot, sizeof *slot);
  return previous;
}

int WINAPI CapturedMessageBox(HWND, LPCSTR text, LPCSTR caption, UINT) {
  RecordNotice(text, caption);
  // Answers as if OK had been pressed, so no dialog holds up a test.
  return IDOK;
}
DWORD WINAPI OverriddenTickCount() { return FakeTicks(); }

void *g_savedMessageBox = nullptr;
void *g_savedTickCount = nullptr;

// Replaces an import of zelwerk3.dll for the life of a capture; a DLL that
// does not (yet) import the function is reported, as the capture then
// cannot see anything.
void *Hook(const char *dll, const char *function, void *replacement) {
  void **slot = ImportSlot(dll, function);
  if (slot == nullptr) {
    std::fprintf(stderr, "zelwerk3.dll does not import %s!%s; nothing to capture\n", dll, function);
    return nullptr;
  }
  return PatchSlot(slot, replacement);
}
// Looks the slot up afresh, so nothing is written if the DLL is no longer loaded. Clearing saved
// makes a second call do nothing; null also stands for a hook that never took hold.
void Unhook(const char *dll, const char *function, void *&saved) {
  if (saved == nullptr) return;
  if (void **slot = ImportSlot(dll, function)) PatchSlot(slot, saved);
  saved = nullptr;
}
}  // namespace

int LiveObjects() {
  if (RunningOnWine()) {
    // GDI and USER create their own objects when first used (fonts, brushes
    // and the screen DC's bitmap); do that before the first count.
    static const bool warmedUp = [] {
      HDC screen = GetDC(nullptr);
      HDC dc = CreateCompatibleDC(screen);
      DeleteDC(dc);
      ReleaseDC(nullptr, screen);
      return true;
    }();
    (void)warmedUp;
    return WineGdiObjects();
  }
  return static_cast<int>(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS));
}

NoticeCapture::NoticeCapture() {
  {
    // Emptied at the start and not at the end, so each capture begins without the notices of the
    // one before. The block releases the mutex before the hook goes in.
    std::lock_guard<std::mutex> lock(g_noticeMutex);
    g_texts.clear();
    g_captions.clear();
  }
  g_savedMessageBox = Hook("user32.dll", "MessageBoxA", reinterpret_cast<void *>(&CapturedMessageBox));
}
NoticeCapture::~NoticeCapture() { Unhook("user32.dll", "MessageBoxA", g_savedMessageBox); }

TickOverride::TickOverride() {
  g_savedTickCount = Hook("kernel32.dll", "GetTickCount", reinterpret_cast<void *>(&OverriddenTickCount));
}
TickOverride::~TickOverride() { Unhook("kernel32.dll", "GetTickCount", g_savedTickCount); }
#else
int LiveObjects() { return ZelGdiLiveObjects(); }

NoticeCapture::NoticeCapture() {
  {
    std::lock_guard<std::mutex> lock(g_noticeMutex);
    g_texts.clear();
    g_captions.clear();
  }
  ZelGdiSetNoticeSink(RecordNotice);
}
NoticeCapture::~NoticeCapture() { ZelGdiSetNoticeSink(nullptr); }

TickOverride::TickOverride() { ZelGdiSetTickSource(FakeTicks); }
TickOverride::~TickOverride() { ZelGdiSetTickSource(nullptr); }
#endif

BITMAPINFO DibHeader(int32_t w, int32_t h, int bits) {
  BITMAPINFO info;
  std::memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(bits);
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

}  // namespace zwt
