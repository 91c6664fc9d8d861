#pragma once
// The text tool: creates and edits text layers.
#include "Tool.h"

class CTextTool : public CTool {};
