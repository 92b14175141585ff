// Option lines: /NAME, /NAME+, /NAME-, /NAME=parameters, several to a word
// and several words to a line, applied to Settings in the order written.
#ifndef KORVALIS_CONFIG_OPTIONS_H
#define KORVALIS_CONFIG_OPTIONS_H

#include <stdint.h>

#include "platform/short_string.h"

enum class OptionKind : uint8_t {
  Plain = 0,           // /NAME
  Switch = 1,          // /NAME+, /NAME-, or /NAME for on
  WithParameters = 2,  // /NAME=parameters
};

struct OptionEntry {
  char Name[5];  // at most 4 upper-case letters, NUL-terminated
  OptionKind Kind;
};

const uint8_t kOptionCount = 11;
// Searched in this order.
extern const OptionEntry OptionTable[kOptionCount];

// The state of one loading run (configuration file, then command line).
struct LoadContext {
  bool ReadingFile;       // lines come from the configuration file
  uint16_t LineNumber;    // lines handed to ProcessOptionLine
  uint16_t OptionCount;   // options met in the current source
  uint16_t OptionInLine;  // options met so far in the current line
  bool StopLoading;       // set by the first error
};

// Splits one line into options and applies each; stops at the first error.
void ProcessOptionLine(const ShortString& line, LoadContext& context);
// `name`: at most 4 characters as written; `kind`: the form as written;
// `value`: on for /NAME+ and /NAME, off for /NAME-.
void ApplyOption(const ShortString& name, OptionKind kind, bool value,
                 const ShortString& parameters, LoadContext& context);
// The k-th (from 1) comma-separated element of `parameters` as a number
// 0..65535; a missing or empty element gives `defaultValue`.
bool GetParameter(const ShortString& parameters, uint8_t k, uint16_t defaultValue, uint16_t& value);
// An element of a parameter list has room for this many characters; a
// longer one is refused.
const uint8_t kParameterElementRoom = 21;

// Writes the message (code page 437, NUL-terminated) and where it happened
// as one line on standard output, and sets StopLoading.
void ReportOptionError(const char* message, LoadContext& context);

// The error messages, in code page 437.
extern const char kMissingFileName[];
extern const char kUnknownOption[];
extern const char kMisusedOption[];
extern const char kBadParameter[];

#endif
