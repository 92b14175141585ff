// The stack's links, levels, covers, cell routing, restacking, moving,
// activation, frames and titles, and the hardware cursor.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "screen_fixture.h"

namespace {

Window Rect(int x, int y, int width, int height, int8_t level = 0) {
  Window w{};
  w.X = static_cast<uint8_t>(x);
  w.Y = static_cast<uint8_t>(y);
  w.Width = static_cast<uint8_t>(width);
  w.Height = static_cast<uint8_t>(height);
  w.Level = level;
  return w;
}

TEST(Overlaps, HalfOpenRectanglesWithoutEightBitWrap) {
  struct Case {
    std::array<int, 4> a, b;
    bool overlap;
  } cases[] = {
      {{0, 0, 10, 5}, {10, 0, 5, 5}, false},  // side by side
      {{0, 0, 10, 5}, {0, 5, 10, 5}, false},  // one above the other
      {{0, 0, 10, 5}, {9, 4, 5, 5}, true},    // one shared corner cell
      {{5, 5, 1, 1}, {0, 0, 20, 20}, true},   // inside
      {{0, 0, 1, 1}, {1, 1, 1, 1}, false},    // diagonal neighbours
      // 200 + 100 is 44 in eight bits: a wrapped sum would miss this.
      {{200, 0, 100, 5}, {250, 2, 5, 1}, true},
      {{0, 200, 5, 100}, {2, 250, 1, 5}, true},
  };
  for (const Case& c : cases) {
    Window a = Rect(c.a[0], c.a[1], c.a[2], c.a[3]);
    Window b = Rect(c.b[0], c.b[1], c.b[2], c.b[3]);
    EXPECT_EQ(Overlaps(&a, &b), c.overlap)
        << c.a[0] << "," << c.a[1] << " vs " << c.b[0] << "," << c.b[1];
    EXPECT_EQ(Overlaps(&b, &a), c.overlap);
  }
}

// Plain records linked by hand: the list operations need no screen.
struct Links {
  Links() {
    StackBottom = StackTop = ActiveWindow = nullptr;
    WindowCount = 0;
  }
  std::array<Window, 6> w{};
};

TEST(StackLinks, InsertUnlinkAndLevelSearch) {
  Links l;
  // Levels bottom to top: -1, 0, 0, 1.
  l.w[0].Level = -1;
  l.w[1].Level = 0;
  l.w[2].Level = 0;
  l.w[3].Level = 1;
  InsertAbove(nullptr, &l.w[1]);  // the first window
  InsertAbove(&l.w[1], &l.w[3]);  // on top
  InsertAbove(&l.w[1], &l.w[2]);  // in the middle
  InsertAbove(nullptr, &l.w[0]);  // new bottom
  EXPECT_EQ(WindowCount, 4);
  EXPECT_EQ(StackOrder(), (std::vector<const Window*>{&l.w[0], &l.w[1], &l.w[2], &l.w[3]}));
  EXPECT_EQ(StackBottom->Below, nullptr);
  EXPECT_EQ(StackTop->Above, nullptr);
  for (const Window* w = StackTop; w->Below != nullptr; w = w->Below) EXPECT_EQ(w->Below->Above, w);

  struct Case {
    int8_t level;
    Window* top;    // FindLevelTop
    Window* below;  // FindLevelBelow
  } cases[] = {
      {-2, nullptr, nullptr}, {-1, &l.w[0], nullptr}, {0, &l.w[2], &l.w[0]},
      {1, &l.w[3], &l.w[2]},  {5, &l.w[3], &l.w[3]},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindLevelTop(c.level), c.top) << int(c.level);
    EXPECT_EQ(FindLevelBelow(c.level), c.below) << int(c.level);
  }

  Unlink(&l.w[3]);  // the top
  Unlink(&l.w[0]);  // the bottom
  EXPECT_EQ(StackOrder(), (std::vector<const Window*>{&l.w[1], &l.w[2]}));
  Unlink(&l.w[1]);
  Unlink(&l.w[2]);
  EXPECT_EQ(StackBottom, nullptr);
  EXPECT_EQ(StackTop, nullptr);
  EXPECT_EQ(WindowCount, 0);
}

// Creates bare windows bottom to top from rectangles (x, y, width, height)
// with the given levels, on level tops.
struct Stack {
  explicit Stack(SimScreen&, std::vector<std::array<int, 4>> rects,
                 std::vector<int8_t> levels = {}) {
    t.resize(rects.size());
    for (size_t i = 0; i < rects.size(); ++i) {
      const auto& r = rects[i];
      WindowSpec spec = Spec(uint8_t(r[0]), uint8_t(r[1]), uint8_t(r[2]), uint8_t(r[3]),
                             uint8_t(i + 1), "", levels.empty() ? 0 : levels[i]);
      EXPECT_TRUE(t[i].InitBare(spec));
    }
  }
  Window* operator[](size_t i) { return t[i].Win; }
  std::vector<TextWindow> t;
};

TEST(Covers, FirstCoverAndCountOfTheLowestWindow) {
  struct Case {
    const char* name;
    std::vector<std::array<int, 4>> rects;  // bottom first
    int firstCover;                         // index, -1 = none
    int count;
  } cases[] = {
      {"alone", {{0, 0, 10, 5}}, -1, 0},
      {"A meets C only", {{0, 0, 10, 5}, {20, 0, 5, 5}, {5, 2, 10, 5}}, 2, 1},
      {"A meets B and C", {{0, 0, 10, 5}, {8, 0, 5, 5}, {5, 2, 10, 5}}, 1, 2},
      // The run goes from the first to the last intersecting window and
      // counts a window between them that does not intersect.
      {"A meets B and D",
       {{0, 0, 10, 5}, {8, 0, 5, 5}, {30, 0, 5, 5}, {0, 4, 3, 3}, {50, 0, 5, 5}},
       1,
       3},
      {"nothing above meets A", {{0, 0, 10, 5}, {10, 0, 5, 5}, {0, 5, 10, 5}}, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimScreen s;
    Stack st(s, c.rects);
    EXPECT_EQ(st[0]->FirstCover, c.firstCover < 0 ? nullptr : st[size_t(c.firstCover)]);
    EXPECT_EQ(st[0]->CoverCount, c.count);
    EXPECT_EQ(StackTop->CoverCount, 0);
    EXPECT_EQ(StackTop->FirstCover, nullptr);
  }
}

TEST(SwapCell, RoutesToTheScreenOrTheCoveringSaveBuffer) {
  SimScreen s;
  Stack st(s, {{0, 0, 10, 5}, {5, 2, 10, 5}});
  const Cell x = MakeCell('X', 0x4F);
  // Uncovered: straight onto the screen (desktop row 0 is screen row 1),
  // and the old cell comes back.
  EXPECT_EQ(SwapCell(st[0], x, 1, 0), MakeCell(' ', ColourScheme.FillAttr));
  EXPECT_EQ(s.At(1, 1), x);
  // Covered: the screen keeps showing the upper window; the cell waits in
  // its save buffer and shows once the lower window is raised.
  const std::vector<Cell> before = Snapshot(s);
  SwapCell(st[0], x, 6, 3);
  EXPECT_EQ(Snapshot(s), before);
  EXPECT_EQ(st[1]->SaveBuffer[1 * 10 + 1], x);
  RaiseToLevelTop(st[0]);
  EXPECT_EQ(s.At(6, 4), x);
  // Outside the window: nothing is written anywhere.
  const std::vector<Cell> raised = Snapshot(s);
  SwapCell(st[0], x, 10, 0);
  SwapCell(st[0], x, 0, 5);
  EXPECT_EQ(Snapshot(s), raised);
  for (auto& t : st.t) t.Done();
}

// A stack of small windows named by letters, bottom first, for restacking.
struct Named {
  Named(SimScreen& s, const std::string& names, std::vector<int8_t> levels) {
    std::vector<std::array<int, 4>> rects;
    for (size_t i = 0; i < names.size(); ++i)
      rects.push_back({int(i), 0, 3, 2});  // each meets the next
    stack = std::make_unique<Stack>(s, rects, levels);
    for (size_t i = 0; i < names.size(); ++i) byName[names[i]] = (*stack)[i];
  }
  std::string Order() {
    std::string o;
    for (const Window* w : StackOrder()) {
      for (auto& [name, win] : byName) {
        if (win == w) o += name;
      }
    }
    return o;
  }
  std::unique_ptr<Stack> stack;
  std::map<char, Window*> byName;
};

TEST(Restack, TargetsAndRequestsThatChangeNothing) {
  struct Case {
    const char* what;
    std::string names;
    std::vector<int8_t> levels;
    void (*op)(Window*);
    char window;
    std::string after;
  } cases[] = {
      {"raise one", "ABC", {0, 0, 0}, RaiseOne, 'A', "BAC"},
      {"raise one on the top", "ABC", {0, 0, 0}, RaiseOne, 'C', "ABC"},
      {"raise one under a higher level", "ABC", {0, 0, 1}, RaiseOne, 'B', "ABC"},
      {"lower one", "ABC", {0, 0, 0}, LowerOne, 'C', "ACB"},
      {"lower one to the bottom", "ABC", {0, 0, 0}, LowerOne, 'B', "BAC"},
      {"lower one on the bottom", "ABC", {0, 0, 0}, LowerOne, 'A', "ABC"},
      {"lower one over a lower level", "ABC", {-1, 0, 0}, LowerOne, 'B', "ABC"},
      {"raise to level top under a higher level",
       "ABCD",
       {0, 0, 0, 1},
       RaiseToLevelTop,
       'A',
       "BCAD"},
      {"raise to level top on its level top", "ABCD", {0, 0, 0, 1}, RaiseToLevelTop, 'C', "ABCD"},
      {"lower to level bottom over a lower level",
       "ABCD",
       {-1, 0, 0, 0},
       LowerToLevelBottom,
       'D',
       "ADBC"},
      {"lower to level bottom on its level bottom",
       "ABCD",
       {-1, 0, 0, 0},
       LowerToLevelBottom,
       'B',
       "ABCD"},
      {"lower to level bottom to the stack bottom",
       "ABC",
       {0, 0, 0},
       LowerToLevelBottom,
       'C',
       "CAB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimScreen s;
    Named n(s, c.names, c.levels);
    c.op(n.byName[c.window]);
    EXPECT_EQ(n.Order(), c.after);
    EXPECT_EQ(StackBottom->Below, nullptr);
    EXPECT_EQ(StackTop->Above, nullptr);
    EXPECT_EQ(WindowCount, c.names.size());
  }
}

TEST(MoveWindow, EdgesAndARoundTripLeaveEverythingIntact) {
  SimScreen s;
  Stack st(s, {{10, 3, 12, 6}, {14, 5, 20, 8}, {30, 2, 10, 10}});
  for (int i = 0; i < 3; ++i) {
    for (int c = 0; c < st[i]->Width; ++c)
      SwapCell(st[i], MakeCell(uint8_t('a' + c), uint8_t(0x10 + i)), uint8_t(c), 1);
  }
  Window* mid = st[1];
  const std::vector<Cell> before = Snapshot(s);
  for (int x = 15; x <= 60; ++x) MoveWindow(mid, uint8_t(x), 5);  // 60 + 20 = 80: accepted
  EXPECT_EQ(mid->X, 60);
  MoveWindow(mid, 61, 5);  // one column further: ignored
  EXPECT_EQ(mid->X, 60);
  MoveWindow(mid, 60, 15);  // 15 + 8 = 23 desktop rows: accepted
  EXPECT_EQ(mid->Y, 15);
  MoveWindow(mid, 60, 16);
  EXPECT_EQ(mid->Y, 15);
  MoveWindow(mid, 60, 5);
  for (int x = 59; x >= 14; --x) MoveWindow(mid, uint8_t(x), 5);
  EXPECT_EQ(Snapshot(s), before);
}

TEST(HexDigit, DigitsLettersAndNone) {
  const std::pair<int, int> cases[] = {{0, '0'},  {9, '9'},  {10, 'A'},
                                       {15, 'F'}, {16, 'G'}, {255, 0}};
  for (auto [v, ch] : cases) EXPECT_EQ(HexDigit(uint8_t(v)), ch) << v;
}

std::string Repeat(int n, char c) { return std::string(size_t(n), c); }

TEST(DrawTitle, CutCentredAndDigitOnly) {
  const char h = char(0xC4), tl = char(0xDA), tr = char(0xBF), dot = char(0xF9);
  struct Case {
    uint8_t width;
    const char* title;
    uint8_t number;
    std::string top;
  } cases[] = {
      {40, "SUPERVISEUR", 0, tl + Repeat(11, h) + " SUPERVISEUR " + dot + "0" + Repeat(12, h) + tr},
      {20, "COM1", 1, tl + Repeat(5, h) + " COM1 " + dot + "1" + Repeat(5, h) + tr},
      // 16 characters in 20 columns: 14 show.
      {20, "ABCDEFGHIJKLMNOP", 16, tl + std::string(" ABCDEFGHIJKLMN ") + dot + "G" + tr},
      {7, "COM12", 12, tl + std::string(" C ") + dot + "C" + tr},
      {6, "COM1", 1, tl + Repeat(2, h) + "1" + Repeat(1, h) + tr},
      {20, "", 3, tl + Repeat(9, h) + "3" + Repeat(8, h) + tr},
      {20, "", 255, tl + Repeat(9, h) + std::string(1, '\0') + Repeat(8, h) + tr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    SimScreen s;
    TextWindow t{};
    WindowSpec spec = Spec(0, 0, c.width, 5, c.number, c.title);
    ASSERT_TRUE(t.Init(spec));
    EXPECT_EQ(s.Text(0, 1, c.width), c.top);
    // Title and digit in TitleAttr, the bullet and the lines in FrameAttr.
    for (int col = 0; col < c.width; ++col) {
      const uint8_t ch = uint8_t(c.top[size_t(col)]);
      const bool frame =
          ch == uint8_t(h) || ch == uint8_t(tl) || ch == uint8_t(tr) || ch == uint8_t(dot);
      EXPECT_EQ(CellAttr(s.At(col, 1)), frame ? ColourScheme.FrameAttr : ColourScheme.TitleAttr)
          << col;
    }
  }
}

TEST(DrawBorder, DoubleFrameOnlyOnTheActiveWindow) {
  SimScreen s;
  TextWindow a{}, b{};
  WindowSpec sa = Spec(0, 0, 6, 4, 1), sb = Spec(20, 0, 6, 4, 2);
  ASSERT_TRUE(a.Init(sa));
  ASSERT_TRUE(b.Init(sb));
  auto frame = [&](int x) {
    return s.Text(x, 1, 6) + "|" + s.Text(x, 2, 6) + "|" + s.Text(x, 4, 6);
  };
  const std::string single =
      "\xDA\xC4\xC4"
      "1\xC4\xBF|\xB3    \xB3|\xC0\xC4\xC4\xC4\xC4\xD9";
  const std::string dbl =
      "\xC9\xCD\xCD"
      "1\xCD\xBB|\xBA    \xBA|\xC8\xCD\xCD\xCD\xCD\xBC";
  EXPECT_EQ(frame(0), single);
  EXPECT_TRUE(ActivateNumber(1));
  EXPECT_EQ(frame(0), dbl);
  EXPECT_TRUE(ActivateNumber(2));
  EXPECT_EQ(frame(0), single);
  DeactivateWindow();
  EXPECT_EQ(ActiveWindow, nullptr);
  EXPECT_EQ(frame(20).substr(0, 1), "\xDA");
  // An unframed window gets no border drawn into it.
  TextWindow bare{};
  WindowSpec sc = Spec(40, 0, 6, 4, 3);
  ASSERT_TRUE(bare.InitBare(sc));
  DrawBorder(bare.Win);
  EXPECT_EQ(s.Text(40, 1, 6), "      ");
}

TEST(ActivateNumber, RaisesTheLowestWithTheNumberOrRefuses) {
  SimScreen s;
  TextWindow a{}, b{}, c{};
  WindowSpec sa = Spec(0, 0, 10, 6, 1), sb = Spec(4, 2, 10, 6, 2), sc = Spec(40, 0, 10, 6, 1);
  ASSERT_TRUE(a.Init(sa));
  ASSERT_TRUE(b.Init(sb));
  ASSERT_TRUE(c.Init(sc));
  // Two windows numbered 1: the lower one, covered by b, comes up.
  EXPECT_TRUE(ActivateNumber(1));
  EXPECT_EQ(ActiveWindow, a.Win);
  EXPECT_EQ(StackTop, a.Win);
  EXPECT_EQ(CellChar(s.At(9, 6)), 0xBC);  // a's double corner now over b
  EXPECT_TRUE(b.Activate());
  EXPECT_FALSE(a.IsActive());
  EXPECT_EQ(CellChar(s.At(0, 1)), 0xDA);  // a single again
  for (uint8_t n : {uint8_t(255), uint8_t(7)}) {
    EXPECT_FALSE(ActivateNumber(n));
    EXPECT_EQ(ActiveWindow, b.Win);
  }
}

TEST(Cursor, ShownOnlyAtAVisibleCellOfTheActiveWindow) {
  SimScreen s;
  TextWindow a{}, other{}, high{};
  WindowSpec sa = Spec(0, 0, 10, 6, 1, "", 0, false, true);
  ASSERT_TRUE(a.Init(sa));
  a.ShowCursor(true);
  a.GotoXY(3, 2);
  EXPECT_TRUE(s.CursorShown());
  EXPECT_EQ(s.machine.Video().CursorColumn(), 3);
  EXPECT_EQ(s.machine.Video().CursorRow(), 3);

  // Operations on an inactive window leave the cursor alone.
  WindowSpec so = Spec(40, 5, 10, 6, 2);
  ASSERT_TRUE(other.Init(so));
  other.ShowCursor(true);
  other.GotoXY(4, 4);
  other.Clear();
  MoveWindow(other.Win, 41, 6);
  LowerOne(other.Win);
  EXPECT_TRUE(s.CursorShown());
  EXPECT_EQ(s.machine.Video().CursorColumn(), 3);
  EXPECT_EQ(s.machine.Video().CursorRow(), 3);

  // A window of a higher level over the cursor cell hides it; moving the
  // active window so that the cell comes free shows it at once.
  WindowSpec sh = Spec(2, 1, 5, 3, 3, "", 1);
  ASSERT_TRUE(high.Init(sh));
  EXPECT_FALSE(s.CursorShown());
  MoveWindow(a.Win, 10, 0);
  EXPECT_TRUE(s.CursorShown());
  EXPECT_EQ(s.machine.Video().CursorColumn(), 13);
  MoveWindow(a.Win, 0, 0);
  EXPECT_FALSE(s.CursorShown());
  // Closing the covering window gives it back.
  high.Done();
  EXPECT_TRUE(s.CursorShown());
  // An inactive window raised over the cell hides it too.
  MoveWindow(other.Win, 1, 1);
  EXPECT_TRUE(s.CursorShown());  // still below a
  other.Raise();
  EXPECT_FALSE(s.CursorShown());
  // The frame cell is a cursor cell too; hiding on request.
  a.Raise();
  a.SetCursor(0, 0);
  EXPECT_TRUE(s.CursorShown());
  EXPECT_EQ(s.machine.Video().CursorColumn(), 0);
  EXPECT_EQ(s.machine.Video().CursorRow(), 1);
  a.ShowCursor(false);
  EXPECT_FALSE(s.CursorShown());
  a.ShowCursor(true);
  a.Done();
  EXPECT_EQ(ActiveWindow, nullptr);
  EXPECT_FALSE(s.CursorShown());
  other.Done();
}

TEST(Cost, AnOperationExchangesOnlyItsWindowsCells) {
  // A 20 x 17 window among 16 others: a move and a raise each exchange
  // the window's cells twice (off, on); activation adds the two borders.
  SimScreen s(sim::Adapter::Vga, DisplayEga);  // 50 rows: room for all
  std::vector<TextWindow> others(16);
  for (int i = 0; i < 16; ++i) {
    WindowSpec spec =
        Spec(uint8_t((i % 4) * 19), uint8_t((i / 4) * 10), 20, 17, uint8_t(i + 1), "COM");
    ASSERT_TRUE(others[size_t(i)].Init(spec));
  }
  TextWindow t{};
  WindowSpec spec = Spec(10, 5, 20, 17, 0, "SUPERVISEUR");
  ASSERT_TRUE(t.Init(spec));
  const uint32_t cells = 20 * 17;
  const uint64_t seamBefore = s.machine.SeamCallCount();
  uint32_t before = SwapCellCount;
  MoveWindow(t.Win, 11, 5);
  EXPECT_EQ(SwapCellCount - before, 2 * cells);
  // Each screen cell costs a read and a write: far from a repaint of the
  // 4000 cells of the screen, plus a few cursor calls.
  EXPECT_LE(s.machine.SeamCallCount() - seamBefore, 4 * cells + 8);
  LowerToLevelBottom(t.Win);
  before = SwapCellCount;
  t.Raise();
  EXPECT_EQ(SwapCellCount - before, 2 * cells);
  ASSERT_TRUE(ActivateNumber(5));
  LowerToLevelBottom(t.Win);
  before = SwapCellCount;
  EXPECT_TRUE(t.Activate());
  // Window 5's single border (frame and the 7 cells of " COM ∙5"), the
  // raise, and the double border (frame and " SUPERVISEUR ∙0").
  const uint32_t frame = 2 * (20 + 17) - 4;
  EXPECT_EQ(SwapCellCount - before, (frame + 7) + 2 * cells + (frame + 15));
}

}  // namespace
