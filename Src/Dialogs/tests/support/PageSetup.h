#pragma once
// What the print dialogs' tests start from: the toolkit's paper list, which its start-up
// makes, and an A4 portrait page set-up answered in place of the
// toolkit's dialog until ClearPageSetup.
#include <functional>

#include <wx/paper.h>

#include "PrintManage.h"
#include "TestAlgorithmThread.h"

// The library's print module makes the database when the library starts, over any made before;
// the library is started first so that it is made once.
inline void MakePaperDatabase() {
  StartTestLibrary();
  if (wxThePrintPaperDatabase) return;
  wxThePrintPaperDatabase = new wxPrintPaperDatabase;
  wxThePrintPaperDatabase->CreateDatabase();
}

// accept false declines the set-up; a printer name is chosen in the toolkit's print dialog.
inline void AnswerA4PageSetup(wxPrintQuality quality, bool accept = true, const wxString& printer = wxString()) {
  CPrintManage::SetPageSetupForTest([=](wxPageSetupDialogData& data) {
    data.GetPrintData().SetPaperId(wxPAPER_A4);
    data.GetPrintData().SetOrientation(wxPORTRAIT);
    data.GetPrintData().SetQuality(quality);
    if (!printer.empty()) data.GetPrintData().SetPrinterName(printer);
    return accept;
  });
}

inline void ClearPageSetup() { CPrintManage::SetPageSetupForTest(nullptr); }

// A print dialog whose job ends as the test says (m_fnJob, else m_outcome), counting its jobs.
template <class Dialog>
class CTestPrintJob : public Dialog {
 public:
  wxPrinterError PrintNow() override {
    ++m_nJobs;
    return m_fnJob ? m_fnJob() : m_outcome;
  }
  wxPrinterError m_outcome = wxPRINTER_NO_ERROR;
  std::function<wxPrinterError()> m_fnJob;
  int m_nJobs = 0;
};
