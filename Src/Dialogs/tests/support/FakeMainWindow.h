#pragma once
// Stand-ins for the main window's services in dialog tests: a history that keeps every step it
// is given byte for byte, and services that hand out a document, that history and a tab frame
// chosen by the test, fill pop-up menus with one item per command the test lists, count the
// album refreshes and keep one watched album folder, noting every call about the album, and
// note the documents handed over for new pages.
#include <functional>
#include <string>
#include <vector>

#include "BVDoc.h"
#include "BVLayer.h"
#include "MainWindowServices.h"
#include "SMenu.h"

class CFakeHistory : public IDocumentHistory {
 public:
  struct STEP {
    int nType;
    int nLayer;
    std::wstring strLabel;
    bool bAutomation;
    unsigned short nStepKind;
    std::vector<unsigned char> rgParam;
  };

  bool Backup(int nType, int nLayer, const wchar_t* label, bool bAutomation, unsigned short nStepKind,
              const unsigned char* pParam, int nParamSize) override {
    STEP step{nType, nLayer, label ? label : L"", bAutomation, nStepKind, {}};
    if (pParam && nParamSize > 0) step.rgParam.assign(pParam, pParam + nParamSize);
    m_rgSteps.push_back(std::move(step));
    if (!m_bAnswer && m_fnTakeBack) m_fnTakeBack();
    return m_bAnswer;
  }

  std::vector<STEP> m_rgSteps;
  bool m_bAnswer = true;  // what Backup returns
  // Run when Backup refuses, as the history takes the change back.
  std::function<void()> m_fnTakeBack;
};

class CFakeMainWindow : public IMainWindowServices {
 public:
  CBVDoc* GetCurEditingDoc() override { return m_pDoc; }
  IDocumentHistory* GetCurHistory() override { return m_pHistory; }
  CSprite* GetMainTabFrame() override { return m_pTabFrame; }
  void PrepareMenu(CSMenu* pMenu, int nKind, CSMenu**, CBVDoc*) override {
    m_rgMenuKinds.push_back(nKind);
    pMenu->Free(false);
    for (unsigned int id : m_rgMenuCommands)
      pMenu->AddMenuItem(nullptr, id, L"item", nullptr, nullptr, nullptr, wxITEM_NORMAL);
  }

  bool AddMaskWithName(const wchar_t* name) override {
    m_rgMaskNames.push_back(name ? name : L"");
    return true;
  }

  wxString RemoveWatchDir() override {
    m_rgWatchCalls.push_back(L"remove");
    const wxString before = m_strWatched;
    m_strWatched.clear();
    return before;
  }
  wxString ChangeWatchDir(const wxString& path) override {
    m_rgWatchCalls.push_back(L"change " + path.ToStdWstring());
    const wxString before = m_strWatched;
    m_strWatched = path;
    return before;
  }
  void RefreshCurDir() override {
    ++m_nRefreshes;
    m_rgWatchCalls.push_back(L"refresh");
  }
  bool DevelopFile(const wchar_t* path, int kind, CBVDoc* doc) override {
    DEVELOPED page{path ? path : L"", kind, {}, {}};
    if (doc) {
      page.strFileName = doc->m_szFileName;
      for (const wxSharedPtr<CBVLayer>& layer : doc->m_rgpLayers) page.rgLayerNames.push_back(layer->m_szName);
    }
    m_rgDeveloped.push_back(std::move(page));
    return true;
  }

  CBVDoc* m_pDoc = nullptr;
  IDocumentHistory* m_pHistory = nullptr;
  CSprite* m_pTabFrame = nullptr;
  std::vector<unsigned int> m_rgMenuCommands;  // what PrepareMenu fills in, for any kind
  std::vector<int> m_rgMenuKinds;              // the kinds asked for, in order
  std::vector<std::wstring> m_rgMaskNames;     // the selections AddMaskWithName was asked to keep
  int m_nRefreshes = 0;                        // calls of RefreshCurDir
  wxString m_strWatched;                       // the album folder watched
  std::vector<std::wstring> m_rgWatchCalls;    // "remove", "change <folder>" and "refresh", in order
  struct DEVELOPED {
    std::wstring strPath;
    int nKind;
    std::wstring strFileName;                 // the document's, as handed over
    std::vector<std::wstring> rgLayerNames;  // its layers, bottom first
  };
  std::vector<DEVELOPED> m_rgDeveloped;  // the pages DevelopFile was asked to open
};
