// Encoding a 24-megapixel picture (6000 x 4000, quality 90, 4:2:0; the first
// two arguments change the size) from the same file to a file on both
// sides, beside cjpeg in the same run:
//   standard tables   against cjpeg (its default Huffman tables),
//   optimal tables    against cjpeg -optimize,
//   progressive       against cjpeg -progressive (both with optimal tables).
// The file is a 24-bit bottom-up BMP (cjpeg refuses top-down ones). Ours
// reads it whole into memory taken inside the timed span, encodes it
// through the DIB source and writes the JPEG file through the file output
// end; cjpeg reads it and writes its file in a process of its own, timed by
// the shell around it (its start-up, about a millisecond, included). The
// sequential modes are timed twice over: on the encoder's own threads (up
// to three computing the blocks beside the coder) and on one thread, as
// cjpeg runs; each round runs ours on threads, cjpeg, ours on one thread
// (at least five rounds; medians, ranges, ratios against the goals and the
// load printed). Before any timing each of our files is decoded by djpeg
// and compared with the source; every timed run must then give the bytes
// of its side's checked file (threads or none), so a fast wrong path cannot
// pass.
// Then the encoding alone, each mode: ours on one thread against
// libjpeg-turbo (cjpeg's library) in this process, from the same DIB in
// memory into memory, alternately.
// A third and fourth argument (a mode's name and a count) only repeat that
// mode's encoding from memory into memory, for a profiler, and print the
// best time; a fifth, "one", keeps the encoder on one thread.
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>
#include <windows.h>

extern "C" {
#include <jpeglib.h>
}

#include "OvkBHJImageReader.h"
#include "OvkBHJPEGEncoder.h"
#include "OvkZStorage.h"

#include "BenchPeer.h"
#include "BenchSupport.h"
#include "JpegBenchSupport.h"
#include "TestSupport.h"

using bench::Fail;
using bench::Now;

namespace {
namespace jpeg_encode_bench {

struct Mode {
    const char* name;
    int scanMode;
    bool standard;
    const char* cjpeg;  // options of the peer
};

const Mode kModes[] = {
    {"standard", kOvkBHJScanSequential, true, ""},
    {"optimal", kOvkBHJScanSequential, false, "-optimize"},
    {"progressive", kOvkBHJScanSuccessive, false, "-progressive"},
};

// The encoder's threads for a timed run: -1 its own choice, 0 the caller's
// thread alone.
const int32_t kOwnThreads = -1;
const int32_t kOneThread = 0;

// One encoding from the BMP file at bmpPath to the JPEG file at jpegPath,
// the file's bytes read into memory taken inside the clock (as cjpeg's
// reader takes its buffers); the seconds it took. *workers gets the threads
// the encoder ran beside the coder.
double EncodeFile(const std::string& bmpPath, const std::string& jpegPath, const Mode& m, int32_t threads,
                  int32_t* workers)
{
    (void)DeleteFileA(jpegPath.c_str());
    const double start = Now();
    HANDLE file = CreateFileA(bmpPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    LARGE_INTEGER size;
    if (file == INVALID_HANDLE_VALUE || !GetFileSizeEx(file, &size) ||
        size.QuadPart < LONGLONG(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)))
        Fail("the BMP file");
    const size_t bytes = size_t(size.QuadPart);
    std::unique_ptr<uint8_t[]> data(new uint8_t[bytes]);
    size_t got = 0;
    while (got < bytes) {
        DWORD n = 0;
        if (!ReadFile(file, data.get() + got, DWORD(std::min<size_t>(bytes - got, 1u << 30)), &n, nullptr) || n == 0)
            break;
        got += n;
    }
    CloseHandle(file);
    BITMAPFILEHEADER fileHeader;
    memcpy(&fileHeader, data.get(), sizeof fileHeader);
    BITMAPINFOHEADER header;
    memcpy(&header, data.get() + sizeof fileHeader, sizeof header);
    if (got != bytes || fileHeader.bfType != 0x4D42 || fileHeader.bfOffBits >= bytes)
        Fail("reading the BMP file");
    OvkBHJDIBReader source(&header, data.get() + fileHeader.bfOffBits);
    OvkBHJpegWrite writer(&source);
    writer.SetWorkers(threads);
    OvkBHJQuantTables q;
    if (!writer.Open(jpegPath.c_str()) || !q.Init(90) ||
        !writer.EncodeWithApp(q, m.scanMode, true, 0, kOvkBHJSamplingSource, nullptr, nullptr, true, m.standard) ||
        !writer.Close())
        Fail("encode to a file");
    const double seconds = Now() - start;
    if (workers != nullptr)
        *workers = writer.LastWorkers();
    return seconds;
}

// A 24-bit bottom-up BMP file of the RGB triples.
bool WriteBmp(const std::string& path, int32_t w, int32_t h, const std::vector<uint8_t>& rgb)
{
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t(3);
    BITMAPFILEHEADER fileHeader = {};
    BITMAPINFOHEADER header;
    bench::FillTopDownHeader(&header, w, h, 24);
    header.biHeight = h;
    header.biSizeImage = DWORD(stride * h);
    fileHeader.bfType = 0x4D42;
    fileHeader.bfOffBits = sizeof fileHeader + sizeof header;
    fileHeader.bfSize = DWORD(fileHeader.bfOffBits + stride * h);
    std::vector<uint8_t> bytes(fileHeader.bfOffBits + stride * h);
    memcpy(bytes.data(), &fileHeader, sizeof fileHeader);
    memcpy(bytes.data() + sizeof fileHeader, &header, sizeof header);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = bytes.data() + fileHeader.bfOffBits + (static_cast<size_t>(h - 1 - y)) * stride;
        for (int32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                row[x * 3 + c] = rgb[(static_cast<size_t>(y) * w + x) * 3 + 2 - c];
    }
    return corvane_test::WriteWholeFile(path, bytes);
}

// One encoding into memory; the seconds it took, the bytes in *out (for a
// profiler's repeats).
double Encode(const BITMAPINFOHEADER& header, const std::vector<uint8_t>& bits, const Mode& m,
              std::vector<uint8_t>* out, int32_t threads = kOwnThreads)
{
    // The memory is reserved (and its pages touched) before the clock
    // starts, as cjpeg's /dev/null costs it nothing: one byte written takes
    // the whole initial size, which the storage zero-fills, and is taken
    // back.
    OvkZStorageMemoryWrite memory;
    memory.SetInitialSize(static_cast<int>(bits.size() / 4));
    const uint8_t zero = 0;
    int one = 1;
    if (memory.Write(&zero, &one) != kOvkOk || memory.SetLength(0) != kOvkOk ||
        memory.SeekTo(0, kOvkSeekStart) != kOvkOk)
        Fail("memory");
    const double start = Now();
    OvkBHJDIBReader source(&header, bits.data());
    OvkBHJpegWriteStorage writer(&source);
    writer.SetWorkers(threads);
    OvkBHJQuantTables q;
    if (!writer.Open(&memory) || !q.Init(90) ||
        !writer.EncodeWithApp(q, m.scanMode, true, 0, kOvkBHJSamplingSource, nullptr, nullptr, true, m.standard))
        Fail("encode");
    writer.Close();
    const double seconds = Now() - start;
    if (out)
        out->assign(memory.GetData(), memory.GetData() + memory.GetLength());
    return seconds;
}

// The encoding cjpeg runs (libjpeg-turbo, the library the program links,
// the same version), from the same top-down DIB in memory into memory
// reserved and touched before the clock: the encoders' work alone, without
// the file. The seconds it took; the bytes in *out.
double LibjpegEncode(const BITMAPINFOHEADER& header, const std::vector<uint8_t>& bits, const Mode& m,
                     std::vector<uint8_t>* out)
{
    const size_t stride = (static_cast<size_t>(header.biWidth) * 3 + 3) & ~size_t(3);
    unsigned long size = static_cast<unsigned long>(bits.size() / 4);
    unsigned char* buffer = static_cast<unsigned char*>(malloc(size));
    if (buffer == nullptr)
        Fail("memory");
    memset(buffer, 0, size);
    unsigned char* target = buffer;
    const double start = Now();
    jpeg_compress_struct c;
    jpeg_error_mgr error;
    c.err = jpeg_std_error(&error);
    jpeg_CreateCompress(&c, JPEG_LIB_VERSION, sizeof c);
    jpeg_mem_dest(&c, &target, &size);
    c.image_width = static_cast<JDIMENSION>(header.biWidth);
    c.image_height = static_cast<JDIMENSION>(-header.biHeight);
    c.input_components = 3;
    c.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    c.optimize_coding = m.standard ? FALSE : TRUE;
    if (m.scanMode == kOvkBHJScanSuccessive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(bits.data() + c.next_scanline * stride);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    const double seconds = Now() - start;
    if (out)
        out->assign(target, target + size);
    if (target != buffer)
        free(target);
    free(buffer);
    return seconds;
}

bool ReadPpm(const std::string& path, int32_t w, int32_t h, std::vector<uint8_t>* rgb)
{
    std::vector<uint8_t> bytes;
    if (!corvane_test::ReadWholeFile(path, &bytes))
        return false;
    const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    if (bytes.size() != header.size() + static_cast<size_t>(w) * h * 3)
        return false;
    rgb->assign(bytes.begin() + header.size(), bytes.end());
    return true;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    return sum == 0 ? 99 : 10 * log10(255.0 * 255.0 / (sum / a.size()));
}

// The quantisation tables of a JPEG file in natural order, as cjpeg's
// -qtables reads them (one table of 64 numbers per line).
std::string QuantTablesText(const std::vector<uint8_t>& jpeg)
{
    static const int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    std::string text;
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        const size_t length = (jpeg[at + 2] << 8) | jpeg[at + 3];
        if (jpeg[at + 1] == 0xDB) {
            size_t p = at + 4;
            while (p < at + 2 + length && p < jpeg.size()) {
                const bool wide = (jpeg[p] >> 4) != 0;
                int natural[64] = {};
                for (int k = 0; k < 64; ++k) {
                    const size_t q = p + 1 + (wide ? 2 * k : k);
                    if (q + (wide ? 1 : 0) >= jpeg.size())
                        return std::string();
                    natural[kZigzag[k]] = wide ? (jpeg[q] << 8) | jpeg[q + 1] : jpeg[q];
                }
                for (int k = 0; k < 64; ++k)
                    text += std::to_string(natural[k]) + (k == 63 ? "\n" : " ");
                p += 1 + (wide ? 128 : 64);
            }
        }
        at += 2 + length;
    }
    return text;
}

}  // namespace jpeg_encode_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace jpeg_encode_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    // The peers are started by a helper process: a process started from this
    // one would make our next run pay a page fault for every page it writes
    // again (see BenchPeer.h).
    bench::PeerHelper helper;
    const int32_t w = argc > 1 ? atoi(argv[1]) : 6000;
    const int32_t h = argc > 2 ? atoi(argv[2]) : 4000;
    corvane_test::TempFolder folder;
    const std::string unixFolder = corvane_test::UnixPath(folder.Path());
    printf("picture %d x %d, quality 90, 4:2:0\n", w, h);
    const std::vector<uint8_t> rgb = bench::MakePhoto(w, h);
    if (!bench::WritePpm(folder.File("photo.ppm"), w, h, rgb) || !WriteBmp(folder.File("photo.bmp"), w, h, rgb))
        Fail("ppm or bmp");
    // The same pixels as a top-down 24-bit DIB.
    BITMAPINFOHEADER header;
    bench::FillTopDownHeader(&header, w, h, 24);
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> bits(stride * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                bits[y * stride + x * 3 + c] = rgb[(static_cast<size_t>(y) * w + x) * 3 + 2 - c];

    if (argc > 4) {
        const int32_t threads = argc > 5 && strcmp(argv[5], "one") == 0 ? kOneThread : kOwnThreads;
        double best = 1e9;
        for (const Mode& m : kModes)
            if (strcmp(m.name, argv[3]) == 0)
                for (int r = atoi(argv[4]); r > 0; --r) {
                    const double t = Encode(header, bits, m, nullptr, threads);
                    best = t < best ? t : best;
                }
        printf("%s: best %.3f s\n", argv[3], best);
        return 0;
    }

    struct Result {
        double ours = 1e9;
        double peer = 0;
        size_t ourBytes = 0;
        size_t peerBytes = 0;
        double ourPsnr = 0;
        double peerPsnr = 0;
    } results[3];

    // Check first: each of our files decoded by djpeg against the source,
    // beside cjpeg's file of the same mode.
    std::string script;
    for (int i = 0; i < 3; ++i) {
        const std::string n = kModes[i].name;
        // From the file and from the DIB in memory, on threads and on one:
        // the same bytes every way.
        std::vector<uint8_t> jpeg;
        Encode(header, bits, kModes[i], &jpeg);
        (void)EncodeFile(folder.File("photo.bmp"), folder.File("ours-" + n + ".jpg"), kModes[i], kOwnThreads, nullptr);
        (void)EncodeFile(folder.File("photo.bmp"), folder.File("one-" + n + ".jpg"), kModes[i], kOneThread, nullptr);
        if (bench::FileBytes(folder.File("ours-" + n + ".jpg")) != jpeg ||
            bench::FileBytes(folder.File("one-" + n + ".jpg")) != jpeg)
            Fail("the encodings from the file, on threads and on one, differ from the one from memory");
        results[i].ourBytes = jpeg.size();
        script += "cjpeg -quality 90 " + std::string(kModes[i].cjpeg) + " -outfile peer-" + n +
                  ".jpg photo.bmp && djpeg -outfile ours-" + n + ".ppm ours-" + n + ".jpg && djpeg -outfile peer-" + n +
                  ".ppm peer-" + n + ".jpg && ";
    }
    std::string output;
    if (helper.Run("cd '" + unixFolder + "' && " + script + "true", &output) != 0)
        Fail(("cjpeg/djpeg: " + output).c_str());
    for (int i = 0; i < 3; ++i) {
        const std::string n = kModes[i].name;
        std::vector<uint8_t> ours, peer, peerJpeg;
        if (!ReadPpm(folder.File("ours-" + n + ".ppm"), w, h, &ours) ||
            !ReadPpm(folder.File("peer-" + n + ".ppm"), w, h, &peer) ||
            !corvane_test::ReadWholeFile(folder.File("peer-" + n + ".jpg"), &peerJpeg))
            Fail("decoded pictures");
        results[i].ourPsnr = Psnr(ours, rgb);
        results[i].peerPsnr = Psnr(peer, rgb);
        results[i].peerBytes = peerJpeg.size();
        printf("  check %-12s: djpeg of our file %.2f dB against the source, of cjpeg's %.2f dB\n", n.c_str(),
               results[i].ourPsnr, results[i].peerPsnr);
        if (results[i].ourPsnr < results[i].peerPsnr - 1.5)
            Fail("our file decodes far from the source");
    }

    // Sizes at the same tables: cjpeg given our quantisation tables
    // (-qtables at quality 50 takes them unscaled), standard and optimal.
    size_t sameTableBytes[2] = {0, 0};
    {
        std::vector<uint8_t> ourStandard;
        if (!corvane_test::ReadWholeFile(folder.File("ours-standard.jpg"), &ourStandard))
            Fail("our standard file");
        const std::string tables = QuantTablesText(ourStandard);
        if (tables.empty() || !corvane_test::WriteWholeFile(folder.File("tables.txt"), tables.data(), tables.size()))
            Fail("our quantisation tables");
        if (helper.Run("cd '" + unixFolder +
                                             "' && cjpeg -quality 50 -qtables tables.txt -qslots 0,1,1 -outfile "
                                             "same-standard.jpg photo.ppm && cjpeg -quality 50 -qtables tables.txt "
                                             "-qslots 0,1,1 -optimize -outfile same-optimal.jpg photo.ppm",
                                         &output) != 0)
            Fail(("cjpeg -qtables: " + output).c_str());
        std::vector<uint8_t> same;
        for (int i = 0; i < 2; ++i) {
            if (!corvane_test::ReadWholeFile(folder.File(i == 0 ? "same-standard.jpg" : "same-optimal.jpg"), &same))
                Fail("cjpeg's same-table file");
            sameTableBytes[i] = same.size();
        }
    }

    // Timing, mode by mode: each round ours on the encoder's threads,
    // cjpeg, ours on one thread (progressive scans take one thread either
    // way: only ours and cjpeg). Each of our runs must give the bytes of the
    // file checked above, each of cjpeg's the bytes of its checked file.
    // Goals (ours / cjpeg): one thread 1.2 standard, 1.0 optimal and
    // progressive; on threads 1.3 and 1.0.
    const double goalsOne[3] = {1.2, 1.0, 1.0};
    const double goalsThreads[3] = {1.3, 1.0, 0};
    for (int i = 0; i < 3; ++i) {
        const Mode& m = kModes[i];
        const std::string n = m.name;
        const bool threaded = m.scanMode == kOvkBHJScanSequential;
        const std::vector<uint8_t> ourFile = bench::FileBytes(folder.File("ours-" + n + ".jpg"));
        const std::vector<uint8_t> peerFile = bench::FileBytes(folder.File("peer-" + n + ".jpg"));
        int32_t workers = 0;
        const auto ours = [&](int32_t threads) {
            const double t = EncodeFile(folder.File("photo.bmp"), folder.File("run-ours.jpg"), m, threads,
                                        threads == kOneThread ? nullptr : &workers);
            bench::CheckSameFile(folder.File("run-ours.jpg"), ourFile);
            return t;
        };
        bench::Series onThreads, oneThread, peer;
        for (int round = 0; round < bench::kPairs; ++round) {
            if (threaded)
                onThreads.Add(ours(kOwnThreads));
            const double t = helper.Time("cd '" + unixFolder + "' && cjpeg -quality 90 " + std::string(m.cjpeg) +
                                         " -outfile run.jpg photo.bmp");
            if (t < 0)
                Fail("cjpeg");
            bench::CheckSameFile(folder.File("run.jpg"), peerFile);
            peer.Add(t);
            oneThread.Add(ours(kOneThread));
        }
        const std::string peerName = "cjpeg " + std::string(m.cjpeg);
        bench::Comparison one;
        one.ours = oneThread;
        one.peer = peer;
        bench::Report(n + " tables, BMP file to JPEG file, ours on one thread as cjpeg", "ours", peerName, one,
                      goalsOne[i]);
        if (threaded) {
            bench::Comparison c;
            c.ours = onThreads;
            c.peer = peer;
            bench::Report(n + " tables, BMP file to JPEG file, ours on the coder and " + std::to_string(workers) +
                              " computing threads, cjpeg on one",
                          "ours", peerName, c, goalsThreads[i]);
        }
        results[i].ours = one.ours.Median();
        results[i].peer = one.peer.Median();
    }

    // The encoders' work alone: ours on one thread against libjpeg-turbo
    // (cjpeg's library) in this process, both from the DIB in memory into
    // memory, alternately; on a machine where reading the 72 MB file costs
    // more than encoding it, the rows above measure mostly the reading.
    // libjpeg's file must come out the size of cjpeg's (its same settings).
    printf("\nthe encoding alone, DIB in memory to JPEG in memory, both on one thread\n");
    for (int i = 0; i < 3; ++i) {
        const Mode& m = kModes[i];
        std::vector<uint8_t> peerBytes;
        (void)LibjpegEncode(header, bits, m, &peerBytes);
        if (peerBytes.size() != results[i].peerBytes)
            Fail("libjpeg's encoding in memory differs in size from cjpeg's file");
        const std::vector<uint8_t> ourBytes = bench::FileBytes(folder.File("ours-" + std::string(m.name) + ".jpg"));
        const bench::Comparison c = bench::Alternate(
            [&]() {
                std::vector<uint8_t> bytes;
                const double t = Encode(header, bits, m, &bytes, kOneThread);
                if (bytes != ourBytes)
                    Fail("our encoding in memory differs from the checked file");
                return t;
            },
            [&]() {
                std::vector<uint8_t> bytes;
                const double t = LibjpegEncode(header, bits, m, &bytes);
                if (bytes != peerBytes)
                    Fail("libjpeg's encoding differs from its first");
                return t;
            });
        bench::Report(std::string(m.name) + " tables, encoding alone", "ours", "libjpeg", c, 0);
    }

    printf("\n(ours on one thread)\n%-12s %9s %9s %8s %12s %12s %8s %9s %9s\n", "mode", "ours s", "cjpeg s", "ratio",
           "ours bytes", "cjpeg bytes", "size", "ours dB", "cjpeg dB");
    for (int i = 0; i < 3; ++i) {
        const Result& r = results[i];
        printf("%-12s %9.3f %9.3f %8.2f %12zu %12zu %8.3f %9.2f %9.2f\n", kModes[i].name, r.ours, r.peer,
               r.ours / r.peer, r.ourBytes, r.peerBytes, static_cast<double>(r.ourBytes) / r.peerBytes, r.ourPsnr,
               r.peerPsnr);
    }
    printf("\nat our tables: cjpeg standard %zu bytes (ours %.3f of it), optimal %zu bytes (ours %.3f of it)\n",
           sameTableBytes[0], static_cast<double>(results[0].ourBytes) / sameTableBytes[0], sameTableBytes[1],
           static_cast<double>(results[1].ourBytes) / sameTableBytes[1]);
    const double mp = static_cast<double>(w) * h / 1e6;
    printf("\nours on one thread, file to file: %.1f Mpix/s standard, %.1f optimal, %.1f progressive\n",
           mp / results[0].ours, mp / results[1].ours, mp / results[2].ours);
    printf("goal: sizes within 2%% of cjpeg's at our tables: %s\n",
           (results[0].ourBytes <= sameTableBytes[0] * 1.02 && results[0].ourBytes >= sameTableBytes[0] * 0.98 &&
            results[1].ourBytes <= sameTableBytes[1] * 1.02 && results[1].ourBytes >= sameTableBytes[1] * 0.98)
               ? "met"
               : "NOT met");
    return 0;
}
