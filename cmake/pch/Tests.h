// Precompiled into the headless test programs: the library set and GoogleTest.
#include "Library.h"
#include <gtest/gtest.h>
