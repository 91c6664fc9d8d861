#pragma once
// The warp tool: pushes the picture about with a brush over a mesh.
#include "Tool.h"

class CShapeChangeTool : public CTool {};
