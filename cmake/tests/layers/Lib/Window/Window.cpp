/*
 * Returns Image's value, 2; Window.h brings in the declaration of Image.
 */
#include "Window.h"
int Window() { return Image(); }
