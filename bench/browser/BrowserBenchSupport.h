#ifndef CORVANE_BROWSERBENCHSUPPORT_H
#define CORVANE_BROWSERBENCHSUPPORT_H
// What the browser's benchmarks share: a reference tool timed once on the
// Linux side, a count of the thumbnails it wrote, and the folder of camera
// pictures the thumbnail benchmarks start from.
#include <string>

#include "PictureBenchSupport.h"
#include "TestSupport.h"

namespace bench {

struct ToolTiming {
    double wall = 0;  // -1 when the tool failed
    double cpu = 0;   // user + system seconds
};

// Runs a Linux command once under bash's time keyword.
ToolTiming RunTool(const std::string& command);
// The number of *.jpg files in the folder.
int CountJpegFiles(const std::string& folder);

// The picture count of a run: the first argument when it is a number above
// 0 (a smaller folder while iterating), else the given count.
int PictureCount(int argc, char** argv, int count);

// A temporary folder holding count camera JPEGs (distinct pictures under
// count names, with Exif thumbnails) in "photos", empty "vips" and "im"
// folders for the reference tools, the picture host with its swap file
// there, and the thumbnail disk cache started in "cache". Fails the
// benchmark when any of it cannot be made.
class CameraFolder {
public:
    CameraFolder(int count, int distinct);
    CameraFolder(const CameraFolder&) = delete;
    CameraFolder& operator=(const CameraFolder&) = delete;

    // The reference tools on the photos: vipsthumbnail -s 200x140 in one
    // process and on every core (xargs -P, one process a core), and
    // ImageMagick's -define jpeg:size=400x280 -thumbnail 200x140 (mogrify,
    // the batch form of convert).
    enum Tool { kVips, kVipsEveryCore, kImageMagick, kTools };
    static const char* ToolName(Tool tool);
    // One run of the tool into its emptied folder; fails the benchmark
    // unless it wrote every thumbnail.
    ToolTiming RunReferenceTool(Tool tool) const;
    // Restarts the thumbnail disk cache in a new empty folder (a cold cache).
    void NewCache();

    int count;
    corvane_test::TempFolder folder;
    std::string photos, cache;
    std::string unixPath;  // the folder as the Linux side names it
    PictureHost host;

private:
    int m_caches = 0;
};

}  // namespace bench

#endif
