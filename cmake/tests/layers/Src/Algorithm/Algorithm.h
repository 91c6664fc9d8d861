#pragma once
#include "../../Lib/Image/Image.h"
