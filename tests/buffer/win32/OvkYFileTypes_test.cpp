/*
 * Checks lookups of file type names and icons in the registry, and a table of named extensions
 * that is built once. The test fills a class root of its own, redirects HKEY_CLASSES_ROOT to it
 * and only then calls the lookups, so the results do not depend on the types registered on the
 * machine. A lookup goes from the default value of the extension key to the class key of that
 * name, and from there to the type name or the DefaultIcon subkey. GetTypeName sees later registry
 * changes, while FindTypeName answers from the table as first built.
 */
#include "OvkYFileTypes.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

namespace {
namespace ovky_file_types_test {

// A class root of the test's own under HKEY_CURRENT_USER, put in place of
// HKEY_CLASSES_ROOT for this process while the object lives, and deleted
// with its keys afterwards.
class OwnClassRoot {
public:
    OwnClassRoot()
    {
        char name[64];
        snprintf(name, sizeof name, "Software\\CorvaneTest\\Classes%lu", GetCurrentProcessId());
        m_path = name;
        RegCreateKeyExA(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_root, nullptr);
    }
    ~OwnClassRoot()
    {
        // A null key ends the redirect, which has to happen while the replacement root still
        // exists. The handle is closed before the tree is deleted, because a key with an open
        // handle is only marked for deletion.
        RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
        RegCloseKey(m_root);
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\CorvaneTest");
    }
    // A missing root key and a failed redirect both give false, so the test stops at its
    // ASSERT_TRUE and does not read the real classes of the machine.
    bool Install() { return m_root && RegOverridePredefKey(HKEY_CLASSES_ROOT, m_root) == ERROR_SUCCESS; }
    // Creates key (and its parents) with a default value, or none when value is null.
    void Set(const char* key, const char* value, DWORD type = REG_SZ)
    {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExA(m_root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
        // The size given to the registry counts the terminating null, hence strlen + 1. An empty
        // string is still a value, unlike a null pointer, which leaves the key without one.
        if (value)
            RegSetValueExA(k, nullptr, 0, type, reinterpret_cast<const BYTE*>(value),
                           static_cast<DWORD>(strlen(value) + 1));
        RegCloseKey(k);
    }

private:
    std::string m_path;
    HKEY m_root = nullptr;
};

// Expected paths go through the same system expansion, so the test does not assume where Windows
// is installed.
std::string Expanded(const char* text)
{
    char buf[512];
    ExpandEnvironmentStringsA(text, buf, sizeof buf);
    return buf;
}

}  // namespace ovky_file_types_test
}  // namespace

TEST(OvkYFileTypes, NamesIconsAndTheExtensionTable)
{
    using namespace ovky_file_types_test;
    // Set writes through m_root and not through HKEY_CLASSES_ROOT, so it works both before and
    // after Install.
    OwnClassRoot classes;
    classes.Set(".ctv", "Corvane.TestPicture");
    classes.Set("Corvane.TestPicture", "Corvane test picture");
    classes.Set("Corvane.TestPicture\\DefaultIcon", "%SystemRoot%\\system32\\shell32.dll,-3", REG_EXPAND_SZ);
    classes.Set(".JPGX", "Corvane.TestPicture");  // listed in lower case
    classes.Set(".novalue", nullptr);             // no default value
    classes.Set(".nokey", "Corvane.Missing");     // class key missing
    classes.Set(".emptyname", "Corvane.Unnamed");
    classes.Set("Corvane.Unnamed", "");  // class without a name
    classes.Set(".plainicon", "Corvane.Plain");
    classes.Set("Corvane.Plain", "Plain picture");
    classes.Set("Corvane.Plain\\DefaultIcon", "C:\\icons\\plain.ico");
    classes.Set(".long", "Corvane.Long");
    classes.Set("Corvane.Long", std::string(300, 'x').c_str());  // longer than 255 bytes
    classes.Set("NotAnExtension", "Something");
    ASSERT_TRUE(classes.Install());

    EXPECT_STREQ(OvkYFileTypes::GetTypeName(".ctv"), "Corvane test picture");
    EXPECT_STREQ(OvkYFileTypes::GetTypeName(".novalue"), "");
    EXPECT_STREQ(OvkYFileTypes::GetTypeName(".nokey"), "");
    EXPECT_STREQ(OvkYFileTypes::GetTypeName(".emptyname"), "");
    EXPECT_STREQ(OvkYFileTypes::GetTypeName(".long"), "");
    EXPECT_STREQ(OvkYFileTypes::GetTypeName(".absent"), "");
    EXPECT_STREQ(OvkYFileTypes::GetTypeName(nullptr), "");

    // 99 is a marker: if it is still there after a call, the index was not written.
    int index = 99;
    // The value is split at its comma: the part before it is expanded and returned, and "-3" goes
    // to the index with its sign.
    CString icon = OvkYFileTypes::GetTypeIcon(".ctv", &index);
    EXPECT_EQ(std::string(icon), Expanded("%SystemRoot%\\system32\\shell32.dll"));
    EXPECT_EQ(std::string(icon).find('%'), std::string::npos);
    EXPECT_EQ(index, -3);
    index = 99;
    EXPECT_STREQ(OvkYFileTypes::GetDefaultIcon("Corvane.Plain", &index), "C:\\icons\\plain.ico");
    EXPECT_EQ(index, 99);  // no comma: the index is left alone
    EXPECT_STREQ(OvkYFileTypes::GetTypeIcon(".ctv", nullptr), icon);
    EXPECT_STREQ(OvkYFileTypes::GetTypeIcon(".novalue", &index), "");
    EXPECT_STREQ(OvkYFileTypes::GetDefaultIcon("Corvane.Missing", &index), "");

    CString name;
    // The table is reached through static calls, so this holds only while no earlier test in the
    // same process has called BuildList.
    EXPECT_EQ(OvkYFileTypes::FindTypeName(".ctv", &name), 0);  // not built yet
    OvkYFileTypes::BuildList();
    // Seven keys with a leading dot were written. The four without a usable type name drop out,
    // and NotAnExtension is not counted either.
    EXPECT_EQ(OvkYFileTypes::GetListedCount(), 3);  // .ctv, .jpgx, .plainicon
    EXPECT_EQ(OvkYFileTypes::FindTypeName(".ctv", &name), 1);
    EXPECT_STREQ(name, "Corvane test picture");
    EXPECT_EQ(OvkYFileTypes::FindTypeName(".jpgx", &name), 1);
    // Listed extensions are in lower case and the search is case-sensitive, so a caller has to
    // lower the text first.
    EXPECT_EQ(OvkYFileTypes::FindTypeName(".JPGX", &name), 0);
    EXPECT_EQ(OvkYFileTypes::FindTypeName(".plainicon", &name), 1);
    EXPECT_STREQ(name, "Plain picture");
    for (const char* absent : {".novalue", ".nokey", ".emptyname", ".long", ".a", ".zzz", ""})
        EXPECT_EQ(OvkYFileTypes::FindTypeName(absent, &name), 0) << absent;
    EXPECT_EQ(OvkYFileTypes::FindTypeName(".ctv", nullptr), 0);

    // Built once: a type registered later is read on demand but not listed.
    classes.Set(".later", "Corvane.Plain");
    OvkYFileTypes::BuildList();
    EXPECT_EQ(OvkYFileTypes::GetListedCount(), 3);
    EXPECT_EQ(OvkYFileTypes::FindTypeName(".later", &name), 0);
    EXPECT_STREQ(OvkYFileTypes::GetTypeName(".later"), "Plain picture");
}

TEST(OvkYFileTypes, ExtensionOrderIsByUnsignedBytes)
{
    // The result is exactly -1, 0 or 1. A text that is the beginning of the other sorts first, and
    // case counts: 'j' is 0x6A and 'J' is 0x4A, so ".jpg" comes after ".JPG".
    EXPECT_EQ(OvkYFileTypes::CompareExtensions(".jpg", ".jpg"), 0);
    EXPECT_EQ(OvkYFileTypes::CompareExtensions(".jp", ".jpg"), -1);
    EXPECT_EQ(OvkYFileTypes::CompareExtensions(".jpg", ".JPG"), 1);
    // Read as a signed char, 0x81 would be -127 and sort below 'z', which is 122.
    EXPECT_EQ(OvkYFileTypes::CompareExtensions(".\x81", ".z"), 1);  // 0x81 above 'z'
    EXPECT_EQ(OvkYFileTypes::CompareExtensions("", ".a"), -1);
}
