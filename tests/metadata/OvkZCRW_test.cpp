// The CRW (CIFF) reader: headers it takes and refuses, heaps and sub-heaps,
// entry order, values kept in the entry, the make and model, the raw size
// and offsets, the dump, and heaps that a damaged file makes endless.
#include <gtest/gtest.h>

#include <string>

#include "MakerNoteTestSupport.h"
#include "OvkZCiff.h"
#include "OvkZStorage.h"
#include "TestSupport.h"

namespace {
namespace ovkz_crw_test {

using maker_note_test::Bytes;
using maker_note_test::CiffEntry;
using maker_note_test::CiffFile;
using maker_note_test::Heap;
using maker_note_test::RawEntry;
using maker_note_test::Value;

OvkZResult ReadCrw(OvkZCRW* crw, const Bytes& bytes)
{
    OvkZStorageMemBrowse stream(bytes.data(), static_cast<int>(bytes.size()));
    return crw->Read(&stream);
}

std::string Dump(const OvkZCRW& crw)
{
    std::string out;
    EXPECT_EQ(crw.DumpContents([](const char* text, void* c) { *static_cast<std::string*>(c) += text; }, &out), kOvkOk);
    return out;
}

TEST(OvkZCRW, HeaderMustNameOneByteOrderAndTheHeap)
{
    const Bytes good = CiffFile(false, {Value(0x0032, {1, 2})});
    struct Case {
        uint8_t b0, b1;
        bool ok;
    };
    for (const Case c : {Case{'I', 'I', true}, Case{'M', 'M', true}, Case{'I', 'M', false}, Case{'M', 'I', false},
                         Case{'X', 'X', false}}) {
        Bytes file = c.b0 == 'M' && c.b1 == 'M' ? CiffFile(true, {Value(0x0032, {1, 2})}) : good;
        file[0] = c.b0;
        file[1] = c.b1;
        OvkZCRW crw;
        EXPECT_EQ(ReadCrw(&crw, file) == kOvkOk, c.ok) << c.b0 << c.b1;
        if (c.ok) {
            EXPECT_EQ(crw.GetByteOrder(), c.b0 == 'M' ? 1 : 0);
        }
    }
    // The header's further bytes are not examined.
    Bytes other = good;
    for (int i = 14; i < 26; ++i)
        other[i] = static_cast<uint8_t>(0xA0 + i);
    OvkZCRW crw;
    EXPECT_EQ(ReadCrw(&crw, other), kOvkOk);
    Bytes notHeap = good;
    notHeap[6] = 'X';
    EXPECT_EQ(ReadCrw(&crw, notHeap), -1);
}

TEST(OvkZCRW, EntriesAreHeldInCodeOrderWithTheirValues)
{
    const Bytes file = CiffFile(false, {Heap(0x300A, {}), Value(0x0032, {9, 8, 7}), Value(0x2005, Bytes(10, 1)),
                                        RawEntry(0x5029, 0x00000102, 0x00000304)});
    OvkZCRW crw;
    ASSERT_EQ(ReadCrw(&crw, file), kOvkOk);
    ASSERT_EQ(crw.GetTagCount(), 4);
    const uint16_t order[] = {0x0032, 0x2005, 0x300A, 0x5029};
    for (int i = 0; i < 4; ++i) {
        OvkZCiffTag entry;
        ASSERT_EQ(crw.GetTagAt(&entry, i), kOvkOk);
        EXPECT_EQ(entry.code, order[i]);
    }
    OvkZCiffTag entry;
    EXPECT_EQ(crw.GetTagAt(&entry, 4), -1);
    // The heap with no entries is an empty directory.
    ASSERT_EQ(crw.GetTagAt(&entry, 2), kOvkOk);
    ASSERT_NE(entry.sub, nullptr);
    EXPECT_EQ(entry.sub->GetCount(), 0);
    // An entry with its value in itself keeps size and offset and has no data.
    ASSERT_EQ(crw.GetTagAt(&entry, 3), kOvkOk);
    EXPECT_EQ(entry.size, 0x102u);
    EXPECT_EQ(entry.offset, 0x304u);
    EXPECT_EQ(entry.data.GetData(), nullptr);
    uint32_t offset = 1, size = 1;
    EXPECT_FALSE(entry.GetHeapLocation(&offset, &size));
    OvkZString text;
    ASSERT_EQ(entry.DumpText(&text, nullptr, 0), kOvkOk);
    EXPECT_STREQ(text, "(0x5029)[0x00000304] UNKNOWN:Value[258] = No Data\n");
    // A loaded value: three bytes shown, not printable ones as numbers (each
    // item brings its own leading space).
    ASSERT_EQ(crw.GetTagAt(&entry, 0), kOvkOk);
    ASSERT_EQ(entry.DumpText(&text, nullptr, 1), kOvkOk);
    EXPECT_STREQ(text, "\t(0x0032)[0x00000006] WB(D30):Value[3] =  0x09(009) 0x08(008) 0x07(007)\n");
    // A loaded entry is no longer a heap location; an unloaded one is.
    EXPECT_FALSE(entry.GetHeapLocation(&offset, &size));
    entry.data.Free();
    EXPECT_TRUE(entry.GetHeapLocation(&offset, &size));
    EXPECT_EQ(size, 3u);
}

TEST(OvkZCRW, CameraValuesComeFromTheTree)
{
    for (bool big : {false, true}) {
        OvkZCRW crw;
        ASSERT_EQ(ReadCrw(&crw, maker_note_test::SampleCrw(big)), kOvkOk);
        EXPECT_STREQ(crw.GetMake(), "Canon");
        EXPECT_STREQ(crw.GetModel(), "Canon EOS D30");
        EXPECT_EQ(crw.GetRawWidth(), 2160);
        EXPECT_EQ(crw.GetRawHeight(), 1440);
        // The root heap starts at 26; the raw data is its first value.
        EXPECT_EQ(crw.GetRawDataOffset(), 26);
        EXPECT_EQ(crw.GetScreennailOffset(), 26 + 64);
        EXPECT_EQ(crw.GetThumbnailOffset(), 26 + 68);
        OvkZTypedBuffer<uint8_t> table;
        ASSERT_EQ(crw.GetDecoderTable(&table), kOvkOk);
        EXPECT_EQ(table.GetCount(), 16);

        // The nested heaps in the dump, one tab deeper each.
        const std::string dump = Dump(crw);
        EXPECT_EQ(dump.find(big ? "Indean = Big\nIFD (Tag Count = 5)\n" : "Indean = Little\nIFD (Tag Count = 5)\n"), 0u)
            << dump;
        EXPECT_NE(dump.find("(0x300a)[0x00000049] SUB-IFD\n\t(0x080a)[0x00000000] MakeModel"), std::string::npos)
            << dump;
        EXPECT_NE(dump.find("\t(0x300b)[0x00000014] SUB-IFD\n\t\t(0x1031)[0x00000000] RawWidthHeight:Value[12] ="),
                  std::string::npos)
            << dump;
        EXPECT_NE(dump.find("MakeModel:Value[20] =  0x43('C') 0x61('a')"), std::string::npos) << dump;

        // Copies hold the same tree.
        std::unique_ptr<OvkZCRW> clone(crw.Clone());
        ASSERT_TRUE(clone);
        EXPECT_EQ(Dump(*clone), dump);
    }
    // One text in MakeModel: no model.
    OvkZCRW crw;
    ASSERT_EQ(ReadCrw(&crw, CiffFile(false, {Value(0x080A, {'C', 'a', 'n', 'o', 'n', 0})})), kOvkOk);
    EXPECT_STREQ(crw.GetMake(), "Canon");
    EXPECT_STREQ(crw.GetModel(), "");
    // Without the entries.
    OvkZCRW empty;
    ASSERT_EQ(ReadCrw(&empty, CiffFile(false, {})), kOvkOk);
    EXPECT_EQ(empty.GetTagCount(), 0);
    EXPECT_EQ(empty.GetRawDataOffset(), -1);
    EXPECT_EQ(empty.GetRawWidth(), -1);
    EXPECT_STREQ(empty.GetMake(), "");
    OvkZTypedBuffer<uint8_t> table;
    EXPECT_EQ(empty.GetDecoderTable(&table), -1);
}

TEST(OvkZCRW, DamagedHeapsAreRefused)
{
    // A sub-heap that is the whole of its parent: it would contain itself.
    // (A root heap of one entry is 16 bytes long.)
    {
        OvkZCRW crw;
        EXPECT_EQ(ReadCrw(&crw, CiffFile(false, {RawEntry(0x300A, 16, 0)})), -1);
        // Part of it, at its start: read as a heap of its own, which ends.
        EXPECT_NE(ReadCrw(&crw, CiffFile(false, {RawEntry(0x300A, 15, 0)})), kOvkOk);
    }
    // Nesting deeper than the reader follows.
    CiffEntry deep = Value(0x0032, {1});
    for (int i = 0; i < 20; ++i)
        deep = Heap(0x300A, {deep});
    OvkZCRW crw;
    EXPECT_EQ(ReadCrw(&crw, CiffFile(false, {deep})), -1);
    CiffEntry shallow = Value(0x0032, {1});
    for (int i = 0; i < 8; ++i)
        shallow = Heap(0x300A, {shallow});
    EXPECT_EQ(ReadCrw(&crw, CiffFile(false, {shallow})), kOvkOk);

    // A value beyond the file, a header length beyond the file, a directory
    // offset outside the heap.
    EXPECT_EQ(ReadCrw(&crw, CiffFile(false, {RawEntry(0x0032, 0x7FFFFFF0, 0)})), -1);
    Bytes file = CiffFile(false, {Value(0x0032, {1, 2})});
    Bytes longHeader = file;
    OvkZByteOrder::PutUInt32(&longHeader[2], static_cast<uint32_t>(file.size()), false);
    EXPECT_EQ(ReadCrw(&crw, longHeader), -1);
    Bytes badDirectory = file;
    OvkZByteOrder::PutUInt32(&badDirectory[file.size() - 4], 0xFFFFFFF0u, false);
    EXPECT_EQ(ReadCrw(&crw, badDirectory), -1);
    Bytes shortFile(file.begin(), file.begin() + 10);
    EXPECT_NE(ReadCrw(&crw, shortFile), kOvkOk);
}

TEST(OvkZCRW, ReadFileOpensThePath)
{
    corvane_test::TempFolder folder;
    const std::string path = folder.File("sample.crw");
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, maker_note_test::SampleCrw(false)));
    OvkZCRW crw;
    ASSERT_EQ(crw.ReadFile(path.c_str()), kOvkOk);
    EXPECT_STREQ(crw.GetModel(), "Canon EOS D30");
    EXPECT_EQ(crw.ReadFile(folder.File("missing.crw").c_str()), -1);
}

}  // namespace ovkz_crw_test
}  // namespace
