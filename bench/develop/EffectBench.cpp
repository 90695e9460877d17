// Neighbourhood effect filters on a 24-megapixel picture, single-threaded:
// sharpening with a 5 x 5 and a 21 x 21 disc and skin smoothing (21 x 21
// disc), each beside ImageMagick's -unsharp or -blur of a similar radius on
// the same picture (one thread), ours and ImageMagick alternately (at least
// five rounds), with ImageMagick reading and writing the picture alone as a
// third run of each round (its I/O, taken out for the second ratio). Every
// run's output is checked: ours against a plain convolution (skin: its
// noise halved), ImageMagick's a picture of the same size.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <windows.h>

#include "BenchPeer.h"
#include "BenchSupport.h"
#include "OvkFNxN.h"
#include "TestSupport.h"

using bench::Fail;
using bench::Now;
using bench::TimeCommand;

namespace {
namespace effect_bench {

// Makes one synthetic picture in memory and sends it down two paths: row by row through Source
// into our filters, and as a PPM file into ImageMagick commands. Run times a filter and leaves its
// result in a buffer that main shares between all the lines, so each line checks that buffer
// straight after its own run, before the next one overwrites it. main collects the lines first,
// then has each one alternate with its two ImageMagick runs and compares the medians.
const int32_t kWidth = 6000;
const int32_t kHeight = 4000;

// A picture with flat areas, gradients, skin tones and noise, 48 bits a pixel.
std::vector<uint16_t> MakePicture()
{
    std::vector<uint16_t> p(size_t(kWidth) * kHeight * 3);
    // The fixed seed gives the same picture in every run, so timings of separate runs compare.
    std::mt19937 random(17);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            uint16_t* q = &p[(size_t(y) * kWidth + x) * 3];
            // From -48 to 48, and added alike to the three samples of a pixel.
            const int noise = int(random() % 97) - 48;
            // A checkerboard of 500 x 500 squares, starting with skin at the top left; CheckSkin
            // relies on that first square.
            const bool skin = ((x / 500) + (y / 500)) % 2 == 0;
            // Samples are stored blue, green, red, the order WritePpm turns round. In the other
            // squares blue rises with x and red with y, from 0 to 4086 before the noise.
            const int base[3] = {skin ? 1500 : (x * 4087 / kWidth), skin ? 2200 : 1800,
                                 skin ? 3300 : (y * 4087 / kHeight)};
            for (int c = 0; c < 3; ++c) {
                const int v = base[c] + noise;
                q[c] = uint16_t(v < 0 ? 0 : v > 4087 ? 4087 : v);
            }
        }
    return p;
}

// The read position of one run. Run makes a fresh one each time, because next only moves forward
// and a used source has no rows left.
struct Source {
    const std::vector<uint16_t>* picture;
    int32_t next;
    static OvkZResult Pull(void* context, void* row)
    {
        Source* s = static_cast<Source*>(context);
        // Past the last row the pull reports an error instead of reading beyond the picture.
        if (s->next >= kHeight)
            return -1;
        memcpy(row, s->picture->data() + size_t(s->next) * kWidth * 3, size_t(kWidth) * 6);
        ++s->next;
        return kOvkOk;
    }
};

OvkFImageDescription Description()
{
    OvkFImageDescription d;
    d.Init();
    d.bitsPerPixel = 48;
    d.width = d.imageWidth = kWidth;
    d.height = d.imageHeight = kHeight;
    return d;
}

// Runs the filter over the whole picture into out; answers the seconds.
double Run(OvkFBase* filter, void* block, const std::vector<uint16_t>& picture, std::vector<uint16_t>* out)
{
    const OvkFImageDescription d = Description();
    Source source = {&picture, 0};
    // Sized and zeroed before the clock starts, so allocating the output is not charged to the
    // filter.
    out->assign(picture.size(), 0);
    const double start = Now();
    if (filter->GetParamInfo(nullptr) != kOvkOk || filter->Setup(&d, nullptr, Source::Pull, block) != kOvkOk)
        Fail("Setup");
    for (int32_t y = 0; y < kHeight; ++y)
        if (filter->ProcessRow(&source, out->data() + size_t(y) * kWidth * 3) != kOvkOk)
            Fail("ProcessRow");
    // The span covers GetParamInfo, Setup and every row; End is left out.
    const double seconds = Now() - start;
    filter->End();
    return seconds;
}

// The sharpened pixels at a few places against the plain sum of the kernel.
void CheckSharp(const OvkFSharpBlock& s, const std::vector<uint16_t>& in, const std::vector<uint16_t>& out)
{
    OvkFNxNBlock k;
    const OvkFImageDescription d = Description();
    OvkFSharp::BuildKernel(s, &d, &k);
    std::mt19937 random(5);
    for (int i = 0; i < 64; ++i) {
        // The first four places are the corners (0,0), (5999,0), (0,3999) and (5999,3999), where
        // the kernel hangs over two edges; the other 60 are random but the same in every run.
        const int32_t x = i < 4 ? (i % 2) * (kWidth - 1) : int32_t(random() % kWidth);
        const int32_t y = i < 4 ? (i / 2) * (kHeight - 1) : int32_t(random() % kHeight);
        for (int c = 0; c < 3; ++c) {
            int64_t sum = 0;
            for (int a = 0; a < k.size; ++a)
                for (int b = 0; b < k.size; ++b) {
                    int32_t yy = y + a - k.size / 2, xx = x + b - k.size / 2;
                    // Outside the picture the nearest edge pixel is repeated: with a 5 x 5 kernel
                    // at x = 0, columns -2 and -1 both read column 0.
                    yy = yy < 0 ? 0 : yy >= kHeight ? kHeight - 1 : yy;
                    xx = xx < 0 ? 0 : xx >= kWidth ? kWidth - 1 : xx;
                    // Kernel rows lie kMaxSize entries apart whatever the size in use, so k.size
                    // must not serve as the stride.
                    sum += int64_t(k.kernel[a * OvkFNxNBlock::kMaxSize + b]) * in[(size_t(yy) * kWidth + xx) * 3 + c];
                }
            // The division truncates toward zero and the result is clamped to 16 bits, not to the
            // picture's 4087. The comparison is exact, so a filter that rounds differently fails.
            int64_t v = sum / k.divisor;
            v = v < 0 ? 0 : v > 65535 ? 65535 : v;
            if (out[(size_t(y) * kWidth + x) * 3 + c] != v)
                Fail("sharpened pixel differs from the plain convolution");
        }
    }
}

// Skin areas are smoothed (their noise shrinks), the others left.
void CheckSkin(const std::vector<uint16_t>& in, const std::vector<uint16_t>& out)
{
    int64_t before = 0, after = 0;
    for (int32_t x = 100; x < 400; ++x) {
        // Red samples of row 250, columns 100 to 399. They lie at least 99 pixels inside the first
        // skin square, so a 21 x 21 disc, reaching 10 pixels, sees only skin.
        const size_t i = (size_t(250) * kWidth + x) * 3 + 2;
        before += in[i] > in[i + 3] ? in[i] - in[i + 3] : in[i + 3] - in[i];
        after += out[i] > out[i + 3] ? out[i] - out[i + 3] : out[i + 3] - out[i];
    }
    // The summed steps between neighbours must fall to half or less: 9000 before allows up to 4500
    // after.
    if (after * 2 > before)
        Fail("skin smoothing left the skin's noise");
}

// The picture as a 16-bit PPM for ImageMagick.
void WritePpm(const std::vector<uint16_t>& picture, const std::string& path)
{
    const std::string header = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n65535\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.reserve(bytes.size() + picture.size() * 2);
    for (size_t i = 0; i < picture.size(); i += 3)
        for (int c = 2; c >= 0; --c) {  // red, green, blue
            // Scales the picture to nearly the full 16 bits, 4087 becoming 65392, which still
            // fits. PPM wants the high byte first.
            const uint16_t v = uint16_t(picture[i + size_t(c)] * 16);
            bytes.push_back(uint8_t(v >> 8));
            bytes.push_back(uint8_t(v));
        }
    if (!corvane_test::WriteWholeFile(path, bytes))
        Fail("writing the PPM");
}

// One row of the report. ours runs the filter, checks its output and returns the seconds;
// peerOperation goes into the convert command and the report's label.
struct Line {
    const char* name;
    std::function<double()> ours;
    const char* peerOperation;
};

}  // namespace effect_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace effect_bench;
    int exitCode = 0;
    // Comes before any other work, so a process started as the helper's child leaves here without
    // making the picture.
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    bench::PeerHelper helper;  // runs every Linux command below (BenchPeer.h)
    printf("effect filter benchmark: %d x %d picture (%.1f megapixels), 48 bits a pixel, single-threaded\n", kWidth,
           kHeight, kWidth * double(kHeight) / 1.0e6);
    const std::vector<uint16_t> picture = MakePicture();
    std::vector<uint16_t> out;
    std::vector<Line> lines;

    for (int size : {5, 21}) {
        // size is captured by value because the function runs long after this loop has ended;
        // picture and out live until main returns.
        lines.push_back({size == 5 ? "sharpen 5x5" : "sharpen 21x21",
                         [&, size]() {
                             std::unique_ptr<OvkFSharp> sharp(new OvkFSharp);
                             OvkFSharpBlock s;
                             (void)sharp->GetDefaultParameter(&s);
                             s.fixedSize = size;
                             const double t = Run(sharp.get(), &s, picture, &out);
                             CheckSharp(s, picture, out);
                             return t;
                         },
                         size == 5 ? "-unsharp 2x1" : "-unsharp 10x5"});
    }
    lines.push_back({"skin 21x21",
                     [&]() {
                         std::unique_ptr<OvkFSkin> skin(new OvkFSkin);
                         OvkFSkinBlock s;
                         (void)skin->GetDefaultParameter(&s);
                         const double t = Run(skin.get(), &s, picture, &out);
                         CheckSkin(picture, out);
                         return t;
                     },
                     "-blur 10x5"});

    if (!bench::ToolAvailable("convert"))
        Fail("ImageMagick missing");
    corvane_test::TempFolder folder;
    WritePpm(picture, folder.File("in.ppm"));
    const std::string in = corvane_test::UnixPath(folder.File("in.ppm"));
    const std::string outPath = corvane_test::UnixPath(folder.File("out.ppm"));
    // An unfinished command: peer adds the operation and the quoted output path.
    const std::string convert = "MAGICK_THREAD_LIMIT=1 convert -limit thread 1 '" + in + "' ";
    const auto peer = [&](const std::string& operation) {
        // The previous output is deleted before each run, so a leftover file cannot pass the size
        // check.
        return [&, operation]() {
            (void)DeleteFileA(folder.File("out.ppm").c_str());
            const double t = TimeCommand(convert + operation + " '" + outPath + "'", 1);
            std::string size;
            if (t <= 0.0 || bench::RunCommand("identify -format '%w %h' '" + outPath + "'", &size) != 0 ||
                size.compare(0, 9, "6000 4000") != 0)
                Fail("ImageMagick failed");
            return t;
        };
    };
    bool reached = true;
    for (const Line& l : lines) {
        // c[0] holds the real operation, c[1] the empty one that just reads and writes the
        // picture.
        const std::vector<bench::Comparison> c = bench::AlternateWithPeers(l.ours, {peer(l.peerOperation), peer("")});
        bench::Report(l.name, "ours", std::string("convert ") + l.peerOperation, c[0], 1.0);
        // With medians of 3.0 s and 1.0 s the operation alone counts as 2.0 s, so ours at 1.0 s
        // gives 0.50. A difference of zero or less prints 0.00.
        const double filterOnly = c[0].peer.Median() - c[1].peer.Median();
        printf("  ImageMagick reading and writing the picture alone: median %.3f s; ratio without its I/O %.2f\n",
               c[1].peer.Median(), filterOnly > 0.0 ? c[0].ours.Median() / filterOnly : 0.0);
        // The goal uses the ratio with ImageMagick's I/O still included, and one line above 1.00
        // misses it. The exit code stays 0 either way.
        reached = reached && c[0].Ratio() <= 1.0;
    }
    printf("goal (ratio ours / ImageMagick at most 1.00 in every line): %s\n", reached ? "met" : "NOT met");
    return 0;
}
