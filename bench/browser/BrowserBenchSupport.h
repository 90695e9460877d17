#ifndef CORVANE_BROWSERBENCHSUPPORT_H
#define CORVANE_BROWSERBENCHSUPPORT_H
// What the browser's benchmarks share: a reference tool timed once on the
// Linux side, and a count of the thumbnails it wrote.
#include <string>

namespace bench {

struct ToolTiming {
    double wall = 0;  // -1 when the tool failed
    double cpu = 0;   // user + system seconds
};

// Runs a Linux command once under bash's time keyword.
ToolTiming RunTool(const std::string& command);
// The number of *.jpg files in the folder.
int CountJpegFiles(const std::string& folder);

}  // namespace bench

#endif
