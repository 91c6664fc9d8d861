#pragma once
// The rectangle selection tool.
#include "Tool.h"

class CRectSelTool : public CTool {};
