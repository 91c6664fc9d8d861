#pragma once
// A named preset list: an ordered list of fixed-size records kept in one small file of the
// user's own ("Tarnholt Softwares/" under the data folder), with a read-only copy of the same
// name beside the program for a first run. The file is a 16-bit record size and the records
// back to back; a record written by an older, shorter T loads with a zero tail. Only the
// user's copy is ever written, and always whole, through a safe replace. User-interface
// thread.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <type_traits>
#include <vector>

#include "Application.h"
#include "Folders.h"
#include "SafeFile.h"
#include "WideString.h"

template <class T>
class CStructFile {
  static_assert(std::is_trivially_copyable_v<T>, "records are stored byte for byte");
  static_assert(sizeof(T) <= UINT16_MAX, "the record size is stored in 16 bits");

 public:
  // Less than, equal to or greater than 0, as for a quick sort.
  using Compare = int (*)(const T*, const T*);
  static constexpr size_t kPathChars = 1024;

  // Makes sure the user preset folder exists and points m_szFile at name in it. Once it has
  // succeeded it keeps those paths for the life of the store. False when there is no folder,
  // when a path would not fit, or for a name that is not a plain file name.
  bool CheckFile(const wchar_t* name) {
    if (m_szFile[0]) return true;
    if (!IsPlainName(name)) return false;
    const std::string folder = PresetFolder();
    if (folder.empty()) return false;
    wchar_t dir[kPathChars], file[kPathChars];
    const std::wstring wideDir = Utf8ToWide(folder) + L"/";
    if (!CopyPath(dir, wideDir) || !CopyPath(file, wideDir + name)) return false;
    std::wmemcpy(m_szDir, dir, kPathChars);
    std::wmemcpy(m_szFile, file, kPathChars);
    return true;
  }

  // Replaces the list with the records of the user's copy, else of the copy beside the
  // program; neither there leaves the list as it is and succeeds. False, the list kept, when
  // there is no folder, the stored records are larger than T, or the file cannot be read.
  bool Load(const wchar_t* name) {
    if (!CheckFile(name)) return false;
    FILE* file = std::fopen(WideToUtf8(m_szFile).c_str(), "rb");
    // Without a program folder a bare name would be looked up in the working folder.
    if (!file && g_App.m_szAppPath[0]) {
      const std::wstring beside = std::wstring(g_App.m_szAppPath) + name;
      file = std::fopen(WideToUtf8(beside).c_str(), "rb");
    }
    if (!file) return true;
    std::vector<T> items;
    const bool bRead = Read(file, &items);
    std::fclose(file);
    if (!bRead) return false;
    m_rgItems.swap(items);
    return true;
  }

  // The records of an open preset file. A file too short for its head, or with a record size
  // of 0, holds none; a partial last record is dropped. False for records larger than T or a
  // read error.
  static bool Read(FILE* file, std::vector<T>* items) {
    items->clear();
    uint8_t head[2];
    if (std::fread(head, 1, 2, file) != 2) return !std::ferror(file);
    const size_t size = size_t(head[0]) | size_t(head[1]) << 8;
    if (size > sizeof(T)) return false;
    if (size == 0) return true;
    for (;;) {
      T record;
      std::memset(static_cast<void*>(&record), 0, sizeof(T));
      if (std::fread(&record, 1, size, file) != size) break;
      items->push_back(record);
    }
    if (std::ferror(file)) {
      items->clear();
      return false;
    }
    return true;
  }

  // Writes the whole list over the user's copy. False, with the old file as it was, when there
  // is no folder or any write fails.
  bool Save(const wchar_t* name) {
    if (!CheckFile(name)) return false;
    CSafeFileWriter writer;
    if (!writer.Open(WideToUtf8(m_szFile))) return false;
    const uint8_t head[2] = {uint8_t(sizeof(T) & 0xFF), uint8_t(sizeof(T) >> 8)};
    writer.Write(head, sizeof head);
    if (!m_rgItems.empty()) writer.Write(m_rgItems.data(), m_rgItems.size() * sizeof(T));
    return writer.Commit();
  }

  // Equal records end in no fixed order.
  void Sort(Compare compare) {
    if (m_rgItems.size() < 2) return;
    std::sort(m_rgItems.begin(), m_rgItems.end(), [compare](const T& a, const T& b) { return compare(&a, &b) < 0; });
  }

  // The front-most record the key compares equal to, or null.
  T* FindSame(Compare compare, const T* key) {
    for (T& record : m_rgItems) {
      if (compare(key, &record) == 0) return &record;
    }
    return nullptr;
  }

  std::vector<T> m_rgItems;
  wchar_t m_szDir[kPathChars] = {};   // ends with "/" once set
  wchar_t m_szFile[kPathChars] = {};

 private:
  static bool IsPlainName(const wchar_t* name) {
    return name && *name && !std::wcschr(name, L'/') && std::wcscmp(name, L".") != 0 && std::wcscmp(name, L"..") != 0;
  }
};
