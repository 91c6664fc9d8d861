/*
 * Checks that VAR_STR tells unset from empty text, owns its own copy, and survives assignment from
 * its own buffer.
 */
#include "VarStr.h"

#include <gtest/gtest.h>

#include <string>

TEST(VarStr, SetUnsetAndValid) {
  VAR_STR s;
  EXPECT_EQ(s.m_pStr, nullptr);
  EXPECT_FALSE(s.IsValid());
  s = L"";
  EXPECT_NE(s.m_pStr, nullptr);  // set but empty
  EXPECT_FALSE(s.IsValid());
  s = L"Canon";
  EXPECT_TRUE(s.IsValid());
  s = static_cast<const wchar_t*>(nullptr);
  EXPECT_EQ(s.m_pStr, nullptr);
  s = L"Nikon";
  VAR_STR copy = s;
  s = s.m_pStr;  // assigning its own text keeps it
  EXPECT_EQ(std::wstring(s.c_str()), L"Nikon");
  EXPECT_NE(copy.m_pStr, s.m_pStr);
  s.Free();
  // The copy has its own buffer, so freeing the source leaves it intact.
  EXPECT_EQ(std::wstring(copy.c_str()), L"Nikon");
  EXPECT_EQ(std::wstring(s.c_str()), L"");
}
