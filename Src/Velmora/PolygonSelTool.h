#pragma once
// The polygon selection tool: an outline of straight edges, clicked point by point.
#include "Tool.h"

class CPolygonSelTool : public CTool {};
