#pragma once
// The two 256 x 256 byte tables every compositing routine blends with, so that no pixel
// needs a division: entry [a * 256 + v] of the forward table is v weighted by a, of the
// backward table v weighted by 255 - a, both rounded. Built once when the window is created,
// read-only afterwards; null until then.

extern unsigned char* g_pFwdBlendTab;
extern unsigned char* g_pBkBlendTab;

// False, with the tables as they were, when memory runs out.
bool PrepareBlendingTable();
