#include "platform/host/setup/fault_options.h"

#include <stdio.h>

#include <charconv>

namespace host {

namespace {

std::string Hex(uint16_t v) {
  char text[8];
  snprintf(text, sizeof text, "%X", v);
  return text;
}

// The shortest text that reads back to the same double.
std::string Number(double v) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return std::string(text, end);
}

// A plain decimal number, "0.001", "2", ".5" or "1e-4": digits with at most
// one point, then an optional exponent. Nothing else (no sign, no "inf").
bool ParseNumber(const std::string& text, double& value) {
  size_t i = 0, digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t first = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == first) return false;
  }
  if (i != text.size()) return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// "+3.5%" or "-0.25%": a sign, a percentage with at most four decimals
// (a part per million), and the percent sign.
bool ParseSkew(const std::string& text, int32_t& ppm) {
  if (text.size() < 3 || (text[0] != '+' && text[0] != '-') || text.back() != '%') return false;
  const std::string number = text.substr(1, text.size() - 2);
  int64_t whole = 0, fraction = 0;
  int decimals = 0;
  size_t i = 0;
  for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
    whole = whole * 10 + (number[i] - '0');
    if (whole > 1000) return false;
  }
  if (i == 0) return false;
  if (i < number.size() && number[i] == '.') {
    for (++i; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
      if (++decimals > 4) return false;
      fraction = fraction * 10 + (number[i] - '0');
    }
    if (decimals == 0) return false;
  }
  if (i != number.size()) return false;
  for (int d = decimals; d < 4; ++d) fraction *= 10;
  const int64_t magnitude = whole * 10000 + fraction;
  ppm = static_cast<int32_t>(text[0] == '-' ? -magnitude : magnitude);
  return true;
}

std::string SkewText(int32_t ppm) {
  const int32_t magnitude = ppm < 0 ? -ppm : ppm;
  std::string text = (ppm < 0 ? '-' : '+') + std::to_string(magnitude / 10000);
  std::string fraction = std::to_string(10000 + magnitude % 10000).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "." + fraction;
  return text + "%";
}

// "RATE/s:WIDTH<unit>", both numbers within their ranges.
bool ParseRateAndSize(const std::string& text, const char* unit, double& rate, double& size) {
  const size_t slash = text.find("/s:");
  const std::string u = unit;
  if (slash == std::string::npos || text.size() < slash + 3 + u.size() ||
      text.compare(text.size() - u.size(), u.size(), u) != 0) {
    return false;
  }
  return ParseNumber(text.substr(0, slash), rate) &&
         ParseNumber(text.substr(slash + 3, text.size() - slash - 3 - u.size()), size);
}

}  // namespace

bool FaultBase(const std::string& spec, uint16_t& base) {
  const size_t colon = spec.find(':');
  const std::string text = spec.substr(0, colon);
  if (colon == std::string::npos || text.empty() || text.size() > 4) return false;
  unsigned value = 0;
  for (char c : text) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return false;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  base = static_cast<uint16_t>(value);
  return true;
}

bool ParseFault(const std::string& spec, FaultOption& fault, std::string& error) {
  const std::string what = "--fault " + spec + ": ";
  uint16_t base;
  if (!FaultBase(spec, base) || spec.size() == spec.find(':') + 1) {
    error = what + "expected BASE:KIND=VALUE[,KIND=VALUE...], e.g. 2E8:noise=1e-4";
    return false;
  }
  fault.base = base;
  const std::string list = spec.substr(spec.find(':') + 1);
  size_t from = 0;
  while (from <= list.size()) {
    size_t comma = list.find(',', from);
    if (comma == std::string::npos) comma = list.size();
    const std::string item = list.substr(from, comma - from);
    from = comma + 1;
    const size_t equals = item.find('=');
    const std::string kind = item.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
    const std::string bad = "--fault " + Hex(base) + ": " + item + ": ";
    if (kind == "noise") {
      double p;
      if (fault.plan.noise > 0) {
        error = bad + "noise is given twice for " + Hex(base);
        return false;
      }
      if (!ParseNumber(value, p) || !(p > 0) || p > kMostNoise) {
        error = bad + "P, the chance of a bit time inverted, must be above 0 and at most 0.5";
        return false;
      }
      fault.plan.noise = p;
    } else if (kind == "skew") {
      int32_t ppm;
      if (fault.skewGiven) {
        error = bad + "skew is given twice for " + Hex(base);
        return false;
      }
      if (!ParseSkew(value, ppm) || ppm > kMostSkewPpm || ppm < -kMostSkewPpm) {
        error = bad + "expected +PCT% or -PCT%, PCT at most 50 with at most 4 decimals";
        return false;
      }
      fault.skewGiven = true;
      fault.skewPpm = ppm;
    } else if (kind == "glitch") {
      double rate, bits;
      if (fault.plan.glitchesPerSecond > 0) {
        error = bad + "glitch is given twice for " + Hex(base);
        return false;
      }
      if (!ParseRateAndSize(value, "bit", rate, bits) || !(rate > 0) || rate > kMostGlitchRate ||
          !(bits > 0) || bits > kMostGlitchBits) {
        error = bad +
                "expected RATE/s:WIDTHbit, RATE above 0 and at most 100000 a second, WIDTH "
                "above 0 and at most 20 bit times";
        return false;
      }
      fault.plan.glitchesPerSecond = rate;
      fault.plan.glitchBits = bits;
    } else if (kind == "dropout") {
      double rate, ms;
      if (fault.plan.dropoutsPerSecond > 0) {
        error = bad + "dropout is given twice for " + Hex(base);
        return false;
      }
      if (!ParseRateAndSize(value, "ms", rate, ms) || !(rate > 0) || rate > kMostDropoutRate ||
          !(ms * 1e9 >= 1) || ms > kMostDropoutMs) {
        error = bad +
                "expected RATE/s:DURms, RATE above 0 and at most 1000 a second, DUR above 0 "
                "and at most 60000 ms";
        return false;
      }
      fault.plan.dropoutsPerSecond = rate;
      fault.plan.dropoutLength = static_cast<sim::Picoseconds>(ms * 1e9 + 0.5);
      fault.dropoutMs = ms;
    } else {
      error = bad + "unknown kind \"" + kind + "\" (noise, skew, glitch or dropout)";
      return false;
    }
  }
  return true;
}

std::string FaultOption::Kinds() const {
  std::string text;
  auto add = [&text](const std::string& item) {
    if (!text.empty()) text += ',';
    text += item;
  };
  if (skewGiven) add("skew=" + SkewText(skewPpm));
  if (plan.noise > 0) add("noise=" + Number(plan.noise));
  if (plan.glitchesPerSecond > 0) {
    add("glitch=" + Number(plan.glitchesPerSecond) + "/s:" + Number(plan.glitchBits) + "bit");
  }
  if (plan.dropoutsPerSecond > 0) {
    add("dropout=" + Number(plan.dropoutsPerSecond) + "/s:" + Number(dropoutMs) + "ms");
  }
  return text;
}

std::string FaultOption::Text() const { return Hex(base) + ":" + Kinds(); }

}  // namespace host
