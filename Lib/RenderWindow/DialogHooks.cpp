/*
 * Connects the render window's message-box and text-prompt hooks to the dialogs serving them.
 */
#include "DialogSprite.h"
#include "RenderWindowHooks.h"
#include "SMessageDlg.h"
#include "SStringDialog.h"

void InstallDialogHooks() {
  CRenderWindowHooks& hooks = RenderWindowHooks();
  hooks.MessageBox = RunMessageBox;
  hooks.GetStringFromUser = RunStringDialog;
}
