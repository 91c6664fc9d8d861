#pragma once
// The base of the outline tools: an outline is in progress between BeginSelection and
// EndSelection, holding the mouse capture, and is filled into m_SelMask when it closes.
#include "Channel.h"
#include "MaskTool.h"

class CMaskSelectTool : public CMaskTool {
 public:
  bool OnEnterTool() override;
  // An outline still in progress is ended as if closed.
  void OnLeaveTool() override;
  virtual void EndSelection();
  virtual void BeginSelection();

  bool m_bSelecting = false;
  CChannel8 m_SelMask;
};
