// The smallest program, built like the others: the floor for counting start-up instructions.
int main() {}
