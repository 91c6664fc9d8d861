#pragma once
// The demonstration picture dialog: a picture that shows how a tool is used, in a modal
// dialog sized to it, with a title line above and an optional one-line caption below, closed
// with OK, Escape or the close button. Nothing is remembered between calls.
#include "DialogSprite.h"
#include "SStaticText.h"

class CPicDemoDlg : public CDialogSprite {
 public:
  static constexpr unsigned int kCaptionID = 9999;

  CPicDemoDlg() = default;
  ~CPicDemoDlg() override;

  bool RenderBaseLayer(unsigned int tick) override;
  // Loads the picture and shows the title and caption; false when the picture is missing or
  // unreadable, or the title or caption cannot be made.
  bool OnInitDialog() override;
  // Sizes the dialog to the picture about its centre and lays out its buttons and caption.
  void MoveDlg();

  const wchar_t* m_pszPicPath = nullptr;  // borrowed; null: the dialog does not open
  const wchar_t* m_pszTitle = nullptr;    // borrowed, may be null
  const wchar_t* m_pszCaption = nullptr;  // borrowed, may be null
  CTarnholtImage8 m_imgPic;
  CSStaticText m_textCaption;
};

// Shows the picture at the full path with the title and caption (both already translated,
// either may be null); the flag is not read. 5100 or 5101 as the user closed it, 0 when the
// dialog could not be shown: a path longer than 1023 characters, a missing layout or picture.
int ShowPicDemo(const wchar_t* pszPath, const wchar_t* pszTitle, bool, const wchar_t* pszCaption);
