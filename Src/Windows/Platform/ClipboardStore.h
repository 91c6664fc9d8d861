#pragma once
// The system clipboard of the Windows front end: blocks of bytes by format number, shared by
// every program. On Linux it lives in this process, so tests play the other programs and never
// touch the desktop's clipboard. It is opened by one caller at a time (the owner window the
// platform asks for makes no difference here); the data calls need it open. User-interface
// thread.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace win {

// Standard format numbers; registered formats start at 0xC000.
constexpr unsigned kCfText = 1, kCfBitmap = 2, kCfDib = 8, kCfUnicodeText = 13, kCfHdrop = 15, kCfDibV5 = 17;
constexpr unsigned kFirstRegisteredFormat = 0xC000;

class CClipboardStore {
 public:
  // False while it is open.
  bool Open();
  void Close();
  bool IsOpen() const { return m_bOpen; }
  // Both need the clipboard open.
  bool Empty();
  bool SetData(unsigned format, std::vector<uint8_t> data);
  // Null when it is not open or holds nothing in that format.
  const std::vector<uint8_t>* GetData(unsigned format) const;
  // Any time, open or not.
  bool IsFormatAvailable(unsigned format) const { return m_formats.count(format) != 0; }
  // The same number for the same name, case ignored, for as long as the process runs.
  unsigned RegisterFormat(const std::wstring& name);

 private:
  std::map<unsigned, std::vector<uint8_t>> m_formats;
  std::map<std::wstring, unsigned> m_registered;  // by lower-case name
  bool m_bOpen = false;
};

CClipboardStore& ClipboardStore();

// Holds the clipboard open for one scope, and closes it in every case.
class CClipboardOpener {
 public:
  CClipboardOpener() : m_bOpen(ClipboardStore().Open()) {}
  ~CClipboardOpener() {
    if (m_bOpen) ClipboardStore().Close();
  }
  CClipboardOpener(const CClipboardOpener&) = delete;
  CClipboardOpener& operator=(const CClipboardOpener&) = delete;
  explicit operator bool() const { return m_bOpen; }

 private:
  bool m_bOpen;
};

// What the clipboard answers when it cannot be opened (another program holds it).
constexpr unsigned kErrorAccessDenied = 5;

}  // namespace win
