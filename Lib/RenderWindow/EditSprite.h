#pragma once
// The program's one-line text editor, drawn on its own canvas: one pre-rendered glyph per
// character, a blinking caret and a selection, keyboard and mouse editing, the clipboard,
// per-character undo and redo, a Copy/Cut/Paste context menu, a maximum length and a
// character filter. Changes made by the user go to the parent as SPM_EDIT_CHANGED with the
// new length.
//
// Driven by the user-interface thread; the render thread draws under the sprite lock, under
// which every change of the character list happens.
#include <atomic>
#include <memory>
#include <vector>

#include "PopupSprite.h"
#include "SMenu.h"

class CEditSprite : public CMoveOverSprite {
 public:
  // The longest text an edit holds.
  static constexpr unsigned int kMaxChars = 4096;
  // Character filters.
  static constexpr int kLimitNone = 0, kLimitFileName = 1, kLimitCharSet = 2, kLimitAscii = 3;
  // The context menu's commands.
  static constexpr unsigned int kCmdCopy = 1, kCmdCut = 2, kCmdPaste = 3, kCmdUndo = 4, kCmdRedo = 5,
                                kCmdSelectAll = 6, kCmdReset = 7;
  // The caret shows for one of these periods and hides for the next.
  static constexpr unsigned int kBlinkMs = 350;

  struct _ONE_CHAR_ {
    wchar_t ch = 0;
    std::unique_ptr<CTarnholtImage8> pBitmap;  // null for carriage return and line feed
    Point ptPos;                               // in text coordinates
    bool bHasBitmap = false;
  };
  // One character inserted or deleted at an index.
  struct _EDIT_STEP_ {
    int nPos = 0;
    bool bDelete = false;
    wchar_t ch = 0;
  };

  CEditSprite();
  ~CEditSprite() override;

  // False when the sprite, a glyph of the text or the context menu cannot be made.
  bool Create(CSprite* parent, CRenderWindow* window, unsigned int id, Rect rect, int z, const wchar_t* text);
  // A new text, cut at the maximum length; the undo history starts over. False, with the edit
  // empty, when a glyph cannot be made. Posts nothing.
  bool SetText(const wchar_t* text, bool bSelectAll);
  const wchar_t* GetString();
  void GetValueString(wchar_t* buffer, int length, int) override;
  void SetValue(const wchar_t* text) override { SetText(text, false); }
  // Only values below kMaxChars change the maximum.
  void SetMaxLen(unsigned int n);
  // Mode 2 takes the allowed characters; without them it filters nothing.
  void SetCharLimit(int mode, const wchar_t* chars);
  bool IsFocus() const;
  int GetCount() const { return int(m_rgChars.size()); }
  bool HasSelection() const { return m_nSelStart >= 0 && m_nSelStart < m_nSelEnd; }
  // The sprite less 5 pixels at the sides and 4 at top and bottom, from its size, which only
  // the user-interface thread changes (under the render lock), so either thread may ask.
  Rect TextRect() const;

  void Copy();
  void Paste();
  void Cut();
  void Undo();
  void Redo();
  void SelectAll();

  // Moves the caret, clamped to the text; with bExtend the selection grows or shrinks towards
  // it, with bClearFirst it is dropped first.
  void SetEditPos(int pos, bool bExtend, bool bClearFirst);
  // The character index a point of the sprite falls on, or -1.
  int GetPosUnderPoint(Point pt);
  // Refused at the maximum length or when the glyph cannot be made.
  bool InsertChar(wchar_t ch, bool bRecord);
  void DeleteChar(int index, bool bRecord);
  // Deletes the selected characters, one recorded step each, the caret at the start.
  void RemoveSelect();
  // Whether the filter lets a character in.
  bool IsAccepted(wchar_t ch) const;

  bool RenderBaseLayer(unsigned int tick) override;
  void Free(bool bFlag) override;
  void OnMouseMove(Point pt, MouseEvent& event) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnLButtonUp(Point pt, MouseEvent& event) override;
  void OnRButtonDown(Point pt, MouseEvent& event) override;
  void OnLButtonDbClk(Point pt, MouseEvent& event) override;
  void OnChar(KeyEvent& event) override;
  void OnKeyDown(KeyEvent& event) override;
  bool OnSetCursor(Point pt) override;
  bool AcceptFocus() override { return true; }
  void OnLossMouseCapture() override { m_bDragging = false; }
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;

  // The text, caret, selection and scroll point are read by the render thread and changed
  // under the sprite lock.
  int m_nSelStart = -1;
  int m_nSelEnd = -1;
  std::vector<_ONE_CHAR_> m_rgChars;
  unsigned int m_nMaxLen = kMaxChars;
  int m_nEditPos = 0;
  Point m_ptScroll;
  wchar_t m_szText[kMaxChars + 1] = {};
  std::vector<_EDIT_STEP_> m_UndoSteps;  // the most recent last
  std::vector<_EDIT_STEP_> m_RedoSteps;
  CSMenu m_Menu;
  // Render thread: the tick the caret's shown phase began at, and the phase last drawn.
  unsigned int m_nBlinkStart = 0;
  unsigned int m_nBlinkPhase = 0;
  // Set by each edit and caret move, taken by the render thread.
  std::atomic<bool> m_bRestartBlink{false};
  bool m_bDragging = false;
  int m_nPressPos = -1;
  int m_nCharLimit = kLimitNone;
  wchar_t m_szCharSet[256] = {};

 private:
  // Builds the characters of a text; false, with the edit empty, when a glyph fails.
  bool PrepareChars(const wchar_t* text);
  void RepositionChars();
  void EnsureEditPosVisible();
  // The caret's x in text coordinates.
  int CaretX() const;
  // A glyph for a character; null for the two line-break characters. False when it cannot be
  // made.
  static bool MakeGlyph(wchar_t ch, std::unique_ptr<CTarnholtImage8>* out);
  void FreeChars();
  // Reverts the top step of one stack and records what it did on the other.
  void RevertStep(std::vector<_EDIT_STEP_>* from, std::vector<_EDIT_STEP_>* to);
  void NotifyChanged();
  void ShowContextMenu(Point pt);
  void DropSelection() { m_nSelStart = m_nSelEnd = -1; }

  // From SPM_FOCUS; read by the render thread for the caret.
  std::atomic<bool> m_bHasFocus{false};
};
