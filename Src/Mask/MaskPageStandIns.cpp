/*
 * Each function returns a reference to its own static hook, made empty on first use, so assigning
 * to the result installs it for later callers. Calling an empty hook throws
 * std::bad_function_call.
 */
#include "MaskPageStandIns.h"

std::function<void(CMaskPage*, unsigned int, unsigned long long, long long)>& MaskPagePostStandIn() {
  static std::function<void(CMaskPage*, unsigned int, unsigned long long, long long)> hook;
  return hook;
}

std::function<int(CMaskPage*)>& ChromaKeySavedShowModeStandIn() {
  static std::function<int(CMaskPage*)> hook;
  return hook;
}

std::function<void(CMaskPage*)>& KeepDropPanelUpdateStandIn() {
  static std::function<void(CMaskPage*)> hook;
  return hook;
}

std::function<void(CMaskPage*, bool)>& KeepDropMattingStandIn() {
  static std::function<void(CMaskPage*, bool)> hook;
  return hook;
}
