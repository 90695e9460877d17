// Link descriptors: the stored relative form against a base folder, the
// resolved path, the path-form tests, name comparison with double-byte
// characters, and the stored record: round trips, a catalogue moved to
// another folder, records of another version, damaged and hostile records.
#include "OvkFImageLink.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "OvkZFileFormat.h"
#include "TestSupport.h"

using namespace image_test;

namespace {
namespace ovkf_image_link_descriptor_test {

// A std::string must not be built from a null pointer. The marker also keeps a missing path apart
// from an empty one in the comparisons.
std::string Text(const char* s)
{
    return s != nullptr ? s : "(null)";
}

// The descriptor comes from the caller, so a test can give it a base folder or an earlier target
// first and then see what the read did to them. The container is opened anew for each call and
// reading starts at the record.
OvkZResult ReadRecord(const std::string& path, OvkFImageLinkDescriptor* d)
{
    OvkZFileFormat f;
    OpenContainer(path, &f);
    return d->ReadFrom(&f, nullptr);
}

// The record is written from a copy, and a copy derives its stored form anew, so a target kept
// absolute in d would be stored relative to the base folder. The bytes returned are those of the
// block alone, which lets tests use offsets from the start of the record.
std::vector<uint8_t> Record(const OvkFImageLinkDescriptor& d, const std::string& path)
{
    OvkFImageLinkDescriptor copy = d;
    WriteContainer(path, [&](OvkZFileFormat* f) { EXPECT_EQ(copy.WriteTo(f, nullptr), kOvkOk); });
    return BlockBytes(path);
}

}  // namespace ovkf_image_link_descriptor_test
}  // namespace

TEST(OvkFImageLinkDescriptor, RelativeFormsAndResolution)
{
    using namespace ovkf_image_link_descriptor_test;
    // stored is the form that goes into the record and resolved is the same target joined with the
    // base folder. absolute says that the target stayed absolute although there is a base folder.
    struct Case {
        const char* base;
        const char* target;
        const char* stored;
        const char* resolved;
        bool absolute;
    };
    // The common part is counted in whole folders. From C:/Photos/2004/ to C:/Photos/2003/a.jpg
    // only 2004 is left over in the base, which gives one "../" and then 2003/a.jpg. AB and A
    // share a letter but no folder, and S1 and S10 are different servers. Without a common drive
    // or server the target stays absolute. With no base folder it is stored as given, and
    // IsStoredAbsolute is false.
    const Case kCases[] = {
        {"C:/Photos/2004/", "C:/Photos/2003/a.jpg", "../2003/a.jpg", "C:/Photos/2003/a.jpg", false},
        {"C:/Photos/2004/", "C:/Photos/2004/a.jpg", "a.jpg", "C:/Photos/2004/a.jpg", false},
        {"C:/A/", "C:/B/x.jpg", "../B/x.jpg", "C:/B/x.jpg", false},  // only the drive root in common
        {"C:/A/", "D:/A/x.jpg", "D:/A/x.jpg", "D:/A/x.jpg", true},
        {"//S/share/pics/", "//S/share/other/x.jpg", "../other/x.jpg", "//S/share/other/x.jpg", false},
        {"//S1/share/", "//S2/share/x.jpg", "//S2/share/x.jpg", "//S2/share/x.jpg", true},
        {"//S1/share/", "//S10/share/x.jpg", "//S10/share/x.jpg", "//S10/share/x.jpg", true},
        {"C:/A/B/", "c:/a/x.jpg", "../x.jpg", "C:/A/x.jpg", false},  // the base folder's letter case
        {"C:\\A\\", "C:\\A\\b\\x.jpg", "b/x.jpg", "C:/A/b/x.jpg", false},
        {"C:/AB/", "C:/A/x.jpg", "../A/x.jpg", "C:/A/x.jpg", false},
        {"C:/A/B", "C:/A/B/x.jpg", "x.jpg", "C:/A/B/x.jpg", false},  // a '/' is appended to the base
        {"C:/Cat/sub/", "../x.jpg", "../x.jpg", "C:/Cat/x.jpg", false},
        {"C:/Cat/", "../../../x.jpg", "../../../x.jpg", "C:/x.jpg", false},  // more steps than folders
        {"C:/Cat/", "sub/x.jpg", "sub/x.jpg", "C:/Cat/sub/x.jpg", false},
        {nullptr, "C:/x.jpg", "C:/x.jpg", "C:/x.jpg", false},
        {"relative/dir", "sub/x.jpg", "sub/x.jpg", "sub/x.jpg", false},  // a base that is not absolute is dropped
        // Shift-JIS: 0x95 0x5C is one character whose second byte is '\'.
        {"C:/\x95\x5C/", "C:/\x95\x5C\\b.jpg", "b.jpg", "C:/\x95\x5C/b.jpg", false},
        // Names that differ only in a second byte 0x61 against 0x41 are two names.
        {"C:/\x83\x61/", "C:/\x83\x41/x.jpg", "../\x83\x41/x.jpg", "C:/\x83\x41/x.jpg", false},
        {"C:/\x83\x61/", "C:/\x83\x61/x.jpg", "x.jpg", "C:/\x83\x61/x.jpg", false},
        {"PCD123456789012:/dir/", "PCD123456789012:/dir/x.jpg", "x.jpg", "PCD123456789012:/dir/x.jpg", false},
    };
    for (const Case& c : kCases) {
        OvkFImageLinkDescriptor d;
        // The base folder has to be set first, since SetPath derives the stored form against it.
        d.SetBaseFolder(c.base);
        d.SetPath(c.target, false);
        const std::string what = Text(c.base) + " + " + c.target;
        EXPECT_EQ(Text(d.GetTarget(false)), c.stored) << what;
        EXPECT_EQ(Text(d.GetPath(false)), c.resolved) << what;
        EXPECT_EQ(d.IsStoredAbsolute(), c.absolute) << what;
        // Replacing byte by byte is correct in this direction: '/' never occurs as the second byte
        // of a Shift-JIS character, while a 0x5C that belongs to a character is left alone.
        std::string native = c.resolved;
        for (char& ch : native)
            if (ch == '/')
                ch = '\\';
        EXPECT_EQ(Text(d.GetPath(true)), native) << what;
    }
}

TEST(OvkFImageLinkDescriptor, KeepAbsoluteAndBaseFolderChanges)
{
    using namespace ovkf_image_link_descriptor_test;
    OvkFImageLinkDescriptor d;
    d.SetBaseFolder("C:/Cat");
    EXPECT_EQ(Text(d.GetBaseFolder(false)), "C:/Cat/");
    EXPECT_EQ(Text(d.GetBaseFolder(true)), "C:\\Cat\\");
    // With true the target stays absolute even though it lies below the base folder and could be
    // stored as img/a.jpg.
    d.SetPath("C:/Cat/img/a.jpg", true);
    EXPECT_TRUE(d.IsStoredAbsolute());
    EXPECT_EQ(Text(d.GetTarget(false)), "C:/Cat/img/a.jpg");

    // A relative target follows the base folder; an absolute one stays.
    d.SetPath("C:/Cat/img/a.jpg", false);
    EXPECT_EQ(Text(d.GetTarget(false)), "img/a.jpg");
    // Only the base changes here. The stored img/a.jpg is joined with the new folder when the path
    // is asked for, so the link follows the catalogue.
    d.SetBaseFolder("D:\\Other\\");
    EXPECT_EQ(Text(d.GetPath(true)), "D:\\Other\\img\\a.jpg");
    // With no base folder the relative target itself is the path.
    d.SetBaseFolder(nullptr);
    EXPECT_EQ(Text(d.GetPath(false)), "img/a.jpg");

    // Null and an empty string both clear the target, and the getters then answer null.
    d.SetPath(nullptr, false);
    EXPECT_FALSE(d.HasTarget());
    EXPECT_EQ(d.GetPath(true), nullptr);
    EXPECT_EQ(d.GetTarget(false), nullptr);
    d.SetPath("", false);
    EXPECT_FALSE(d.HasTarget());
}

// Copying carries over where the link points, not how it was stored: the source was told to stay
// absolute, while the copy derives b/x.jpg from the base folder. IsSameTarget still holds, so it
// compares the resolved paths and not the stored forms.
TEST(OvkFImageLinkDescriptor, CopiesDeriveTheirOwnForm)
{
    using namespace ovkf_image_link_descriptor_test;
    OvkFImageLinkDescriptor d;
    d.SetBaseFolder("C:/A/");
    d.SetPath("C:/A/b/x.jpg", true);
    const OvkFImageLinkDescriptor copy = d;
    EXPECT_FALSE(copy.IsStoredAbsolute());
    EXPECT_EQ(Text(copy.GetTarget(false)), "b/x.jpg");
    EXPECT_EQ(Text(copy.GetPath(false)), "C:/A/b/x.jpg");
    EXPECT_TRUE(copy.IsSameTarget(d));
}

TEST(OvkFImageLinkDescriptor, PathsOfAnyLength)
{
    using namespace ovkf_image_link_descriptor_test;
    // The 80 folders make a path of 713 characters, well above the usual Windows limit of 260, so
    // a fixed path buffer would show up here.
    std::string folder = "C:/";
    for (int i = 0; i < 80; ++i)
        folder += "folder" + std::to_string(i) + "/";
    ASSERT_GT(folder.size(), 600u);
    OvkFImageLinkDescriptor d;
    d.SetBaseFolder(folder.c_str());
    d.SetPath((folder + "deeper/x.jpg").c_str(), false);
    EXPECT_EQ(Text(d.GetTarget(false)), "deeper/x.jpg");
    EXPECT_EQ(Text(d.GetPath(false)), folder + "deeper/x.jpg");
    d.SetPath("C:/x.jpg", false);
    // Each of the 80 folders costs one "../" of 3 characters and x.jpg adds 5, which makes 245.
    EXPECT_EQ(Text(d.GetTarget(false)).size(), 80 * 3 + 5u);  // 80 steps up, then the name
    EXPECT_EQ(Text(d.GetPath(false)), "C:/x.jpg");
}

TEST(OvkFImageLinkDescriptor, PathForms)
{
    using namespace ovkf_image_link_descriptor_test;
    // Absolute and disc are separate answers. A disc path needs one of three prefixes in any
    // letter case, the ':' at index 15 and at least one character after it. It is absolute only if
    // that character is a slash or a backslash.
    struct Case {
        const char* path;
        bool absolute, disc, pcd, fpx, fcd;
    };
    const Case kCases[] = {
        {"C:/x", true, false, false, false, false},
        {"C:\\x", true, false, false, false, false},
        {"C:", false, false, false, false, false},
        {"//S/x", true, false, false, false, false},
        {"x/y", false, false, false, false, false},
        {"PCD123456789012:/x", true, true, true, false, false},
        {"pcd123456789012:xy", false, true, true, false, false},  // ':' at 15 without '/' after
        {"FPX123456789012:/a", true, true, false, true, false},
        {"fcd123456789012:\\a", true, true, false, false, true},
        {"PCD12345678901:/ab", false, false, false, false, false},  // ':' at 14
        {"PCD123456789012:", false, false, false, false, false},    // 16 characters
        {"XYZ123456789012:/a", false, false, false, false, false},
        {nullptr, false, false, false, false, false},
    };
    for (const Case& c : kCases) {
        const std::string what = Text(c.path);
        EXPECT_EQ(OvkIsAbsolutePath(c.path), c.absolute) << what;
        EXPECT_EQ(OvkIsDiscPath(c.path), c.disc) << what;
        EXPECT_EQ(OvkIsPcdDiscPath(c.path), c.pcd) << what;
        EXPECT_EQ(OvkIsFpxDiscPath(c.path), c.fpx) << what;
        EXPECT_EQ(OvkIsFcdDiscPath(c.path), c.fcd) << what;
    }
}

TEST(OvkFImageLinkDescriptor, PlainFilePaths)
{
    // These come close to a refused form but are ordinary files. Steps with ".." are allowed,
    // console merely begins like a device name, and COM10 has one digit more than the reserved
    // COM1 to COM9. The ':' of a disc path at index 15 is no stream separator.
    const char* const kPlain[] = {
        "C:\\a\\b.jpg",
        "C:/a/b.jpg",
        "\\\\server\\share\\x.jpg",
        "relative\\x.jpg",
        "C:\\a\\..\\b.jpg",
        "C:\\console\\x.jpg",
        "C:\\COM10.jpg",
        "C:\\\x83\x7C.jpg",  // a second byte '|' belongs to its character
        "C:\\\x95\x5C\\x.jpg",
        "PCD123456789012:\\dir\\x.jpg",
    };
    for (const char* p : kPlain)
        EXPECT_TRUE(OvkIsPlainFilePath(p)) << p;
    // Refused are device prefixes with either kind of slash, a ':' anywhere but after a drive
    // letter or a disc name, wildcards and control characters. Device names count in any folder of
    // the path and in any letter case, also with an extension or a trailing blank. In the last
    // entry the ':' is at index 14, so it is no disc path.
    const char* const kRefused[] = {
        "",
        "\\\\?\\C:\\x.jpg",
        "\\\\.\\COM1",
        "//./pipe/x",
        "\\\\.",
        "C:\\x.jpg:stream",
        "x.jpg:Zone.Identifier",
        "C:\\NUL",
        "C:\\dir\\nul.jpg",
        "COM1",
        "LPT9.txt",
        "C:\\aux \\x.jpg",
        "C:\\CONOUT$",
        "C:\\a|b.jpg",
        "C:\\a*.jpg",
        "C:\\a?.jpg",
        "C:\\a\x01.jpg",
        "1:\\x",
        ":x",
        "PCD12345678901:\\ab",
    };
    for (const char* p : kRefused)
        EXPECT_FALSE(OvkIsPlainFilePath(p)) << p;
    EXPECT_FALSE(OvkIsPlainFilePath(nullptr));
}

TEST(OvkFImageLinkDescriptor, SameTargetFoldsSingleByteLettersOnly)
{
    // Letter case and the kind of slash make no difference to whether two links name the same
    // file.
    EXPECT_TRUE(Link("C:/A/X.JPG").IsSameTarget(Link("c:\\a\\x.jpg")));
    // 0x61 and 0x41 are 'a' and 'A' on their own, but here they are second bytes of two different
    // characters. Folding them would treat two files as one.
    EXPECT_FALSE(Link("C:/\x83\x61.jpg").IsSameTarget(Link("C:/\x83\x41.jpg")));
    EXPECT_TRUE(Link("C:/\x83\x61.jpg").IsSameTarget(Link("c:/\x83\x61.JPG")));
    EXPECT_TRUE(OvkIsSameFileName("abc", "ABC"));
    EXPECT_FALSE(OvkIsSameFileName("\x81\x61", "\x81\x41"));
    // A missing name counts as an empty one.
    EXPECT_TRUE(OvkIsSameFileName(nullptr, ""));
    OvkFImageLinkDescriptor none;
    EXPECT_TRUE(none.IsSameTarget(OvkFImageLinkDescriptor()));
    // One side without a target is never a match, whichever side it is.
    EXPECT_FALSE(none.IsSameTarget(Link("C:/x.jpg")));
    EXPECT_FALSE(Link("C:/x.jpg").IsSameTarget(none));
}

TEST(OvkFImageLinkDescriptor, FolderOfPath)
{
    EXPECT_EQ(std::string(OvkFolderOfPath("C:\\Cat\\x.iif")), "C:\\Cat\\");
    EXPECT_EQ(std::string(OvkFolderOfPath("C:/Cat/x.iif")), "C:/Cat/");
    // A bare name has no folder, and the answer is an empty string rather than null.
    EXPECT_EQ(std::string(OvkFolderOfPath("x.iif")), "");
    // The last 0x5C belongs to a double-byte character, so the folder ends at the separator after
    // the drive. A plain search for the last backslash would cut that character in half.
    EXPECT_EQ(std::string(OvkFolderOfPath("C:\\\x95\x5Cx.iif")), "C:\\");
}

TEST(OvkFImageLinkDescriptor, RecordRoundTripAndMovedCatalogue)
{
    using namespace ovkf_image_link_descriptor_test;
    corvane_test::TempFolder folder;
    const std::string file = folder.File("link.bin");
    OvkFImageLinkDescriptor d;
    d.SetBaseFolder("C:\\Cat\\");
    d.SetPath("C:\\Cat\\img\\a.jpg", false);
    const std::vector<uint8_t> bytes = Record(d, file);
    // The header takes 28 bytes and the text 10: the 9 characters of img/a.jpg and the terminating
    // zero. The header holds the version, the text offset and the text length, and the rest of it
    // is zero.
    ASSERT_EQ(bytes.size(), 28u + 10u);
    EXPECT_EQ(Get32(bytes, 0), 1);
    EXPECT_EQ(Get32(bytes, 4), 28);
    EXPECT_EQ(Get32(bytes, 8), 10);
    for (size_t i = 12; i < 28; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 28)), "img/a.jpg");

    // Read back where the catalogue now lives.
    OvkFImageLinkDescriptor moved;
    // The base folder is not part of the record. The reader sets it before reading, and the
    // relative text then leads into the new folder.
    moved.SetBaseFolder("D:\\Other\\");
    ASSERT_EQ(ReadRecord(file, &moved), kOvkOk);
    EXPECT_EQ(Text(moved.GetPath(true)), "D:\\Other\\img\\a.jpg");

    // A record without target changes nothing.
    const std::vector<uint8_t> empty = Record(OvkFImageLinkDescriptor(), file);
    ASSERT_EQ(empty.size(), 28u);
    EXPECT_EQ(Get32(empty, 4), 0);
    EXPECT_EQ(Get32(empty, 8), 0);
    // Offset 0 with length 0 is a valid record, so the read succeeds and the earlier target stays.
    // An empty descriptor stays empty.
    ASSERT_EQ(ReadRecord(file, &moved), kOvkOk);
    EXPECT_EQ(Text(moved.GetPath(true)), "D:\\Other\\img\\a.jpg");
    OvkFImageLinkDescriptor none;
    ASSERT_EQ(ReadRecord(file, &none), kOvkOk);
    EXPECT_FALSE(none.HasTarget());
}

TEST(OvkFImageLinkDescriptor, FailedReadsKeepThePreviousTarget)
{
    using namespace ovkf_image_link_descriptor_test;
    corvane_test::TempFolder folder;
    const std::string file = folder.File("link.bin");
    const std::vector<uint8_t> good = Record(Link("C:/Pics/new.jpg"), file);

    struct Case {
        const char* what;
        size_t at;
        int32_t value;
        OvkZResult expected;
    };
    // Each case changes one value of a good record. Offset 29 with the length unchanged ends one
    // byte past the record, and length 5 stops before the terminating zero. With 0x7FFFFFFF,
    // offset plus length would overflow 32 bits, so the range has to be checked without forming
    // that sum.
    const Case kCases[] = {
        {"version 2", 0, 2, kOvkErrContainerVersion},
        {"text offset inside the header", 4, 12, kOvkErrContainerBadBlock},
        {"text past the end", 4, 29, kOvkErrContainerBadBlock},
        {"length 0", 8, 0, kOvkErrContainerBadBlock},
        {"length past the end", 8, 0x7FFFFFFF, kOvkErrContainerBadBlock},
        {"negative length", 8, -1, kOvkErrContainerBadBlock},
        {"offset -1", 4, -1, kOvkErrContainerBadBlock},
        {"offset 0x80000000", 4, INT32_MIN, kOvkErrContainerBadBlock},
        {"text without its zero", 8, 5, kOvkErrContainerBadBlock},
    };
    for (const Case& c : kCases) {
        std::vector<uint8_t> bytes = good;
        Put32(&bytes, c.at, c.value);
        WriteBlockBytes(file, bytes);
        // The descriptor holds an old target beforehand. It must still be there after the failure,
        // so the record has to be checked in full before anything is replaced.
        OvkFImageLinkDescriptor d = Link("C:/Pics/old.jpg");
        EXPECT_EQ(ReadRecord(file, &d), c.expected) << c.what;
        EXPECT_EQ(Text(d.GetPath(false)), "C:/Pics/old.jpg") << c.what;
    }
    // Cut short.
    for (size_t n : {0u, 3u, 27u, 30u}) {
        // Lengths 0, 3 and 27 do not even hold the header, while 30 holds it and two bytes of
        // text. The test asks only for a failure, since the kind of error may depend on where the
        // record ends.
        WriteBlockBytes(file, std::vector<uint8_t>(good.begin(), good.begin() + n));
        OvkFImageLinkDescriptor d = Link("C:/Pics/old.jpg");
        EXPECT_NE(ReadRecord(file, &d), kOvkOk) << n;
        EXPECT_EQ(Text(d.GetPath(false)), "C:/Pics/old.jpg") << n;
    }
}

TEST(OvkFImageLinkDescriptor, StoredLinksMustNamePlainFiles)
{
    using namespace ovkf_image_link_descriptor_test;
    corvane_test::TempFolder folder;
    const std::string file = folder.File("link.bin");
    // The same rules as for OvkIsPlainFilePath apply to text that comes from a record, with
    // forward slashes and in relative form as well. "../NUL" looks harmless until it is joined
    // with the base folder, where it names a device.
    const char* const kHostile[] = {
        "\\\\.\\PhysicalDrive0", "//?/C:/x.jpg", "C:/x.jpg:secret", "pics/x.jpg:Zone.Identifier", "../NUL",
        "C:/dir/com1.jpg",       "a|b.jpg",
    };
    for (const char* target : kHostile) {
        // The record is put together by hand: version 1, text offset 28, and the length including
        // the zero. This way the text reaches the reader without passing through SetPath.
        std::vector<uint8_t> bytes(28, 0);
        Put32(&bytes, 0, 1);
        Put32(&bytes, 4, 28);
        Put32(&bytes, 8, static_cast<int32_t>(strlen(target)) + 1);
        bytes.insert(bytes.end(), target, target + strlen(target) + 1);
        WriteBlockBytes(file, bytes);
        OvkFImageLinkDescriptor d;
        d.SetBaseFolder("C:/Cat/");
        d.SetPath("C:/Cat/ok.jpg", false);
        EXPECT_EQ(ReadRecord(file, &d), kOvkErrContainerBadBlock) << target;
        EXPECT_EQ(Text(d.GetPath(false)), "C:/Cat/ok.jpg") << target;
    }
    // A disc path keeps its ':' at index 15.
    std::vector<uint8_t> bytes(28, 0);
    const char disc[] = "PCD123456789012:/dir/x.jpg";
    Put32(&bytes, 0, 1);
    Put32(&bytes, 4, 28);
    // sizeof counts the terminating zero, 27 bytes in all, which matches the strlen plus 1 used
    // above.
    Put32(&bytes, 8, sizeof disc);
    bytes.insert(bytes.end(), disc, disc + sizeof disc);
    WriteBlockBytes(file, bytes);
    OvkFImageLinkDescriptor d;
    d.SetBaseFolder("C:/Cat/");
    ASSERT_EQ(ReadRecord(file, &d), kOvkOk);
    // A disc path is absolute, so the base folder set above is not put in front of it.
    EXPECT_EQ(Text(d.GetPath(false)), disc);
}

TEST(OvkFImageLinkDescriptor, MutationCorpus)
{
    using namespace ovkf_image_link_descriptor_test;
    corvane_test::TempFolder folder;
    const std::string file = folder.File("link.bin");
    // The path holds a double-byte character with 0x5C as its second byte, so altered bytes can
    // also split a character.
    const std::vector<uint8_t> good = Record(Link("C:/Pics/\x95\x5C/new.jpg"), file);
    int failures = 0;
    for (const std::vector<uint8_t>& bytes : corvane_test::MakeMutationCorpus(good, 20, 200)) {
        WriteBlockBytes(file, bytes);
        OvkFImageLinkDescriptor d = Link("C:/Pics/old.jpg");
        const OvkZResult r = ReadRecord(file, &d);
        // Two outcomes are allowed. A failed read keeps the old target, and a successful one
        // leaves a target that passes the plain file test in its native form. The count at the end
        // makes sure that the first outcome was really met.
        if (r != kOvkOk) {
            ++failures;
            EXPECT_EQ(Text(d.GetPath(false)), "C:/Pics/old.jpg");
        } else if (d.HasTarget()) {
            EXPECT_TRUE(OvkIsPlainFilePath(d.GetPath(true)));
        }
    }
    EXPECT_GT(failures, 0);
}
