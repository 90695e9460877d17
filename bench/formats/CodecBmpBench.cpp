// A 24-megapixel 24-bit BMP (6000 × 4000) decoded and encoded through the
// codec library's BMP codec, side by side in one run with ImageMagick's
// convert, vips copy (both decode and encode the same file) and a plain copy
// of the file (CopyFileA), ours and the peers in turn (at least five rounds,
// medians and ranges printed with the load). Every run's output is checked
// after its time is taken (rows decoded against the source pixels, files
// decoded back).
//   ours decode:  mapped file, OvkBGDbmp, every row into one picture buffer;
//   ours encode:  the picture buffer through OvkBGEbmp into a created file;
//   ours reader:  the file layer's BMP reader (OvkBGIOR_BMP) over a read
//                 stream of the file, bands of 64 rows top row first, with
//                 file mapping on and off (off: each band read straight
//                 into the caller's rows);
//   convert:      convert in.bmp BMP3:out.bmp (process start included);
//   vips:         vips copy in.bmp out.bmp (process start included).
// The first argument changes the width (the height is 2/3 of it).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#include <windows.h>

#include "OvkBGBmp.h"
#include "OvkBGCodecBmp.h"
#include "OvkBGFio.h"
#include "OvkBMDevice.h"
#include "OvkBMPathName.h"

#include "BenchPeer.h"
#include "BenchSupport.h"
#include "TestSupport.h"

using bench::Fail;
using bench::Now;

namespace {
namespace codec_bmp_bench {

int g_width = 6000;
int g_height = 4000;

// A smooth picture with some noise, rows top row first (BGR, no padding at
// this width).
std::vector<uint8_t> MakePixels()
{
    std::vector<uint8_t> px(static_cast<size_t>(g_width) * g_height * 3);
    uint32_t h = 12345;
    for (int y = 0; y < g_height; ++y) {
        uint8_t* row = &px[static_cast<size_t>(y) * g_width * 3];
        for (int x = 0; x < g_width; ++x) {
            h = h * 1664525u + 1013904223u;
            const int noise = static_cast<int>(h >> 29);
            row[3 * x] = static_cast<uint8_t>(x * 255 / g_width + noise);
            row[3 * x + 1] = static_cast<uint8_t>(y * 255 / g_height + noise);
            row[3 * x + 2] = static_cast<uint8_t>((x + y) * 127 / g_width + noise);
        }
    }
    return px;
}

size_t RowBytes()
{
    return (static_cast<size_t>(g_width) * 3 + 3) & ~static_cast<size_t>(3);
}

// The input file written plainly (14 + 40 bytes of header, rows bottom up).
void WriteInput(const std::string& path, const std::vector<uint8_t>& px)
{
    const size_t rowBytes = RowBytes();
    std::vector<uint8_t> file(54 + rowBytes * g_height, 0);
    file[0] = 'B';
    file[1] = 'M';
    const uint32_t size = static_cast<uint32_t>(file.size()), offset = 54;
    memcpy(&file[2], &size, 4);
    memcpy(&file[10], &offset, 4);
    BITMAPINFOHEADER h = {};
    h.biSize = 40;
    h.biWidth = g_width;
    h.biHeight = g_height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biSizeImage = static_cast<DWORD>(rowBytes * g_height);
    h.biXPelsPerMeter = h.biYPelsPerMeter = 3779;
    memcpy(&file[14], &h, 40);
    for (int y = 0; y < g_height; ++y)
        memcpy(&file[54 + rowBytes * (g_height - 1 - y)], &px[static_cast<size_t>(y) * g_width * 3],
               static_cast<size_t>(g_width) * 3);
    if (!corvane_test::WriteWholeFile(path, file))
        Fail("writing the input");
}

// Decodes a file into rows top row first (padded), as a caller of the codec would.
bool Decode(const std::string& path, std::vector<uint8_t>* rows)
{
    OvkBGFioMemMap fio;
    if (fio.Open(path.c_str()) != 0)
        return false;
    OvkBGDbmp d(&fio);
    int width = 0, height = 0, rowBytes = 0, bits = 0;
    if (d.Open() != 0 || d.GetImageInfo(&width, &height, &rowBytes, &bits, nullptr, 0, -1) != 0 || bits != 24 ||
        width != g_width || height != g_height || d.BeginRead(0, -1) != 0)
        return false;
    rows->resize(static_cast<size_t>(rowBytes) * height);
    for (int y = 0; y < height; ++y)
        if (d.ReadLine(&(*rows)[static_cast<size_t>(y) * rowBytes]) != 0)
            return false;
    return d.EndRead() == 0 && d.Close() == 0;
}

// The same through the file layer's BMP reader, band by band, with file
// mapping as given.
bool ReadThroughReader(const std::string& path, unsigned char mapping, std::vector<uint8_t>* rows)
{
    const unsigned char old = OvkBGGetFileMapping();
    OvkBGSetFileMapping(mapping);
    const OvkBMPathName name(path.c_str());
    OvkBMDevice_MSDOS device;
    OvkBMRead* stream = device.CreateRead();
    bool ok = stream && stream->Open(&name, nullptr, 0) == 0;
    OvkBGSetFileMapping(old);
    {
        OvkBGIOR_BMP reader;
        reader.SetStream(stream);
        ok = ok && reader.Open(nullptr, nullptr, 0) == 0 && reader.LoadImage(0) == 0 && reader.StartRead() == 0;
        const int rowBytes = ok ? reader.GetBytesPerLine() : 0;
        const int height = ok ? reader.GetHeight() : 0;
        ok = ok && reader.GetWidth() == g_width && height == g_height;
        if (ok)
            rows->resize(static_cast<size_t>(rowBytes) * height);
        for (int y = 0; ok && y < height;) {
            int done = 0;
            ok = reader.ReadLines(64, &done, &(*rows)[static_cast<size_t>(y) * rowBytes]) != nullptr && done > 0;
            y += done;
        }
        ok = ok && reader.UnloadImage() == 0;
    }
    if (stream) {
        stream->Close();
        device.DeleteRead(stream);
    }
    return ok;
}

bool Encode(const std::string& path, const std::vector<uint8_t>& rows)
{
    OvkBGFio fio;
    if (fio.Create(path.c_str()) != 0)
        return false;
    OvkBGEbmp e(&fio);
    bool ok = e.Open(1) == 0 && e.SetImageInfo(g_width, g_height, 24, 0) == 0 && e.BeginWrite(0) == 0;
    const size_t rowBytes = static_cast<size_t>(e.GetRowBytes());
    for (int y = 0; ok && y < g_height; ++y)
        ok = e.WriteLine(&rows[static_cast<size_t>(y) * rowBytes]) == 0;
    ok = ok && e.EndWrite() == 0 && e.Close() == 0;
    return fio.Close() == 0 && ok;
}

// The picture's rows as a decoder delivers them, from the source pixels.
std::vector<uint8_t> Expected(const std::vector<uint8_t>& px)
{
    const size_t rowBytes = RowBytes();
    std::vector<uint8_t> rows(rowBytes * g_height, 0);
    for (int y = 0; y < g_height; ++y)
        memcpy(&rows[rowBytes * y], &px[static_cast<size_t>(y) * g_width * 3], static_cast<size_t>(g_width) * 3);
    return rows;
}

void Check(const std::string& path, const std::vector<uint8_t>& expected, const char* what)
{
    std::vector<uint8_t> rows;
    if (!Decode(path, &rows) || rows != expected)
        Fail(what);
}

// One run of a shell command on the Linux side in the folder, timed there
// (so Wine's process start does not count against the tool).
double HostRun(const std::string& folder, const std::string& command)
{
    const double seconds = bench::TimeCommand("cd '" + folder + "' && " + command, 1);
    if (seconds < 0)
        Fail(command.c_str());
    return seconds;
}

template <class F> double Timed(F run)
{
    const double t0 = Now();
    run();
    return Now() - t0;
}

}  // namespace codec_bmp_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace codec_bmp_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    bench::PeerHelper helper;  // runs every Linux command below (BenchPeer.h)
    if (argc > 1) {
        g_width = atoi(argv[1]) & ~3;
        if (g_width < 12)
            g_width = 12;
        g_height = g_width * 2 / 3;
    }
    corvane_test::TempFolder folder;
    const std::string unixFolder = corvane_test::UnixPath(folder.Path());
    const std::string in = folder.File("in.bmp");
    const std::vector<uint8_t> px = MakePixels();
    WriteInput(in, px);
    const std::vector<uint8_t> expected = Expected(px);
    const double megabytes = static_cast<double>(expected.size()) / 1e6;
    printf("picture: %d x %d at 24 bits, %.1f MB of rows\n", g_width, g_height, megabytes);

    // Checked before timing: our decode of the input, our encode read back,
    // and what the reference tools make of the same file.
    std::vector<uint8_t> rows;
    if (!Decode(in, &rows) || rows != expected)
        Fail("our decode");
    if (!Encode(folder.File("ours.bmp"), rows))
        Fail("our encode");
    Check(folder.File("ours.bmp"), expected, "our encode read back");

    for (unsigned char mapping : {1, 0}) {
        if (!ReadThroughReader(in, mapping, &rows) || rows != expected)
            Fail("our reader");
    }
    // Each run's output checked, and a new file removed, after its time.
    const auto checked = [&](const char* what) {
        if (rows.size() < expected.size() || memcmp(rows.data(), expected.data(), expected.size()) != 0)
            Fail(what);
    };
    const auto reader = [&](unsigned char mapping) {
        return [&, mapping]() {
            const double t = Timed([&] {
                if (!ReadThroughReader(in, mapping, &rows))
                    Fail("our reader");
            });
            checked("our reader");
            return t;
        };
    };
    int run = 0;
    const auto newFile = [&](const std::string& name) { return folder.File(name + std::to_string(run++) + ".bmp"); };
    const auto copyNew = [&]() {
        const std::string out = newFile("copy");
        const double t = Timed([&] {
            if (!CopyFileA(in.c_str(), out.c_str(), TRUE))
                Fail("file copy");
        });
        Check(out, expected, "the file copy");
        (void)DeleteFileA(out.c_str());
        return t;
    };
    bench::Series decodes, encodes;
    const auto decodeEncode = [&]() {
        const std::string out = newFile("ours");
        const double decode = Timed([&] {
            if (!Decode(in, &rows))
                Fail("our decode");
        });
        const double encode = Timed([&] {
            if (!Encode(out, rows))
                Fail("our encode");
        });
        checked("our decode");
        Check(out, expected, "our encode read back");
        (void)DeleteFileA(out.c_str());
        decodes.Add(decode);
        encodes.Add(encode);
        return decode + encode;
    };
    const auto tool = [&](const std::string& command, const std::string& output, const char* what) {
        return [&, command, output, what]() {
            (void)DeleteFileA(folder.File(output).c_str());
            const double t = HostRun(unixFolder, command);
            Check(folder.File(output), expected, what);
            return t;
        };
    };
    const std::vector<bench::Comparison> whole = bench::AlternateWithPeers(
        decodeEncode, {tool("convert in.bmp BMP3:im.bmp", "im.bmp", "convert's file"),
                       tool("vips copy in.bmp vips.bmp", "vips.bmp", "vips's file"), copyNew});
    const bench::Comparison mapped = bench::Alternate(reader(1), copyNew);
    const bench::Comparison plain = bench::Alternate(reader(0), copyNew);
    const bench::Comparison replace = bench::Alternate(
        [&]() {
            const double t = Timed([&] {
                if (!Encode(folder.File("ours.bmp"), rows))
                    Fail("our encode");
            });
            Check(folder.File("ours.bmp"), expected, "our encode over a file");
            return t;
        },
        [&]() {
            const double t = Timed([&] {
                if (!CopyFileA(in.c_str(), folder.File("copy.bmp").c_str(), FALSE))
                    Fail("file copy");
            });
            Check(folder.File("copy.bmp"), expected, "the file copy over a file");
            return t;
        });

    const std::string title = "decode and encode of " + std::to_string(g_width) + " x " + std::to_string(g_height) +
                              " at 24 bits into a new file";
    bench::Report(title, "ours", "convert BMP3:", whole[0], 1.0);
    bench::Report(title, "ours", "vips copy", whole[1], 1.0);
    bench::Report(title, "ours", "file copy", whole[2], 2.0);
    printf("  ours: decode median %.3f s (%.1f MB/s), encode median %.3f s (%.1f MB/s)\n", decodes.Median(),
           megabytes / decodes.Median(), encodes.Median(), megabytes / encodes.Median());
    bench::Report("the file layer's reader, bands of 64 rows, file mapping on", "ours", "file copy", mapped, 0);
    bench::Report("the file layer's reader, bands of 64 rows, file mapping off", "ours", "file copy", plain, 0);
    bench::Report("replacing a file (ours flushed before it takes the old file's place)", "ours encode",
                  "file copy over", replace, 0);
    const bool goal = whole[0].Ratio() < 1 && whole[1].Ratio() < 1 && whole[2].Ratio() <= 2;
    printf("goal (ratio ours / each peer below 1.00, ours / a copy at most 2.00): %s\n", goal ? "met" : "NOT met");
    return 0;
}
