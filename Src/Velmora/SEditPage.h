#pragma once
// The page of one open photo or project: it owns the layered document, the file's metadata,
// the undo history, the edit view in the middle, the adjustment page at the left and, at the
// right, the frames with the tool, layer, saved-selections and history pages. It answers its
// shortcuts, asks before unsaved work is closed, hands the result back to the host editor
// in the plug-in modes and, while another page is shown, keeps its document in a swap file so
// that many photos can be open at once. User-interface thread, but for the swap file's writer
// and reader.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "BVDoc.h"
#include "BVHistory.h"
#include "MetaData.h"
#include "SAdjustPage.h"
#include "SEditView.h"
#include "SHistoryPage.h"
#include "SLayerPage.h"
#include "SMaskPage.h"
#include "STabFrame.h"
#include "SToolPage.h"
#include "SVerticalFrames.h"

class CSEditPage;
class CTarnholtImage16;

// The swap file's writer to its page: wParam the write's number, lParam 1 when it was written.
inline constexpr unsigned int SPM_SWAP_WRITTEN = 11041;
// The swap file's reader to its page: wParam the read's number.
inline constexpr unsigned int SPM_SWAP_READ = 11042;
// A history step written behind (CSEditPage::BackupDocumentBehind) to its page.
inline constexpr unsigned int SPM_STEP_WRITTEN = 11044;

// What the page asks of the main window besides its tab frame. The main window installs its
// services here; tests install their own; an empty hook does nothing (a save then counts as
// cancelled).
struct CEditPageHooks {
  // Writes the image to the plug-in exchange file and ends the program
  // (CBrenvikDlg::SaveResultToPlugin); false, after telling the user, when it was not written.
  std::function<bool(CTarnholtImage16* image)> SaveResultToPlugin;
  // The save dialog for the page's document; true when the document was written.
  std::function<bool(CSEditPage* page)> SaveDocument;
  // Opens a mask page on a copy of the image (mode 0 chroma key, 1 keep/drop, 2 keep/drop
  // with strokes) whose result comes back to the page of the current document, the document's
  // name carried along (CBrenvikDlg::MaskImage).
  std::function<bool(CTarnholtImage16* image, int mode, const wchar_t* name)> MaskImage;
  // The about box, the settings dialog and the skin of the next start (null: the default).
  std::function<void()> About;
  std::function<void()> Settings;
  std::function<void(const wchar_t* skin)> ChangeSkin;
};
CEditPageHooks& EditPageHooks();

class CSEditPage : public CSTabPage {
 public:
  // Child sprite ids.
  static constexpr unsigned int kViewID = 1, kAdjustID = 2, kFramesID = 3;
  // The column widths of the layout: adjustment page, right-hand frames.
  static constexpr int kAdjustWidth = 180, kFramesWidth = 220;
  // m_nSavedStep when no step is the saved one: the saved step was cut from the history, or
  // the document exists in no file.
  static constexpr int kNoSavedStep = -1;

  explicit CSEditPage(const wchar_t* name);
  ~CSEditPage() override;

  void MoveSprite(int x, int y, int cx, int cy) override;
  void MoveSprite(const Rect& rect) override { MoveSprite(rect.x, rect.y, rect.width, rect.height); }
  bool OnCreate() override;
  // Fills the canvas with the skin's sixth grey on a redraw.
  bool RenderBaseLayer(unsigned int tick) override;
  // The document, then the view, then the page.
  void Free(bool bFlag) override;
  void OnKeyDown(KeyEvent& event) override;
  // Input that may change the document waits for it first (AwaitDocument); the rest goes on
  // to the children as the base passes it.
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnLButtonDbClk(Point pt, MouseEvent& event) override;
  void OnRButtonDown(Point pt, MouseEvent& event) override;
  void OnMouseWheel(Point pt, short delta) override;
  void OnHorizontalWheel(Point pt, short delta) override;
  void OnTrackZoom(Point pt, double magnification) override;
  void OnChar(KeyEvent& event) override;
  bool OnDropFile(Point pt, const wxArrayString& files) override;
  bool AcceptFocus() override { return true; }
  bool ShowFocus() override { return false; }
  void AfterChangeToCurPage() override;
  // Menu commands (SPM_MENU_COMMAND, the command id in wParam) run here; every message then
  // goes on to the base.
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // The view's thumbnail, for the tab tip.
  CTarnholtImage8* GetPreviewImage() override { return m_View.GetThumb(); }
  // Starts writing the document to the page's swap file on a thread of its own and returns;
  // the document is freed once the file is written (SPM_SWAP_WRITTEN), and a failed write
  // keeps it, telling the user.
  void SaveMemory() override;
  // A swap file still being written is given up at once: the document never left; the writer
  // is asked to stop at its next piece of a band, the first input waits for it to leave the
  // document, and its end is joined when it comes. A swapped-out document is read back on a thread of its own
  // and returns: the page is shown with the busy ring over its view until the document is in
  // (SPM_SWAP_READ), or, when the swap file fails, rebuilt from the history; when both fail the
  // user is told and the frame goes back to the page it came from.
  bool RecoverMemory() override;
  // Keeps the document in memory, whatever the swap, until the last token given goes: a cut-out
  // page copies a layer of it meanwhile. A swap file written meanwhile frees it then, when the
  // page is still hidden. Tokens go on the interface thread.
  std::shared_ptr<void> HoldDocument();
  // Whether the swap file's writer, or its reader, is at work.
  bool IsSwapWriting() const { return m_SwapWriter.joinable(); }
  bool IsSwapReading() const { return m_SwapReader.joinable(); }
  // Whether the swap file's writer has been asked to stop at its next piece.
  bool SwapWriteStopAsked() const { return m_bSwapStop; }
  // Whatever works on the document calls this first: while the page is shown and its document
  // still being read back, it waits for the reader under the busy ring and takes the document
  // in, so that input sent meanwhile is applied to it, never to the empty page; a writer asked
  // to stop is waited for until it has left the document (a piece of a band at most), so that
  // nothing changes the document it reads; the rest of its end (removing the part it wrote) is
  // not waited for.
  void AwaitDocument();
  // After a change of the whole document (a cut-out handed over): its step is written on a
  // thread of its own under the busy ring, as a photo-sized step takes a good part of a second,
  // and joins the history when written or when input first waits for the document.
  void BackupDocumentBehind(const wchar_t* label);

  // The side pages show the document as it now is.
  void OnDocumentChanged();
  // Whether the page may close, asking the user about unsaved work first; false keeps it.
  bool OnClose();
  // The question before a page with unsaved changes closes, naming the page's photo.
  static std::wstring CloseQuestion(const wchar_t* name);
  // Hands the result to the host editor: the base layer's image, or with more than one layer
  // the visible layers flattened over transparency. False, the user told, when it did not
  // reach the host.
  bool OnPluginApply();
  // One command of the edit workspace's vocabulary (CommandIDs.h); ids it does not know do
  // nothing.
  void OnCommand(unsigned int id);
  // The commands the page runs itself, by id: all but the selection and view commands, which go
  // to the view, and the program menu's (RunProgramCommand).
  using CommandRun = void (*)(CSEditPage& page, unsigned int id);
  static const std::map<unsigned int, CommandRun>& Commands();
  // The extraction of the current image in a mask page of that mode.
  void Extract(int mode);
  // The keys the page registers with the window: each with its modifiers, the command of the
  // vocabulary whose work it does (the menus' row for it) and what OnKeyDown runs for it, which
  // may first settle the active tool. A press with other modifiers runs nothing.
  struct SHORTCUT {
    unsigned int nKey;
    bool bCtrl;
    bool bShift;
    unsigned int nCommand;
    void (*fnRun)(CSEditPage& page, KeyEvent& event);
  };
  static const std::vector<SHORTCUT>& Shortcuts();

  // The dialog commands: each drops the tool and runs its dialog through the factory.
  // Free rotation and lens distortion first make sure the document allows them.
  void OnRotateCavas();
  void OnBarrelDistort();
  void OnImageSize();
  void OnCavasSize();
  void OnContentAwareResize();
  void OnVisual(int mode);
  void OnSpotMetering();
  void OnBrightandContrast();
  void OnCurve();
  void OnThreshold();
  // Also run by the main window right after it opened a RAW photo.
  void OnFilmEdit();
  void OnEnhanceDynamic();
  void OnWB();
  void OnHSBCurve();
  void OnColorEnhance();
  void OnColorMixer();
  void OnToneMaker();
  void OnAdjColor();
  void OnNoiseNR();
  void OnCleanSkin();
  void OnAdvSharpen(bool flag);
  void OnAdvBlur();
  void OnLensBlur();
  void OnDiffuseFilter();
  void OnStarlightFilter();
  void OnGradientFilter();
  void OnInstantFilters();
  void OnDefog();
  void OnPurpleFringing();
  void OnDescreen();
  void OnAntiShakeBlur();
  void OnAddNoise();
  void OnStylePaint();

  // The quick whole-image edits, by command id where one handler serves several; filled with
  // the quick edits. The dispatch runs them only on a document with a current image.
  void OnRotate(int id);
  void OnAutoLevel(int id);
  void OnAutoWB();
  void OnSharpen();
  void OnSharpenTexture();
  void OnEdgeShrink();
  void OnBlur();
  void OnSmartErase();
  // Ctrl+Shift+F2: the network deblurring.
  void RunTestFunction();
  // The history's current step is now the saved one.
  void MarkSaved() { m_nSavedStep = m_History.m_nCurStep; }
  // The history cut steps nFirst onward; the saved step may have been among them.
  void OnHistoryStepsDropped(int nFirst);
  // Whether the document is as last saved: the saved step is current and still exists.
  bool IsSaved() const { return m_nSavedStep != kNoSavedStep && m_nSavedStep == m_History.m_nCurStep; }
  // Whether the photo's own file holds the document as it is: the step it was read at, or
  // last written at, is current and still exists.
  bool FileHoldsDocument() const { return m_nFileStep != kNoSavedStep && m_nFileStep == m_History.m_nCurStep; }
  // A save wrote the photo's own file: with document it holds the current step, else none.
  void MarkFileWritten(bool document) { m_nFileStep = document ? m_History.m_nCurStep : kNoSavedStep; }

  // The selection commands (SEditPageSelection.cpp). None is an undo step: the selection they
  // replace is kept first as the saved selection named by the text of "Lastarea".
  // Select all, invert or deselect by command id (16001 to 16003).
  void OnSelOP(int id);
  // Feather, expand, shrink and edge ask for a radius in pixels; a cancel, a value out of
  // range or a failed operation changes nothing.
  void OnFeather();
  void OnSelExpand();
  void OnSelShrink();
  void OnSelEdge();
  // The current layer, or its selected part with alpha scaled by the selection, onto the
  // clipboard as an 8-bit sRGB picture.
  void Copy();
  // The clipboard's picture as a new layer after the current one, one whole-document step.
  void Paste();
  void OnDeblurring();
  // The history dropped its nCount oldest steps; the saved step may have been among them.
  void OnHistoryOldestDropped(int nCount);
  // A change has no step: the document is as no step holds it, so not as saved.
  void OnChangeNotRecorded() { m_nSavedStep = m_nFileStep = kNoSavedStep; }

  // The page's members, in the order they are made.
  CBVDoc m_Doc;
  CMetaData m_MetaData{0, 0};
  CBVHistory m_History;
  CSEditView m_View;
  CSVerticalFrames m_Frames;
  CSAdjustPage m_AdjustPage;
  CSHistoryPage m_HistoryPage;
  CSLayerPage m_LayerPage;
  CSMaskPage m_MaskPage;
  CSToolPage m_ToolPage;
  int32_t m_nSavedStep = 0;        // the history's current step at the last save
  int32_t m_nFileStep = 0;         // the history's step the photo's own file holds
  int32_t m_nStrokeMode = 0;       // the keep/drop extraction's mode less 1
  bool m_bPluginPage = false;      // set by the main window, before creation, in the plug-in modes
  wchar_t m_szMemFile[1024] = {};  // the swap file, once there is one

 private:
  // Stores the current selection, if any, under the text of "Lastarea".
  void KeepLastArea();
  // Runs a mask operation from the selection into a new plane and, when it works, keeps the last
  // area and takes the result; a result without pixels removes the selection, and with
  // zeroFails an all-zero result counts as a failure.
  void ApplyToSelection(const std::function<bool(CChannel8*, CChannel8*)>& operation, bool zeroFails);
  // Appends a created child to the child list.
  void LinkChild(CSprite* child);
  // Undo (by -1) or redo (by 1). An active tool is left and taken up again, so that it starts
  // from the restored pixels; in the middle of a drag, or with the text tool's box, nothing.
  // A tool's unfinished work is dropped instead, and a step that leaving the tool records
  // stands: either is all one press does.
  void StepHistory(int by);
  // The end of swap write number serial: its document goes when it was written and the page is
  // still hidden; a failed write keeps it and says so; a stopped one (whole or not) whose page
  // was left again meanwhile begins anew. An end meant for an earlier write, or one already
  // waited for, is ignored.
  void OnSwapWritten(unsigned long long serial, bool written);
  // Waits for the writer, if any; a write that did not end whole leaves no file (the writer
  // removed it). Whether it wrote the file.
  bool JoinSwapWriter();
  // The page goes: its writer is asked to stop and waited for.
  void StopSwapWriter();
  // The end of swap read number serial: its document goes into the page when the page is
  // still shown, else it is dropped (the file still holds it). An end meant for an earlier
  // read, or one already taken in, is ignored.
  void OnSwapRead(unsigned long long serial);
  // Waits for the reader and puts what it read, or the history's rebuild, into the page.
  void EndSwapIn();
  // The swap file holds the document: it leaves memory.
  void FreeSwappedDocument();
  // A token of HoldDocument went.
  void ReleaseDocument();
  // The step written behind joins the history (or the change is taken back), the ring down.
  void EndStepBehind();
  // The busy ring over the view while the page is shown and its document not in, or its step
  // being written.
  void ShowBusyRing(bool show);
  // The busy ring's square, in the middle of the view.
  Rect BusyRing() const;

  // The document is in the swap file, not in memory.
  bool m_bSwappedOut = false;
  // Writes the swap file while the document stays in memory; nothing changes the document
  // meanwhile, and the page stops it and waits for it before the document is changed, freed or
  // the page goes. m_bSwapStop asks it to end at its next write; m_bSwapInDocument holds while
  // it reads the document.
  std::thread m_SwapWriter;
  std::atomic<bool> m_bSwapWritten{false};
  std::atomic<bool> m_bSwapStop{false};
  std::atomic<bool> m_bSwapInDocument{false};
  int m_nSwapError = 0;                 // why the writer failed (errno), read once it is joined
  unsigned long long m_nSwapWrite = 0;  // the number of the last write begun
  // Reads the swap file into a document of its own, which nothing else touches until the
  // reader is joined; the page's document stays empty meanwhile.
  std::thread m_SwapReader;
  std::unique_ptr<CBVDoc> m_pSwapIn;
  std::atomic<bool> m_bSwapRead{false};
  unsigned long long m_nSwapRead = 0;  // the number of the last read begun
  // Whether the document read is wanted: the page was shown and has not been left since.
  bool m_bSwapInWanted = false;
  bool m_bBusyRing = false;  // this page owns a busy ring of the window
  int m_nDocumentHolds = 0;  // tokens of HoldDocument not yet gone
  // The swap file was written while the document was held: it goes with the last token.
  bool m_bFreeWhenReleased = false;
};

// The clipboard's picture (the first listed file, else the bitmap) converted from sRGB into
// image; false when there is none or it cannot be read or converted.
bool PasteToImage(CTarnholtImage16* image);
