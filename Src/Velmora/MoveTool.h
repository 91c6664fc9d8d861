#pragma once
// The move tool: shifts the selection outline, the floating layer or a cut-out part.
#include "Tool.h"

class CMoveTool : public CTool {};
