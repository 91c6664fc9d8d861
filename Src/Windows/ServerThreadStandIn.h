#pragma once
// Stands in for the server thread until it is built: it starts nothing and keeps the usage
// events it is handed, in order.
#include <utility>
#include <vector>

#include "ServerThreadLink.h"

namespace win {

class CRecordingServerThread : public CServerThreadLink {
 public:
  bool Start() override {
    m_bStarted = true;
    return true;
  }
  void QueueUsageEvent(const wxString& category, const wxString& action) override {
    m_vEvents.emplace_back(category, action);
  }

  bool m_bStarted = false;
  std::vector<std::pair<wxString, wxString>> m_vEvents;
};

}  // namespace win
