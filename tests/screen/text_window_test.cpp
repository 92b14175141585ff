// Creating and closing windows, writing, styles, the text position, and
// scrolling through the BIOS or cell by cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen_fixture.h"

namespace {

// The interior of a window as its owner sees it, wherever its cells live.
std::vector<Cell> Contents(SimScreen& s, const Window* w) {
  std::vector<Cell> cells;
  for (int r = 0; r < w->Height; ++r) {
    for (int c = 0; c < w->Width; ++c) cells.push_back(ContentOf(s, w, c, r));
  }
  return cells;
}

std::string RowOf(SimScreen& s, const Window* w, int row) {
  std::string text;
  for (int c = 0; c < w->Width; ++c) text += char(CellChar(ContentOf(s, w, c, row)));
  return text;
}

TEST(TextWindowInit, FramedBlankStyleThreeCursorHidden) {
  SimScreen s;
  TextWindow t{};
  WindowSpec spec = Spec(5, 3, 20, 17, 4, "COM4");
  ASSERT_TRUE(t.Init(spec));
  EXPECT_EQ(t.Width, 20);
  EXPECT_EQ(t.Height, 17);
  EXPECT_EQ(t.Col, 1);
  EXPECT_EQ(t.Row, 1);
  EXPECT_EQ(t.Attr, 0x1E);
  EXPECT_EQ(t.Win->Flags, Window::Framed);
  EXPECT_EQ(t.GetX(), 5);
  EXPECT_EQ(t.GetY(), 3);
  EXPECT_FALSE(t.IsActive());
  for (int r = 1; r < 16; ++r) EXPECT_EQ(s.Text(6, r + 4, 18), std::string(18, ' '));
  EXPECT_EQ(s.At(6, 5), MakeCell(' ', ColourScheme.FillAttr));
  EXPECT_FALSE(s.CursorShown());
  t.Done();
  EXPECT_EQ(s.machine.HeapInUse(), 0u);
}

TEST(TextWindowInit, PullsTheWindowInsideAndWritesTheSpecBack) {
  struct Case {
    sim::Adapter adapter;
    uint8_t displayType;
    uint8_t x, y, width, height;
    uint8_t wantX, wantY;
  } cases[] = {
      {sim::Adapter::Vga, DisplayCga, 70, 0, 20, 17, 60, 0},  // ends at the last column
      {sim::Adapter::Vga, DisplayCga, 60, 0, 20, 17, 60, 0},  // already ends there
      {sim::Adapter::Vga, DisplayCga, 0, 17, 20, 17, 0, 6},   // 23 desktop rows on 25
      {sim::Adapter::Vga, DisplayEga, 0, 17, 20, 17, 0, 17},  // fits among 48
      {sim::Adapter::Vga, DisplayEga, 255, 255, 80, 48, 0, 0},
  };
  for (const Case& c : cases) {
    SimScreen s(c.adapter, c.displayType);
    TextWindow t{};
    WindowSpec spec = Spec(c.x, c.y, c.width, c.height, 1);
    ASSERT_TRUE(t.Init(spec));
    EXPECT_EQ(spec.X, c.wantX);
    EXPECT_EQ(spec.Y, c.wantY);
    EXPECT_EQ(t.GetX(), c.wantX);
    EXPECT_EQ(t.GetY(), c.wantY);
    t.Done();
  }
}

TEST(TextWindowInit, RefusedSizesLeaveScreenAndHeapUntouched) {
  struct Case {
    bool framed;
    uint8_t width, height;
    bool ok;
  } cases[] = {
      {true, 2, 10, false},
      {true, 10, 2, false},
      {true, 3, 3, true},
      {false, 0, 5, false},
      {false, 5, 0, false},
      {false, 1, 1, true},
      // Larger than the desktop: no place on the screen could hold it.
      {false, 81, 5, false},
      {false, 5, 24, false},
      {false, 80, 23, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.framed << " " << int(c.width) << "x" << int(c.height));
    SimScreen s;
    const std::vector<Cell> before = Snapshot(s);
    TextWindow t{};
    WindowSpec spec = Spec(0, 0, c.width, c.height, 1);
    EXPECT_EQ(c.framed ? t.Init(spec) : t.InitBare(spec), c.ok);
    if (c.ok) {
      t.Done();
    } else {
      EXPECT_EQ(WindowCount, 0);
    }
    EXPECT_EQ(Snapshot(s), before);
    EXPECT_EQ(s.machine.HeapInUse(), 0u);
  }
}

TEST(TextWindowInit, ActivationPicksTheLowerWindowOfTheNumber) {
  SimScreen s;
  TextWindow first{}, second{};
  WindowSpec a = Spec(0, 0, 10, 5, 3), b = Spec(30, 0, 10, 5, 3, "", 0, false, true);
  ASSERT_TRUE(first.Init(a));
  ASSERT_TRUE(second.Init(b));
  EXPECT_TRUE(first.IsActive());
  EXPECT_EQ(StackTop, first.Win);
  EXPECT_EQ(CellChar(s.At(0, 1)), 0xC9);
  EXPECT_EQ(CellChar(s.At(30, 1)), 0xDA);
  // At level bottom: below the other windows of its level.
  TextWindow low{};
  WindowSpec l = Spec(60, 0, 5, 5, 9, "", 0, true);
  ASSERT_TRUE(low.Init(l));
  EXPECT_EQ(StackBottom, low.Win);
}

TEST(TextWindowDone, GivesBackExactlyWhatWasUnder) {
  SimScreen s;
  TextWindow a{}, b{}, c{};
  WindowSpec sa = Spec(0, 0, 20, 8, 1, "A"), sb = Spec(10, 4, 20, 8, 2, "B", 0, false, true),
             sc = Spec(5, 2, 30, 10, 3, "C");
  ASSERT_TRUE(a.Init(sa));
  a.WriteAt(1, 5, "under b");
  const std::vector<Cell> withA = Snapshot(s);
  ASSERT_TRUE(b.Init(sb));
  b.ShowCursor(true);
  b.WriteAt(1, 1, "middle");
  ASSERT_TRUE(c.Init(sc));
  c.WriteAt(1, 1, "top");
  a.WriteAt(1, 6, "covered twice");  // lives in b's save buffer
  c.Done();
  b.Done();
  EXPECT_EQ(ActiveWindow, nullptr);
  EXPECT_FALSE(s.CursorShown());
  EXPECT_EQ(s.Text(1, 7, 13), "covered twice");
  a.WriteAt(1, 6, "             ");
  EXPECT_EQ(Snapshot(s), withA);
  a.Done();
  EXPECT_EQ(s.machine.HeapInUse(), 0u);
  EXPECT_EQ(WindowCount, 0);
}

TEST(TextWindowWrite, ClippedToTheInterior) {
  SimScreen s;
  TextWindow t{};
  WindowSpec spec = Spec(0, 0, 10, 5, 1);
  ASSERT_TRUE(t.Init(spec));
  const std::string top = RowOf(s, t.Win, 0), bottom = RowOf(s, t.Win, 4);
  t.WriteAt(1, 1, "0123456789ABC");  // 8 fit
  t.WriteAt(0, 2, "abc");            // the frame column drops the first
  t.WriteAt(7, 3, "xyz");            // 8 is the last interior column
  t.WriteAt(1, 0, "frame");
  t.WriteAt(1, 4, "frame");
  t.WriteAt(250, 3, "wrapping");  // nothing past column 255 wraps back
  t.WriteAt(3, 3, "");
  t.PutChar(9, 2, '!');
  ShortString s3;
  Assign(s3, "\x82t\xE9");
  t.WriteAt(2, 2, s3);
  EXPECT_EQ(RowOf(s, t.Win, 0), top);
  EXPECT_EQ(RowOf(s, t.Win, 1).substr(1, 8), "01234567");
  EXPECT_EQ(RowOf(s, t.Win, 2).substr(1, 8), "b\x82t\xE9    ");
  EXPECT_EQ(RowOf(s, t.Win, 3).substr(1, 8), "      xy");
  EXPECT_EQ(RowOf(s, t.Win, 4), bottom);
  EXPECT_EQ(CellAttr(s.At(1, 2)), t.Attr);
  // PutCell reaches the frame too, and gives back the old cell.
  EXPECT_EQ(CellChar(t.PutCell(MakeCell('#', 0x70), 0, 0)), 0xDA);
  EXPECT_EQ(s.At(0, 1), MakeCell('#', 0x70));
}

TEST(TextWindowStyle, AttributesOfBothSchemes) {
  struct Case {
    uint8_t style, colour, mono;
  } cases[] = {
      {2, 0x1A, 0x07},  {3, 0x1E, 0x0F}, {4, 0x71, 0x70},
      {12, 0xF1, 0xF0}, {0, 0x11, 0x00}, {7, 0x7E, 0x7F},
  };
  for (bool blackWhite : {false, true}) {
    SimScreen s(sim::Adapter::Vga, DisplayCga, blackWhite);
    TextWindow t{};
    WindowSpec spec = Spec(0, 0, 10, 5, 1);
    ASSERT_TRUE(t.Init(spec));
    for (const Case& c : cases) {
      t.SetStyle(c.style);
      EXPECT_EQ(t.Attr, blackWhite ? c.mono : c.colour) << int(c.style);
    }
  }
}

TEST(TextWindowCursor, PerAxisRangesAndReplacing) {
  SimScreen s;
  TextWindow t{};
  WindowSpec spec = Spec(10, 2, 20, 15, 1, "", 0, false, true);
  ASSERT_TRUE(t.Init(spec));
  t.ShowCursor(true);
  const sim::VideoBios& v = s.machine.Video();
  struct Case {
    uint8_t col, row;
    uint8_t wantCol, wantRow;
  } gotos[] = {
      {4, 3, 4, 3},     {0, 5, 4, 5},  // column 0 is the frame: only the row moves
      {19, 14, 4, 5},                  // both on the frame: nothing moves
      {18, 13, 18, 13},                // the last interior cell
      {1, 200, 1, 13},
  };
  for (const Case& c : gotos) {
    SetCursorPos(0, 0);  // GotoXY places the cursor again even when nothing moves
    t.GotoXY(c.col, c.row);
    EXPECT_EQ(t.Col, c.wantCol);
    EXPECT_EQ(t.Row, c.wantRow);
    EXPECT_EQ(v.CursorColumn(), 10 + c.wantCol);
    EXPECT_EQ(v.CursorRow(), 3 + c.wantRow);
  }
  // SetCursor takes frame cells, refuses each axis outside the window and
  // leaves the text position.
  t.SetCursor(19, 14);
  EXPECT_EQ(v.CursorColumn(), 29);
  EXPECT_EQ(v.CursorRow(), 17);
  t.SetCursor(20, 0);
  EXPECT_EQ(v.CursorColumn(), 29);
  EXPECT_EQ(v.CursorRow(), 3);
  EXPECT_EQ(t.Col, 1);
  t.Clear();
  EXPECT_EQ(t.Col, 1);
  EXPECT_EQ(t.Row, 1);
  EXPECT_EQ(v.CursorColumn(), 11);
  EXPECT_EQ(v.CursorRow(), 4);
}

// A window of 12 x 8 with a letter grid, scrolled once with nothing over
// it (the BIOS does it) and once with a window over part of it (cell by
// cell); both must give the rows shifted as the model says.
TEST(ScrollUp, SameResultThroughTheBiosAndCellByCell) {
  struct Case {
    uint8_t x, y, width, height, lines;
  } cases[] = {
      {1, 1, 10, 6, 1},                    // ScrollText(1)
      {1, 1, 10, 6, 0},                    // 0 clears
      {1, 1, 10, 6, 6},                    // the whole height clears too
      {1, 1, 10, 6, 9},                    // more than the height clears
      {1, 1, 10, 6, 4}, {0, 0, 12, 7, 2},  // reaches the right column: accepted
      {3, 2, 5, 4, 3},  {0, 0, 12, 8, 1},  // reaches the bottom row: refused
      {5, 1, 8, 3, 1},                     // past the right column: refused
      {2, 2, 0, 3, 1},                     // empty: nothing to do
      {2, 2, 3, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.x) << "," << int(c.y) << " " << int(c.width) << "x"
                                    << int(c.height) << " by " << int(c.lines));
    // The model: rows y .. y + height - 1 move up by lines, blanks below.
    std::vector<Cell> grid(12 * 8), want;
    for (int r = 0; r < 8; ++r) {
      for (int col = 0; col < 12; ++col)
        grid[size_t(r * 12 + col)] = MakeCell(uint8_t('a' + r), uint8_t(0x10 + col));
    }
    want = grid;
    const Cell blank = MakeCell(' ', 0x5A);
    const bool valid = c.x + c.width <= 12 && c.y + c.height < 8 && c.width > 0 && c.height > 0;
    if (valid) {
      const int lines = (c.lines == 0 || c.lines > c.height) ? c.height : c.lines;
      for (int r = c.y; r < c.y + c.height; ++r) {
        for (int col = c.x; col < c.x + c.width; ++col) {
          const int from = r + lines;
          want[size_t(r * 12 + col)] =
              from < c.y + c.height ? grid[size_t(from * 12 + col)] : blank;
        }
      }
    }
    for (bool covered : {false, true}) {
      SCOPED_TRACE(covered ? "cell by cell" : "BIOS");
      SimScreen s;
      TextWindow t{}, cover{};
      WindowSpec spec = Spec(30, 5, 12, 8, 1);
      ASSERT_TRUE(t.InitBare(spec));
      for (int r = 0; r < 8; ++r) {
        for (int col = 0; col < 12; ++col)
          t.PutCell(grid[size_t(r * 12 + col)], uint8_t(col), uint8_t(r));
      }
      if (covered) {
        WindowSpec cs = Spec(36, 7, 10, 3, 2);
        ASSERT_TRUE(cover.Init(cs));
        ASSERT_EQ(t.Win->CoverCount, 1);
      }
      const std::vector<Cell> coverBefore = covered ? Contents(s, cover.Win) : std::vector<Cell>{};
      const uint32_t swapsBefore = SwapCellCount;
      t.Scroll(c.x, c.y, c.width, c.height, c.lines, 0x5A);
      EXPECT_EQ(Contents(s, t.Win), want);
      // Uncovered, the BIOS moves the cells; covered, each goes through
      // SwapCell.
      EXPECT_EQ(SwapCellCount != swapsBefore, covered && valid);
      if (covered) {
        EXPECT_EQ(Contents(s, cover.Win), coverBefore);
      }
    }
  }
}

TEST(ScrollUp, ClearingACoveredWindowKeepsTheCoverAndShowsOnRaise) {
  SimScreen s;
  TextWindow t{}, cover{};
  WindowSpec spec = Spec(0, 0, 20, 10, 1), cs = Spec(10, 3, 20, 10, 2, "TOP");
  ASSERT_TRUE(t.Init(spec));
  t.WriteAt(1, 5, "some text to clear");
  ASSERT_TRUE(cover.Init(cs));
  cover.WriteAt(1, 1, "stays");
  const std::vector<Cell> before = Snapshot(s);
  t.SetStyle(kStylePlain);
  t.Clear();
  // The uncovered part of t changed on the screen; the cover did not.
  for (int r = 0; r < 10; ++r) {
    for (int c = 0; c < 20; ++c) {
      EXPECT_EQ(s.At(10 + c, 4 + r), before[size_t((4 + r) * 80 + 10 + c)]);
    }
  }
  t.Raise();
  for (int r = 1; r < 9; ++r) EXPECT_EQ(s.Text(1, r + 1, 18), std::string(18, ' ')) << r;
  EXPECT_EQ(s.At(15, 6), MakeCell(' ', 0x1A));
}

}  // namespace
