// Precompiled into the display test programs: the test set and the toolkit's interface.
#include "Tests.h"
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/image.h>
