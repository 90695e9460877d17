/*
 * Checks the blocks the browser puts on the clipboard or into a drag, in both directions. Sources
 * built by OvkNDropFilename are fetched raw with BlockOf and compared at fixed offsets, then given
 * to the matching readers through a COleDataObject attached to the same source. TestData instead
 * offers arbitrary bytes under a format, so the readers also meet sizes, counts and offsets that
 * do not fit the block. A reader that succeeds may return a held block, which goes back through
 * OvkNFreeDropBlock once its pointers have been used. The fixture initializes OLE on the test's
 * thread for all of this.
 */
#include "OvkNDrop.h"

#include <shlwapi.h>
#include <string.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {
namespace ovkn_drop_formats_test {

using Bytes = std::vector<uint8_t>;

// Registering a name again returns the same id, so the tests and the code under test agree on a
// format by its name alone.
CLIPFORMAT Format(const char* name)
{
    return static_cast<CLIPFORMAT>(RegisterClipboardFormatA(name));
}

// The bytes a data object offers under a format, whole.
Bytes BlockOf(IDataObject* data, CLIPFORMAT format)
{
    // FALSE means the wrapper does not release the data object when it goes; the reference stays
    // the caller's.
    COleDataObject wrapper;
    wrapper.Attach(data, FALSE);
    Bytes out;
    HGLOBAL g = wrapper.GetGlobalData(format);
    // An absent format gives no bytes, which the callers' size checks then catch.
    if (g == nullptr)
        return out;
    const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(g));
    // The whole allocated size is copied, not a length stored in the block, so surplus bytes at
    // the end would fail the exact size checks.
    out.assign(p, p + GlobalSize(g));
    GlobalUnlock(g);
    GlobalFree(g);
    return out;
}

// Reads four bytes, lowest first, without a bounds check, so the block's size is asserted
// beforehand. The top byte is widened before its shift because 0x80 << 24 does not fit an int: {2,
// 0, 0, 0x80} gives 0x80000002.
uint32_t U32(const Bytes& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

// Writes the lowest byte first, so 0x7FFFFFFF becomes FF FF FF 7F. The vector must already hold
// the four bytes at the offset.
void Put32(Bytes* b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        (*b)[at + i] = uint8_t(v >> (8 * i));
}

HGLOBAL GlobalOf(const Bytes& bytes)
{
    // A movable block of zero bytes would be created discarded and could not be locked, so an
    // empty input still gets one byte.
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
    void* p = GlobalLock(g);
    if (!bytes.empty())
        memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(g);
    return g;
}

// A data object offering one block (of any size or content) under a format.
struct TestData {
    // Members are destroyed in reverse order, so the object goes before the source it points into.
    COleDataSource source;
    COleDataObject object;
    TestData(CLIPFORMAT format, const Bytes& bytes)
    {
        // The source takes over the block from GlobalOf; nothing here frees it.
        source.CacheGlobalData(format, GlobalOf(bytes));
        object.Attach(source.GetInterface(), FALSE);
    }
};

class DropFormatsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
    void TearDown() override { OleUninitialize(); }
};

TEST_F(DropFormatsTest, FileDropBlockByteForByteAndReadBack)
{
    CStringArray files;
    files.Add("C:\\pics\\a.jpg");
    files.Add("D:\\b c\\long name.tif");
    // Both formats must carry the same bytes; only the name they are offered under differs.
    for (BOOL privateFormat : {FALSE, TRUE}) {
        std::unique_ptr<OvkNOleDataSource> source(OvkNDropFilename::CreateFileDropSource(files, privateFormat));
        ASSERT_NE(source, nullptr);
        const CLIPFORMAT format = privateFormat ? Format("OVK HDROP") : CLIPFORMAT(CF_HDROP);
        const Bytes block = BlockOf(source->GetInterface(), format);
        // Wine belongs to the NT family: names are UTF-16.
        std::u16string names = u"C:\\pics\\a.jpg";
        // Appending a literal drops its terminator, so each null is pushed by hand, with one more
        // at the end to close the list.
        names.push_back(0);
        names += u"D:\\b c\\long name.tif";
        names.push_back(0);
        names.push_back(0);
        // The names take 13 + 1, 20 + 1 and a final 1, so 36 units or 72 bytes; with the 20-byte
        // DROPFILES header the block is 92 bytes.
        ASSERT_EQ(block.size(), 20 + names.size() * 2);
        // The header's fields in order: the offset of the names, a zero drop point, the non-client
        // flag, and 1 for wide names.
        EXPECT_EQ(U32(block, 0), 20u);
        EXPECT_EQ(U32(block, 4), 0u);
        EXPECT_EQ(U32(block, 8), 0u);
        EXPECT_EQ(U32(block, 12), 0u);
        EXPECT_EQ(U32(block, 16), 1u);
        EXPECT_EQ(memcmp(block.data() + 20, names.data(), names.size() * 2), 0);

        COleDataObject data;
        data.Attach(source->GetInterface(), FALSE);
        CStringArray read;
        // Starts at a value that is not the expected one, so the check below shows that the reader
        // wrote it.
        DWORD effects = 99;
        ASSERT_TRUE(OvkNGetDropFiles(&data, &read, &effects));
        ASSERT_EQ(read.GetSize(), 2);
        EXPECT_STREQ(read[0], "C:\\pics\\a.jpg");
        EXPECT_STREQ(read[1], "D:\\b c\\long name.tif");
        EXPECT_EQ(effects, DWORD(DROPEFFECT_COPY | DROPEFFECT_MOVE));
    }
}

TEST_F(DropFormatsTest, NameListsNarrowAndWideKeepLongNamesWhole)
{
    CStringArray names;
    names.Add("ab");
    names.Add(CString('y', 1500));  // longer than any fixed name buffer: kept whole
    names.Add("c");
    int size = 0;
    std::unique_ptr<char[]> wide(OvkNMakeFileList(names, true, &size));
    ASSERT_NE(wide, nullptr);
    // Each name counts its null and the list one more: 3 + 1501 + 2 + 1 = 1507 characters. The
    // size is in bytes, so the wide list takes 3014.
    EXPECT_EQ(size, (3 + 1501 + 2 + 1) * 2);
    CStringArray back;
    OvkNSplitFileList(wide.get(), size, &back, TRUE);
    ASSERT_EQ(back.GetSize(), 3);
    EXPECT_EQ(back[1].GetLength(), 1500);
    EXPECT_STREQ(back[2], "c");

    std::unique_ptr<char[]> narrow(OvkNMakeFileList(names, false, &size));
    EXPECT_EQ(size, 3 + 1501 + 2 + 1);
    back.RemoveAll();
    OvkNSplitFileList(narrow.get(), size, &back, FALSE);
    EXPECT_EQ(back.GetSize(), 3);
    // An unterminated list stops at the block's end.
    back.RemoveAll();
    // The "bc" at the end has no null behind it and is dropped rather than returned as a name.
    const char cut[] = {'a', 0, 'b', 'c'};
    OvkNSplitFileList(cut, sizeof(cut), &back, FALSE);
    ASSERT_EQ(back.GetSize(), 1);
    EXPECT_STREQ(back[0], "a");

    CStringArray none;
    // An empty array gives no list at all, and the size is set to 0 even though it still held 1507
    // from the narrow list.
    EXPECT_EQ(OvkNMakeFileList(none, true, &size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST_F(DropFormatsTest, LongDroppedNameReadWhole)
{
    // A name past 256 characters comes back whole, never cut into another path.
    std::string longName = "C:\\" + std::string(300, 'n') + "\\x.jpg";
    // The path has 3 + 300 + 6 = 309 characters, well past MAX_PATH.
    CStringArray files;
    files.Add(longName.c_str());
    std::unique_ptr<OvkNOleDataSource> source(OvkNDropFilename::CreateFileDropSource(files, FALSE));
    COleDataObject data;
    data.Attach(source->GetInterface(), FALSE);
    CStringArray read;
    ASSERT_TRUE(OvkNGetDropFiles(&data, &read, nullptr));
    ASSERT_EQ(read.GetSize(), 1);
    EXPECT_EQ(std::string(read[0]), longName);
}

TEST_F(DropFormatsTest, SmallBlocksByteForByte)
{
    // A null source makes the call create one; the calls that follow add their block to it and
    // return the same pointer.
    std::unique_ptr<OvkNOleDataSource> source(OvkNDropFilename::AddDropEffectData(0x5, 0x80000002, nullptr));
    ASSERT_NE(source, nullptr);
    const RECT rects[] = {{-10, -20, 30, 40}, {1, 2, 3, 4}};
    ASSERT_EQ(OvkNDropFilename::AddRectArrayData(rects, 2, source.get()), source.get());
    const char payload[] = "payload";
    ASSERT_EQ(
        OvkNDropFilename::AddUserDefinedData("a name longer than thirty-one characters", payload, 7, source.get()),
        source.get());
    const POINT points[] = {{5, -6}, {7, 8}};
    ASSERT_EQ(OvkNDropFilename::AddObjectOffsetsData(points, 2, source.get()), source.get());

    const Bytes effect = BlockOf(source->GetInterface(), Format("OVK DROPEFFECT"));
    // Two 32-bit values, lowest byte first, so 0x80000002 ends in 0x80.
    EXPECT_EQ(effect, (Bytes{5, 0, 0, 0, 2, 0, 0, 0x80}));
    const Bytes rectBlock = BlockOf(source->GetInterface(), Format("OVK RECT Array"));
    // A 4-byte count followed by 16 bytes for each rectangle. Offset 32 is 4 + 16 + 12, the bottom
    // of the second one.
    ASSERT_EQ(rectBlock.size(), 4u + 32u);
    EXPECT_EQ(U32(rectBlock, 0), 2u);
    EXPECT_EQ(int32_t(U32(rectBlock, 4)), -10);
    EXPECT_EQ(int32_t(U32(rectBlock, 8)), -20);
    EXPECT_EQ(U32(rectBlock, 32), 4u);
    const Bytes user = BlockOf(source->GetInterface(), Format("OVK USERDEFINED"));
    // The name has a fixed field of 32 bytes, so 31 characters and a null; the data length follows
    // at 32 and the data at 36. With 7 bytes of data the block is 43 bytes.
    ASSERT_EQ(user.size(), 36u + 7u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(user.data())), std::string("a name longer than thirty-one c"));
    EXPECT_EQ(user[31], 0);
    EXPECT_EQ(U32(user, 32), 7u);
    EXPECT_EQ(memcmp(user.data() + 36, payload, 7), 0);
    const Bytes offsets = BlockOf(source->GetInterface(), Format("Shell Object Offsets"));
    // The points stand alone without a count in front, and -6 is stored as FA FF FF FF.
    EXPECT_EQ(offsets, (Bytes{5, 0, 0, 0, 0xFA, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0, 8, 0, 0, 0}));

    COleDataObject data;
    data.Attach(source->GetInterface(), FALSE);
    DWORD items = 0;
    DWORD extra = 0;
    HGLOBAL b = OvkNGetDropEffectData(&data, &items, &extra);
    ASSERT_NE(b, nullptr);
    OvkNFreeDropBlock(b);
    EXPECT_EQ(items, 5u);
    EXPECT_EQ(extra, 0x80000002u);
    RECT* r = nullptr;
    int n = 0;
    b = OvkNGetDropRectArray(&data, &r, &n);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(n, 2);
    // The rectangles are used while the block is still held; it is given back only afterwards.
    EXPECT_EQ(r[1].bottom, 4);
    OvkNFreeDropBlock(b);
    BYTE* bytes = nullptr;
    int length = 0;
    CString name;
    b = OvkNGetUserDefinedData(&data, &bytes, &length, &name);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(length, 7);
    EXPECT_EQ(name.GetLength(), 31);
    EXPECT_EQ(memcmp(bytes, payload, 7), 0);
    OvkNFreeDropBlock(b);
    // Absent formats: null and outputs untouched; 0xFFFF for the preferred effect.
    EXPECT_EQ(OvkNGetPreferredDropEffect(&data), 0xFFFFu);
    EXPECT_EQ(OvkNGetPreferredDropEffect(nullptr), 0xFFFFu);
    POINT* pts = nullptr;
    UINT count = 0;
    // The offsets are in the source, but without an ID-list array there is nothing to tell how
    // many points belong to it, so the reader answers null.
    EXPECT_EQ(OvkNGetDropObjectOffsets(&data, &pts, &count), nullptr);
}

// File names are compared in lower case because the shell may give a path back with other capitals
// than it was parsed from.
std::string Lower(const char* text)
{
    std::string s = text;
    CharLowerA(&s[0]);
    return s;
}

// An item ID list of a path, absolute from the desktop.
LPITEMIDLIST Parse(const std::string& path)
{
    LPITEMIDLIST list = nullptr;
    // The temporary wide string lives until the call has returned, so its pointer is good for that
    // long. The caller frees the returned list with CoTaskMemFree.
    if (FAILED(SHParseDisplayName(std::wstring(path.begin(), path.end()).c_str(), nullptr, &list, 0, nullptr)))
        return nullptr;
    return list;
}

TEST_F(DropFormatsTest, IdListArrayLayoutAndReadBack)
{
    corvane_test::TempFolder folder;
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("one.jpg"), Bytes{1}));
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("two.png"), Bytes{2}));
    LPITEMIDLIST parent = Parse(folder.Path());
    LPITEMIDLIST one = Parse(folder.File("one.jpg"));
    LPITEMIDLIST two = Parse(folder.File("two.png"));
    ASSERT_TRUE(parent && one && two);
    // The children relative to the parent: the last item of each.
    LPCITEMIDLIST lists[] = {parent, ILFindLastID(one), ILFindLastID(two)};
    for (BOOL privateFormat : {FALSE, TRUE}) {
        std::unique_ptr<OvkNOleDataSource> source(
            OvkNDropFilename::AddItemIDListData(lists, 3, nullptr, privateFormat));
        ASSERT_NE(source, nullptr);
        const Bytes block = BlockOf(source->GetInterface(),
                                    Format(privateFormat ? "OVK ItemIDList" : "Shell IDList Array"));
        // ILGetSize includes the two zero bytes that end a list.
        const UINT sizes[] = {ILGetSize(lists[0]), ILGetSize(lists[1]), ILGetSize(lists[2])};
        // The block starts with a count and three offsets, one for the parent and one for each
        // child: 4 + 3 * 4 = 16 bytes. The lists follow without gaps.
        ASSERT_EQ(block.size(), 16u + sizes[0] + sizes[1] + sizes[2]);
        // The count covers the children only; the parent comes on top of it. Offsets are measured
        // from the start of the block.
        EXPECT_EQ(U32(block, 0), 2u);
        EXPECT_EQ(U32(block, 4), 16u);
        EXPECT_EQ(U32(block, 8), 16u + sizes[0]);
        EXPECT_EQ(U32(block, 12), 16u + sizes[0] + sizes[1]);
        EXPECT_EQ(memcmp(block.data() + U32(block, 8), lists[1], sizes[1]), 0);

        COleDataObject data;
        data.Attach(source->GetInterface(), FALSE);
        CStringArray read;
        DWORD effects = 0;
        ASSERT_TRUE(OvkNGetDropFiles(&data, &read, &effects));
        // Three lists went in but two files come out, since the first list is the folder that the
        // others are relative to.
        ASSERT_EQ(read.GetSize(), 2);
        EXPECT_EQ(Lower(read[0]), Lower(folder.File("one.jpg").c_str()));
        EXPECT_NE(effects & DROPEFFECT_COPY, 0u);

        IShellFolder* bound = nullptr;
        LPCITEMIDLIST* items = nullptr;
        UINT count = 0;
        // Success leaves three things to give up: the bound folder, the array of item pointers and
        // the held block.
        HGLOBAL held = OvkNGetDropItemIDList(&data, &bound, &items, &count);
        ASSERT_NE(held, nullptr);
        ASSERT_NE(bound, nullptr);
        EXPECT_EQ(count, 2u);
        bound->Release();
        delete[] items;
        OvkNFreeDropBlock(held);
    }
    // The child entries in lists point into one and two, so these can be freed only after the
    // loop.
    CoTaskMemFree(parent);
    CoTaskMemFree(one);
    CoTaskMemFree(two);
}

TEST_F(DropFormatsTest, ClipboardCarriesFilesAndPreferredEffect)
{
    CStringArray files;
    files.Add("C:\\clip\\x.jpg");
    std::unique_ptr<OvkNOleDataSource> source(OvkNDropFilename::CreateFileDropSource(files, FALSE));
    // The preferred effect is a 32-bit value, lowest byte first: 2 is DROPEFFECT_MOVE.
    HGLOBAL preferred = GlobalOf(Bytes{2, 0, 0, 0});
    source->CacheGlobalData(Format("Preferred DropEffect"), preferred);
    source->SetClipboard();
    {
        // The inner scope lets go of the clipboard's data object before the source is destroyed.
        COleDataObject data;
        ASSERT_TRUE(data.AttachClipboard());
        CStringArray read;
        ASSERT_TRUE(OvkNGetDropFiles(&data, &read, nullptr));
        ASSERT_EQ(read.GetSize(), 1);
        EXPECT_STREQ(read[0], "C:\\clip\\x.jpg");
        EXPECT_EQ(OvkNGetPreferredDropEffect(&data), DWORD(DROPEFFECT_MOVE));
    }
    // The source going flushes its data onto the clipboard.
    source.reset();
    COleDataObject after;
    ASSERT_TRUE(after.AttachClipboard());
    // The effect is still readable with the source gone, so the data itself must be on the
    // clipboard by now.
    EXPECT_EQ(OvkNGetPreferredDropEffect(&after), DWORD(DROPEFFECT_MOVE));
    after.Release();
    OleSetClipboard(nullptr);
}

// Hostile blocks: every reader answers "absent" and reads nothing past the
// block.
TEST_F(DropFormatsTest, UnsoundBlocksAreAbsent)
{
    struct Case {
        const char* name;  // null: CF_HDROP
        Bytes bytes;
    };
    // A sound header for narrow names, followed by four letters and no null before the block ends.
    Bytes hdropNoEnd(24, 0);
    Put32(&hdropNoEnd, 0, 20);
    Put32(&hdropNoEnd, 16, 0);
    hdropNoEnd[20] = 'a';
    hdropNoEnd[21] = 'b';
    hdropNoEnd[22] = 'c';
    hdropNoEnd[23] = 'd';
    // The names are said to start far beyond the 24 bytes of the block.
    Bytes hdropFar = Bytes(24, 0);
    Put32(&hdropFar, 0, 0x7FFFFFFF);
    // Wide names with only three bytes after the header: one character, half of another, and no
    // terminator.
    Bytes hdropWideOdd(23, 0);
    Put32(&hdropWideOdd, 0, 20);
    Put32(&hdropWideOdd, 16, 1);
    hdropWideOdd[20] = 'a';
    // A count of 0xFFFFFFFF needs count + 1 offsets, and that sum wraps to 0 in 32 bits, so a size
    // check in 32-bit arithmetic would let it through.
    Bytes cidaHuge(16, 0);
    Put32(&cidaHuge, 0, 0xFFFFFFFF);
    // One child: the parent's offset of 12 lies right behind the 12-byte header and is sound, but
    // the child's offset is far outside the block.
    Bytes cidaFar(16, 0);
    Put32(&cidaFar, 0, 1);
    Put32(&cidaFar, 4, 12);
    Put32(&cidaFar, 8, 0x80000000);
    // There are no children and the parent starts at 8, where it claims 40 bytes although 12 are
    // left.
    Bytes cidaOpen(20, 0);  // the item's byte count runs past the end
    Put32(&cidaOpen, 0, 0);
    Put32(&cidaOpen, 4, 8);
    cidaOpen[8] = 40;
    // This count times 16 bytes does not fit in 32 bits, so the needed size has to be worked out
    // without overflow.
    Bytes rectHuge(20, 0);
    Put32(&rectHuge, 0, 0x7FFFFFFF);
    // Two rectangles need 4 + 32 = 36 bytes; the block has 20, room for one.
    Bytes rectShort(20, 0);
    Put32(&rectShort, 0, 2);
    // Behind the 36 bytes of name and length, 4 bytes remain where 5 are claimed.
    Bytes userLong(40, 0);
    Put32(&userLong, 32, 5);
    // Read as a signed int this length is -1, which would pass a test for the upper limit alone.
    Bytes userNeg(40, 0);
    Put32(&userNeg, 32, 0xFFFFFFFF);
    // The short entries end inside a fixed part: 3 bytes stop within the first header field, and
    // 35 are one short of the name and length fields.
    const Case cases[] = {
        {nullptr, Bytes{20, 0, 0}},
        {nullptr, hdropNoEnd},
        {nullptr, hdropFar},
        {nullptr, hdropWideOdd},
        {"OVK HDROP", hdropNoEnd},
        {"Shell IDList Array", Bytes{1, 0}},
        {"Shell IDList Array", cidaHuge},
        {"Shell IDList Array", cidaFar},
        {"Shell IDList Array", cidaOpen},
        {"OVK ItemIDList", cidaFar},
        {"OVK RECT Array", Bytes{1, 0, 0}},
        {"OVK RECT Array", rectHuge},
        {"OVK RECT Array", rectShort},
        {"OVK DROPEFFECT", Bytes{1, 0, 0, 0}},
        {"OVK USERDEFINED", Bytes(35, 0)},
        {"OVK USERDEFINED", userLong},
        {"OVK USERDEFINED", userNeg},
        {"Preferred DropEffect", Bytes{2, 0}},
    };
    // Each block is given to six readers, so a reader also meets sources that lack its own format
    // and must answer the same way.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "CF_HDROP");
        TestData t(c.name != nullptr ? Format(c.name) : CLIPFORMAT(CF_HDROP), c.bytes);
        CStringArray files;
        EXPECT_FALSE(OvkNGetDropFiles(&t.object, &files, nullptr));
        EXPECT_EQ(files.GetSize(), 0);
        IShellFolder* folder = nullptr;
        LPCITEMIDLIST* items = nullptr;
        UINT count = 0;
        EXPECT_EQ(OvkNGetDropItemIDList(&t.object, &folder, &items, &count), nullptr);
        RECT* rects = nullptr;
        int n = 0;
        EXPECT_EQ(OvkNGetDropRectArray(&t.object, &rects, &n), nullptr);
        // Values other than zero show whether a failing reader writes to its outputs.
        DWORD a = 7;
        DWORD b = 9;
        EXPECT_EQ(OvkNGetDropEffectData(&t.object, &a, &b), nullptr);
        EXPECT_EQ(a, 7u);
        BYTE* data = nullptr;
        int length = 0;
        CString name;
        EXPECT_EQ(OvkNGetUserDefinedData(&t.object, &data, &length, &name), nullptr);
        EXPECT_EQ(OvkNGetPreferredDropEffect(&t.object), 0xFFFFu);
    }
}

// Object offsets need cidl + 1 points of the ID-list array in the block.
TEST_F(DropFormatsTest, ObjectOffsetsCountedFromTheIdListArray)
{
    // Two zero bytes are a complete ID list without items, enough where only the number of lists
    // matters.
    const BYTE empty[2] = {0, 0};
    LPCITEMIDLIST lists[] = {reinterpret_cast<LPCITEMIDLIST>(empty), reinterpret_cast<LPCITEMIDLIST>(empty),
                             reinterpret_cast<LPCITEMIDLIST>(empty)};
    // The first of the three lists is the parent, so the array counts two children and the reader
    // wants 2 + 1 points.
    std::unique_ptr<OvkNOleDataSource> source(OvkNDropFilename::AddItemIDListData(lists, 3, nullptr, FALSE));
    const POINT two[] = {{1, 2}, {3, 4}};
    OvkNDropFilename::AddObjectOffsetsData(two, 2, source.get());
    COleDataObject data;
    data.Attach(source->GetInterface(), FALSE);
    POINT* points = nullptr;
    UINT count = 0;
    EXPECT_EQ(OvkNGetDropObjectOffsets(&data, &points, &count), nullptr);  // 3 wanted, 2 there
    const POINT three[] = {{1, 2}, {3, 4}, {5, 6}};
    // This block takes the place of the two-point one under the same format, so the same data
    // object now finds enough points.
    OvkNDropFilename::AddObjectOffsetsData(three, 3, source.get());
    HGLOBAL b = OvkNGetDropObjectOffsets(&data, &points, &count);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(points[2].y, 6);
    OvkNFreeDropBlock(b);
}

}  // namespace ovkn_drop_formats_test
}  // namespace

namespace {
namespace ovkn_drop_formats_test {

// A 32-bit image list of one w x h image with a pattern of its own.
void MakePatternList(CImageList* list, int w, int h)
{
    // A failed assertion leaves only this helper; the calling test carries on after it.
    ASSERT_TRUE(list->Create(w, h, ILC_COLOR32 | ILC_MASK, 1, 1));
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = w;
    // A negative height makes the rows run from the top down, so pixel (x, y) is at y * w + x.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    // The three channels follow x, y and both together, so an image that is shifted, mirrored or
    // has its channels swapped does not compare equal.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            static_cast<DWORD*>(bits)[y * w + x] = RGB(x * 13 & 0xFF, y * 29 & 0xFF, (x ^ y) * 7 & 0xFF);
    // The image list copies the bitmap, which can therefore be deleted at once. The first image
    // gets index 0.
    ASSERT_EQ(ImageList_Add(list->GetSafeHandle(), bitmap, nullptr), 0);
    DeleteObject(bitmap);
}

// Image 0 drawn onto white, as 0x00RRGGBB values.
std::vector<DWORD> Pixels(HIMAGELIST list, int w, int h)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, w, h};
    // The bitmap is filled first so that pixels the image leaves transparent have a known colour.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ImageList_Draw(list, 0, dc, 0, 0, ILD_NORMAL);
    // GDI may still hold drawing calls back; they have to be finished before the bitmap's memory
    // is read directly.
    GdiFlush();
    std::vector<DWORD> out(static_cast<DWORD*>(bits), static_cast<DWORD*>(bits) + w * h);
    // The top byte is no part of the colour and may differ between two equal pictures, so it is
    // cleared.
    for (DWORD& v : out)
        v &= 0xFFFFFF;
    // A bitmap must not be deleted while selected into a device context, so the old one is put
    // back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return out;
}

}  // namespace ovkn_drop_formats_test
using ovkn_drop_formats_test::DropFormatsTest;
}  // namespace

TEST_F(DropFormatsTest, DragImageBlockReadBackPixelForPixel)
{
    using namespace ovkn_drop_formats_test;
    // Two different sizes, so that swapping width and height would show.
    const int w = 21, h = 13;
    CImageList list;
    MakePatternList(&list, w, h);
    std::unique_ptr<OvkNOleDataSource> source(OvkNDropFilename::AddDragImageData(&list, 5, -3, nullptr));
    ASSERT_NE(source, nullptr);
    const Bytes block = BlockOf(source->GetInterface(), Format("OVK Drag Image"));
    ASSERT_GT(block.size(), 12u + 28u);
    EXPECT_EQ(U32(block, 0), 5u);
    // The hot spot is stored signed: -3 becomes 0xFFFFFFFD.
    EXPECT_EQ(U32(block, 4), 0xFFFFFFFDu);
    // The third field is the length of the image stream, which follows directly behind the 12
    // bytes of header.
    EXPECT_EQ(U32(block, 8), block.size() - 12);
    EXPECT_EQ(block[12], 'I');
    EXPECT_EQ(block[13], 'L');

    // The stream itself is the common controls' own: ImageList_Read over it
    // gives the pixels back.
    IStream* stream = SHCreateMemStream(block.data() + 12, static_cast<UINT>(block.size() - 12));
    ASSERT_NE(stream, nullptr);
    HIMAGELIST direct = ImageList_Read(stream);
    stream->Release();
    ASSERT_NE(direct, nullptr);
    // The original list is drawn by the same helper, so the comparisons depend on the images alone
    // and not on how they are drawn.
    const std::vector<DWORD> want = Pixels(list.GetSafeHandle(), w, h);
    EXPECT_EQ(Pixels(direct, w, h), want);
    ImageList_Destroy(direct);

    COleDataObject data;
    data.Attach(source->GetInterface(), FALSE);
    POINT hot = {0, 0};
    std::unique_ptr<CImageList> back(OvkNReadDragImage(&data, &hot));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(hot.x, 5);
    EXPECT_EQ(hot.y, -3);
    EXPECT_EQ(back->GetImageCount(), 1);
    EXPECT_EQ(Pixels(back->GetSafeHandle(), w, h), want);
    EXPECT_EQ(OvkNDropFilename::AddDragImageData(nullptr, 0, 0, nullptr), nullptr);
}

// Short blocks, lengths past the end and a mutated stream: absent, no crash.
TEST_F(DropFormatsTest, UnsoundDragImagesAreAbsent)
{
    using namespace ovkn_drop_formats_test;
    CImageList list;
    MakePatternList(&list, 8, 8);
    std::unique_ptr<OvkNOleDataSource> source(OvkNDropFilename::AddDragImageData(&list, 1, 1, nullptr));
    ASSERT_NE(source, nullptr);
    const Bytes good = BlockOf(source->GetInterface(), Format("OVK Drag Image"));
    // Offers the bytes as a drag image and tells whether the reader made an image list of them.
    auto read = [](const Bytes& bytes) {
        TestData t(Format("OVK Drag Image"), bytes);
        POINT hot = {0, 0};
        std::unique_ptr<CImageList> image(OvkNReadDragImage(&t.object, &hot));
        return image != nullptr;
    };
    // The unchanged block has to be accepted first; only then do the refusals below say something
    // about the changed bytes.
    EXPECT_TRUE(read(good));
    EXPECT_FALSE(read(Bytes{1, 0, 0, 0}));
    // The true length is the size minus 12, so size minus 11 claims one byte that is not there.
    Bytes longer = good;
    Put32(&longer, 8, static_cast<uint32_t>(good.size() - 11));  // one past the block
    EXPECT_FALSE(read(longer));
    for (uint32_t v : corvane_test::kHostileValues) {
        Bytes hostile = good;
        Put32(&hostile, 8, v);
        // A value equal to the true length would leave the block as it was, and then it is rightly
        // accepted.
        if (v != good.size() - 12) {
            EXPECT_FALSE(read(hostile)) << v;
        }
    }
    Bytes stream(good.begin() + 12, good.end());
    int survived = 0;
    corvane_test::ForEachMutation(stream, 24, 48, [&](const std::vector<uint8_t>& copy) {
        // The header is rebuilt with the right length for each altered stream, so the reader gets
        // past its length check and on to the altered bytes.
        Bytes block(12 + copy.size());
        Put32(&block, 8, static_cast<uint32_t>(copy.size()));
        std::copy(copy.begin(), copy.end(), block.begin() + 12);
        // Survivors are counted but not judged: a stream with, say, one changed pixel byte is
        // still a good image list. The point is that the reader returns at all.
        survived += read(block) ? 1 : 0;
    });
    SUCCEED() << survived << " mutated streams still made an image list";
    POINT hot;
    EXPECT_EQ(OvkNReadDragImage(nullptr, &hot), nullptr);
}
