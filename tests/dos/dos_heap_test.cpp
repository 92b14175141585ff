// The DOS build's heap, run on the host over a plain buffer.
#include "platform/dos/dos_heap.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <vector>

namespace {

struct Arena {
  alignas(16) uint8_t bytes[4096];
  dos::Heap heap;
  Arena() { dos::HeapInit(heap, bytes, bytes + sizeof bytes); }
};

TEST(DosHeap, BlocksDoNotOverlapAndComeBackWhole) {
  Arena a;
  // Window records, save buffers and rings of odd sizes, freed out of order.
  const uint32_t sizes[] = {1, 7, 8, 9, 100, 1040, 333, 16, 0, 600};
  std::vector<uint8_t*> blocks;
  for (uint32_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
    auto* p = static_cast<uint8_t*>(dos::HeapTake(a.heap, sizes[i]));
    ASSERT_NE(p, nullptr) << "size " << sizes[i];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % dos::kHeapGrain, 0u);
    memset(p, static_cast<int>(i + 1), sizes[i]);
    blocks.push_back(p);
  }
  for (uint32_t i = 0; i < blocks.size(); ++i) {
    for (uint32_t k = 0; k < sizes[i]; ++k)
      ASSERT_EQ(blocks[i][k], i + 1) << "block " << i << " overwritten";
  }
  const uint32_t order[] = {3, 0, 9, 5, 1, 7, 2, 8, 6, 4};
  for (uint32_t i : order) dos::HeapGive(a.heap, blocks[i], sizes[i]);
  EXPECT_EQ(a.heap.Free, sizeof a.bytes);
  ASSERT_NE(a.heap.First, nullptr);
  EXPECT_EQ(a.heap.First->Next, nullptr) << "neighbours merged back into one block";
  EXPECT_NE(dos::HeapTake(a.heap, sizeof a.bytes), nullptr);
}

TEST(DosHeap, FirstFitReusesAHoleAndRefusesWhatDoesNotFit) {
  Arena a;
  void* first = dos::HeapTake(a.heap, 64);
  void* second = dos::HeapTake(a.heap, 64);
  void* rest = dos::HeapTake(a.heap, sizeof a.bytes - 128);
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(dos::HeapTake(a.heap, 1), nullptr) << "full";
  dos::HeapGive(a.heap, first, 64);
  EXPECT_EQ(dos::HeapTake(a.heap, 65), nullptr) << "a 64-byte hole holds no 65 bytes";
  EXPECT_EQ(dos::HeapTake(a.heap, 60), first);
  dos::HeapGive(a.heap, second, 64);
  dos::HeapGive(a.heap, nullptr, 10);
  EXPECT_EQ(a.heap.Free, 64u);
}

TEST(DosHeap, EdgesAreRoundedToTheGrain) {
  constexpr uint32_t g = dos::kHeapGrain;
  alignas(16) uint8_t bytes[10 * g];
  dos::Heap heap;
  dos::HeapInit(heap, bytes + 3, bytes + 7 * g - 3);  // grains 1..6
  EXPECT_EQ(heap.Free, 5 * g);
  EXPECT_EQ(dos::HeapTake(heap, 5 * g), bytes + g);
  dos::HeapInit(heap, bytes + g + 1, bytes + 2 * g + 7);
  EXPECT_EQ(heap.Free, 0u);
  EXPECT_EQ(dos::HeapTake(heap, 1), nullptr);
}

}  // namespace
