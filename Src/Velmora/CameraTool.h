#pragma once
// The clone stamp: paints with pixels copied from elsewhere in the layer.
#include "Tool.h"

class CCameraTool : public CTool {};
