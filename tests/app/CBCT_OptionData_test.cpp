/*
 * Checks the option object's defaults, its reading of version strings from files, and its search
 * for installed editors. The first two tests need only the object and the DLLs lying beside the
 * tests. The editor test works on the real HKEY_CLASSES_ROOT: it writes class, CLSID and server
 * keys through the helpers, runs the detection, then asks which application path the chosen
 * options lead to. Because those keys outlive the process, that test clears them at both its start
 * and its end.
 */
#include "CBCT_OptionData.h"

#include <gtest/gtest.h>

#include <string>

#include "AppTestApp.h"
#include "TestSupport.h"

namespace {
namespace cbct_option_data_test {

// Writes the default (unnamed) value of a key, creating missing parent keys on the way. A failed
// ASSERT here leaves only this helper, so the calling test records the failure and runs on.
void SetClassesValue(const std::string& key, const std::string& value)
{
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr),
              ERROR_SUCCESS)
        << key;
    // REG_SZ data is counted with its terminating zero, hence the + 1.
    RegSetValueExA(opened, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(opened);
}

// Results are ignored, so absent keys do no harm. A class number or CLSID newly used by a test
// must be covered here too, or its keys stay behind.
void RemoveClasses()
{
    for (int n = 1; n <= 10; ++n)
        RegDeleteTreeA(HKEY_CLASSES_ROOT, ("Photoshop.Image." + std::to_string(n)).c_str());
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "CLSID\\{C0A1F5E2-0001-4C0E-9E58-000000000058}");
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "CLSID\\{C0A1F5E2-0002-4C0E-9E58-000000000058}");
}

}  // namespace cbct_option_data_test
}  // namespace

TEST(OptionData, DefaultsGiveSevenColoursAndNineteenBitmapsPerClass)
{
    CBCT_OptionData options;
    options.SetDefault();
    EXPECT_EQ(options.m_nDisplayFileType, 1023);
    EXPECT_EQ(options.m_nRotateDirection, 1);
    EXPECT_STREQ(options.m_strStartupDir, "c:\\");
    for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(options.m_ClassColors[c].GetSize(), 7);
        // As a COLORREF (0x00BBGGRR), 16711680 is 0xFF0000, pure blue.
        EXPECT_EQ(options.m_ClassColors[c][2], 16711680u);
        ASSERT_EQ(options.m_ClassBitmaps[c].GetSize(), 19);
    }
    // The class texts are one character each (their edit fields take two
    // bytes and show no more).
    EXPECT_STREQ(options.m_strClassText[0], "R");
    EXPECT_STREQ(options.m_strClassText[1], "Y");
    EXPECT_STREQ(options.m_strClassText[2], "B");
    EXPECT_FALSE(options.m_strFontName.IsEmpty());
    // Class 2 (B) chooses entry 2 of its list: "A03.bmp" in the program folder.
    EXPECT_STREQ(options.GetClassIconFile(2), (BesideTests("bmp\\A03.bmp")).c_str());
    // Indexes just outside 0 to 2, on either side, give an empty name.
    EXPECT_STREQ(options.GetClassIconFile(3), "");
    EXPECT_STREQ(options.GetClassIconFile(-1), "");
    COLORREF colour = 0;
    EXPECT_TRUE(options.GetClassColor(1, &colour));
    // 65535 is 0x00FFFF, red and green full: yellow, matching the class text "Y".
    EXPECT_EQ(colour, 65535u);
}

TEST(OptionData, VersionStringsAreFoundUnderTheFallbackLanguages)
{
    DWORD translation = 0;
    BYTE* us = CBCT_OptionData::GetVersionBlock(BesideTests("VersionUs.dll").c_str(), &translation);
    ASSERT_NE(us, nullptr);
    // Language in the low word, code page in the high word: 0x04E40409.
    EXPECT_EQ(translation, MAKELONG(0x0409, 1252));
    CString text;
    EXPECT_EQ(CBCT_OptionData::GetVersionString(text, us, translation, "ProductVersion"), 1);
    EXPECT_STREQ(text, "7.0.1");
    // A failed lookup also empties the text, so "7.0.1" from the call before doesn't linger.
    EXPECT_EQ(CBCT_OptionData::GetVersionString(text, us, translation, "NoSuchValue"), 0);
    EXPECT_STREQ(text, "");
    // The block is a new[] array that the caller owns.
    delete[] us;

    BYTE* ja = CBCT_OptionData::GetVersionBlock(BesideTests("VersionJa.dll").c_str(), &translation);
    ASSERT_NE(ja, nullptr);
    EXPECT_EQ(CBCT_OptionData::GetVersionString(text, ja, translation, "ProductVersion"), 1);
    EXPECT_STREQ(text, "8.0 ja");
    delete[] ja;

    EXPECT_EQ(CBCT_OptionData::GetVersionBlock(BesideTests("no-such.dll").c_str(), &translation), nullptr);
    EXPECT_EQ(CBCT_OptionData::GetVersionString(text, nullptr, 0, "ProductVersion"), 0);
}

TEST(OptionData, EachDetectedEditorGetsItsOwnClassesServer)
{
    using namespace cbct_option_data_test;
    // An ASSERT that fails further down skips the closing cleanup, so leftovers of such a run are
    // removed first.
    RemoveClasses();
    CBCT_OptionData options;
    options.SetDefault();
    EXPECT_EQ(options.m_Editors.GetSize(), 0) << "no registration, no editors";
    EXPECT_STREQ(options.GetApplicationPath(), "");

    const std::string us = BesideTests("VersionUs.dll"), ja = BesideTests("VersionJa.dll");
    // The part before the comma names the file whose ProductVersion goes into the editor's name:
    // class 9 becomes "Photoshop 7.0.1".
    SetClassesValue("Photoshop.Image.9\\DefaultIcon", us + ",1");
    SetClassesValue("Photoshop.Image.7\\DefaultIcon", ja + ",0");
    SetClassesValue("Photoshop.Image.5\\DefaultIcon", us);  // no comma: no entry
    // Only the lower-numbered class has a server.
    SetClassesValue("Photoshop.Image.7\\Clsid", "{C0A1F5E2-0002-4C0E-9E58-000000000058}");
    SetClassesValue("CLSID\\{C0A1F5E2-0002-4C0E-9E58-000000000058}\\LocalServer32",
                    "C:\\Program Files\\Adobe\\Photoshop 8\\Photoshop.exe");
    options.DetectPhotoshop();
    ASSERT_EQ(options.m_Editors.GetSize(), 2);
    EXPECT_STREQ(options.m_Editors[0]->m_strName, "Photoshop 7.0.1");
    EXPECT_STREQ(options.m_Editors[0]->m_strPath, "") << "class 9 has no server of its own";
    EXPECT_STREQ(options.m_Editors[1]->m_strName, "Photoshop 8.0 ja");
    EXPECT_STREQ(options.m_Editors[1]->m_strPath, "C:\\Program Files\\Adobe\\Photoshop 8\\Photoshop.exe");

    // A server of another name is no editor.
    SetClassesValue("Photoshop.Image.9\\Clsid", "{C0A1F5E2-0001-4C0E-9E58-000000000058}");
    SetClassesValue("CLSID\\{C0A1F5E2-0001-4C0E-9E58-000000000058}\\LocalServer32", "C:\\Tools\\viewer.exe");
    // Detecting again leaves two entries, not four.
    options.DetectPhotoshop();
    ASSERT_EQ(options.m_Editors.GetSize(), 2);
    EXPECT_STREQ(options.m_Editors[0]->m_strPath, "");

    // The version is an index into m_Editors: 1 picks class 7's server, while 2 and -1 lie outside
    // the list and give no path.
    options.m_nPsVersion = 1;
    EXPECT_STREQ(options.GetApplicationPath(), "C:\\Program Files\\Adobe\\Photoshop 8\\Photoshop.exe");
    options.m_nPsVersion = 2;
    EXPECT_STREQ(options.GetApplicationPath(), "");
    options.m_nPsVersion = -1;
    EXPECT_STREQ(options.GetApplicationPath(), "");
    // With this set to 1 the user's own path is returned, even though m_nPsVersion is still -1.
    options.m_nExtApp = 1;
    options.m_strOtherApp = "C:\\Tools\\editor.exe";
    EXPECT_STREQ(options.GetApplicationPath(), "C:\\Tools\\editor.exe");
    RemoveClasses();
}
