// The DOS build's heap: first fit over one stretch of memory, free blocks
// kept in address order and merged with their neighbours. Freestanding, so
// the same code runs in the tester and in the host's unit tests.
//
// Callers give the size back when they free a block (the classic run-time's
// FreeMem), so a block carries no header: window save buffers and rings of
// 1024 bytes take exactly what they ask for, rounded to the grain.
#ifndef KORVALIS_PLATFORM_DOS_DOS_HEAP_H
#define KORVALIS_PLATFORM_DOS_DOS_HEAP_H

#include <stddef.h>
#include <stdint.h>

namespace dos {

struct FreeBlock {
  FreeBlock* Next;
  uint32_t Size;  // bytes, a multiple of kHeapGrain
};

// A free block must hold its own record: 8 bytes in the DOS build.
inline constexpr uint32_t kHeapGrain = sizeof(FreeBlock);
static_assert((kHeapGrain & (kHeapGrain - 1)) == 0, "the grain is a power of two");

struct Heap {
  FreeBlock* First;
  uint32_t Free;  // bytes in all free blocks
};

// The heap takes [start, end): start is rounded up and end down to the grain.
void HeapInit(Heap& heap, void* start, void* end);
// Null when no free block is large enough; size 0 takes one grain.
void* HeapTake(Heap& heap, uint32_t size);
// `size` is the size asked for when the block was taken.
void HeapGive(Heap& heap, void* block, uint32_t size);

}  // namespace dos

#endif
