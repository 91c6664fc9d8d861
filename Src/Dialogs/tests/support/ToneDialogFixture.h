#pragma once
// What the tone and colour dialogs' tests share: a one-layer photo without a selection as the
// edit document (so a plain OK records a replayable step), a real algorithm thread, the layer
// as it was, the slider moves a user makes, and the golden bytes of a recorded record, colours included.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "DialogFixture.h"
#include "FilterDialog.h"
#include "PatternedObject.h"

class ToneDialogFixture : public DialogFixture {
 protected:
  static constexpr int kSide = 16;

  static CPixel16 Photo(int x, int y) {
    return CPixel16(uint16_t(3000 + 3500 * x), uint16_t(50000 - 2800 * y), uint16_t(9000 + 1500 * (x + y)), 65535);
  }
  void SetUp() override {
    DialogFixture::SetUp();
    OpenPhoto(&m_photo, kSide, Photo);
  }
  // Created from its layout and initialised as DoModal would.
  void Open(CFilterDialog& dialog, const wchar_t* layout) {
    ASSERT_TRUE(dialog.Create(layout, Rect()));
    ASSERT_TRUE(dialog.OnInitDialog());
    Drain();
  }
  // A completed change on a slider of the dialog, as the user makes it, and its preview.
  void Slide(CFilterDialog& dialog, unsigned int id, double value) {
    auto* slider = dynamic_cast<CSliderSprite*>(dialog.GetDlgItem(id));
    ASSERT_NE(slider, nullptr) << id;
    slider->SetValue(value, true);
    Drain();
  }
  static double SliderValue(const CFilterDialog& dialog, unsigned int id) {
    auto* slider = dynamic_cast<CSliderSprite*>(dialog.GetDlgItem(id));
    return slider ? slider->GetValue() : -99999;
  }
  static bool SliderEnabled(const CFilterDialog& dialog, unsigned int id) {
    auto* slider = dynamic_cast<CSliderSprite*>(dialog.GetDlgItem(id));
    return slider && slider->m_bEnable;
  }
  // A full frame of the dialog's own drawing; a dialog not shown has no canvas until then.
  static void DrawDialog(CFilterDialog& dialog) {
    ASSERT_TRUE(dialog.m_BmpBase.m_pBuffer || dialog.RecreateCavas());
    dialog.SetRedrawFlag();
    dialog.RenderBaseLayer(0);
  }
  bool LayerUnchanged() const { return ShowsPhoto(m_photo, kSide, Photo); }
  // A record of nSize bytes that starts with its size and holds the given 32-bit values at
  // their offsets, every other byte zero.
  static std::vector<unsigned char> Golden(uint16_t nSize, std::initializer_list<std::pair<int, int32_t>> values) {
    std::vector<unsigned char> bytes(nSize, 0);
    std::memcpy(bytes.data(), &nSize, 2);
    for (const auto& [offset, value] : values) std::memcpy(bytes.data() + offset, &value, 4);
    return bytes;
  }
  // A colour into a record at its offset, as the record keeps it: blue, green, red, alpha.
  static void PutColour(std::vector<unsigned char>& bytes, int offset, CPixel16 c) {
    const uint16_t words[4] = {c.b, c.g, c.r, c.a};
    std::memcpy(bytes.data() + offset, words, sizeof(words));
  }
  // The one step OK recorded: the label's text, the kind and the record; replayable unless
  // an Apply came first.
  void ExpectOneStep(const wchar_t* label, unsigned short kind, const std::vector<unsigned char>& record,
                     bool bAutomation = true) {
    ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
    const CFakeHistory::STEP& step = m_history.m_rgSteps[0];
    EXPECT_EQ(step.nType, 12);
    EXPECT_EQ(step.nLayer, -1);
    EXPECT_EQ(step.strLabel, Str(label));
    EXPECT_EQ(step.bAutomation, bAutomation);
    // The history keeps kind and bytes of a replayable step only.
    if (bAutomation) {
      EXPECT_EQ(step.nStepKind, kind);
      EXPECT_EQ(step.rgParam, record);
    }
  }

  CBVDoc m_photo;
};
