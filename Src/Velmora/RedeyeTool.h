#pragma once
// The red-eye tool: painted marks lose the red of the pupils they cover.
#include "Tool.h"

class CRedeyeTool : public CTool {};
