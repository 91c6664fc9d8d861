#pragma once
// The check box and the radio button: a 20 x 20 skin cell with a wrapped label to its right.
// Every change the user makes goes to the parent as SPM_CHECK_TOGGLED; the state reads and
// writes as "1" or "0". A radio group is the parent's business: the radio button never
// unchecks itself.
#include "MessageSprite.h"
#include "VarStr.h"

class CSCheckBox : public CDialogControl {
 public:
  // Cells of the skin's icon list: off, on, disabled off, disabled on.
  static constexpr int kCheckCells = 0, kRadioCells = 6;

  CSCheckBox() = default;
  ~CSCheckBox() override;

  // The label wraps at the rect's width less the cell; false when the sprite or the label
  // cannot be made.
  bool Create(CSprite* parent, CRenderWindow* wnd, unsigned int id, Rect rect, int z, const wchar_t* text);
  // False for a null text. Shown at the next redraw.
  bool SetText(const wchar_t* text);
  bool IsCheck() const { return m_bChecked; }
  // Posts nothing.
  void SetCheck(bool checked);

  bool RenderBaseLayer(unsigned int tick) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnKeyDown(KeyEvent& event) override;
  bool AcceptFocus() override { return true; }
  void GetValueString(wchar_t* buffer, int length, int) override;
  void SetValue(const wchar_t* text) override;

  VAR_STR m_strText;
  CTarnholtImage8 m_bmpText;
  bool m_bChecked = false;

 protected:
  // What a click, Space or Enter does.
  virtual void Toggle();
  void Notify();
  bool Draw(int firstCell);
  bool RenderLabel(int wrapWidth);
};

class CSRatioButton : public CSCheckBox {
 public:
  bool RenderBaseLayer(unsigned int tick) override;

 protected:
  void Toggle() override;
};
