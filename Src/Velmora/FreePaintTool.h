#pragma once
// The paint brush and eraser.
#include "Tool.h"

class CFreePaintTool : public CTool {};
