#pragma once
// The application services every sprite, page and dialog needs from the environment: the
// program folder, the skin, the string table, the shared images with the drawing and text
// services, the hand cursor and the log. One global object, g_App, initialised once by the
// window while it is being created; its folders, palette and table are then only read.
#include <atomic>

#include <wx/string.h>

#include "BasicImageResource.h"
#include "Pixel.h"
#include "StringTab.h"
#include "TarnholtCursor.h"

// The skin: where its images come from, and its palette of six greys and the accent colour.
class CTarnholtSkin {
 public:
  static constexpr int kAccent = 6;

  // The folders "basic/" and "skin/" beside the program and the default greys; the accent
  // only when none was set. A named skin is used ("basic.NAME/", "skin.NAME/" and its palette)
  // only when its palette file reads; a name with a "/" is not a skin. False when the folders
  // do not fit their buffers.
  bool Init(const wchar_t* appPath, const wchar_t* skinName);
  // Reads a palette file "config.txt": nine comma-separated numbers of at most four
  // characters, the six greys and, when the sixth is not 0, the accent's red, green and blue.
  // False, with the palette as it was, for a missing or malformed file.
  bool ReadConfigFile(const wchar_t* path);

  // A new skin is all zero: no folders, and a palette whose accent is not set yet.
  wchar_t m_szSkinPath[512] = {};   // skin images (icons, button faces), ending with "/"
  wchar_t m_szBasicPath[512] = {};  // the resource folder (common images, the string table)
  CPixel8 m_Palette[7] = {};
};

// The cursors the application makes from its own images.
class CTarnholtResource {
 public:
  // Has the window make the open hand; false when it cannot.
  bool Create();
  // Lets go of the toolkit's cursors, which must happen while the toolkit still runs.
  void Free() { m_curHandMove = CTarnholtCursor(); }

  CTarnholtCursor m_curHandMove;  // shown while a view is panned
};

class CTarnholtApplication {
 public:
  // Folders, skin, string table, log, images and the hand cursor, in this order. False when
  // the string table, the images or the cursor cannot be made; the window is then not made.
  // programFolder null means the folder of the running program.
  bool Init(const wchar_t* skinName, const wchar_t* programFolder = nullptr);
  // Loads "resource.txt" of the resource folder and adds the texts start-up needs itself.
  bool InitString();
  // Appends a line with a millisecond time stamp to the file "logpath" names, when there is
  // one. User-interface thread; failures are ignored.
  void WriteLog(const wxString& text);

  bool m_bLog = false;
  wchar_t m_szAppPath[1024] = {};  // the program folder, ending with "/"
  CStringTab m_StringTab;
  CTarnholtSkin m_Skin;
  CBasicImageResource m_ImageRes;
  CTarnholtResource m_Cursors;
};

extern CTarnholtApplication g_App;

// The animation setting: fades, gliding highlights and moving transitions. Off unless the
// settings switch it on; set on the user-interface thread, read while rendering.
extern std::atomic<bool> g_bAnimation;

// Hands g_App to the window: its creation initialises the services with the skin name, logs
// through them and takes its texts from the string table. The program calls this once,
// before it creates the window.
void InstallApplicationHooks();
