// The layering rule under long random sequences of operations. A reference
// model keeps each window's intended content and its place in the stack;
// after every step it composes the expected screen by painting the desktop
// and then the windows bottom to top, and checks the simulated screen cell
// by cell, every save buffer against what lies under its window, the stack
// order, the cover bookkeeping, the active window and the hardware cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "screen_fixture.h"

namespace {

struct ModelWindow {
  TextWindow text{};
  int x = 0, y = 0, w = 0, h = 0;
  int8_t level = 0;
  uint8_t number = 0;
  bool framed = false;
  std::string title;
  std::vector<Cell> cells;  // the window's own content, row by row
  uint8_t attr = 0;         // the object's text attribute
  int col = 1, row = 1;     // text position
  int cx = 0, cy = 0;       // cursor cell
  bool cursorVisible = false;

  Cell& At(int c, int r) { return cells[size_t(r * w + c)]; }
};

class Model {
 public:
  Model(SimScreen& screen, uint32_t seed) : s_(screen), rng_(seed) {}

  void Run(int steps) {
    for (step_ = 0; step_ < steps; ++step_) {
      what_.clear();
      Step();
      const std::string fault = Check();
      ASSERT_EQ(fault, "") << "step " << step_ << ": " << what_;
    }
    while (!stack_.empty()) Close(stack_.back().get());
    ASSERT_EQ(Check(), "");
    EXPECT_EQ(s_.machine.HeapInUse(), 0u);
  }

 private:
  int Rand(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Chance(int percent) { return Rand(1, 100) <= percent; }
  ModelWindow* Pick() { return stack_[size_t(Rand(0, int(stack_.size()) - 1))].get(); }
  int IndexOf(const ModelWindow* m) const {
    for (size_t i = 0; i < stack_.size(); ++i) {
      if (stack_[i].get() == m) return int(i);
    }
    return -1;
  }
  int DesktopRows() const { return ScreenRows - 2; }

  static uint8_t Digit(uint8_t n) {
    if (n == 255) return 0;
    return n < 10 ? uint8_t('0' + n) : uint8_t('A' + n - 10);
  }
  static uint8_t StyleAttr(uint8_t style) {
    const ColourSchemeRecord& cs = ColourScheme;
    uint8_t a = cs.TextColour[style & 3];
    a |= (style & 4) ? cs.HighlightBackground : cs.TextBackground;
    if (style & 8) a |= 0x80;
    return a;
  }

  // ---- the model's rules
  void Border(ModelWindow* m) {
    if (!m->framed) return;
    const bool dbl = m == active_;
    const uint8_t f = ColourScheme.FrameAttr, t = ColourScheme.TitleAttr;
    const uint8_t hz = dbl ? 0xCD : 0xC4, vt = dbl ? 0xBA : 0xB3;
    for (int c = 0; c < m->w; ++c) m->At(c, 0) = m->At(c, m->h - 1) = MakeCell(hz, f);
    for (int r = 0; r < m->h; ++r) m->At(0, r) = m->At(m->w - 1, r) = MakeCell(vt, f);
    m->At(0, 0) = MakeCell(dbl ? 0xC9 : 0xDA, f);
    m->At(m->w - 1, 0) = MakeCell(dbl ? 0xBB : 0xBF, f);
    m->At(m->w - 1, m->h - 1) = MakeCell(dbl ? 0xBC : 0xD9, f);
    m->At(0, m->h - 1) = MakeCell(dbl ? 0xC8 : 0xC0, f);
    int n = int(m->title.size());
    while (n > 0 && n + 6 > m->w) --n;
    if (n == 0) {
      m->At(m->w / 2, 0) = MakeCell(Digit(m->number), t);
      return;
    }
    const int st = (m->w - n - 6) / 2 + 1;
    m->At(st, 0) = MakeCell(' ', t);
    for (int i = 0; i < n; ++i) m->At(st + 1 + i, 0) = MakeCell(uint8_t(m->title[size_t(i)]), t);
    m->At(st + n + 1, 0) = MakeCell(' ', t);
    m->At(st + n + 2, 0) = MakeCell(0xF9, f);
    m->At(st + n + 3, 0) = MakeCell(Digit(m->number), t);
  }

  void MoveInStack(ModelWindow* m, int to) {  // `to` counted without m
    const int from = IndexOf(m);
    auto owned = std::move(stack_[size_t(from)]);
    stack_.erase(stack_.begin() + from);
    stack_.insert(stack_.begin() + to, std::move(owned));
  }
  int CountLevels(bool (*keep)(int8_t, int8_t), int8_t level, const ModelWindow* except) const {
    int n = 0;
    for (const auto& o : stack_) {
      if (o.get() != except && keep(o->level, level)) ++n;
    }
    return n;
  }
  static bool NotAbove(int8_t a, int8_t l) { return a <= l; }
  static bool Below(int8_t a, int8_t l) { return a < l; }

  void ModelRaiseToLevelTop(ModelWindow* m) { MoveInStack(m, CountLevels(NotAbove, m->level, m)); }

  bool ModelActivate(uint8_t number) {
    if (number == 255) return false;
    for (auto& o : stack_) {
      if (o->number != number) continue;
      ModelWindow* m = o.get();
      if (active_ != nullptr) {
        ModelWindow* previous = active_;
        active_ = nullptr;
        Border(previous);
      }
      active_ = m;
      ModelRaiseToLevelTop(m);
      Border(m);
      return true;
    }
    return false;
  }

  void ModelScroll(ModelWindow* m, int x, int y, int width, int height, int lines,
                   uint8_t attribute) {
    if (x + width > m->w || y + height >= m->h || width == 0 || height == 0) return;
    if (lines == 0 || lines > height) lines = height;
    const std::vector<Cell> old = m->cells;
    for (int r = y; r < y + height; ++r) {
      for (int c = x; c < x + width; ++c) {
        m->At(c, r) =
            r + lines < y + height ? old[size_t((r + lines) * m->w + c)] : MakeCell(' ', attribute);
      }
    }
  }

  void SetCursorCell(ModelWindow* m, int c, int r) {
    if (c < m->w) m->cx = c;
    if (r < m->h) m->cy = r;
  }

  // ---- the operations, each done on both sides
  void Create() {
    auto owned = std::make_unique<ModelWindow>();
    ModelWindow* m = owned.get();
    const bool framed = Chance(70);
    int w = Rand(framed ? 2 : 0, 42), h = Rand(framed ? 2 : 0, 18);
    if (Chance(3)) w = Rand(78, 82);
    if (Chance(3)) h = Rand(DesktopRows() - 1, DesktopRows() + 1);
    const int x = Rand(0, 95), y = Rand(0, DesktopRows() + 5);
    std::string title;
    for (int n = Rand(0, 16); n > 0; --n) title += char('A' + Rand(0, 25));
    const int8_t level = int8_t(Chance(80) ? 0 : Rand(-1, 1));
    const uint8_t number = Chance(10) ? 255 : uint8_t(Rand(0, 6));
    const bool bottom = Chance(30), activate = Chance(40);
    WindowSpec spec = Spec(uint8_t(x), uint8_t(y), uint8_t(w), uint8_t(h), number, title.c_str(),
                           level, bottom, activate);
    std::ostringstream what;
    what << (framed ? "Init " : "InitBare ") << x << "," << y << " " << w << "x" << h << " n"
         << int(number) << " L" << int(level) << (bottom ? " bottom" : "")
         << (activate ? " activate" : "");
    what_ = what.str();

    const bool ok = framed ? m->text.Init(spec) : m->text.InitBare(spec);
    const bool fits = w <= 80 && h <= DesktopRows();
    const bool want = fits && (framed ? (w >= 3 && h >= 3) : (w >= 1 && h >= 1));
    ASSERT_EQ(ok, want) << what_;
    if (!ok) return;
    m->w = w;
    m->h = h;
    m->x = x + w > 80 ? 80 - w : x;
    m->y = y + h > DesktopRows() ? DesktopRows() - h : y;
    ASSERT_EQ(spec.X, m->x) << what_;
    ASSERT_EQ(spec.Y, m->y) << what_;
    m->level = level;
    m->number = number;
    m->title = title;
    m->cells.assign(size_t(w * h), MakeCell(' ', ColourScheme.FillAttr));
    m->attr = StyleAttr(3);
    const int at =
        bottom ? CountLevels(Below, level, nullptr) : CountLevels(NotAbove, level, nullptr);
    stack_.insert(stack_.begin() + at, std::move(owned));
    if (activate) ModelActivate(number);
    if (framed) {
      m->framed = true;
      Border(m);
      m->cx = m->cy = 1;
    }
  }

  void Close(ModelWindow* m) {
    what_ = "Done";
    if (m == active_) {
      active_ = nullptr;
      Border(m);
    }
    m->text.Done();
    stack_.erase(stack_.begin() + IndexOf(m));
  }

  void Write(ModelWindow* m) {
    const int c = Rand(0, m->w + 1), r = Rand(0, m->h);
    switch (Rand(0, 2)) {
      case 0: {
        const uint8_t ch = uint8_t(Rand(0, 255));
        what_ = "PutChar";
        m->text.PutChar(uint8_t(c), uint8_t(r), ch);
        if (c > 0 && c < m->w - 1 && r > 0 && r < m->h - 1) m->At(c, r) = MakeCell(ch, m->attr);
        break;
      }
      case 1: {
        std::string text;
        for (int n = Rand(0, 30); n > 0; --n) text += char(Rand(1, 255));
        const int start = Chance(5) ? Rand(230, 255) : c;
        what_ = "WriteAt";
        m->text.WriteAt(uint8_t(start), uint8_t(r), text.c_str());
        for (size_t i = 0; i < text.size(); ++i) {
          const int cc = start + int(i);
          if (cc > 0 && cc < m->w - 1 && r > 0 && r < m->h - 1)
            m->At(cc, r) = MakeCell(uint8_t(text[i]), m->attr);
        }
        break;
      }
      default: {
        const Cell cell = Cell(Rand(0, 0xFFFF));
        what_ = "PutCell";
        const Cell old = m->text.PutCell(cell, uint8_t(c), uint8_t(r));
        if (c < m->w && r < m->h) {
          ASSERT_EQ(old, m->At(c, r)) << "PutCell returns the cell it replaced";
          m->At(c, r) = cell;
        }
      }
    }
  }

  void Scroll(ModelWindow* m) {
    switch (Rand(0, 2)) {
      case 0:
        what_ = "Clear";
        m->text.Clear();
        ModelScroll(m, 1, 1, m->w - 2, m->h - 2, 0, m->attr);
        m->col = m->row = 1;
        SetCursorCell(m, 1, 1);
        break;
      case 1: {
        const int lines = Rand(0, m->h);
        what_ = "ScrollText " + std::to_string(lines);
        m->text.ScrollText(uint8_t(lines));
        ModelScroll(m, 1, 1, m->w - 2, m->h - 2, lines, m->attr);
        break;
      }
      default: {
        const int x = Rand(0, m->w), y = Rand(0, m->h), width = Rand(0, m->w - x + 1),
                  height = Rand(0, m->h - y);
        const int lines = Rand(0, height + 1);
        const uint8_t attribute = uint8_t(Rand(0, 255));
        what_ = "Scroll";
        m->text.Scroll(uint8_t(x), uint8_t(y), uint8_t(width), uint8_t(height), uint8_t(lines),
                       attribute);
        ModelScroll(m, x, y, width, height, lines, attribute);
      }
    }
  }

  void Move(ModelWindow* m) {
    int x, y;
    if (Chance(60)) {  // a step as the keys make it
      x = std::max(0, m->x + Rand(-1, 1));
      y = std::max(0, m->y + Rand(-1, 1));
    } else {
      x = Rand(0, 85);
      y = Rand(0, DesktopRows() + 2);
    }
    what_ = "MoveWindow " + std::to_string(x) + "," + std::to_string(y);
    MoveWindow(m->text.Win, uint8_t(x), uint8_t(y));
    if (x + m->w <= 80 && y + m->h <= DesktopRows()) {
      m->x = x;
      m->y = y;
    }
  }

  void Restack(ModelWindow* m) {
    const int i = IndexOf(m);
    switch (Rand(0, 3)) {
      case 0:
        what_ = "RaiseToLevelTop";
        RaiseToLevelTop(m->text.Win);
        ModelRaiseToLevelTop(m);
        break;
      case 1:
        what_ = "LowerToLevelBottom";
        LowerToLevelBottom(m->text.Win);
        MoveInStack(m, CountLevels(Below, m->level, m));
        break;
      case 2:
        what_ = "RaiseOne";
        RaiseOne(m->text.Win);
        if (i + 1 < int(stack_.size()) && stack_[size_t(i + 1)]->level == m->level)
          MoveInStack(m, i + 1);
        break;
      default:
        what_ = "LowerOne";
        LowerOne(m->text.Win);
        if (i > 0 && stack_[size_t(i - 1)]->level == m->level) MoveInStack(m, i - 1);
    }
  }

  void Activate() {
    const uint8_t number = Chance(10) ? 255 : uint8_t(Rand(0, 7));
    what_ = "ActivateNumber " + std::to_string(number);
    const bool ok = ActivateNumber(number);
    ASSERT_EQ(ok, ModelActivate(number)) << what_;
  }

  void Cursor(ModelWindow* m) {
    const int c = Rand(0, m->w), r = Rand(0, m->h);
    switch (Rand(0, 2)) {
      case 0:
        what_ = "GotoXY";
        m->text.GotoXY(uint8_t(c), uint8_t(r));
        if (c > 0 && c < m->w - 1) m->col = c;
        if (r > 0 && r < m->h - 1) m->row = r;
        SetCursorCell(m, m->col, m->row);
        break;
      case 1:
        what_ = "SetCursor";
        m->text.SetCursor(uint8_t(c), uint8_t(r));
        SetCursorCell(m, c, r);
        break;
      default:
        m->cursorVisible = Chance(70);
        what_ = m->cursorVisible ? "ShowCursor on" : "ShowCursor off";
        m->text.ShowCursor(m->cursorVisible);
    }
  }

  void Step() {
    const int roll = Rand(1, 100);
    if (stack_.empty() || (roll <= 12 && stack_.size() < 12)) return Create();
    ModelWindow* m = Pick();
    if (roll <= 14) {
      what_ = "DeactivateWindow";
      DeactivateWindow();
      if (active_ != nullptr) {
        ModelWindow* previous = active_;
        active_ = nullptr;
        Border(previous);
      }
    } else if (roll <= 22) {
      Activate();
    } else if (roll <= 28) {
      Close(m);
    } else if (roll <= 48) {
      Write(m);
    } else if (roll <= 52) {
      const uint8_t style = uint8_t(Rand(0, 15));
      what_ = "SetStyle";
      m->text.SetStyle(style);
      m->attr = StyleAttr(style);
    } else if (roll <= 60) {
      Scroll(m);
    } else if (roll <= 75) {
      Move(m);
    } else if (roll <= 90) {
      Restack(m);
    } else {
      Cursor(m);
    }
  }

  // ---- the comparison
  static bool Contains(const ModelWindow* m, int sx, int sy) {
    return m->x <= sx && sx < m->x + m->w && m->y <= sy && sy < m->y + m->h;
  }
  static bool Intersect(const ModelWindow* a, const ModelWindow* b) {
    return a->x < b->x + b->w && b->x < a->x + a->w && a->y < b->y + b->h && b->y < a->y + a->h;
  }

  std::string Check() {
    std::ostringstream out;
    // The stack as the model has it.
    if (WindowCount != stack_.size()) return "WindowCount";
    const Window* w = StackBottom;
    if (w != nullptr && w->Below != nullptr) return "StackBottom has a window below";
    for (size_t i = 0; i < stack_.size(); ++i, w = w->Above) {
      const ModelWindow* m = stack_[i].get();
      if (w != m->text.Win) return "stack order at " + std::to_string(i);
      if (w->X != m->x || w->Y != m->y || w->Width != m->w || w->Height != m->h ||
          w->Level != m->level || w->Number != m->number)
        return "record fields of window " + std::to_string(i);
      if (((w->Flags & Window::Framed) != 0) != m->framed ||
          ((w->Flags & Window::CursorVisible) != 0) != m->cursorVisible || w->CursorX != m->cx ||
          w->CursorY != m->cy)
        return "flags or cursor cell of window " + std::to_string(i);
      if (i + 1 == stack_.size() && (w != StackTop || w->Above != nullptr)) return "StackTop";
      // Covers, from their definition.
      size_t first = 0, last = 0;
      for (size_t j = i + 1; j < stack_.size(); ++j) {
        if (Intersect(m, stack_[j].get())) {
          if (first == 0) first = j;
          last = j;
        }
      }
      const Window* wantFirst = first == 0 ? nullptr : stack_[first]->text.Win;
      const uint16_t wantCount = first == 0 ? 0 : uint16_t(last - first + 1);
      if (w->FirstCover != wantFirst || w->CoverCount != wantCount)
        return "covers of window " + std::to_string(i);
    }
    if (!stack_.empty() == (StackTop == nullptr)) return "StackTop";
    if (ActiveWindow != (active_ != nullptr ? active_->text.Win : nullptr)) return "ActiveWindow";

    // Paint the desktop, then the windows bottom to top; what a window
    // covers is what its save buffer must hold.
    const int columns = ScreenColumns, rows = ScreenRows;
    std::vector<Cell> screen(size_t(columns * rows),
                             MakeCell(ColourScheme.DesktopChar, ColourScheme.DesktopAttr));
    for (int c = 0; c < columns; ++c) {
      screen[size_t(c)] = screen[size_t((rows - 1) * columns + c)] =
          MakeCell(' ', ColourScheme.BarAttr);
    }
    for (size_t i = 0; i < stack_.size(); ++i) {
      ModelWindow* m = stack_[i].get();
      for (int r = 0; r < m->h; ++r) {
        for (int c = 0; c < m->w; ++c) {
          Cell& place = screen[size_t((m->y + r + 1) * columns + m->x + c)];
          if (m->text.Win->SaveBuffer[r * m->w + c] != place) {
            out << "save buffer of window " << i << " at " << c << "," << r;
            return out.str();
          }
          place = m->At(c, r);
        }
      }
    }
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        if (s_.At(c, r) != screen[size_t(r * columns + c)]) {
          out << "screen cell " << c << "," << r << ": " << std::hex << s_.At(c, r)
              << " instead of " << screen[size_t(r * columns + c)];
          return out.str();
        }
      }
    }

    // The cursor: shown exactly when the active window wants it and its
    // cursor cell is not covered.
    bool shown = false;
    if (active_ != nullptr && active_->cursorVisible) {
      const int sx = active_->x + active_->cx, sy = active_->y + active_->cy;
      shown = true;
      for (size_t j = size_t(IndexOf(active_)) + 1; j < stack_.size(); ++j) {
        if (Contains(stack_[j].get(), sx, sy)) shown = false;
      }
      const sim::VideoBios& v = s_.machine.Video();
      if (shown && (v.CursorColumn() != sx || v.CursorRow() != sy + 1)) return "cursor position";
    }
    if (s_.CursorShown() != shown) return shown ? "cursor hidden" : "cursor shown";
    return "";
  }

  SimScreen& s_;
  std::mt19937 rng_;
  std::vector<std::unique_ptr<ModelWindow>> stack_;  // bottom first
  ModelWindow* active_ = nullptr;
  int step_ = 0;
  std::string what_;
};

struct ScreenSetup {
  sim::Adapter adapter;
  uint8_t displayType;
  bool blackWhite;
};

TEST(LayeringRule, HoldsUnderLongRandomSequences) {
  const ScreenSetup setups[] = {
      {sim::Adapter::Vga, DisplayCga, false},  // 25 rows, colour
      {sim::Adapter::Vga, DisplayEga, false},  // 50 rows
      {sim::Adapter::Mda, DisplayMda, false},  // B000h, monochrome
      {sim::Adapter::Ega, DisplayEga, true},   // 43 rows, monochrome scheme
  };
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    const ScreenSetup& setup = setups[seed % 4];
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    SimScreen s(setup.adapter, setup.displayType, setup.blackWhite);
    Model model(s, seed);
    model.Run(4000);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
