// Display type choice, modes, rows, colour schemes, the desktop, the cursor
// shapes and the mode given back at the end.
#include <gtest/gtest.h>

#include <cstring>

#include "screen_fixture.h"

namespace {

struct VideoCase {
  const char* name;
  sim::Adapter adapter;
  uint8_t displayType;
  bool blackWhite;
  uint8_t chosenType;
  uint8_t mode;
  uint16_t segment;
  uint16_t rows;
  bool colourScheme;
  uint8_t blockEnd;
};

const VideoCase kVideoCases[] = {
    // The MDA's equipment word says 80 x 25 monochrome.
    {"auto on MDA", sim::Adapter::Mda, 0, false, DisplayMda, 7, 0xB000, 25, false, 0x0D},
    {"auto on VGA", sim::Adapter::Vga, 0, false, DisplayCga, 3, 0xB800, 25, true, 0x07},
    {"type above 3 is auto", sim::Adapter::Cga, 7, false, DisplayCga, 3, 0xB800, 25, true, 0x07},
    {"CGA black and white", sim::Adapter::Cga, DisplayCga, true, DisplayCga, 3, 0xB800, 25, false,
     0x07},
    {"EGA setting on a VGA", sim::Adapter::Vga, DisplayEga, false, DisplayEga, 3, 0xB800, 50, true,
     0x07},
    {"EGA setting on an EGA", sim::Adapter::Ega, DisplayEga, false, DisplayEga, 3, 0xB800, 43, true,
     0x07},
    {"EGA black and white", sim::Adapter::Ega, DisplayEga, true, DisplayEga, 3, 0xB800, 43, false,
     0x07},
    // A user's choice that does not match the card is used all the same.
    {"MDA setting on a VGA", sim::Adapter::Vga, DisplayMda, false, DisplayMda, 7, 0xB000, 25, false,
     0x0D},
};

TEST(InitVideo, ChoosesTypeModeRowsSegmentAndScheme) {
  for (const VideoCase& c : kVideoCases) {
    SCOPED_TRACE(c.name);
    SimScreen s(c.adapter, c.displayType, c.blackWhite);
    const sim::VideoBios& v = s.machine.Video();
    EXPECT_EQ(Settings.DisplayType, c.chosenType);
    EXPECT_EQ(v.Mode(), c.mode);
    EXPECT_EQ(v.Segment(), c.segment);
    EXPECT_EQ(VideoSegment, c.segment);
    EXPECT_EQ(v.Rows(), c.rows);
    EXPECT_EQ(ScreenRows, c.rows);
    EXPECT_EQ(ScreenColumns, 80);
    const ColourSchemeRecord& want = c.colourScheme ? ColourDisplayScheme : MonochromeScheme;
    EXPECT_EQ(0, memcmp(&ColourScheme, &want, sizeof want));
    // Start-up leaves a hidden full block: start line 0, end line the
    // cell's last.
    EXPECT_EQ(v.CursorStart() & 0x1F, 0);
    EXPECT_EQ(v.CursorEnd(), c.blockEnd);
    EXPECT_FALSE(v.CursorVisible());
  }
}

TEST(InitVideo, SchemesHoldTheirAttributes) {
  // BarAttr, DesktopAttr, DesktopChar, FrameAttr, FillAttr, TitleAttr,
  // TextColour[0..3], TextBackground, HighlightBackground.
  const uint8_t mono[] = {0x70, 0x07, 0xB0, 0x0F, 0x07, 0x70, 0x00, 0x08, 0x07, 0x0F, 0x00, 0x70};
  const uint8_t colour[] = {0x70, 0x31, 0xB0, 0x1F, 0x1E, 0x4E, 0x01, 0x03, 0x0A, 0x0E, 0x10, 0x70};
  static_assert(sizeof(ColourSchemeRecord) == sizeof mono);
  EXPECT_EQ(0, memcmp(&MonochromeScheme, mono, sizeof mono));
  EXPECT_EQ(0, memcmp(&ColourDisplayScheme, colour, sizeof colour));
}

TEST(DrawDesktop, BarsAndPatternCellByCell) {
  const std::pair<sim::Adapter, uint8_t> setups[] = {{sim::Adapter::Cga, DisplayCga},
                                                     {sim::Adapter::Ega, DisplayEga},
                                                     {sim::Adapter::Vga, DisplayEga},
                                                     {sim::Adapter::Mda, DisplayMda}};
  for (auto [adapter, displayType] : setups) {
    SimScreen s(adapter, displayType);
    SCOPED_TRACE(ScreenRows);
    const Cell bar = MakeCell(' ', 0x70);
    const Cell desk = MakeCell(0xB0, ColourScheme.DesktopAttr);
    for (int r = 0; r < ScreenRows; ++r) {
      for (int c = 0; c < 80; ++c) {
        const bool isBar = r == 0 || r == ScreenRows - 1;
        ASSERT_EQ(s.At(c, r), isBar ? bar : desk) << "column " << c << " row " << r;
      }
    }
  }
}

TEST(Cursor, OffAndOnKeepTheShapeAndBlockKeepsTheState) {
  SimScreen s;  // start-up made it a hidden block
  const sim::VideoBios& v = s.machine.Video();
  CursorOn();
  EXPECT_TRUE(v.CursorVisible());
  EXPECT_EQ(v.CursorStart(), 0x00);
  EXPECT_EQ(v.CursorEnd(), 0x07);
  // A shape with bit 6 set: CursorOff clears it along with setting bit 5.
  Platform::BiosSetCursorShape(0x46, 0x07);
  CursorOff();
  EXPECT_EQ(v.CursorStart(), 0x26);
  EXPECT_FALSE(v.CursorVisible());
  SetBlockCursor();
  EXPECT_EQ(v.CursorStart(), 0x20);
  EXPECT_FALSE(v.CursorVisible());
  CursorOn();
  EXPECT_EQ(v.CursorStart(), 0x00);
  EXPECT_EQ(v.CursorEnd(), 0x07);
  SetCursorPos(79, 24);
  EXPECT_EQ(v.CursorColumn(), 79);
  EXPECT_EQ(v.CursorRow(), 24);
}

TEST(RestoreVideoMode, SetsTheStartModeAgain) {
  struct Case {
    sim::Adapter adapter;
    uint8_t startMode;
    uint8_t displayType;
  } cases[] = {
      {sim::Adapter::Vga, 3, DisplayMda},  // mode 7 in between
      {sim::Adapter::Vga, 3, DisplayEga},  // 50 rows in between
      {sim::Adapter::Vga, 7, DisplayCga},  // mode 3 in between
  };
  for (const Case& c : cases) {
    sim::Machine m(WithAdapter(c.adapter));
    m.Video().SetStartMode(c.startMode);
    Settings.DisplayType = c.displayType;
    Settings.BlackWhite = false;
    InitVideo();
    EXPECT_EQ(StartMode, c.startMode);
    RestoreVideoMode();
    EXPECT_EQ(m.Video().Mode(), c.startMode);
    EXPECT_EQ(m.Video().Rows(), 25);
  }
}

}  // namespace
