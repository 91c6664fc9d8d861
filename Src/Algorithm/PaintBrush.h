#pragma once
// The round brush of the painting tools, the mask brushes and the warp tool: three user
// settings (size, softness, opacity), the soft disc they stamp with, and a small icon of it for
// the tools' option panels. Changed on the user-interface thread only; a brush belongs to one
// tool or dialog, whose render step may draw from the mask (see MakeMask).
//
// The brush dialog and the text renderer live on the interface side; the interface registers
// them at start-up, so this side stays free of the toolkit.
#include "Channel.h"
#include "Rect.h"
#include "TarnholtImage.h"

// The three numbers the brush dialog shows and changes.
struct BRUSH_SETTINGS {
  int nSize;
  int nSoftness;
  int nOpacity;
};

// Runs the brush dialog on `settings`: sizes 1..nMaxSize, placed at pt in window coordinates
// ((-1, -1): where its layout puts it), softness and opacity disabled when bSizeOnly. On OK it
// writes the user's numbers back and returns true; false on Cancel or when the dialog cannot be
// made, leaving `settings` alone.
using BrushDialogRunner = bool (*)(BRUSH_SETTINGS& settings, int nMaxSize, Point pt, bool bSizeOnly);
// Draws a short text at the icon's top-left corner, in the default face at size 10, bold, in
// skin colour 1; false when it cannot be rendered.
using BrushLabelPainter = bool (*)(CTarnholtImage8* pIcon, const wchar_t* szText);

// Null unregisters: SetBrush then returns false and icons carry no size label.
void SetBrushDialogRunner(BrushDialogRunner pRunner);
void SetBrushLabelPainter(BrushLabelPainter pPainter);

class CPaintBrush {
 public:
  // The most the brush dialog offers.
  static constexpr int MAX_DIALOG_SIZE = 512;

  CPaintBrush();
  CPaintBrush(const CPaintBrush&) = delete;
  CPaintBrush& operator=(const CPaintBrush&) = delete;

  // Rebuilds m_Mask from the three numbers; the owner calls it after changing them. When memory
  // runs out the previous mask stays.
  void UpdateBrush();
  // The mask of the three numbers into out, as UpdateBrush makes it, so that an owner whose mask
  // another thread draws from can make it aside and put it in under that thread's lock. False,
  // out untouched, when it cannot be made.
  bool MakeMask(CChannel8* out) const;
  // Rebuilds m_bmpIcon as an n x n picture of the mask, light grey with the mask (and the
  // opacity) as alpha; a mask wider than the icon is shrunk and labelled with the size.
  void BuildIcon(int n);
  // Runs the brush dialog with these numbers (nMaxSize held to 512); on OK takes the user's
  // numbers and returns true, the mask left for the owner to rebuild, as after any change of
  // them. Otherwise false and the brush as it was.
  bool SetBrush(int nMaxSize, Point pt, bool bFlag);

  int m_nSize = 1;        // diameter of the hard core in pixels
  int m_nSoftness = 50;   // width of the soft edge in percent of the size; 0 hard
  int m_nOpacity = 100;   // percent, 1..100
  CTarnholtImage8 m_bmpIcon;
  CChannel8 m_Mask;       // square; 255 full effect
};

// The brush size one step up (nStep > 0) the size keys' ladder, (4 size + 2) / 3 held to nLimit,
// or down, 2 size / 3; never below 1. A size above nLimit drops to it on the first step up.
int StepBrushSize(int nSize, int nStep, int nLimit);
