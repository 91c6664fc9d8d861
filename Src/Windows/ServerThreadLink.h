#pragma once
// What the start-up needs of the server thread: starting it and handing it usage events.
#include <wx/string.h>

namespace win {

class CServerThreadLink {
 public:
  virtual ~CServerThreadLink() = default;
  // False when the thread cannot be created.
  virtual bool Start() = 0;
  virtual void QueueUsageEvent(const wxString& category, const wxString& action, int value) = 0;
};

}  // namespace win
