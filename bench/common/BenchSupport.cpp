#include "BenchSupport.h"

#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include "TestSupport.h"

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

double TimeCommand(const std::string& command, int runs)
{
    const std::string script = "best=0; for i in $(seq " + std::to_string(runs < 1 ? 1 : runs) +
                               "); do s=$(date +%s%N); " + command +
                               " >/dev/null 2>&1 || exit 3; e=$(date +%s%N); t=$(( (e - s) / 1000 )); "
                               "if [ $best -eq 0 ] || [ $t -lt $best ]; then best=$t; fi; done; echo $best";
    std::string output;
    // Five runs of a reference tool over a large folder can take far longer
    // than a test's host command is allowed on a busy machine: an hour.
    if (corvane_test::RunHostCommand(script, &output, 3600u * 1000u) != 0)
        return -1.0;
    return atof(output.c_str()) / 1.0e6;
}

double BestTime(const std::string& output, const std::string& tag)
{
    double best = 1e30;
    size_t at = 0;
    while ((at = output.find(tag + " ", at)) != std::string::npos) {
        const double ns = atof(output.c_str() + at + tag.size() + 1);
        best = ns / 1e9 < best ? ns / 1e9 : best;
        at += tag.size();
    }
    return best;
}

void FillTopDownHeader(BITMAPINFOHEADER* header, int32_t width, int32_t height, int bitCount)
{
    *header = BITMAPINFOHEADER();
    header->biSize = sizeof(*header);
    header->biWidth = width;
    header->biHeight = -height;
    header->biPlanes = 1;
    header->biBitCount = static_cast<WORD>(bitCount);
    header->biCompression = BI_RGB;
    header->biXPelsPerMeter = header->biYPelsPerMeter = 2835;
}

}  // namespace bench
