// Heap blocks for the frame's buffers and the device layer's bitmap pixels,
// with a small cache of freed large blocks.
//
// Every effect call allocates full-frame buffers and bitmaps and frees them
// before it returns.  Fresh large blocks come straight from the kernel, which
// hands out (and faults in, and clears) new pages each time: thousands of
// page faults per full-HD call.  Keeping a few freed blocks and handing them
// out again avoids that.  The cache is bounded (kBlockCacheCapBytes in all,
// at most kBlockCacheEntries blocks), thread-safe, and holds only blocks of
// at least kBlockCacheMinBytes; smaller ones go straight back to the heap.
// ZELWERK3_BLOCK_CACHE=off in the environment keeps nothing.
//
// A recycled block holds whatever its last user left in it: callers that
// need zeros ask for them (AcquireBlock's `zero`), and nothing of an old
// block is ever shown to a host as if it were new.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zw {

constexpr size_t kBlockCacheCapBytes = size_t{64} << 20;
constexpr size_t kBlockCacheEntries = 16;
constexpr size_t kBlockCacheMinBytes = size_t{64} << 10;

struct Block {
  void *ptr = nullptr;
  size_t capacity = 0;  // bytes usable at ptr, at least the bytes asked for
};

// A block of at least `bytes` bytes (1 .. kMaxBufferBytes), its first `bytes`
// bytes zero when `zero` is set; {} when the size is refused or memory is
// short.  Blocks of kBlockCacheMinBytes and more are 64-byte aligned, smaller
// ones as malloc aligns.
Block AcquireBlock(size_t bytes, bool zero);

// Gives a block back (null is ignored); `capacity` is the one AcquireBlock
// returned.  The block may be kept for a later AcquireBlock.
void ReleaseBlock(void *ptr, size_t capacity);

// What the cache holds now, for tests.
struct BlockCacheState {
  size_t bytes = 0;
  size_t blocks = 0;
  size_t cap = 0;
};
BlockCacheState BlockCacheNow();

// Sets the byte cap (0 keeps nothing) and frees what no longer fits;
// returns the previous cap.  For tests.
size_t SetBlockCacheCap(size_t bytes);

// Frees every block the cache holds.
void TrimBlockCache();

}  // namespace zw
