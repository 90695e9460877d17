#include "BenchSupport.h"

#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

namespace bench {

double Now()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void Fail(const char* what)
{
    fprintf(stderr, "FAILED: %s\n", what);
    exit(1);
}

}  // namespace bench
