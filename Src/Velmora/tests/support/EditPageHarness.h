#pragma once
// Edit pages on a tab frame as the main window makes and closes them, for the page's
// headless and display tests. The main window's own services (opening documents, closing
// pages) come later; these helpers do the same steps in the same order.
#include <algorithm>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "Application.h"
#include "BVLayer.h"
#include "SEditPage.h"
#include "STabFrame.h"

// An edit as the tools make one: the base layer's first pixel set under the layer's lock (the
// layer list draws its thumbnail from the layer meanwhile), then the edit's step recorded.
inline bool EditFirstPixel(CSEditPage* page, CPixel16 pixel = CPixel16(1, 2, 3, 65535)) {
  const wxSharedPtr<CBVLayer> layer = page->m_Doc.GetLayer(0);
  if (!layer) return false;
  {
    wxCriticalSectionLocker lock(layer->m_csLayer);
    *layer->m_Bmp.GetBuffer(0, 0) = pixel;
  }
  return page->m_History.Backup(12, 0, L"edit", false, 0, nullptr, 0);
}

// A page as the main window opens a file: constructed with the name, marked as a plug-in page
// when asked, its document made by fill, added to the frame (which creates it), made current
// and its opening step recorded. The frame deletes the page when it goes; null on a failure.
inline CSEditPage* OpenEditPage(CSTabFrame& frame, const wchar_t* name, const std::function<void(CBVDoc&)>& fill,
                                bool plugin = false) {
  auto page = std::make_unique<CSEditPage>(name);
  page->m_bPluginPage = plugin;
  fill(page->m_Doc);
  if (frame.AddPage(page.get()) < 0) return nullptr;
  CSEditPage* const added = page.release();
  added->m_bAutoDelete = true;
  if (!frame.SetCurPage(added, false) ||
      !added->m_History.Backup(255, -1, Str(L"hisopen"), false, 0, nullptr, 0)) {
    return nullptr;
  }
  return added;
}

// Appends count mid-grey opaque layers of 40 x 30 pixels.
inline void AddGreyLayers(CBVDoc& doc, int count) {
  for (int i = 0; i < count; ++i) {
    CTarnholtImage16 image;
    ASSERT_TRUE(image.Create(40, 30));
    std::fill_n(image.m_pBuffer, image.m_nTotalPixel, CPixel16(30000, 30000, 30000, 65535));
    ASSERT_GT(doc.AddImageLayer(&image, L"layer", -1), 0);
  }
}

// Appends a 1200 x 800 layer of noisy ramps, many bands of the payload record: its swap file
// takes a while to write.
inline void AddPhotoLayer(CBVDoc& doc) {
  CTarnholtImage16 image;
  ASSERT_TRUE(image.Create(1200, 800));
  for (uint32_t y = 0; y < image.m_nHeight; ++y) {
    for (uint32_t x = 0; x < image.m_nWidth; ++x) {
      const uint16_t v = uint16_t((x * 2654435761u ^ y * 40503u) >> 7);
      image.PutPixel(x, y, CPixel16(v, uint16_t(v * 3), uint16_t(x * 50), 65535));
    }
  }
  ASSERT_GT(doc.AddImageLayer(&image, L"photo", -1), 0);
}

// What the main window's OnClosePage does with an edit page: asks the page, then removes it
// from the frame, frees and deletes it. False, page kept, when the page refused.
inline bool CloseEditPage(CSTabFrame& frame, CSEditPage* page) {
  if (!page->OnClose()) return false;
  frame.RemovePage(page);
  page->Free(true);
  delete page;
  return true;
}
