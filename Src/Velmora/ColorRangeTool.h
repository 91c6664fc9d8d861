#pragma once
// Selection by colour: its activation runs the colour-range dialog and never stays.
#include "Tool.h"

class CColorRangeTool : public CTool {};
