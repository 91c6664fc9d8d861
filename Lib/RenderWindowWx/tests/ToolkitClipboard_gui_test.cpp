// The desktop clipboard through the toolkit, on the X server the tests run against.
#include "ToolkitClipboard.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/mstream.h>

#include "ImageCoreWx.h"
#include "TarnholtImage.h"
#include "support/GuiTestSupport.h"

namespace {

// What another program on the display is given when it asks for the clipboard's content as
// target, this program's events running meanwhile; empty when nothing came.
std::string AskedByAnotherProgram(const char* target) {
  // A connection of its own makes this a separate client to the X server, so the request takes the
  // route it would take from another process.
  Display* const display = XOpenDisplay(nullptr);
  if (!display) return std::string();
  // Never mapped: it only names the requestor and carries the reply property. SelectionNotify
  // reaches it without any XSelectInput.
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom property = XInternAtom(display, "VELMORA_ASKED", False);
  XConvertSelection(display, XInternAtom(display, "CLIPBOARD", False), XInternAtom(display, target, False), property,
                    window, CurrentTime);
  XFlush(display);
  std::string bytes;
  bool answered = false;
  // The clipboard's owner is this same process, so a blocking wait for the event would stop it
  // from answering. Pump runs the toolkit's events between two looks at this connection.
  Pump([&] {
    XEvent event;
    while (!answered && XCheckTypedWindowEvent(display, window, SelectionNotify, &event)) {
      answered = true;
      // None means the owner refused the target. answered is already true, so the wait ends at
      // once with empty bytes instead of running to its limit.
      if (event.xselection.property == None) break;
      Atom type;
      int format;
      unsigned long count, left;
      unsigned char* data = nullptr;
      // The length counts 32-bit units, so 1 << 24 allows 64 MiB. count is in items of format
      // bits, which equals bytes for 8-bit data such as a PNG.
      if (XGetWindowProperty(display, window, property, 0, 1 << 24, True, AnyPropertyType, &type, &format, &count,
                             &left, &data) == Success && data) {
        // Copied by length, since picture data may contain zero bytes.
        bytes.assign(reinterpret_cast<const char*>(data), count);
      }
      if (data) XFree(data);
    }
    return answered;
  });
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return bytes;
}

class ToolkitClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override { SetClipboardBackend(&ToolkitClipboard()); }
  // The content is cleared before the backend is unset, so no test leaves its data to the next.
  void TearDown() override {
    ToolkitClipboard().Clear();
    SetClipboardBackend(nullptr);
  }
};

TEST_F(ToolkitClipboardTest, TextRoundTrip) {
  ASSERT_TRUE(CClipboard::SetContent(wxString(L"Zwölf Boxkämpfer")));
  EXPECT_TRUE(CClipboard::HaveContent(ClipboardFormat::UnicodeText));
  EXPECT_FALSE(CClipboard::HaveContent(ClipboardFormat::FileNames));
  EXPECT_EQ(CClipboard::GetTextContent(), wxString(L"Zwölf Boxkämpfer"));
}

TEST_F(ToolkitClipboardTest, FileListRoundTripInBothFormats) {
  wxArrayString files;
  // The two paths hold what a URI must escape: spaces, a non-ASCII letter and a percent sign.
  files.Add(wxS("/tmp/a folder/photo 1.jpg"));
  files.Add(wxString(L"/tmp/Müller/100%.png"));
  ASSERT_TRUE(CClipboard::CutOrCopyFiles(files));
  EXPECT_TRUE(CClipboard::HaveContent(ClipboardFormat::FileNames));
  EXPECT_EQ(CClipboard::GetFileNames(), files);

  // The file managers' own format, which never marks a cut.
  wxClipboardLocker lock;
  // wxClipboardLocker offers only operator!, hence the doubled one. The clipboard must be open for
  // the direct calls below.
  ASSERT_TRUE(!!lock);
  const wxDataFormat gnome("x-special/gnome-copied-files");
  ASSERT_TRUE(wxTheClipboard->IsSupported(gnome));
  wxCustomDataObject data(gnome);
  ASSERT_TRUE(wxTheClipboard->GetData(data));
  // Compared by size, as the data need not end in a zero. The ü becomes its two UTF-8 bytes,
  // %C3%BC, and the list has no final newline.
  EXPECT_EQ(std::string(static_cast<const char*>(data.GetData()), data.GetSize()),
            "copy\nfile:///tmp/a%20folder/photo%201.jpg\nfile:///tmp/M%C3%BCller/100%25.png");
}

TEST_F(ToolkitClipboardTest, BitmapRoundTripKeepsTheColours) {
  CTarnholtImage8 image;
  ASSERT_TRUE(image.Create(4, 3));
  // Each pixel differs: the first channel climbs from 0 to 220 and the second falls from 255 to
  // 178, without wrapping. Flipped rows or swapped channels would therefore show.
  for (uint32_t i = 0; i < 12; ++i) image.m_pBuffer[i] = CPixel8(uint8_t(20 * i), uint8_t(255 - 7 * i), 90, 255);
  ASSERT_TRUE(CClipboard::CopyBitmap(&image));
  EXPECT_TRUE(CClipboard::HaveContent(ClipboardFormat::Bitmap));
  // A picture is not a text.
  EXPECT_EQ(CClipboard::GetTextContent(), wxString());
  EXPECT_FALSE(CClipboard::HaveContent(ClipboardFormat::FileNames));

  CTarnholtImage8 back;
  ASSERT_TRUE(CClipboard::GetBitmap(&back));
  ASSERT_EQ(back.m_nWidth, 4u);
  ASSERT_EQ(back.m_nHeight, 3u);
  for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(back.m_pBuffer[i], image.m_pBuffer[i]) << i;

  // Another program is given the picture as PNG.
  const std::string png = AskedByAnotherProgram("image/png");
  ASSERT_FALSE(png.empty());
  // Handlers are global to the process and wxImage owns those added, so one is added only if
  // missing.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  // The stream reads png's memory in place, so png must outlive it.
  wxMemoryInputStream stream(png.data(), png.size());
  wxImage read;
  ASSERT_TRUE(read.LoadFile(stream, wxBITMAP_TYPE_PNG));
  CTarnholtImage8 decoded;
  ASSERT_TRUE(GetFromImage(decoded, &read));
  ASSERT_EQ(decoded.m_nWidth, 4u);
  ASSERT_EQ(decoded.m_nHeight, 3u);
  for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(decoded.m_pBuffer[i], image.m_pBuffer[i]) << i;

  // A text copied over it leaves no picture to paste.
  ASSERT_TRUE(CClipboard::SetContent(wxString(L"text")));
  // back still holds the earlier picture, so only the return value tells.
  EXPECT_FALSE(CClipboard::GetBitmap(&back));
}

TEST(FileUriListTest, ParsesLocalFileUris) {
  // The lists vary the line ends too: CRLF, LF, and a last line with none. Skipped lines leave no
  // empty entry, so the second list gives one path from three lines.
  const struct {
    const char* list;
    std::vector<std::wstring> files;
  } cases[] = {
      {"file:///a/b.jpg\r\nfile:///c%20d.png\r\n", {L"/a/b.jpg", L"/c d.png"}},
      {"# a comment\nfile://localhost/x.tif\nhttps://example.org/y.jpg\n", {L"/x.tif"}},
      {"file:///M%C3%BCller", {L"/Müller"}},
      // A broken escape or an embedded zero is no path.
      {"file:///bad%2\nfile:///nul%00name\nfile:///ok", {L"/ok"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    const wxArrayString got = FilesFromUriList(c.list);
    // Must stop the test on a mismatch, because the loop below indexes c.files by got's size.
    ASSERT_EQ(got.size(), c.files.size()) << c.list;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].ToStdWstring(), c.files[i]) << c.list;
  }
}

}  // namespace
