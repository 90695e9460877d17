// A picture's settings in its album section, comment escaping, section
// copies, the one-shot and whole-file operations, and shortcuts to album
// folders.
#include <gtest/gtest.h>
#include <objbase.h>
#include <string.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "CatalogueTestSupport.h"
#include "OvkNAlbum.h"
#include "OvkXShellLink.h"
#include "OvkYFile.h"
#include "WindowTestSupport.h"

using namespace catalogue_test;

namespace {
namespace ovkn_album_info_test {

// Stands between the lower-cased folder name and ".lnk" in the expected name of an album shortcut.
// Spelled as byte escapes, its value does not depend on the encoding in which the source is read.
const std::string kShortcutTo = "\x82\xd6\x82\xcc\xbc\xae\xb0\xc4\xb6\xaf\xc4";

// Settings at their defaults. The memset comes first because tests compare whole structs with
// memcmp, so padding and fields the reset may not set must hold the same bytes in two copies.
OvkNImageInfo Fresh()
{
    OvkNImageInfo info;
    memset(&info, 0, sizeof info);
    OvkNResetImageInfo(&info);
    return info;
}

// Escapes into a buffer followed by 8 guard units of '#'. A size of 0 or less still gets one real
// unit, since a negative size is expected to return 0 and yet leave an empty, terminated text.
std::string Escape(const std::string& text, int size)
{
    std::vector<char> out(static_cast<size_t>(size > 0 ? size : 1) + 8, '#');
    EXPECT_EQ(OvkNEscapeAlbumText(text.c_str(), out.data(), size), size < 0 ? 0 : 1);
    // Nothing past the buffer is touched.
    for (size_t i = static_cast<size_t>(size > 0 ? size : 1); i < out.size(); ++i)
        EXPECT_EQ(out[i], '#') << text;
    // With size 0 no terminator is expected in the buffer, so reading it as a C string would run
    // off its end; a fixed text is returned instead.
    return size == 0 ? std::string("(untouched)") : std::string(out.data());
}

// The size must be above 0: the buffer has no guard units, and the result is read up to its
// terminating zero.
std::string Unescape(const std::string& text, int size = 256)
{
    std::vector<char> out(static_cast<size_t>(size));
    EXPECT_EQ(OvkNUnescapeAlbumText(text.c_str(), out.data(), size), 1);
    return out.data();
}

bool WriteText(const std::string& path, const std::string& text)
{
    return corvane_test::WriteWholeFile(path, text.data(), text.size());
}

// Gives each test its own folder and an initialised COM, which the shell link calls need. Tests
// write the album text directly or through OvkNAlbumAccess and then compare the raw file.
class AlbumInfoTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
    // The two shortcut settings are globals, so they are put back here; otherwise a test that
    // turns shortcuts on would change what later tests see.
    void TearDown() override
    {
        OvkNAlbumShortcutFolder.Empty();
        OvkNAlbumShortcutsOn = 0;
        CoUninitialize();
    }
    std::string Path() const { return folder.File("$album.ovk"); }
    void WriteAlbum(const std::string& text)
    {
        ASSERT_TRUE(corvane_test::WriteWholeFile(Path(), text.data(), text.size()));
    }
    corvane_test::TempFolder folder;
};

TEST_F(AlbumInfoTest, AMissingSectionReadsAsTheDefaults)
{
    OvkNAlbumAccess a(folder.Path().c_str());
    OvkNImageInfo info = Fresh();
    // Values that are not defaults go in first, to show that reading a section that does not exist
    // overwrites the struct instead of leaving it alone.
    memset(info.colour, 0x33, sizeof info.colour);
    info.brightness[3] = 9;
    ASSERT_EQ(a.ReadInfo("none.jpg", &info), 1);
    const OvkNImageInfo fresh = Fresh();
    // The comparison stops before userValue, so neither that field nor what follows it is checked.
    EXPECT_EQ(memcmp(&info, &fresh, offsetof(OvkNImageInfo, userValue)), 0);
    EXPECT_EQ(a.ReadInfo(nullptr, &info), 0);
    EXPECT_EQ(a.ReadInfo("x", nullptr), 0);
    EXPECT_EQ(a.WriteInfo(nullptr, &info), 0);
}

TEST_F(AlbumInfoTest, EveryKeyIsWrittenAndReadBack)
{
    OvkNImageInfo info = Fresh();
    // The order matters: elements 3 and 4 come out as BRIGHT=4 and CONTRAST=300, whereas in
    // autoColour the last two are the other way round, AUTO_CONTRAST=14 and AUTO_BRIGHT=15.
    const int32_t colour[5] = {1, 2, 3, 4, 300};
    memcpy(info.colour, colour, sizeof colour);
    info.colourCenter = 1000;
    info.saturation = 7;
    info.brightOffset = -8;
    const int32_t measured[5] = {11, 12, 13, 14, 15};
    memcpy(info.autoColour, measured, sizeof measured);
    info.autoEnabled = 1;
    info.autoPresent = 1;
    info.rotation = 90;
    // Zero is not the default here: the expected text has FILTER=0, while a field at its default
    // gets no key.
    info.effect = 0;
    info.sharpness = -3;
    info.width = 640;
    info.height = 480;
    info.skin[0] = 1;
    info.skin[1] = 2;
    info.skin[2] = 30;
    info.skinSize[0] = 5;
    info.skinSize[1] = 6;
    info.skinEnabled = 1;
    // The -1 is stored as its unsigned 16-bit value, PGE0=65535. Six keys, PGE0 to PGE5, are
    // expected; the seventh element, 0, leaves none.
    const int16_t brightness[7] = {-1, 1, 2, 3, 4, 5, 0};
    memcpy(info.brightness, brightness, sizeof brightness);
    info.brightnessEnabled = 1;
    info.brightnessPresent = 1;
    {
        // The writer lives in its own block and is gone before the reading starts, so the second
        // access object must take the values from the file.
        OvkNAlbumAccess a(folder.Path().c_str());
        ASSERT_EQ(a.Lock(), 0);
        ASSERT_EQ(a.WriteInfo("P1.JPG", &info), 1);
        ASSERT_EQ(a.Unlock(), 0);
    }
    // The section name is lower-cased from "P1.JPG" and the keys stand in alphabetical order, not
    // in the order of the fields. Pairs such as width and height share one key, SIZE=640,480.
    EXPECT_EQ(ReadText(Path()),
              "[p1.jpg]\r\nAUTO_BRIGHT=15\r\nAUTO_CONTRAST=14\r\nAUTO_CYAN=11\r\nAUTO_MAGENTA=12\r\n"
              "AUTO_VALIDPARAM=1\r\nAUTO_YELLOW=13\r\nBRIGHT=4\r\nBRIGHT_OFFSET=-8\r\nCENTER=1000\r\nCONTRAST=300\r\n"
              "CORRECT=1\r\nCYAN=1\r\nDEGREE=90\r\nFILTER=0\r\nMAGENTA=2\r\nPGE0=65535\r\nPGE1=1\r\nPGE2=2\r\n"
              "PGE3=3\r\nPGE4=4\r\nPGE5=5\r\nPGE_ENABLE=1\r\nPGE_VALIDPARAM=1\r\nSATURATION=7\r\nSHARPNESS=-3\r\n"
              "SIZE=640,480\r\nSKIN_COLOR=2\r\nSKIN_ENABLE=1\r\nSKIN_NOISE=30\r\nSKIN_SIZE=5,6\r\nSKIN_WHITE=1\r\n"
              "YELLOW=3\r\n");
    OvkNAlbumAccess b(folder.Path().c_str());
    OvkNImageInfo back = Fresh();
    ASSERT_EQ(b.ReadInfo("p1.jpg", &back), 1);
    EXPECT_EQ(memcmp(&back, &info, offsetof(OvkNImageInfo, userValue)), 0);
    EXPECT_EQ(back.brightness[0], -1);  // 65535 back into 16 bits
}

TEST_F(AlbumInfoTest, DefaultsRemoveKeysAndAnUnmeasuredBlockKeepsItsOldKeys)
{
    // One key for each rule: AUTO_CYAN belongs to the measured block, CENTER and DEGREE are
    // settings that can be removed, and ZOOM is a key that WriteInfo does not handle.
    WriteAlbum("[a.jpg]\r\nAUTO_CYAN=5\r\nCENTER=1500\r\nDEGREE=90\r\nZOOM=2\r\n");
    OvkNAlbumAccess a(folder.Path().c_str());
    ASSERT_EQ(a.Lock(), 0);
    OvkNImageInfo info = Fresh();
    info.colourCenter = 1500;  // differs from 2043, but the block is not present
    ASSERT_EQ(a.WriteInfo("a.jpg", &info), 1);
    // Every field at its default: a picture without a section gets none.
    const OvkNImageInfo defaults = Fresh();
    ASSERT_EQ(a.WriteInfo("b.jpg", &defaults), 1);
    ASSERT_EQ(a.Unlock(), 0);
    // DEGREE goes because the rotation is at its default, and CENTER goes in spite of the 1500 in
    // the struct. AUTO_CYAN stays because autoPresent is not set, and ZOOM is left as it was. No
    // [b.jpg] appears.
    EXPECT_EQ(ReadText(Path()), "[a.jpg]\r\nAUTO_CYAN=5\r\nZOOM=2\r\n");
}

TEST_F(AlbumInfoTest, PairsAndLooseNumbers)
{
    // Numbers are read loosely: a leading blank and a sign are accepted and reading stops at the
    // first other character, so " -12,+7x" gives -12 and 7. Text without digits gives 0.
    WriteAlbum("[a.jpg]\r\nSIZE= -12,+7x\r\nSKIN_SIZE=9\r\n[b.jpg]\r\nSIZE=abc,\r\n");
    OvkNAlbumAccess a(folder.Path().c_str());
    OvkNImageInfo info = Fresh();
    ASSERT_EQ(a.ReadInfo("a.jpg", &info), 1);
    EXPECT_EQ(info.width, -12);
    EXPECT_EQ(info.height, 7);
    EXPECT_EQ(info.skinSize[0], 9);
    EXPECT_EQ(info.skinSize[1], 0);  // no comma: the second number is 0
    // The struct still holds -12 and 7 from a.jpg, so the zeros below show that an unreadable pair
    // overwrites old values.
    ASSERT_EQ(a.ReadInfo("b.jpg", &info), 1);
    EXPECT_EQ(info.width, 0);
    EXPECT_EQ(info.height, 0);
}

TEST_F(AlbumInfoTest, RotationCommentAndEnumeration)
{
    OvkNAlbumAccess a(folder.Path().c_str());
    ASSERT_EQ(a.Lock(), 0);
    EXPECT_EQ(a.SetRotation("a.jpg", 180), 1);
    EXPECT_EQ(a.SetRotation(nullptr, 180), 0);
    EXPECT_EQ(a.GetRotation("a.jpg"), 180);
    EXPECT_EQ(a.GetRotation(nullptr), 0);
    // An empty comment is a stored value and reads back as empty. A picture without a comment key
    // reads as "$default", and passing null, as further down, returns it to that state.
    EXPECT_EQ(a.SetComment("b.jpg", ""), 1);
    EXPECT_EQ(a.SetComment(nullptr, "x"), 0);
    CString c;
    EXPECT_EQ(a.GetComment(c, "a.jpg"), 1);
    EXPECT_EQ(std::string(c), "$default");
    EXPECT_EQ(a.GetComment(c, "b.jpg"), 1);
    EXPECT_EQ(std::string(c), "");
    EXPECT_EQ(a.GetComment(c, nullptr), 0);
    EXPECT_EQ(std::string(c), "");
    EXPECT_EQ(a.SetComment("b.jpg", nullptr), 1);
    EXPECT_EQ(a.GetComment(c, "b.jpg"), 1);
    EXPECT_EQ(std::string(c), "$default");
    EXPECT_EQ(a.SetRotation("a.jpg", 0), 1);
    EXPECT_EQ(a.SetRotation("c.jpg", 90), 1);
    ASSERT_EQ(a.Unlock(), 0);
    // Rotation 0 and a null comment each removed the last key of their section, and a section
    // without keys goes too. That leaves c.jpg alone for the enumeration.
    EXPECT_EQ(ReadText(Path()), "[c.jpg]\r\nDEGREE=90\r\n");

    ASSERT_EQ(a.BeginEnum(false), 1);
    OvkNImageInfo info = Fresh();
    const char* name = a.NextSectionWithInfo(&info);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "c.jpg");
    EXPECT_EQ(info.rotation, 90);
    EXPECT_EQ(a.NextSectionWithInfo(&info), nullptr);
}

TEST_F(AlbumInfoTest, EscapingCases)
{
    // A CR LF pair becomes "\n", a lone LF becomes "\l" and a lone CR stays. In a run of blanks
    // only the last is escaped: "a  b" keeps its first blank and turns the second into "\s".
    struct Case {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"a  b", "a \\sb"},
        {"end ", "end\\s"},
        {"one\r\ntwo\nthree\rfour", "one\\ntwo\\lthree\rfour"},
        {"back\\slash", "back\\slash"},
        {"\x95\\n", "\x95\\n"},  // a double-byte character whose trail byte is a backslash
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Escape(c.text, 256), c.escaped) << c.text;
        if (c.text != "back\\slash") {
            EXPECT_EQ(Unescape(c.escaped), c.text) << c.escaped;
        }
    }
    // Other backslashes survive unescaping; "\s" inside reads back as a blank.
    EXPECT_EQ(Unescape("back\\slash"), "back lash");
    // An unknown escape and a single backslash at the end are both copied as they stand.
    EXPECT_EQ(Unescape("a\\x\\"), "a\\x\\");
    // A small buffer: at most size - 2 units, never past the buffer, always
    // terminated; an escape that would not fit ends the text.
    std::string breaks;
    for (int i = 0; i < 50; ++i)
        breaks += "\r\n";
    // Four escapes take 8 units and the zero the ninth. An escape may fill the last unit before
    // the zero, but plain text stops one earlier: "abcdef" in 5 units gives 3 letters, not 4.
    EXPECT_EQ(Escape(breaks, 9), "\\n\\n\\n\\n");
    EXPECT_EQ(Escape("abcdef", 5), "abc");
    EXPECT_EQ(Escape("a b", 4), "a\\s");
    EXPECT_EQ(Escape("\r\na b", 5), "\\na");  // "\s" would not fit before the zero
    EXPECT_EQ(Escape("abc", 2), "");
    EXPECT_EQ(Escape("abc", 1), "");
    EXPECT_EQ(Escape("abc", 0), "(untouched)");
    EXPECT_EQ(Escape("abc", -1), "");
    // Each "\n" grows to CR LF, so two of them and the zero fill the 5 units; the third is dropped
    // whole, not cut after its CR.
    EXPECT_EQ(Unescape("\\n\\n\\n", 5), "\r\n\r\n");
}

TEST_F(AlbumInfoTest, CopyingASectionAppendsItsItems)
{
    corvane_test::TempFolder other;
    ASSERT_TRUE(WriteText(other.File("$album.ovk"), "[a.jpg]\r\nDEGREE=90\r\n"));
    WriteAlbum("[a.jpg]\r\nCOMMENT=hi\r\nDEGREE=180\r\n");
    OvkNAlbumAccess a(folder.Path().c_str());
    EXPECT_EQ(a.CopySection("a.jpg", other.Path().c_str()), 1);
    // Items are added, not replaced: the destination's own DEGREE=90 stays in front of the copied
    // DEGREE=180, so the key now occurs twice.
    EXPECT_EQ(ReadText(other.File("$album.ovk")), "[a.jpg]\r\nCOMMENT=hi\r\nDEGREE=90\r\nDEGREE=180\r\n");
    EXPECT_EQ(a.CopySection("missing.jpg", other.Path().c_str()), 0);
    EXPECT_EQ(a.CopySection("a.jpg", other.File("nowhere").c_str()), 0);

    // A destination whose lock is held elsewhere gets nothing.
    OvkNAlbumAccess holder(other.Path().c_str());
    ASSERT_EQ(holder.Lock(), 0);
    OvkNAlbumAccess destination(other.Path().c_str());
    EXPECT_EQ(a.CopySectionTo("a.jpg", &destination), 0);
    ASSERT_EQ(holder.Unlock(), 0);
    EXPECT_EQ(ReadText(other.File("$album.ovk")), "[a.jpg]\r\nCOMMENT=hi\r\nDEGREE=90\r\nDEGREE=180\r\n");
}

TEST_F(AlbumInfoTest, OneShotFunctions)
{
    EXPECT_EQ(OvkNGetAlbumSectionCount(folder.Path().c_str()), 0);
    // These setters return 0 for success and a lock code otherwise, the reverse of the access
    // object's methods, where 1 is success.
    EXPECT_EQ(OvkNSetAlbumString(folder.Path().c_str(), "a.jpg", "COMMENT", "x"), 0);
    EXPECT_EQ(OvkNSetAlbumInt(folder.Path().c_str(), "b.jpg", "DEGREE", 90), 0);
    EXPECT_EQ(OvkNGetAlbumSectionCount(folder.Path().c_str()), 2);
    CString s;
    // The index counts from 0, so 1 is the second section and 2 is already past the end, which
    // gives an empty name.
    OvkNGetAlbumSectionName(s, folder.Path().c_str(), 1);
    EXPECT_EQ(std::string(s), "b.jpg");
    OvkNGetAlbumSectionName(s, folder.Path().c_str(), 2);
    EXPECT_EQ(std::string(s), "");
    EXPECT_EQ(OvkNGetAlbumInt(folder.Path().c_str(), "b.jpg", "DEGREE", -1), 90);
    EXPECT_EQ(OvkNGetAlbumInt(folder.Path().c_str(), "b.jpg", "NONE", -1), -1);
    OvkNGetAlbumString(s, folder.Path().c_str(), "a.jpg", "COMMENT", "d");
    EXPECT_EQ(std::string(s), "x");
    OvkNGetAlbumString(s, folder.File("nowhere").c_str(), "a.jpg", "COMMENT", "d");
    EXPECT_EQ(std::string(s), "d");
    // The lock held elsewhere: its code, nothing changes.
    OvkNAlbumAccess holder(folder.Path().c_str());
    ASSERT_EQ(holder.Lock(), 0);
    EXPECT_EQ(OvkNSetAlbumInt(folder.Path().c_str(), "c.jpg", "DEGREE", 90), 3);
    ASSERT_EQ(holder.Unlock(), 0);
    EXPECT_EQ(OvkNGetAlbumSectionCount(folder.Path().c_str()), 2);
}

TEST_F(AlbumInfoTest, SectionsOfMissingPicturesGo)
{
    ASSERT_TRUE(WriteText(folder.File("here.jpg"), "x"));
    // Only here.jpg exists as a file. The section [*group] has no file either, yet it is kept and
    // not counted, so the result is 2.
    WriteAlbum("[gone.jpg]\r\nDEGREE=90\r\n[here.jpg]\r\nDEGREE=90\r\n[*group]\r\nX=1\r\n[gone2.jpg]\r\nDEGREE=1\r\n");
    EXPECT_EQ(OvkNRemoveMissingAlbumSections(folder.Path().c_str()), 2);
    EXPECT_EQ(ReadText(Path()), "[here.jpg]\r\nDEGREE=90\r\n[*group]\r\nX=1\r\n");
    EXPECT_EQ(OvkNRemoveMissingAlbumSections("c"), 0);
    EXPECT_EQ(OvkNRemoveMissingAlbumSections(folder.File("nowhere").c_str()), 0);
}

TEST_F(AlbumInfoTest, TheAlbumFileItself)
{
    EXPECT_EQ(OvkNHasAlbumFile(folder.Path().c_str(), false), 0);
    EXPECT_EQ(OvkNCanKeepAlbum(""), 0);
    EXPECT_EQ(OvkNCanKeepAlbum(folder.File("nowhere").c_str()), 0);
    EXPECT_EQ(OvkNCanKeepAlbum(folder.Path().c_str()), 1);
    EXPECT_EQ(OvkNHasAlbumFile(folder.Path().c_str(), false), 1);  // an empty hidden album is left
    EXPECT_EQ(ReadText(Path()), "");
    EXPECT_TRUE(GetFileAttributesA(Path().c_str()) & FILE_ATTRIBUTE_HIDDEN);
    ASSERT_TRUE(WriteText(folder.File("file.txt"), "x"));
    EXPECT_EQ(OvkNCanKeepAlbum(folder.File("file.txt").c_str()), 1);  // no folder

    // Through a shortcut to the folder.
    corvane_test::TempFolder links;
    IShellLinkA* link = OvkXNewShellLink();
    ASSERT_NE(link, nullptr);
    ASSERT_EQ(OvkXSaveShellLink(link, folder.Path().c_str(), links.File("to.lnk").c_str(), nullptr), 1);
    link->Release();
    // The last argument decides whether a shortcut is followed to its folder; with false, the same
    // path has no album.
    EXPECT_EQ(OvkNHasAlbumFile(links.File("to.lnk").c_str(), true), 1);
    EXPECT_EQ(OvkNHasAlbumFile(links.File("to.lnk").c_str(), false), 0);

    int64_t written = 0, created = 0;
    ASSERT_EQ(OvkNGetAlbumFileTimes(folder.Path().c_str(), &written, &created), 1);
    // The times are in seconds, as time() gives them. The 10 seconds allow for the delay between
    // creating the album and this check.
    EXPECT_LE(llabs(written - static_cast<int64_t>(time(nullptr))), 10);
    EXPECT_EQ(OvkNGetAlbumFileTimes(folder.Path().c_str(), nullptr, &created), 0);

    corvane_test::DialogAnswerer answerer(IDCANCEL);
    EXPECT_EQ(OvkNDeleteAlbumFile(nullptr, ""), 0);
    EXPECT_EQ(OvkNDeleteAlbumFile(nullptr, folder.Path().c_str()), 1);
    EXPECT_EQ(OvkNHasAlbumFile(folder.Path().c_str(), false), 0);
    // Deleting an album that is already gone still counts as success, while an empty folder name
    // above gives 0.
    EXPECT_EQ(OvkNDeleteAlbumFile(nullptr, folder.Path().c_str()), 1);  // none
    EXPECT_EQ(OvkNGetAlbumFileTimes(folder.Path().c_str(), &written, &created), 0);
}

TEST_F(AlbumInfoTest, PictureSettingsAreCompletedAndWrittenBack)
{
    WriteAlbum("[a.bmp]\r\nDEGREE=90\r\n");
    // A 6 x 4 BMP, whose size is read from its header.
    std::vector<uint8_t> bmp(54 + 6 * 4 * 4, 0);
    // The header fields of a BMP: pixel data at 54 (14 + 40 bytes of headers), header size 40,
    // width 6, height 4, one plane, 32 bits. They are little-endian and below 256, so setting the
    // lowest byte is enough.
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[10] = 54;
    bmp[14] = 40;
    bmp[18] = 6;
    bmp[22] = 4;
    bmp[26] = 1;
    bmp[28] = 32;
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("a.bmp"), bmp));
    OvkNImageInfo info = Fresh();
    EXPECT_EQ(OvkNGetPictureSettings(folder.Path().c_str(), "a.bmp", &info, true, true, nullptr, false, nullptr), 1);
    EXPECT_EQ(info.rotation, 90);
    EXPECT_EQ(info.width, 6);
    EXPECT_EQ(info.height, 4);
    EXPECT_EQ(ReadText(Path()), "[a.bmp]\r\nDEGREE=90\r\n");  // not written back

    // The same call with writing back turned on adds SIZE to the section. The trailing backslash
    // shows that the folder may be given with or without one.
    EXPECT_EQ(OvkNGetPictureSettings((folder.Path() + "\\").c_str(), "a.bmp", &info, true, true, nullptr, true, ""), 1);
    EXPECT_EQ(ReadText(Path()), "[a.bmp]\r\nDEGREE=90\r\nSIZE=6,4\r\n");
    EXPECT_EQ(OvkNGetPictureSettings(folder.File("nowhere").c_str(), "a.bmp", &info, true, true, nullptr, true, ""), 0);
}

TEST_F(AlbumInfoTest, ShortcutsToAlbumFolders)
{
    corvane_test::TempFolder albums;
    corvane_test::TempFolder photos;
    CString found;
    // Off at load: nothing is found, nothing cleaned.
    OvkNFindAlbumShortcut(found, photos.Path().c_str());
    EXPECT_TRUE(found.IsEmpty());
    EXPECT_EQ(OvkNCleanAlbumShortcuts(nullptr), 0);

    OvkNAlbumShortcutFolder = albums.Path().c_str();
    OvkNAlbumShortcutsOn = 1;
    EXPECT_EQ(OvkNAddAlbumShortcut(photos.Path().c_str()), 1);
    std::string name = OvkYFile::GetFileNamePart(photos.Path().c_str());
    // MakeLower changes a zero-terminated text in place, so it gets a writable copy with the zero
    // added.
    std::vector<char> lower(name.begin(), name.end());
    lower.push_back(0);
    OvkZMbcs::MakeLower(lower.data());
    const std::string file = std::string(lower.data()) + kShortcutTo + ".lnk";
    ASSERT_EQ(FolderNames(albums), std::vector<std::string>{file});
    OvkNFindAlbumShortcut(found, photos.Path().c_str());
    EXPECT_EQ(std::string(found), albums.File(file));
    EXPECT_EQ(OvkNAddAlbumShortcut(photos.Path().c_str()), 1);  // found, none added
    EXPECT_EQ(FolderNames(albums).size(), 1u);

    // A shortcut whose folder went is deleted; one to an existing folder stays.
    corvane_test::DialogAnswerer answerer(IDCANCEL);
    std::string goneFolder;
    {
        // The inner block ends the temporary folder's life, so the folder is removed while its
        // shortcut stays behind in the albums folder, ready to be cleaned.
        corvane_test::TempFolder gone;
        goneFolder = gone.Path();
        EXPECT_EQ(OvkNAddAlbumShortcut(gone.Path().c_str()), 1);
    }
    EXPECT_EQ(FolderNames(albums).size(), 2u);
    EXPECT_EQ(OvkNCleanAlbumShortcuts(nullptr), 1);
    EXPECT_EQ(FolderNames(albums), std::vector<std::string>{file});
}

}  // namespace ovkn_album_info_test
}  // namespace
