// Edit-parameter files written and read back through real files: the chain
// and trailer layout, the stored pictures (judged by djpeg), damaged trailers
// and chains, and a fixed-seed corpus of damaged files.
#include "OvkETalvornEditFile.h"

#include "../EngineTestSupport.h"
#include "ParamsTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string.h>

using corvane_test::ReadWholeFile;
using corvane_test::TempFolder;
using corvane_test::WriteWholeFile;
using params_test::Stream;

namespace {
namespace ovke_talvorn_edit_file_test {

// Reads four bytes with the highest first, the byte order of the chain and trailer fields. Each
// byte is widened to unsigned before the shift, so a top byte of 0x80 or more never lands in the
// sign bit of an int. The caller makes sure that at + 3 lies inside f.
uint32_t Big(const std::vector<uint8_t>& f, size_t at)
{
    return static_cast<uint32_t>(f[at]) << 24 | static_cast<uint32_t>(f[at + 1]) << 16 |
           static_cast<uint32_t>(f[at + 2]) << 8 | f[at + 3];
}

// The inverse of Big: i = 0 shifts by 24 and stores the top byte first. It overwrites four
// existing bytes and leaves the size of f alone, so offsets computed earlier stay valid.
void PutBig(std::vector<uint8_t>* f, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        (*f)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// An entry starts with its next offset (4 bytes) and size (4 bytes), so the name begins at 8. It
// fills 14 bytes padded with spaces and has no terminator inside them, hence the explicit length;
// comparisons include the padding.
std::string Name14(const std::vector<uint8_t>& f, size_t entry)
{
    return std::string(reinterpret_cast<const char*>(&f[entry + 8]), 14);
}

// Channel 0 follows x and channel 1 follows y, so the picture has detail in both directions. The
// division by w keeps the values below 255: with w = 64 the last column gets 63 * 255 / 64 = 251.
engine_test::Picture Gradient(int w, int h)
{
    engine_test::Picture p;
    p.rect = OvkZRect(0, 0, w, h);
    p.pixelSize = 4;
    p.bytes.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = &p.bytes[(static_cast<size_t>(y) * w + x) * 4];
            q[0] = static_cast<uint8_t>(x * 255 / w);
            q[1] = static_cast<uint8_t>(y * 255 / h);
            q[2] = 128;
            q[3] = 0;
        }
    return p;
}

// Owns one buffer and frees it at the end of the scope, also when an ASSERT leaves the test early.
// A null pointer is accepted. Do not copy a holder, as both copies would free the same buffer.
struct BufferHolder {
    explicit BufferHolder(OvkZTccb* buffer) : b(buffer) { }
    ~BufferHolder()
    {
        if (b != nullptr)
            OvkEFreeBuffer(b);
    }
    OvkZTccb* b;
};

// Gives each test a folder of its own and three parameter sets that differ from their defaults, so
// a read that leaves its target at the defaults cannot pass for a round trip.
class EditFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reduction is left at its default of 1 on purpose: the damaged-trailer test tells a
        // loaded develop set from an untouched one by that value.
        develop.SetExposure(1, 0.7);
        develop.SetWhiteBalanceTemperature(5000.0, 1);
        filter.SetResize(1, 1280);
        filter.SetTrimming(1, OvkZRect(1, 2, 30, 40));
        const unsigned char one = 1;
        setting.SetTextApply(&one);
        setting.SetFontFace("Tahoma");
    }
    std::string PathOf(const char* name) const { return folder.Path() + "\\" + name; }

    TempFolder folder;
    OvkETalvornDevelopParameter develop;
    OvkETalvornFilterParameter filter;
    OvkETalvornAppSettingParam setting;
};

TEST_F(EditFile, FiveEntriesAfterAPictureCopy)
{
    // The bytes step by 7 modulo 256, so neighbours differ and the pattern repeats only after 256
    // bytes; a copy shifted by a few bytes would not compare equal.
    std::vector<uint8_t> source(1000);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i * 7);
    const std::string src = PathOf("src.trf"), tef = PathOf("a.tef");
    ASSERT_TRUE(WriteWholeFile(src, source));
    BufferHolder preview(engine_test::MakeBuffer(Gradient(64, 48)));
    BufferHolder thumb(engine_test::MakeBuffer(Gradient(16, 12)));
    ASSERT_NE(preview.b, nullptr);
    ASSERT_NE(thumb.b, nullptr);
    // The source path puts a byte copy of that file at the front, and the entries follow it. With
    // all five parts given, the chain has its full length.
    ASSERT_EQ(OvkETalvornEditFile::Write(tef.c_str(), &develop, &filter, &setting, src.c_str(), preview.b, thumb.b),
              kOvkOk);
    // The name with .tmp added must be gone after a successful write.
    EXPECT_FALSE(corvane_test::PathExists(tef + ".tmp"));

    std::vector<uint8_t> f;
    ASSERT_TRUE(ReadWholeFile(tef, &f));
    // Makes sure that the copy and the 256-byte trailer both fit before offsets into them are
    // used.
    ASSERT_GT(f.size(), 1000u + 256u);
    EXPECT_TRUE(std::equal(source.begin(), source.end(), f.begin()));
    const size_t t = f.size() - 256;
    // The signature holds a zero byte in the middle, so it is compared as 16 raw bytes; a string
    // comparison would stop after "File".
    EXPECT_EQ(0, memcmp(&f[t], "R-Linkage File\0\x1A", 16));
    EXPECT_EQ(f[t + 16], 'M');
    EXPECT_EQ(f[t + 17], 'M');
    // The trailer fields: offset 20 holds 0, offset 24 the position of the picture copy, and
    // offset 28 the position of the first entry, here right behind the 1000 copied bytes.
    EXPECT_EQ(Big(f, t + 20), 0u);
    EXPECT_EQ(Big(f, t + 24), 0u);
    EXPECT_EQ(Big(f, t + 28), 1000u);
    // The order in the file, thumbnail before preview, is the reverse of the order in which Write
    // takes the two buffers. The names are compared byte by byte, so their spelling belongs to the
    // format.
    const char* names[5] = {"JpegThumbnail ", "JpegSXGA      ", "ParamDecelop  ", "ParamFilter   ", "ParamSetting  "};
    uint32_t at = 1000, thumbSize = 0;
    for (int i = 0; i < 5; ++i) {
        // Keeps the walk inside the file: a chain that ended too early would give 0xFFFFFFFF here
        // and stop the test before f is indexed with it.
        ASSERT_LT(at, t);
        EXPECT_EQ(Name14(f, at), names[i]);
        EXPECT_EQ(f[at + 22], 0x00);
        EXPECT_EQ(f[at + 23], 0x1A);
        // The size counts the 40-byte header as well as the data, so the develop entry of 92 data
        // bytes says 132.
        const uint32_t size = Big(f, at + 4);
        if (i == 0)
            thumbSize = size;
        if (i == 2) {
            EXPECT_EQ(size, 40u + 92u);
        }
        if (i == 3) {
            EXPECT_EQ(size, 40u + 888u);
        }
        // Entries lie back to back, so each link equals the entry's own start plus its size; the
        // last one carries 0xFFFFFFFF as the end mark.
        const uint32_t next = Big(f, at);
        if (i < 4)
            EXPECT_EQ(next, at + size);
        else
            EXPECT_EQ(next, 0xFFFFFFFFu);
        at = next;
    }

    OvkETalvornDevelopParameter d;
    OvkETalvornFilterParameter fi;
    OvkETalvornAppSettingParam s;
    EXPECT_EQ(OvkETalvornEditFile::ReadDevelop(tef.c_str(), &d), kOvkOk);
    EXPECT_EQ(OvkETalvornEditFile::ReadFilter(tef.c_str(), &fi), kOvkOk);
    EXPECT_EQ(OvkETalvornEditFile::ReadSetting(tef.c_str(), &s), kOvkOk);
    // Sets are compared through their streams, which covers the stored fields at once. The
    // noise-cut switch is not part of the develop stream and so is not checked here.
    EXPECT_EQ(Stream(d), Stream(develop));
    EXPECT_EQ(Stream(fi), Stream(filter));
    EXPECT_EQ(Stream(s), Stream(setting));

    // The target starts as an empty 4-byte-per-pixel buffer; the read gives it the picture's
    // rectangle. Pixels are not compared, since JPEG is lossy.
    BufferHolder back(OvkEGetDefaultSection()->CreateTccb(4, nullptr, 0));
    ASSERT_EQ(OvkETalvornEditFile::ReadThumbnail(tef.c_str(), back.b), kOvkOk);
    EXPECT_EQ(back.b->GetRect(), OvkZRect(0, 0, 16, 12));
    BufferHolder big(OvkEGetDefaultSection()->CreateTccb(4, nullptr, 0));
    ASSERT_EQ(OvkETalvornEditFile::ReadPreview(tef.c_str(), big.b), kOvkOk);
    EXPECT_EQ(big.b->GetRect(), OvkZRect(0, 0, 64, 48));

    // The stored thumbnail, cut out of the file, is a JPEG that djpeg decodes.
    const std::vector<uint8_t> jpeg(f.begin() + 1040, f.begin() + 1000 + thumbSize);
    const std::string jpg = PathOf("thumb.jpg");
    ASSERT_TRUE(WriteWholeFile(jpg, jpeg));
    std::string out;
    // Without djpeg on the host this part is skipped. P6 is the mark of a binary colour PPM, so
    // seeing it means that djpeg got a colour picture out of the bytes; a grey one would give P5.
    if (corvane_test::HostToolAvailable("djpeg")) {
        EXPECT_EQ(corvane_test::RunHostCommand("djpeg -pnm '" + corvane_test::UnixPath(jpg) + "' | head -c 2", &out),
                  0);
        EXPECT_EQ(out.substr(0, 2), "P6");
    }
}

TEST_F(EditFile, ParametersOnly)
{
    const std::string tsf = PathOf("b.tsf");
    // Null source and null buffers leave out the copy and both picture entries, so the chain
    // starts at offset 0 and the trailer marks the missing copy with 0xFFFFFFFF.
    ASSERT_EQ(OvkETalvornEditFile::Write(tsf.c_str(), &develop, &filter, &setting, nullptr, nullptr, nullptr), kOvkOk);
    std::vector<uint8_t> f;
    ASSERT_TRUE(ReadWholeFile(tsf, &f));
    const size_t t = f.size() - 256;
    EXPECT_EQ(Big(f, t + 24), 0xFFFFFFFFu);
    EXPECT_EQ(Big(f, t + 28), 0u);
    EXPECT_EQ(Name14(f, 0), "ParamDecelop  ");
    // Three headers, the data of three sets and the trailer account for the whole file: there is
    // no padding between entries.
    EXPECT_EQ(f.size(), 3 * 40 + 92 + 888 + Stream(setting).size() + 256);

    BufferHolder b(OvkEGetDefaultSection()->CreateTccb(4, nullptr, 0));
    // A name that the chain does not hold gives -1.
    EXPECT_EQ(OvkETalvornEditFile::ReadPreview(tsf.c_str(), b.b), -1);
    EXPECT_EQ(OvkETalvornEditFile::ReadThumbnail(tsf.c_str(), b.b), -1);
    OvkZStorageFile file(tsf.c_str());
    ASSERT_EQ(file.Open(kOvkFileRead), kOvkOk);
    OvkETalvornEditEntryPos pos;
    EXPECT_EQ(OvkETalvornEditFile::FindEntry(&file, OvkETalvornEditFile::kPreviewName, &pos), -1);
    EXPECT_EQ(OvkETalvornEditFile::FindEntry(&file, OvkETalvornEditFile::kFilterName, &pos), kOvkOk);
    // The position is that of the entry's header, not of its data: the filter entry begins after
    // the develop entry at 40 + 92 = 132, and its size of 928 includes the header again.
    EXPECT_EQ(pos.offset, 40u + 92u);
    EXPECT_EQ(pos.size, 40u + 888u);
    (void)file.Close();
}

TEST_F(EditFile, DamagedTrailersAndChainsAreRefusedAndLeaveTargetsAlone)
{
    const std::string good = PathOf("c.tsf"), bad = PathOf("bad.tsf");
    ASSERT_EQ(OvkETalvornEditFile::Write(good.c_str(), &develop, &filter, &setting, nullptr, nullptr, nullptr), kOvkOk);
    std::vector<uint8_t> f;
    ASSERT_TRUE(ReadWholeFile(good, &f));
    const size_t t = f.size() - 256;
    // Offsets of the filter and setting entries: 132 and 132 + 928 = 1060. The develop entry is at
    // 0.
    const uint32_t second = 40 + 92, third = second + 40 + 888;
    // Which of develop, filter and setting are still found after the change.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        // True replaces the single byte at the offset; false writes value as a four-byte field
        // through PutBig.
        bool byte;
        // An entry in front of the damaged spot is still found, while those reached only through
        // it are not. A filter entry that links to itself, for example, is found but hides the
        // setting entry; a bad trailer hides all three.
        bool develop, filter, setting;
    } cases[] = {
        {"signature byte", t + 3, 'X', true, false, false, false},
        {"byte order", t + 16, 'I', true, false, false, false},
        {"one at offset 20", t + 20, 1, false, false, false, false},
        {"loop from the last entry back to the first", third, 0, false, true, true, true},
        {"loop onto itself", second, second, false, true, true, false},
        {"entry below its header", second + 4, 39, false, true, false, false},
        {"entry reaching into the trailer", third + 4, 0x7FFFFFFF, false, true, true, false},
        {"first entry past the end", t + 28, 0x80000000u, false, false, false, false},
        {"first entry inside the trailer", t + 28, static_cast<uint32_t>(t + 8), false, false, false, false},
    };
    for (const Case& c : cases) {
        // Starts from the good file again, so each case carries exactly one change.
        std::vector<uint8_t> g = f;
        if (c.byte)
            g[c.at] = static_cast<uint8_t>(c.value);
        else
            PutBig(&g, c.at, c.value);
        ASSERT_TRUE(WriteWholeFile(bad, g));
        OvkETalvornDevelopParameter d;
        // The file holds reduction 1, which is also the default, so 3 serves as the marker: 1
        // afterwards means that the set was loaded, 3 that a refused read left it alone.
        d.SetReduction(3);
        OvkETalvornFilterParameter fi;
        OvkETalvornAppSettingParam s;
        const auto start = std::chrono::steady_clock::now();
        // A chain that does not hold the name ends, loops included.
        BufferHolder b(OvkEGetDefaultSection()->CreateTccb(4, nullptr, 0));
        // No thumbnail was written, so this search has to go through the whole reachable chain,
        // which makes it the one that meets both loops.
        EXPECT_EQ(OvkETalvornEditFile::ReadThumbnail(bad.c_str(), b.b), -1) << c.what;
        const OvkZResult rd = OvkETalvornEditFile::ReadDevelop(bad.c_str(), &d);
        const OvkZResult rf = OvkETalvornEditFile::ReadFilter(bad.c_str(), &fi);
        const OvkZResult rs = OvkETalvornEditFile::ReadSetting(bad.c_str(), &s);
        // Bounds all four reads together. It catches slow walks; one that never ended would not
        // get this far.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
        EXPECT_EQ(rd == kOvkOk, c.develop) << c.what;
        EXPECT_EQ(rf == kOvkOk, c.filter) << c.what;
        EXPECT_EQ(rs == kOvkOk, c.setting) << c.what;
        if (!c.develop || !c.filter || !c.setting) {
            EXPECT_TRUE(rd == -1 || rf == -1 || rs == -1) << c.what;
        }
        int reduction = 0;
        d.GetReduction(&reduction);
        EXPECT_EQ(reduction, c.develop ? 1 : 3) << c.what;
        if (!c.filter) {
            EXPECT_EQ(Stream(fi), Stream(OvkETalvornFilterParameter())) << c.what;
        }
        if (!c.setting) {
            EXPECT_EQ(Stream(s), Stream(OvkETalvornAppSettingParam())) << c.what;
        }
    }
}

TEST_F(EditFile, CorpusOfDamagedFilesAnswersQuicklyAndKeepsTargets)
{
    const std::string good = PathOf("d.tsf"), bad = PathOf("m.tsf");
    // A text line gives the setting entry a string list with content, so damage can also hit a
    // string and its count.
    OvkZStringList lines;
    lines.AddTail("caption");
    setting.SetTextLines(lines);
    ASSERT_EQ(OvkETalvornEditFile::Write(good.c_str(), &develop, &filter, &setting, nullptr, nullptr, nullptr), kOvkOk);
    std::vector<uint8_t> f;
    ASSERT_TRUE(ReadWholeFile(good, &f));
    // The seed is fixed, so each run meets the same damaged files and a failure can be repeated.
    std::vector<std::vector<uint8_t>> corpus = corvane_test::MakeMutationCorpus(f, 40, 160, 4646u);
    // Huge counts in the setting stream and the trailer in the other byte order.
    const size_t settingData = 2 * 40 + 92 + 888 + 40;  // the setting entry's data
    for (uint32_t v : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x10000000u}) {
        // The count at offset 26 of the setting data is the number of master-curve points, stored
        // lowest byte first, unlike the chain fields. A point takes 8 bytes, so 0x10000000 points
        // would need 2^31 bytes, one more than a signed 32-bit size can express.
        std::vector<uint8_t> g = f;
        for (int i = 0; i < 4; ++i)
            g[settingData + 26 + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        corpus.push_back(g);
    }
    {
        std::vector<uint8_t> g = f;
        g[f.size() - 256 + 16] = 'I';
        g[f.size() - 256 + 17] = 'I';
        corpus.push_back(g);
    }
    const OvkETalvornDevelopParameter d0;
    const OvkETalvornFilterParameter f0;
    const OvkETalvornAppSettingParam s0;
    int refused = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const std::vector<uint8_t>& g : corpus) {
        ASSERT_TRUE(WriteWholeFile(bad, g));
        OvkETalvornDevelopParameter d;
        OvkETalvornFilterParameter fi;
        OvkETalvornAppSettingParam s;
        const OvkZResult rd = OvkETalvornEditFile::ReadDevelop(bad.c_str(), &d);
        const OvkZResult rf = OvkETalvornEditFile::ReadFilter(bad.c_str(), &fi);
        const OvkZResult rs = OvkETalvornEditFile::ReadSetting(bad.c_str(), &s);
        // Read on a parameter set keeps the fields it got before a stream broke off. The
        // file-level read is stricter: on any failure the caller's set must look as if nothing had
        // been read.
        if (rd != kOvkOk) {
            EXPECT_EQ(Stream(d), Stream(d0));
        }
        if (rf != kOvkOk) {
            EXPECT_EQ(Stream(fi), Stream(f0));
        }
        if (rs != kOvkOk) {
            EXPECT_EQ(Stream(s), Stream(s0));
        }
        // Counts refused develop reads only. The check after the loop needs at least one, as
        // otherwise the comparisons for refused reads might never have run.
        refused += rd != kOvkOk;
    }
    EXPECT_GT(refused, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST_F(EditFile, AMissingSourceGivesNoCopyAndAFailedWriteKeepsTheOldFile)
{
    const std::string tsf = PathOf("e.tsf");
    // A source that does not exist is no error: the write succeeds and the trailer says that there
    // is no copy. Null sets get no entry, which leaves one header, 92 data bytes and the trailer.
    ASSERT_EQ(OvkETalvornEditFile::Write(tsf.c_str(), &develop, nullptr, nullptr, PathOf("none.trf").c_str(), nullptr,
                                         nullptr),
              kOvkOk);
    std::vector<uint8_t> f;
    ASSERT_TRUE(ReadWholeFile(tsf, &f));
    EXPECT_EQ(Big(f, f.size() - 256 + 24), 0xFFFFFFFFu);
    EXPECT_EQ(f.size(), 40u + 92u + 256u);
    // A path in a missing folder fails and leaves nothing behind.
    EXPECT_NE(OvkETalvornEditFile::Write(PathOf("no\\such\\x.tsf").c_str(), &develop, nullptr, nullptr, nullptr,
                                         nullptr, nullptr),
              kOvkOk);
}

TEST_F(EditFile, DamagedStoredPicturesLeaveTheCallersBuffer)
{
    const std::string good = PathOf("p.tef"), bad = PathOf("pd.tef");
    BufferHolder preview(engine_test::MakeBuffer(Gradient(64, 48)));
    BufferHolder thumb(engine_test::MakeBuffer(Gradient(16, 12)));
    ASSERT_EQ(OvkETalvornEditFile::Write(good.c_str(), nullptr, nullptr, nullptr, nullptr, preview.b, thumb.b), kOvkOk);
    std::vector<uint8_t> f;
    ASSERT_TRUE(ReadWholeFile(good, &f));
    // The thumbnail entry is first (at 0), the preview second.
    const uint32_t second = Big(f, 0);
    const uint32_t previewSize = Big(f, second + 4);
    // Leaves more than 160 data bytes, enough for the cuts below to fall well apart.
    ASSERT_GT(previewSize, 200u);
    const size_t data = second + 40, end = second + previewSize;

    // What the caller's buffer holds before: a picture of its own.
    const engine_test::Picture mine = engine_test::PatternPicture(OvkZRect(0, 0, 70, 50));
    std::vector<std::vector<uint8_t>> damaged;
    // Cuts at about 33, 53, 73 and 93 percent of the data; with 600 bytes these are 200, 320, 440
    // and 560. Each cut gives two damaged files.
    for (size_t cut = data + (end - data) / 3; cut + 2 < end; cut += (end - data) / 5) {
        std::vector<uint8_t> g = f;
        // The scan stops early at a marker that cannot stand there.
        g[cut] = 0xFF;
        g[cut + 1] = 0xC0;
        damaged.push_back(g);
        // Goes back to the good bytes, so the second kind of damage, 0xFF up to the entry's end,
        // does not also carry the marker.
        g = f;
        std::fill(g.begin() + static_cast<std::ptrdiff_t>(cut), g.begin() + static_cast<std::ptrdiff_t>(end), 0xFF);
        damaged.push_back(g);
    }
    for (const std::vector<uint8_t>& g : corvane_test::MakeMutationCorpus(f, 12, 24, 4647u))
        damaged.push_back(g);
    int refused = 0;
    for (const std::vector<uint8_t>& g : damaged) {
        ASSERT_TRUE(WriteWholeFile(bad, g));
        for (bool thumbnail : {false, true}) {
            // A fresh target for each read, so pixels from an earlier successful read cannot enter
            // the comparison. Its 70 x 50 picture has the size of neither stored picture.
            BufferHolder target(engine_test::MakeBuffer(mine));
            ASSERT_NE(target.b, nullptr);
            const OvkZResult r = thumbnail ? OvkETalvornEditFile::ReadThumbnail(bad.c_str(), target.b)
                                           : OvkETalvornEditFile::ReadPreview(bad.c_str(), target.b);
            EXPECT_TRUE(r == kOvkOk || r == -1) << r;
            // Damage may miss the picture being read or still decode, so success is allowed and
            // its pixels are not judged.
            if (r == kOvkOk)
                continue;
            ++refused;
            // Takes over the rectangle and the byte count of mine; ReadRect then overwrites the
            // bytes with what the target holds.
            engine_test::Picture back = mine;
            OvkZArraySize size;
            size.width = back.Width();
            size.height = back.Height();
            ASSERT_EQ(target.b->ReadRect(back.rect, back.rect, back.bytes.data(), size), kOvkOk);
            EXPECT_EQ(back.bytes, mine.bytes);
        }
    }
    EXPECT_GT(refused, 0);

    // A good file still fills the caller's buffer.
    BufferHolder target(engine_test::MakeBuffer(mine));
    // The counterpart to the refusals: without it, a reader that never touched its target would
    // pass the pixel checks above.
    ASSERT_EQ(OvkETalvornEditFile::ReadPreview(good.c_str(), target.b), kOvkOk);
    engine_test::Picture back = mine;
    OvkZArraySize size;
    size.width = back.Width();
    size.height = back.Height();
    ASSERT_EQ(target.b->ReadRect(back.rect, back.rect, back.bytes.data(), size), kOvkOk);
    EXPECT_NE(back.bytes, mine.bytes);
}

}  // namespace ovke_talvorn_edit_file_test
}  // namespace
