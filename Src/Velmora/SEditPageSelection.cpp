// The edit page's selection commands and its clipboard: select all, invert, deselect, the four
// radius commands, copy and paste.
#include <cwchar>

#include "Application.h"
#include "BVLayer.h"
#include "ChannelOP.h"
#include "Clipboard.h"
#include "CommandIDs.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "SEditPage.h"

namespace {

// The radius typed into the one-line box: false on cancel; text that is no number gives 0.
bool AskRadius(const wchar_t* titleKey, const wchar_t* promptKey, int* value) {
  constexpr int kMaxChars = 4;
  // Four characters and the terminating zero, so the largest number that fits is 9999; the callers
  // cap it further.
  wchar_t text[kMaxChars + 1] = {};
  // On cancel the caller's value is left untouched.
  if (!GetStringFromUser(text, kMaxChars, Str(titleKey), Str(promptKey), Point(-1, -1))) return false;
  *value = int(std::wcstol(text, nullptr, 10));
  // True means confirmed, not valid: an empty text gives 0 and "-5" gives -5, so callers must
  // refuse values below 1 themselves.
  return true;
}

}  // namespace

// The chain stops at the first failure: a null image is refused before the clipboard is read, and
// the image is written only by the last step, once a bitmap with pixels is in hand.
bool PasteToImage(CTarnholtImage16* image) {
  CTarnholtImage8 picture;
  return image && CClipboard::GetBitmap(&picture) && picture.m_pBuffer && image->From8Bit(&picture, 1);
}

// Must be called while the old selection is still in place, since it is the current one that is
// stored. Without a selection no mask is added.
void CSEditPage::KeepLastArea() {
  if (m_Doc.GetCurSelection()) m_MaskPage.AddMaskWithName(Str(L"Lastarea"));
}

void CSEditPage::OnSelOP(int id) {
  // Foreign ids leave before KeepLastArea, so they do not add a mask.
  if (id != int(cmd::kSelectAll) && id != int(cmd::kInvertSelection) && id != int(cmd::kDeselect)) return;
  KeepLastArea();
  CChannel8& selection = m_Doc.m_Selection;
  {
    CRenderLock render(GetTopWnd());
    wxCriticalSectionLocker lock(m_Doc.m_csDoc);
    if (id == int(cmd::kDeselect)) {
      selection.Free();
    } else if (id == int(cmd::kInvertSelection)) {
      // With no selection there is nothing to invert: the locks are released on leaving the block
      // and the document is not flagged as changed.
      if (!selection.m_pBuffer) return;
      // Partly selected samples are mirrored too: 0 becomes 255 and 200 becomes 55, so a soft edge
      // stays soft and inverting twice restores the selection.
      for (uint32_t i = 0; i < selection.m_nTotalPixel; ++i) selection.m_pBuffer[i] = uint8_t(255 - selection.m_pBuffer[i]);
    } else {
      const Size canvas = m_Doc.m_sizeCavas;
      if (canvas.width > 0 && canvas.height > 0 && selection.Create(uint32_t(canvas.width), uint32_t(canvas.height))) {
        std::fill_n(selection.m_pBuffer, selection.m_nTotalPixel, uint8_t(255));
      }
    }
  }
  m_Doc.SetContentChangedFlag();
}

// The operation writes into a separate plane, which replaces the selection only on success; a
// failure leaves the selection, the masks and the changed flag as they were.
void CSEditPage::ApplyToSelection(const std::function<bool(CChannel8*, CChannel8*)>& operation, bool zeroFails) {
  CChannel8* const selection = m_Doc.GetCurSelection();
  if (!selection) return;
  CRenderWindow* const wnd = GetTopWnd();
  // Paired with EndWaitCursor at the end, so no return may be added between the two.
  if (wnd) wnd->BeginWaitCursor(Rect());
  CChannel8 result;
  bool ok = operation(selection, &result);
  // A shrink wider than the selection leaves an all-zero plane: that counts as failing, while a
  // selection that shrank away entirely comes back without pixels.
  if (ok && result.m_pBuffer && zeroFails && CChannelOP::AllZero(result)) ok = false;
  if (ok) {
    // Only after success and before the swap, so the stored mask holds the old selection and a
    // failed operation adds none.
    KeepLastArea();
    {
      CRenderLock render(wnd);
      wxCriticalSectionLocker lock(m_Doc.m_csDoc);
      if (result.m_pBuffer) {
        // The old plane moves into the local result and goes away with it.
        m_Doc.m_Selection.Swap(result);
      } else {
        // Success without pixels means that nothing is left selected.
        m_Doc.m_Selection.Free();
      }
    }
    m_Doc.SetContentChangedFlag();
  }
  if (wnd) wnd->EndWaitCursor();
}

void CSEditPage::OnFeather() {
  constexpr int kMaxFeather = 256;
  int value = 0;
  // The selection is tested first, so the box does not appear when there is nothing to feather.
  if (!m_Doc.GetCurSelection() || !AskRadius(L"selfeather", L"radiusinpixel", &value) || value < 1) return;
  // The typed number is capped, then halved: 3 gives a radius of 1.5, and 400 becomes 256 and
  // gives 128.
  const double radius = std::min(value, kMaxFeather) / 2.0;
  ApplyToSelection([radius](CChannel8* s, CChannel8* d) { return CChannelOP::Feather(s, d, radius); }, false);
}

namespace {
constexpr int kMaxRadius = 32;
}  // namespace

// A radius of 0 or below is refused: the mask operations have no meaning for it.
void CSEditPage::OnSelExpand() {
  int value = 0;
  if (!m_Doc.GetCurSelection() || !AskRadius(L"menuSelExpand", L"radiusinpixel32", &value) || value <= 0) return;
  // Larger numbers are cut without a message: 50 works as 32.
  const int radius = std::min(value, kMaxRadius);
  ApplyToSelection([radius](CChannel8* s, CChannel8* d) { return CChannelOP::Expand(s, d, radius); }, false);
}

void CSEditPage::OnSelShrink() {
  int value = 0;
  if (!m_Doc.GetCurSelection() || !AskRadius(L"menuSelShrink", L"radiusinpixel32", &value) || value <= 0) return;
  const int radius = std::min(value, kMaxRadius);
  // The last argument makes an all-zero result count as a failure, so shrinking too far keeps the
  // old selection; the other radius commands pass false.
  ApplyToSelection([radius](CChannel8* s, CChannel8* d) { return CChannelOP::Shrink(s, d, radius, true); }, true);
}

void CSEditPage::OnSelEdge() {
  int value = 0;
  if (!m_Doc.GetCurSelection() || !AskRadius(L"menuSelEdge", L"radiusinpixel32", &value) || value <= 0) return;
  const int radius = std::min(value, kMaxRadius);
  ApplyToSelection([radius](CChannel8* s, CChannel8* d) { return CChannelOP::Edge(s, d, radius); }, false);
}

void CSEditPage::Copy() {
  // A photo-sized layer is converted and handed to the clipboard.
  CWaitCursor wait(GetTopWnd());
  CTarnholtImage8 picture;
  CTarnholtImage8 part;
  {
    // The document lock is taken before the layer lock, and both are released before the clipboard
    // call. An early return in this block leaves the clipboard as it was.
    wxCriticalSectionLocker lock(m_Doc.m_csDoc);
    const wxSharedPtr<CBVLayer> layer = m_Doc.GetCurLayer();
    if (!layer || !layer->m_Bmp.m_pBuffer) return;
    wxCriticalSectionLocker layerLock(layer->m_csLayer);
    if (!layer->m_Bmp.DitherTo8Bit(&picture, 1)) return;
    const Point offset = layer->m_ptOffset;
    const CChannel8* const selection = m_Doc.GetCurSelection();
    if (selection) {
      // The selected samples' box, in canvas coordinates, as far as the layer reaches.
      const Rect onLayer(offset.x, offset.y, int(picture.m_nWidth), int(picture.m_nHeight));
      // The limits start reversed so that the first hit sets all four. Right and bottom are
      // exclusive: a single sample at x = 7 gives 7 and 8, a width of 1. With no hit the box stays
      // reversed and fails the test below.
      int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
      for (uint32_t y = 0; y < selection->m_nHeight; ++y) {
        const uint8_t* row = selection->GetBuffer(0, y);
        for (uint32_t x = 0; x < selection->m_nWidth; ++x) {
          // Skipping samples outside the layer keeps the box within the picture, which the reads
          // below rely on.
          if (!row[x] || !onLayer.Contains(int(x), int(y))) continue;
          left = std::min(left, int(x));
          right = std::max(right, int(x) + 1);
          top = std::min(top, int(y));
          bottom = std::max(bottom, int(y) + 1);
        }
      }
      if (right > left && bottom > top && part.Create(uint32_t(right - left), uint32_t(bottom - top))) {
        // Unselected pixels inside the box are skipped by the copy loop, so they keep this
        // transparent value.
        std::fill_n(part.m_pBuffer, part.m_nTotalPixel, CPixel8(0, 0, 0, 0));
        for (int y = top; y < bottom; ++y) {
          const uint8_t* sel = selection->GetBuffer(0, uint32_t(y));
          CPixel8* out = part.GetBuffer(0, uint32_t(y - top));
          // Canvas rows are shifted for each image: with offset.y = 30 and top = 45, canvas row 50
          // reads picture row 20 and writes part row 5.
          const CPixel8* in = picture.GetBuffer(0, uint32_t(y - offset.y));
          for (int x = left; x < right; ++x) {
            const uint8_t s = sel[x];
            if (!s) continue;
            CPixel8 pixel = in[x - offset.x];
            // Scales the opacity by the selection and leaves the color alone: alpha 200 with a
            // sample of 128 gives 25600 / 255 = 100.
            pixel.a = uint8_t(pixel.a * s / 255);
            out[x - left] = pixel;
          }
        }
      }
    }
  }
  // The part has pixels only if a selected box was cut out; otherwise the whole layer is copied.
  CClipboard::CopyBitmap(part.m_pBuffer ? &part : &picture);
}

void CSEditPage::Paste() {
  // A photo-sized bitmap is converted and becomes a layer with its history step.
  CWaitCursor wait(GetTopWnd());
  CTarnholtImage16 image;
  // Tested before anything is touched, so without a usable bitmap the current tool stays selected.
  if (!PasteToImage(&image)) return;
  m_ToolPage.SelectTool(nullptr);
  int position = 0;
  {
    CRenderLock render(GetTopWnd());
    position = m_Doc.AddImageLayer(&image, Str(L"pastelayer"), m_Doc.m_nCurLayer);
  }
  // A position of 0 or less counts as failure: no step is recorded, though the tool has already
  // been dropped.
  if (position <= 0) return;
  m_Doc.SetContentChangedFlag();
  m_History.Backup(255, -1, Str(L"hisPaste"), false, 0, nullptr, 0);
}
