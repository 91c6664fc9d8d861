#pragma once
// The label: a wrapped, left-aligned, vertically centred text, or a separator line when it is
// less than 5 pixels thin. Passive: no input, no messages, no focus.
#include "MessageSprite.h"
#include "VarStr.h"

class CSStaticText : public CDialogControl {
 public:
  CSStaticText() = default;
  ~CSStaticText() override;

  // Renders the text first (wrapped at the rect's width, escapes expanded) and creates the
  // sprite only when that succeeds. A null or empty text draws nothing. A font size of 0 means
  // the renderer's default.
  bool Create(CSprite* parent, CRenderWindow* wnd, unsigned int id, Rect rect, int z, const wchar_t* text,
              int style, int fontSize);
  // The text is kept even when rendering fails; the old picture then stays.
  bool SetText(const wchar_t* text);
  const wchar_t* GetText() const { return m_strText.c_str(); }

  bool RenderBaseLayer(unsigned int tick) override;
  void GetValueString(wchar_t* buffer, int length, int) override;
  void SetValue(const wchar_t* text) override { SetText(text); }

  VAR_STR m_strText;
  int m_nStyle = 0;
  int m_nFontSize = 0;
  CTarnholtImage8 m_bmpText;
};
