// Opening pictures, side by side with the peers on the same files, with the
// imaging library started as the program starts it (CBCT_OvkInterface):
//   1. a 24-megapixel baseline JPEG (6,000 x 4,000, made by cjpeg) opened
//      the first time in a process, through the picture view's read entry
//      (Tal_OvkETalvorn_Read, path to engine image), against `djpeg`
//      decoding the same file: each of our opens runs in a process of its
//      own (this program started again with "first"), each djpeg too;
//   2. the same file opened again in one process: the read entry (the fast
//      path to an engine image) against djpeg, and the factory's JPEG
//      reader against `djpeg -nosmooth` ("djpegB"), which replicates the
//      chroma as the reader does;
//   3. the same picture as an uncompressed 8-bit RGB TIFF through the
//      factory, against `tiffinfo -D` reading every strip into memory (and
//      `tiffcp` copying it, shown);
//   4. the Exif thumbnails of 500 camera-like JPEGs through ReadPreviewFile,
//      against `exiftool -b -ThumbnailImage` over the same folder.
// Ours and the peer's run alternately (A B A B, kPairs pairs); each row
// prints the median and range of both and the ratio of the medians. Before
// timing, our decode is compared with djpeg's and ImageMagick's, and every
// first open's pixels with those of the checked decode. The stages of an
// open are timed apart (the same calls the read entry makes, one by one)
// and printed under each row: in a fresh process and in a warm one.
//
// "bench_SourceReaderBench first <root> <jpeg> <result>" is the child of
// row 1 (the result file gets the time, the working set's growth and the
// pixels' digest): the open comes once the blocks the start prepares are
// ready, as in the program, whose start-up takes longer; "started" opens
// right after the start instead; "stages" times the stages of a first open
// (after the preparation too), "startedstages" of one right after the start;
// "touch <threads>" times fresh memory of the picture's size (commit, first
// touch on that many threads, a second pass), which is what a first open pays
// beside the decode; "opens" runs row 1 alone;
// "idle <root> <result>" starts the library and opens nothing (the working
// set the start's preparation costs); "host" runs only the rows of the host
// program started on a folder of the one picture, against djpeg, with the
// idle starts (it needs a display);
// "split <root> <file> <count>" times the read entry's decode (the fast
// decoder into a new buffer) on one thread and split over the decoder's
// helper thread by turns, in one warm process;
// "profile <root> <file> <count> read|tiff|tiffopen" repeats opens for a
// profiler; "tiff" runs row 3 alone, with the stages of the engine image's
// build apart (the rows into a new buffer, the image's copy of it, the
// buffer's release); "jpeg" runs the factory's JPEG row alone, with the
// stages of its open apart (the decode alone, the reader's rows, new tiles
// written and written again, the render, the image's copy).
//
// The peers of rows 2 and 3 are started by a helper (bench::PeerHelper, this
// program started once more): Wine makes a new process by forking the one
// that asks for it, which write-protects every page that process holds,
// and our next open then paid a fault for each page of the picture's memory
// it wrote again (render 0.8-1.3 s after even `true` as the peer, 0.05 s
// with no process started in between; a fresh 96 MB costs 0.6-1.1 s to
// touch on this machine), which no open in the program pays. The helper's
// timing of the peer is the same shell timing as TimeCommand's.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>
#include <psapi.h>

#include "BenchPeer.h"
#include "BenchSupport.h"
#include "OvkBHJHeaderInfo.h"
#include "OvkBHJImageWriter.h"
#include "OvkBHJPEGDecoder.h"
#include "OvkBHJYCbCr422Decoder.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_OvkInterface.h"
#include "OvkEExport.h"
#include "OvkEImageServer.h"
#include "OvkEImageSettings.h"
#include "OvkEServices.h"
#include "OvkESourceReader.h"
#include "OvkESourceReaderFactory.h"
#include "OvkETalvorn.h"
#include "OvkXTccbHost.h"
#include "OvkYTccb.h"
#include "OvkZBlockPool.h"
#include "OvkZLockWatch.h"
#include "OvkZMemVirtual.h"
#include "OvkZObjRef.h"
#include "OvkZStorage.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "OvkZTiffExif.h"
#include "OvkTccbScanAccess.h"
#include "TestSupport.h"

using bench::Fail;
using bench::Now;
using bench::PeerHelper;
using bench::Series;
using bench::TimeCommand;

namespace {
namespace source_reader_bench {

class BenchApp : public CBCT_ApplicationApp {
public:
    int GetEditionType() override { return 2; }
    int PreInitInstance() override { return 1; }
};
BenchApp g_app;

const int32_t kWidth = 6000;
const int32_t kHeight = 4000;
const int kThumbnailFiles = 500;
// Pairs of runs (ours, the peer's) of each row.
const int kPairs = 7;

uint8_t Channel(int32_t x, int32_t y, int c)
{
    return static_cast<uint8_t>((x * (c + 1) / 31 + y * (3 - c) / 23 + ((x ^ y) & 3)) & 255);
}

// The picture's rows as RGB bytes, from an engine image.
std::vector<uint8_t> RgbOf(OvkEImageServer* image)
{
    OvkZRect r;
    image->GetBounds(&r);
    std::vector<uint8_t> rgb, row(static_cast<size_t>(r.Width()) * 4);
    rgb.reserve(static_cast<size_t>(r.Width()) * r.Height() * 3);
    if (image->BeginRows(nullptr, nullptr) != 0)
        Fail("rows of our picture");
    for (int32_t y = r.top; y < r.bottom; ++y) {
        if (image->NextRow(row.data()) != 0)
            Fail("a row of our picture");
        for (int32_t x = 0; x < r.Width(); ++x)
            for (int c = 2; c >= 0; --c)
                rgb.push_back(row[static_cast<size_t>(x) * 4 + c]);
    }
    (void)image->EndRows();
    return rgb;
}

uint64_t Digest(const std::vector<uint8_t>& bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size())
        return 1000;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// Our decode against djpeg's (box upsampling): the transforms differ by a
// level or two, by more only at the sharp edges of the pattern.
bool Close(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& theirs)
{
    if (ours.size() != theirs.size() || ours.empty())
        return false;
    double sum = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        sum += std::abs(int(ours[i]) - int(theirs[i]));
    return MaxDifference(ours, theirs) <= 16 && sum / double(ours.size()) <= 1.5;
}

std::vector<uint8_t> ReadRgb(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!corvane_test::ReadWholeFile(path, &bytes))
        Fail("reading the peer's decode");
    return bytes;
}

// The process's working set in megabytes: what it grows by across an open
// is the memory the open touched for the first time.
double WorkingSetMb()
{
    PROCESS_MEMORY_COUNTERS c;
    memset(&c, 0, sizeof(c));
    c.cb = sizeof(c);
    return GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof(c)) ? c.WorkingSetSize / 1048576.0 : 0;
}

void PrintRow(const char* what, const Series& ours, const char* peer, const Series& theirs, double goal)
{
    const double ratio = ours.Median() / theirs.Median();
    printf("%-30s ours %6.3f s (%.3f-%.3f)  %-6s %6.3f s (%.3f-%.3f)  ratio %.2f", what, ours.Median(), ours.Least(),
           ours.Most(), peer, theirs.Median(), theirs.Least(), theirs.Most(), ratio);
    if (goal > 0)
        printf(" (goal at most %.2f: %s)", goal, ratio <= goal ? "met" : "NOT met");
    printf("\n");
}

// Named stage times of an open, in the order they ran.
struct Stages {
    std::vector<std::string> names;
    std::vector<Series> times;
    double mark = 0;
    void Start() { mark = Now(); }
    void Mark(const char* name)
    {
        const double now = Now();
        size_t i = std::find(names.begin(), names.end(), name) - names.begin();
        if (i == names.size()) {
            names.push_back(name);
            times.emplace_back();
        }
        times[i].Add(now - mark);
        mark = now;
    }
    void Print(const char* title) const
    {
        printf("    %s:", title);
        double sum = 0;
        for (size_t i = 0; i < names.size(); ++i) {
            printf(" %s %.3f", names[i].c_str(), times[i].Median());
            sum += times[i].Median();
        }
        printf(" (sum %.3f s)\n", sum);
    }
};

// The JPEG's open as the read entry makes it (Tal_OvkETalvorn_Read with
// upright set, no request code: the LZW test, then the fast server's open
// and the engine image built from it), one call at a time with a timer
// after each. Answers the engine image.
OvkEImageServerTccb* StagedJpegOpen(const char* path, Stages* stages)
{
    stages->Start();
    if (OvkETalvorn_TestLzwTiff(path))
        Fail("the JPEG taken for an LZW TIFF");
    stages->Mark("lzw-test");
    // The fast server's open: the metadata, the decode into a new buffer
    // and the server's copy of it.
    {
        std::unique_ptr<OvkZStorageFile> file(OvkZStorageFile::OpenPath(path));
        OvkZTiffExif metadata;
        if (file == nullptr || file->Open(kOvkFileRead) != kOvkOk || metadata.Read(file.get()) != kOvkOk)
            Fail("metadata of the JPEG");
        (void)file->Close();
    }
    stages->Mark("metadata");
    OvkZTccb* decoded = OvkEReadJpegBuffer(path);
    if (decoded == nullptr)
        Fail("decode of the JPEG");
    stages->Mark("decode");
    OvkZTccb* served = decoded->GetSection()->DuplicateTccb(decoded);
    OvkEFreeBuffer(decoded);
    stages->Mark("server-copy");
    // The engine image's copy (Build with orientation 1).
    OvkEImageServerTccb* image = new OvkEImageServerTccb;
    OvkZRect bounds = served->GetRect();
    if (image->SetBuffer(served, &bounds, nullptr, nullptr) != kOvkOk)
        Fail("engine image of the JPEG");
    stages->Mark("image-copy");
    OvkEFreeBuffer(served);
    stages->Mark("server-gone");
    return image;
}

// The picture view's read (upright, the reader's own depth, no progress).
OvkEImageServerTccb* ReadEntry(const char* path)
{
    return Tal_OvkETalvorn_Read(path, nullptr, 0, 1, -2, 0, nullptr);
}

void StartImaging(CBCT_OvkInterface* imaging, const std::string& root)
{
    CBCT_ApplicationApp::SetFolderRootForTest(root.c_str(), nullptr);
    if (!imaging->Init())
        Fail("the imaging library does not start");
}

// The computed picture as a binary PPM (in.ppm) in the folder.
void WritePicturePpm(corvane_test::TempFolder& folder)
{
    std::vector<uint8_t> ppm;
    const std::string head = "P6\n6000 4000\n255\n";
    ppm.assign(head.begin(), head.end());
    ppm.reserve(head.size() + static_cast<size_t>(kWidth) * kHeight * 3);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            for (int c = 2; c >= 0; --c)
                ppm.push_back(Channel(x, y, c));
    if (!corvane_test::WriteWholeFile(folder.File("in.ppm"), ppm))
        Fail("writing the picture");
}

// Row 3: the uncompressed TIFF through the factory against `tiffinfo -D`,
// which reads every strip into memory as a reader does (and writes
// nothing), and against tiffcp, which also writes a copy (shown without a
// goal), in rounds of ours, tiffinfo, tiffcp (our decode checked against
// ImageMagick's first, tiffinfo's line checked each run), then the
// stages of an open: the reader's open, its rows alone, and the engine
// image's build as the factory makes it for orientation 1 (the source's rows
// rendered into a new buffer, the image's copy of that buffer, the buffer
// given back), the image's release and the reader's close.
// A reader's render of `area`, an engine image made over its result, the
// result freed and the image gone, each stage marked.
void RenderStages(OvkEPathSource* source, const OvkZRect& area, const std::string& what, Stages* stages)
{
    {
        if (source->Render(&area, nullptr) != kOvkOk || source->GetResultBuffer() == nullptr)
            Fail((what + " render").c_str());
        stages->Mark("render");
        OvkEImageServerTccb image;
        OvkELevels black, white;
        source->GetBlackLevels(&black);
        source->GetWhiteLevels(&white);
        if (image.SetBuffer(source->GetResultBuffer(), &area, &black, &white) != kOvkOk)
            Fail((what + " image copy").c_str());
        stages->Mark("image-copy");
        (void)source->FreeResult();
        stages->Mark("result-gone");
    }
    stages->Mark("image-gone");
}

void TiffRow(corvane_test::TempFolder& folder, PeerHelper* helper, Series* tiff, Series* tiffPeer, Series* tiffCopy,
             Stages* tiffStages)
{
    const std::string tif = folder.File("big.tif");
    const std::string dir = corvane_test::UnixPath(folder.Path());
    const std::string tiffcpLine = "cd '" + dir + "' && tiffcp big.tif copy.tif";
    // tiffinfo writes its lines, which are checked after each run (in
    // braces: the timing shell sends the command's own output to /dev/null).
    const std::string tiffinfoLine = "cd '" + dir + "' && { tiffinfo -D big.tif > info.txt; }";
    {
        std::unique_ptr<OvkEImageServerTccb> t(
            OvkESourceReaderFactory::Read(tif.c_str(), nullptr, 0, 0, -2, true, nullptr, nullptr));
        if (!t || MaxDifference(RgbOf(t.get()), ReadRgb(folder.File("tif.rgb"))) != 0)
            Fail("our TIFF decode differs from ImageMagick's");
    }
    for (int i = 0; i < kPairs; ++i) {
        const double t0 = Now();
        {
            std::unique_ptr<OvkEImageServerTccb> image(
                OvkESourceReaderFactory::Read(tif.c_str(), nullptr, 0, 0, -2, true, nullptr, nullptr));
            if (!image)
                Fail("TIFF reader");
            tiff->Add(Now() - t0);
        }
        (void)DeleteFileA(folder.File("info.txt").c_str());
        tiffPeer->Add(helper->Time(tiffinfoLine));
        std::vector<uint8_t> info;
        if (!corvane_test::ReadWholeFile(folder.File("info.txt"), &info) ||
            std::string(info.begin(), info.end()).find("Image Width: 6000 Image Length: 4000") == std::string::npos)
            Fail("tiffinfo -D");
        tiffCopy->Add(helper->Time(tiffcpLine));
    }
    for (int i = 0; i < 3; ++i) {
        OvkZObjRef ref(OvkESourceReaderFactory::CreateForPath(tif.c_str()));
        OvkEPathSource* source = ref.GetAs<OvkEPathSource>();
        tiffStages->Start();
        // What the reader's open does first, apart: the file's metadata
        // (the whole TIFF structure, with the thumbnail) read alone.
        {
            std::unique_ptr<OvkZStorageFile> file(OvkZStorageFile::OpenPath(tif.c_str()));
            OvkZTiffExif metadata;
            if (file == nullptr || file->Open(kOvkFileRead) != kOvkOk || metadata.SetReadThumbnail(1) != kOvkOk ||
                metadata.Read(file.get()) != kOvkOk)
                Fail("metadata of the TIFF");
            (void)file->Close();
        }
        tiffStages->Mark("metadata-alone");
        if (source == nullptr || source->OpenPath(tif.c_str(), -2) != kOvkOk)
            Fail("TIFF reader's open");
        tiffStages->Mark("open");
        std::vector<uint8_t> row(static_cast<size_t>(kWidth) * 8);
        if (source->BeginRows(nullptr, nullptr) != kOvkOk)
            Fail("TIFF rows");
        for (int32_t y = 0; y < kHeight; ++y)
            if (source->NextRow(row.data()) != kOvkOk)
                Fail("TIFF row");
        (void)source->EndRows();
        tiffStages->Mark("rows-alone");
        OvkZRect area;
        source->GetBounds(&area);
        RenderStages(source, area, "TIFF", tiffStages);
        (void)source->ClosePath();
        tiffStages->Mark("close");
    }
}

// The stages of a factory JPEG open, each apart: the reader's open (the
// metadata and the header), the decode alone (the library's decoder in line
// mode giving 3-byte rows, as the reader drives it), the same decode from
// the file's bytes in memory (the bytes read first), the reader's rows
// alone (the decode, and the rows made 4-byte pixels: the difference is the
// repacking), new tiles of the picture's size taken and let go with nothing
// written (their frames, clearing and locks), one at a time, then a tile row
// at a time as the render takes them (all cleared, then the tiles inside the
// picture uncleared, as the render asks), the tiles alone (a new buffer of the picture's size written
// row by row from one row: the blocks' allocation and commit with the copy
// into the tiles, then the same buffer written again: the copy alone), the
// render as the factory makes it (the rows written into a new buffer), the
// image's copy of that buffer, the buffer given back and the reader's close.
void JpegReaderStages(const std::string& jpg, Stages* stages)
{
    for (int i = 0; i < 3; ++i) {
        OvkZObjRef ref(OvkESourceReaderFactory::CreateForPath(jpg.c_str()));
        OvkEPathSource* source = ref.GetAs<OvkEPathSource>();
        stages->Start();
        if (source == nullptr || source->OpenPath(jpg.c_str(), -2) != kOvkOk)
            Fail("JPEG reader's open");
        stages->Mark("open");
        {
            std::unique_ptr<OvkZStorageFile> file(OvkZStorageFile::OpenPath(jpg.c_str()));
            if (file == nullptr || file->Open(kOvkFileRead) != kOvkOk)
                Fail("the JPEG file");
            OvkBHJpegReadStorage decoder;
            OvkBHJHeaderInfo header;
            if (!decoder.Open(file.get()) || !decoder.ReadHeader(&header, true))
                Fail("the JPEG header");
            OvkBHJDIBWriter sink(&header);
            decoder.Rewind();
            decoder.lineWriter = &sink;
            std::vector<uint8_t> row(static_cast<size_t>(header.width) * 3);
            for (int32_t y = 0; y < header.height; ++y)
                if (!decoder.ReadLine(row.data()))
                    Fail("a decoded JPEG row");
            (void)decoder.Close();
            (void)file->Close();
        }
        stages->Mark("decode-alone");
        {
            // The same decode from the file's bytes in memory (read in one
            // call first, in its own stage): the file reads' share.
            std::vector<uint8_t> bytes;
            if (!corvane_test::ReadWholeFile(jpg, &bytes))
                Fail("the JPEG's bytes");
            stages->Mark("file-bytes");
            OvkZStorageMemBrowse memory(bytes.data(), static_cast<int>(bytes.size()));
            OvkBHJpegReadStorage decoder;
            OvkBHJHeaderInfo header;
            if (!decoder.Open(&memory) || !decoder.ReadHeader(&header, true))
                Fail("the JPEG header in memory");
            OvkBHJDIBWriter sink(&header);
            decoder.Rewind();
            decoder.lineWriter = &sink;
            std::vector<uint8_t> row(static_cast<size_t>(header.width) * 3);
            for (int32_t y = 0; y < header.height; ++y)
                if (!decoder.ReadLine(row.data()))
                    Fail("a decoded JPEG row from memory");
            (void)decoder.Close();
        }
        stages->Mark("decode-memory");
        OvkZRect area;
        source->GetBounds(&area);
        std::vector<uint8_t> row(static_cast<size_t>(area.Width()) * 4);
        if (source->BeginRows(nullptr, nullptr) != kOvkOk)
            Fail("JPEG rows");
        for (int32_t y = area.top; y < area.bottom; ++y)
            if (source->NextRow(row.data()) != kOvkOk)
                Fail("JPEG row");
        (void)source->EndRows();
        stages->Mark("rows-alone");
        {
            // New tiles taken and let go, nothing written: a frame and its
            // clearing, the two locks and the table's entry of each tile.
            OvkZTccb* tiles = OvkEGetDefaultSection()->CreateTccb(4, nullptr, 0);
            const OvkZRect cells = tiles != nullptr ? tiles->GetTileRect(area) : OvkZRect();
            for (int32_t row = cells.top; row < cells.bottom; ++row)
                for (int32_t column = cells.left; column < cells.right; ++column) {
                    OvkZTccbTileWrite lock;
                    if (tiles->LockTileWrite(column, row, true, &lock) != kOvkOk ||
                        tiles->UnlockTileWrite(&lock, true) != kOvkOk)
                        Fail("a new tile");
                }
            stages->Mark("tiles-taken");
            OvkEFreeBuffer(tiles);
            stages->Mark("tiles-taken-gone");
        }
        for (int whole = 0; whole < 2; ++whole) {
            // The same tiles a tile row at a time as the render takes them:
            // every frame cleared (an empty rectangle overwritten), then as
            // the render asks (the tiles inside the picture uncleared). The
            // tiles are let go as written and dropped unread.
            OvkZTccb* tiles = OvkEGetDefaultSection()->CreateTccb(4, nullptr, 0);
            const OvkZRect cells = tiles != nullptr ? tiles->GetTileRect(area) : OvkZRect();
            std::vector<OvkZTccbTileWrite> locks(static_cast<size_t>(std::max(cells.Width(), 1)));
            const OvkZRect overwritten = whole != 0 ? area : OvkZRect();
            for (int32_t row = cells.top; row < cells.bottom; ++row) {
                if (tiles->LockTileRowWrite(cells.left, row, cells.Width(), overwritten, locks.data()) != kOvkOk)
                    Fail("a new tile row");
                for (OvkZTccbTileWrite& lock : locks)
                    if (tiles->UnlockTileWrite(&lock, true) != kOvkOk)
                        Fail("a new tile of a row");
            }
            stages->Mark(whole != 0 ? "tiles-row" : "tiles-row-cleared");
            OvkEFreeBuffer(tiles);
            stages->Mark(whole != 0 ? "tiles-row-gone" : "tiles-row-cleared-gone");
        }
        {
            OvkZTccb* tiles = OvkEGetDefaultSection()->CreateTccb(4, nullptr, 0);
            for (int pass = 0; pass < 2; ++pass) {
                OvkTccbScanAccess writer;
                OvkZResult status = tiles != nullptr ? writer.Open(tiles, 1, true, &area) : kOvkFailed;
                for (int32_t y = area.top; y < area.bottom && status == kOvkOk; ++y)
                    status = writer.WriteLine(row.data());
                if (status != kOvkOk || writer.Flush() != kOvkOk)
                    Fail("tiles alone");
                stages->Mark(pass == 0 ? "tiles-new" : "tiles-again");
            }
            OvkEFreeBuffer(tiles);
        }
        stages->Mark("tiles-gone");
        // The reader was read to its end: opened again for the render.
        (void)source->ClosePath();
        if (source->OpenPath(jpg.c_str(), -2) != kOvkOk)
            Fail("JPEG reader's open");
        stages->Mark("open-again");
        RenderStages(source, area, "JPEG", stages);
        (void)source->ClosePath();
        stages->Mark("close");
    }
}

// The picture as cjpeg's big.jpg in folder, with djpeg's decode of it as
// want.rgb; returns the folder's host path.
std::string MakeJpegFiles(corvane_test::TempFolder& folder)
{
    if (!bench::ToolAvailable("cjpeg") || !bench::ToolAvailable("convert"))
        Fail("the peers (cjpeg, djpeg, ImageMagick) are needed");
    WritePicturePpm(folder);
    const std::string dir = corvane_test::UnixPath(folder.Path());
    if (bench::RunCommand("cd '" + dir +
                          "' && cjpeg -quality 90 -outfile big.jpg in.ppm && "
                          "djpeg -nosmooth -outfile want.ppm big.jpg && convert want.ppm rgb:want.rgb") != 0)
        Fail("making the files");
    return dir;
}

// "jpeg": the factory JPEG row alone (seven pairs beside djpeg, our decode
// checked against djpeg's first), with the stages of an open.
int JpegOnly()
{
    corvane_test::TempFolder folder;
    const std::string load = bench::Load();
    const std::string dir = MakeJpegFiles(folder);
    const std::string jpg = folder.File("big.jpg");
    // The factory's reader replicates the chroma (box upsampling), as
    // djpeg -nosmooth does: the same work on both sides.
    const std::string djpegLine = "cd '" + dir + "' && djpeg -nosmooth -outfile /dev/null big.jpg";
    const std::string root = folder.File("root");
    CreateDirectoryA(root.c_str(), nullptr);
    CBCT_OvkInterface imaging;
    StartImaging(&imaging, root);
    PeerHelper helper;
    {
        std::unique_ptr<OvkEImageServerTccb> image(
            OvkESourceReaderFactory::Read(jpg.c_str(), nullptr, 0, 0, -2, true, nullptr, nullptr));
        if (!image || !Close(RgbOf(image.get()), ReadRgb(folder.File("want.rgb"))))
            Fail("the JPEG reader's decode differs from djpeg's");
        printf("factory JPEG pixels' digest %llu\n", static_cast<unsigned long long>(Digest(RgbOf(image.get()))));
    }
    Series reader, readerPeer;
    for (int i = 0; i < kPairs; ++i) {
        const double t0 = Now();
        {
            std::unique_ptr<OvkEImageServerTccb> image(
                OvkESourceReaderFactory::Read(jpg.c_str(), nullptr, 0, 0, -2, true, nullptr, nullptr));
            if (!image)
                Fail("JPEG reader");
            reader.Add(Now() - t0);
        }
        readerPeer.Add(helper.Time(djpegLine));
    }
    Stages stages;
    JpegReaderStages(jpg, &stages);
    PrintRow("JPEG reader (factory)", reader, "djpegB", readerPeer, 1.2);
    stages.Print("stages of a factory JPEG open");
    printf("    load average before %s, after %s\n", load.c_str(), bench::Load().c_str());
    (void)imaging.Exit();
    return 0;
}

// "tiff": row 3 alone.
int TiffOnly()
{
    corvane_test::TempFolder folder;
    if (!bench::ToolAvailable("tiffcp") || !bench::ToolAvailable("tiffinfo") || !bench::ToolAvailable("convert"))
        Fail("the peers (tiffinfo, tiffcp, ImageMagick) are needed");
    const std::string load = bench::Load();
    WritePicturePpm(folder);
    if (bench::RunCommand("cd '" + corvane_test::UnixPath(folder.Path()) +
                          "' && convert in.ppm -compress none big.tif && convert big.tif rgb:tif.rgb") != 0)
        Fail("making the files");
    const std::string root = folder.File("root");
    CreateDirectoryA(root.c_str(), nullptr);
    CBCT_OvkInterface imaging;
    StartImaging(&imaging, root);
    Series tiff, tiffPeer, tiffCopy;
    Stages tiffStages;
    // Started before the checked decode, which pays for its start.
    PeerHelper helper;
    TiffRow(folder, &helper, &tiff, &tiffPeer, &tiffCopy, &tiffStages);
    PrintRow("TIFF reader (factory)", tiff, "tinfoD", tiffPeer, 1.2);
    PrintRow("  against tiffcp (also copies)", tiff, "tiffcp", tiffCopy, 0);
    tiffStages.Print("stages of a TIFF open");
    printf("    load average before %s, after %s\n", load.c_str(), bench::Load().c_str());
    (void)imaging.Exit();
    return 0;
}

// ---------------------------------------------------------------- children

// The moment the start's preparation of blocks ended, seen by a thread that
// asks every millisecond (0 until then).
std::atomic<double> g_preparedAt{0};

DWORD WINAPI WatchPreparation(void*)
{
    while (!OvkXTccbHost::WaitBlocksPrepared(0))
        Sleep(1);
    g_preparedAt = Now();
    return 0;
}

// Blocks the pool has committed anew since the start.
int64_t PoolCommits()
{
    return OvkXTccbHost::GetManager().GetRealMemory().GetPool().GetCommits();
}

int64_t PreparedBytes()
{
    int64_t prepared = 0;
    (void)OvkXTccbHost::WaitBlocksPrepared(0, &prepared);
    return prepared;
}

// One first open in this new process: its time, the working set's growth
// and the pixels' digest into the result file, then the stage times (staged),
// then "preparation" with the seconds from the start until the start's
// preparation of blocks was over, the megabytes it made ready and the
// megabytes of blocks the open committed anew itself (the pool's new
// commits over the open less those of the preparation meanwhile: fresh
// memory the open touched first, beside the decode). Waited: the open comes
// after the preparation, as in the program, whose start-up takes longer
// than the preparation before a picture can be opened; else right after the
// start.
int FirstOpenChild(const char* root, const char* path, const char* result, bool staged, bool waited)
{
    // The real-memory manager's lock, which the open's blocks and the
    // preparation's runs both take, is timed from before the start.
    if (staged)
        (void)OvkZLockWatch::Watch(OvkXTccbHost::GetManager().GetRealMemory().GetLockByte(), "real-memory manager");
    CBCT_OvkInterface imaging;
    StartImaging(&imaging, root);
    const double started = Now();
    HANDLE watcher = CreateThread(nullptr, 0, &WatchPreparation, nullptr, 0, nullptr);
    if (watcher == nullptr)
        Fail("the preparation's watcher");
    if (waited && !OvkXTccbHost::WaitBlocksPrepared(120000))
        Fail("the preparation of blocks does not end");
    const double before = WorkingSetMb();
    const int64_t commitsBefore = PoolCommits();
    const int64_t preparedBefore = PreparedBytes();
    Stages stages;
    const double t0 = Now();
    std::unique_ptr<OvkEImageServerTccb> image(staged ? StagedJpegOpen(path, &stages) : ReadEntry(path));
    const double t = Now() - t0;
    const double growth = WorkingSetMb() - before;
    const int64_t ownCommits = PoolCommits() - commitsBefore -
                               (PreparedBytes() - preparedBefore) / OvkXTccbHost::kBlockSize;
    if (!image)
        Fail("first open");
    if (WaitForSingleObject(watcher, 120000) != WAIT_OBJECT_0)
        Fail("the preparation of blocks does not end");
    CloseHandle(watcher);
    FILE* f = fopen(result, "w");
    if (f == nullptr)
        Fail("result file");
    fprintf(f, "%.6f %.3f %llu\n", t, growth, static_cast<unsigned long long>(Digest(RgbOf(image.get()))));
    for (size_t i = 0; i < stages.names.size(); ++i)
        fprintf(f, "%s %.6f\n", stages.names[i].c_str(), stages.times[i].Median());
    OvkZLockTimes lock;
    if (staged && OvkZLockWatch::GetTimes(&lock, 1) == 1)
        fprintf(f, "locks %llu %llu %.6f %.6f\n", static_cast<unsigned long long>(lock.locks),
                static_cast<unsigned long long>(lock.waited), lock.waitSeconds, lock.longestWait);
    fprintf(f, "preparation %.6f %.1f %.1f\n", g_preparedAt.load() - started, PreparedBytes() / 1048576.0,
            std::max<int64_t>(0, ownCommits) * OvkXTccbHost::kBlockSize / 1048576.0);
    fclose(f);
    image.reset();
    (void)imaging.Exit();
    return 0;
}

// How a first pass over fresh memory brings its pages in: a write a page
// ("touch"); each piece locked and unlocked first, which maps its pages in
// the kernel without a fault a page, then the write ("lock"); the lock
// alone ("lockonly", whose pages the next pass writes first).
enum class Fill { kTouch, kLockTouch, kLockOnly };
const char* const kFillNames[] = {"touch", "lock", "lockonly"};

// A stripe of the fresh memory for one of TouchChild's threads: every
// threads-th piece of 256 KB, one byte a page.
struct TouchStripe {
    uint8_t* memory;
    size_t bytes;
    int index, threads;
    Fill fill;
};

DWORD WINAPI TouchStripeThread(void* parameter)
{
    const TouchStripe* s = static_cast<const TouchStripe*>(parameter);
    const size_t piece = 256 * 1024;
    for (size_t o = s->index * piece; o < s->bytes; o += s->threads * piece) {
        const size_t end = std::min(o + piece, s->bytes);
        if (s->fill != Fill::kTouch && VirtualLock(s->memory + o, end - o))
            VirtualUnlock(s->memory + o, end - o);
        if (s->fill == Fill::kLockOnly)
            continue;
        for (size_t k = o; k < end; k += 4096)
            s->memory[k] = 1;
    }
    return 0;
}

// Fresh memory of the picture's size: reserved and committed at once,
// brought in as fill says (on threads threads side by side, as the start's
// preparation of blocks does), written again, then decommitted, committed
// and touched again.
int TouchChild(int threads, Fill fill, const char* result)
{
    const size_t n = static_cast<size_t>(kWidth) * kHeight * 4;
    const double t0 = Now();
    uint8_t* p = static_cast<uint8_t*>(VirtualAlloc(nullptr, n, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (p == nullptr || threads < 1 || threads > 16)
        Fail("fresh memory");
    const double t1 = Now();
    TouchStripe stripes[16];
    HANDLE handles[16];
    for (int i = 0; i < threads; ++i) {
        stripes[i] = TouchStripe{p, n, i, threads, fill};
        handles[i] = CreateThread(nullptr, 0, &TouchStripeThread, &stripes[i], 0, nullptr);
        if (handles[i] == nullptr)
            Fail("a touching thread");
    }
    WaitForMultipleObjects(threads, handles, TRUE, INFINITE);
    for (int i = 0; i < threads; ++i)
        CloseHandle(handles[i]);
    const double t2 = Now();
    memset(p, 2, n);
    const double t3 = Now();
    VirtualFree(p, n, MEM_DECOMMIT);
    if (VirtualAlloc(p, n, MEM_COMMIT, PAGE_READWRITE) == nullptr)
        Fail("commit again");
    for (size_t o = 0; o < n; o += 4096)
        p[o] = 1;
    const double t4 = Now();
    VirtualFree(p, 0, MEM_RELEASE);
    FILE* f = fopen(result, "w");
    if (f == nullptr)
        Fail("result file");
    fprintf(f, "%.6f %.6f %.6f %.6f\n", t1 - t0, t2 - t1, t3 - t2, t4 - t3);
    fclose(f);
    return 0;
}

// Opens the file count times in one process, for a profiler: "read" through
// the read entry, "tiff" through the factory, "tiffopen" only the factory's
// reader opened and closed; prints the best time, the median and the range
// (how far one process's opens spread). With a pause (milliseconds) the
// process sleeps that long before each open, as it waits for the peer in a
// row's pairs; a negative pause spins that long instead (the processor kept
// busy).
int ProfileChild(const char* root, const char* path, int count, const char* mode, int pause)
{
    CBCT_OvkInterface imaging;
    StartImaging(&imaging, root);
    double best = 1e30;
    Series each;
    for (int i = 0; i < count; ++i) {
        if (pause > 0)
            Sleep(static_cast<DWORD>(pause));
        for (const double end = Now() - pause / 1000.0; pause < 0 && Now() < end;) {
        }
        const double t0 = Now();
        if (strcmp(mode, "tiffopen") == 0) {
            OvkZObjRef ref(OvkESourceReaderFactory::CreateForPath(path));
            OvkEPathSource* source = ref.GetAs<OvkEPathSource>();
            if (source == nullptr || source->OpenPath(path, -2) != kOvkOk)
                Fail("profiled open");
            (void)source->ClosePath();
            best = std::min(best, Now() - t0);
            each.Add(Now() - t0);
            continue;
        }
        std::unique_ptr<OvkEImageServerTccb> image(
            strcmp(mode, "tiff") == 0 ? OvkESourceReaderFactory::Read(path, nullptr, 0, 0, -2, true, nullptr, nullptr)
                                      : ReadEntry(path));
        if (!image)
            Fail("profiled open");
        const double t = Now() - t0;
        best = std::min(best, t);
        each.Add(t);
    }
    printf("best of %d: %.3f s (median %.3f, range %.3f-%.3f)\n", count, best, each.Median(), each.Low(),
           each.High());
    (void)imaging.Exit();
    return 0;
}

// "split <root> <file> <count>": the read entry's decode (OvkEReadJpegBuffer)
// in one process, on the calling thread alone and split over the helper
// thread (OvkBHJYCbCr422Decoder's pipe) by turns, count of each; prints the
// median and range of both and checks that both give the same pixels.
int SplitChild(const char* root, const char* path, int count)
{
    CBCT_OvkInterface imaging;
    StartImaging(&imaging, root);
    // No decode splits while the start's preparation of blocks runs.
    if (!OvkXTccbHost::WaitBlocksPrepared(120000))
        Fail("the preparation of blocks does not end");
    Series alone, split;
    uint64_t digests[2] = {};
    for (int i = 0; i < 2 * count; ++i) {
        const bool pipelined = i % 2 == 1;
        OvkBHJYCbCr422Decoder::SetPipelineLimits(pipelined ? 0 : -1, 0);
        const double t0 = Now();
        OvkZTccb* decoded = OvkEReadJpegBuffer(path);
        const double t = Now() - t0;
        if (decoded == nullptr)
            Fail("decode of the JPEG");
        (pipelined ? split : alone).Add(t);
        if (i < 2) {
            OvkEImageServerTccb image;
            OvkZRect bounds = decoded->GetRect();
            if (image.SetBuffer(decoded, &bounds, nullptr, nullptr) != kOvkOk)
                Fail("engine image of the JPEG");
            digests[i] = Digest(RgbOf(&image));
        }
        OvkEFreeBuffer(decoded);
    }
    OvkBHJYCbCr422Decoder::SetPipelineLimits(OvkBHJYCbCr422Decoder::kPipelineMinPixels, 0);
    if (digests[0] != digests[1])
        Fail("the split decode's pixels differ from the one-thread decode's");
    printf("decode on one thread %.4f s (%.4f-%.4f), split %.4f s (%.4f-%.4f), %d each; load %s\n", alone.Median(),
           alone.Least(), alone.Most(), split.Median(), split.Least(), split.Most(), count, bench::Load().c_str());
    (void)imaging.Exit();
    return 0;
}

// Runs this program again with the arguments and answers the first line's
// numbers and the lines after it of its result file.
std::vector<std::string> RunChild(const std::string& arguments, const std::string& result)
{
    char self[MAX_PATH];
    if (GetModuleFileNameA(nullptr, self, sizeof self) == 0)
        Fail("own path");
    DeleteFileA(result.c_str());
    std::string line = "\"" + std::string(self) + "\" " + arguments + " \"" + result + "\"";
    std::vector<char> mutableLine(line.begin(), line.end());
    mutableLine.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        Fail("starting a child");
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    std::vector<uint8_t> bytes;
    if (code != 0 || !corvane_test::ReadWholeFile(result, &bytes))
        Fail("a child's run");
    std::vector<std::string> lines(1);
    for (uint8_t b : bytes) {
        if (b == '\n')
            lines.emplace_back();
        else
            lines.back().push_back(static_cast<char>(b));
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// Row 1: first opens of the JPEG (big.jpg in the folder), each in a
// process of its own, after the start's preparation of blocks ("first") and
// right after the start ("started"), each beside a djpeg run; the stages of
// a first open of both kinds ("stages", "startedstages"); fresh memory of the picture's size touched in new processes
// on 1 to 6 threads.
struct FirstOpenRows {
    static const int kTouchRuns = 5;
    const int touchThreads[kTouchRuns] = {1, 2, 3, 4, 6};

    Series first, firstPeer, growth, preparation, preparedMb, firstOwn;
    Series started, startedPeer, startedReady, startedOwn;
    Stages stages, startedStages;
    // Waits for the real-memory manager's lock in a staged first open's
    // process, from the start to the open's end: their number and seconds.
    Series lockWaits, lockWaitSeconds, startedLockWaits, startedLockWaitSeconds;
    uint64_t want = 0;            // the checked decode's digest
    static const int kFills = 3;  // Fill's ways
    Series touchCommit, touchFirst[kFills][kTouchRuns], touchAgain[kFills][kTouchRuns], touchRecommit;

    void Run(corvane_test::TempFolder& folder, const std::string& root, const std::string& djpegLine)
    {
        // The checked decode of a warm open gives the digest every first
        // open must match.
        const std::string jpg = folder.File("big.jpg");
        {
            CBCT_OvkInterface imaging;
            StartImaging(&imaging, root);
            std::unique_ptr<OvkEImageServerTccb> image(ReadEntry(jpg.c_str()));
            if (!image)
                Fail("our JPEG open");
            const std::vector<uint8_t> ours = RgbOf(image.get());
            if (!Close(ours, ReadRgb(folder.File("want.rgb"))))
                Fail("our JPEG decode differs from djpeg's");
            want = Digest(ours);
            image.reset();
            (void)imaging.Exit();
        }
        const std::string result = folder.File("child.txt");
        const std::string childArguments = "\"" + root + "\" \"" + jpg + "\"";
        for (int i = 0; i < kPairs; ++i) {
            for (const char* mode : {"first", "started"}) {
                const std::vector<std::string> lines = RunChild(std::string(mode) + " " + childArguments, result);
                double t = 0, grown = 0, ready = 0, mb = 0, own = 0;
                unsigned long long digest = 0;
                if (lines.size() < 2 || sscanf(lines[0].c_str(), "%lf %lf %llu", &t, &grown, &digest) != 3 ||
                    sscanf(lines.back().c_str(), "preparation %lf %lf %lf", &ready, &mb, &own) != 3)
                    Fail("a first open's result");
                if (digest != want)
                    Fail("a first open's pixels differ from the checked decode");
                const bool waited = strcmp(mode, "first") == 0;
                (waited ? first : started).Add(t);
                (waited ? firstOwn : startedOwn).Add(own);
                if (waited) {
                    growth.Add(grown);
                    preparation.Add(ready);
                    preparedMb.Add(mb);
                } else {
                    startedReady.Add(ready);
                }
                (waited ? firstPeer : startedPeer).Add(TimeCommand(djpegLine, 1));
            }
        }
        for (int i = 0; i < 6; ++i) {
            const bool waited = i % 2 == 0;
            const std::vector<std::string> lines = RunChild((waited ? "stages " : "startedstages ") + childArguments,
                                                            result);
            unsigned long long digest = 0;
            double t = 0, grown = 0;
            if (lines.empty() || sscanf(lines[0].c_str(), "%lf %lf %llu", &t, &grown, &digest) != 3 || digest != want)
                Fail("a staged first open");
            for (size_t k = 1; k < lines.size(); ++k) {
                char name[64];
                double seconds = 0;
                unsigned long long locks = 0, lockWaited = 0;
                double waitSeconds = 0, longest = 0;
                if (sscanf(lines[k].c_str(), "locks %llu %llu %lf %lf", &locks, &lockWaited, &waitSeconds, &longest) ==
                    4) {
                    (waited ? lockWaits : startedLockWaits).Add(static_cast<double>(lockWaited));
                    (waited ? lockWaitSeconds : startedLockWaitSeconds).Add(waitSeconds);
                    continue;
                }
                if (sscanf(lines[k].c_str(), "%63s %lf", name, &seconds) == 2 && strcmp(name, "preparation") != 0) {
                    Stages& into = waited ? stages : startedStages;
                    into.mark = Now() - seconds;
                    into.Mark(name);
                }
            }
        }
        RunTouches(result);
    }

    // Fresh memory of the picture's size in new processes, alternately by
    // way of filling and thread count, so that load that comes and goes
    // falls on all alike.
    void RunTouches(const std::string& result)
    {
        for (int i = 0; i < 3; ++i) {
            for (int f = 0; f < kFills; ++f) {
                for (int k = 0; k < kTouchRuns; ++k) {
                    const std::vector<std::string> lines = RunChild(
                        "touch " + std::to_string(touchThreads[k]) + " " + kFillNames[f], result);
                    double a = 0, b = 0, c = 0, d = 0;
                    if (lines.empty() || sscanf(lines[0].c_str(), "%lf %lf %lf %lf", &a, &b, &c, &d) != 4)
                        Fail("the memory child");
                    touchFirst[f][k].Add(b);
                    touchAgain[f][k].Add(c);
                    if (k == 0 && f == 0) {
                        touchCommit.Add(a);
                        touchRecommit.Add(d);
                    }
                }
            }
        }
    }

    void PrintTouches() const
    {
        const double pictureMb = kWidth * double(kHeight) * 4 / 1048576.0;
        printf("    fresh memory of %.0f MB in a new process: commit %.3f s, decommitted, committed and touched again "
               "%.3f s; first pass (written again after it):\n",
               pictureMb, touchCommit.Median(), touchRecommit.Median());
        static const char* const kFillLines[kFills] = {"a write a page", "each 256 KB locked, unlocked and written",
                                                       "each 256 KB locked and unlocked only"};
        for (int f = 0; f < kFills; ++f) {
            printf("      %-40s", kFillLines[f]);
            for (int k = 0; k < kTouchRuns; ++k)
                printf("%s %d: %.3f (%.3f)", k == 0 ? "" : ",", touchThreads[k], touchFirst[f][k].Median(),
                       touchAgain[f][k].Median());
            printf("\n");
        }
    }

    void Print() const
    {
        const double pictureMb = kWidth * double(kHeight) * 4 / 1048576.0;
        // A first touch's cost a megabyte, on one thread.
        const double touchPerMb = touchFirst[0][0].Median() / pictureMb;
        PrintRow("JPEG first open in a process", first, "djpeg", firstPeer, 1.2);
        printf("    after the start's preparation of blocks (%.0f MB made ready in the background in %.3f s, median "
               "(%.3f-%.3f)); the open grew the working set by %.1f MB and committed %.1f MB of blocks itself\n",
               preparedMb.Median(), preparation.Median(), preparation.Least(), preparation.Most(), growth.Median(),
               firstOwn.Median());
        PrintRow("  right after the start", started, "djpeg", startedPeer, 1.2);
        printf("    the preparation was over %.3f s after the start (median; %.3f-%.3f); the open committed %.1f MB "
               "of blocks itself (%.1f-%.1f), some %.3f s of first touches at one thread's rate\n",
               startedReady.Median(), startedReady.Least(), startedReady.Most(), startedOwn.Median(),
               startedOwn.Least(), startedOwn.Most(), startedOwn.Median() * touchPerMb);
        stages.Print("stages of a first open (3 processes, medians)");
        startedStages.Print("stages of a first open right after the start (3 processes, medians)");
        printf("    the real-memory manager's lock, from the start to the open's end (medians): %.0f waits, %.3f s "
               "after the preparation; %.0f waits, %.3f s right after the start\n",
               lockWaits.Median(), lockWaitSeconds.Median(), startedLockWaits.Median(),
               startedLockWaitSeconds.Median());
        PrintTouches();
    }
};

// ------------------------------------------------ the program's own start

// "idle <root> <result>": the imaging library started as the program starts
// it and nothing opened: the working set before the start, when the start
// returned and once its preparation of blocks was over, and what the
// preparation made ready (MB), into the result file.
int IdleChild(const char* root, const char* result)
{
    const double before = WorkingSetMb();
    CBCT_OvkInterface imaging;
    StartImaging(&imaging, root);
    const double started = WorkingSetMb();
    if (!OvkXTccbHost::WaitBlocksPrepared(120000))
        Fail("the preparation of blocks does not end");
    const double prepared = WorkingSetMb();
    FILE* f = fopen(result, "w");
    if (f == nullptr)
        Fail("result file");
    fprintf(f, "%.1f %.1f %.1f %.1f\n", before, started, prepared, PreparedBytes() / 1048576.0);
    fclose(f);
    (void)imaging.Exit();
    return 0;
}

// What a person waits for: the host program started on a folder holding
// the one 24-megapixel JPEG (CORVANE_HOST_FOLDER), which opens it through
// the read entry once its start is over and then ends
// (CORVANE_HOST_FIRST_OPEN), each run alternately with djpeg of the same
// file as a whole process; and the working set the start's preparation
// costs a process that opens nothing. Needs a display (the host makes its
// windows): without one the rows say so.
struct HostStartRows {
    Series wall, own, started, entered, opening, peer, before, afterStart, afterPrep, preparedMb;
    bool ran = false;

    void Run(corvane_test::TempFolder& folder, const std::string& jpg, const std::string& djpegLine)
    {
        for (int i = 0; i < 3; ++i) {
            const std::vector<std::string> lines = RunChild("idle \"" + folder.File("idleroot") + "\"",
                                                            folder.File("idle.txt"));
            double b = 0, s0 = 0, p = 0, mb = 0;
            if (lines.empty() || sscanf(lines[0].c_str(), "%lf %lf %lf %lf", &b, &s0, &p, &mb) != 4)
                Fail("an idle start's result");
            before.Add(b);
            afterStart.Add(s0);
            afterPrep.Add(p);
            preparedMb.Add(mb);
        }
        char display[256] = "";
        if (GetEnvironmentVariableA("DISPLAY", display, sizeof display) == 0) {
            printf("the host's start to the first picture: no display (DISPLAY unset), not run\n");
            return;
        }
        const std::string host = std::string(CORVANE_BINARY_DIR) + "\\TalvornHost.exe";
        const std::string one = folder.File("one");
        CreateDirectoryA(one.c_str(), nullptr);
        if (!CopyFileA(jpg.c_str(), (one + "\\IMG_0001.JPG").c_str(), FALSE))
            Fail("the host's folder");
        const std::string result = folder.File("host.txt");
        const std::string hostRoot = folder.File("hostroot");
        CreateDirectoryA(hostRoot.c_str(), nullptr);
        SetEnvironmentVariableA("CORVANE_HOST_FOLDER", one.c_str());
        SetEnvironmentVariableA("CORVANE_HOST_FIRST_OPEN", result.c_str());
        SetEnvironmentVariableA("CORVANE_TEST_ROOT", hostRoot.c_str());
        SetEnvironmentVariableA("CORVANE_TEST_MAKER", "CorvaneBenchHostStart");
        const auto runHost = [&]() {
            DeleteFileA(result.c_str());
            std::string line = "\"" + host + "\"";
            std::vector<char> mutableLine(line.begin(), line.end());
            mutableLine.push_back('\0');
            STARTUPINFOA startup = {};
            startup.cb = sizeof startup;
            PROCESS_INFORMATION process = {};
            const double t0 = Now();
            if (!CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                std::string(CORVANE_BINARY_DIR).c_str(), &startup, &process))
                Fail("starting the host");
            const bool ended = WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0;
            const double t = Now() - t0;
            if (!ended)
                TerminateProcess(process.hProcess, 1);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
            std::vector<uint8_t> bytes;
            double s0 = 0, opened = 0, in = 0;
            char text[256] = "";
            if (!ended || !corvane_test::ReadWholeFile(result, &bytes))
                Fail("the host's run");
            bytes.push_back(0);
            if (sscanf(reinterpret_cast<const char*>(bytes.data()), "%lf %lf %lf %255[^\n]", &s0, &opened, &in, text) !=
                    4 ||
                strstr(text, "6000 x 4000") == nullptr)
                Fail("the host did not open the picture");
            wall.Add(t);
            own.Add(opened);
            started.Add(s0);
            entered.Add(in);
            opening.Add(opened - s0);
        };
        runHost();  // the prefix's first start of the host: not counted
        wall = own = started = entered = opening = Series();
        for (int i = 0; i < kPairs; ++i) {
            runHost();
            peer.Add(TimeCommand(djpegLine, 1));
        }
        ran = true;
        SetEnvironmentVariableA("CORVANE_HOST_FOLDER", nullptr);
        SetEnvironmentVariableA("CORVANE_HOST_FIRST_OPEN", nullptr);
        SetEnvironmentVariableA("CORVANE_TEST_ROOT", nullptr);
        SetEnvironmentVariableA("CORVANE_TEST_MAKER", nullptr);
    }
    void Print() const
    {
        printf("the imaging library started as the program starts it, nothing opened (3 processes, medians): working"
               " set %.1f MB before the start, %.1f MB when it returned, %.1f MB once its preparation of %.0f MB of"
               " blocks was over: the preparation costs %.1f MB (%.1f MB with the start)\n",
               before.Median(), afterStart.Median(), afterPrep.Median(), preparedMb.Median(),
               afterPrep.Median() - afterStart.Median(), afterPrep.Median() - before.Median());
        if (!ran)
            return;
        PrintRow("host start to first picture", own, "djpeg", peer, 1.2);
        printf("    ours from the process's creation to the picture opened through the read entry, after the browse"
               " window is made (medians: the application's start called at %.3f s, over at %.3f s; the open itself"
               " %.3f s; the drawing not included); djpeg the whole process. The host's process from CreateProcess to"
               " its end (Wine's own start and the program's end in it): %.3f s (%.3f-%.3f)\n",
               entered.Median(), started.Median(), opening.Median(), wall.Median(), wall.Least(), wall.Most());
    }
};

// "host": the rows of the program's own start alone.
int HostStartOnly()
{
    corvane_test::TempFolder folder;
    const std::string load = bench::Load();
    const std::string dir = MakeJpegFiles(folder);
    HostStartRows rows;
    rows.Run(folder, folder.File("big.jpg"), "cd '" + dir + "' && djpeg -outfile /dev/null big.jpg");
    rows.Print();
    printf("load average before %s, after %s\n", load.c_str(), bench::Load().c_str());
    return 0;
}

// "opens": row 1 alone, with the machine's load before and after.
int FirstOpensOnly()
{
    corvane_test::TempFolder folder;
    const std::string load = bench::Load();
    const std::string dir = MakeJpegFiles(folder);
    const std::string root = folder.File("root");
    CreateDirectoryA(root.c_str(), nullptr);
    FirstOpenRows rows;
    rows.Run(folder, root, "cd '" + dir + "' && djpeg -outfile /dev/null big.jpg");
    rows.Print();
    printf("    load average before %s, after %s\n", load.c_str(), bench::Load().c_str());
    return 0;
}

// "touches": the fresh-memory rows alone.
int TouchesOnly()
{
    corvane_test::TempFolder folder;
    const std::string load = bench::Load();
    FirstOpenRows rows;
    rows.RunTouches(folder.File("child.txt"));
    rows.PrintTouches();
    printf("    load average before %s, after %s\n", load.c_str(), bench::Load().c_str());
    return 0;
}

}  // namespace source_reader_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace source_reader_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    const char* mode = argc > 1 ? argv[1] : "";
    const bool firstOpen = strcmp(mode, "first") == 0 || strcmp(mode, "started") == 0;
    const bool stagedOpen = strcmp(mode, "stages") == 0 || strcmp(mode, "startedstages") == 0;
    if (argc == 5 && (firstOpen || stagedOpen))
        return FirstOpenChild(argv[2], argv[3], argv[4], stagedOpen,
                              strcmp(argv[1], "started") != 0 && strcmp(argv[1], "startedstages") != 0);
    if (argc == 5 && strcmp(argv[1], "split") == 0)
        return SplitChild(argv[2], argv[3], atoi(argv[4]));
    if ((argc == 6 || argc == 7) && strcmp(argv[1], "profile") == 0)
        return ProfileChild(argv[2], argv[3], atoi(argv[4]), argv[5], argc == 7 ? atoi(argv[6]) : 0);
    if (argc == 4 && strcmp(argv[1], "touch") == 0)
        return TouchChild(atoi(argv[2]), Fill::kTouch, argv[3]);
    if (argc == 5 && strcmp(argv[1], "touch") == 0) {
        for (int f = 0; f < 3; ++f)
            if (strcmp(argv[3], kFillNames[f]) == 0)
                return TouchChild(atoi(argv[2]), static_cast<Fill>(f), argv[4]);
    }
    if (argc == 2 && strcmp(argv[1], "touches") == 0)
        return TouchesOnly();
    if (argc == 2 && strcmp(argv[1], "opens") == 0)
        return FirstOpensOnly();
    if (argc == 4 && strcmp(argv[1], "idle") == 0)
        return IdleChild(argv[2], argv[3]);
    if (argc == 2 && strcmp(argv[1], "host") == 0)
        return HostStartOnly();
    if (argc == 2 && strcmp(argv[1], "tiff") == 0)
        return TiffOnly();
    if (argc == 2 && strcmp(argv[1], "jpeg") == 0)
        return JpegOnly();

    corvane_test::TempFolder folder;
    if (!bench::ToolAvailable("cjpeg") || !bench::ToolAvailable("tiffcp") || !bench::ToolAvailable("tiffinfo") ||
        !bench::ToolAvailable("convert") || !bench::ToolAvailable("exiftool"))
        Fail("the peers (cjpeg, djpeg, tiffcp, ImageMagick, exiftool) are needed");
    const double megapixels = kWidth * double(kHeight) / 1.0e6;
    printf("source reader benchmark: %d x %d, 8 bits a channel (%.1f megapixels), %d pairs a row\n", kWidth, kHeight,
           megapixels, kPairs);

    const std::string load = bench::Load();
    WritePicturePpm(folder);
    const std::string dir = corvane_test::UnixPath(folder.Path());
    if (bench::RunCommand("cd '" + dir +
                          "' && cjpeg -quality 90 -outfile big.jpg in.ppm && "
                          "convert in.ppm -compress none big.tif && djpeg -nosmooth -outfile want.ppm big.jpg && "
                          "convert want.ppm rgb:want.rgb && convert big.tif rgb:tif.rgb") != 0)
        Fail("making the files");
    const std::string jpg = folder.File("big.jpg");
    const std::string djpegLine = "cd '" + dir + "' && djpeg -outfile /dev/null big.jpg";
    // The factory's reader replicates the chroma (box upsampling), as
    // djpeg -nosmooth does: its row's peer does the same work.
    const std::string djpegBoxLine = "cd '" + dir + "' && djpeg -nosmooth -outfile /dev/null big.jpg";
    const std::string root = folder.File("root");
    CreateDirectoryA(root.c_str(), nullptr);

    // 1. First opens, each in a process of its own, alternating with djpeg.
    FirstOpenRows firstOpens;
    firstOpens.Run(folder, root, djpegLine);
    // The program's own start to the first picture, and what the start's
    // preparation costs a process that opens nothing.
    HostStartRows hostStart;
    hostStart.Run(folder, jpg, djpegLine);

    // 2-4 in this process, with the imaging library started as the program
    // starts it.
    CBCT_OvkInterface imaging;
    StartImaging(&imaging, root);
    // Started before the checked decodes, which pay for its start.
    PeerHelper helper;
    {
        OvkZObjRef fast(new OvkEJpegFileServer);
        std::unique_ptr<OvkEImageServerTccb> image(
            OvkESourceReaderFactory::Read(jpg.c_str(), nullptr, 0, 0, -2, true, nullptr, nullptr));
        if (!image || fast.GetAs<OvkEJpegFileServer>()->OpenPath(jpg.c_str(), -2) != 0 ||
            Digest(RgbOf(fast.GetAs<OvkEImageServer>())) != firstOpens.want)
            Fail("the fast path's decode differs from the checked one");
        if (!Close(RgbOf(image.get()), ReadRgb(folder.File("want.rgb"))))
            Fail("the JPEG reader's decode differs from djpeg's");
    }

    // The picture view keeps one picture and drops it for the next.
    Series again, againPeer, reader, readerPeer, tiff, tiffPeer, tiffCopy;
    Stages warmStages;
    for (int i = 0; i < kPairs; ++i) {
        double t0 = Now();
        {
            std::unique_ptr<OvkEImageServerTccb> image(ReadEntry(jpg.c_str()));
            if (!image)
                Fail("read entry");
            again.Add(Now() - t0);
        }
        againPeer.Add(helper.Time(djpegLine));
        {
            std::unique_ptr<OvkEImageServerTccb> image(StagedJpegOpen(jpg.c_str(), &warmStages));
        }
        t0 = Now();
        {
            std::unique_ptr<OvkEImageServerTccb> image(
                OvkESourceReaderFactory::Read(jpg.c_str(), nullptr, 0, 0, -2, true, nullptr, nullptr));
            if (!image)
                Fail("JPEG reader");
            reader.Add(Now() - t0);
        }
        readerPeer.Add(helper.Time(djpegBoxLine));
    }
    Stages readerStages, tiffStages;
    JpegReaderStages(jpg, &readerStages);
    TiffRow(folder, &helper, &tiff, &tiffPeer, &tiffCopy, &tiffStages);

    firstOpens.Print();
    hostStart.Print();
    PrintRow("JPEG opened again (read entry)", again, "djpeg", againPeer, 1.2);
    warmStages.Print("stages of an open again");
    PrintRow("JPEG reader (factory)", reader, "djpegB", readerPeer, 1.2);
    readerStages.Print("stages of a factory JPEG open");
    PrintRow("TIFF reader (factory)", tiff, "tinfoD", tiffPeer, 1.2);
    PrintRow("  against tiffcp (also copies)", tiff, "tiffcp", tiffCopy, 0);
    tiffStages.Print("stages of a TIFF open");

    // 500 camera-like JPEGs with Exif thumbnails.
    if (bench::RunCommand("cd '" + dir +
                          "' && mkdir thumbs && convert -size 640x480 gradient:red-blue p.jpg && "
                          "convert -size 160x120 gradient:green-yellow t.jpg && "
                          "exiftool -q -overwrite_original -Make=TALVORN '-ThumbnailImage<=t.jpg' p.jpg") != 0)
        Fail("making the camera file");
    std::vector<uint8_t> camera;
    if (!corvane_test::ReadWholeFile(folder.File("p.jpg"), &camera))
        Fail("reading the camera file");
    for (int i = 0; i < kThumbnailFiles; ++i) {
        char name[64];
        snprintf(name, sizeof name, "thumbs\\c%03d.jpg", i);
        if (!corvane_test::WriteWholeFile(folder.File(name), camera))
            Fail("writing the camera files");
    }
    OvkZObjRef readerRef(new OvkEJpegReader);
    OvkEJpegReader* jpegReader = readerRef.GetAs<OvkEJpegReader>();
    Series thumbs, thumbsPeer;
    for (int i = 0; i < 3; ++i) {
        const double t0 = Now();
        for (int k = 0; k < kThumbnailFiles; ++k) {
            char name[64];
            snprintf(name, sizeof name, "thumbs\\c%03d.jpg", k);
            OvkZObjRef holder;
            jpegReader->ReadPreviewFile(&holder, folder.File(name).c_str(), 0x0001);
            OvkZRect r;
            if (holder.IsEmpty() || (holder.GetAs<OvkEImageServer>()->GetBounds(&r), r.Width() != 160))
                Fail("a thumbnail");
        }
        thumbs.Add(Now() - t0);
        thumbsPeer.Add(TimeCommand("cd '" + dir + "' && exiftool -q -b -ThumbnailImage thumbs > /dev/null", 1));
    }
    PrintRow("500 Exif thumbnails", thumbs, "exiftl", thumbsPeer, 1.0);
    printf("load average before %s, after %s\n", load.c_str(), bench::Load().c_str());
    readerRef.Release();
    (void)imaging.Exit();
    return 0;
}
