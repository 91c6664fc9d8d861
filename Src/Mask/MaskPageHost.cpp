/*
 * Holds a plain, unowned pointer; registering again replaces the previous host.
 */
#include "MaskPageHost.h"

namespace {
IMaskPageHost* s_pHost = nullptr;
}  // namespace

IMaskPageHost* MaskPageHost() { return s_pHost; }

void SetMaskPageHost(IMaskPageHost* pHost) { s_pHost = pHost; }
