#include <cstdio>

int main()
{
    std::puts("zel: the program's shell is not built yet; there is nothing to run.");
    return 1;
}
