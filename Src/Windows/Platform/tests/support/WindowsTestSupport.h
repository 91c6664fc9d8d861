#pragma once
// A test's own platform: the application-data folder, the per-machine hive, the running module
// and the XDG folders under a fresh temporary folder; message boxes, shell opens and sleeps
// recorded instead of shown, started or slept.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PlatformServices.h"
#include "Registry.h"
#include "Utf16.h"

namespace fs = std::filesystem;

inline win::REGISTRY_VALUE Dword(const std::wstring& name, uint32_t v) {
  return {name, win::kRegDword, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}};
}
inline win::REGISTRY_VALUE Sz(const std::wstring& name, const std::wstring& text) {
  const std::u16string units = WideToUtf16(text);
  const auto* p = reinterpret_cast<const uint8_t*>(units.c_str());
  return {name, win::kRegSz, std::vector<uint8_t>(p, p + (units.size() + 1) * 2)};
}

class WindowsPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/velmora-windows-XXXXXX";
    m_root = mkdtemp(tmpl);
    setenv("HOME", m_root.c_str(), 1);
    setenv("XDG_DATA_HOME", (m_root + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (m_root + "/cache").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (m_root + "/etc").c_str(), 1);
    m_appData = m_root + "/AppData/Roaming";
    fs::create_directories(m_appData);
    win::CPlatformHooks& hooks = win::PlatformHooks();
    hooks.AppDataFolder = [this] { return m_appData; };
    hooks.MachineHiveFile = [this] { return m_root + "/machine/HKEY_LOCAL_MACHINE.hive"; };
    hooks.ModuleFileName = [] { return std::string("/opt/Velmora/velmora"); };
    hooks.MessageBox = [this](const std::wstring& text, unsigned) {
      m_platformBoxes.push_back(text);
      return win::kIdOk;
    };
    hooks.ShellOpen = [this](const std::string& file) {
      m_opened.push_back(file);
      return m_shellResult;
    };
    hooks.Sleep = [this](unsigned ms) { m_sleeps.push_back(ms); };
  }
  void TearDown() override {
    win::PlatformHooks() = win::CPlatformHooks();
    fs::remove_all(m_root);
  }

  // The per-machine hive as an installation leaves it: one key with the given values.
  void InstallMachineValues(const std::wstring& key, const std::vector<win::REGISTRY_VALUE>& values) {
    win::REGISTRY_HIVE hive;
    hive.keys.push_back(win::REGISTRY_KEY{key, values});
    ASSERT_TRUE(win::WriteHiveFile(win::HiveFile(win::RegistryHive::LocalMachine), hive));
  }
  std::string m_root, m_appData;
  std::vector<std::wstring> m_platformBoxes;
  std::vector<std::string> m_opened;
  std::vector<unsigned> m_sleeps;
  int m_shellResult = win::kShellOpenOk;
};
