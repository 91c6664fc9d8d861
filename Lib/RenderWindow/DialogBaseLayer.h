#pragma once
// The backdrop behind modal dialogs: a grey, half-bright copy of the window as it was when the
// dialog opened, covering everything below the dialogs. Interactive, so that the clicks it
// receives stop there instead of reaching the sprites below.
#include "MessageSprite.h"

class CDialogBaseLayer : public CMessageSprite {
 public:
  // Takes the window canvas as the backdrop: every pixel the half of its grey, opaque. A
  // canvas that cannot be copied leaves the backdrop as it was. Under the render lock.
  void Prepare(CTarnholtImage8* pCurCavas);
  // Draws nothing: the picture is what Prepare left; it is only announced once after each
  // Prepare or move.
  bool OnRender(unsigned int tick) override;
};
