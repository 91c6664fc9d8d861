set(VELMORA_LAYERS
  Lib/utility:
  Lib/Image:      Lib/utility
  Lib/Window:     Lib/Image
  Src/Algorithm:  Lib/Image
  Src/Dialogs:    Src/Algorithm Lib/Window
  Src/Mask:       Src/Dialogs
  bench:          Src/Mask)
set(VELMORA_SHARED_TEST_SUPPORT WindowTestSupport)
