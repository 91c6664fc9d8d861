#pragma once
#include "Algorithm.h"
#include "Window.h"
