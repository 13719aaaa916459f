// Returns a fixed 7 that a caller can check for.
int qxGoneValue() { return 7; }
