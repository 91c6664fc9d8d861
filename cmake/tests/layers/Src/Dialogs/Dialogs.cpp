/*
 * Hands Algorithm's result upward, so the 2 from Image passes through.
 */
#include "Dialogs.h"
int Dialogs() { return Algorithm(); }
