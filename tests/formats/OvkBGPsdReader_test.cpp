// The Photoshop reader: layered, CMYK and grey documents written by
// ImageMagick, documents built byte by byte for the edge cases, the JPEG
// thumbnail, and a mutation corpus.
#include "OvkBGPsd.h"

#include "HostileFiles.h"
#include "NativeReaderTestSupport.h"
#include "PsdTestSupport.h"
#include "OvkBGAttr.h"
#include "OvkBMDevice.h"

#include <gtest/gtest.h>

using native_reader_test::Picture;
using psd_test::Be16;
using psd_test::Be32;
using psd_test::Layer;
using psd_test::PsdBuilder;

namespace {
namespace ovkbg_psd_reader_test {

// A picture 3 pixels wide and 2 high, stored by plane: the three lists are red, green and blue,
// six bytes apiece, top row first. Pixel (0, 1) is therefore red 40, green 4, blue 130. Tests
// start from it and then spoil or extend one part, so a value changed here changes expected bytes
// elsewhere.
PsdBuilder SmallRgb()
{
    PsdBuilder b;
    b.merged = {{10, 20, 30, 40, 50, 60}, {1, 2, 3, 4, 5, 6}, {100, 110, 120, 130, 140, 150}};
    return b;
}

// Every row of image index through the facade as 4-byte pixels (or the
// 8-bit indexes), top row first, without padding.
int ReadImage(const std::vector<uint8_t>& file, int index, Picture* p, const std::function<OvkBGIOR*()>& make = {})
{
    // An empty std::function tests false, so a caller that leaves make out gets a maker of the PSD
    // reader.
    return native_reader_test::ReadThroughFacade(file, make ? make : native_reader_test::Maker<OvkBGIOR_PSD>(), p,
                                                 index);
}

// The reader's pixels lie as blue, green, red, alpha, while ImageMagick's rgba: output is red,
// green, blue, alpha. The bytes are reordered here so the two can be compared directly. It needs
// rows of 4 bytes per pixel, so an indexed picture must not be passed in.
std::vector<uint8_t> Rgba(const Picture& p)
{
    std::vector<uint8_t> out;
    for (const auto& row : p.rows)
        for (int x = 0; x < p.Width(); ++x) {
            const uint8_t* px = row.data() + 4 * x;
            out.insert(out.end(), {px[2], px[1], px[0], px[3]});
        }
    return out;
}

// A reader opened on a file held in memory.
struct OpenReader {
    // The bytes are copied because callers pass temporaries such as b.Bytes(), gone after the
    // declaration, while the stream is given a pointer to them. The result of Open is kept rather
    // than checked here, since some tests expect a refusal.
    explicit OpenReader(const std::vector<uint8_t>& f) : file(f)
    {
        stream.Open(nullptr, file.data(), static_cast<int>(file.size()));
        reader.SetStream(&stream);
        opened = reader.Open(nullptr, nullptr, 0);
    }
    // The order of these members matters: they are destroyed in reverse, so the reader goes before
    // the stream it uses, and the stream before the bytes it was opened on.
    std::vector<uint8_t> file;
    OvkBMRead_Mem stream;
    OvkBGIOR_PSD reader;
    int opened;
};

}  // namespace ovkbg_psd_reader_test
}  // namespace

// One shell script writes the documents and has ImageMagick decode them again, so the expected
// pixels come from a second decoder. Index 0 is the merged picture, compared without alpha; higher
// indexes are layers, compared with alpha and position.
TEST(OvkBGIOR_PSD, ReadsDocumentsAsImageMagickDoes)
{
    using namespace ovkbg_psd_reader_test;
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    corvane_test::TempFolder folder;
    std::string script = native_reader_test::SampleSource();
    // The layered document has an opaque red base, a blue layer of one even alpha placed at (5,
    // 2), and a full-size layer whose alpha rises from left to right. Together they cover an
    // offset, a constant alpha and a varying one.
    script += "convert in.ppm -depth 8 -compress RLE rgb.psd && convert in.ppm -depth 8 -compress None raw.psd && "
              "convert in.ppm -depth 8 -colorspace Gray grey.psd && "
              "convert in.ppm -depth 8 -colorspace CMYK -compress RLE cmyk.psd && "
              "convert -size 20x10 xc:red \\( -size 8x6 xc:blue -alpha set -channel A -evaluate set 40% +channel "
              "-repage +5+2 \\) \\( -size 20x10 gradient:green-yellow -alpha set -channel A -fx 'i/w' +channel "
              "-repage +0+0 \\) -depth 8 -compress RLE layers.psd || exit 1; ";
    const std::vector<std::string> rgbNames = {"rgb.psd[0]", "raw.psd[0]", "grey.psd[0]", "layers.psd[0]"};
    script += native_reader_test::JudgeScript(rgbNames);
    for (const char* n : {"layers.psd[1]", "layers.psd[2]", "rgb.psd[1]", "grey.psd[1]"})
        script += std::string("convert '") + n + "' -depth 8 rgba:'" + n + ".rgba' || exit 1; ";
    script += "convert 'cmyk.psd[0]' -depth 8 cmyk:cmyk.raw || exit 1; ";
    std::string output;
    ASSERT_EQ(native_reader_test::RunIn(folder, script, &output), 0) << output;

    auto file = [&](const std::string& name) {
        std::vector<uint8_t> f;
        corvane_test::ReadWholeFile(folder.File(name), &f);
        return f;
    };
    for (const std::string& n : rgbNames) {
        Picture p;
        // The frame suffix is ImageMagick's way of choosing an image and is no part of the file
        // name, so "rgb.psd[0]" is cut to "rgb.psd".
        ASSERT_EQ(ReadImage(file(n.substr(0, n.find('['))), 0, &p), 0) << n;
        EXPECT_EQ(bmp_test::RgbOf(p.info, p.rows), native_reader_test::JudgedRgb(folder, n)) << n;
    }
    // The position is where the layer's left and top edges should lie in the document; index
    // counts from 1 because 0 is the merged picture.
    struct LayerCase {
        const char* file;
        int index;
        int x, y;
    };
    for (const LayerCase& c : {LayerCase{"layers.psd", 1, 5, 2}, LayerCase{"layers.psd", 2, 0, 0},
                               LayerCase{"rgb.psd", 1, 0, 0}, LayerCase{"grey.psd", 1, 0, 0}}) {
        const std::string n = std::string(c.file) + "[" + std::to_string(c.index) + "]";
        Picture p;
        ASSERT_EQ(ReadImage(file(c.file), c.index, &p), 0) << n;
        EXPECT_EQ(Rgba(p), file(n + ".rgba")) << n;
        OpenReader r(file(c.file));
        ASSERT_EQ(r.opened, 0);
        // The count includes the merged picture: 1 + 2 layers for layers.psd, and 1 + 1 for the
        // documents made from a single image.
        EXPECT_EQ(r.reader.GetImageCount(), c.file == std::string("layers.psd") ? 3 : 2);
        ASSERT_EQ(r.reader.LoadImage(c.index), 0);
        // Starting from -1 shows that the call really wrote the values, since 0 is a valid answer
        // for three of the four cases.
        int x = -1, y = -1;
        r.reader.GetImagePosition(&x, &y);
        EXPECT_EQ(x, c.x) << n;
        EXPECT_EQ(y, c.y) << n;
    }
    // CMYK: ImageMagick's channels (0 meaning no ink) are stored inverted;
    // red = stored cyan + stored black - 255, and so on, 0 below.
    Picture p;
    ASSERT_EQ(ReadImage(file("cmyk.psd"), 0, &p), 0);
    const std::vector<uint8_t> cmyk = file("cmyk.raw");
    std::vector<uint8_t> expected;
    for (size_t i = 0; i + 3 < cmyk.size(); i += 4)
        for (int k = 0; k < 3; ++k) {
            // With cyan 100 and black 50 the stored bytes are 155 and 205, giving 155 + 205 - 255
            // = 105. With 200 and 100 they are 55 and 155, the sum is -45, and the result is held
            // at 0.
            const int v = (255 - cmyk[i + k]) + (255 - cmyk[i + 3]) - 255;
            expected.push_back(static_cast<uint8_t>(v < 0 ? 0 : v));
        }
    EXPECT_EQ(bmp_test::RgbOf(p.info, p.rows), expected);
}

TEST(OvkBGIOR_PSD, DocumentRules)
{
    using namespace ovkbg_psd_reader_test;
    Picture p;
    // Opens behind a 128-byte wrapper.
    std::vector<uint8_t> wrapped(128, 0x55);
    const std::vector<uint8_t> small = SmallRgb().Bytes();
    wrapped.insert(wrapped.end(), small.begin(), small.end());
    ASSERT_EQ(ReadImage(wrapped, 0, &p), 0);
    // This is the second row, taken from the last three bytes of each plane and written as blue,
    // green, red. The document has no transparency, so alpha is 255.
    EXPECT_EQ(p.rows.at(1), (std::vector<uint8_t>{130, 4, 40, 255, 140, 5, 50, 255, 150, 6, 60, 255}));

    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    };
    std::vector<Case> refused;
    // Each built case starts again from the valid document and changes one property, so a refusal
    // can be traced to that property.
    PsdBuilder b = SmallRgb();
    b.depth = 16;
    refused.push_back({"16 bits", b.Bytes()});
    b = SmallRgb();
    b.mode = 0;
    refused.push_back({"bitmap mode", b.Bytes()});
    b = SmallRgb();
    b.channels = 2;
    // The plane is removed along with the count, so the data still agrees with the header and the
    // channel count itself is what is tested.
    b.merged.pop_back();
    refused.push_back({"RGB of 2 channels", b.Bytes()});
    b = SmallRgb();
    b.Resource(1005, std::vector<uint8_t>(16, 0));
    std::vector<uint8_t> broken = b.Bytes();
    // The header takes 26 bytes and the empty colour mode section its 4-byte length. The resource
    // section's big-endian length follows, and + 3 is its lowest byte.
    broken[26 + 4 + 3] += 2;  // the resource section's length no longer adds up
    refused.push_back({"resources that do not add up", broken});
    b = SmallRgb();
    // A complete 12-byte resource: signature, number 1, an empty padded name and a data length of
    // 0. Only the signature's last letter is wrong.
    b.resources = {'8', 'B', 'I', 'X', 0, 1, 0, 0, 0, 0, 0, 0};
    refused.push_back({"a resource that is not 8BIM", b.Bytes()});
    std::vector<uint8_t> version = SmallRgb().Bytes();
    // The version is the big-endian 16-bit number after the 4-byte signature, so byte 5 is its low
    // half.
    version[5] = 2;
    refused.push_back({"version 2", version});
    // 300 bytes keep this above the 260-byte minimum, so the length cannot be the reason for the
    // refusal.
    std::vector<uint8_t> deep(300, 0);
    refused.push_back({"no signature", deep});
    std::vector<uint8_t> shortFile = SmallRgb().Bytes();
    shortFile.resize(200);
    refused.push_back({"shorter than 260 bytes", shortFile});
    for (const Case& c : refused) {
        // The reader is opened directly, not through the facade, to show that Open itself refuses
        // the file and with which code.
        OpenReader r(c.file);
        EXPECT_EQ(r.opened, kOvkBFailed) << c.what;
    }

    // The resolution resource and the attributes.
    b = SmallRgb();
    // Both resolutions are 16.16 fixed-point numbers followed by unit 1, pixels per inch. 200 /
    // 0.0254 is 7874.02 and 150 / 0.0254 is 5905.51; the expected 5905 shows that the fraction is
    // dropped, not rounded.
    b.Resource(1005, {0, 200, 0, 0, 0, 1, 0, 0, 0, 150, 0, 0, 0, 1, 0, 0});
    OpenReader r(b.Bytes());
    ASSERT_EQ(r.opened, 0);
    ASSERT_EQ(r.reader.LoadImage(0), 0);
    BITMAPINFOHEADER h = {};
    ASSERT_EQ(r.reader.GetBitmapInfoSize(), 40);
    ASSERT_EQ(r.reader.CopyBitmapInfo(&h), 0);
    EXPECT_EQ(h.biXPelsPerMeter, 7874);
    EXPECT_EQ(h.biYPelsPerMeter, 5905);
    // A negative height marks rows stored top row first.
    EXPECT_EQ(h.biHeight, -2);
    EXPECT_EQ(h.biBitCount, 32);
    EXPECT_EQ(r.reader.GetThumbnailSize(), 0) << "no thumbnail resource";
    EXPECT_EQ(r.reader.CopyThumbnail(&h), kOvkBFailed);
    int index = -1;
    EXPECT_TRUE(r.reader.IsImageLoaded(&index));
    EXPECT_EQ(index, 0);
    int w = 0, ht = 0;
    // The document has no layers, so index 0 is the last valid one. The next check shows that a
    // size other than the picture's own 3 × 2 is refused, not scaled to.
    EXPECT_EQ(r.reader.GetImageDimensions(&w, &ht, 1), kOvkBBadArgument);
    EXPECT_EQ(r.reader.SetOutputSize(1, 1), kOvkBBadArgument);
    OvkBGAttrValue v;
    ASSERT_EQ(r.reader.GetInfoText(2, &v), 0);
    EXPECT_EQ(v.GetLength(), 268);
    ASSERT_EQ(r.reader.SetExtensionIndex(1), 0);
    ASSERT_EQ(r.reader.GetAttribute(kOvkBGAttrFilterText, &v), 0);
    char text[64];
    ASSERT_EQ(v.GetString(text, sizeof text), 0);
    EXPECT_STREQ(text, "PhotoDeluxe Data [*.pdd]");
}

TEST(OvkBGIOR_PSD, LayersTransparencyAndBlending)
{
    using namespace ovkbg_psd_reader_test;
    // A layer is given as top, left, bottom, right, then its channels as a number with its bytes.
    // Channel -1 is transparency and 0, 1, 2 are red, green and blue; bottom and right lie just
    // outside the layer, so {1, 1, 2, 3} is one row of two pixels.
    PsdBuilder b = SmallRgb();
    // Layer 1: 2 × 1 at (1, 1) with a transparency channel; layer 2 of zero size.
    b.layers.push_back({1, 1, 2, 3, {{-1, {0, 255}}, {0, {200, 10}}, {1, {100, 20}}, {2, {50, 30}}}});
    b.layers.push_back({4, 4, 4, 9, {{0, {}}}});
    const std::vector<uint8_t> f = b.Bytes();
    Picture p;
    ASSERT_EQ(ReadImage(f, 1, &p), 0);
    // Without a blend colour the samples come through untouched: the first pixel keeps its colour
    // although its alpha is 0.
    EXPECT_EQ(p.rows.at(0), (std::vector<uint8_t>{50, 100, 200, 0, 30, 20, 10, 255}));
    // A layer of zero size: a transparent picture of the merged size.
    ASSERT_EQ(ReadImage(f, 2, &p), 0);
    EXPECT_EQ(p.Width(), 3);
    EXPECT_EQ(p.Rows(), 2);
    EXPECT_EQ(p.rows.at(1), std::vector<uint8_t>(12, 0));
    {
        OpenReader r(f);
        ASSERT_EQ(r.reader.LoadImage(2), 0);
        // The empty layer's left edge is 4 in the file, yet 0 is expected, matching the picture of
        // merged size that stands in for it.
        int x = -1, y = -1;
        r.reader.GetImagePosition(&x, &y);
        EXPECT_EQ(x, 0) << "no bounds";
    }
    // Blended over white: pure white where fully transparent; an opaque
    // pixel is bg + (((value - bg) * 255 + 128) >> 8), one level off its own.
    // The merged picture is never blended.
    OpenReader r(f);
    const unsigned char white[4] = {255, 255, 255, 0};
    ASSERT_EQ(r.reader.SetBlendColour(white), 0);
    ASSERT_EQ(r.reader.LoadImage(1), 0);
    uint8_t row[8];
    int done = 0;
    ASSERT_EQ(r.reader.ReadLines(1, &done, row), row);
    // For the second pixel's red, 255 + (((10 - 255) * 255 + 128) >> 8) is 255 - 244 = 11, because
    // the shift rounds downwards. Alpha is passed on as stored, even where the colour has been
    // replaced by white.
    EXPECT_EQ(std::vector<uint8_t>(row, row + 8), (std::vector<uint8_t>{255, 255, 255, 0, 31, 21, 11, 255}));
    ASSERT_EQ(r.reader.UnloadImage(), 0);
    ASSERT_EQ(r.reader.LoadImage(0), 0);
    ASSERT_EQ(r.reader.StartRead(), 0);
    // A null buffer asks for a pointer to the reader's own rows; above, the caller's buffer was
    // filled and returned.
    ASSERT_EQ(r.reader.ReadLines(1, &done, nullptr) != nullptr, true);
    EXPECT_EQ(done, 1);
}

TEST(OvkBGIOR_PSD, IndexedGreyAndCmykLayouts)
{
    using namespace ovkbg_psd_reader_test;
    // Indexed: a palette of 3 entries (red, green and blue runs).
    PsdBuilder b;
    b.mode = 2;
    b.channels = 1;
    // Entry 1 is made of bytes 1, 4 and 7, which are 20, 50 and 80. The picture stays at 8 bits
    // and the colours are looked up through the palette in its header.
    b.colourMode = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    b.merged = {{0, 1, 2, 2, 1, 0}};
    Picture p;
    ASSERT_EQ(ReadImage(b.Bytes(), 0, &p), 0);
    EXPECT_EQ(p.Bits(), 8);
    EXPECT_EQ(bmp_test::RgbOf(p.info, p.rows),
              (std::vector<uint8_t>{10, 40, 70, 20, 50, 80, 30, 60, 90, 30, 60, 90, 20, 50, 80, 10, 40, 70}));
    // CMYK with a fifth channel in the merged picture: not used, opaque.
    PsdBuilder c;
    c.mode = 4;
    c.channels = 5;
    // The planes are cyan, magenta, yellow, black and one more, with 255 meaning no ink. The fifth
    // is all 0, so reading it as transparency would show up as alpha 0 in place of 255.
    c.merged = {{255, 0, 128, 255, 255, 255},
                {255, 255, 128, 0, 255, 255},
                {0, 255, 128, 255, 0, 255},
                {255, 255, 255, 255, 200, 100},
                {0, 0, 0, 0, 0, 0}};
    ASSERT_EQ(ReadImage(c.Bytes(), 0, &p), 0);
    EXPECT_EQ(p.rows.at(0), (std::vector<uint8_t>{0, 255, 255, 255, 255, 255, 0, 255, 128, 128, 128, 255}));
    EXPECT_EQ(p.rows.at(1), (std::vector<uint8_t>{255, 0, 255, 255, 0, 200, 200, 255, 100, 100, 100, 255}));
    int red, green, blue;
    // The plain sums are 100 + 100 - 255 = -55, held at 0, then 200 + 100 - 255 = 45 and 255 + 100
    // - 255 = 100.
    OvkBGCmykToRgb(100, 200, 255, 100, &red, &green, &blue);
    EXPECT_EQ(red, 0);
    EXPECT_EQ(green, 45);
    EXPECT_EQ(blue, 100);
}

TEST(OvkBGIOR_PSD, Thumbnail)
{
    using namespace ovkbg_psd_reader_test;
    if (!corvane_test::HostToolAvailable("cjpeg"))
        GTEST_SKIP() << "libjpeg-turbo's tools are not installed";
    corvane_test::TempFolder folder;
    std::string output;
    ASSERT_EQ(native_reader_test::RunIn(
                  folder, "convert -size 16x8 xc:red -depth 8 t.ppm && cjpeg -quality 95 t.ppm > t.jpg", &output),
              0)
        << output;
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("t.jpg"), &jpeg));
    std::vector<uint8_t> resource;
    Be32(resource, 1);  // format: JFIF
    // After the format come width, height, bytes per row (16 * 3 = 48), total size (48 * 8 = 384)
    // and compressed size. With the two 16-bit fields below, for bits per pixel and planes, the
    // JPEG starts at byte 28.
    for (unsigned v : {16u, 8u, 48u, 384u, static_cast<unsigned>(jpeg.size())})
        Be32(resource, v);
    Be16(resource, 24);
    Be16(resource, 1);
    resource.insert(resource.end(), jpeg.begin(), jpeg.end());
    PsdBuilder b = SmallRgb();
    b.Resource(1033, resource);
    OpenReader r(b.Bytes());
    ASSERT_EQ(r.opened, 0);
    // The size covers a 40-byte bitmap header and eight rows of 48 bytes, which need no padding.
    ASSERT_EQ(r.reader.GetThumbnailSize(), 40 + 48 * 8);
    std::vector<uint8_t> thumb(40 + 48 * 8);
    ASSERT_EQ(r.reader.CopyThumbnail(thumb.data()), 0);
    const BITMAPINFOHEADER* h = reinterpret_cast<const BITMAPINFOHEADER*>(thumb.data());
    EXPECT_EQ(h->biWidth, 16);
    EXPECT_EQ(h->biHeight, -8);
    EXPECT_EQ(h->biBitCount, 24);
    // Red decodes to blue, green, red = 0, 0, 254; the resource's colours
    // are swapped, so the first byte holds the red.
    EXPECT_GE(thumb[40], 250);
    EXPECT_LE(thumb[42], 3);

    // A compressed size beyond the file is refused before anything is read.
    std::vector<uint8_t> big = resource;
    // Byte 20 is the top byte of the compressed size, which becomes more than two thousand million
    // while staying positive as a signed number. The document must still open; just its thumbnail
    // is reported as absent.
    big[4 + 16] = 0x7F;
    PsdBuilder c = SmallRgb();
    c.Resource(1033, big);
    OpenReader s(c.Bytes());
    ASSERT_EQ(s.opened, 0);
    EXPECT_EQ(s.reader.GetThumbnailSize(), 0);
}

TEST(OvkBGIOR_PSD, HostileLayersAndCounts)
{
    using namespace ovkbg_psd_reader_test;
    Picture p;
    // Layer bounds far larger than the file.
    PsdBuilder b = SmallRgb();
    // Both sides are positive as signed 32-bit numbers, but their product does not fit in 32 bits,
    // so a size computed that narrowly could look small.
    b.layers.push_back({0, 0, 0x7FFFFFF0, 0x7FFFFFF0, {{0, {1, 2}}}});
    EXPECT_NE(ReadImage(b.Bytes(), 1, &p), 0);
    // A raw channel too short for its layer's bounds.
    b = SmallRgb();
    // Four pixels need four bytes per channel; red has two, while green and blue are complete.
    b.layers.push_back({0, 0, 2, 2, {{0, {1, 2}}, {1, {1, 2, 3, 4}}, {2, {1, 2, 3, 4}}}});
    EXPECT_NE(ReadImage(b.Bytes(), 1, &p), 0);
    // RLE counts beyond the channel's data; then the same row counted right.
    b = SmallRgb();
    // The final 1 selects RLE, where a 16-bit byte count per row precedes the packed data. Red
    // claims 0x01F4 = 500 bytes but has 3. In the data, 0x01 copies the next two bytes and 0xFF
    // repeats the next byte twice.
    b.layers.push_back({0, 0, 1, 2, {{0, {0x01, 0xF4, 0x01, 7, 9}}, {1, {0, 3, 0x01, 7, 9}}, {2, {0, 2, 0xFF, 4}}}, 1});
    EXPECT_NE(ReadImage(b.Bytes(), 1, &p), 0);
    b.layers.back().channels[0].second[0] = 0;
    b.layers.back().channels[0].second[1] = 3;
    ASSERT_EQ(ReadImage(b.Bytes(), 1, &p), 0);
    EXPECT_EQ(p.rows.at(0), (std::vector<uint8_t>{4, 7, 7, 255, 4, 9, 9, 255}));
    // Raw data of no bytes for 2 pixels.
    b = SmallRgb();
    b.layers.push_back({0, 0, 1, 2, {{0, {}}}});
    EXPECT_NE(ReadImage(b.Bytes(), 1, &p), 0);
    // Merged RLE whose counts run past the file.
    PsdBuilder m = SmallRgb();
    std::vector<uint8_t> g = m.Bytes();
    // The header is followed by three empty sections, each just a 4-byte length, so the merged
    // picture's 16-bit compression code is at byte 38. The assertion below checks that its low
    // byte is 0, raw, before it is changed.
    const size_t mergedAt = 26 + 4 + 4 + 4;
    ASSERT_EQ(g[mergedAt + 1], 0);
    g[mergedAt + 1] = 1;  // RLE: the planes now read as counts
    EXPECT_NE(ReadImage(g, 0, &p), 0);
}

// Open must fail, and so must reading the merged picture or the first layer through the facade.
// The single-channel document at the end guards against a check that refuses too much.
TEST(OvkBGIOR_PSD, ADocumentOfNoChannelIsRefused)
{
    using namespace ovkbg_psd_reader_test;
    // Grey and indexed documents (which need no channel count of their own)
    // whose header says 0 channels, with and without a layer: no image of
    // them opens.
    for (int mode : {1, 2}) {
        for (bool layered : {true, false}) {
            SCOPED_TRACE(std::to_string(mode) + (layered ? " layered" : ""));
            PsdBuilder b;
            b.channels = 0;
            b.mode = mode;
            // An indexed document gets a full palette of 256 * 3 bytes, so that a missing palette
            // is not what gets it refused.
            if (mode == 2)
                b.colourMode.assign(768, 9);
            if (layered)
                b.layers.push_back({0, 0, 2, 3, {{0, {1, 2, 3, 4, 5, 6}}}});
            OpenReader r(b.Bytes());
            EXPECT_NE(r.opened, 0);
            Picture p;
            for (int index : {0, 1})
                EXPECT_NE(ReadImage(b.Bytes(), index, &p), 0) << index;
        }
    }
    Picture p;
    EXPECT_NE(ReadImage(hostile_files::PsdWithoutChannels(), 0, &p), 0);
    // One channel is enough for a grey document.
    PsdBuilder one;
    one.channels = 1;
    one.mode = 1;
    one.merged = {{1, 2, 3, 4, 5, 6}};
    ASSERT_EQ(ReadImage(one.Bytes(), 0, &p), 0);
    EXPECT_EQ(p.rows.size(), 2u);
}

// Damaged copies of valid documents are read at index 0 and index 1, so both the merged picture
// and the layer path are exercised. Without ImageMagick the test still runs, on the built document
// alone.
TEST(OvkBGIOR_PSD, MutatedDocumentsGiveErrorsNotCrashes)
{
    std::vector<std::vector<uint8_t>> good;
    PsdBuilder b = ovkbg_psd_reader_test::SmallRgb();
    b.layers.push_back({1, 1, 2, 3, {{-1, {0, 255}}, {0, {200, 10}}, {1, {100, 20}}, {2, {50, 30}}}});
    b.layers.push_back({0, 0, 2, 3, {{0, {1, 2, 3, 4, 5, 6}}, {1, {1, 2, 3, 4, 5, 6}}, {2, {6, 5, 4, 3, 2, 1}}}});
    b.Resource(1005, {0, 200, 0, 0, 0, 1, 0, 0, 0, 150, 0, 0, 0, 1, 0, 0});
    good.push_back(b.Bytes());
    if (corvane_test::HostToolAvailable("convert")) {
        corvane_test::TempFolder folder;
        const std::string script =
            "convert -size 12x7 xc:red \\( -size 5x3 xc:blue -alpha set -repage +2+1 \\) -depth 8 -compress RLE a.psd "
            "&& "
            "convert -size 9x5 gradient:white-black -depth 8 -colorspace CMYK -compress RLE c.psd";
        std::string output;
        ASSERT_EQ(native_reader_test::RunIn(folder, script, &output), 0) << output;
        for (const char* n : {"a.psd", "c.psd"}) {
            std::vector<uint8_t> f;
            ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File(n), &f));
            good.push_back(f);
        }
    }
    int read = 0;
    for (const auto& f : good)
        for (int index : {0, 1})
            read += native_reader_test::ReadMutations(f, 0, native_reader_test::Maker<OvkBGIOR_PSD>(), 100, 700, index);
    // A total of 0 would mean that the damaged copies never got as far as a picture, and the test
    // would say little about decoding.
    EXPECT_GT(read, 0);
}
