#include "Mask.h"
#include "../../Dialogs/Dialogs.h"
