/*
 * Works out each weighted byte once, in two local tables that replace the published pair only
 * after both allocations have succeeded.
 */
#include "BlendTable.h"

#include <memory>

#include "TarnholtNew.h"

unsigned char* g_pFwdBlendTab = nullptr;
unsigned char* g_pBkBlendTab = nullptr;

namespace {
constexpr unsigned kTableSize = 256 * 256;
// The owners; the globals point into them and the tables go at program end.
std::unique_ptr<unsigned char[]> g_FwdOwner, g_BkOwner;
}  // namespace

bool PrepareBlendingTable() {
  std::unique_ptr<unsigned char[]> fwd(TarnholtNew(kTableSize));
  std::unique_ptr<unsigned char[]> bk(TarnholtNew(kTableSize));
  if (!fwd || !bk) return false;
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned v = 0; v < 256; ++v) {
      // For a = 128 and v = 200 both entries are 100, (25600 + 127) / 255 and (25400 + 127) / 255,
      // which add up to 200 again.
      fwd[a * 256 + v] = static_cast<unsigned char>((a * v + 127) / 255);
      bk[a * 256 + v] = static_cast<unsigned char>((v * (255 - a) + 127) / 255);
    }
  }
  g_FwdOwner = std::move(fwd);
  g_BkOwner = std::move(bk);
  g_pFwdBlendTab = g_FwdOwner.get();
  g_pBkBlendTab = g_BkOwner.get();
  return true;
}
