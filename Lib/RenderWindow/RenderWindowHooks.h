#pragma once
// What the window's creation takes from parts of the program that are built on top of it: the
// application services (g_App), the window's own five sprites and the two thumbnail loaders.
// Each part installs its maker here; a hook left empty gets a stand-in, so the window can run
// before every part is in: services that always start, log nothing and know only their two
// built-in texts, plain sprites that draw nothing, and no loaders. The modal input and message
// boxes come from the dialogs the same way; until they are installed an input is cancelled and
// a message is only logged. The file, folder and colour choosers are the toolkit's own, installed
// by the toolkit frame's part with the web browser; until then they are cancelled too. Tests
// answer all of them here.
#include <functional>
#include <string>
#include <vector>

#include "Pixel.h"
#include "Rect.h"

class CSprite;
class CMessageSprite;
class wxThread;

// What a dialog asks the file chooser for. The style bits have the toolkit's values.
struct CFileChooserRequest {
  static constexpr int Open = 0x1, Save = 0x2, OverwritePrompt = 0x4, MustExist = 0x10, Multiple = 0x200;
  std::wstring message;   // the chooser's title, what it is for (the toolkit shows none of its own)
  std::wstring folder;    // where it starts; empty: the current folder
  std::wstring name;      // the file name it proposes
  std::wstring wildcard;  // "text|pattern" pairs joined by '|'; empty: every file
  int style = Open;
  std::vector<std::wstring> places;  // further folders the chooser offers beside its start
};

// The message box's icons, the frames of the skin's "messagebox.png".
enum class MessageIcon { Notice = 0, Question = 1, Warning = 2, Error = 3 };
// The message box's button sets: OK; Yes and No; Yes, No and Cancel. Its answer is the id of the
// button chosen (CDialogSprite's kIdOK, kIdCancel, kIdYes, kIdNo).
enum class MessageButtons { Ok = 4, YesNo = 5, YesNoCancel = 6 };

struct CRenderWindowHooks {
  // Initialises the services with the skin name; false stops the window's creation.
  std::function<bool(const wchar_t* skin)> InitApp;
  std::function<void(const wchar_t* line)> WriteLog;
  // The string table's text for a key; empty when the key is missing.
  std::function<std::wstring(const wchar_t* key)> GetString;

  // Each returns a new, not yet created sprite that the window then owns, or null when it
  // cannot be made.
  std::function<CMessageSprite*()> MakeFrame;
  std::function<CSprite*()> MakeProgress;
  std::function<CSprite*()> MakeTip;
  std::function<CSprite*()> MakeFocusIndicate;
  std::function<CSprite*()> MakeDialogBaseLayer;

  // A new, not yet created joinable loader thread for index 0 (the quick loader) and 1 (the
  // precise one), or null when it cannot be made. The window creates and starts it; one that
  // fails is deleted, so its destructor is where the loader clears its global. The toolkit's
  // thread priority changes nothing on Linux, so a loader lowers its own (its niceness, from
  // inside the thread) when it starts.
  std::function<wxThread*(int index)> MakeLoader;

  // The one-line text input box near a window point, starting with the buffer's text and
  // taking at most maxLen characters (0: 4096), none that a file name cannot hold when asked;
  // true, with the text in the buffer, on OK.
  std::function<bool(wchar_t* buffer, int maxLen, const wchar_t* title, const wchar_t* hint, Point at,
                     bool fileName)>
      GetStringFromUser;
  // The message box, with its "Show next time" check box when showCheck; the answer is the
  // button chosen.
  std::function<int(const std::wstring& text, MessageIcon icon, MessageButtons buttons, bool showCheck)> MessageBox;

  // The file chooser; true, with the chosen paths (several only with Multiple), on OK.
  std::function<bool(const CFileChooserRequest& request, std::vector<std::wstring>& paths)> ChooseFile;
  // The folder chooser with its title, starting in start; true, with the chosen folder, on OK.
  std::function<bool(const std::wstring& title, const std::wstring& start, std::wstring& folder)> ChooseFolder;
  // The colour chooser, starting on the colour (alpha is not shown); true, with the chosen
  // colour in it, on OK.
  std::function<bool(CPixel8& colour)> ChooseColour;
  // Hands a web address to the default web browser; true when one took it.
  std::function<bool(const std::wstring& address)> OpenBrowser;
};

// The one set of hooks, read by CRenderWindow::Create.
CRenderWindowHooks& RenderWindowHooks();

// The hooks' answers, with the stand-ins for those left empty.
bool HookInitApp(const wchar_t* skin);
void HookWriteLog(const wchar_t* line);
std::wstring HookGetString(const wchar_t* key);

// The program's modal boxes, through the hooks above. User-interface thread.
// The buffer holds maxLen + 1 characters; at (-1, -1) centres the box.
bool GetStringFromUser(wchar_t* buffer, int maxLen, const wchar_t* title, const wchar_t* hint, Point at);
// The same, refusing the characters a file name cannot hold, typed or pasted.
bool GetFileNameStringFromUser(wchar_t* buffer, int maxLen, const wchar_t* title, const wchar_t* hint, Point at);
// The message box with the caller's translated text: the id of the button chosen; 0 while no
// box is installed. showCheck adds the box's "Show next time" check box, whose state is not
// returned.
int TarnholtMessageBox(const std::wstring& text, MessageIcon icon, MessageButtons buttons, bool showCheck = false);
// A box with a single OK, such as the error box (MessageIcon::Error).
void ShowOkBox(const std::wstring& text, MessageIcon icon);
// The choosers; on cancel the paths are empty and the colour is as it was.
bool ChooseFileFromUser(const CFileChooserRequest& request, std::vector<std::wstring>& paths);
bool ChooseFolderFromUser(const std::wstring& title, const std::wstring& start, std::wstring& folder);
bool ChooseColourFromUser(CPixel8& colour);
// The address in the default web browser; until a browser is installed it is only logged.
bool OpenInBrowser(const std::wstring& address);
