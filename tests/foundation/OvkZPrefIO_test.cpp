/*
 * Exercises the accessor for preference files from opening to saving, mostly by comparing the
 * file's exact bytes. Changes need a writable accessor that took the hold with BeginEdit; EndEdit
 * saves changed contents and gives the hold back. Accessors of the same path in one process share
 * their contents, so a change shows in the others at once, while a change made to the file by
 * other means shows after Refresh. The later tests make saves fail on purpose and check that the
 * old file survives and the accessor can still be used.
 */
#include "OvkZPref.h"

#include "TestSupport.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <share.h>
#include <stdio.h>
#include <string>
#include <thread>
#include <vector>

// The accessor: binding, the edit hold, setting and saving, listing.

namespace {
namespace ovkz_pref_io_test {

using corvane_test::ReadWholeFile;
using corvane_test::TempFolder;
using corvane_test::WriteWholeFile;

std::string FileText(const std::string& path)
{
    std::vector<uint8_t> bytes;
    // An unreadable file gives a marker text instead of an empty string, so it cannot pass for a
    // file that was saved empty.
    if (!ReadWholeFile(path, &bytes))
        return "<unreadable>";
    return std::string(bytes.begin(), bytes.end());
}

void PutFile(const std::string& path, const std::string& text)
{
    // A failure here returns from the helper only; the calling test goes on and fails at its own
    // checks.
    ASSERT_TRUE(WriteWholeFile(path, text.data(), text.size()));
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Names in a folder, without "." and "..".
std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
    // A folder that cannot be listed gives an empty list, the same answer as an empty folder.
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string n = found.cFileName;
        if (n != "." && n != "..")
            names.push_back(n);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return names;
}

}  // namespace ovkz_pref_io_test
}  // namespace

TEST(OvkZPrefIO, WrittenReadAndWrittenAgainIsByteIdentical)
{
    using namespace ovkz_pref_io_test;
    TempFolder dir;
    const std::string path = dir.File("$ovkgrp.dat");
    const std::string longValue(70000, 'L');
    struct Pair {
        const char* section;
        const char* key;
        std::string value;
    };
    // Values are picked for what the text form has to protect: outer blanks, line ends, quotes,
    // backslashes, a semicolon, control characters with an escape, and a double-byte character
    // whose trail byte is a backslash.
    const std::vector<Pair> pairs = {
        {"Group", "IMG_0001.JPG", "1"},
        {"Group", "IMG_0002.JPG", "  leading blanks"},
        {"Group", "IMG_0003.JPG", "trailing tab\t"},
        {"Group", "caption", "line one\nline two\r\n"},
        {"Group", "quotes", "say \"cheese\""},
        {"Group", "path", "C:\\Photos\\2004\\"},
        {"Group", "remark", "a;b"},
        {"Group", "bell", "\a\b"},
        {"Group", "kanji", "\x95\x5C\x8E\xA6"},
        {"Group", "[bracket]", "[x]"},
        {"Album", "long", longValue},
        {"Album", "*TIMESTAMP", "20040101"},
        {"OnlyStamp", "*TIMESTAMP", "1"},
    };
    {
        // The block ends this accessor, and with it the edit, before the file is looked at and
        // opened again.
        OvkZPrefIO io(path.c_str(), false);
        ASSERT_TRUE(io.IsBound());
        ASSERT_TRUE(Exists(path));  // a writable accessor creates the file
        ASSERT_EQ(io.BeginEdit(), 0);
        for (const Pair& p : pairs)
            ASSERT_EQ(io.SetString(p.section, p.key, p.value.c_str()), 0) << p.key;
        ASSERT_EQ(io.SetInt("Numbers", "minus", -12), 0);
        ASSERT_EQ(io.EndEdit(), 0);
    }
    const std::string first = FileText(path);
    // A section that holds nothing but *TIMESTAMP is left out of the file, so the read-back loop
    // below has to skip it too.
    EXPECT_EQ(first.find("[ONLYSTAMP]"), std::string::npos);
    // Blanks at either end would be dropped on reading if they stood outside quotes, so such
    // values are written quoted; the tab also becomes an escape.
    EXPECT_NE(first.find("IMG_0002.JPG=\"  leading blanks\"\r\n"), std::string::npos);
    EXPECT_NE(first.find("IMG_0003.JPG=\"trailing tab\\t\"\r\n"), std::string::npos);
    {
        OvkZPrefIO io(path.c_str(), false);
        for (const Pair& p : pairs) {
            if (strcmp(p.section, "OnlyStamp") == 0)
                continue;
            EXPECT_STREQ(io.GetString(p.section, p.key, nullptr), p.value.c_str()) << p.key;
        }
        EXPECT_EQ(io.GetInt("numbers", "MINUS", 5), -12);
        ASSERT_EQ(io.BeginEdit(), 0);
        // Adding a section and removing it again leaves the contents equal but marked changed. The
        // save therefore happens, and the comparison below tests a real rewrite.
        ASSERT_EQ(io.SetString("X", "k", "v"), 0);
        ASSERT_EQ(io.SetString("X", nullptr, nullptr), 0);
        ASSERT_EQ(io.EndEdit(), 0);
    }
    EXPECT_EQ(FileText(path), first);
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"$ovkgrp.dat"});  // no temporary file left
}

TEST(OvkZPrefIO, GetIntReadsDecimalThenHex)
{
    using namespace ovkz_pref_io_test;
    TempFolder dir;
    const std::string path = dir.File("ints.dat");
    PutFile(path, "[N]\nd=12\nh=1F\nx=0x1F\nm=-1\nf=1.5\ne=\nw=12 ;remark\n");
    OvkZPrefIO io(path.c_str(), true);
    struct Case {
        const char* key;
        int expected;
    };
    // Text that is not wholly decimal is tried as hex: 1F gives 31, with or without 0x. Text that
    // is neither, such as 1.5, gives 0, and so does an empty value; the default of 77 is for keys
    // that do not exist.
    const Case kCases[] = {{"d", 12}, {"h", 31}, {"x", 31}, {"m", -1}, {"f", 0}, {"e", 0}, {"w", 12}, {"missing", 77}};
    for (const Case& c : kCases)
        EXPECT_EQ(io.GetInt("N", c.key, 77), c.expected) << c.key;
    EXPECT_EQ(io.GetInt("nosection", "d", 77), 77);
    EXPECT_STREQ(io.GetString("N", "missing", nullptr), "");
    EXPECT_STREQ(io.GetString("N", "missing", "dflt"), "dflt");
}

TEST(OvkZPrefIO, SettingRemovesAndKeeps)
{
    using namespace ovkz_pref_io_test;
    TempFolder dir;
    const std::string path = dir.File("set.dat");
    PutFile(path, "[A]\nk=1\nj=2\n[B]\nk=1\n");
    OvkZPrefIO io(path.c_str(), false);
    ASSERT_EQ(io.BeginEdit(), 0);
    EXPECT_EQ(io.SetString("A", "k", ""), 0);       // empty removes the key
    EXPECT_EQ(io.SetString("A", "j", nullptr), 0);  // so does null
    EXPECT_EQ(io.SetString("B", nullptr, "x"), 0);  // a null key removes the section
    EXPECT_EQ(io.SetInt("C", "zero", 0), 0);        // SetInt never removes
    EXPECT_EQ(io.SetString("D", "gone", ""), 0);    // nothing added, the section stays empty
    EXPECT_EQ(io.EndEdit(), 0);
    // A lost both keys and D never got one, and sections without entries are not written, so C is
    // all that remains.
    EXPECT_EQ(FileText(path), "[C]\r\nzero=0\r\n");
    // The stored 0 is returned and not the default 9, and reading needs no hold.
    EXPECT_EQ(io.GetInt("C", "zero", 9), 0);

    ASSERT_EQ(io.BeginEdit(), 0);
    EXPECT_EQ(io.SetString(nullptr, nullptr, nullptr), 0);  // a null section clears all
    EXPECT_EQ(io.EndEdit(), 0);
    // Clearing everything leaves an empty file behind; the file itself is not deleted.
    EXPECT_EQ(FileText(path), "");
}

TEST(OvkZPrefIO, TextTheFileCannotHoldIsRefused)
{
    using namespace ovkz_pref_io_test;
    TempFolder dir;
    const std::string path = dir.File("bad.dat");
    OvkZPrefIO io(path.c_str(), false);
    ASSERT_EQ(io.BeginEdit(), 0);
    ASSERT_EQ(io.SetString("S", "good", "v"), 0);
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // Each text would come back different or break the line: an equals sign ends a key early, a
    // leading semicolon makes a remark, outer blanks are trimmed, and a line break splits the
    // item. Control bytes without an escape are refused, unlike \a or \t. A lone lead byte at the
    // end of a name or before a quote would take the next written byte as its trail.
    const Case kCases[] = {
        {"S", "a=b", "v"},         {"S", ";comment", "v"}, {"S", "   ", "v"},      {"S", "trailing ", "v"},
        {"S", "line\nbreak", "v"}, {"S", "k", "x\x01y"},   {"S", "k", "dc1 \x11"}, {"S", "k", "del\x7f"},
        {"S\r\n", "k", "v"},       {"name\x81", "k", "v"}, {"S", "k", "\x81\""},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(io.SetString(c.section, c.key, c.value), kOvkPrefBadText) << c.key << " " << c.value;
    EXPECT_EQ(io.EndEdit(), 0);
    // Refused calls left nothing behind, not even an empty entry or a second section.
    EXPECT_EQ(FileText(path), "[S]\r\ngood=v\r\n");
}

TEST(OvkZPrefIO, StateAnswers)
{
    using namespace ovkz_pref_io_test;
    TempFolder dir;
    const std::string path = dir.File("state.dat");
    {
        // An accessor without a file answers errors for Refresh and both edit calls, while reads
        // fall back to the default. SetString reports the missing hold here, not the missing file.
        OvkZPrefIO unbound;
        EXPECT_FALSE(unbound.IsBound());
        EXPECT_EQ(unbound.Refresh(), kOvkPrefUnbound);
        EXPECT_EQ(unbound.BeginEdit(), kOvkPrefUnbound);
        EXPECT_EQ(unbound.EndEdit(), kOvkPrefUnbound);
        EXPECT_EQ(unbound.SetString("S", "k", "v"), kOvkPrefNotEditing);
        EXPECT_EQ(unbound.GetInt("S", "k", 4), 4);
        EXPECT_STREQ(unbound.GetString("S", "k", "d"), "d");
        EXPECT_FALSE(unbound.BeginSectionList());
        EXPECT_EQ(unbound.NextSection(), nullptr);
        EXPECT_FALSE(unbound.IsEditing());
    }
    {
        // The cast selects the constructor that takes an OvkZString pointer; a bare null would fit
        // the one for C strings as well.
        OvkZPrefIO readOnly(static_cast<const OvkZString*>(nullptr), true);
        // Being read-only is reported ahead of being unbound: this accessor has no file and no
        // hold either.
        EXPECT_EQ(readOnly.SetString("S", "k", "v"), kOvkPrefReadOnly);
        EXPECT_EQ(readOnly.EndEdit(), 0);
        // A read-only accessor does not create a missing file.
        EXPECT_EQ(readOnly.Open(path.c_str(), true), kOvkPrefOpenFailed);
        EXPECT_FALSE(Exists(path));
    }
    OvkZString p(path.c_str());
    OvkZPrefIO writer(&p, false);
    ASSERT_TRUE(writer.IsBound());
    // Opening for writing is not enough; a change before BeginEdit is refused, and so is an
    // EndEdit without a hold.
    EXPECT_EQ(writer.SetString("S", "k", "v"), kOvkPrefNotEditing);
    EXPECT_EQ(writer.EndEdit(), kOvkPrefNotEditing);
    EXPECT_EQ(writer.BeginEdit(), 0);
    // The holder may call BeginEdit again, but the calls are not counted: the single EndEdit below
    // releases the hold.
    EXPECT_EQ(writer.BeginEdit(), 0);
    EXPECT_TRUE(writer.IsEditing());
    EXPECT_EQ(writer.SetString("S", "k", "v"), 0);
    EXPECT_EQ(writer.EndEdit(), 0);
    EXPECT_FALSE(writer.IsEditing());

    OvkZPrefIO reader(path.c_str(), true);
    // A read-only accessor may go through the same begin and end calls as a writable one, so
    // shared calling code need not tell them apart. Only the change itself is refused, and a
    // surplus EndEdit still answers 0.
    EXPECT_EQ(reader.BeginEdit(), 0);
    EXPECT_EQ(reader.SetString("S", "k", "w"), kOvkPrefReadOnly);
    EXPECT_EQ(reader.EndEdit(), 0);
    EXPECT_EQ(reader.EndEdit(), 0);

    EXPECT_EQ(writer.Open(dir.File("no\\such\\folder.dat").c_str(), false), kOvkPrefOpenFailed);
    // A failed Open does not fall back to the earlier file; the accessor had state.dat before and
    // is now unbound.
    EXPECT_FALSE(writer.IsBound());
    EXPECT_EQ(writer.Open("", false), kOvkPrefOpenFailed);
}

TEST(OvkZPrefIO, TheEditHoldIsExclusive)
{
    using namespace ovkz_pref_io_test;
    TempFolder dir;
    const std::string path = dir.File("hold.dat");
    PutFile(path, "[S]\nk=1\n");
    OvkZPrefIO a(path.c_str(), false);
    std::string upper = path;
    // The cast to unsigned char is required because toupper is undefined for negative values other
    // than EOF.
    for (char& c : upper)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    OvkZPrefIO b(upper.c_str(), true);  // the same contents: paths compare ignoring case
    ASSERT_TRUE(a.IsBound());
    ASSERT_TRUE(b.IsBound());

    ASSERT_EQ(a.BeginEdit(), 0);
    EXPECT_EQ(b.BeginEdit(), kOvkPrefNotEditing);
    // While one accessor holds the edit, another may not reload, since that would replace unsaved
    // changes. The holder itself may ask for it.
    EXPECT_EQ(b.Refresh(), kOvkPrefHeldByOther);
    EXPECT_EQ(a.Refresh(), 0);
    ASSERT_EQ(a.SetString("S", "k", "2"), 0);
    EXPECT_EQ(b.GetInt("S", "k", 0), 2);  // seen at once in the process
    // A writable open elsewhere is refused while the file is held.
    OvkZPrefIO c(path.c_str(), false);
    EXPECT_FALSE(c.IsBound());
    ASSERT_EQ(a.EndEdit(), 0);
    // The hold also counts when a read-only accessor takes it: now the writable one has to wait.
    EXPECT_EQ(b.BeginEdit(), 0);
    EXPECT_EQ(a.BeginEdit(), kOvkPrefNotEditing);
    EXPECT_EQ(b.EndEdit(), 0);

    // Held by another opener outside the accessors.
    FILE* other = _fsopen(path.c_str(), "rb", _SH_DENYWR);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(a.BeginEdit(), kOvkPrefNotEditing);
    fclose(other);
    EXPECT_EQ(a.BeginEdit(), 0);
    EXPECT_EQ(a.EndEdit(), 0);
    // The value 2 was saved when the first hold ended; the later holds changed nothing.
    EXPECT_EQ(FileText(path), "[S]\r\nk=2\r\n");
}

TEST(OvkZPrefIO, OthersSeeTheFileOnlyAfterRefresh)
{
    using namespace ovkz_pref_io_test;
    TempFolder dir;
    const std::string path = dir.File("refresh.dat");
    PutFile(path, "[S]\nk=1\n");
    OvkZPrefIO io(path.c_str(), true);
    EXPECT_EQ(io.GetInt("S", "k", 0), 1);
    // The file is replaced behind the accessor's back, and the next read must still come from the
    // contents in memory.
    PutFile(path, "[S]\nk=3\n");
    EXPECT_EQ(io.GetInt("S", "k", 0), 1);
    EXPECT_EQ(io.Refresh(), 0);
    EXPECT_EQ(io.GetInt("S", "k", 0), 3);
    DeleteFileA(path.c_str());
    EXPECT_EQ(io.Refresh(), 0);  // a file that cannot be opened leaves the contents
    EXPECT_EQ(io.GetInt("S", "k", 0), 3);
}

TEST(OvkZPrefIO, SectionsListFromLastToFirstAndTheEndSaves)
{
    using namespace ovkz_pref_io_test;
    TempFolder dir;
    const std::string path = dir.File("list.dat");
    // Sections are stored sorted, so the order B, C, A in the file does not affect the listing.
    PutFile(path, "[B]\nk=1\n[C]\nk=1\n[A]\nk=1\n");
    OvkZPrefIO io(path.c_str(), false);
    ASSERT_TRUE(io.BeginSectionList());
    EXPECT_FALSE(io.BeginSectionList());        // already under way
    ASSERT_EQ(io.SetString("D", "k", "2"), 0);  // listing holds the edit hold
    std::vector<std::string> names;
    // The null that ends this loop has a side effect: the call that returns it saves the changes
    // and releases the hold. A loop left early would keep the hold.
    for (const char* n = io.NextSection(); n != nullptr; n = io.NextSection())
        names.push_back(n);
    // The cursor starts at the last of three sections and counts down. D sorts behind C, beyond
    // the cursor, so the listing does not reach it although it is saved.
    EXPECT_EQ(names, (std::vector<std::string>{"C", "B", "A"}));  // D came after the cursor was set
    EXPECT_FALSE(io.IsEditing());
    EXPECT_EQ(FileText(path), "[A]\r\nk=1\r\n[B]\r\nk=1\r\n[C]\r\nk=1\r\n[D]\r\nk=2\r\n");

    // A hold taken before the listing is released at its end as well.
    ASSERT_EQ(io.BeginEdit(), 0);
    ASSERT_TRUE(io.BeginSectionList());
    // Four sections now exist, D included, so the fifth call is the one that returns null.
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(io.NextSection(), nullptr);
    EXPECT_EQ(io.NextSection(), nullptr);
    EXPECT_FALSE(io.IsEditing());
    // Calling again after the end is harmless and gives null once more.
    EXPECT_EQ(io.NextSection(), nullptr);
}

TEST(OvkZPrefIO, AFileWithAStrayControlByteKeepsItsGoodLines)
{
    using namespace ovkz_pref_io_test;
    TempFolder dir;
    const std::string path = dir.File("damaged.dat");
    // The zero byte is joined on as a single character, because a literal passed to std::string
    // would end at it.
    const std::string damaged = std::string("[S]\r\nkeep=1\r\nbad=") + '\0' + "x\r\n[T]\r\nalso=2\r\n";
    PutFile(path, damaged);
    {
        OvkZPrefIO io(path.c_str(), false);
        EXPECT_EQ(io.GetInt("S", "keep", 0), 1);
        EXPECT_EQ(io.GetInt("T", "also", 0), 2);
        // Loading marked nothing changed: without an edit the file is left as it was.
        ASSERT_EQ(io.BeginEdit(), 0);
        ASSERT_EQ(io.EndEdit(), 0);
        EXPECT_EQ(FileText(path), damaged);
        ASSERT_EQ(io.BeginEdit(), 0);
        // A real change triggers the save, and that save writes the parsed contents; the damaged
        // line is not among them and disappears from the file.
        ASSERT_EQ(io.SetString("T", "new", "3"), 0);
        ASSERT_EQ(io.EndEdit(), 0);
    }
    EXPECT_EQ(FileText(path), "[S]\r\nkeep=1\r\n[T]\r\nalso=2\r\nnew=3\r\n");
}

namespace {
namespace ovkz_pref_io_test {

// Edits a file whose save must fail: EndEdit answers the failure, the file
// keeps its bytes and no temporary file is left beside it. Then, once
// restore() made saving possible again, the same accessor saves.
void ExpectFailedSaveKeepsTheFile(const TempFolder& dir, const std::string& folder, const std::string& path,
                                  const std::string& value, void (*restore)(const std::string&))
{
    // Text and folder listing are taken before the edit, so the later comparison catches both a
    // changed file and an extra one.
    const std::string before = FileText(path);
    const std::vector<std::string> namesBefore = Listing(folder);
    OvkZPrefIO io(path.c_str(), false);
    ASSERT_TRUE(io.IsBound());
    ASSERT_EQ(io.BeginEdit(), 0);
    // The caller picks the value to suit its kind of failure: a short one where no file can be
    // created, a very long one where space runs out.
    ASSERT_EQ(io.SetString("FOLDER", "kind", value.c_str()), 0);
    EXPECT_EQ(io.EndEdit(), kOvkPrefSaveFailed);
    // The hold is given back even though saving failed; otherwise the second BeginEdit below would
    // test nothing.
    EXPECT_FALSE(io.IsEditing());
    EXPECT_EQ(FileText(path), before);
    EXPECT_EQ(Listing(folder), namesBefore);
    restore(folder);
    // The same accessor goes on without being reopened, which shows that the failure left it bound
    // and usable.
    ASSERT_EQ(io.BeginEdit(), 0);
    ASSERT_EQ(io.SetString("FOLDER", "kind", "saved"), 0);
    EXPECT_EQ(io.EndEdit(), 0);
    EXPECT_EQ(FileText(path), "[FOLDER]\r\nkind=saved\r\n");
    (void)dir;
}

std::string Quoted(const std::string& windowsPath)
{
    // The host shell sees the path, so it is converted and put in single quotes to keep blanks and
    // dollar signs literal. The path must not contain a single quote itself.
    return "'" + corvane_test::UnixPath(windowsPath) + "'";
}

bool CanCreateIn(const std::string& folder)
{
    const std::string probe = folder + "\\probe.tmp";
    // CREATE_NEW also fails if the probe file already exists, so the probe is removed again after
    // each success.
    HANDLE h = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    DeleteFileA(probe.c_str());
    return true;
}

// Already in the form the accessor writes, so a rewrite without a change of value would not differ
// from it.
const char kOriginal[] = "[FOLDER]\r\nkind=1\r\n";

}  // namespace ovkz_pref_io_test
}  // namespace

TEST(OvkZPrefIO, SavingOverAReadOnlyFileFailsAndKeepsIt)
{
    using namespace ovkz_pref_io_test;
    TempFolder dir;
    const std::string path = dir.File("$ovkfldr.fld");
    PutFile(path, kOriginal);
    // The file is opened and held first, because the attribute is meant to hit the save and not
    // the opening.
    OvkZPrefIO io(path.c_str(), false);
    ASSERT_EQ(io.BeginEdit(), 0);
    ASSERT_EQ(io.SetString("FOLDER", "kind", "2"), 0);
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));  // made read-only while held
    EXPECT_EQ(io.EndEdit(), kOvkPrefSaveFailed);
    EXPECT_EQ(FileText(path), kOriginal);
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"$ovkfldr.fld"});
    // Windows refuses to delete a read-only file, so the attribute is cleared before the temporary
    // folder goes.
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
}

TEST(OvkZPrefIO, SavingInAFolderThatTakesNoNewFileFailsAndKeepsTheFile)
{
    using namespace ovkz_pref_io_test;
    TempFolder dir;
    const std::string path = dir.File("$ovkfldr.fld");
    PutFile(path, kOriginal);
    // Root ignores permission bits; the immutable flag holds for everyone.
    if (corvane_test::RunHostCommand("chattr +i " + Quoted(dir.Path())) != 0)
        GTEST_SKIP() << "chattr is not available here";
    // The command can succeed on a system where the folder still takes new files, so the effect is
    // tested directly. The flag has to be removed before the skip, because GTEST_SKIP returns at
    // once.
    if (CanCreateIn(dir.Path())) {
        corvane_test::RunHostCommand("chattr -i " + Quoted(dir.Path()));
        GTEST_SKIP() << "the folder stays writable here";
    }
    // The lambda captures nothing, which lets it convert to the plain function pointer the helper
    // expects.
    ExpectFailedSaveKeepsTheFile(dir, dir.Path(), path, "2", [](const std::string& folder) {
        corvane_test::RunHostCommand("chattr -i " + Quoted(folder));
    });
    // Repeated here because an ASSERT in the helper may return before restore ran, and the flag
    // would then keep the folder from being removed.
    corvane_test::RunHostCommand("chattr -i " + Quoted(dir.Path()));
}

TEST(OvkZPrefIO, SavingOnAFullDiskFailsAndKeepsTheFile)
{
    using namespace ovkz_pref_io_test;
    TempFolder dir;
    const std::string disk = dir.File("disk");
    CreateDirectoryA(disk.c_str(), nullptr);
    // A 64 KB file system, filled to the last block.
    if (corvane_test::RunHostCommand("mount -t tmpfs -o size=64k tmpfs " + Quoted(disk)) != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    // The destructor unmounts on each way out of the test. It is declared after the temporary
    // folder and so runs first, before that folder is cleaned up.
    struct Unmount {
        std::string disk;
        ~Unmount() { corvane_test::RunHostCommand("umount -l " + Quoted(disk)); }
    } unmount{disk};
    const std::string path = disk + "\\$ovkgrp.dat";
    // The original file is written before the filler, while there is still room for it.
    PutFile(path, kOriginal);
    // The result is ignored on purpose: asking for 100 KB on a 64 KB disk makes the command stop
    // with an error once the disk is full.
    corvane_test::RunHostCommand("dd if=/dev/zero of=" + Quoted(disk + "\\filler") + " bs=1k count=100");
    // At 100000 bytes the value is larger than the whole disk of 65536. Once the filler is
    // deleted, the short value of the second save fits.
    const std::string big(100000, 'v');  // does not fit
    ExpectFailedSaveKeepsTheFile(dir, disk, path, big,
                                 [](const std::string& folder) { DeleteFileA((folder + "\\filler").c_str()); });
}

TEST(OvkZPrefIO, HiddenAttributeSurvivesTheSave)
{
    using namespace ovkz_pref_io_test;
    TempFolder dir;
    const std::string path = dir.File("hidden.dat");
    PutFile(path, "[S]\nk=1\n");
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
    // The attribute is read back instead of assumed, so the final comparison also holds where the
    // file system does not keep it.
    const DWORD before = GetFileAttributesA(path.c_str());
    {
        OvkZPrefIO io(path.c_str(), false);
        ASSERT_TRUE(io.IsBound());
        ASSERT_EQ(io.BeginEdit(), 0);
        ASSERT_EQ(io.SetString("S", "k", "2"), 0);
        EXPECT_EQ(io.EndEdit(), 0);
    }
    EXPECT_EQ(FileText(path), "[S]\r\nk=2\r\n");
    EXPECT_EQ(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, before & FILE_ATTRIBUTE_HIDDEN);
}

TEST(OvkZPrefIO, ReadersOnOtherThreadsSeeWholeValues)
{
    using namespace ovkz_pref_io_test;
    // One thread edits while another reads the same contents through its
    // own accessor: every value read is one that was set, never torn.
    TempFolder dir;
    const std::string path = dir.File("threads.dat");
    OvkZPrefIO writer(path.c_str(), false);
    OvkZPrefIO reader(path.c_str(), true);
    // The hold stays with the writer for the whole run, and the key gets a first value before the
    // reader starts, so "missing" is never a valid answer.
    ASSERT_EQ(writer.BeginEdit(), 0);
    ASSERT_EQ(writer.SetString("S", "k", "0"), 0);
    int bad = 0;
    std::thread readThread([&] {
        for (int i = 0; i < 3000; ++i) {
            OvkZString v = reader.GetString("S", "k", "missing");
            char* end = nullptr;
            strtol(v, &end, 10);
            // A good value is decimal digits to its end. An empty string counts as bad, and so
            // does any text where strtol stops early, including the default "missing".
            if (v.IsEmpty() || *end != 0)
                ++bad;
        }
    });
    for (int i = 0; i < 3000; ++i) {
        char key[16], value[16];
        // Spreading the writes over 97 keys makes the section grow at first, so the entries move
        // while the reader looks up k.
        snprintf(key, sizeof key, "k%d", i % 97);
        snprintf(value, sizeof value, "%d", i);
        ASSERT_EQ(writer.SetString("S", key, value), 0);
        ASSERT_EQ(writer.SetString("S", "k", value), 0);
        // An occasional removal, at 0, 500 and so on up to 2500, lets the section shrink under the
        // reader as well.
        if (i % 500 == 0) {
            ASSERT_EQ(writer.SetString("S", key, nullptr), 0);
        }
    }
    // The counter is written by the other thread without a lock, so it may be read only after the
    // join.
    readThread.join();
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(writer.EndEdit(), 0);
    // The last round sets k to 2999, and the reader still sees it after the hold has ended.
    EXPECT_EQ(reader.GetInt("S", "k", -1), 2999);
}
