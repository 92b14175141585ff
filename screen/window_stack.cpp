// The stack's links and its cover bookkeeping.
#include "screen/window_stack.h"

Window* StackBottom = nullptr;
Window* StackTop = nullptr;
uint16_t WindowCount = 0;
Window* ActiveWindow = nullptr;

Window* FindLevelTop(int8_t level) {
  Window* w = StackTop;
  while (w != nullptr && w->Level > level) w = w->Below;
  return w;
}

Window* FindLevelBelow(int8_t level) {
  Window* w = StackTop;
  while (w != nullptr && w->Level > level) w = w->Below;
  while (w != nullptr && w->Level == level) w = w->Below;
  return w;
}

void InsertAbove(Window* below, Window* w) {
  if (below == nullptr) {
    w->Below = nullptr;
    w->Above = StackBottom;
    if (StackBottom == nullptr) {
      StackTop = w;
    } else {
      StackBottom->Below = w;
    }
    StackBottom = w;
  } else {
    w->Below = below;
    w->Above = below->Above;
    if (w->Above == nullptr) {
      StackTop = w;
    } else {
      w->Above->Below = w;
    }
    below->Above = w;
  }
  ++WindowCount;
}

void Unlink(Window* w) {
  if (w->Above == nullptr) {
    StackTop = w->Below;
  } else {
    w->Above->Below = w->Below;
  }
  if (w->Below == nullptr) {
    StackBottom = w->Above;
  } else {
    w->Below->Above = w->Above;
  }
  --WindowCount;
}

bool Overlaps(const Window* a, const Window* b) {
  // Half-open rectangles; the sums are taken in int so that nothing wraps
  // at 8 bits.
  const int ax = a->X, ay = a->Y, bx = b->X, by = b->Y;
  return !(bx >= ax + a->Width || bx + b->Width <= ax || by >= ay + a->Height ||
           by + b->Height <= ay);
}

void RecomputeCovers() {
  for (Window* w = StackBottom; w != nullptr; w = w->Above) {
    Window* first = w->Above;
    while (first != nullptr && !Overlaps(w, first)) first = first->Above;
    w->FirstCover = first;
    w->CoverCount = 0;
    if (first == nullptr) continue;
    Window* last = StackTop;
    while (!Overlaps(w, last)) last = last->Below;
    uint16_t count = 1;
    for (Window* c = first; c != last; c = c->Above) ++count;
    w->CoverCount = count;
  }
}
