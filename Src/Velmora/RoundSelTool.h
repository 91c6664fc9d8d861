#pragma once
// The ellipse selection tool.
#include "Tool.h"

class CRoundSelTool : public CTool {};
