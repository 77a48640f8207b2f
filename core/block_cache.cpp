#include "core/block_cache.h"

#include <cstdlib>
#include <cstring>

#include "core/pixel.h"

#ifdef _WIN32
#include <malloc.h>
#include <windows.h>
#else
#include <mutex>
#endif

// Under AddressSanitizer a held block is poisoned, so a use after release is
// still reported although the memory stays allocated.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ZW_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ZW_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define ZW_POISON(p, n) ((void)(p), (void)(n))
#define ZW_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace zw {
namespace {

constexpr size_t kAlign = 64;
constexpr size_t kPage = 4096;

// A lock that needs no run-time construction (the cache is a constant-
// initialised global, usable from any thread at any time).
#ifdef _WIN32
class Lock {
 public:
  void lock() { AcquireSRWLockExclusive(&lock_); }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};
#else
using Lock = std::mutex;
#endif

class Guard {
 public:
  explicit Guard(Lock &lock) : lock_(lock) { lock_.lock(); }
  ~Guard() { lock_.unlock(); }
  Guard(const Guard &) = delete;
  Guard &operator=(const Guard &) = delete;

 private:
  Lock &lock_;
};

void *AllocLarge(size_t capacity) {
#ifdef _WIN32
  return _aligned_malloc(capacity, kAlign);
#else
  void *p = nullptr;
  return posix_memalign(&p, kAlign, capacity) == 0 ? p : nullptr;
#endif
}

void FreeLarge(void *p, size_t capacity) {
  ZW_UNPOISON(p, capacity);
  (void)capacity;
#ifdef _WIN32
  _aligned_free(p);
#else
  std::free(p);
#endif
}

struct Entry {
  void *ptr;
  size_t capacity;
  uint64_t stamp;  // release order: the lowest is evicted first
};

struct Cache {
  Lock lock;
  Entry entries[kBlockCacheEntries];
  size_t count;
  size_t bytes;
  uint64_t clock;
  size_t cap;
  bool capKnown;
};

constinit Cache g_cache{};

// The cap, read from the environment on first use.  Called with the lock.
size_t CapLocked() {
  if (!g_cache.capKnown) {
    const char *env = std::getenv("ZELWERK3_BLOCK_CACHE");
    const bool off = env != nullptr && (std::strcmp(env, "off") == 0 || std::strcmp(env, "0") == 0 ||
                                        std::strcmp(env, "none") == 0);
    g_cache.cap = off ? 0 : kBlockCacheCapBytes;
    g_cache.capKnown = true;
  }
  return g_cache.cap;
}

// Removes entry k (with the lock held) and returns it.
Entry TakeLocked(size_t k) {
  const Entry e = g_cache.entries[k];
  g_cache.entries[k] = g_cache.entries[--g_cache.count];
  g_cache.bytes -= e.capacity;
  return e;
}

// Moves out the oldest entries until `incoming` more bytes and one more
// entry fit under `cap`; the evicted ones go to `out` (room for every entry).
size_t EvictLocked(size_t cap, size_t incoming, Entry *out) {
  size_t n = 0;
  while (g_cache.count > 0 &&
         (g_cache.bytes + incoming > cap || (incoming > 0 && g_cache.count == kBlockCacheEntries))) {
    size_t oldest = 0;
    for (size_t k = 1; k < g_cache.count; ++k)
      if (g_cache.entries[k].stamp < g_cache.entries[oldest].stamp) oldest = k;
    out[n++] = TakeLocked(oldest);
  }
  return n;
}

// The smallest held block that serves `bytes` without wasting more than an
// eighth of it; of equal ones the last released, whose lines are the most
// likely to be still in the CPU's cache.
Block TakeCached(size_t bytes) {
  Guard guard(g_cache.lock);
  size_t best = g_cache.count;
  for (size_t k = 0; k < g_cache.count; ++k) {
    const Entry &e = g_cache.entries[k];
    if (e.capacity < bytes || e.capacity - bytes > bytes / 8) continue;
    if (best == g_cache.count || e.capacity < g_cache.entries[best].capacity ||
        (e.capacity == g_cache.entries[best].capacity && e.stamp > g_cache.entries[best].stamp))
      best = k;
  }
  if (best == g_cache.count) return {};
  const Entry e = TakeLocked(best);
  return Block{e.ptr, e.capacity};
}

}  // namespace

Block AcquireBlock(size_t bytes, bool zero) {
  if (bytes == 0 || bytes > kMaxBufferBytes) return {};
  if (bytes < kBlockCacheMinBytes) {
    void *p = zero ? std::calloc(bytes, 1) : std::malloc(bytes);
    return p != nullptr ? Block{p, bytes} : Block{};
  }
  Block b = TakeCached(bytes);
  if (b.ptr != nullptr) {
    ZW_UNPOISON(b.ptr, bytes);
  } else {
    // Whole pages, so that blocks of nearly the same size can serve each
    // other later.  No overflow: bytes is at most kMaxBufferBytes.
    const size_t capacity = (bytes + kPage - 1) & ~(kPage - 1);
    void *p = AllocLarge(capacity);
    if (p == nullptr) {
      // Memory is short: give back what the cache holds and try once more.
      TrimBlockCache();
      p = AllocLarge(capacity);
      if (p == nullptr) return {};
    }
    b = Block{p, capacity};
    ZW_POISON(static_cast<uint8_t *>(p) + bytes, capacity - bytes);
  }
  if (zero) std::memset(b.ptr, 0, bytes);
  return b;
}

void ReleaseBlock(void *ptr, size_t capacity) {
  if (ptr == nullptr) return;
  if (capacity < kBlockCacheMinBytes) {
    std::free(ptr);
    return;
  }
  Entry evicted[kBlockCacheEntries];
  size_t n = 0;
  bool kept = false;
  ZW_POISON(ptr, capacity);
  {
    Guard guard(g_cache.lock);
    const size_t cap = CapLocked();
    if (capacity <= cap) {
      n = EvictLocked(cap, capacity, evicted);
      g_cache.entries[g_cache.count++] = Entry{ptr, capacity, ++g_cache.clock};
      g_cache.bytes += capacity;
      kept = true;
    }
  }
  // The heap is called outside the lock.
  for (size_t k = 0; k < n; ++k) FreeLarge(evicted[k].ptr, evicted[k].capacity);
  if (!kept) FreeLarge(ptr, capacity);
}

BlockCacheState BlockCacheNow() {
  Guard guard(g_cache.lock);
  return BlockCacheState{g_cache.bytes, g_cache.count, CapLocked()};
}

size_t SetBlockCacheCap(size_t bytes) {
  Entry evicted[kBlockCacheEntries];
  size_t n, previous;
  {
    Guard guard(g_cache.lock);
    previous = CapLocked();
    g_cache.cap = bytes;
    n = EvictLocked(bytes, 0, evicted);
  }
  for (size_t k = 0; k < n; ++k) FreeLarge(evicted[k].ptr, evicted[k].capacity);
  return previous;
}

void TrimBlockCache() {
  Entry evicted[kBlockCacheEntries];
  size_t n = 0;
  {
    Guard guard(g_cache.lock);
    while (g_cache.count > 0) evicted[n++] = TakeLocked(g_cache.count - 1);
  }
  for (size_t k = 0; k < n; ++k) FreeLarge(evicted[k].ptr, evicted[k].capacity);
}

}  // namespace zw
