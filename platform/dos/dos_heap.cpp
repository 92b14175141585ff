#include "platform/dos/dos_heap.h"

namespace dos {

namespace {

uint32_t Rounded(uint32_t size) {
  if (size == 0) return kHeapGrain;
  return (size + (kHeapGrain - 1)) & ~(kHeapGrain - 1);
}

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

}  // namespace

void HeapInit(Heap& heap, void* start, void* end) {
  uintptr_t from = (Address(start) + (kHeapGrain - 1)) & ~static_cast<uintptr_t>(kHeapGrain - 1);
  uintptr_t to = Address(end) & ~static_cast<uintptr_t>(kHeapGrain - 1);
  heap.First = nullptr;
  heap.Free = 0;
  if (to <= from) return;
  FreeBlock* block = reinterpret_cast<FreeBlock*>(from);
  block->Next = nullptr;
  block->Size = static_cast<uint32_t>(to - from);
  heap.First = block;
  heap.Free = block->Size;
}

void* HeapTake(Heap& heap, uint32_t size) {
  const uint32_t need = Rounded(size);
  FreeBlock** link = &heap.First;
  for (FreeBlock* block = heap.First; block != nullptr; block = block->Next) {
    if (block->Size >= need) {
      if (block->Size == need) {
        *link = block->Next;
      } else {
        // The tail stays free where it is: the list keeps its order.
        FreeBlock* rest = reinterpret_cast<FreeBlock*>(Address(block) + need);
        rest->Next = block->Next;
        rest->Size = block->Size - need;
        *link = rest;
      }
      heap.Free -= need;
      return block;
    }
    link = &block->Next;
  }
  return nullptr;
}

void HeapGive(Heap& heap, void* p, uint32_t size) {
  if (p == nullptr) return;
  const uint32_t bytes = Rounded(size);
  FreeBlock* block = static_cast<FreeBlock*>(p);
  FreeBlock* before = nullptr;
  FreeBlock* after = heap.First;
  while (after != nullptr && Address(after) < Address(block)) {
    before = after;
    after = after->Next;
  }
  block->Size = bytes;
  block->Next = after;
  if (after != nullptr && Address(block) + bytes == Address(after)) {
    block->Size += after->Size;
    block->Next = after->Next;
  }
  if (before != nullptr && Address(before) + before->Size == Address(block)) {
    before->Size += block->Size;
    before->Next = block->Next;
  } else if (before != nullptr) {
    before->Next = block;
  } else {
    heap.First = block;
  }
  heap.Free += bytes;
}

}  // namespace dos
