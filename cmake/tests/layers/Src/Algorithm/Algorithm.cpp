/*
 * Passes on Image's 2, declared through the relative include in Algorithm.h.
 */
#include "Algorithm.h"
int Algorithm() { return Image(); }
