#pragma once
// The lasso: a freehand selection outline.
#include "Tool.h"

class CFreeSelTool : public CTool {};
