#pragma once
// Pointer images built into the program, in XPM form, and the one thing the core reads from
// them. The toolkit side turns them into cursors.
#include "Rect.h"

// 32 x 32, three colours, hot spot (15, 15).
extern const char* const g_xpmHandMove[];

// The hot spot: the fifth and sixth numbers of the header line, (15, 15) when it has fewer.
Point XpmHotSpot(const char* const* xpm);
