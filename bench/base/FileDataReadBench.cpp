// The per-file record as a grid lists a folder: for N camera JPEGs (2,000
// by default; the first argument gives another count) the quick
// ReadExifData through the maker's metadata library and ReadNoExifData,
// against `exiftool -fast2` reading the same tags of the same files in one
// run. The files are made once by ImageMagick and exiftool; every record is
// checked before timing, so a fast wrong path cannot pass.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "CBCT_FileData.h"

#include "BenchSupport.h"
#include "TestSupport.h"

using bench::Now;

namespace {

std::string MakeBase(const corvane_test::TempFolder& folder)
{
    const std::string base = corvane_test::UnixPath(folder.File("base.jpg"));
    const std::string thumb = corvane_test::UnixPath(folder.File("thumb.jpg"));
    const std::string command =
        "convert -size 1600x1200 plasma:fractal -seed 7 -quality 88 '" + base + "' && convert -size 160x120 " +
        "plasma:fractal -quality 80 '" + thumb + "' && exiftool -q -overwrite_original -Make=Talvorn " +
        "-Model='K7301' -Orientation#=1 -XResolution=72 -YResolution=72 -ResolutionUnit=inches " +
        "-Software='Firmware 2.10' -ModifyDate='2026:12:01 10:11:12' -ExposureTime=1/125 -FNumber=5.6 " +
        "-ExposureProgram='Aperture-priority AE' -ISO=200 -ExifVersion=0231 " +
        "-DateTimeOriginal='2026:12:01 10:11:12' -CreateDate='2026:12:01 10:11:12' " +
        "-ExposureCompensation=-0.3 -MaxApertureValue=2.8 -MeteringMode=Multi-segment -Flash='No Flash' " +
        "-FocalLength=35 -ColorSpace=sRGB -ExifImageWidth=1600 -ExifImageHeight=1200 -WhiteBalance=Auto " +
        "-LensModel='Talvorn 35mm F2.8' -BodySerialNumber=123456 -InteropIndex=R98 -GPSLatitude=48.8566 " +
        "-GPSLatitudeRef=N -GPSLongitude=2.3522 -GPSLongitudeRef=E '-ThumbnailImage<=" + thumb + "' '" + base + "'";
    std::string output;
    if (corvane_test::RunHostCommand(command, &output) != 0) {
        fprintf(stderr, "%s\n", output.c_str());
        bench::Fail("making the base file (ImageMagick and exiftool)");
    }
    return folder.File("base.jpg");
}

// Lists every file once; answers the seconds and checks each record.
double ListAll(const std::vector<std::string>& paths)
{
    const double start = Now();
    for (const std::string& path : paths) {
        CBCT_FileData data;
        data.m_path = path.c_str();
        if (!data.ReadExifData(0))
            bench::Fail("reading a file");
        data.ReadNoExifData();
        if (strcmp(data.GetExifInfo(1), "K7301") != 0 || data.m_nOrientation != 1 || data.m_nHasShootDate != 1 ||
            strcmp(data.m_strIso, "200") != 0 || data.m_nQuickWidth != 1600 || data.GetExifInfo(26) == "---")
            bench::Fail("the values of a file");
    }
    return Now() - start;
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? atoi(argv[1]) : 2000;
    if (count < 1) {
        fprintf(stderr, "usage: bench_FileDataReadBench [files]\n");
        return 2;
    }
    corvane_test::TempFolder folder;
    const std::string base = MakeBase(folder);
    std::vector<uint8_t> bytes;
    if (!corvane_test::ReadWholeFile(base, &bytes))
        bench::Fail("reading the base file");
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        char name[32];
        snprintf(name, sizeof name, "f%05d.jpg", i);
        paths.push_back(folder.File(name));
        if (!corvane_test::WriteWholeFile(paths.back(), bytes))
            bench::Fail("writing the files");
    }
    printf("grid listing: %d camera JPEGs of %zu bytes\n", count, bytes.size());

    (void)ListAll(paths);
    double ours = 0;
    for (int round = 0; round < 5; ++round) {
        const double t = ListAll(paths);
        if (round == 0 || t < ours)
            ours = t;
    }

    // The same values: model, exposure, aperture, bias, white balance, ISO,
    // colour space, shooting date, orientation, size, file size and date.
    const std::string command = "cd '" + corvane_test::UnixPath(folder.Path()) +
                                "' && exiftool -fast2 -q -s3 -Model -ExposureTime -FNumber -ExposureCompensation "
                                "-WhiteBalance -ISO -ColorSpace -DateTimeOriginal -Orientation -ExifImageWidth "
                                "-ExifImageHeight -FileSize -FileModifyDate f*.jpg";
    std::string check;
    if (corvane_test::RunHostCommand(command + " | grep -c K7301", &check) != 0 || atoi(check.c_str()) < count)
        bench::Fail("the peer's view of the files");
    const double theirs = bench::TimeCommand(command + " > /dev/null");
    if (theirs <= 0)
        bench::Fail("timing the peer");

    printf("ours (quick ReadExifData + ReadNoExifData) %8.3f s  %9.0f files/s\n", ours, count / ours);
    printf("exiftool -fast2 (same tags)                %8.3f s  %9.0f files/s\n", theirs, count / theirs);
    printf("ratio ours / exiftool (files per second): %.2f (goal: at least 1)\n", theirs / ours);
    return 0;
}
