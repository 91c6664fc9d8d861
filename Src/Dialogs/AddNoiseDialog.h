#pragma once
// The old-photo effect: fading, grain, scratches and dark corners on a film or photo-paper
// base, and a small picture of the photo on which a click places the dark corners' centre.
// It opens with the photo unchanged; the first change previews. OK records one replayable
// step of kind 39 carrying the 32-byte record, filled from the controls even when nothing
// was previewed.
//
// Threads: the render thread draws the picture from the working copy and reads the centre and
// the picture's place under the dialog's lock, which the user-interface thread takes to change
// them (and Apply to rewrite the working copy).
#include "AddSomething.h"
#include "FilterDialog.h"
#include "SCheckBox.h"

// Where the frame's marker of a centre in percent is drawn: its top-left corner 5 pixels up
// and left of the centre's pixel in the picture.
Point DarkCornerMarker(Rect picture, Point ptCenter);
// The centre in percent for a click at pt inside the picture.
Point DarkCornerCenter(Rect picture, Point pt);

class CAddNoiseDialog : public CFilterDialog {
 public:
  static constexpr unsigned int kGrainID = 1242, kScratchID = 1243, kFilmID = 1244, kPhotoID = 1245;
  static constexpr unsigned int kDarkCornerID = 1246, kPictureID = 1247, kFadeID = 1248;
  static constexpr int kMarkerWidth = 12, kMarkerOffset = 5;
  static constexpr unsigned int kStepKind = 39;

  bool OnInitDialog() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // Nothing runs when a slider's value is refused.
  void OnPreview() override;
  void RecordHistoryStep() override;
  // The base's frame, then the picture whenever the base drew.
  bool RenderBaseLayer(unsigned int tick) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnMouseMove(Point pt, MouseEvent& event) override;
  bool OnSetCursor(Point pt) override;

  // Whether pt lies in the picture as last drawn.
  bool InPicture(Point pt);
  // Marks the base's radio.
  void UpdateInterface();
  // The record from the controls, the base and the centre; false when a value is refused.
  bool FillRecord();
  // The working copy fitted into frame 1247 over black, with the centre's marker (render
  // thread, under the dialog's lock). A failed scale-down leaves the black frame.
  void DrawDrakCornerPicture();

  CAddSomething m_filter;
  CAddSomething::_PARAM_ m_param;
  CSCheckBox* m_film = nullptr;
  CSCheckBox* m_photo = nullptr;
  CTarnholtImageList m_listIndicator;
  int m_nGrain = 0;  // the sliders, by data exchange
  bool m_bFilm = false;
  int m_nScratch = 0;
  int m_nDarkCorner = 0;
  int m_nFade = 0;
  Point m_ptCenter{50, 50};  // percent of the width and height; under the dialog's lock
  Rect m_rectPicture;        // where the picture was last drawn; under the dialog's lock
};
