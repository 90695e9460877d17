// Metadata from files: read the Exif block of N camera-like JPEGs (1,000 by
// default; the first argument gives another count) by path, as a browser
// fills its information panel, against `exiv2 -pa` over the same files in one
// run (exiftool -a -G1 when exiv2 is not installed). The files are made once
// by ImageMagick and exiftool: a 1600×1200 picture with the tags a camera
// writes (IFD0, Exif, interoperability, GPS, IFD1 with a JPEG thumbnail).
// Every file's tags are checked before timing, so a fast wrong path cannot
// pass.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "OvkZString.h"
#include "OvkZTiffExif.h"

#include "BenchSupport.h"
#include "TestSupport.h"

using bench::Now;

namespace {

// The base file: a picture and the tags of a camera, written by exiftool.
std::string MakeBase(const corvane_test::TempFolder& folder)
{
    const std::string base = corvane_test::UnixPath(folder.File("base.jpg"));
    const std::string thumb = corvane_test::UnixPath(folder.File("thumb.jpg"));
    const std::string command =
        "convert -size 1600x1200 plasma:fractal -seed 7 -quality 88 '" + base + "' && convert -size 160x120 " +
        "plasma:fractal -quality 80 '" + thumb + "' && exiftool -q -overwrite_original -Make=Talvorn " +
        "-Model='Talvorn X100' -Orientation#=1 -XResolution=72 -YResolution=72 -ResolutionUnit=inches " +
        "-Software='Firmware 2.10' -ModifyDate='2026:12:01 10:11:12' -Artist='A. Photographer' " +
        "-Copyright='(c) 2026' -ImageDescription='A test picture' -YCbCrPositioning=Centered " +
        "-ExposureTime=1/125 -FNumber=5.6 -ExposureProgram='Aperture-priority AE' -ISO=200 " +
        "-ExifVersion=0231 -DateTimeOriginal='2026:12:01 10:11:12' -CreateDate='2026:12:01 10:11:12' " +
        "-OffsetTime=+01:00 -ShutterSpeedValue=1/125 -ApertureValue=5.6 -ExposureCompensation=0 " +
        "-MaxApertureValue=2.8 -MeteringMode=Multi-segment -LightSource=Daylight -Flash='No Flash' " +
        "-FocalLength=35 -SubSecTimeOriginal=42 -ColorSpace=sRGB -ExifImageWidth=1600 " +
        "-ExifImageHeight=1200 -SensingMethod='One-chip color area' -CustomRendered=Normal " +
        "-ExposureMode=Auto -WhiteBalance=Auto -FocalLengthIn35mmFormat=52 -SceneCaptureType=Standard " +
        "-Contrast=Normal -Saturation=Normal -Sharpness=Normal -LensModel='Talvorn 35mm F2.8' " +
        "-BodySerialNumber=123456 -InteropIndex=R98 -InteropVersion=0100 -GPSVersionID=2.3.0.0 " +
        "-GPSLatitude=48.8566 -GPSLatitudeRef=N -GPSLongitude=2.3522 -GPSLongitudeRef=E -GPSAltitude=35 " +
        "-GPSAltitudeRef=0 -GPSTimeStamp=10:11:12 -GPSDateStamp=2026:12:01 -GPSMapDatum=WGS-84 " +
        "'-ThumbnailImage<=" + thumb + "' '" + base + "'";
    std::string output;
    if (corvane_test::RunHostCommand(command, &output) != 0) {
        fprintf(stderr, "%s\n", output.c_str());
        bench::Fail("making the base file (ImageMagick and exiftool)");
    }
    return folder.File("base.jpg");
}

int TagsOf(const OvkZTiffExif& exif)
{
    int n = 0;
    for (int d = 0; d < exif.GetIfdCount(); ++d)
        n += exif.GetTagCount(d);
    for (int d = 0; d < exif.GetExifIfdCount(); ++d)
        n += exif.GetExifTagCount(d);
    for (int d = 0; d < exif.GetInteropIfdCount(); ++d)
        n += exif.GetInteropTagCount(d);
    for (int d = 0; d < exif.GetGpsIfdCount(); ++d)
        n += exif.GetGpsTagCount(d);
    return n;
}

// Reads every file once; answers the seconds and checks each file's tags.
double ReadAll(const std::vector<std::string>& paths, int expectedTags)
{
    const double start = Now();
    for (const std::string& path : paths) {
        OvkZTiffExif exif;
        if (exif.ReadFile(path.c_str()) != kOvkOk)
            bench::Fail("reading a file");
        if (TagsOf(exif) != expectedTags || exif.GetGpsIfdCount() != 1 || exif.GetIfdCount() != 2)
            bench::Fail("the tags of a file");
    }
    return Now() - start;
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? atoi(argv[1]) : 1000;
    if (count < 1) {
        fprintf(stderr, "usage: bench_MetadataReadBench [files]\n");
        return 2;
    }
    corvane_test::TempFolder folder;
    const std::string base = MakeBase(folder);
    std::vector<uint8_t> bytes;
    if (!corvane_test::ReadWholeFile(base, &bytes))
        bench::Fail("reading the base file");

    // The reference view of the base file: what our reader must find.
    OvkZTiffExif first;
    if (first.ReadFile(base.c_str()) != kOvkOk)
        bench::Fail("reading the base file's metadata");
    const int tags = TagsOf(first);
    OvkZString make;
    if (first.GetMake(&make, 0) != kOvkOk || strcmp(make, "Talvorn") != 0)
        bench::Fail("the base file's Make");
    if (tags < 60 || first.GetGpsIfdCount() != 1 || first.GetInteropIfdCount() != 1)
        bench::Fail("the base file's metadata");

    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        char name[32];
        snprintf(name, sizeof name, "f%05d.jpg", i);
        paths.push_back(folder.File(name));
        if (!corvane_test::WriteWholeFile(paths.back(), bytes))
            bench::Fail("writing the files");
    }
    printf("metadata from files: %d camera-like JPEGs of %zu bytes, %d tags each\n", count, bytes.size(), tags);

    // Warm the cache, then the best of five passes.
    (void)ReadAll(paths, tags);
    double ours = 0;
    for (int round = 0; round < 5; ++round) {
        const double t = ReadAll(paths, tags);
        if (round == 0 || t < ours)
            ours = t;
    }

    const std::string unixFolder = corvane_test::UnixPath(folder.Path());
    const bool exiv2 = corvane_test::HostToolAvailable("exiv2");
    const std::string peer = exiv2 ? "exiv2 -pa" : "exiftool -a -G1";
    const std::string command = "cd '" + unixFolder + "' && " + peer + " f*.jpg";
    std::string check;
    if (corvane_test::RunHostCommand(command + " | grep -c GPSLatitude", &check) != 0 || atoi(check.c_str()) < count)
        bench::Fail("the peer's view of the files");
    const double theirs = bench::TimeCommand(command);
    if (theirs <= 0)
        bench::Fail("timing the peer");

    printf("ours (ReadFile per file)      %8.3f s  %9.0f files/s\n", ours, count / ours);
    printf("%-29s %8.3f s  %9.0f files/s\n", peer.c_str(), theirs, count / theirs);
    printf("ratio ours / %s (files per second): %.2f (goal: above 1)\n", peer.c_str(), theirs / ours);
    return 0;
}
