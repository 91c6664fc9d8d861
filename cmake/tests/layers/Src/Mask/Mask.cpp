/*
 * Tops the call chain Mask, Dialogs, Algorithm, Image and so returns 2.
 */
#include "Mask.h"
int Mask() { return Dialogs(); }
