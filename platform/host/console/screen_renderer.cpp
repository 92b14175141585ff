#include "platform/host/console/screen_renderer.h"

#include <algorithm>

#include "platform/host/console/cp437.h"

namespace host {

namespace {

// PC colour number (bit 0 blue, 1 green, 2 red) to ANSI (bit 0 red, 2 blue).
int AnsiColour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

void MoveTo(std::string& out, int row, int column) {
  out += "\x1b[";
  AppendNumber(out, row + 1);
  out += ';';
  AppendNumber(out, column + 1);
  out += 'H';
}

// The rows of the window framed in double lines (the active one: the window
// stack draws the active window's frame double and the others single).
bool FindActiveWindow(const ScreenImage& image, int& top, int& bottom) {
  for (int r = 0; r + 1 < image.rows; ++r) {
    for (int c = 0; c + 1 < ScreenImage::kColumns; ++c) {
      if ((image.Cell(c, r) & 0xFF) != 0xC9 || (image.Cell(c + 1, r) & 0xFF) != 0xCD) continue;
      for (int b = r + 1; b < image.rows; ++b) {
        const int ch = image.Cell(c, b) & 0xFF;
        if (ch == 0xC8) {
          top = r;
          bottom = b;
          return true;
        }
        if (ch != 0xBA) break;
      }
    }
  }
  return false;
}

// The terminal's row shows these cells already: most rows of a frame do,
// and one pass over the row without a branch per cell says so.
bool RowShown(const uint16_t* cells, const uint32_t* shadow) {
  uint32_t differs = 0;
  for (int c = 0; c < ScreenImage::kColumns; ++c) differs |= shadow[c] ^ cells[c];
  return differs == 0;
}

}  // namespace

std::string AttributeSgr(uint8_t a, bool monochrome) {
  std::string s = "0;";
  if (monochrome) {
    // The MDA decodes: 00h and 08h nothing shown, 70h reverse, foreground 1
    // underline, anything else normal; bit 3 bright, bit 7 blink.
    const bool bright = (a & 0x08) != 0;
    switch (a & 0x77) {
      case 0x00:
        s += "30;40";
        break;
      case 0x70:
        s += bright ? "90;47" : "30;47";
        break;
      case 0x01:
        s += bright ? "97;40;4" : "37;40;4";
        break;
      default:
        s += bright ? "97;40" : "37;40";
        break;
    }
  } else {
    const int fg = a & 0x0F;
    AppendNumber(s, ((fg & 8) ? 90 : 30) + AnsiColour(fg & 7));
    s += ';';
    AppendNumber(s, 40 + AnsiColour((a >> 4) & 7));
  }
  if (a & 0x80) s += ";5";
  return s;
}

PlainAttribute WithoutColour(uint8_t a, bool monochrome) {
  PlainAttribute p;
  p.blink = (a & 0x80) != 0;
  if (monochrome) {
    switch (a & 0x77) {
      case 0x00:
        p.invisible = true;
        break;
      case 0x70:
        p.reverse = true;
        break;
      case 0x01:
        p.underline = true;
        break;
      default:
        break;
    }
    p.bold = (a & 0x08) != 0 && !p.invisible;
    return p;
  }
  const int fg = a & 0x0F, bg = (a >> 4) & 7;
  p.invisible = fg == bg;
  p.reverse = bg != 0 && bg != 1;
  // Dark grey is the dim end of the bright half: drawn plain.
  p.bold = (fg & 8) != 0 && (fg & 7) != 0;
  return p;
}

std::string ScreenRenderer::Sgr(uint8_t attribute, bool monochrome) const {
  if (look_.colour) return AttributeSgr(attribute, monochrome);
  const PlainAttribute p = WithoutColour(attribute, monochrome);
  std::string s = "0";
  if (p.bold && look_.bold) s += ";1";
  if (p.underline && look_.underline) s += ";4";
  if (p.blink && look_.blink) s += ";5";
  if (p.reverse && look_.reverse) s += ";7";
  return s;
}

void ScreenRenderer::AppendCell(std::string& out, uint16_t cell, bool monochrome) {
  uint8_t ch = cell & 0xFF;
  if (!look_.colour && WithoutColour(static_cast<uint8_t>(cell >> 8), monochrome).invisible)
    ch = ' ';
  const TerminalLook::Glyph& g = look_.glyphs[ch];
  if (g.lineDrawing != inLineDrawing_) {
    out += g.lineDrawing ? look_.enterLineDrawing : look_.exitLineDrawing;
    inLineDrawing_ = g.lineDrawing;
  }
  out += g.bytes;
}

void ScreenRenderer::SetTerminalSize(int columns, int rows) {
  termColumns_ = std::max(columns, 1);
  termRows_ = std::max(rows, 1);
  full_ = true;
}

void ScreenRenderer::ChooseTop(const ScreenImage& image) {
  const int maxTop = std::max(0, image.rows - termRows_);
  if (maxTop == 0) {
    top_ = 0;
    return;
  }
  // The top bar never holds anything: start below it when rows are short.
  int top = std::clamp(top_, 0, maxTop);
  if (full_) top = std::min(1, maxTop);
  int windowTop, windowBottom;
  if (FindActiveWindow(image, windowTop, windowBottom)) {
    if (windowTop < top || windowBottom - windowTop + 1 > termRows_) top = windowTop;
    if (windowBottom >= top + termRows_ && windowBottom - windowTop + 1 <= termRows_) {
      top = windowBottom - termRows_ + 1;
    }
  }
  if (image.cursorVisible) {
    if (image.cursorRow < top) top = image.cursorRow;
    if (image.cursorRow >= top + termRows_) top = image.cursorRow - termRows_ + 1;
  }
  top = std::clamp(top, 0, maxTop);
  if (top != top_) full_ = true;
  top_ = top;
}

void ScreenRenderer::Notice(std::string& out) {
  out += "\x1b[0m\x1b[2J\x1b[H";
  out += "Korvalis needs a terminal of at least 80 columns; this one has ";
  AppendNumber(out, termColumns_);
  out += ".";
  cursorShown_ = -1;
  sgrAttr_ = -1;
}

std::string ScreenRenderer::Render(const ScreenImage& image, Nanoseconds now) {
  std::string out;
  if (termColumns_ < ScreenImage::kColumns) {
    if (full_ || !noticeShown_) {
      Notice(out);
      noticeShown_ = true;
      full_ = false;
    }
  } else {
    if (image.rows != imageRows_) full_ = true;
    imageRows_ = image.rows;
    ChooseTop(image);
    const int shownRows = std::min(termRows_, image.rows - top_);
    const bool redrawing = full_ || noticeShown_;
    if (redrawing) {
      out += "\x1b[0m\x1b[2J";
      out += look_.enableLineDrawing;
      sgrAttr_ = -1;
      shadow_.assign(static_cast<size_t>(shownRows) * ScreenImage::kColumns, kUnknown);
      full_ = false;
      noticeShown_ = false;
      cursorAtRow_ = -1;
    }
    int atRow = -1, atColumn = -1;  // where the terminal's cursor is, -1 unknown
    // The terminal keeps its colours from one frame to the next, so they
    // are only set again where a cell needs others.
    int& sgrAttr = sgrAttr_;
    // A frame goes out in one write, which terminals draw at once: hiding
    // the cursor meanwhile only matters for the long writes of a redraw.
    bool cursorDealtWith = !redrawing;
    for (int r = 0; r < shownRows; ++r) {
      if (RowShown(&image.cells[static_cast<size_t>(top_ + r) * ScreenImage::kColumns],
                   &shadow_[static_cast<size_t>(r) * ScreenImage::kColumns]))
        continue;
      for (int c = 0; c < ScreenImage::kColumns; ++c) {
        const uint16_t cell = image.Cell(c, top_ + r);
        uint32_t& seen = shadow_[static_cast<size_t>(r) * ScreenImage::kColumns + c];
        if (seen == cell) continue;
        if (!cursorDealtWith && cursorShown_ != 0) {
          out += "\x1b[?25l";  // no cursor flying about while cells change
          cursorDealtWith = true;
          cursorShown_ = 0;
        }
        const int attr = cell >> 8;
        // A short gap of unchanged cells in the current colours costs less
        // written over than jumped.
        if (atRow == r && atColumn >= 0 && atColumn < c && c - atColumn <= 3) {
          bool sameColours = true;
          for (int g = atColumn; g < c; ++g)
            sameColours &= (image.Cell(g, top_ + r) >> 8) == sgrAttr;
          if (sameColours) {
            for (int g = atColumn; g < c; ++g)
              AppendCell(out, image.Cell(g, top_ + r), image.monochrome);
            atColumn = c;
          }
        }
        if (atRow != r || atColumn != c) MoveTo(out, r, c);
        if (attr != sgrAttr) {
          out += "\x1b[";
          out += Sgr(static_cast<uint8_t>(attr), image.monochrome);
          out += 'm';
          sgrAttr = attr;
        }
        AppendCell(out, cell, image.monochrome);
        seen = cell;
        atRow = r;
        // Autowrap is off: at the last column the cursor stays put.
        atColumn = c + 1 < ScreenImage::kColumns ? c + 1 : -1;
      }
    }
    if (inLineDrawing_) {
      out += look_.exitLineDrawing;
      inLineDrawing_ = false;
    }
    const bool wrote = !out.empty();
    const int cursorTermRow = image.cursorRow - top_;
    const bool showCursor = image.cursorVisible && cursorTermRow >= 0 &&
                            cursorTermRow < shownRows && image.cursorColumn >= 0 &&
                            image.cursorColumn < ScreenImage::kColumns;
    if (showCursor) {
      // A PC's hardware cursor blinks: DECSCUSR 1 is the blinking block, 3
      // the blinking underline (2 and 4 are their steady forms).
      const int shape = image.cursorBlock ? 1 : 3;
      if (shape != cursorShape_) {
        out += "\x1b[";
        AppendNumber(out, shape);
        out += " q";
        cursorShape_ = shape;
      }
      if (wrote || cursorAtRow_ != cursorTermRow || cursorAtColumn_ != image.cursorColumn) {
        MoveTo(out, cursorTermRow, image.cursorColumn);
        cursorAtRow_ = cursorTermRow;
        cursorAtColumn_ = image.cursorColumn;
      }
      if (cursorShown_ != 1) {
        out += "\x1b[?25h";
        cursorShown_ = 1;
      }
    } else {
      if (wrote) cursorAtRow_ = -1;
      if (cursorShown_ != 0) {
        out += "\x1b[?25l";
        cursorShown_ = 0;
      }
    }
  }
  if (!out.empty()) {
    framed_ = true;
    lastFrame_ = now;
  }
  return out;
}

}  // namespace host
