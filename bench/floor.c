/* The floor of every comparison: a program that does nothing, built with cc -O2. */
int main(void) {
    return 0;
}
