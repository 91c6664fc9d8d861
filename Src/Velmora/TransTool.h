#pragma once
// The free transform tool: scales, rotates and distorts the floating layer.
#include "Tool.h"

class CTransTool : public CTool {};
