#ifndef CORVANE_PICTUREBENCHSUPPORT_H
#define CORVANE_PICTUREBENCHSUPPORT_H
// What the picture benchmarks share: a folder of camera pictures made by
// ImageMagick, the image host with the accesses every picture read and
// write goes through, an application object, and Linux command output.
#include <string>

#include "CBCT_ApplicationApp.h"
#include "OvkBGIOAccessAll.h"
#include "OvkBDLLAccess.h"

namespace bench {

// The application object of benchmarks whose code asks the application
// for its temporary folder (the writers): the system's. A benchmark that
// needs one defines one global instance.
class TempFolderApp : public CBCT_ApplicationApp {
public:
    int GetEditionType() override { return 2; }
    int PreInitInstance() override { return 1; }
    int GetCommonFolderPath(int kind, CString& path) override;
};

// The output of a Linux command line without its last line ends; fails the
// benchmark when the command fails.
std::string HostOutput(const std::string& command);

// Makes count camera JPEGs of 4,000 x 3,000 (2x2 sampling, quality 90) in
// folder\photos as IMG_<i>.JPG: hard links to `distinct` pictures, each with
// a 160 x 120 Exif thumbnail when asked. Prints what it makes; fails the
// benchmark when a tool fails.
void MakeCameraPictures(const std::string& folder, int count, int distinct, bool exifThumbnail);
// The same at width x height (the plasma drawn at a tenth of that size).
void MakeCameraPictures(const std::string& folder, int count, int distinct, bool exifThumbnail, int width, int height);

// A Linux command line running tool (a command that takes file names at
// its end) over the count files that listing (a command line) prints, on
// every core: xargs -P with one process a core, each given an equal share.
std::string OnEveryCore(const std::string& listing, const std::string& tool, int count);

// The image host over 256 MiB with its swap file in the folder, and the
// reader, writer and device accesses made the library's defaults. Fails the
// benchmark when the host cannot start.
struct PictureHost {
    explicit PictureHost(const std::string& swapFolder);

    OvkBMDeviceAccess devices;
    OvkBGIORAccessAllNoExifDLL readers;
    OvkBGIOWAccessAllNoExifDLL writers;
};

}  // namespace bench

#endif
