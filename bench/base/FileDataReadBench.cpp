// The per-file record as a grid lists a folder: for N camera JPEGs (2,000
// by default; the first argument gives another count) the quick
// ReadExifData through the maker's metadata library and ReadNoExifData,
// against `exiftool -fast2` reading the same tags of the same files in one
// run, the two alternately. The files are made once by ImageMagick and
// exiftool; every record is checked in every run (and the peer's lines
// counted), so a fast wrong path cannot pass. The values come through the
// maker's metadata library (TalExifLib.dll beside the program): without it
// the record holds only what a file without Exif gives, and the benchmark
// says so instead of failing on a value.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "CBCT_FileData.h"
#include "OvkETalExifLib.h"

#include "BenchPeer.h"
#include "BenchSupport.h"
#include "TestSupport.h"

using bench::Now;

namespace {
namespace file_data_read_bench {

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
    if (bench::RunCommand(command, &output) != 0) {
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
            strcmp(data.m_strIso, "200") != 0 || data.m_nQuickWidth != 1600 || data.GetExifInfo(26) == "---") {
            fprintf(stderr, "%s: model '%s', orientation %d, shooting date %d, ISO '%s', width %d, size '%s'\n",
                    path.c_str(), static_cast<const char*>(data.GetExifInfo(1)), data.m_nOrientation,
                    data.m_nHasShootDate, static_cast<const char*>(data.m_strIso), data.m_nQuickWidth,
                    static_cast<const char*>(data.GetExifInfo(26)));
            bench::Fail("the values of a file");
        }
    }
    return Now() - start;
}

}  // namespace file_data_read_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace file_data_read_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    bench::PeerHelper helper;  // runs every Linux command below (BenchPeer.h)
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
    if (OvkEGetTalExifLib() == nullptr)
        bench::Fail("the maker's metadata library (TalExifLib.dll) is not beside the benchmark");

    // The same values: model, exposure, aperture, bias, white balance, ISO,
    // colour space, shooting date, orientation, size, file size and date.
    const std::string listed = corvane_test::UnixPath(folder.File("peer.txt"));
    const std::string command = "cd '" + corvane_test::UnixPath(folder.Path()) +
                                "' && exiftool -fast2 -q -s3 -Model -ExposureTime -FNumber -ExposureCompensation "
                                "-WhiteBalance -ISO -ColorSpace -DateTimeOriginal -Orientation -ExifImageWidth "
                                "-ExifImageHeight -FileSize -FileModifyDate f*.jpg";
    const auto peer = [&]() {
        const double seconds = bench::TimeCommand("{ " + command + " > '" + listed + "'; }", 1);
        std::string check;
        if (seconds < 0 || bench::RunCommand("grep -c K7301 '" + listed + "'", &check) != 0 ||
            atoi(check.c_str()) < count)
            bench::Fail("the peer's view of the files");
        return seconds;
    };
    (void)ListAll(paths);  // the files in the system's cache, as for the peer
    const bench::Comparison c = bench::Alternate([&] { return ListAll(paths); }, peer);
    bench::Report("the grid's record of " + std::to_string(count) + " files (model, exposure, date, size ...)",
                  "ours (quick ReadExifData + ReadNoExifData)", "exiftool -fast2 (same tags)", c, 1.0);
    printf("  ours %.0f files/s, exiftool %.0f files/s\n", count / c.ours.Median(), count / c.peer.Median());
    return 0;
}
