#pragma once
// The free crop tool: four corners of a perspective crop of a one-layer document.
#include "Tool.h"

class CFreeCropTool : public CTool {};
