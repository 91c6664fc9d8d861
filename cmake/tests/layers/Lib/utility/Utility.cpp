// Returns the constant 1 and includes nothing, so it needs no other layer.
int Utility() { return 1; }
