# The folders of ours in build order, each with the folders whose targets it links. The top
# CMakeLists.txt adds the folders in this order, README.md's Layout list says the same (the
# LayerList test compares them), and every configure holds each folder to it
# (velmora_check_layers): its targets link and read include folders, and its files #include by
# a path, only of itself and of what it names here or what those stand on. A folder with a
# library (velmora_library) names exactly the folders its library and programs link.
# Tests: a folder's tests may use what the folder may use (the test support of those folders
# with it) and link the shared test support below, made for every folder's tests, which itself
# is held to its own folder's place like the rest of that folder.
# bench and fuzz sit on top, used by nothing: they may use what they name, which is every
# folder but the tools whose code they neither measure nor feed.
# Outside targets (the toolkit, PkgConfig::, GTest, benchmark) are no layer of ours.
set(VELMORA_LAYERS
  Lib/utility:
  Lib/CxImageCode:       Lib/utility
  Lib/ImageCore:         Lib/CxImageCode Lib/utility
  Lib/ImageCoreWx:       Lib/ImageCore
  Lib/ImageCore/Print:   Lib/ImageCoreWx Lib/ImageCore
  Lib/NN:                Lib/ImageCore Lib/utility
  Lib/RenderWindow:      Lib/ImageCore Lib/utility
  Lib/RenderWindowWx:    Lib/RenderWindow Lib/ImageCoreWx
  Src/SchemeFile:        Lib/utility
  Src/Algorithm:         Src/SchemeFile Lib/NN Lib/ImageCore
  Tools/FocusTrainer:    Src/Algorithm Lib/NN Lib/ImageCore Lib/utility
  Src/GlobalData:        Lib/RenderWindow Lib/ImageCore Lib/utility
  Src/Dialogs:           Src/GlobalData Src/Algorithm Lib/RenderWindow Lib/ImageCore/Print
                         Lib/ImageCore
  Src/Mask:              Src/Dialogs Src/GlobalData Src/Algorithm Lib/RenderWindow Lib/ImageCore
  Src/Velmora:           Src/Mask Src/Dialogs Src/GlobalData Src/Algorithm Lib/RenderWindowWx
                         Lib/RenderWindow Lib/ImageCore/Print Lib/ImageCore
  Src/Windows/Platform:  Lib/ImageCore Lib/CxImageCode Lib/utility
  Src/Windows:           Src/Windows/Platform Src/Velmora Src/GlobalData Src/Algorithm
                         Lib/RenderWindow Lib/ImageCore
  Tools/Elevara:         Src/SchemeFile Lib/utility
  bench:                 Lib/utility Lib/CxImageCode Lib/ImageCore Lib/ImageCoreWx Lib/ImageCore/Print
                         Lib/NN Lib/RenderWindow Lib/RenderWindowWx Src/SchemeFile Src/Algorithm
                         Tools/FocusTrainer Src/GlobalData Src/Dialogs Src/Mask Src/Velmora
                         Src/Windows/Platform Src/Windows
  fuzz:                  Lib/utility Lib/CxImageCode Lib/ImageCore Lib/ImageCoreWx Lib/ImageCore/Print
                         Lib/NN Lib/RenderWindow Lib/RenderWindowWx Src/SchemeFile Src/Algorithm
                         Src/GlobalData Src/Dialogs Src/Mask Src/Velmora Src/Windows/Platform
                         Src/Windows)
# The test support any folder's tests may link.
set(VELMORA_SHARED_TEST_SUPPORT GuiTestSupport RenderWindowTestSupport TaskTestService)
