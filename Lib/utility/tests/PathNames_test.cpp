#include "PathNames.h"

#include <gtest/gtest.h>

#include <string>

// A folder item's path ends in '/', a file's does not: both must give the same name.
TEST(PathNames, TrailingSlashesAreIgnoredButTheRootStays) {
  struct Case { const char* path; const char* plain; const char* last; };
  const Case cases[] = {
      {"a/b", "a/b", "b"},
      {"a/b/", "a/b", "b"},
      {"a/b//", "a/b", "b"},
      {"/", "/", ""},
      {"", "", ""},
      {"b", "b", "b"},
      {"/b/", "/b", "b"},
      {"a\\b\\", "a\\b\\", "a\\b\\"},  // a backslash is part of a Linux name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(WithoutTrailingSlash(std::string(c.path)), c.plain);
    EXPECT_EQ(LastPathComponent(std::string(c.path)), c.last);
  }
}

TEST(PathNames, WideNamesAreTakenApartTheSameWay) {
  EXPECT_EQ(LastPathComponent(std::wstring(L"/photos/été/")), L"été");
  EXPECT_EQ(WithoutTrailingSlash(std::wstring(L"/photos/été/")), L"/photos/été");
}
