#pragma once
// The repair tool: painted marks are filled from the picture around them.
#include "Tool.h"

class CRepairTool : public CTool {};
