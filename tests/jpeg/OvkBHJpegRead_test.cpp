// The two readers: a file by path (mapped or read plainly) and a byte stream
// (read through Read, or in place when it lies in memory).
#include <gtest/gtest.h>

#include "JpegTestSupport.h"
#include "OvkBGFio.h"
#include "OvkBHJPEGDecoder.h"

using namespace jpeg_test;

namespace {
namespace ovkbh_jpeg_read_test {

// A picture made here with a known pattern (one MCU row per 16 rows), as a
// baseline JPEG from cjpeg.
class Readers : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new corvane_test::TempFolder();
        ASSERT_TRUE(WritePnm(s_folder->File("pic.ppm"), 40, 24, 3, MakePicture(40, 24, 3, 3)));
        std::string output;
        ASSERT_EQ(corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(s_folder->Path()) +
                                                   "' && cjpeg -quality 85 -outfile pic.jpg pic.ppm",
                                               &output),
                  0)
            << output;
        ASSERT_TRUE(corvane_test::ReadWholeFile(s_folder->File("pic.jpg"), &s_jpeg));
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }

    static corvane_test::TempFolder* s_folder;
    static std::vector<uint8_t> s_jpeg;
    Buffers m_buffers;
};

corvane_test::TempFolder* Readers::s_folder = nullptr;
std::vector<uint8_t> Readers::s_jpeg;

// A growable memory stream that counts the bytes read through Read.
class CountingStream : public OvkZStorageMemoryWrite {
public:
    OvkZResult Read(void* data, int* count) override
    {
        const OvkZResult r = OvkZStorageMemoryWrite::Read(data, count);
        bytesRead += *count;
        return r;
    }
    int bytesRead = 0;
};

TEST_F(Readers, FileByPathMappedOrPlain)
{
    const Decoded reference = DecodeToBuffer(m_buffers, s_jpeg);
    ASSERT_TRUE(reference.ok);
    for (unsigned char mapping : {1, 0}) {
        SCOPED_TRACE(static_cast<int>(mapping));
        const unsigned char was = OvkBGFioGetMapping();
        OvkBGFioSetMapping(mapping);
        OvkBHJpegRead reader;
        EXPECT_TRUE(reader.Open(s_folder->File("pic.jpg").c_str()));
        EXPECT_STREQ(reader.GetPath(), s_folder->File("pic.jpg").c_str());
        EXPECT_FALSE(reader.Open(s_folder->File("pic.jpg").c_str()));  // open already
        OvkBHJHeaderInfo h;
        ASSERT_TRUE(reader.ReadHeader(&h, false));
        reader.Rewind();
        OvkZTccb* b = m_buffers.Create();
        {
            OvkBHJTccbWriter writer(&h, b, nullptr);
            ASSERT_TRUE(reader.Decode(&writer, false, false));
        }
        EXPECT_EQ(ReadRgb(b, 40, 24), reference.rgb);
        (void)m_buffers.section->DeleteTccb(b);
        EXPECT_TRUE(reader.Close());
        EXPECT_FALSE(reader.Close());
        OvkBGFioSetMapping(was);
    }
    // A missing file: false, and false again until Close.
    OvkBHJpegRead missing;
    EXPECT_FALSE(missing.Open(s_folder->File("none.jpg").c_str()));
    EXPECT_FALSE(missing.Open(s_folder->File("pic.jpg").c_str()));
    EXPECT_TRUE(missing.Close());
    EXPECT_TRUE(missing.Open(s_folder->File("pic.jpg").c_str()));
}

TEST_F(Readers, StreamAtAnOffsetRewindsThere)
{
    std::vector<uint8_t> embedded(100, 0x00);  // no marker in front of the picture
    embedded.insert(embedded.end(), s_jpeg.begin(), s_jpeg.end());
    JpegStream stream(embedded, false);
    ASSERT_EQ(stream.Get()->SeekTo(100, kOvkSeekStart), kOvkOk);
    OvkBHJpegReadStorage reader;
    ASSERT_TRUE(reader.Open(stream.Get()));
    EXPECT_FALSE(reader.Open(stream.Get()));
    OvkBHJHeaderInfo h;
    ASSERT_TRUE(reader.ReadHeader(&h, false));
    reader.Rewind();
    EXPECT_EQ(stream.Get()->Tell(), 100);
    // The rest of the stream from its position, as a source of its own.
    std::unique_ptr<OvkBHJReadBuffer> clone(reader.Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->ReadByte(), 0xFF);
    EXPECT_EQ(clone->ReadByte(), 0xD8);
    EXPECT_TRUE(reader.Close());
    EXPECT_FALSE(reader.Close());
    EXPECT_FALSE(OvkBHJpegReadStorage().Open(nullptr));
}

TEST_F(Readers, MemoryStreamIsReadInPlaceByDecodeToTarget)
{
    CountingStream stream;
    int n = static_cast<int>(s_jpeg.size());
    ASSERT_EQ(stream.Write(s_jpeg.data(), &n), kOvkOk);
    ASSERT_EQ(stream.SeekTo(0, kOvkSeekStart), kOvkOk);
    OvkBHJpegReadStorage reader;
    ASSERT_TRUE(reader.Open(&stream));
    EXPECT_TRUE(reader.IsMemoryMode());
    OvkZTccb* b = m_buffers.Create();
    ASSERT_TRUE(reader.DecodeToTarget(8, nullptr, b, 1, false));
    EXPECT_EQ(stream.bytesRead, 0);
    // Decode reads through Read.
    reader.Rewind();
    OvkBHJHeaderInfo h;
    ASSERT_TRUE(reader.ReadHeader(&h, false));
    reader.Rewind();
    {
        OvkBHJTccbWriter writer(&h, b, nullptr);
        ASSERT_TRUE(reader.Decode(&writer, false, false));
    }
    EXPECT_GT(stream.bytesRead, 0);
    (void)m_buffers.section->DeleteTccb(b);
}

}  // namespace ovkbh_jpeg_read_test
}  // namespace
