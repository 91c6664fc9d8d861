#include "Image.h"
#include "support/FakeWindow.h"
