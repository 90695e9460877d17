// Group files: the documented example byte for byte (and read back by the
// system's private-profile functions), dissolving groups, the group map,
// names the text format must keep whole, cleaning, grouping by shooting
// time, damaged files and the switch.
#include "OvkNGroupFile.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "CatalogueTestSupport.h"
#include "OvkZTime.h"

using namespace catalogue_test;

namespace {
namespace ovkn_group_file_test {

class GroupFileTest : public ::testing::Test {
protected:
    void TearDown() override { OvkNGroupFileDisabled = 0; }
    std::string Data() const { return folder.File("$ovkfldr.fld\\$ovkgrp.dat"); }
    void Touch(const std::string& name) { ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File(name), "x", 1)); }
    std::string Profile(const char* section, const char* key)
    {
        char value[256] = {};
        GetPrivateProfileStringA(section, key, "", value, sizeof value, Data().c_str());
        return value;
    }
    // A list of names; lives until the next call.
    const CStringArray& List(std::initializer_list<const char*> names)
    {
        m_list.RemoveAll();
        for (const char* n : names)
            m_list.Add(n);
        return m_list;
    }
    CStringArray m_list;
    corvane_test::TempFolder folder;
};

TEST_F(GroupFileTest, TheDocumentedExampleByteForByte)
{
    OvkNGroupFile f;
    ASSERT_EQ(f.Open(folder.Path().c_str(), 0), 0);
    ASSERT_EQ(f.MakeGroup(List({"P1010001.JPG", "P1010002.JPG"}), -1), 0);
    ASSERT_EQ(f.SetFolderRepresentative("P1010003.JPG"), 0);
    ASSERT_EQ(f.Commit(true), 0);
    ASSERT_EQ(f.Close(), 0);
    const std::string expected = "[*GLOBAL]\r\n*Representative=P1010003.JPG\r\n"
                                 "[*GROUP00000]\r\n*Representative=P1010001.JPG\r\nFILE00000=P1010001.JPG\r\n"
                                 "FILE00001=P1010002.JPG\r\nN_FILES=2\r\n"
                                 "[*GROUPMAP]\r\nCOUNT=1\r\nMAP00000=*---------\r\n"
                                 "[*NOGROUP]\r\nN_FILES=0\r\n"
                                 "[P1010001.JPG]\r\nFLAG=1\r\nGROUP=0\r\n"
                                 "[P1010002.JPG]\r\nFLAG=0\r\nGROUP=0\r\n"
                                 "[P1010003.JPG]\r\nFLAG=4\r\n";
    EXPECT_EQ(ReadText(Data()), expected);
    EXPECT_TRUE(GetFileAttributesA(folder.File("$ovkfldr.fld").c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(GetFileAttributesA(Data().c_str()) & FILE_ATTRIBUTE_HIDDEN);

    // The system's own reader gets the same values.
    EXPECT_EQ(Profile("*GLOBAL", "*Representative"), "P1010003.JPG");
    EXPECT_EQ(Profile("*GROUP00000", "FILE00001"), "P1010002.JPG");
    EXPECT_EQ(Profile("*GROUPMAP", "MAP00000"), "*---------");
    EXPECT_EQ(Profile("P1010001.JPG", "FLAG"), "1");
    EXPECT_EQ(Profile("P1010003.JPG", "GROUP"), "");

    // And a second object reads it back.
    OvkNGroupFile g;
    ASSERT_EQ(g.Open(folder.Path().c_str(), 0), 0);
    std::unique_ptr<OvkNGroupEntry> e(g.GetEntry("P1010002.JPG", true));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->group, 0);
    CString rep;
    EXPECT_EQ(OvkNGetFolderRepresentative(folder.Path().c_str(), &rep), 0);
    EXPECT_EQ(std::string(rep), "P1010003.JPG");
    CStringArray files;
    ASSERT_EQ(g.ListFiles(files), 0);
    ASSERT_EQ(files.GetSize(), 3);
    EXPECT_EQ(std::string(files[0]), "P1010003.JPG");
    CPtrArray entries;
    ASSERT_EQ(g.GetGroupEntries(0, entries), 0);
    ASSERT_EQ(entries.GetSize(), 2);
    EXPECT_EQ(std::string(static_cast<OvkNGroupEntry*>(entries[0])->name), "P1010001.JPG");
    for (INT_PTR i = 0; i < entries.GetSize(); ++i)
        delete static_cast<OvkNGroupEntry*>(entries[i]);
}

TEST_F(GroupFileTest, GroupsDissolveAndNumbersAreReused)
{
    OvkNGroupFile f;
    ASSERT_EQ(f.Open(folder.Path().c_str(), 0), 0);
    // B.JPG and A.JPG: stored in order, B (first passed) represents.
    ASSERT_EQ(f.MakeGroup(List({"B.JPG", "A.JPG"}), -1), 0);
    ASSERT_EQ(f.Commit(true), 0);
    EXPECT_EQ(Profile("*GROUP00000", "FILE00000"), "A.JPG");
    EXPECT_EQ(Profile("*GROUP00000", "*Representative"), "B.JPG");
    // Eleven groups: the eleventh is group 10, on map line MAP00010.
    for (int g = 1; g <= 10; ++g) {
        char a[16], b[16];
        snprintf(a, sizeof a, "X%02d.JPG", g);
        snprintf(b, sizeof b, "Y%02d.JPG", g);
        ASSERT_EQ(f.MakeGroup(List({a, b}), -1), 0);
    }
    ASSERT_EQ(f.Commit(true), 0);
    EXPECT_EQ(Profile("*GROUPMAP", "MAP00010"), "*---------");
    EXPECT_EQ(Profile("*GROUPMAP", "COUNT"), "2");
    EXPECT_EQ(f.NextUsedGroup(5), 5);

    // Reduced to one member the group disappears.
    ASSERT_EQ(f.RemoveFile("A.JPG"), 0);
    ASSERT_EQ(f.Commit(true), 0);
    EXPECT_EQ(Profile("*GROUP00000", "N_FILES"), "");
    EXPECT_EQ(Profile("*GROUPMAP", "MAP00000"), "-*********");
    EXPECT_EQ(Profile("B.JPG", "GROUP"), "-1");
    EXPECT_EQ(Profile("A.JPG", "FLAG"), "");
    EXPECT_EQ(f.AllocateGroup(), 0);  // the freed number is taken first
    ASSERT_EQ(f.Commit(false), 0);

    // Dissolving a group removes its members one by one.
    ASSERT_EQ(f.DissolveGroup(3), 0);
    ASSERT_EQ(f.Commit(true), 0);
    EXPECT_EQ(Profile("*GROUP00003", "N_FILES"), "");
    EXPECT_EQ(Profile("*GROUPMAP", "MAP00000"), "-**-******");
    EXPECT_EQ(f.Close(), 0);
}

TEST_F(GroupFileTest, NamesComeBackWhole)
{
    // ';', '=', brackets and a Shift-JIS character whose trail byte is '\'.
    const std::vector<std::string> names = {"a;b.JPG", "c=d.JPG", "[e].JPG", "\x95\x5C.JPG", "f]g[.JPG"};
    OvkNGroupFile f;
    ASSERT_EQ(f.Open(folder.Path().c_str(), 0), 0);
    CStringArray list;
    for (const std::string& n : names)
        list.Add(n.c_str());
    ASSERT_EQ(f.MakeGroup(list, -1), 0);
    ASSERT_EQ(f.Close(), 0);
    OvkNGroupFile g;
    ASSERT_EQ(g.Open(folder.Path().c_str(), 0), 0);
    CStringArray back;
    ASSERT_EQ(g.GetGroupList(0, back), 0);
    ASSERT_EQ(back.GetSize(), static_cast<INT_PTR>(names.size()));
    for (const std::string& n : names) {
        bool found = false;
        for (INT_PTR i = 0; i < back.GetSize(); ++i)
            found = found || n == static_cast<const char*>(back[i]);
        EXPECT_TRUE(found) << n;
        std::unique_ptr<OvkNGroupEntry> e(g.GetEntry(n.c_str(), true));
        EXPECT_EQ(e->group, 0) << n;
    }
}

TEST_F(GroupFileTest, CleaningDropsOnlyPicturesThatAreGone)
{
    Touch("a.jpg");
    Touch("b.jpg.$ovks1");  // only its scrambled copy is left
    {
        OvkNGroupFile f;
        ASSERT_EQ(f.Open(folder.Path().c_str(), 0), 0);
        ASSERT_EQ(f.MakeGroup(List({"a.jpg", "b.jpg", "c.jpg"}), -1), 0);
        ASSERT_EQ(f.SetFolderRepresentative("c.jpg"), 0);
        ASSERT_EQ(f.Close(), 0);
    }
    EXPECT_EQ(OvkNCleanGroupFile(folder.Path().c_str()), 1);
    EXPECT_EQ(Profile("c.jpg", "FLAG"), "");
    EXPECT_EQ(Profile("*GROUP00000", "N_FILES"), "2");
    EXPECT_EQ(Profile("*GLOBAL", "*Representative"), "B.JPG");  // the greatest name left
    EXPECT_EQ(OvkNCleanGroupFile(folder.File("missing").c_str()), -1);
    EXPECT_EQ(OvkNCleanGroupFile(""), -1);

    // The switch turns everything off.
    OvkNGroupFileDisabled = 1;
    const std::string before = ReadText(Data());
    EXPECT_EQ(OvkNCleanGroupFile(folder.Path().c_str()), -1);
    EXPECT_EQ(OvkNRemoveFromGroupFiles(List({folder.File("a.jpg").c_str()})), -1);
    OvkNGroupFile f;
    ASSERT_EQ(f.Open(folder.Path().c_str(), 0), 0);
    EXPECT_EQ(f.BeginWrite(), -10000);
    EXPECT_EQ(ReadText(Data()), before);
    OvkNGroupFileDisabled = 0;

    // Forgetting deleted pictures.
    EXPECT_EQ(OvkNRemoveFromGroupFiles(List({folder.File("a.jpg").c_str()})), 0);
    EXPECT_EQ(Profile("a.jpg", "GROUP"), "");
    EXPECT_EQ(OvkNRemoveFromGroupFiles(List({})), 0);
}

// Which members survive cleaning: a member exists when an entry of the
// folder has its name (in any case) or is its scrambled copy (its name, a dot,
// then an extension beginning "$ovk").
TEST_F(GroupFileTest, CleaningJudgesEachMemberByTheFolderEntries)
{
    for (const char* file : {"Mixed.JPG", "kept.jpg.$OVKS1", "a.jpg", "b.jpg.bak.$ovks1", "c.jpg.$ovk", "d.jpg.ovk",
                             "[x];y=z.jpg", "e.jpg$ovks1"})
        Touch(file);
    ASSERT_TRUE(CreateDirectoryA(folder.File("dir.jpg").c_str(), nullptr));
    struct Case {
        const char* member;
        bool kept;
    } cases[] = {
        {"mixed.jpg", true},    // another case
        {"kept.jpg", true},     // its scrambled copy, the extension in capitals
        {"a.jpg", true},        // the name itself
        {"a.jp", false},        // only the start of an entry's name
        {"a.jpg.x", false},     // longer than any entry's name
        {"b.jpg", false},       // a copy whose last dot is not right after the name
        {"c.jpg", true},        // "$ovk" alone
        {"d.jpg", false},       // no "$ovk"
        {"[x];y=z.jpg", true},  // brackets, ';' and '='
        {"e.jpg", false},       // no dot before "$ovk"
        {"dir.jpg", true},      // a folder of that name
        {"?.jpg", false},       // a wildcard stands for itself
        {"MIXED.JPG.", false},  // a dot more
    };
    {
        OvkNGroupFile f;
        ASSERT_EQ(f.Open(folder.Path().c_str(), 0), 0);
        CStringArray names;
        for (const Case& c : cases)
            names.Add(c.member);
        ASSERT_EQ(f.MakeGroup(names, -1), 0);
        ASSERT_EQ(f.Close(), 0);
    }
    EXPECT_EQ(OvkNCleanGroupFile(folder.Path().c_str()), 1);
    OvkNGroupFile f;
    ASSERT_EQ(f.Open(folder.Path().c_str(), 0), 0);
    CStringArray left;
    ASSERT_EQ(f.ReadGroupList(0, left), 0);
    for (const Case& c : cases) {
        bool found = false;
        for (INT_PTR i = 0; i < left.GetSize(); ++i)
            found = found || OvkZMbcs::CompareNoCase(left[i], c.member) == 0;
        EXPECT_EQ(found, c.kept) << c.member;
    }
}

TEST_F(GroupFileTest, ADataFolderThatIsAFile)
{
    Touch("$ovkfldr.fld");
    OvkNGroupFile f;
    EXPECT_EQ(f.Open(folder.Path().c_str(), 0), -2);
    OvkNGroupFile g;
    corvane_test::TempFolder other;
    ASSERT_EQ(g.Open(other.Path().c_str(), 0), 0);
    ASSERT_TRUE(corvane_test::WriteWholeFile(other.File("$ovkfldr.fld"), "x", 1));
    EXPECT_EQ(g.BeginWrite(), -4);
}

TEST_F(GroupFileTest, ACommitThatChangedNothingMovesTheTimeOn)
{
    OvkNGroupFile f;
    ASSERT_EQ(f.Open(folder.Path().c_str(), 0), 0);
    ASSERT_EQ(f.SetFolderRepresentative("a.jpg"), 0);
    ASSERT_EQ(f.Commit(true), 0);
    OvkZFileTime t1, t2;
    ASSERT_EQ(t1.GetFromFile(Data().c_str()), 0);
    ASSERT_EQ(f.BeginWrite(), 0);
    ASSERT_EQ(f.Commit(true), 0);
    ASSERT_EQ(t2.GetFromFile(Data().c_str()), 0);
    EXPECT_EQ(t2.Get(), t1.Get() + 2);
}

TEST_F(GroupFileTest, LyingCountsAndDamagedFiles)
{
    CreateDirectoryA(folder.File("$ovkfldr.fld").c_str(), nullptr);
    const std::string text = "[*GROUP00000]\r\nN_FILES=2147483647\r\nFILE00000=a.jpg\r\nFILE00001=b.jpg\r\n"
                             "[*GROUPMAP]\r\nCOUNT=2147483647\r\nMAP00000=*\r\n[*NOGROUP]\r\nN_FILES=-1\r\n";
    ASSERT_TRUE(corvane_test::WriteWholeFile(Data(), text.data(), text.size()));
    OvkNGroupFile f;
    ASSERT_EQ(f.Open(folder.Path().c_str(), 0), 0);
    CStringArray list;
    ASSERT_EQ(f.ReadGroupList(0, list), 0);
    EXPECT_EQ(list.GetSize(), 2);
    ASSERT_EQ(f.ReadGroupList(-1, list), 0);
    EXPECT_EQ(list.GetSize(), 0);
    EXPECT_EQ(f.NextUsedGroup(1), -1);
    EXPECT_EQ(f.AllocateGroup(), 1);  // a short line's missing places are free
    ASSERT_EQ(f.Commit(false), 0);

    // Mutations of a good file: every read answers, none crashes.
    const std::vector<uint8_t> good(text.begin(), text.end());
    for (const auto& bad : corvane_test::MakeMutationCorpus(good, 20, 40, 20261213u)) {
        ASSERT_TRUE(corvane_test::WriteWholeFile(Data(), bad));
        OvkNGroupFile g;
        ASSERT_EQ(g.Open(folder.Path().c_str(), 0), 0);
        CStringArray l, files;
        (void)g.ReadGroupList(0, l);
        (void)g.ListFiles(files);
        (void)g.NextUsedGroup(0);
        EXPECT_LE(l.GetSize(), 2);
    }
}

TEST_F(GroupFileTest, GroupByShootingTime)
{
    if (!corvane_test::HostToolAvailable("exiftool") || !corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "exiftool or ImageMagick missing";
    const char* times[] = {"2024:05:01 10:00:00", "2024:05:01 10:00:50", "2024:05:01 10:02:00"};
    for (int i = 0; i < 3; ++i) {
        const std::string path = folder.File("p" + std::to_string(i) + ".jpg");
        const std::string unix = corvane_test::UnixPath(path);
        ASSERT_EQ(corvane_test::RunHostCommand("convert -size 8x8 xc:gray '" + unix + "'"), 0);
        ASSERT_EQ(corvane_test::RunHostCommand("exiftool -q -overwrite_original '-DateTimeOriginal=" +
                                               std::string(times[i]) + "' '" + unix + "'"),
                  0);
    }
    EXPECT_EQ(OvkNGroupByTime(List({"P2.JPG", "p1.jpg", "p0.jpg"}), folder.Path().c_str(), 60, nullptr), 0);
    EXPECT_EQ(Profile("*GROUP00000", "N_FILES"), "2");
    EXPECT_EQ(Profile("*GROUP00000", "FILE00000"), "p0.jpg");
    EXPECT_EQ(Profile("*GROUP00000", "FILE00001"), "p1.jpg");
    EXPECT_EQ(Profile("p2.jpg", "GROUP"), "");
}

TEST_F(GroupFileTest, StateTable)
{
    OvkNGroupFile f;
    EXPECT_EQ(f.GetState(0), 0);
    CreateDirectoryA(folder.File("$ovkfldr.fld").c_str(), nullptr);
    ASSERT_EQ(f.Open(folder.Path().c_str(), 7), 0);
    EXPECT_EQ(f.GetState(3), 7);
    f.SetState(3, 1);
    f.SetState(-1, 9);
    EXPECT_EQ(f.GetState(2), 7);
    EXPECT_EQ(f.GetState(3), 1);
    ASSERT_EQ(f.Open(folder.Path().c_str(), 5), 0);  // the same path: only the default changes
    EXPECT_EQ(f.GetState(3), 1);
    EXPECT_EQ(f.GetState(9), 5);
}

}  // namespace ovkn_group_file_test
}  // namespace
