/*
 * Checks the parsing and writing of Photoshop image resources, the unpacking of rows and the
 * reading of whole files. Resource and PsdFile build the input bytes, and OvkZStorageMemBrowse
 * presents them as a stream. A file is first opened with Read, which takes in the header and
 * resources; ReadRow then gets the same stream again and fetches one row of one plane. The row
 * comes back as a new array that the caller frees with delete[]. The last two tests use fixture
 * files and are skipped when these are not available.
 */
#include "OvkZPSFile.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <vector>

#include "MetadataTestSupport.h"
#include "OvkZStorage.h"

namespace {
namespace ovkzps_file_test {

// Lays out one resource: signature, 16-bit id, name with a leading count byte, 32-bit data size,
// data. Numbers are big-endian. The name's count is a single byte, so a name may have at most 255
// characters.
std::vector<uint8_t> Resource(uint16_t id, const std::string& name, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> b = {
        '8', 'B', 'I', 'M', static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), static_cast<uint8_t>(name.size())};
    for (char c : name)
        b.push_back(static_cast<uint8_t>(c));
    // The signature and id take 6 bytes, so an odd total means an odd name field. For "ab" the
    // total is 6 + 1 + 2 = 9 and one zero is added; an empty name gives 7 and also gets one.
    if (b.size() & 1)
        b.push_back(0);
    for (int i = 3; i >= 0; --i)
        b.push_back(static_cast<uint8_t>(data.size() >> (8 * i)));
    b.insert(b.end(), data.begin(), data.end());
    // The size field written above keeps the count without this pad byte, so a reader has to round
    // up by itself to find the next resource.
    if (data.size() & 1)
        b.push_back(0);
    return b;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(OvkZPSImageResource, NameFieldsAndPadding)
{
    struct Case {
        std::string name;
        size_t dataSize;
        int size;
    };
    // The sum is signature, id, name field, size field, data and pad. An empty name still takes 2
    // bytes, so 3 bytes of data give 4 + 2 + 2 + 4 + 3 + 1 = 16, the same as 4 bytes of data
    // without a pad.
    const Case kCases[] = {{"ab", 3, 4 + 2 + 4 + 4 + 3 + 1}, {"", 3, 16}, {"", 4, 16}, {"abc", 0, 14}, {"", 5, 18}};
    for (const Case& c : kCases) {
        const std::vector<uint8_t> bytes = Resource(1000, c.name, std::vector<uint8_t>(c.dataSize, 7));
        ASSERT_EQ(static_cast<int>(bytes.size()), c.size) << c.name << c.dataSize;
        OvkZPSImageResourceElem elem;
        EXPECT_EQ(elem.ReadFrom(bytes.data(), static_cast<int>(bytes.size())), c.size);
        EXPECT_EQ(elem.GetId(), 1000);
        EXPECT_STREQ(elem.GetName(), c.name.c_str());
        EXPECT_EQ(elem.GetLength(), static_cast<int>(c.dataSize));
        EXPECT_EQ(elem.GetSize(), c.size);
        std::vector<uint8_t> out(static_cast<size_t>(c.size));
        // This WriteTo answers kOvkOk, while the one of OvkZIptcElem answers the number of bytes
        // written.
        ASSERT_EQ(elem.WriteTo(out.data(), c.size), kOvkOk);
        EXPECT_EQ(out, bytes);
        EXPECT_EQ(elem.WriteTo(out.data(), c.size - 1), -1);
    }
}

TEST(OvkZPSImageResource, ResourcesThatDoNotFit)
{
    const std::vector<uint8_t> good = Resource(1005, "", {1, 2, 3, 4});
    std::vector<uint8_t> hugeData = Resource(1005, "", {1, 2});
    // With an empty name the size field starts at 4 + 2 + 2 = 8, so this is its top byte. Read as
    // a signed 32-bit number the size is negative.
    hugeData[8] = 0xFF;  // data size 0xFF000002
    std::vector<uint8_t> longName = Resource(1005, "", {});
    // Offset 6 is the count byte of the name, and the whole resource is only 12 bytes long.
    longName[6] = 200;  // a name longer than the bytes
    // The explicit length of 4 is needed: built from the literal alone, the string would end at
    // the zero byte and hold just "a".
    std::vector<uint8_t> zeroInName = Resource(1005, std::string("a\0bc", 4), {9, 9});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        OvkZResult result;
        int count;
    };
    // The rule is the one of the IPTC records: a block with bytes but no readable first resource
    // gives -1, while damage after a good resource drops only the rest. Cutting 3 bytes off the
    // last one leaves 1 of its 4 data bytes.
    const Case kCases[] = {
        {"empty", {}, kOvkOk, 0},
        {"six bytes", {'8', 'B', 'I', 'M', 0, 1}, -1, 0},
        {"wrong signature", Concat({{'8', 'B', 'I', 'X'}, std::vector<uint8_t>(good.begin() + 4, good.end())}), -1, 0},
        {"good then huge data", Concat({good, hugeData}), kOvkOk, 1},
        {"name past the end", longName, -1, 0},
        {"good then cut", Concat({good, std::vector<uint8_t>(good.begin(), good.end() - 3)}), kOvkOk, 1},
        {"zero inside the name", Concat({zeroInName, good}), kOvkOk, 2},
    };
    for (const Case& c : kCases) {
        OvkZPSImageResource resources;
        EXPECT_EQ(resources.Parse(c.bytes.data(), static_cast<int>(c.bytes.size())), c.result) << c.what;
        EXPECT_EQ(resources.GetNumContainers(), c.count) << c.what;
    }
    // The name stops at its zero byte, but the field keeps its counted size.
    OvkZPSImageResource resources;
    const std::vector<uint8_t> both = Concat({zeroInName, good});
    ASSERT_EQ(resources.Parse(both.data(), static_cast<int>(both.size())), kOvkOk);
    EXPECT_STREQ(resources.GetResource(0)->GetName(), "a");
    EXPECT_EQ(resources.GetResource(0)->GetLength(), 2);
    // The name field is 1 + 4 + 1 pad = 6 bytes. Stepping by the visible name "a" would take 2 and
    // miss both the size field and this second resource.
    EXPECT_EQ(resources.GetResource(1)->GetLength(), 4);
}

TEST(OvkZPSImageResource, IptcAndApp13)
{
    const std::vector<uint8_t> iptcA = {0x1C, 2, 120, 0, 1, 'A'};
    const std::vector<uint8_t> iptcB = {0x1C, 2, 120, 0, 1, 'B'};
    // Two resources with the IPTC id 1028 stand around an unrelated one, so that lookup and
    // removal have to choose between them.
    const std::vector<uint8_t> bytes = Concat(
        {Resource(1028, "", iptcA), Resource(1005, "", {0, 1}), Resource(1028, "", iptcB)});
    OvkZPSImageResource resources;
    ASSERT_EQ(resources.Parse(bytes.data(), static_cast<int>(bytes.size())), kOvkOk);
    // GetIptc hands over a record that the caller must delete, hence the unique_ptr.
    std::unique_ptr<OvkZIptcRecord> records(resources.GetIptc());
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(records->FindIptcElem(2, 120)->GetData()[0], 'A');

    ASSERT_EQ(resources.SetIptc(nullptr), kOvkOk);  // removes the first only
    EXPECT_EQ(resources.GetNumContainers(), 2);
    records.reset(resources.GetIptc());
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(records->FindIptcElem(2, 120)->GetData()[0], 'B');

    OvkZIptcRecord replacement;
    ASSERT_EQ(replacement.Parse(iptcA.data(), static_cast<int>(iptcA.size())), kOvkOk);
    // The remaining 1028 resource is removed before the new one goes in, so the count stays at 2.
    // The replacement is a local object and still belongs to this test after the call.
    ASSERT_EQ(resources.SetIptc(&replacement), kOvkOk);
    ASSERT_EQ(resources.GetNumContainers(), 2);
    EXPECT_EQ(resources.GetResource(1)->GetId(), 1028);  // appended at the end
    EXPECT_EQ(resources.GetResource(1)->GetLength(), 6);

    OvkZPSImageResource one;
    const std::vector<uint8_t> five = Resource(1005, "", {1, 2, 3, 4, 5});
    ASSERT_EQ(one.Parse(five.data(), static_cast<int>(five.size())), kOvkOk);
    OvkZTypedBuffer<uint8_t> app13;
    ASSERT_EQ(one.WriteApp13(&app13), kOvkOk);
    // The identifier takes 14 bytes, 13 characters and a zero, and the resource takes 4 + 2 + 2 +
    // 4 + 5 + 1 = 18.
    ASSERT_EQ(app13.GetCount(), 32);
    EXPECT_EQ(memcmp(app13.GetData(), "Photoshop 3.0\0", 14), 0);
    EXPECT_EQ(std::vector<uint8_t>(app13.GetData() + 14, app13.GetData() + 32), five);
    // With no resources there is no payload to write, and the answer is -1, not an identifier on
    // its own.
    EXPECT_EQ(OvkZPSImageResource().WriteApp13(&app13), -1);
}

TEST(OvkZPSFile, UnpackBits)
{
    struct Case {
        std::vector<uint8_t> packed;
        int width;
        std::vector<uint8_t> row;
    };
    // A count byte n from 0 to 127 is followed by n + 1 literal bytes; a negative n, except -128,
    // means 1 - n copies of the next byte. So 0xFE (-2) gives three times 0x41 and 0x02 copies
    // three bytes. In the second case the width of 4 ends the row inside the literal, and nothing
    // may be written beyond it.
    const Case kCases[] = {
        {{0xFE, 0x41, 0x02, 0x42, 0x43, 0x44}, 6, {0x41, 0x41, 0x41, 0x42, 0x43, 0x44}},
        {{0xFE, 0x41, 0x02, 0x42, 0x43, 0x44}, 4, {0x41, 0x41, 0x41, 0x42}},
        {{0x04, 0x01, 0x02}, 6, {0x01, 0x02, 0, 0, 0, 0}},           // literal cut short
        {{0x80, 0xFF, 0x09, 0x00}, 3, {0x09, 0x09, 0, 0}},           // -128 is no operation
        {{0x81, 0x07, 0x05}, 200, std::vector<uint8_t>(128, 0x07)},  // 128 copies, one byte left over
        {{0x00}, 2, {0, 0}},
    };
    for (const Case& c : kCases) {
        // The row starts as zeros, so places that the packed bytes do not reach compare as 0
        // whether or not UnpackBits writes them.
        std::vector<uint8_t> row(static_cast<size_t>(c.width), 0);
        OvkZPSFile::UnpackBits(c.packed.data(), static_cast<int>(c.packed.size()), row.data(), c.width);
        std::vector<uint8_t> expected = c.row;
        // Brings the table's row to the width in either direction: 4 listed bytes are cut to 3,
        // and 128 are filled up with zeros to 200.
        expected.resize(static_cast<size_t>(c.width), 0);
        EXPECT_EQ(row, expected);
    }
}

// A version-1 file: header, empty colour-mode data, resources, empty layer
// section, compression and image data.
std::vector<uint8_t> PsdFile(uint16_t channels, uint32_t height, uint32_t width, uint16_t compression,
                             const std::vector<uint8_t>& resources, const std::vector<uint8_t>& image,
                             uint16_t depth = 8)
{
    // These 12 bytes are signature, version and six zeros. Channels follow at 12, height at 14,
    // width at 18, depth at 22, colour mode at 24, then the section lengths at 26 and 30.
    // RefusedFiles changes bytes at fixed offsets and depends on this layout.
    std::vector<uint8_t> f = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    auto be16 = [&](uint32_t v) {
        f.push_back(static_cast<uint8_t>(v >> 8));
        f.push_back(static_cast<uint8_t>(v));
    };
    auto be32 = [&](uint32_t v) {
        be16(v >> 16);
        be16(v & 0xFFFF);
    };
    be16(channels);
    be32(height);
    be32(width);
    be16(depth);
    be16(3);
    be32(0);
    be32(static_cast<uint32_t>(resources.size()));
    f.insert(f.end(), resources.begin(), resources.end());
    be32(0);
    be16(compression);
    // For compression 1 the image has to begin with one 16-bit packed size for each row of each
    // plane, followed by the packed rows.
    f.insert(f.end(), image.begin(), image.end());
    return f;
}

TEST(OvkZPSFile, RawAndPackedRows)
{
    // 3 channels, 2 rows, 5 columns, raw: row 1 of plane 2 is the sixth row.
    std::vector<uint8_t> raw(30);
    for (int i = 0; i < 30; ++i)
        raw[i] = static_cast<uint8_t>(100 + i);
    const std::vector<uint8_t> iptc = Resource(1028, "", {0x1C, 2, 25, 0, 2, 'k', 'w'});
    std::vector<uint8_t> file = PsdFile(3, 2, 5, 0, iptc, raw);
    OvkZStorageMemBrowse stream(file.data(), static_cast<int>(file.size()));
    OvkZPSFile psd;
    ASSERT_EQ(psd.Read(&stream), kOvkOk);
    EXPECT_EQ(psd.GetWidth(), 5);
    EXPECT_EQ(psd.GetHeight(), 2);
    EXPECT_EQ(psd.GetChannels(), 3);
    EXPECT_EQ(psd.GetColorMode(), 3);
    std::unique_ptr<OvkZIptcRecord> records(psd.GetImageResources()->GetIptc());
    ASSERT_NE(records, nullptr);
    EXPECT_NE(records->FindIptcElem(2, 25), nullptr);
    uint8_t* row = nullptr;
    ASSERT_EQ(psd.ReadRow(&stream, 2, 1, &row), kOvkOk);
    // Planes are stored one after the other: (2 * 2 + 1) * 5 = 25, so the row holds the values 125
    // to 129.
    EXPECT_EQ(std::vector<uint8_t>(row, row + 5), std::vector<uint8_t>(raw.begin() + 25, raw.end()));
    delete[] row;
    EXPECT_EQ(psd.ReadRow(&stream, 3, 0, &row), -1);
    // After the delete above, row still held the old address. The null shows that a failed ReadRow
    // clears the pointer, so a caller cannot free the same array twice.
    EXPECT_EQ(row, nullptr);
    EXPECT_EQ(psd.ReadRow(&stream, 0, 2, &row), -1);

    // Packed: one plane of two rows; the second count is cut off.
    std::vector<uint8_t> packed = {0, 3, 0, 2, 0xFC, 0x11, 0x00, 0x22};
    // The table gives 3 bytes to the first row and 2 to the second, but after the first row only
    // 0x22 is left. 0xFC is -4 and yields 5 copies, which fill the width before the trailing 0x00
    // matters.
    std::vector<uint8_t> rle = PsdFile(1, 2, 5, 1, {}, packed);
    OvkZStorageMemBrowse s2(rle.data(), static_cast<int>(rle.size()));
    OvkZPSFile p2;
    ASSERT_EQ(p2.Read(&s2), kOvkOk);
    ASSERT_EQ(p2.ReadRow(&s2, 0, 0, &row), kOvkOk);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 5), (std::vector<uint8_t>{0x11, 0x11, 0x11, 0x11, 0x11}));
    delete[] row;
    EXPECT_EQ(p2.ReadRow(&s2, 0, 1, &row), -1);  // its bytes lie past the end

    // The count table itself cut short: reading goes on, no row can be had
    // (a count missing, a negative count, data past the end).
    std::vector<uint8_t> cut = PsdFile(2, 2, 5, 1, {}, {0, 2, 0xFC, 0x33});
    OvkZStorageMemBrowse s3(cut.data(), static_cast<int>(cut.size()));
    OvkZPSFile p3;
    // Two planes of two rows need 4 counts, or 8 bytes, and only 4 bytes are there. They read as
    // the counts 2 and 0xFC33, which is negative as a signed 16-bit number. Read still succeeds,
    // and the failure shows up row by row.
    ASSERT_EQ(p3.Read(&s3), kOvkOk);
    for (int plane = 0; plane < 2; ++plane) {
        for (int r = 0; r < 2; ++r) {
            EXPECT_EQ(p3.ReadRow(&s3, plane, r, &row), -1);
            EXPECT_EQ(row, nullptr);
        }
    }
}

TEST(OvkZPSFile, RefusedFiles)
{
    std::vector<uint8_t> good = PsdFile(1, 1, 1, 0, {}, {7});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> version2 = good;
    version2[5] = 2;
    std::vector<uint8_t> colorModeHuge = good;
    colorModeHuge[26] = 0x70;  // 1.8 GB of colour-mode data in a 40-byte file
    std::vector<uint8_t> colorModeNegative = good;
    colorModeNegative[26] = 0x80;
    std::vector<uint8_t> resourcesHuge = good;
    resourcesHuge[30] = 0x7F;
    // Each entry breaks one rule. 56 planes of 0x7FFFFFFF rows would make the size of the count
    // table overflow 32 bits. The 16-bit file has both bytes of its pixel, so it is refused for
    // its depth and not for lack of data.
    const Case kCases[] = {
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"version 2", version2},
        {"colour-mode data past the end", colorModeHuge},
        {"negative section length", colorModeNegative},
        {"resources past the end", resourcesHuge},
        {"compression 2", PsdFile(1, 1, 1, 2, {}, {7})},
        {"no channels", PsdFile(0, 1, 1, 0, {}, {7})},
        {"no rows", PsdFile(1, 0, 1, 0, {}, {7})},
        {"no columns", PsdFile(1, 1, 0, 0, {}, {7})},
        {"57 channels", PsdFile(57, 1, 1, 0, {}, {7})},
        {"rows beyond the format", PsdFile(56, 0x7FFFFFFF, 1, 1, {}, {7})},
        {"16-bit channels", PsdFile(1, 1, 1, 0, {}, {7, 7}, 16)},
        {"resources that parse as nothing", PsdFile(1, 1, 1, 0, {'x', 'x', 'x', 'x'}, {7})},
    };
    for (const Case& c : kCases) {
        OvkZStorageMemBrowse stream(c.bytes.data(), static_cast<int>(c.bytes.size()));
        OvkZPSFile psd;
        EXPECT_NE(psd.Read(&stream), kOvkOk) << c.what;
        uint8_t* row = nullptr;
        // After a failed Read the object must not give out rows, even where the header itself was
        // readable.
        EXPECT_EQ(psd.ReadRow(&stream, 0, 0, &row), -1) << c.what;
    }
    // The unchanged file is accepted, so the refusals above come from the altered fields and not
    // from the common layout.
    OvkZStorageMemBrowse stream(good.data(), static_cast<int>(good.size()));
    OvkZPSFile psd;
    ASSERT_EQ(psd.Read(&stream), kOvkOk);
}

// ---------------------------------------------------------------------------
// Photoshop files made by ImageMagick

class PsdFixtures : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the tests can use the fixtures
        // without checking again.
        if (!metadata_test::GetFixtures().ok)
            GTEST_SKIP() << metadata_test::GetFixtures().error;
    }
};

TEST_F(PsdFixtures, RowsEqualImageMagickDecode)
{
    for (const std::string& name : metadata_test::GetFixtures().psdFiles) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> file = metadata_test::FixtureBytes(name);
        const std::vector<uint8_t> decoded = metadata_test::FixtureBytes(name + ".dec");
        const bool cmyk = name.compare(0, 4, "cmyk") == 0;
        OvkZStorageMemBrowse stream(file.data(), static_cast<int>(file.size()));
        OvkZPSFile psd;
        ASSERT_EQ(psd.Read(&stream), kOvkOk);
        EXPECT_EQ(psd.GetCompression(), name.find("RLE") != std::string::npos ? 1 : 0);
        EXPECT_EQ(psd.GetColorMode(), cmyk ? 4 : 3);
        const int w = psd.GetWidth(), h = psd.GetHeight(), planes = cmyk ? 4 : 3;
        ASSERT_EQ(w, 33);
        ASSERT_EQ(h, 17);
        // The file may have more channels than the colour planes; only the colour planes are
        // compared.
        ASSERT_GE(psd.GetChannels(), planes);
        ASSERT_EQ(decoded.size(), static_cast<size_t>(w) * h * planes);
        int differing = 0;
        for (int plane = 0; plane < planes; ++plane) {
            for (int y = 0; y < h; ++y) {
                uint8_t* row = nullptr;
                ASSERT_EQ(psd.ReadRow(&stream, plane, y, &row), kOvkOk);
                for (int x = 0; x < w; ++x) {
                    // Photoshop keeps CMYK inks inverted: 255 is no ink.
                    const uint8_t expected = decoded[(static_cast<size_t>(y) * w + x) * planes + plane];
                    // Rows come plane by plane, while the decoded file has the samples of a pixel
                    // side by side. With three planes, x = 2, y = 1 and plane 1 are found at (33 +
                    // 2) * 3 + 1 = 106. Differences are counted, so a bad file gives one failure
                    // and not one for each sample.
                    differing += row[x] != (cmyk ? 255 - expected : expected);
                }
                delete[] row;
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(PsdFixtures, IptcOfAPhotoshopFile)
{
    std::vector<uint8_t> file = metadata_test::FixtureBytes("rgb_RLE.psd");
    OvkZStorageMemBrowse stream(file.data(), static_cast<int>(file.size()));
    OvkZPSFile psd;
    ASSERT_EQ(psd.Read(&stream), kOvkOk);
    std::unique_ptr<OvkZIptcRecord> records(psd.GetImageResources()->GetIptc());
    ASSERT_NE(records, nullptr);
    // The element belongs to records, which must stay alive while the pointer is in use.
    const OvkZIptcElem* keyword = records->FindIptcElem(2, 25);
    ASSERT_NE(keyword, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(keyword->GetData()), "psdword");
    const OvkZIptcElem* caption = records->FindIptcElem(2, 120);
    ASSERT_NE(caption, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(caption->GetData()), "PSD caption");
}

}  // namespace ovkzps_file_test
}  // namespace
