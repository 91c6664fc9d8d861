#pragma once
// Pointer images built into the program, in XPM form, and the one thing the core reads from
// them. The toolkit side turns them into cursors.
#include "Rect.h"

// 32 x 32, three colours, hot spot (15, 15).
extern const char* const g_xpmHandMove[];

// The tools' drawn pointers (ToolCursorXpm.cpp, written by tools/cursors/make_cursors.py):
// 32 x 32, black, white and at most one accent colour, each with its hot spot in the header.
extern const char* const g_xpmLasso[];
extern const char* const g_xpmLassoAdd[];
extern const char* const g_xpmLassoSubtract[];
extern const char* const g_xpmLassoIntersect[];
extern const char* const g_xpmCrop[];
extern const char* const g_xpmRotate[];
extern const char* const g_xpmWandAdd[];
extern const char* const g_xpmWandSubtract[];
extern const char* const g_xpmBrush[];
extern const char* const g_xpmBrushFore[];
extern const char* const g_xpmBrushBack[];
extern const char* const g_xpmErase[];
extern const char* const g_xpmPickBlue[];
extern const char* const g_xpmPickRed[];
extern const char* const g_xpmPickGreen[];
extern const char* const g_xpmDrop[];
extern const char* const g_xpmEyedropper[];
extern const char* const g_xpmAddPoint[];
extern const char* const g_xpmSampleSpot[];
extern const char* const g_xpmPreviewPrevious[];
extern const char* const g_xpmPreviewNext[];

enum class CursorKind;
// The drawn image of a cursor kind; null for the toolkit's own cursors and for the open
// hand, which the application makes.
const char* const* CursorKindXpm(CursorKind kind);

// The hot spot: the fifth and sixth numbers of the header line, (15, 15) when it has fewer.
Point XpmHotSpot(const char* const* xpm);
