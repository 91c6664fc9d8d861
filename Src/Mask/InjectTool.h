#pragma once
// The keep/drop page's seed tool: each click marks one small disc at an undecided spot as
// certainly kept (side 0, the keep channel) or certainly dropped (side 1, the inside channel)
// and shows the source there; a right click takes back the last disc marked since the tool was
// entered. The disc's radius is the matting's reduction factor, so a seed survives the
// reduced run. With automatic apply on, every click starts a matting run. User-interface thread.
#include <vector>

#include "ImageList.h"
#include "MaskTool.h"
#include "PanelSprite.h"

class CInjectTool : public CMaskTool {
 public:
  static constexpr unsigned int kAutoApplyItem = 30001;

  CInjectTool();

  bool OnButtonDown(bool bLeft, Point pt, MouseEvent& event) override;
  bool OnMouseMove(MouseEvent& event, bool bDown, Point ptPrev, Point pt) override;
  bool OnEnterTool() override;
  void ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  bool Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pName) override;
  void OnLeaveTool() override;

  void UpdateButton();
  // Both the keep and the inside channel hold data.
  bool CanApply() const;

  std::vector<Point> m_rgPoints;  // disc centres in image coordinates since the last entry
  bool m_bCanInject = false;      // the spot under the pointer is undecided
  CPanelSprite m_Panel;
  CTarnholtImageList m_Icons;  // "checkbox.png": 0 unchecked, 1 checked
  bool m_bAutoApply = false;
  int m_nChannel = 0;  // 0 keep, 1 drop

 private:
  // The disc of radius r round p, clipped to w x h: each pixel given to visit(x, y).
  template <typename Visit>
  static void ForDisc(Point p, int r, int w, int h, Visit visit);
};
