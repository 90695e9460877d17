/*
 * Checks the browser's record of one file: its kind text, picture size, rotation, embedded
 * thumbnail and reader, for plain pictures and for scrambled containers. The tests run on sample
 * files made beforehand, through the device, reader and writer objects that the fixture installs
 * as defaults. A record opens its reader on demand and stores what it learns in its own fields;
 * CopyFrom and Reset must then keep each record's resources apart. Further tests compare a reader
 * going through a block cache with one reading the file directly, and follow the small record a
 * scrambled file carries from packing to display.
 */
#include "OvkNFileData.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../catalogue/CatalogueTestSupport.h"
#include "OvkBGIOAccessAll.h"
#include "OvkBDLLAccess.h"
#include "OvkNScrambleExt.h"
#include "OvkNWholeImage.h"
#include "OvkXTccbFile.h"
#include "OvkYBase.h"
#include "OvkYFileTypes.h"
#include "OvkESourceReader.h"
#include "OvkZObjRef.h"
#include "OvkZScrambleFile.h"
#include "OvkZStorage.h"
#include "OvkZTccb.h"
#include "PictureTestSupport.h"

namespace {
namespace ovkn_file_data_test {

using browser_test::GetSamples;

class FileDataTest : public catalogue_test::ServicesFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first here and last in TearDown, so what this class adds lives
        // inside its lifetime.
        ServicesFixture::SetUp();
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        // Passes pointers to this fixture's own members, so they are good only as long as the test
        // object lives.
        OvkNSetDefaultAccesses(&readers, &writers, &devices);
        ASSERT_TRUE(GetSamples().ok) << GetSamples().log;
    }
    void TearDown() override
    {
        CoUninitialize();
        ServicesFixture::TearDown();
    }
    // The registered type name of the extension, or the extension upper-cased.
    static std::string TypeName(const char* ext)
    {
        // The list has to be built before a type can be looked up. An extension without a
        // registered name falls back to capitals, "xyz" giving "XYZ".
        OvkYFileTypes::BuildList();
        CString name;
        if (!OvkYFileTypes::FindTypeName(CString(".") + ext, &name) || name.IsEmpty())
            name = OvkYBase::MakeUpper(ext);
        return static_cast<const char*>(name);
    }

    OvkBMDeviceAccess devices;
    OvkBGIORAccessAllNoExifDLL readers;
    OvkBGIOWAccessAllNoExifDLL writers;
};

TEST(OvkNFileDataRotation, AnglesFoldIntoOneTurn)
{
    // The result lies in 0 to 359 for negative angles too: -90 + 360 = 270, 450 - 360 = 90, and a
    // whole turn either way is 0.
    const int kCases[][2] = {{-90, 270}, {450, 90}, {0, 0}, {359, 359}, {360, 0}, {-360, 0}, {-1, 359}, {720, 0}};
    for (const auto& c : kCases)
        EXPECT_EQ(OvkNNormalizeRotation(c[0]), c[1]) << c[0];
    // Exif orientations 3, 6 and 8 are the pure turns; 0 and 9 lie outside the defined 1 to 8 and
    // count as not turned.
    const int kOrientations[][2] = {{1, 0}, {3, 180}, {6, 90}, {8, 270}, {0, 0}, {9, 0}};
    for (const auto& c : kOrientations)
        EXPECT_EQ(OvkNRotationOfOrientation(c[0]), c[1]) << c[0];
}

TEST_F(FileDataTest, KindTextsAsShiftJisBytes)
{
    const browser_test::Samples& s = GetSamples();
    const std::string jpg = TypeName("jpg");
    const std::string prog = s.Word("w_prog");
    // Pins the word byte by byte. Had it been converted to another encoding, the expected texts
    // below would be built from the wrong bytes.
    ASSERT_EQ(prog, "\xCC\xDF\xDB\xB8\xDE\xDA\xAF\xBC\xCC\xDE");
    struct Case {
        const char* file;
        DWORD flags;
        std::string text;
    };
    // The same kind of sampling is worded in two ways: "4:1:1" for s420.jpg without Exif, "4:2:0"
    // as soon as the file has Exif. Folders and drives are told by their flags alone, with an
    // empty name, and a drive carries the container flag as well.
    const Case kCases[] = {
        {"s420.jpg", 0, jpg + "(4:1:1)"},
        {"s422.jpg", 0, jpg + "(4:2:2)"},
        {"s444.jpg", 0, jpg + "(4:4:4)"},
        {"prog.jpg", 0, jpg + "(" + prog + " 4:1:1)"},
        {"exif.jpg", 0, jpg + "(Exif 4:2:0)"},
        {"exifprog.jpg", 0, jpg + "(Exif" + prog + " 4:2:0)"},
        {"camera.jpg", 0, jpg + "(Exif 4:2:0)"},  // an Exif picture's thumbnail is not named
        {"jfxx.jpg", 0, jpg + "(4:1:1)" + s.Word("w_thumb")},
        {"pic.bmp", 0, TypeName("bmp")},
        {"readme.xyz", 0, "XYZ" + s.Word("w_file")},
        {"", kOvkNFlagContainer, s.Word("w_folder")},
        {"", kOvkNFlagContainer | kOvkNFlagDrive, s.Word("w_drive")},
    };
    for (const Case& c : kCases) {
        OvkNFileData record;
        record.m_strPath = s.File(c.file).c_str();
        record.m_dwFlags = c.flags;
        const CString text = OvkNFileData::GetFileKindText(&record, &readers, nullptr, TRUE, "");
        EXPECT_EQ(std::string(text), c.text) << c.file;
        // The text is also kept in the record.
        EXPECT_STREQ(record.m_strTypeText, text);
    }
}

TEST_F(FileDataTest, ReadersOrientationsAndTheSidecar)
{
    const browser_test::Samples& s = GetSamples();
    struct Case {
        const char* file;
        DWORD flags;
        int hasReader;
        int rotation;
    };
    // Only files with Exif data keep a reader. side.xyz gets one from its sidecar, and only when
    // the flag says there is a sidecar; a missing file answers 0 like one without Exif.
    const Case kCases[] = {
        {"exif.jpg", 0, 1, 90},
        {"rot270.jpg", 0, 1, 270},
        {"camera.jpg", 0, 1, 0},
        {"s420.jpg", 0, 0, 0},  // no Exif: no reader
        {"side.xyz", kOvkNFlagThmSidecar, 1, 90},
        {"side.xyz", 0, 0, 0},
        {"missing.jpg", 0, 0, 0},
    };
    for (const Case& c : kCases) {
        OvkNFileData record;
        record.m_strPath = s.File(c.file).c_str();
        record.m_dwFlags = c.flags;
        // A value no file gives, so the rows expecting 0 prove that OpenReader sets the rotation
        // even when it finds no reader.
        record.m_nRotation = 45;
        EXPECT_EQ(record.OpenReader("", -1), c.hasReader) << c.file;
        EXPECT_EQ(record.m_nHasReader, c.hasReader) << c.file;
        EXPECT_EQ(record.m_nRotation, c.rotation) << c.file;
        EXPECT_EQ(record.m_pReader != nullptr, c.hasReader == 1) << c.file;
        if (c.hasReader == 1) {
            // Set by hand, since a record marked as no picture is answered with an empty size.
            record.m_nIsImage = 1;
            const SIZE size = OvkNFileData::GetFileImageSize(&record, &readers, nullptr, TRUE, "");
            EXPECT_EQ(size.cx, 320) << c.file;
            EXPECT_EQ(size.cy, 240) << c.file;
            EXPECT_EQ(record.m_rcImage.right, 320);
            // A copy has a reader of its own.
            OvkNFileData copy;
            copy.CopyFrom(&record, TRUE);
            // Both records must have a reader, but not the same one, so that either can go away
            // without taking the other's.
            EXPECT_NE(copy.m_pReader, nullptr);
            EXPECT_NE(copy.m_pReader, record.m_pReader);
            EXPECT_EQ(copy.m_nRotation, c.rotation);
        }
    }
}

TEST_F(FileDataTest, SizesAndEmbeddedThumbnails)
{
    const browser_test::Samples& s = GetSamples();
    struct Case {
        const char* file;
        long w, h;
        BOOL own;
    };
    // A file that is missing or no picture gives 0 by 0 and no thumbnail. The 1 by 300 picture
    // guards the narrowest width.
    const Case kCases[] = {
        {"s420.jpg", 320, 240, FALSE}, {"camera.jpg", 320, 240, TRUE}, {"jfxx.jpg", 320, 240, TRUE},
        {"pic.bmp", 320, 240, FALSE},  {"pic.tif", 320, 240, FALSE},   {"thin.jpg", 1, 300, FALSE},
        {"readme.xyz", 0, 0, FALSE},   {"missing.jpg", 0, 0, FALSE},
    };
    for (const Case& c : kCases) {
        const SIZE size = OvkNFileData::GetImageSize(s.File(c.file).c_str(), "", &readers, nullptr);
        EXPECT_EQ(size.cx, c.w) << c.file;
        EXPECT_EQ(size.cy, c.h) << c.file;
        EXPECT_EQ(OvkNFileData::HasOwnThumbnail(s.File(c.file).c_str(), &readers, nullptr, nullptr), c.own) << c.file;
    }
    OvkNFileData notPicture;
    notPicture.m_strPath = s.File("s420.jpg").c_str();
    // The file is a real 320 by 240 picture, so the zero size comes from this mark alone, and
    // m_rcImage keeps its starting -1.
    notPicture.m_nIsImage = 0;
    const SIZE none = OvkNFileData::GetFileImageSize(&notPicture, &readers, nullptr, TRUE, "");
    EXPECT_EQ(none.cx, 0);
    EXPECT_EQ(notPicture.m_rcImage.right, -1);
}

TEST_F(FileDataTest, ResetAndCopyKeepOwnershipStraight)
{
    OvkNFileData record;
    EXPECT_EQ(record.m_nIndex, -1);
    EXPECT_EQ(record.m_rcImage.right, -1);
    EXPECT_EQ(record.m_nHasReader, -1);
    record.m_strPath = "C:\\a.jpg";
    record.m_nState = kOvkNStateDone;
    record.m_pThumbnail = OvkXCreateImageBuffer(8, 6);
    ASSERT_NE(record.m_pThumbnail, nullptr);
    record.m_pLinkInfo = new OvkNLinkInfo;
    record.m_pLinkInfo->path = "C:\\target.jpg";
    // Goes with the object allocated above: the test does not delete it, so the record must own
    // it.
    record.m_bOwnLinkInfo = 1;
    ASSERT_TRUE(SUCCEEDED(SHGetDesktopFolder(&record.m_pShellFolder)));
    ASSERT_TRUE(SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &record.m_pidlFull)));

    OvkNFileData copy;
    copy.CopyFrom(&record, TRUE);
    EXPECT_STREQ(copy.m_strPath, "C:\\a.jpg");
    ASSERT_NE(copy.m_pThumbnail, nullptr);
    // Thumbnail and link info are duplicated, so the copy outlives a Reset of the original.
    EXPECT_NE(copy.m_pThumbnail, record.m_pThumbnail);
    EXPECT_EQ(copy.m_pThumbnail->GetRect().Width(), 8);
    EXPECT_NE(copy.m_pLinkInfo, record.m_pLinkInfo);
    EXPECT_STREQ(copy.m_pLinkInfo->path, "C:\\target.jpg");
    // The shell folder is shared, which a reference-counted interface allows. An item ID list has
    // no count, so it is cloned and compared by content.
    EXPECT_EQ(copy.m_pShellFolder, record.m_pShellFolder);
    EXPECT_NE(copy.m_pidlFull, record.m_pidlFull);
    EXPECT_TRUE(ILIsEqual(copy.m_pidlFull, record.m_pidlFull));
    OvkNFileData bare;
    // FALSE leaves the thumbnail out.
    bare.CopyFrom(&record, FALSE);
    EXPECT_EQ(bare.m_pThumbnail, nullptr);

    record.Reset();
    EXPECT_EQ(record.m_pThumbnail, nullptr);
    EXPECT_EQ(record.m_pShellFolder, nullptr);
    EXPECT_EQ(record.m_pLinkInfo, nullptr);
    EXPECT_STREQ(record.m_strPath, "");
    EXPECT_EQ(record.m_nState, 0);
    record.Reset();  // nothing left to free
    EXPECT_EQ(record.m_pidlFull, nullptr);
}

}  // namespace ovkn_file_data_test
}  // namespace

namespace {
namespace ovkn_file_data_test {

// Every row of an open reader, at its own depth.
std::vector<uint8_t> AllRows(OvkEPathSource* reader)
{
    OvkZRect bounds;
    reader->GetBounds(&bounds);
    // Rows are packed without padding, so row y starts at y * rowBytes.
    const size_t rowBytes = size_t(bounds.Width()) * reader->GetBytesPerPixel();
    std::vector<uint8_t> pixels(rowBytes * bounds.Height());
    // Any failure gives an empty vector, which callers must check for before comparing.
    if (reader->BeginRows(nullptr, nullptr) != kOvkOk)
        return {};
    for (int y = 0; y < bounds.Height(); ++y)
        if (reader->NextRow(pixels.data() + y * rowBytes) != kOvkOk)
            return {};
    (void)reader->EndRows();
    return pixels;
}

// Holds a reader from OpenImageReader and closes it at the end.
struct ReaderHolder {
    explicit ReaderHolder(OvkEPathSource* r) : reader(r), ref(r) { }
    // ClosePath runs in the destructor body, while ref still holds the reader; members are
    // destroyed only after it.
    ~ReaderHolder()
    {
        if (reader != nullptr)
            (void)reader->ClosePath();
    }
    OvkEPathSource* reader;
    OvkZObjRef ref;
};

TEST_F(FileDataTest, SlowDrivesReadThroughTheBlockCache)
{
    // A copy of its own: its bytes are overwritten below.
    const std::string path = GetSamples().File("cached.jpg");
    ASSERT_TRUE(CopyFileA(GetSamples().File("big.jpg").c_str(), path.c_str(), FALSE));
    // The last argument marks a slow drive and is the only difference between the two readers.
    ReaderHolder slow(OvkNFileData::OpenImageReader(path.c_str(), "", TRUE));
    ReaderHolder plain(OvkNFileData::OpenImageReader(path.c_str(), "", FALSE));
    ASSERT_NE(slow.reader, nullptr);
    ASSERT_NE(plain.reader, nullptr);
    ASSERT_NE(slow.reader->GetStorage(), nullptr);
    // Fatal on a mismatch, because the cast that follows is valid for this kind of storage only.
    ASSERT_EQ(slow.reader->GetStorage()->GetKind(), kOvkStorageCacheBlock);
    EXPECT_EQ(plain.reader->GetStorage()->GetKind(), kOvkStorageFile);
    auto* cache = static_cast<OvkZStorageCacheBlock*>(slow.reader->GetStorage());
    EXPECT_EQ(cache->GetBlockSize(), 131072);
    OvkZStorage* file = cache->GetUnderlying();
    ASSERT_NE(file, nullptr);
    ASSERT_GT(file->GetLength(), 3 * 131072) << "the sample must span several blocks";

    // The picture decoded through the cache is the one read directly.
    const std::vector<uint8_t> direct = AllRows(plain.reader);
    // Two failed readings would both be empty and compare as equal.
    ASSERT_FALSE(direct.empty());
    EXPECT_TRUE(AllRows(slow.reader) == direct);
    // More than two blocks prove the data really came through the cache; 16 is the most it may
    // hold.
    EXPECT_GE(cache->GetCachedCount(), 3);
    EXPECT_LE(cache->GetCachedCount(), 16);

    // Bytes through the cache equal the file's, at block edges too; a block
    // read again comes from memory: after the file's first megabyte is
    // zeroed behind the reader's back (from the host side, which Wine's
    // sharing rules do not stop), cached blocks still give the old bytes
    // and an uncached one the new.
    std::vector<uint8_t> whole(file->GetLength());
    // In and out: the bytes wanted before the call, the bytes read after it.
    int n = static_cast<int>(whole.size());
    ASSERT_EQ(file->Seek(0, kOvkSeekStart), kOvkOk);
    ASSERT_EQ(file->Read(whole.data(), &n), kOvkOk);
    ASSERT_EQ(n, static_cast<int>(whole.size()));
    // Decoding has filled the cache, so it is emptied to make the block count below start from
    // nothing.
    ASSERT_EQ(cache->ClearCache(), kOvkOk);
    // With blocks of 131072 bytes, 131000 + 300 runs from block 0 into block 1, and the two bytes
    // at 262143 are the last of block 1 and the first of block 2. The read at 5 is one block long
    // but touches two, and the last one ends exactly at the end of the file.
    const int kReads[][2] = {{0, 100}, {131000, 300}, {262143, 2}, {5, 131072}, {n - 7, 7}};
    auto readAt = [&](int at, int length, std::vector<uint8_t>* got) {
        // Filled with 0xAA so that bytes a read did not write are not taken for the zeros expected
        // later.
        got->assign(length, 0xAA);
        int count = length;
        if (cache->Seek(at, kOvkSeekStart) != kOvkOk || cache->Read(got->data(), &count) != kOvkOk)
            return -1;
        return count;
    };
    std::vector<uint8_t> got;
    for (const auto& r : kReads) {
        ASSERT_EQ(readAt(r[0], r[1], &got), r[1]) << r[0];
        EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin() + r[0])) << r[0];
    }
    const int cached = cache->GetCachedCount();
    EXPECT_EQ(cached, 4);  // blocks 0, 1, 2 and the last
    // The last block must lie behind the zeroed megabyte, so it can be neither one of blocks 0 to
    // 2 nor block 4, which has to be uncached.
    ASSERT_LT(1048576, n - 7);
    ASSERT_EQ(corvane_test::RunHostCommand("dd if=/dev/zero of='" + corvane_test::UnixPath(path) +
                                           "' bs=65536 count=16 conv=notrunc status=none"),
              0);
    // whole was read before the overwriting, so a match means these bytes came from memory.
    for (const auto& r : kReads) {
        ASSERT_EQ(readAt(r[0], r[1], &got), r[1]) << r[0];
        EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin() + r[0])) << "block at " << r[0] << " read again";
    }
    EXPECT_EQ(cache->GetCachedCount(), cached);
    // Block 4 starts at 524288, inside the zeroed 1048576 bytes, and none of the earlier reads
    // touched it.
    ASSERT_EQ(readAt(4 * 131072, 10, &got), 10);
    EXPECT_EQ(got, std::vector<uint8_t>(10, 0)) << "an uncached block must come from the file";
    EXPECT_EQ(cache->GetCachedBlock(0), 4);  // the last block read comes first
}

}  // namespace ovkn_file_data_test
}  // namespace

namespace {
namespace ovkn_file_data_test {

// A scrambled copy of a sample ("<name>.$ovks1") with the browser's record
// in its extra block; answers the container's path.
std::string ScrambleSample(const std::string& plain, const char* key, int32_t time)
{
    OvkNScrambledRecord record;
    // Width, height and format come from the plain file; only the time is replaced, to make it
    // differ from the container's.
    EXPECT_TRUE(OvkNMakeScrambledRecord(plain.c_str(), &record)) << plain;
    record.time = time;
    OvkZTypedBuffer<uint8_t> extra(OvkNScrambledRecord::kSize, 1);
    record.Pack(extra.GetData());
    const std::string container = plain + ".$ovks1";
    OvkZStorageFile in(plain.c_str());
    OvkZStorageFile out(container.c_str());
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(in.Open(kOvkFileRead), kOvkOk);
    EXPECT_EQ(out.File().Create(kOvkFileWrite), kOvkOk);
    EXPECT_EQ(OvkZScrambleFile(key).Convert(&in, &out, OvkZScrambleFile::kScramble, &extra), kOvkOk);
    (void)in.Close();
    (void)out.Close();
    return container;
}

TEST_F(FileDataTest, ScrambledPicturesShowTheirInnerKindSizeAndTime)
{
    const browser_test::Samples& s = GetSamples();
    const std::string jpg = TypeName("jpg");
    const std::string prog = s.Word("w_prog");
    const char kKey[] = "album key";
    const int32_t kTime = 1000000000;  // 2001-09-09, not the container's own time
    struct Case {
        const char* file;
        uint32_t bits;
        std::string text;  // with the right key
        int rotation;
    };
    // s420.jpg and exif.jpg have the same format bits but different texts, so the wording cannot
    // come from the bits alone; the Exif data inside has to be seen too.
    const Case kCases[] = {
        {"s420.jpg", kOvkNScrambledSampling420, jpg + "(4:1:1)", 0},
        {"s422.jpg", kOvkNScrambledSampling422, jpg + "(4:2:2)", 0},
        {"s444.jpg", kOvkNScrambledSampling444, jpg + "(4:4:4)", 0},
        {"prog.jpg", kOvkNScrambledProgressive | kOvkNScrambledSampling420, jpg + "(" + prog + " 4:1:1)", 0},
        {"exif.jpg", kOvkNScrambledSampling420, jpg + "(Exif 4:2:0)", 90},
        {"exifprog.jpg", kOvkNScrambledProgressive | kOvkNScrambledSampling420, jpg + "(Exif" + prog + " 4:2:0)",
         0},
    };
    for (const Case& c : kCases) {
        const std::string container = ScrambleSample(s.File(c.file), kKey, kTime);
        OvkNScrambledRecord record;
        ASSERT_TRUE(ReadScrambledHeader(container.c_str(), &record, kKey)) << c.file;
        EXPECT_EQ(record.formatBits, c.bits) << c.file;
        EXPECT_EQ(record.width, 320);
        EXPECT_EQ(record.height, 240);
        // The header is refused for a wrong key, and also for the plain file under the right key,
        // because the name lacks the container's ending.
        EXPECT_FALSE(ReadScrambledHeader(container.c_str(), &record, "wrong key")) << c.file;
        EXPECT_FALSE(ReadScrambledHeader(s.File(c.file).c_str(), &record, kKey)) << "not a scrambled name";

        OvkNFileData record1;
        record1.m_strPath = container.c_str();
        EXPECT_EQ(std::string(OvkNFileData::GetFileKindText(&record1, &readers, nullptr, TRUE, kKey)), c.text)
            << c.file;
        EXPECT_EQ(record1.m_nIsImage, 1);
        EXPECT_EQ(record1.m_nRotation, c.rotation) << c.file;
        if (record1.m_pReader != nullptr) {  // the Exif ones: a reader over the restored bytes
            OvkNFileData copy;
            // FALSE drops only the thumbnail; the copy still gets a reader of its own, and the
            // size below is read through the copy.
            copy.CopyFrom(&record1, FALSE);
            ASSERT_NE(copy.m_pReader, nullptr) << c.file;
            EXPECT_NE(copy.m_pReader, record1.m_pReader);
            const SIZE size = OvkNFileData::GetFileImageSize(&copy, &readers, nullptr, FALSE, kKey);
            EXPECT_EQ(size.cx, 320);
        }
        // A wrong key shows only the kind of the name inside.
        OvkNFileData record2;
        // Without the key the kind can still be told from the name: "s420.jpg.$ovks1" without its
        // ending is a jpg, but sampling, Exif and rotation stay unknown.
        record2.m_strPath = container.c_str();
        EXPECT_EQ(std::string(OvkNFileData::GetFileKindText(&record2, &readers, nullptr, TRUE, "wrong key")), jpg)
            << c.file;
        // 0 means that a reader was looked for and not found; a new record starts at -1.
        EXPECT_EQ(record2.m_nHasReader, 0);

        const SIZE size = OvkNFileData::GetImageSize(container.c_str(), kKey, &readers, nullptr);
        EXPECT_EQ(size.cx, 320) << c.file;
        EXPECT_EQ(size.cy, 240) << c.file;

        // The picture's time comes from inside; a wrong key leaves the
        // container's own.
        CFileStatus status;
        ASSERT_TRUE(OvkNGetFileStatus(container.c_str(), &status, kKey));
        EXPECT_EQ(status.m_mtime.GetTime(), kTime) << c.file;
        EXPECT_EQ(status.m_ctime.GetTime(), kTime) << c.file;
        ASSERT_TRUE(OvkNGetFileStatus(container.c_str(), &status, "wrong key"));
        // The container was written just now, so its own time lies far beyond the stored one plus
        // ten years, 1000000000 + 315360000 = 1315360000.
        EXPECT_GT(status.m_mtime.GetTime(), kTime + 86400LL * 365 * 10) << c.file;
        EXPECT_FALSE(OvkNGetFileStatus((container + "x").c_str(), &status, kKey));
        DeleteFileA(container.c_str());
    }
}

TEST(OvkNScrambledRecord, PacksLittleEndianAndRefusesOtherSizes)
{
    OvkNScrambledRecord a;
    // Four different bytes make the order visible: the lowest, 04, must come first and 01 fourth.
    a.width = 0x01020304;
    a.height = 7;
    a.formatBits = kOvkNScrambledProgressive | kOvkNScrambledSampling444;
    a.time = -2;
    uint8_t bytes[OvkNScrambledRecord::kSize];
    a.Pack(bytes);
    EXPECT_EQ(bytes[0], 0x04);
    EXPECT_EQ(bytes[3], 0x01);
    // The format bits start at byte 8, after two 4-byte numbers; progressive and 4:4:4 together
    // give 0x0E.
    EXPECT_EQ(bytes[8], 0x0E);
    // The time fills bytes 12 to 15. As -2 is FFFFFFFE, the highest byte is FF, and unpacking must
    // bring the sign back.
    EXPECT_EQ(bytes[15], 0xFF);
    OvkNScrambledRecord b;
    // One byte too few or a null pointer is refused; the record is exactly 16 bytes long.
    EXPECT_FALSE(b.Unpack(bytes, 15));
    EXPECT_FALSE(b.Unpack(nullptr, 16));
    ASSERT_TRUE(b.Unpack(bytes, 16));
    EXPECT_EQ(b.width, a.width);
    EXPECT_EQ(b.height, 7);
    EXPECT_EQ(b.formatBits, a.formatBits);
    EXPECT_EQ(b.time, -2);
}

}  // namespace ovkn_file_data_test
}  // namespace
