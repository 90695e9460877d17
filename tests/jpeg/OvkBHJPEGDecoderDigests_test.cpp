// The decoder's output byte for byte: small files made by cjpeg
// (tests/data/jpeg/, made by make-decode-fixtures.py there) in every
// sampling, grey, RGB, restart intervals, progressive, optimised tables, very
// high and very low quality and odd sizes, decoded row by row and into an
// image buffer on the vector and the table path, at one eighth and by the
// fast decoder, then cut short and with bytes changed. Each result's digest
// was taken from the decoder as it stood before its entropy decoder, inverse
// DCT and row conversions were made faster: any change of a pixel, of a row
// count or of a result fails here.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string>
#include <vector>

#include "JpegTestSupport.h"
#include "OvkBHJImageWriter.h"
#include "OvkBHJPEGDecoder.h"

namespace decode_digests {

using namespace jpeg_test;

// FNV-1a over everything a decode gives.
class Digest {
public:
    void Add(const void* data, size_t n)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i) {
            m_value ^= p[i];
            m_value *= 0x100000001B3ull;
        }
    }
    void Add(int64_t v) { Add(&v, sizeof v); }
    uint64_t Value() const { return m_value; }

private:
    uint64_t m_value = 0xCBF29CE484222325ull;
};

// Every row ReadLine answers (BGR as the writer gives it), their count and
// the header's size.
void AddLines(Digest* digest, const std::vector<uint8_t>& jpeg, bool vector)
{
    OpenJpeg j(jpeg, false);
    digest->Add(j.headerRead ? 1 : 0);
    if (!j.headerRead)
        return;
    OvkBHJDIBWriter writer(&j.header);
    writer.UseVectorPath(vector);
    j.reader.lineWriter = &writer;
    digest->Add(j.header.width);
    digest->Add(j.header.height);
    std::vector<uint8_t> line(static_cast<size_t>(j.header.width) * 3);
    int32_t n = 0;
    while (n < j.header.height && j.reader.ReadLine(line.data())) {
        digest->Add(line.data(), line.size());
        ++n;
    }
    digest->Add(n);
}

// Decode into an image buffer (one eighth with reduced): the result, the
// rectangle written and the pixels of the picture's size.
void AddBuffer(Digest* digest, Buffers& buffers, const std::vector<uint8_t>& jpeg, bool reduced, bool vector)
{
    const Decoded d = DecodeToBuffer(buffers, jpeg, reduced, false, vector);
    digest->Add(d.ok ? 1 : 0);
    digest->Add(d.written.left);
    digest->Add(d.written.top);
    digest->Add(d.written.right);
    digest->Add(d.written.bottom);
    digest->Add(d.rgb.data(), d.rgb.size());
}

// The fast decoder at full size into an image buffer.
void AddFast(Digest* digest, Buffers& buffers, const std::vector<uint8_t>& jpeg)
{
    OpenJpeg j(jpeg, false);
    OvkZTccb* b = buffers.Create();
    ASSERT_NE(b, nullptr);
    const bool ok = j.reader.DecodeToTarget(8, nullptr, b, 1, false);
    digest->Add(ok ? 1 : 0);
    if (j.headerRead) {
        const std::vector<uint8_t> rgb = ReadRgb(b, j.header.width, j.header.height);
        digest->Add(rgb.data(), rgb.size());
    }
    (void)buffers.section->DeleteTccb(b);
}

// Copies of a file with bytes of its entropy-coded data changed (the
// headers stay whole, so that every copy reaches the block decoders): one
// bit flipped, a byte made 0xFF (a stuffed zero or a marker where none
// was), a 0xFF byte's follower changed (a stray or lost marker), each at
// pseudo-random places with a fixed seed.
std::vector<std::vector<uint8_t>> DamagedScans(const std::vector<uint8_t>& good)
{
    size_t data = 0;
    for (size_t i = 0; i + 1 < good.size(); ++i)
        if (good[i] == 0xFF && good[i + 1] == 0xDA) {
            data = i + 2;
            break;
        }
    std::vector<std::vector<uint8_t>> copies;
    if (data == 0 || data + 16 >= good.size())
        return copies;
    uint32_t state = 20261216u;
    const auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int i = 0; i < 24; ++i) {
        std::vector<uint8_t> copy = good;
        const size_t at = data + next() % (good.size() - data - 2);
        switch (i % 3) {
        case 0:
            copy[at] = static_cast<uint8_t>(copy[at] ^ (1u << (next() % 8)));
            break;
        case 1:
            copy[at] = 0xFF;
            break;
        default:
            copy[at] = 0xFF;
            copy[at + 1] = static_cast<uint8_t>(next());
            break;
        }
        copies.push_back(copy);
    }
    return copies;
}

struct DigestCase {
    const char* name;
    uint64_t lines;    // ReadLine, vector and table path
    uint64_t buffers;  // into an image buffer, vector and table path
    uint64_t eighth;   // one eighth, and the fast decoder
    uint64_t cut;      // the file cut at 3/5 and 9/10 of its length
    uint64_t mutants;  // bytes of the scans changed
};

const DigestCase kDigestCases[] = {
    {"s420", 0xCF197121E99BFB17ull, 0x67AD0F86AC63A49Dull, 0xC7CC56E1359A6753ull, 0x0915967BF0627A67ull,
     0xA6C5C14964FA7884ull},
    {"s422", 0xA4E067A0A466A0E4ull, 0x7199963562FABBFEull, 0xEFABDC885D27E917ull, 0x5A4F84A1AC2A015Full,
     0x180DCCA473E04771ull},
    {"s444", 0x331C5752474C7A76ull, 0xEC024E6846AECD40ull, 0x41D38DDBF094136Aull, 0x92C55FB9CE58D137ull,
     0xA643FF39B648DDE1ull},
    {"s440", 0x6AB470403BEA48D7ull, 0xDAA1F64C27EAE8E5ull, 0x832BC23722A158ADull, 0x24CCB50DE974499Bull,
     0x68A4216D7BFFDEC1ull},
    {"s411", 0xD2DC4EAC028FC27Dull, 0x717CA06C1F45CFC7ull, 0x01DE008DCCDE8450ull, 0xBA61538FC0F69957ull,
     0x9F74AD98BBF66B3Bull},
    {"grey", 0x457C496DDDF67657ull, 0xC0C35437E5375E8Dull, 0xC9AD1E9A4BFACF4Bull, 0xBD583117B19F332Full,
     0xD0CA385B113834C8ull},
    {"rgb", 0x0387C6DF7F171D63ull, 0x4D93FE225E8338B1ull, 0xCDF2EA93F21DAA2Dull, 0x797091788B1D124Bull,
     0x8AB5508D1FF26560ull},
    {"restart", 0x9928D9DA0C3FEDA0ull, 0x0A0A854F2BBD277Eull, 0x87BB169F038E65F2ull, 0xBD665BDFA691238Full,
     0xB74B73086EA31B50ull},
    {"restartB", 0x2489B666983886C3ull, 0xEBD78F3559D50D91ull, 0xA0DF9252DBDA9287ull, 0x12942E61986B605Bull,
     0xC99E8C08245233EEull},
    {"prog", 0xCF197121E99BFB17ull, 0x4BCBED06A9A2AF3Dull, 0x18B8685956C47B70ull, 0x0149AA19A91266B5ull,
     0x41E3951C3AEF7F7Bull},
    {"optimize", 0x7FC327F626A46EA8ull, 0xA4835C16177303C6ull, 0x9497A206357DC6CBull, 0x3E29679F8BFF4087ull,
     0xFA73FBA10C3B3CCDull},
    {"q100", 0xC6F0E6B57CE68F7Full, 0x00E03F3090F02F63ull, 0x6EBDBB7BA2F98743ull, 0x01537FEDE22D32B1ull,
     0x1A0282F7FF1045BFull},
    {"q5", 0xAF4C65AD30FA9F23ull, 0xC13CB618E5BF7901ull, 0x2E187854A6A72C21ull, 0x39066BBF87963596ull,
     0xCCFB4532B8080AB7ull},
    {"tiny", 0x2F1D666CA2562346ull, 0xEBA7730B80D29E6Cull, 0xE86685DC62BB56CDull, 0xA40C16F46CEFA5A5ull,
     0x88D6C82BFE675C64ull},
    {"one", 0x81C90C508712A931ull, 0xCB0A913FFD2E9B73ull, 0x07533F6B5B89CB57ull, 0xAD8A9CA53497F005ull,
     0x6421D33DAF53D765ull},
    {"big", 0x7B5B0289F9750EFCull, 0x7A20D2BCACC16842ull, 0x31E81D8FA82DCC07ull, 0xA365062DF3105197ull,
     0x889AD35210E76BABull},
};

std::string Describe(const char* name, const Digest& d)
{
    char text[64];
    snprintf(text, sizeof text, "%s 0x%016llXull", name, static_cast<unsigned long long>(d.Value()));
    return text;
}

}  // namespace decode_digests

TEST(JpegDecodeDigests, EveryPathGivesTheSameBytes)
{
    using namespace decode_digests;
    Buffers buffers;
    std::string table;
    for (const DigestCase& c : kDigestCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> jpeg;
        ASSERT_TRUE(
            corvane_test::ReadWholeFile(corvane_test::DataPath(std::string("jpeg/decode-") + c.name + ".jpg"), &jpeg));

        Digest lines, buffer, eighth, cut, mutants;
        AddLines(&lines, jpeg, true);
        AddLines(&lines, jpeg, false);
        AddBuffer(&buffer, buffers, jpeg, false, true);
        AddBuffer(&buffer, buffers, jpeg, false, false);
        AddBuffer(&eighth, buffers, jpeg, true, true);
        AddFast(&eighth, buffers, jpeg);
        for (const size_t length : {jpeg.size() * 3 / 5, jpeg.size() * 9 / 10}) {
            const std::vector<uint8_t> part(jpeg.begin(), jpeg.begin() + static_cast<ptrdiff_t>(length));
            AddLines(&cut, part, true);
            AddBuffer(&cut, buffers, part, false, true);
        }
        for (const std::vector<uint8_t>& bytes : DamagedScans(jpeg)) {
            AddLines(&mutants, bytes, true);
            AddBuffer(&mutants, buffers, bytes, false, true);
        }
        EXPECT_EQ(lines.Value(), c.lines) << Describe("lines", lines);
        EXPECT_EQ(buffer.Value(), c.buffers) << Describe("buffers", buffer);
        EXPECT_EQ(eighth.Value(), c.eighth) << Describe("eighth", eighth);
        EXPECT_EQ(cut.Value(), c.cut) << Describe("cut", cut);
        EXPECT_EQ(mutants.Value(), c.mutants) << Describe("mutants", mutants);
        char row[256];
        snprintf(row, sizeof row, "{\"%s\", 0x%016llXull, 0x%016llXull, 0x%016llXull, 0x%016llXull, 0x%016llXull},\n",
                 c.name, static_cast<unsigned long long>(lines.Value()),
                 static_cast<unsigned long long>(buffer.Value()), static_cast<unsigned long long>(eighth.Value()),
                 static_cast<unsigned long long>(cut.Value()), static_cast<unsigned long long>(mutants.Value()));
        table += row;
    }
    if (HasFailure())
        printf("%s", table.c_str());
}
