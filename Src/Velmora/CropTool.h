#pragma once
// The crop tool: a rotatable box over the picture that the document is cut to.
#include "Tool.h"

class CCropTool : public CTool {};
