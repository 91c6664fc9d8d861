#pragma once
// The text tool: puts lines of text on the photo as text layers and edits them again. A click
// picks the top-most text layer under the pointer or makes a new one there; typing, the caret
// keys, a drag and the options panel (face, size, colour, underline, italic, bold, alignment,
// line spacing, antialiasing) change it, and every change renders the layer's image again.
// The confirm box or a double click keeps the text as one history step and leaves the tool.
//
// The text engine (TextToolEngine.cpp) lays the text out character by character: each
// printable character is rendered alone into a cached coverage glyph, glyphs stand side by
// side, only line breaks end a line, lines are aligned within the widest one, and coverage
// becomes alpha in the text colour. The font list (TextToolFonts.cpp) is filled once per run
// by a worker thread, CTextToolHelpThread, which enumerates fontconfig's families and renders
// a sample of each for the font menu.
//
// User-interface thread, except OnRender (render thread, under the view's sprite lock) and the
// font thread's work.
#include <functional>
#include <string>
#include <vector>

#include <wx/sharedptr.h>
#include <wx/thread.h>

#include "ImageList.h"
#include "PanelSprite.h"
#include "SMenu.h"
#include "TarnholtImage.h"
#include "TextLayer.h"
#include "TextRender.h"
#include "Tool.h"

class CBVDoc;
class CBVLayer;
class CRenderWindow;
class CTextTool;

// The font thread: fills the tool's font list, sorts it and builds the font menu, then says
// so by clearing the tool's m_pThread. Joinable; registered with the main window, which ends
// it when it closes first.
class CTextToolHelpThread : public wxThread {
 public:
  CTextToolHelpThread(CTextTool* pTextTool, CRenderWindow* pWnd);

 protected:
  ExitCode Entry() override;

 private:
  friend class CTextTool;
  CTextTool* m_pTextTool;
  CRenderWindow* m_pWnd;  // where it is registered
};

class CTextTool : public CTool {
 public:
  // Panel items.
  static constexpr unsigned int ID_FONT = kFirstPanelItem, kSizeItem = 30002, kColorItem = 30003,
                                kUnderlineItem = 30004, kItalicItem = 30005, kBoldItem = 30006,
                                kAlignItem = 30007, kSpaceItem = 30008, kAntialiasItem = 30009;
  static constexpr unsigned int kSpaceMenuID = 100, kFontMenuID = 101;
  // Line-spacing commands: (id - kFirstSpaceCommand) * 10 percent, from -10 to 70.
  static constexpr unsigned int kFirstSpaceCommand = 3000801, kSpaceCommandBegin = 3000800,
                                kSpaceCommandEnd = 3000900;
  // Font commands, ID_FONT * 1000 + position in the font list: room for kMaxFonts faces.
  static constexpr unsigned int kFontCommandBegin = ID_FONT * 1000, kFontCommandEnd = kFontCommandBegin + 1000;
  static constexpr int kMaxFonts = 1000;
  // What typing, pasting and loading keep; the capacity of a text layer's text block.
  static constexpr int kMaxChars = 1024;
  static constexpr int kMinSize = 1, kMaxSize = 256;
  // Frames of m_ImageList.
  enum { ICON_UNDERLINE = 0, ICON_ITALIC, ICON_BOLD, ICON_LEFT, ICON_CENTRE, ICON_RIGHT, ICON_SPACE,
         ICON_AA_ON, ICON_AA_OFF, ICON_CONFIRM, ICON_COUNT };
  // m_nHitType.
  static constexpr int kHitNone = -1, kHitText = 0, kHitDrag = 1, kHitConfirm = 2;
  // Cursor ids (ToolSetCursor).
  static constexpr int kCursorMove = 4, kCursorHand = 9, kCursorText = 12;
  static constexpr int kConfirmSide = 24;

  // One character being edited.
  struct _CHAR_ {
    explicit _CHAR_(wchar_t c) : code(c), bPrintable(c != 10 && c != 13) {}
    wchar_t code;
    Rect rect;  // its cell, in layer coordinates
    bool bPrintable;
    CTarnholtImage8 glyph;  // coverage in every channel; empty until rendered
  };
  // One laid-out line: its first character and the one that ends it (its line break, or the
  // text's last character for the final line).
  struct _LINE_ {
    int nFirst = 0;
    int nLast = 0;
  };
  // One face of the font menu.
  struct _FONT_ {
    wchar_t szFaceName[64] = {};
    CTarnholtImage8 preview;  // the sample, black with its coverage as alpha
    uint8_t nCharSet = 0;     // the Windows front end's character set of the face
  };

  CTextTool() = default;
  ~CTextTool() override;
  CTextTool(const CTextTool&) = delete;
  CTextTool& operator=(const CTextTool&) = delete;

  // ---- The tool (TextTool.cpp)

  // The base, the panel, the icons, the two menus and, when m_bListFonts is set, the font
  // thread; false at the first failure.
  bool Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pszName) override;
  // Ends a font thread still running and empties the font list and the menus; before every
  // Create and at the end of the run, while the window lives.
  void Free();
  // Refused without a document.
  bool OnEnterTool() override;
  // A modified text asks "textConfirm": Yes keeps it, No drops a new layer and puts a picked
  // one back; an untouched new layer goes without asking.
  void OnLeaveTool() override;
  void OnRender(CTarnholtImage8* pCanvas, unsigned int tick) override;
  bool OnButtonDown(bool bLeft, Point pt, MouseEvent& event) override;
  bool OnButtonUp(bool bLeft, Point pt, MouseEvent& event) override;
  bool OnDbClick(bool bLeft, Point pt, MouseEvent& event) override;
  bool OnMouseMove(MouseEvent& event, bool bLButton, Point ptPrev, Point pt) override;
  void OnLossCapture() override;
  void ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;

  void UpdatePanel();
  // The top-most text layer whose rectangle holds image point p, hidden ones too; never the
  // base layer. Null when none.
  CBVLayer* GetLayerUnderPoint(Point p);
  // A new, empty text layer at image point p in the style of the settings, directly above the
  // current layer; null when its image cannot be made.
  CTextLayer* CreateNewTextLayer(Point p);
  void BackupLayer();
  // A picked layer back as it was when picked; nothing is recorded.
  void RestoreLayer();
  // Keeps the text as one step "hisText" and writes the style to the settings. An empty new
  // layer goes unrecorded; an emptied picked layer goes as a whole-document step.
  void ConfirmTextLayer();
  void PopupSpaceMenu();

  // ---- The engine (TextToolEngine.cpp)

  // The current layer's text and style into the character list, the caret at the end.
  void CopyAllChars();
  void AddChar(wchar_t code);
  void DeleteChar(int index);
  // The clipboard's text at the caret: codes above 31 and line feeds.
  void Paste();
  bool OnChar(unsigned short nKey, bool bFromKeyDown, KeyEvent& event) override;
  // Places the caret at image point p.
  void ChangeCursorPosByPoint(Point p);
  // Lays out and renders the text into the current layer; bRebuild renders every glyph
  // again, else only those still empty.
  void UpdateText(bool bRebuild);
  // The caret's block in layer coordinates.
  Rect GetCaretRect() const;

  // ---- Fonts (TextToolFonts.cpp)

  // The font thread's work for one face: an entry with its sample; false skips the face.
  bool AddFont(const wxString& face, uint8_t nCharSet = 0);
  // Code-point order of the face names; false for an empty list.
  bool SortFont();
  static bool CompareFontsName(const wxSharedPtr<_FONT_>& a, const wxSharedPtr<_FONT_>& b);
  void PrepareFontMenu();
  // Returns once the font thread has ended; the ended thread is joined and deleted here.
  void WaitEnumFonts();
  void PopupFontMenu();
  // The font of a style: its face (at most 64 characters), its size clamped to 1 .. 256 and,
  // antialiased below 50 pixels, made 4 or 2 times larger for the reduction that follows.
  // False for an empty face.
  static bool CreateFont(TEXT_FONT* font, TEXT_SET style);
  void OnFontChanged();
  // A font command's entry becomes the text's face.
  void OnFontCommand(unsigned int id);

  // The faces the font thread offers, one per call, false after the last; empty: fontconfig's
  // families. Called on the font thread. Tests offer their own.
  std::function<bool(std::wstring* face)> m_fnNextFace;
  // Set by the main window before Create: only the normal run mode lists fonts.
  bool m_bListFonts = false;

  // What OnRender reads changes under the view's sprite lock: the layer and its style, the
  // character list and its rectangles, the caret, the line list.
  CPanelSprite m_Panel;
  CTarnholtImageList m_ImageList;
  CTextLayer* m_pTextLayer = nullptr;  // the document's
  TEXT_SET* m_pTextSet = nullptr;      // inside m_pTextLayer
  bool m_bNewLayer = false;
  CSMenu m_menuSpace;
  // Written by the font thread alone while it runs, without a lock; the interface waits for
  // it (WaitEnumFonts) before it reads them.
  CSMenu m_menuFont;
  bool m_bMenusMade = false;  // the two menus were created and are not freed yet
  CBVDoc* m_pDoc = nullptr;
  std::vector<wxSharedPtr<_FONT_>> m_rgpFonts;
  std::vector<wxSharedPtr<_CHAR_>> m_rgpChars;
  TEXT_FONT m_Font;
  bool m_bFontMade = false;  // m_Font could be made; else glyphs stay empty
  int m_nPos = 0;
  std::vector<_LINE_> m_rgLines;
  // Guarded by m_mutex: the running font thread, cleared by the thread on every exit.
  CTextToolHelpThread* m_pThread = nullptr;
  // Guarded by m_mutex: a thread that ended by itself, for the interface to join and delete.
  CTextToolHelpThread* m_pEndedThread = nullptr;
  wxMutex m_mutex;
  Rect m_rcText;  // image coordinates; written by OnRender
  int m_nHitType = kHitNone;
  bool m_bDragging = false;
  Point m_ptDown;
  Point m_ptLayerStart;
  Rect m_rcConfirm;  // view coordinates; written by OnRender
  bool m_bModified = false;
  bool m_bUnconfirmed = false;
  CTarnholtImage16 m_BackupImage;
  Point m_ptBackupOffset;
  wchar_t m_szBackupText[1025] = {};
  TEXT_SET m_BackupSet;

 private:
  friend class CTextToolHelpThread;
  // A running font thread is stopped after the face in hand, unless the window's close has
  // taken it; an ended one is joined. Either way it is deleted once.
  void EndFontThread();
  // The thread's last step: the tool no longer points to it, and it is the tool's to delete
  // unless the window's close has taken it.
  void OnThreadEnded(CTextToolHelpThread* thread);
  // Takes m_pTextLayer out of the document (removing a new or emptied layer).
  void RemoveTextLayer();
  // No current layer, no characters, no lines.
  void DropTextLayer();
  // A point of the panel in window coordinates: the bottom-right corner of an item.
  Point ItemCorner(unsigned int id) const;
};
