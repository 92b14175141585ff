#include "platform/short_string.h"

#include <gtest/gtest.h>

#include <string>

TEST(ShortString, AssignAndAppendStopAt255) {
  ShortString s;
  Assign(s, "COM");
  AppendChar(s, '1');
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Chars), s.Length), "COM1");
  std::string long_text(300, 'x');
  Assign(s, long_text.c_str());
  EXPECT_EQ(s.Length, 255);
  Append(s, "more");
  AppendChar(s, 'y');
  EXPECT_EQ(s.Length, 255);
  EXPECT_EQ(s[254], 'x');
}
