// The image-file binding: prototypes and instances, reading through the
// reader facade, writing through the writer access, the in-memory file and
// the stream adapters.
#include "OvkNImageFileIO.h"

#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "OvkBGAttr.h"
#include "OvkBGIO.h"
#include "OvkBGIOAccessAll.h"
#include "TestSupport.h"
#include "../formats/BmpTestSupport.h"

namespace {
namespace ovkn_image_file_io_test {

// A picture of w x h 4-byte pixels (blue, green, red, 255) with smooth
// gradients that JPEG keeps close.
std::vector<uint8_t> Gradient(int w, int h)
{
    // The width is widened to size_t before multiplying, so the whole product is computed in that
    // type and not in int.
    std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are packed without padding, top row first. In the 33 x 17 picture, pixel (2, 1)
            // starts at byte (1 * 33 + 2) * 4 = 140.
            uint8_t* q = &p[(static_cast<size_t>(y) * w + x) * 4];
            // Dividing by w - 1 makes the last column reach 255: for w = 33, x = 16 gives 16 * 255
            // / 32 = 127 and x = 32 gives 255. A picture one pixel wide divides by 1 instead of
            // zero.
            q[0] = static_cast<uint8_t>(x * 255 / (w > 1 ? w - 1 : 1));
            q[1] = static_cast<uint8_t>(y * 255 / (h > 1 ? h - 1 : 1));
            // x + y is at most w + h - 2, so the red value stays below 127 and the cast loses
            // nothing.
            q[2] = static_cast<uint8_t>((x + y) * 127 / (w + h));
            q[3] = 255;
        }
    return p;
}

// Members are built in declaration order and destroyed in reverse. The prototypes take the
// addresses of the three members above them, so those must stay declared first.
struct Binding {
    OvkBMDeviceAccess devices;
    OvkBGIORAccessAllNoExifDLL readers;
    OvkBGIOWAccessAllNoExifDLL writers;
    // With true as the last argument the object acts as a prototype, which refuses to open files
    // itself. Later tests pass false to get a writer that opens directly.
    OvkNImageFileIORead readProto{&devices, &readers, true};
    OvkNImageFileIOWrite writeProto{&devices, &writers, true};
};

// Writes a 32-bit picture through an instance opened by open; 0 or the
// first failure.
template <class OpenFn>
OvkZResult WritePicture(OvkZImageFileIOWrite* proto, const std::vector<uint8_t>& pixels, int w, int h,
                        OvkZImageFileIOWrite** keep, OpenFn open, int32_t quality = 0)
{
    // The proto makes a fresh instance for the picture, because a prototype does not open anything
    // itself. From here on the instance must end up either deleted or handed to the caller.
    OvkZImageFileIOWrite* writer = proto->CreateInstance();
    // Here *keep is left as it was, so a caller must check the result before using the pointer.
    if (writer == nullptr)
        return -1;
    OvkZResult r = open(writer);
    // The layer info is created before the result of open is looked at, so the single
    // DeleteLayerInfo below serves both the success and the failure path.
    OvkZImageFileIOLayerInfo* info = writer->CreateLayerInfo();
    if (r == kOvkOk) {
        EXPECT_EQ(info->SetImageSize(w, h, -1), kOvkOk);
        // The default quality of 0 leaves block 2 unset. When it is set, the length 4 is the size
        // of the int32_t passed.
        if (quality > 0) {
            EXPECT_EQ(info->SetExtraData(2, &quality, 4), kOvkOk);
        }
        // The depth of 32 matches the 4 bytes a pixel that Gradient produces and that the row
        // offset below assumes.
        r = writer->BeginWriteLayer(info, 32);
        // The result is tested before the row index, so a failed BeginWriteLayer sends no rows and
        // a failed row ends the loop at once.
        for (int y = 0; r == kOvkOk && y < h; ++y)
            r = writer->WriteLine(&pixels[static_cast<size_t>(y) * w * 4]);
        (void)writer->EndWriteLayer();
        // Close runs even after a failed row, so the instance is not left open. Its result is
        // reported only when nothing failed earlier, which keeps the first error visible.
        const OvkZResult closed = writer->Close();
        if (r == kOvkOk)
            r = closed;
    }
    writer->DeleteLayerInfo(info);
    // With keep the caller takes over the instance and must pass it to DeleteInstance. The
    // in-memory JPEG test needs this, because it fetches the encoded bytes after Close.
    if (keep != nullptr)
        *keep = writer;
    else
        proto->DeleteInstance(writer);
    return r;
}

// The rows of layer 0 of an opened reader, 4 bytes a pixel.
std::vector<uint8_t> ReadRows(OvkZImageFileIORead* reader, int* w, int* h)
{
    std::vector<uint8_t> out;
    OvkZImageFileIOLayerInfo* info = reader->CreateLayerInfo();
    EXPECT_EQ(reader->GetLayerInfo(info, 0), kOvkOk);
    // The size is stored through the caller's pointers, and the loop below depends on it for the
    // row count and the bytes copied per row.
    EXPECT_EQ(info->GetImageSize(w, h, -1), kOvkOk);
    reader->DeleteLayerInfo(info);
    // Rows are requested at 32 bits whatever the depth of the file, which is what makes the copy
    // of *w * 4 bytes below correct.
    EXPECT_EQ(reader->BeginReadLayer(32, 0, -1), kOvkOk);
    for (int y = 0; y < *h; ++y) {
        const uint8_t* row = reader->ReadLine();
        // A missing row ends the loop but not the function, so EndReadLayer still runs. The result
        // is then too short, and MaxDifference reports that as 256.
        if (row == nullptr) {
            ADD_FAILURE() << "row " << y << " missing";
            break;
        }
        // The row is copied before the next ReadLine call, so the result does not depend on how
        // long the reader keeps its row buffer.
        out.insert(out.end(), row, row + static_cast<size_t>(*w) * 4);
    }
    EXPECT_EQ(reader->EndReadLayer(), kOvkOk);
    return out;
}

int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, bool skipFourth)
{
    // Two bytes differ by at most 255, so starting at 256 for unequal sizes makes a short or long
    // picture fail whatever tolerance the caller allows.
    int worst = a.size() == b.size() ? 0 : 256;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        // Index 3, 7, 11 and so on is the fourth byte of a pixel. Skipping it suits formats that
        // keep just the three colour bytes.
        if (skipFourth && i % 4 == 3)
            continue;
        const int d = a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
        worst = d > worst ? d : worst;
    }
    return worst;
}

}  // namespace ovkn_image_file_io_test
}  // namespace

TEST(OvkNImageFileIO, PrototypesRefuseFilesAndMakeInstancesThatOpen)
{
    using namespace ovkn_image_file_io_test;
    corvane_test::TempFolder folder;
    Binding b;
    const std::vector<uint8_t> pixels = Gradient(33, 17);
    // The capitals are deliberate test data: an extension in a path is accepted in upper case,
    // whereas the format name given to OpenMemory is not.
    const std::string bmp = folder.File("p.BMP");
    // A write prototype answers with the "failed" code, while the read prototype below answers
    // with the "refused" code. The two are not interchangeable here.
    EXPECT_EQ(b.writeProto.Open(bmp.c_str()), kOvkZErrImageFileFailed);
    EXPECT_EQ(b.writeProto.OpenMemory("jpg"), kOvkZErrImageFileFailed);
    ASSERT_EQ(WritePicture(&b.writeProto, pixels, 33, 17, nullptr,
                           [&](OvkZImageFileIOWrite* w) { return w->Open(bmp.c_str()); }),
              kOvkOk);

    EXPECT_EQ(b.readProto.Open(bmp.c_str()), kOvkZErrImageFileRefused);
    // These are just the JPEG start and end markers, FF D8 and FF D9. The prototype refuses them
    // with the same code as the file path above.
    const uint8_t some[4] = {0xFF, 0xD8, 0xFF, 0xD9};
    EXPECT_EQ(b.readProto.OpenMemory(some, 4, "jpg"), kOvkZErrImageFileRefused);
    EXPECT_EQ(b.readProto.GetLayerCount(), 0);

    OvkZImageFileIORead* reader = b.readProto.CreateInstance();
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->Open(bmp.c_str()), kOvkOk);
    EXPECT_EQ(reader->GetLayerCount(), 1);
    OvkZImageFileIOLayerInfo* info = reader->CreateLayerInfo();
    EXPECT_EQ(reader->GetLayerInfo(info, 1), kOvkZErrImageFileFailed);  // index = count
    EXPECT_EQ(reader->GetLayerInfo(info, -1), kOvkZErrImageFileFailed);
    reader->DeleteLayerInfo(info);
    // A depth of 24 is turned down for reading, and the refusal must leave the reader usable,
    // since ReadRows starts the same layer at 32 bits right after.
    EXPECT_EQ(reader->BeginReadLayer(24, 0, -1), kOvkZErrImageFileFailed);
    int w = 0, h = 0;
    const std::vector<uint8_t> rows = ReadRows(reader, &w, &h);
    EXPECT_EQ(w, 33);
    EXPECT_EQ(h, 17);
    EXPECT_EQ(MaxDifference(rows, pixels, true), 0);  // BMP keeps the three colour bytes
    EXPECT_EQ(reader->Close(), kOvkOk);
    // Once closed, the instance answers a second Close and EndReadLayer with an error and ReadLine
    // with null.
    EXPECT_EQ(reader->Close(), kOvkZErrImageFileFailed);
    EXPECT_EQ(reader->EndReadLayer(), kOvkZErrImageFileFailed);
    EXPECT_EQ(reader->ReadLine(), nullptr);
    b.readProto.DeleteInstance(reader);
    // Deleting null must be harmless on the prototype, for instances and for layer infos.
    b.readProto.DeleteInstance(nullptr);
    b.readProto.DeleteLayerInfo(nullptr);
}

TEST(OvkNImageFileIO, ImageSizeOnThePrototypeThroughTheProbes)
{
    using namespace ovkn_image_file_io_test;
    corvane_test::TempFolder folder;
    Binding b;
    const std::vector<uint8_t> pixels = Gradient(40, 24);
    // One row per format. The expected code applies to the prototype alone, because the instance
    // check further down wants success for all three.
    struct Case {
        const char* name;
        OvkZResult expected;  // on the prototype
    };
    // The prototype can size BMP and TIFF files but refuses JPEG, for which a caller has to create
    // an instance first.
    const Case cases[] = {{"a.BMP", kOvkOk}, {"a.tif", kOvkOk}, {"a.jpg", kOvkZErrImageFileRefused}};
    for (const Case& c : cases) {
        const std::string path = folder.File(c.name);
        ASSERT_EQ(WritePicture(&b.writeProto, pixels, 40, 24, nullptr,
                               [&](OvkZImageFileIOWrite* w) { return w->Open(path.c_str()); }),
                  kOvkOk)
            << c.name;
        int32_t w = 0, h = 0;
        EXPECT_EQ(b.readProto.GetImageSize(path.c_str(), &w, &h), c.expected) << c.name;
        if (c.expected == kOvkOk) {
            EXPECT_EQ(w, 40) << c.name;
            EXPECT_EQ(h, 24) << c.name;
        }
        // An instance opens any of them.
        OvkZImageFileIORead* reader = b.readProto.CreateInstance();
        // The values are cleared so that the sizes found by the prototype cannot satisfy the
        // checks on the instance.
        w = h = 0;
        EXPECT_EQ(reader->GetImageSize(path.c_str(), &w, &h), kOvkOk) << c.name;
        EXPECT_EQ(w, 40) << c.name;
        b.readProto.DeleteInstance(reader);
    }
    int32_t w = 0, h = 0;
    // A null path and a file that does not exist get the same refusal as a format the prototype
    // does not handle.
    EXPECT_EQ(b.readProto.GetImageSize(nullptr, &w, &h), kOvkZErrImageFileRefused);
    EXPECT_EQ(b.readProto.GetImageSize(folder.File("missing.bmp").c_str(), &w, &h), kOvkZErrImageFileRefused);
}

TEST(OvkNImageFileIO, JpegInMemoryEqualsJpegInAFileAndReadsBack)
{
    using namespace ovkn_image_file_io_test;
    corvane_test::TempFolder folder;
    Binding b;
    // Neither side is a multiple of 8, the JPEG block size: 67 is 8 * 8 + 3 and 45 is 5 * 8 + 5.
    // The right and bottom edges therefore exercise partly filled blocks.
    const int w = 67, h = 45;
    const std::vector<uint8_t> pixels = Gradient(w, h);
    const std::string path = folder.File("q.jpg");
    // Both writes use quality 85 and the same pixels. The byte-for-byte comparison below holds
    // only while these stay equal.
    ASSERT_EQ(
        WritePicture(
            &b.writeProto, pixels, w, h, nullptr, [&](OvkZImageFileIOWrite* wr) { return wr->Open(path.c_str()); }, 85),
        kOvkOk);
    std::vector<uint8_t> file;
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &file));

    OvkZImageFileIOWrite* writer = nullptr;
    ASSERT_EQ(
        WritePicture(
            &b.writeProto, pixels, w, h, &writer, [](OvkZImageFileIOWrite* wr) { return wr->OpenMemory("jpg"); }, 85),
        kOvkOk);
    // The sizes must match before the bytes are compared, because the vector built from data reads
    // file.size() bytes. WritePicture has already closed the writer, so this also shows that the
    // encoded bytes outlive Close.
    ASSERT_EQ(writer->GetMemoryDataSize(), static_cast<int32_t>(file.size()));
    const uint8_t* data = static_cast<const uint8_t*>(writer->GetMemoryData());
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(std::vector<uint8_t>(data, data + file.size()) == file);
    // CloseStream is what gives up the encoded bytes: afterwards the pointer is null and the size
    // 0. Anything needed from data has to be read before this call.
    EXPECT_EQ(writer->CloseStream(), kOvkOk);
    EXPECT_EQ(writer->GetMemoryData(), nullptr);
    EXPECT_EQ(writer->GetMemoryDataSize(), 0);
    b.writeProto.DeleteInstance(writer);

    // The memory form reads the same rows as the file, within JPEG's reach
    // of the picture; "JPG" in capitals is refused.
    OvkZImageFileIORead* reader = b.readProto.CreateInstance();
    // The two failed opens are made on the instance that then opens successfully, so a failure
    // must leave it ready for another try.
    EXPECT_EQ(reader->OpenMemory(file.data(), static_cast<int32_t>(file.size()), "JPG"), kOvkZErrImageFileFailed);
    EXPECT_EQ(reader->OpenMemory(nullptr, 10, "jpg"), kOvkZErrImageFileFailed);
    ASSERT_EQ(reader->OpenMemory(file.data(), static_cast<int32_t>(file.size()), "jpg"), kOvkOk);
    int mw = 0, mh = 0;
    const std::vector<uint8_t> fromMemory = ReadRows(reader, &mw, &mh);
    EXPECT_EQ(reader->Close(), kOvkOk);
    // The same instance is reused for the file after Close, so state left over from the memory
    // form would show up as a difference between the two sets of rows.
    ASSERT_EQ(reader->Open(path.c_str()), kOvkOk);
    int fw = 0, fh = 0;
    const std::vector<uint8_t> fromFile = ReadRows(reader, &fw, &fh);
    EXPECT_EQ(reader->Close(), kOvkOk);
    b.readProto.DeleteInstance(reader);
    EXPECT_EQ(mw, w);
    EXPECT_EQ(mh, h);
    EXPECT_TRUE(fromMemory == fromFile);
    // JPEG is lossy, so a difference of up to 12 per colour byte is accepted against the original,
    // while the two decoded forms above must agree exactly.
    EXPECT_LE(MaxDifference(fromMemory, pixels, true), 12);

    // The file is a JPEG that djpeg reads at the size written.
    if (corvane_test::HostToolAvailable("djpeg")) {
        // A PNM file starts with a short text header such as "P6", "67 45" and "255", 13 bytes
        // with line ends. Twenty bytes are enough to hold the size and keep most of the pixel data
        // out.
        std::string out;
        ASSERT_EQ(corvane_test::RunHostCommand("djpeg -pnm '" + corvane_test::UnixPath(path) + "' | head -c 20", &out),
                  0);
        EXPECT_NE(out.find("67 45"), std::string::npos) << out;
    }
}

TEST(OvkNImageFileIO, BmpRowsReadBackExactlyThroughTheBinding)
{
    using namespace ovkn_image_file_io_test;
    // A 32-bit BMP read at 32 bits goes straight into the caller's line,
    // and the BMP reader answers a pointer past the rows it wrote: each row
    // handed out must be the row itself.
    corvane_test::TempFolder folder;
    Binding b;
    // At 32 bits a row is 13 * 4 = 52 bytes, already a multiple of 4, so the packed gradient can
    // serve as BMP pixel data without padding.
    const int w = 13, h = 9;
    const std::vector<uint8_t> pixels = Gradient(w, h);
    // Top row first, as the gradient.
    const std::vector<uint8_t> file = bmp_test::BmpFile(bmp_test::Info(w, -h, 32, BI_RGB, 0), pixels);
    const std::string path = folder.File("rows.bmp");
    // The file comes from the test helper and not from the binding's writer, so a mistake shared
    // by writer and reader cannot cancel itself out.
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, file));
    OvkZImageFileIORead* reader = b.readProto.CreateInstance();
    ASSERT_EQ(reader->Open(path.c_str()), kOvkOk);
    int rw = 0, rh = 0;
    const std::vector<uint8_t> rows = ReadRows(reader, &rw, &rh);
    EXPECT_EQ(reader->Close(), kOvkOk);
    b.readProto.DeleteInstance(reader);
    ASSERT_EQ(rw, w);
    ASSERT_EQ(rh, h);
    EXPECT_EQ(MaxDifference(rows, pixels, true), 0);
}

TEST(OvkNImageFileIO, StreamFormsServeOnlyJpeg)
{
    ovkn_image_file_io_test::Binding b;
    OvkNImageFileFIOMem memory;
    OvkZImageFileIOWrite* writer = b.writeProto.CreateInstance();
    // For the writer an unsupported format name, including "JPG" in capitals, is "refused", while
    // a null stream under a good name is "failed".
    EXPECT_EQ(writer->OpenStream(&memory, "png"), kOvkZErrImageFileRefused);
    EXPECT_EQ(writer->OpenStream(&memory, "JPG"), kOvkZErrImageFileRefused);
    EXPECT_EQ(writer->OpenStream(nullptr, "jpg"), kOvkZErrImageFileFailed);
    EXPECT_EQ(writer->OpenStream(&memory, "jpeg"), kOvkOk);
    // Closing a stream that was opened but got no layer still succeeds.
    EXPECT_EQ(writer->Close(), kOvkOk);
    b.writeProto.DeleteInstance(writer);

    OvkZImageFileIORead* reader = b.readProto.CreateInstance();
    // The reader reports an unsupported name as "failed", unlike the writer above, which says
    // "refused".
    EXPECT_EQ(reader->OpenStream(&memory, "tif"), kOvkZErrImageFileFailed);
    // Not a JPEG: nothing stays open.
    const uint8_t junk[16] = {1, 2, 3};
    // The data begins with 1, 2 instead of the JPEG marker FF D8, and the initializer fills the 13
    // bytes after the first three with zeros.
    EXPECT_EQ(memory.Write(junk, sizeof junk), kOvkOk);
    EXPECT_EQ(reader->OpenStream(&memory, "jpg"), kOvkZErrImageFileFailed);
    EXPECT_EQ(reader->GetLayerCount(), 0);
    // Close reports an error because the rejected stream was not kept, which together with the
    // layer count of 0 shows that the reader is back in its closed state.
    EXPECT_EQ(reader->Close(), kOvkZErrImageFileFailed);
    b.readProto.DeleteInstance(reader);
}

TEST(OvkNImageFileIO, OptionAndFormatKindFollowThePath)
{
    corvane_test::TempFolder folder;
    ovkn_image_file_io_test::Binding b;
    // Built with false, the writer opens files itself and needs no CreateInstance. It borrows the
    // binding's devices and writers, so b has to outlive it.
    OvkNImageFileIOWrite writer(&b.devices, &b.writers, false);
    writer.SetOption(77);
    EXPECT_EQ(writer.GetOption(), 77);
    ASSERT_EQ(writer.Open(folder.File("x.bmp").c_str()), kOvkOk);
    EXPECT_EQ(writer.GetFormatKind(), OvkNImageFileIOWrite::kKindOther);
    EXPECT_EQ(writer.Close(), kOvkOk);
    // No writer for the extension: refused, nothing held.
    EXPECT_EQ(writer.Open(folder.File("x.png").c_str()), kOvkZErrImageFileFailed);
    // With nothing open, both calls return an error, even when given null pointers.
    EXPECT_EQ(writer.BeginWriteLayer(nullptr, 32), kOvkZErrImageFileFailed);
    EXPECT_EQ(writer.WriteLine(nullptr), kOvkZErrImageFileFailed);
}

// ---------------------------------------------------------------- GIF rows

namespace {
namespace ovkn_image_file_io_test {

// A writer that keeps the header, the attributes and the rows it is given.
class RecordingWriter : public OvkBGIOW {
public:
    int GetVersion() override { return 769; }
    OvkBResult GetName(char* buffer) override
    {
        strcpy(buffer, "rec");
        return 0;
    }
    int GetInfoTextCount() override { return 0; }
    OvkBResult GetInfoText(int, OvkBGAttrValue*) override { return -1; }
    OvkBResult GetAttribute(uint32_t, OvkBGAttrValue*) override { return -1; }
    OvkBResult SetAttribute(uint32_t key, const OvkBGAttrValue* value) override
    {
        // Keys are kept in call order, so a test can check the sequence of attributes as well as
        // their presence.
        keys.push_back(key);
        // The bytes of this one key are copied out of the value, so they stay available after the
        // caller's value is gone. Other keys are merely noted.
        if (key == 0x7300000a)
            transparent.assign(value->Bytes(), value->Bytes() + value->GetLength());
        return 0;
    }
    OvkBResult Open(const OvkBMPathName*, const void*, int) override { return 0; }
    OvkBResult SetBitmapInfo(const void* info, int length) override
    {
        memcpy(&header, info, sizeof header);
        return length == static_cast<int>(sizeof header) ? 0 : -1;
    }
    OvkBResult BeginWrite() override { return 0; }
    OvkBResult WriteLines(int count, int* written, const void* rows) override
    {
        // A DIB row is padded to a multiple of 4 bytes. Three pixels at 24 bits give (72 + 31) /
        // 32 * 4 = 12 bytes, of which 9 are pixels. SetBitmapInfo must come first, since the width
        // and depth are taken from its header.
        const int bytes = (header.biWidth * header.biBitCount + 31) / 32 * 4;
        const uint8_t* p = static_cast<const uint8_t*>(rows);
        // The rows are copied, so the caller may reuse its buffer. One call adds one entry,
        // however many rows it carries.
        lines.emplace_back(p, p + bytes * count);
        *written = count;
        return 0;
    }
    OvkBResult Close() override { return 0; }
    BITMAPINFOHEADER header = {};
    std::vector<uint32_t> keys;
    std::vector<uint8_t> transparent;
    std::vector<std::vector<uint8_t>> lines;
};

class RecordingAccess : public OvkBGIOWAccess {
public:
    // Whatever the path, the same member is handed out, and releasing it does nothing. What it
    // recorded therefore piles up from one Open to the next until a test clears it.
    OvkBGIOW* GetWriterForPath(const OvkBMPathName*) override { return &writer; }
    OvkBResult ReleaseWriter(OvkBGIOW*) override { return 0; }
    RecordingWriter writer;
};

}  // namespace ovkn_image_file_io_test
}  // namespace

TEST(OvkNImageFileIO, GifTransparentColourIsSetInTheOutputRowOnly)
{
    OvkBMDeviceAccess devices;
    ovkn_image_file_io_test::RecordingAccess access;
    OvkNImageFileIOWrite writer(&devices, &access, false);
    // The recording writer's Open simply returns 0, so the path matters for its extension, here in
    // capitals and still recognised as GIF.
    ASSERT_EQ(writer.Open("C:\\x.GIF"), kOvkOk);
    EXPECT_EQ(writer.GetFormatKind(), OvkNImageFileIOWrite::kKindGif);
    OvkZImageFileIOLayerInfo* info = writer.CreateLayerInfo();
    ASSERT_EQ(info->SetImageSize(3, 1, -1), kOvkOk);
    const int32_t on = 1;
    const uint8_t flag = 7;
    // Block 4 holding 1 switches on the handling of the transparent colour for this layer. It is
    // an int32_t, hence the length 4, while block 1 is a single byte.
    ASSERT_EQ(info->SetExtraData(4, &on, 4), kOvkOk);
    ASSERT_EQ(info->SetExtraData(1, &flag, 1), kOvkOk);
    ASSERT_EQ(writer.BeginWriteLayer(info, 32), kOvkOk);
    // The source rows have 32 bits, but a GIF row goes out with 24: the fourth byte decides
    // transparency and is then dropped.
    EXPECT_EQ(access.writer.header.biBitCount, 24);
    // In a bitmap header a negative height means top row first.
    EXPECT_EQ(access.writer.header.biHeight, -1);
    // The first three bytes, 254, 255, 255, are the very colour that transparent pixels receive in
    // the output row below.
    EXPECT_EQ(access.writer.transparent, (std::vector<uint8_t>{254, 255, 255, 255}));
    EXPECT_EQ(access.writer.keys, (std::vector<uint32_t>{0x73000006, 0x7300000a}));
    // An opaque pixel of the transparent colour, a transparent pixel, a plain one.
    const uint8_t row[12] = {254, 255, 255, 255, 10, 20, 30, 0, 1, 2, 3, 255};
    // A copy is taken first, because the substitution has to happen in a separate output row and
    // leave the caller's buffer alone.
    const std::vector<uint8_t> before(row, row + 12);
    ASSERT_EQ(writer.WriteLine(row), kOvkOk);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 12), before);  // the caller's row stays
    ASSERT_EQ(access.writer.lines.size(), 1u);
    const std::vector<uint8_t>& out = access.writer.lines[0];
    // Traced by pixel: the opaque 254, 255, 255 becomes 254, 254, 255, so it cannot be mistaken
    // for the transparent colour; 10, 20, 30 with fourth byte 0 becomes 254, 255, 255; and 1, 2, 3
    // passes unchanged. The last 3 of the 12 bytes are padding and are not compared.
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 9),
              (std::vector<uint8_t>{254, 254, 255, 254, 255, 255, 1, 2, 3}));
    EXPECT_EQ(writer.EndWriteLayer(), kOvkOk);
    EXPECT_EQ(writer.Close(), kOvkOk);
    writer.DeleteLayerInfo(info);

    // 24-bit source rows are 3 bytes apart; without block 4 nothing is keyed.
    ASSERT_EQ(writer.Open("C:\\y.gif"), kOvkOk);
    info = writer.CreateLayerInfo();
    ASSERT_EQ(info->SetImageSize(2, 1, -1), kOvkOk);
    // Without this, lines[0] would still be the row recorded for the previous picture.
    access.writer.lines.clear();
    ASSERT_EQ(writer.BeginWriteLayer(info, 24), kOvkOk);
    const uint8_t row24[6] = {254, 255, 255, 5, 6, 7};
    ASSERT_EQ(writer.WriteLine(row24), kOvkOk);
    // Two pixels at 24 bits make a row of (48 + 31) / 32 * 4 = 8 bytes, so the 2 padding bytes are
    // left out. The first pixel keeps the colour that was altered above.
    EXPECT_EQ(std::vector<uint8_t>(access.writer.lines[0].begin(), access.writer.lines[0].begin() + 6),
              (std::vector<uint8_t>{254, 255, 255, 5, 6, 7}));
    // Close is accepted here without a preceding EndWriteLayer.
    EXPECT_EQ(writer.Close(), kOvkOk);
    writer.DeleteLayerInfo(info);

    // PSD rows keep four bytes.
    ASSERT_EQ(writer.Open("C:\\z.psd"), kOvkOk);
    info = writer.CreateLayerInfo();
    ASSERT_EQ(info->SetImageSize(1, 1, -1), kOvkOk);
    access.writer.lines.clear();
    ASSERT_EQ(writer.BeginWriteLayer(info, 32), kOvkOk);
    EXPECT_EQ(access.writer.header.biBitCount, 32);
    const uint8_t px[4] = {9, 8, 7, 6};
    ASSERT_EQ(writer.WriteLine(px), kOvkOk);
    // One pixel at 32 bits fills its 4-byte row exactly, so the whole recorded line can be
    // compared, fourth byte included.
    EXPECT_EQ(access.writer.lines[0], (std::vector<uint8_t>{9, 8, 7, 6}));
    EXPECT_EQ(writer.Close(), kOvkOk);
    writer.DeleteLayerInfo(info);
}

// ---------------------------------------------------------------- memory file

TEST(OvkNImageFileFIOMem, GrowsByWholeBlocks)
{
    OvkNImageFileFIOMem m;
    // An initial size of 0 leaves the capacity to block growth alone, which the figures below rely
    // on.
    m.SetInitialSize(0);
    std::vector<uint8_t> data(200000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(m.Write(data.data(), 200000), kOvkOk);
    // The capacities are multiples of 153600: 200000 bytes need two blocks, 307200, and 350000
    // bytes need three, 460800.
    EXPECT_EQ(m.GetCapacity(), 307200);
    ASSERT_EQ(m.Write(data.data(), 150000), kOvkOk);
    EXPECT_EQ(m.GetCapacity(), 460800);
    EXPECT_EQ(m.GetSize(), 350000);
    EXPECT_EQ(m.GetPosition(), 350000);
    // Trim cuts the capacity down to the size in use. The comparisons after it check that both
    // writes survive the growth and the trimming.
    m.Trim();
    EXPECT_EQ(m.GetCapacity(), 350000);
    EXPECT_EQ(memcmp(m.Data(), data.data(), 200000), 0);
    EXPECT_EQ(memcmp(m.Data() + 200000, data.data(), 150000), 0);

    // The initial size serves the first write when it holds it.
    OvkNImageFileFIOMem small;
    small.SetInitialSize(5000);
    ASSERT_EQ(small.Write(data.data(), 100), kOvkOk);
    // The initial size is taken as given, without rounding up to a block.
    EXPECT_EQ(small.GetCapacity(), 5000);
    OvkNImageFileFIOMem fresh;
    ASSERT_EQ(fresh.Write(data.data(), 1), kOvkOk);
    EXPECT_EQ(fresh.GetCapacity(), OvkNImageFileFIOMem::kBlock);
}

TEST(OvkNImageFileFIOMem, SeeksReadsAndBounds)
{
    OvkNImageFileFIOMem m;
    const uint8_t abc[3] = {'a', 'b', 'c'};
    ASSERT_EQ(m.Write(abc, 3), kOvkOk);
    // Seeking past the end lengthens the file with zeros; reads stay inside.
    EXPECT_EQ(m.Seek(10, 0), 10);
    EXPECT_EQ(m.GetSize(), 10);
    // Origin 1 counts from the current position, so 10 - 4 = 6. Seek answers the new position, not
    // a status code.
    EXPECT_EQ(m.Seek(-4, 1), 6);
    uint8_t got[16];
    // The filler makes it visible whether Read touches bytes beyond the count it reports.
    memset(got, 0xEE, sizeof got);
    int32_t n = -1;
    ASSERT_EQ(m.Read(got, 16, &n), kOvkOk);
    // From position 6 of 10 only 4 bytes are left, so the request for 16 is cut short and still
    // succeeds. got[4] keeps its filler.
    EXPECT_EQ(n, 4);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[4], 0xEE);
    EXPECT_EQ(m.Seek(-100, 2), 0);  // clamped to 0
    EXPECT_EQ(m.Seek(5, 9), 0);     // unknown origin: answers 0 ...
    EXPECT_EQ(m.GetPosition(), 0);  // ... and leaves the position
    ASSERT_EQ(m.Read(got, 3, &n), kOvkOk);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(memcmp(got, abc, 3), 0);
    // A position the file cannot hold keeps the old one; a write there fails
    // and keeps the bytes.
    EXPECT_EQ(m.Seek(0x7FFFFFFF, 1), 3);
    // Both 3 + 0x7FFFFFFF and 10 + 0x7FFFFFFF exceed the largest 32-bit position, so the answer is
    // the old position and the file is not lengthened.
    EXPECT_EQ(m.Seek(0x7FFFFFFF, 2), 3);
    EXPECT_EQ(m.GetSize(), 10);
    EXPECT_EQ(m.Write(abc, -1), kOvkErrBadArgument);
    EXPECT_EQ(m.Write(nullptr, 3), kOvkErrBadArgument);

    // Over a caller's block: reads it and does not own it; a write past its
    // end moves the bytes into a buffer of the file's own.
    uint8_t block[4] = {1, 2, 3, 4};
    OvkNImageFileFIOMem over(block, 4);
    EXPECT_EQ(over.GetSize(), 4);
    ASSERT_EQ(over.Read(got, 8, &n), kOvkOk);
    EXPECT_EQ(n, 4);
    // The read above left the position at 4, the end of the block, so these 3 bytes are appended
    // and the size becomes 7.
    ASSERT_EQ(over.Write(abc, 3), kOvkOk);
    EXPECT_EQ(over.GetSize(), 7);
    EXPECT_EQ(block[0], 1);  // the caller's block is untouched
    EXPECT_EQ(over.Data()[4], 'a');
    OvkNImageFileFIOMem empty;
    // Reading an empty file is a success with a count of 0, not an error.
    ASSERT_EQ(empty.Read(got, 4, &n), kOvkOk);
    EXPECT_EQ(n, 0);
}

TEST(OvkNImageFileFIOMem, FailedGrowthKeepsTheBytesWritten)
{
    OvkNImageFileFIOMem m;
    const uint8_t abc[3] = {'a', 'b', 'c'};
    ASSERT_EQ(m.Write(abc, 3), kOvkOk);
    // Past the largest 32-bit position: no room can be had.
    ASSERT_EQ(m.Seek(2, 0), 2);
    std::vector<uint8_t> big(16);
    // From position 2 the end would lie past 0x7FFFFFFF. The buffer holds just 16 bytes, so the
    // write must be turned down before any data is copied.
    EXPECT_EQ(m.Write(big.data(), 0x7FFFFFFF), kOvkErrNoMemory);
    EXPECT_EQ(m.GetSize(), 3);
    EXPECT_EQ(m.GetPosition(), 2);
    EXPECT_EQ(memcmp(m.Data(), abc, 3), 0);
}

TEST(OvkNImageFileIOCam3FIO, AdaptersMapOriginsAndCounts)
{
    OvkNImageFileFIOMem m;
    OvkNImageFileIOCam3FIOWrite out(&m);
    int written = -1;
    EXPECT_EQ(out.Write(5, &written, "hello"), 0);
    EXPECT_EQ(written, 5);
    // A negative count returns -1 and also resets written to 0, so the 5 from the previous call
    // does not linger.
    EXPECT_EQ(out.Write(-1, &written, "x"), -1);
    EXPECT_EQ(written, 0);
    // Setting an initial size once data exists must not change the size reported.
    out.SetInitialSize(99);
    EXPECT_EQ(out.GetSize(), 5);
    int32_t size = 0;
    const char* all = static_cast<const char*>(out.ReadAll(&size));
    ASSERT_EQ(size, 5);
    EXPECT_EQ(std::string(all, 5), "hello");

    // Both adapters work on the same memory file, so this one reads what the other wrote.
    OvkNImageFileIOCam3FIORead in(&m);
    // Unlike the memory file's own Seek, the adapter answers 0 for success, and the position has
    // to be asked for with Tell.
    EXPECT_EQ(in.Seek(1, kOvkBMSeekStart), 0);
    EXPECT_EQ(in.Tell(), 1);
    EXPECT_EQ(in.Seek(1, kOvkBMSeekCurrent), 0);
    EXPECT_EQ(in.Tell(), 2);
    // The file has 5 bytes, so one before the end is position 4.
    EXPECT_EQ(in.Seek(-1, kOvkBMSeekEnd), 0);
    EXPECT_EQ(in.Tell(), 4);
    // An unknown origin gives the error -3 here, whereas the memory file itself answers 0.
    EXPECT_EQ(in.Seek(0, 7), -3);
    EXPECT_EQ(in.SeekTo(0), 0);
    int got = 0;
    short status = 0;
    // Read returns a pointer to the bytes instead of filling a caller's buffer. It starts at 0
    // because of the SeekTo just before.
    const char* p = static_cast<const char*>(in.Read(3, &got, nullptr, &status));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(got, 3);
    // A status of -1 accompanies a successful read here, so it must not be taken for an error.
    EXPECT_EQ(status, -1);
    EXPECT_EQ(std::string(p, 3), "hel");
    EXPECT_EQ(in.GetSize(), 5);
    EXPECT_EQ(in.Close(), 0);
}
