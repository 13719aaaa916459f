// Exits with 0 if the linked function returns 7, else 1.
int qxGoneValue();
int main() { return qxGoneValue() == 7 ? 0 : 1; }
