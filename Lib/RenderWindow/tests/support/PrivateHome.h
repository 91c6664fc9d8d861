#pragma once
// A test's own home: a new folder under /tmp with HOME and the data, config and cache folders
// of the XDG layout pointed into it, so that presets, schemes, profiles and temporary files of
// a test never meet the user's or another test's. Call it before anything starts a thread that
// reads the environment (the font set-up does).
#include <stdlib.h>

#include <string>

// The folder, or "" when it cannot be made.
inline std::string MakePrivateHome(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  if (!mkdtemp(pattern.data())) return {};
  setenv("HOME", pattern.c_str(), 1);
  setenv("XDG_DATA_HOME", (pattern + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (pattern + "/cache").c_str(), 1);
  return pattern;
}
