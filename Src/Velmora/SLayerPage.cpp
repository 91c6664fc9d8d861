#include "SLayerPage.h"

#include "BVDoc.h"
#include "SaveDlg.h"

void CSLayerPage::OnExportLayer() {
  const wxSharedPtr<CBVLayer> layer = m_pDoc ? m_pDoc->GetCurLayer() : wxSharedPtr<CBVLayer>();
  CTarnholtImage16* image = m_pDoc ? m_pDoc->GetCurImage() : nullptr;
  if (!layer || !image) return;
  // Never shown: the dialog only lends its file chooser and writers.
  CSaveDlg dialog;
  dialog.m_pszFileName = layer->m_szName;
  dialog.OnSavePNGLayer(image);
}
