#pragma once
// What a mask page asks of the main window: to be closed once its job has ended. The main
// window implements it and registers it when it is created; tests register a fake.
// User-interface thread.
class CSTabPage;

class IMaskPageHost {
 public:
  // Asks the page (its OnClose), removes it from the main tab frame, frees and deletes it;
  // false when the page refused and stays open.
  virtual bool OnClosePage(CSTabPage* page) = 0;

 protected:
  ~IMaskPageHost() = default;
};

// The registered host, or null; registering null withdraws it.
IMaskPageHost* MaskPageHost();
void SetMaskPageHost(IMaskPageHost* pHost);
