#pragma once
// A glow that fades out over a region when something leaves the screen (a closing dialog,
// deleted photos, the about box): the content, lightened, is blurred and brightened a little
// further each frame while the sprite's opacity falls, until it deletes itself.
#include "Sprite.h"

class CSFadeEffect : public CSprite {
 public:
  // Each frame after the first lowers the opacity by this much.
  static constexpr int kAlphaStep = 24;
  // The fade never draws more frames than this, whatever the opacity says.
  static constexpr int kMaxSteps = 12;
  // Room around the content for the glow to spread into.
  static constexpr int kBorder = 10;

  CSFadeEffect();

  // The content to fade, framed by a transparent border of kBorder pixels and lightened a
  // quarter of the way toward white; opaque forces its alpha to 255. A null or empty image
  // changes nothing.
  void SetFadeOriginal(CTarnholtImage8* pImage, bool bOpaque);
  // One step of the fade; on the frame the opacity would drop below 0 the sprite asks the
  // window to delete it.
  bool OnRender(unsigned int tick) override;

  // The working picture, the sprite's size once the fade runs.
  CTarnholtImage8 m_imgOrg;
  int m_nStep = 0;  // frames drawn so far

 private:
  // The first frame: the content blurred a little and tripled in brightness.
  bool FirstStep(CTarnholtImage8* out) const;
  // Every later frame: the previous picture at half size, blurred wider, brightened four
  // times and enlarged back into m_imgOrg.
  bool NextStep();
};
