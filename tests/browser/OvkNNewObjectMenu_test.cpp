/*
 * Drives the menu for new objects from its registry sources to the files it makes. A registry
 * fixture writes document types under HKEY_CLASSES_ROOT, the builder turns their ShellNew keys
 * into items, and CreateNewObject makes the folder or file that belongs to an id. The types must
 * be registered before the menu is built, and the fixture has to outlive the tests' use of them,
 * since its destructor takes them out again. With an owner window the items are owner-drawn and
 * have records, whose labels go into the new names; without one they are plain strings. The last
 * test checks how a command line receives the new path.
 */
#include "OvkNMenu.h"

#include "OvkNShellItem.h"

#include <shlobj.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {
namespace ovkn_new_object_menu_test {

// Texts in the system code page.
const char kNewFolder[] = "\x90V\x82\xb5\x82\xa2\xcc\xab\xd9\xc0\xde";  // 新しいﾌｫﾙﾀﾞ
const char kNewFile[] = "\x90V\x8bK";                                   // 新規
const char kShortcutLabel[] = "\xbc\xae\xb0\xc4\xb6\xaf\xc4(&S)";       // ｼｮｰﾄｶｯﾄ(&S)
const char kKatakanaFolder[] = "\x83t\x83H\x83\x8b\x83_";               // フォルダ

// Registry fixtures under HKEY_CLASSES_ROOT: every key this object creates
// is removed again, and values it sets on existing keys are deleted.
class ClassesFixture {
public:
    // Values go first, while their keys still exist. Keys follow in reverse order of creation, so
    // a subkey goes before the parent made ahead of it.
    ~ClassesFixture()
    {
        for (auto it = m_values.rbegin(); it != m_values.rend(); ++it) {
            HKEY key = nullptr;
            if (RegOpenKeyExA(HKEY_CLASSES_ROOT, it->first.c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
                // An empty name stands for the key's default value, which the registry call takes
                // as null.
                RegDeleteValueA(key, it->second.empty() ? nullptr : it->second.c_str());
                RegCloseKey(key);
            }
        }
        for (auto it = m_keys.rbegin(); it != m_keys.rend(); ++it)
            RegDeleteTreeA(HKEY_CLASSES_ROOT, it->c_str());
    }
    // Creates the key (and remembers it when new) and sets a value; a null
    // data leaves the key without values.
    bool Set(const std::string& path, const char* name, DWORD type, const void* data, DWORD size)
    {
        // Each missing level is remembered so that it goes again.
        std::string sofar;
        size_t from = 0;
        // Walks the path level by level: ".ovktb\OvkTest.B\ShellNew" opens or creates ".ovktb",
        // then ".ovktb\OvkTest.B", then the whole. At the last level find gives npos, and substr
        // then returns the full path.
        while (true) {
            size_t slash = path.find('\\', from);
            sofar = path.substr(0, slash);
            HKEY key = nullptr;
            DWORD disposition = 0;
            if (RegCreateKeyExA(HKEY_CLASSES_ROOT, sofar.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                &disposition) != ERROR_SUCCESS)
                return false;
            RegCloseKey(key);
            // Only keys that this call created are remembered; one that was there before stays
            // when the fixture goes.
            if (disposition == REG_CREATED_NEW_KEY)
                m_keys.push_back(sofar);
            if (slash == std::string::npos)
                break;
            from = slash + 1;
        }
        if (data == nullptr)
            return true;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            return false;
        LONG r = RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
        m_values.emplace_back(path, name != nullptr ? name : "");
        return r == ERROR_SUCCESS;
    }
    bool Text(const std::string& path, const char* name, const std::string& text)
    {
        // The size counts the terminating zero, as REG_SZ expects, so an empty text is stored as
        // one byte.
        return Set(path, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
    }
    bool Exists(const std::string& path) const
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

private:
    std::vector<std::string> m_keys;
    std::vector<std::pair<std::string, std::string>> m_values;
};

// Gives each test OLE, a hidden owner window, and helpers to register types and to find items by
// label.
class NewObjectMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        OvkNSetShellErrorReporting(FALSE);
        m_hwnd = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr, nullptr,
                                 nullptr);
        ASSERT_NE(m_hwnd, nullptr);
        // A temporary MFC wrapper that is not deleted here; passing it to the builder is what
        // makes the items owner-drawn.
        m_owner = CWnd::FromHandle(m_hwnd);
    }
    void TearDown() override
    {
        DestroyWindow(m_hwnd);
        OleUninitialize();
    }
    // The type fixtures shared by the tests.
    void AddTypes(ClassesFixture* reg, const std::string& marker)
    {
        // The extension's default value names the class, and the class's default value is the
        // description that becomes the item's label.
        ASSERT_TRUE(reg->Text(".ovkta", nullptr, "OvkTest.A"));
        ASSERT_TRUE(reg->Text("OvkTest.A", nullptr, "OvkTest A Document"));
        // Zero bytes in the middle and at the end show whether the data is written by its length
        // and not as a string.
        const BYTE data[] = {0x01, 0x00, 0xFF, 'x', 0x00};
        ASSERT_TRUE(reg->Set(".ovkta\\ShellNew", "Data", REG_BINARY, data, sizeof(data)));
        // The class's ShellNew without values hides the extension's own.
        ASSERT_TRUE(reg->Text(".ovktb", nullptr, "OvkTest.B"));
        ASSERT_TRUE(reg->Text("OvkTest.B", nullptr, "OvkTest B Document"));
        // Null data creates the key alone, without values.
        ASSERT_TRUE(reg->Set(".ovktb\\OvkTest.B\\ShellNew", nullptr, REG_SZ, nullptr, 0));
        ASSERT_TRUE(reg->Text(".ovktb\\ShellNew", "NullFile", ""));
        ASSERT_TRUE(reg->Text(".ovktc", nullptr, "OvkTest.C"));
        ASSERT_TRUE(reg->Text("OvkTest.C", nullptr, "OvkTest C Document"));
        // The command writes its argument to the marker file, where the test can read what it was
        // given.
        ASSERT_TRUE(reg->Text(".ovktc\\ShellNew", "Command", "cmd /c echo %1> \"" + marker + "\""));
        ASSERT_TRUE(reg->Text(".ovktd", nullptr, "OvkTest.D"));
        ASSERT_TRUE(reg->Text("OvkTest.D", nullptr, "OvkTest D Document"));
        // The type has a ShellNew value and so gets an item, but its template cannot be found when
        // the item is used.
        ASSERT_TRUE(reg->Text(".ovktd\\ShellNew", "FileName", "ovk-no-such-template.bin"));
        ASSERT_TRUE(reg->Text(".ovkte", nullptr, "OvkTest.E"));
        ASSERT_TRUE(reg->Text("OvkTest.E", nullptr, "OvkTest E Document"));
        // Inserts 3 and 9 are not filled with the path, so this command never learns which file to
        // make.
        ASSERT_TRUE(reg->Text(".ovkte\\ShellNew", "Command", "cmd /c echo %3 %9> \"" + marker + "\""));
        ASSERT_TRUE(reg->Text(".ovktn", nullptr, "OvkTest.N"));  // a class without description
        ASSERT_TRUE(reg->Text(".ovktn\\ShellNew", "NullFile", ""));
        ASSERT_TRUE(reg->Text(".lnk\\ShellNew", "NullFile", ""));
        // The fixture deletes the values it set, even on keys it did not create, so an existing
        // registration is left alone.
        if (!reg->Exists(".bfc")) {
            ASSERT_TRUE(reg->Text(".bfc", nullptr, "OvkTest.Bfc"));
            ASSERT_TRUE(reg->Text("OvkTest.Bfc", nullptr, "OvkTest Briefcase"));
            ASSERT_TRUE(reg->Text(".bfc\\ShellNew", "NullFile", ""));
        }
    }
    // The id of the item labelled so: by its text, or by its record in an
    // owner-drawn menu.
    UINT IdOf(OvkNNewObjectMenu* menu, const char* label)
    {
        // An owner-drawn item has its label in the record, a plain one in the menu text, so both
        // are compared. The buffer is cleared for each item so that no earlier text can match. The
        // result 0 means not found.
        for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
            char text[256] = {};
            menu->GetMenuString(i, text, sizeof(text), MF_BYPOSITION);
            const OvkNMenuItem* record = menu->FindItem(menu->GetMenuItemID(i));
            if (std::string(text) == label || (record != nullptr && std::string(record->label) == label))
                return menu->GetMenuItemID(i);
        }
        return 0;
    }
    HWND m_hwnd = nullptr;
    CWnd* m_owner = nullptr;
};

// Checks the order of the items, their ids and keys, and which registered types are left out.
TEST_F(NewObjectMenuTest, ItemsFromTheRegistry)
{
    corvane_test::TempFolder folder;
    ClassesFixture reg;
    AddTypes(&reg, folder.File("marker.txt"));
    int count = 0;
    // 500 is the id of the first item, and the null owner gives string items.
    OvkNNewObjectMenu* menu = OvkNCreateNewObjectMenu(500, &count, FALSE, nullptr);
    ASSERT_NE(menu, nullptr);
    const int n = menu->GetMenuItemCount();
    ASSERT_GE(n, 3);
    char text[256] = {};
    menu->GetMenuString(0, text, sizeof(text), MF_BYPOSITION);
    EXPECT_STREQ(text, "\xcc\xab\xd9\xc0\xde(&F)");
    EXPECT_EQ(menu->GetMenuItemID(0), 500u);
    menu->GetMenuString(1, text, sizeof(text), MF_BYPOSITION);
    EXPECT_STREQ(text, kShortcutLabel);  // directly below the folder item
    EXPECT_STREQ(menu->GetItemKey(menu->GetMenuItemID(1)), ".lnk\\ShellNew");
    EXPECT_TRUE(menu->GetMenuState(2, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(count, n - 1);  // every item but the separator has an id
    // The folder item has an id but no registry key, so there is one key fewer than ids; asking
    // for the key of 500 gives an empty string.
    EXPECT_EQ(menu->ids.GetSize(), count - 1);

    const UINT a = IdOf(menu, "OvkTest A Document");
    ASSERT_NE(a, 0u);
    EXPECT_STREQ(menu->GetItemKey(a), ".ovkta\\ShellNew");
    // The class's own ShellNew key under the extension is looked at first. It holds no value, so
    // the type is left out although ".ovktb\ShellNew" has one.
    EXPECT_EQ(IdOf(menu, "OvkTest B Document"), 0u);
    EXPECT_NE(IdOf(menu, "OvkTest C Document"), 0u);
    // Left out even though its ShellNew key has a usable value.
    EXPECT_EQ(IdOf(menu, "OvkTest Briefcase"), 0u);
    for (int i = 0; i < n; ++i) {
        menu->GetMenuString(i, text, sizeof(text), MF_BYPOSITION);
        // A class without a description gets no item, and its class name does not serve as a label
        // instead.
        EXPECT_EQ(std::string(text).find("OvkTest.N"), std::string::npos);
    }
    EXPECT_STREQ(menu->GetItemKey(500), "");
    EXPECT_STREQ(menu->GetItemKey(9999), "");
    EXPECT_TRUE(OvkNHasShellNewValue(".ovkta\\ShellNew"));
    EXPECT_FALSE(OvkNHasShellNewValue(".ovktb\\OvkTest.B\\ShellNew"));
    CString key;
    EXPECT_FALSE(OvkNHasShellNew(".ovktb", &key));
    EXPECT_TRUE(OvkNHasShellNew(".ovkta", &key));
    EXPECT_STREQ(key, ".ovkta\\ShellNew");
    delete menu;

    // TRUE asks for the folder item alone.
    menu = OvkNCreateNewObjectMenu(700, &count, TRUE, nullptr);
    EXPECT_EQ(menu->GetMenuItemCount(), 1);
    EXPECT_EQ(count, 1);
    delete menu;
}

// With an owner, the menu gets a message window and a record for the items checked here.
TEST_F(NewObjectMenuTest, OwnerDrawnItemsCarryRecords)
{
    corvane_test::TempFolder folder;
    ClassesFixture reg;
    AddTypes(&reg, folder.File("marker.txt"));
    int count = 0;
    OvkNNewObjectMenu* menu = OvkNCreateNewObjectMenu(10, &count, FALSE, m_owner);
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu->msgWnd.GetSafeHwnd(), nullptr);
    EXPECT_TRUE(menu->GetMenuState(0, MF_BYPOSITION) & MF_OWNERDRAW);
    OvkNMenuItem* shortcut = menu->FindItem(menu->GetMenuItemID(1));
    ASSERT_NE(shortcut, nullptr);
    EXPECT_STREQ(shortcut->label, kShortcutLabel);
    EXPECT_TRUE(shortcut->iconFromFile);
    EXPECT_FALSE(shortcut->path.IsEmpty());
    EXPECT_GE(menu->width, 100);
    // Creating by an owner-drawn item takes its label.
    CString made;
    ASSERT_EQ(menu->CreateNewObject(10, folder.Path().c_str(), m_owner, &made), 1);
    // The mnemonic "(&F)" of the label is dropped, and the rest follows the prefix.
    EXPECT_STREQ(made, (folder.Path() + "\\" + kNewFolder).c_str());
    delete menu;
}

// Makes one object for each kind of ShellNew value the fixtures use, then goes through the cases
// in which nothing is made.
TEST_F(NewObjectMenuTest, CreatesFoldersAndFiles)
{
    corvane_test::TempFolder top;
    // The blank in the folder name shows whether the path reaches the command quoted.
    const std::string target = top.File("with blank");
    ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
    const std::string marker = top.File("marker.txt");
    ClassesFixture reg;
    AddTypes(&reg, marker);
    // Owner-drawn, as the grid makes it: the items' records name what they make.
    int count = 0;
    OvkNNewObjectMenu* menu = OvkNCreateNewObjectMenu(100, &count, FALSE, m_owner);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->FindItem(100), nullptr);

    // Folders: the second gets " (2)"; a target with a trailing backslash works alike.
    CString made;
    ASSERT_EQ(menu->CreateNewObject(100, target.c_str(), m_owner, &made), 1);
    EXPECT_STREQ(made, (target + "\\" + kNewFolder).c_str());
    ASSERT_EQ(menu->CreateNewObject(100, (target + "\\").c_str(), m_owner, &made), 1);
    EXPECT_STREQ(made, (target + "\\" + kNewFolder + " (2)").c_str());
    EXPECT_TRUE(GetFileAttributesA(made) & FILE_ATTRIBUTE_DIRECTORY);

    // "Data": the bytes as the registry holds them.
    const UINT a = IdOf(menu, "OvkTest A Document");
    ASSERT_EQ(menu->CreateNewObject(a, target.c_str(), m_owner, &made), 1);
    // The name is the prefix, the item's label and the extension. When it is taken, " (2)" goes
    // before the extension and not after it.
    EXPECT_STREQ(made, (target + "\\" + kNewFile + "OvkTest A Document.ovkta").c_str());
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(corvane_test::ReadWholeFile(made.GetString(), &bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x01, 0x00, 0xFF, 'x', 0x00}));
    ASSERT_EQ(menu->CreateNewObject(a, target.c_str(), m_owner, &made), 1);
    EXPECT_STREQ(made, (target + "\\" + kNewFile + "OvkTest A Document (2).ovkta").c_str());

    // "Command": the command receives the quoted path, blanks kept.
    const UINT c = IdOf(menu, "OvkTest C Document");
    ASSERT_EQ(menu->CreateNewObject(c, target.c_str(), m_owner, &made), 1);
    // The command writes just the marker, so the new file itself comes from CreateNewObject.
    EXPECT_TRUE(corvane_test::PathExists(made.GetString()));
    std::vector<uint8_t> received;
    // The command runs in a process of its own, so its output may come later. The loop waits up to
    // 200 times 25 ms, 5 seconds, for more than 2 bytes, so a bare line end does not count.
    for (int i = 0; i < 200 && !(corvane_test::ReadWholeFile(marker, &received) && received.size() > 2); ++i)
        Sleep(25);
    std::string line(received.begin(), received.end());
    // Strips the line end and blanks that echo leaves behind the path, so that the last character
    // is the closing quote.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    EXPECT_EQ(line.front(), '"');
    EXPECT_EQ(line.back(), '"');
    EXPECT_NE(line.find("with blank\\"), std::string::npos) << line;
    EXPECT_NE(line.find("OvkTest C Document.ovktc"), std::string::npos) << line;

    // Nothing made: a template file that is missing, a command that never
    // receives the path, an unknown id.
    const UINT d = IdOf(menu, "OvkTest D Document");
    ASSERT_NE(d, 0u);
    // made still holds the previous path; emptied first, it shows that a failed call sets no name.
    made.Empty();
    EXPECT_EQ(menu->CreateNewObject(d, target.c_str(), m_owner, &made), 0);
    EXPECT_TRUE(made.IsEmpty());
    EXPECT_FALSE(corvane_test::PathExists(target + "\\" + kNewFile + "OvkTest D Document.ovktd"));
    const UINT e = IdOf(menu, "OvkTest E Document");
    ASSERT_NE(e, 0u);
    EXPECT_EQ(menu->CreateNewObject(e, target.c_str(), m_owner, &made), 0);
    // The failed command leaves no empty file behind under the name it would have had.
    EXPECT_FALSE(corvane_test::PathExists(target + "\\" + kNewFile + "OvkTest E Document.ovkte"));
    EXPECT_EQ(menu->CreateNewObject(9999, target.c_str(), m_owner, &made), 0);
    EXPECT_EQ(menu->CreateNewObject(100, nullptr, m_owner, &made), 0);
    delete menu;
}

// The description of the "Folder" class replaces the built-in label, both in the menu and in the
// name of a new folder.
TEST_F(NewObjectMenuTest, FolderClassNameGivesTheLabelAndTheName)
{
    corvane_test::TempFolder folder;
    ClassesFixture reg;
    ASSERT_TRUE(reg.Text("Folder", nullptr, kKatakanaFolder));
    // The count is optional: null is passed here.
    OvkNNewObjectMenu* plain = OvkNCreateNewObjectMenu(1, nullptr, TRUE, nullptr);
    char text[256] = {};
    plain->GetMenuString(0, text, sizeof(text), MF_BYPOSITION);
    // The builder adds the mnemonic to the class's description.
    EXPECT_STREQ(text, (std::string(kKatakanaFolder) + "(&F)").c_str());
    delete plain;
    // The owner-drawn item's record carries the label into the name.
    OvkNNewObjectMenu* menu = OvkNCreateNewObjectMenu(1, nullptr, TRUE, m_owner);
    ASSERT_NE(menu->FindItem(1), nullptr);
    EXPECT_STREQ(menu->FindItem(1)->label, (std::string(kKatakanaFolder) + "(&F)").c_str());
    CString made;
    ASSERT_EQ(menu->CreateNewObject(1, folder.Path().c_str(), m_owner, &made), 1);
    // The new name takes the class's description without "(&F)", behind the same prefix as before.
    EXPECT_STREQ(made, (folder.Path() + "\\\x90V\x82\xb5\x82\xa2" + kKatakanaFolder).c_str());
    delete menu;
}

TEST_F(NewObjectMenuTest, PlainStringItemsMakeTheirPrefixAlone)
{
    // A menu made without an owner has no item records: the name of what
    // an item makes has an empty label, whatever the item's text.
    corvane_test::TempFolder folder;
    ClassesFixture reg;
    AddTypes(&reg, folder.File("marker.txt"));
    OvkNNewObjectMenu* menu = OvkNCreateNewObjectMenu(100, nullptr, FALSE, nullptr);
    ASSERT_NE(menu, nullptr);
    // IdOf still finds the items, as it compares the menu text as well.
    ASSERT_EQ(menu->FindItem(100), nullptr);
    const UINT a = IdOf(menu, "OvkTest A Document");
    ASSERT_NE(a, 0u);
    const std::string prefix = folder.Path() + "\\";
    struct Case {
        UINT id;
        std::string made;
    };
    // The order matters: the second row of each pair asks for the name the first one has just
    // used. For the file this gives the prefix with " (2)" and then ".ovkta".
    const Case kCases[] = {
        {100, prefix + "\x90V\x82\xb5\x82\xa2"},      // 新しい
        {100, prefix + "\x90V\x82\xb5\x82\xa2 (2)"},  // made unique as any name
        {a, prefix + kNewFile + ".ovkta"},
        {a, prefix + kNewFile + " (2).ovkta"},
    };
    for (const Case& c : kCases) {
        CString made;
        ASSERT_EQ(menu->CreateNewObject(c.id, folder.Path().c_str(), m_owner, &made), 1) << c.made;
        EXPECT_STREQ(made, c.made.c_str());
        EXPECT_TRUE(corvane_test::PathExists(c.made));
    }
    delete menu;
}

// Checks the text given to a command without running it.
TEST(NewCommandFormat, OnlyTheFirstTwoInsertsTakeThePath)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // A bare insert is quoted, while one already in quotes does not get a second pair. In "%%1"
    // the first percent sign stays and the "%1" after it is replaced, and "!s!" after an insert is
    // kept as plain text. A command without inserts comes back unchanged.
    const Case kCases[] = {
        {"app.exe %1", "app.exe \"C:\\a b\\n.x\""},
        {"app.exe \"%1\"", "app.exe \"C:\\a b\\n.x\""},
        {"app.exe %2 /x", "app.exe \"C:\\a b\\n.x\" /x"},
        {"app.exe %3 %9 %%1", "app.exe %3 %9 %\"C:\\a b\\n.x\""},
        {"app.exe", "app.exe"},
        {"%1!s!", "\"C:\\a b\\n.x\"!s!"},
    };
    for (const Case& c : kCases)
        EXPECT_STREQ(OvkNFormatNewCommand(c.in, "C:\\a b\\n.x"), c.out) << c.in;
}

}  // namespace ovkn_new_object_menu_test
}  // namespace
