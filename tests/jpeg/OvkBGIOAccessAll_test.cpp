// The full built-in format tables and the JPEG-only accesses: every
// extension finds its row, the GIF reading switch, the counted but empty
// writer indices, and pictures written and read back through the tables.
#include "OvkBGIOAccessAll.h"

#include "OvkBGAttr.h"
#include "OvkBGCodecBridge.h"
#include "OvkBGIO.h"
#include "OvkBGIORDerive.h"
#include "OvkBGJpg.h"
#include "OvkBMDevice.h"
#include "OvkBMPathName.h"

#include "../formats/BmpTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {
namespace ovkbgio_access_all_test {

// The row counts from the first built-in format, so the tests add the plug-in count before
// comparing it with GetIndex.
struct Row {
    const char* name;
    int row;  // -1: none
};

// Either call failing gives "?", which matches no extension, so the caller's comparison reports
// the failure without a separate error path.
std::string ExtensionOf(OvkBGIOR* r)
{
    OvkBGAttrValue value;
    char text[64] = {};
    if (r->GetAttribute(kOvkBGAttrExtension, &value) != 0 || value.GetString(text, sizeof text) != 0)
        return "?";
    return text;
}

// Restores the GIF reading switch.
struct GifSwitch {
    // The initialiser reads the old value before the body sets the new one; the other way round
    // the old setting would be lost. The destructor also runs when an ASSERT leaves the test
    // early, so later tests find the switch as it was.
    explicit GifSwitch(int value) : m_old(OvkBGGetGifReaderSwitch()) { OvkBGSetGifReaderSwitch(value); }
    ~GifSwitch() { OvkBGSetGifReaderSwitch(m_old); }
    int m_old;
};

}  // namespace ovkbgio_access_all_test
}  // namespace

TEST(OvkBGIOAccessAll, EveryBuiltInExtensionFindsItsReader)
{
    using namespace ovkbgio_access_all_test;
    GifSwitch on(1);
    OvkBGIORAccessAllNoExifDLL readers;
    const int plugins = readers.GetPluginCount();
    // With GIF reading on the built-in rows are 0 to 22, GIF being the last, hence 23.
    EXPECT_EQ(readers.GetCount(), plugins + 23);
    // Case does not matter (PHOTO.JPG and photo.Jpg both give row 1), the JPEG spellings have rows
    // of their own (1, 11, 20, 21), and "jpg" without a dot counts as a name with no extension.
    const Row rows[] = {
        {"a.bmp", 0},   {"PHOTO.JPG", 1}, {"photo.Jpg", 1}, {"a.fpx", 2},  {"a.pcd", 3},  {"a.pic", 4},   {"a.psd", 5},
        {"a.img", 6},   {"a.tga", 7},     {"a.pcx", 8},     {"a.pct", 9},  {"a.dcx", 10}, {"a.jpeg", 11}, {"a.hpi", 12},
        {"a.mag", 13},  {"a.q0", 14},     {"a.rgb", 15},    {"a.trp", 16}, {"a.png", 17}, {"a.tif", 18},  {"a.pdd", 19},
        {"a.jfif", 20}, {"a.jpe", 21},    {"a.GIF", 22},    {"a.xyz", -1}, {"jpg", -1}};
    for (const Row& c : rows) {
        OvkBGIOR* r = readers.GetReaderForName(c.name);
        if (c.row < 0) {
            EXPECT_EQ(r, nullptr) << c.name;
            // EXPECT_EQ does not stop the test, so a reader found by mistake is still given back
            // here; for the expected null the call does nothing, as the last check of this test
            // shows.
            readers.ReleaseReader(r);
            continue;
        }
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(r->GetIndex(), plugins + c.row) << c.name;
        EXPECT_EQ(readers.ReleaseReader(r), 0);
    }
    // The bridge rows carry their codes; row 12 lets the library choose.
    OvkBGIOR* bridge = readers.CreateReader(plugins + 12);
    ASSERT_NE(bridge, nullptr);
    // The cast is unchecked and holds only while row 12 is made as this class; a change of that
    // row's class has to change this line too.
    EXPECT_EQ(static_cast<OvkBGIOR_G3NoExifDLL*>(bridge)->GetFormatCode(), 0);
    EXPECT_EQ(ExtensionOf(bridge), "hpi");
    readers.ReleaseReader(bridge);
    // CreateReaderByType takes the built-in row alone, CreateReader the row plus the plug-in
    // count. Row 21 here is therefore index plugins + 21 there, and both refuse 23, one past the
    // last row.
    OvkBGIOR* jpe = readers.CreateReaderByType(21);
    ASSERT_NE(jpe, nullptr);
    EXPECT_EQ(ExtensionOf(jpe), "jpe");
    readers.ReleaseReader(jpe);
    EXPECT_EQ(readers.CreateReaderByType(23), nullptr);
    EXPECT_EQ(readers.CreateReaderByType(-1), nullptr);
    EXPECT_EQ(readers.CreateReader(plugins + 23), nullptr);
    EXPECT_EQ(readers.ReleaseReader(nullptr), 0);
}

TEST(OvkBGIOAccessAll, GifSwitchOffDropsTheGifRow)
{
    using namespace ovkbgio_access_all_test;
    GifSwitch off(0);
    OvkBGIORAccessAllNoExifDLL readers;
    // GIF is the last row, so dropping it leaves 22 and moves no other format's index.
    EXPECT_EQ(readers.GetCount(), readers.GetPluginCount() + 22);
    EXPECT_EQ(readers.GetReaderForName("x.gif"), nullptr);
    EXPECT_EQ(readers.CreateReaderByType(22), nullptr);
    // The value comes first, then the kind. Kind 2 is the GIF reading switch, and the table built
    // while it was off now finds the GIF reader: the switch is looked at on each lookup, not
    // copied when the table is made.
    OvkBGSetCodecSwitches(1, 2);
    EXPECT_EQ(OvkBGGetCodecSwitch(2), 1);
    OvkBGIOR* gif = readers.GetReaderForName("x.gif");
    EXPECT_NE(gif, nullptr);
    readers.ReleaseReader(gif);
    // Kind 3 sets what OvkBGGetSwitch2 returns: there the 5 comes back as it was given, while
    // OvkBGGetCodecSwitch(3) answers 1.
    OvkBGSetCodecSwitches(5, 3);
    EXPECT_EQ(OvkBGGetSwitch2(), 5);
    EXPECT_EQ(OvkBGGetCodecSwitch(3), 1);
    OvkBGSetCodecSwitches(0, 9);  // no kind: nothing changes
    EXPECT_EQ(OvkBGGetGifReaderSwitch(), 1);
    // GifSwitch restores the GIF switch only, so this one is put back by hand, to a fixed 1 and
    // not to a saved value.
    OvkBGSetSwitch2(1);
}

TEST(OvkBGIOAccessAll, EveryBuiltInExtensionFindsItsWriter)
{
    using namespace ovkbgio_access_all_test;
    OvkBGIOWAccessAllNoExifDLL writers;
    const int plugins = writers.GetPluginCount();
    EXPECT_EQ(writers.GetCount(), plugins + 11);
    // PNG and GIF have reader rows but no writer, so their names must find none.
    const Row rows[] = {{"a.bmp", 0},  {"a.fpx", 1}, {"a.pcx", 2},  {"a.DCX", 3}, {"a.jpg", 4},
                        {"a.jpeg", 5}, {"a.tif", 6}, {"a.png", -1}, {"a.gif", -1}};
    for (const Row& c : rows) {
        OvkBGIOW* w = writers.GetWriterForName(c.name);
        if (c.row < 0) {
            EXPECT_EQ(w, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_EQ(w->GetIndex(), plugins + c.row) << c.name;
        EXPECT_EQ(writers.ReleaseWriter(w), 0);
    }
    // Indices 7 to 10 lie inside the count of 11 and still give no writer; 11 is the first index
    // past it. Code that walks the table by GetCount must expect null.
    for (int i = 7; i < 12; ++i)
        EXPECT_EQ(writers.CreateWriter(plugins + i), nullptr) << i;
}

TEST(OvkBGIOAccessAll, PicturesThroughTheTables)
{
    corvane_test::TempFolder folder;
    OvkBGIORAccessAllNoExifDLL readers;
    OvkBGIOWAccessAllNoExifDLL writers;
    OvkBMDeviceAccess devices;
    const bmp_test::Picture p = bmp_test::MakePicture(21, 6, 24, 17);
    // TIFF and BMP keep every sample, so the rows must come back byte for byte.
    for (const char* name : {"t.tif", "t.bmp"}) {
        const std::string path = folder.File(name);
        ASSERT_EQ(bmp_test::WritePicture(path, p, &writers, &devices), 0) << name;
        bmp_test::Picture got;
        ASSERT_EQ(bmp_test::ReadPicture(path, &got, &readers, &devices), 0) << name;
        EXPECT_EQ(got.rows, p.rows) << name;
    }
    // JPEG through the writer row and the built-in reader: close enough.
    const std::string jpg = folder.File("t.jpg");
    ASSERT_EQ(bmp_test::WritePicture(jpg, p, &writers, &devices), 0);
    bmp_test::Picture got;
    ASSERT_EQ(bmp_test::ReadPicture(jpg, &got, &readers, &devices), 0);
    // JPEG loses detail, so only the size is compared and not the bytes.
    ASSERT_EQ(got.Rows(), 6);
    EXPECT_EQ(got.Width(), 21);
}

TEST(OvkBGIOAccessAll, JpegOnlyAccesses)
{
    using namespace ovkbgio_access_all_test;
    OvkBGIORAccess_JpegNoDLL readers;
    EXPECT_EQ(readers.GetCount(), 1);
    // The count of 1 does not bound the index: CreateReader(1) below succeeds and gives the "jpeg"
    // spelling, and 2 is the first index refused.
    EXPECT_EQ(readers.CreateReader(2), nullptr);
    EXPECT_EQ(readers.CreateReader(-1), nullptr);
    OvkBGIOR* one = readers.CreateReader(1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(ExtensionOf(one), "jpeg");
    EXPECT_EQ(readers.ReleaseReader(one), 0);
    EXPECT_EQ(readers.ReleaseReader(nullptr), 0);

    EXPECT_EQ(readers.GetReaderForName("x.bmp"), nullptr);
    OvkBGIOR* jpg = readers.GetReaderForName("x.jpg");
    ASSERT_NE(jpg, nullptr);
    readers.ReleaseReader(jpg);
    // From here the extension no longer decides: x.bmp, refused a few lines above, gets the reader
    // of index 0. The refusal has to be checked before this call.
    readers.SetAlwaysJpeg(1);
    OvkBGIOR* any = readers.GetReaderForName("x.bmp");
    ASSERT_NE(any, nullptr);
    EXPECT_EQ(any->GetIndex(), 0);
    EXPECT_EQ(ExtensionOf(any), "jpg");
    readers.ReleaseReader(any);

    OvkBGIOWAccess_JpegNoDLL writers;
    // The writers take indices up to 3, further than the readers, each with an extension of its
    // own; 4 is refused.
    OvkBGIOW* three = writers.CreateWriter(3);
    ASSERT_NE(three, nullptr);
    char name[64];
    // GetName is given no buffer size, so the caller must leave room: this name needs 13 bytes
    // with its terminator.
    ASSERT_EQ(three->GetName(name), 0);
    EXPECT_STREQ(name, "JPEG [*.jpe]");
    writers.ReleaseWriter(three);
    EXPECT_EQ(writers.CreateWriter(4), nullptr);
    EXPECT_EQ(writers.GetWriterForName("x.bmp"), nullptr);
    writers.SetAlwaysJpeg(1);
    OvkBGIOW* w = writers.GetWriterForName("x.bmp");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetIndex(), 0);
    writers.ReleaseWriter(w);
}
