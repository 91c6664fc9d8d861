/*
 * Runs the whole chain once and exits with its value, 2.
 */
#include "Mask.h"
#include "Src/Algorithm/Algorithm.h"
int main() { return Mask(); }
