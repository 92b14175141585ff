#include "platform/host/replay/session_events.h"

#include <stdio.h>

#include <optional>

namespace host {

namespace {

// What a field holds and how it is spelt.
enum class Field : uint8_t {
  Scan,          // key: the scan code, two hexadecimal digits
  Character,     // key: the character
  Shift,         // key: the shift flags
  Base,          // line events: the UART's base, as --uart takes it (100..FFF8)
  Divisor,       // four hexadecimal digits
  Lcr,           // two, 00..3F (no DLAB, no break)
  Data,          // characters as hexadecimal byte pairs
  DataByte,      // one character, two hexadecimal digits
  Errors,        // LSR error bits by name: PE, FE, BI joined by +
  ErrorsOrNone,  // the same, or none
  Modem,         // modem inputs by name: CTS, DSR, RI, DCD joined by +, or none
  Level,         // on or off
  Columns,       // decimal, 1..10000
  Rows,          // decimal, 1..10000
  ScreenDigest,  // 16 hexadecimal digits
  StateDigest,   // 16 hexadecimal digits
  ExitCode,      // decimal, 0..255
  Signal,        // decimal, 1..64
  Name,          // a quoted text
  Value,         // a quoted text
  Directories,   // a quoted text
  Content,       // a quoted text (found), or missing
  End,           // no more fields
};

std::string Quoted(const std::string& bytes) { return '"' + EscapeText(bytes) + '"'; }

// "A+B+C" of the names given with their bits; "none" is 0 when allowed.
bool ParseNames(const std::string& text, const char* const* names, const uint8_t* bits,
                size_t count, bool noneAllowed, uint8_t& value) {
  value = 0;
  if (text == "none") return noneAllowed;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('+', at);
    if (end == std::string::npos) end = text.size();
    const std::string name = text.substr(at, end - at);
    bool known = false;
    for (size_t i = 0; i < count; ++i) {
      if (name == names[i]) {
        if (value & bits[i]) return false;  // named twice
        value |= bits[i];
        known = true;
      }
    }
    if (!known) return false;
    at = end + 1;
  }
  return value != 0;
}

bool ParseErrors(const std::optional<std::string>& text, bool noneAllowed, uint8_t& value) {
  static const char* const kNames[] = {"PE", "FE", "BI"};
  static const uint8_t kBits[] = {sim::kParityError, sim::kFramingError, sim::kBreakDetected};
  return text && ParseNames(*text, kNames, kBits, 3, noneAllowed, value);
}

bool ParseModem(const std::optional<std::string>& text, uint8_t& value) {
  static const char* const kNames[] = {"CTS", "DSR", "RI", "DCD"};
  static const uint8_t kBits[] = {sim::uart::MSR_CTS, sim::uart::MSR_DSR, sim::uart::MSR_RI,
                                  sim::uart::MSR_DCD};
  return text && ParseNames(*text, kNames, kBits, 4, true, value);
}

bool ParseByte(const std::optional<std::string>& text, uint8_t& byte) {
  uint64_t v;
  if (!text || text->size() != 2 || !ParseHex(*text, 2, 0xFF, v)) return false;
  byte = static_cast<uint8_t>(v);
  return true;
}

// Exactly `digits` hexadecimal digits, at most `limit`.
template <typename T>
bool ParseFixedHex(const std::optional<std::string>& text, size_t digits, uint64_t limit,
                   T& value) {
  uint64_t v;
  if (!text || text->size() != digits || !ParseHex(*text, digits, limit, v)) return false;
  value = static_cast<T>(v);
  return true;
}

template <typename T>
bool ParseCount(const std::optional<std::string>& text, uint64_t lowest, uint64_t highest,
                T& value) {
  uint64_t v;
  if (!text || !ParseDecimal(*text, highest, v) || v < lowest) return false;
  value = static_cast<T>(v);
  return true;
}

bool ParseText(LineFields& f, std::string& text) {
  const std::optional<std::string> t = f.Text();
  if (t) text = *t;
  return t.has_value();
}

uint8_t FirstByte(const SessionEvent& e) {
  return static_cast<uint8_t>(e.bytes.empty() ? 0 : e.bytes[0]);
}

// A field's two sides: its text as written, and reading it back. `event`
// names the event for a message of the field's own; without one the
// caller says what the event expects.
struct FieldCodec {
  Field field;
  std::string (*write)(const SessionEvent& e);
  bool (*read)(LineFields& f, SessionEvent& e, const std::string& event, std::string& error);
};

constexpr FieldCodec kFields[] = {
    {Field::Scan, [](const SessionEvent& e) { return HexText(e.scan, 2); },
     [](LineFields& f, SessionEvent& e, const std::string&, std::string&) {
       return ParseByte(f.Word(), e.scan);
     }},
    {Field::Character, [](const SessionEvent& e) { return HexText(e.character, 2); },
     [](LineFields& f, SessionEvent& e, const std::string&, std::string&) {
       return ParseByte(f.Word(), e.character);
     }},
    {Field::Shift, [](const SessionEvent& e) { return HexText(e.shiftFlags, 2); },
     [](LineFields& f, SessionEvent& e, const std::string&, std::string&) {
       return ParseByte(f.Word(), e.shiftFlags);
     }},
    {Field::Base, [](const SessionEvent& e) { return HexText(e.base, 1); },
     [](LineFields& f, SessionEvent& e, const std::string&, std::string&) {
       const std::optional<std::string> text = f.Word();
       uint64_t v;
       if (!text || !ParseHex(*text, 4, 0xFFF8, v) || v < 0x100) return false;
       e.base = static_cast<uint16_t>(v);
       return true;
     }},
    {Field::Divisor, [](const SessionEvent& e) { return HexText(e.format.divisor, 4); },
     [](LineFields& f, SessionEvent& e, const std::string&, std::string&) {
       return ParseFixedHex(f.Word(), 4, 0xFFFF, e.format.divisor);
     }},
    {Field::Lcr, [](const SessionEvent& e) { return HexText(e.format.lcr, 2); },
     [](LineFields& f, SessionEvent& e, const std::string&, std::string&) {
       return ParseFixedHex(f.Word(), 2, 0x3F, e.format.lcr);
     }},
    {Field::Data,
     [](const SessionEvent& e) {
       std::string out;
       for (char c : e.bytes) out += HexText(static_cast<uint8_t>(c), 2);
       return out;
     },
     [](LineFields& f, SessionEvent& e, const std::string& event, std::string& error) {
       const std::optional<std::string> data = f.Word();
       if (!data || data->size() % 2 != 0) return false;
       e.bytes.clear();
       for (size_t i = 0; i < data->size(); i += 2) {
         const int hi = HexDigit((*data)[i]), lo = HexDigit((*data)[i + 1]);
         if (hi < 0 || lo < 0) {
           error = "the characters of a " + event + " event are hexadecimal byte pairs";
           return false;
         }
         e.bytes += static_cast<char>(hi * 16 + lo);
       }
       return true;
     }},
    {Field::DataByte, [](const SessionEvent& e) { return HexText(FirstByte(e), 2); },
     [](LineFields& f, SessionEvent& e, const std::string&, std::string&) {
       uint8_t data;
       if (!ParseByte(f.Word(), data)) return false;
       e.bytes = std::string(1, static_cast<char>(data));
       return true;
     }},
    {Field::Errors, [](const SessionEvent& e) { return ErrorNames(e.errors); },
     [](LineFields& f, SessionEvent& e, const std::string&, std::string&) {
       return ParseErrors(f.Word(), false, e.errors);
     }},
    {Field::ErrorsOrNone, [](const SessionEvent& e) { return ErrorNames(e.errors); },
     [](LineFields& f, SessionEvent& e, const std::string&, std::string&) {
       return ParseErrors(f.Word(), true, e.errors);
     }},
    {Field::Modem, [](const SessionEvent& e) { return ModemNames(e.modemLines); },
     [](LineFields& f, SessionEvent& e, const std::string&, std::string&) {
       return ParseModem(f.Word(), e.modemLines);
     }},
    {Field::Level, [](const SessionEvent& e) { return std::string(e.level ? "on" : "off"); },
     [](LineFields& f, SessionEvent& e, const std::string&, std::string&) {
       const std::optional<std::string> level = f.Word();
       if (!level || (*level != "on" && *level != "off")) return false;
       e.level = *level == "on";
       return true;
     }},
    {Field::Columns, [](const SessionEvent& e) { return std::to_string(e.columns); },
     [](LineFields& f, SessionEvent& e, const std::string&, std::string&) {
       return ParseCount(f.Word(), 1, 10000, e.columns);
     }},
    {Field::Rows, [](const SessionEvent& e) { return std::to_string(e.rows); },
     [](LineFields& f, SessionEvent& e, const std::string&, std::string&) {
       return ParseCount(f.Word(), 1, 10000, e.rows);
     }},
    {Field::ScreenDigest, [](const SessionEvent& e) { return DigestText(e.screenDigest); },
     [](LineFields& f, SessionEvent& e, const std::string&, std::string&) {
       return ParseFixedHex(f.Word(), 16, UINT64_MAX, e.screenDigest);
     }},
    {Field::StateDigest, [](const SessionEvent& e) { return DigestText(e.stateDigest); },
     [](LineFields& f, SessionEvent& e, const std::string&, std::string&) {
       return ParseFixedHex(f.Word(), 16, UINT64_MAX, e.stateDigest);
     }},
    {Field::ExitCode, [](const SessionEvent& e) { return std::to_string(e.exitCode); },
     [](LineFields& f, SessionEvent& e, const std::string&, std::string&) {
       return ParseCount(f.Word(), 0, 255, e.exitCode);
     }},
    {Field::Signal, [](const SessionEvent& e) { return std::to_string(e.signal); },
     [](LineFields& f, SessionEvent& e, const std::string&, std::string&) {
       return ParseCount(f.Word(), 1, 64, e.signal);
     }},
    {Field::Name, [](const SessionEvent& e) { return Quoted(e.name); },
     [](LineFields& f, SessionEvent& e, const std::string&, std::string&) {
       return ParseText(f, e.name);
     }},
    {Field::Value, [](const SessionEvent& e) { return Quoted(e.value); },
     [](LineFields& f, SessionEvent& e, const std::string&, std::string&) {
       return ParseText(f, e.value);
     }},
    {Field::Directories, [](const SessionEvent& e) { return Quoted(e.directories); },
     [](LineFields& f, SessionEvent& e, const std::string&, std::string&) {
       return ParseText(f, e.directories);
     }},
    {Field::Content,
     [](const SessionEvent& e) { return e.found ? Quoted(e.bytes) : std::string("missing"); },
     [](LineFields& f, SessionEvent& e, const std::string&, std::string&) {
       if (f.NextIsText()) return e.found = ParseText(f, e.bytes);
       const std::optional<std::string> missing = f.Word();
       return missing && *missing == "missing";
     }},
};

constexpr bool FieldsInOrder() {
  for (size_t i = 0; i < sizeof kFields / sizeof kFields[0]; ++i) {
    if (static_cast<size_t>(kFields[i].field) != i) return false;
  }
  return sizeof kFields / sizeof kFields[0] == static_cast<size_t>(Field::End);
}
static_assert(FieldsInOrder(), "kFields has one entry for each Field, in its order");

struct EventEntry {
  SessionEventKind kind;
  const char* name;
  Field fields[5];    // up to the first Field::End
  const char* usage;  // what the reader expects, for its message
};

constexpr EventEntry kEvents[] = {
    {SessionEventKind::Key,
     "key",
     {Field::Scan, Field::Character, Field::Shift, Field::End},
     "key SCAN CHARACTER SHIFT (two hexadecimal digits each)"},
    {SessionEventKind::Chars,
     "chars",
     {Field::Base, Field::Divisor, Field::Lcr, Field::Data, Field::End},
     "chars BASE DIVISOR LCR DATA (LCR 00..3F, DATA hexadecimal byte pairs)"},
    {SessionEventKind::Received,
     "received",
     {Field::Base, Field::Divisor, Field::Lcr, Field::Data, Field::End},
     "received BASE DIVISOR LCR DATA (LCR 00..3F, DATA hexadecimal byte pairs)"},
    {SessionEventKind::CharError,
     "char-error",
     {Field::Base, Field::DataByte, Field::Errors, Field::End},
     "char-error BASE DATA ERRORS (ERRORS: PE, FE, BI joined by +)"},
    {SessionEventKind::Break,
     "break",
     {Field::Base, Field::End},
     "break BASE (the UART's hexadecimal base, 100..FFF8)"},
    {SessionEventKind::Overrun,
     "overrun",
     {Field::Base, Field::DataByte, Field::ErrorsOrNone, Field::End},
     "overrun BASE DATA ERRORS (ERRORS: PE, FE, BI joined by +, or none)"},
    {SessionEventKind::RxSpace,
     "rx-space",
     {Field::Base, Field::Level, Field::End},
     "rx-space BASE on|off"},
    {SessionEventKind::Modem,
     "modem",
     {Field::Base, Field::Modem, Field::End},
     "modem BASE LINES (LINES: CTS, DSR, RI, DCD joined by +, or none)"},
    {SessionEventKind::Resize,
     "resize",
     {Field::Columns, Field::Rows, Field::End},
     "resize COLUMNS ROWS (1..10000 each)"},
    {SessionEventKind::Screen,
     "screen",
     {Field::ScreenDigest, Field::End},
     "screen DIGEST (16 hexadecimal digits)"},
    {SessionEventKind::Hold, "hold", {Field::End}, "hold"},
    {SessionEventKind::Environment,
     "env",
     {Field::Name, Field::Value, Field::End},
     "env \"NAME\" \"VALUE\""},
    {SessionEventKind::Open,
     "open",
     {Field::Name, Field::Content, Field::End},
     "open \"NAME\" \"CONTENT\" or open \"NAME\" missing"},
    {SessionEventKind::Search,
     "search",
     {Field::Name, Field::Directories, Field::Value, Field::End},
     "search \"NAME\" \"DIRECTORIES\" \"RESULT\""},
    {SessionEventKind::End,
     "end",
     {Field::ExitCode, Field::ScreenDigest, Field::StateDigest, Field::End},
     "end CODE SCREEN STATE (exit code 0..255, two 16-digit digests)"},
    {SessionEventKind::Stop, "stop", {Field::Signal, Field::End}, "stop SIGNAL (1..64)"},
};

const EventEntry& EntryOf(SessionEventKind kind) {
  for (const EventEntry& e : kEvents) {
    if (e.kind == kind) return e;
  }
  return kEvents[0];  // every kind has its row
}

}  // namespace

std::string FormatEvent(const SessionEvent& e) {
  const EventEntry& entry = EntryOf(e.kind);
  std::string out = std::to_string(e.time) + " " + entry.name;
  for (const Field* f = entry.fields; *f != Field::End; ++f) {
    out += ' ';
    out += kFields[static_cast<size_t>(*f)].write(e);
  }
  return out + "\n";
}

bool ReadEventFields(const std::string& name, LineFields& fields, SessionEvent& event,
                     std::string& error) {
  for (const EventEntry& entry : kEvents) {
    if (name != entry.name) continue;
    event.kind = entry.kind;
    for (const Field* f = entry.fields; *f != Field::End; ++f) {
      std::string own;
      if (!kFields[static_cast<size_t>(*f)].read(fields, event, name, own)) {
        error = own.empty() ? std::string("expected ") + entry.usage : own;
        return false;
      }
    }
    return true;
  }
  error = "unknown event \"" + name + "\"";
  return false;
}

}  // namespace host
