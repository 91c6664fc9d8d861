// Velmora's process entry. The command line is read before the toolkit starts, because GTK
// will not start without a display, and the usage must print without one.
#include <cstdio>
#include <vector>

#include <wx/app.h>
#include <wx/debug.h>
#include <wx/log.h>

#include "BrenvikApp.h"

int main(int argc, char** argv) {
  wxSetAssertHandler(nullptr);
  wxLog::SetLogLevel(wxLOG_Info);
  std::vector<wxString> args = ArgumentsFromBytes(argc, argv);
  std::vector<wxChar*> wide;
  for (wxString& arg : args) wide.push_back(const_cast<wxChar*>(arg.wc_str()));
  wide.push_back(nullptr);
  START_ARGS start;
  wxString message;
  switch (ParseCommandLine(argc, wide.data(), &start, &message)) {
    case CommandLineResult::Help:
      std::fputs(message.utf8_str(), stdout);
      return 0;
    case CommandLineResult::Error:
      std::fputs(message.utf8_str(), stderr);
      return 1;
    case CommandLineResult::Refused:
      return 1;
    case CommandLineResult::Start:
      break;
  }
  wxApp::SetInstance(new CBrenvikApp);
  return wxEntry(argc, wide.data());
}
