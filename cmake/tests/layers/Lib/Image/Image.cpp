/*
 * Supplies the constant 2 that Window and Algorithm pass on.
 */
#include "Image.h"
int Image() { return 2; }
