/*
 * Stores texts, numbers and byte blocks through CBCT_Calc's registry helpers and reads them back,
 * expecting 1 for success and 0 for failure. The fixture deletes a key of its own under
 * HKEY_CURRENT_USER before and after each test, so a test starts without values left by another.
 * Direct Windows calls stand beside the helpers where a test needs the stored type or a value
 * stored in a particular form.
 */
#include "CBCT_Calc.h"

#include <gtest/gtest.h>

#include <string>

namespace {
namespace cbct_calc_registry_test {

class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps two runs at the same time from deleting each other's key.
        key = "Software\\CorvaneTest\\Registry" + std::to_string(GetCurrentProcessId());
        RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
    }
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str()); }
    std::string key;
};

}  // namespace cbct_calc_registry_test
using cbct_calc_registry_test::Registry;
}  // namespace

TEST_F(Registry, TextsReadBackWholeWithOrWithoutTerminator)
{
    ASSERT_EQ(CBCT_Calc::SetRegValue(HKEY_CURRENT_USER, key.c_str(), "Name", "hello"), 1);
    HKEY open = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ | KEY_SET_VALUE, &open), ERROR_SUCCESS);
    // The query's own result is not checked: type stays 0 if it fails, which is not REG_SZ, so the
    // comparison fails instead.
    DWORD type = 0;
    RegQueryValueExW(open, L"Name", nullptr, &type, nullptr, nullptr);
    EXPECT_EQ(type, (DWORD)REG_SZ);
    // A value stored without its terminator (five characters in ten bytes)
    // reads back whole.
    ASSERT_EQ(RegSetValueExW(open, L"Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"bare!"), 10), ERROR_SUCCESS);
    RegCloseKey(open);
    CString bare;
    ASSERT_EQ(CBCT_Calc::GetRegValue(HKEY_CURRENT_USER, key.c_str(), "Bare", bare), 1);
    EXPECT_STREQ(bare, "bare!");

    CString text;
    ASSERT_EQ(CBCT_Calc::GetRegValue(HKEY_CURRENT_USER, key.c_str(), "Name", text), 1);
    EXPECT_STREQ(text, "hello");

    // A value written with its terminator reads the same; an empty one too.
    ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, key.c_str(), "Other", REG_SZ, "with zero", 10), ERROR_SUCCESS);
    // "with zero" has nine characters, so the tenth stored byte is the terminator, which must not
    // become part of the text.
    ASSERT_EQ(CBCT_Calc::GetRegValue(HKEY_CURRENT_USER, key.c_str(), "Other", text), 1);
    EXPECT_STREQ(text, "with zero");
    ASSERT_EQ(CBCT_Calc::SetRegValue(HKEY_CURRENT_USER, key.c_str(), "Empty", ""), 1);
    ASSERT_EQ(CBCT_Calc::GetRegValue(HKEY_CURRENT_USER, key.c_str(), "Empty", text), 1);
    EXPECT_STREQ(text, "");
    // 3000 characters do not fit a small fixed buffer, so a reader that cuts the text is noticed.
    const std::string longText(3000, 'L');
    ASSERT_EQ(CBCT_Calc::SetRegValue(HKEY_CURRENT_USER, key.c_str(), "Long", longText.c_str()), 1);
    ASSERT_EQ(CBCT_Calc::GetRegValue(HKEY_CURRENT_USER, key.c_str(), "Long", text), 1);
    EXPECT_EQ(std::string(text), longText);
}

TEST_F(Registry, NumbersBlocksAndFailures)
{
    // The top bit is set and the four bytes differ, so a changed sign or byte order would show.
    ASSERT_EQ(CBCT_Calc::SetRegValue(HKEY_CURRENT_USER, key.c_str(), "Count", static_cast<DWORD>(0xA1B2C3D4)), 1);
    DWORD value = 0;
    ASSERT_EQ(CBCT_Calc::GetRegValue(HKEY_CURRENT_USER, key.c_str(), "Count", &value), 1);
    EXPECT_EQ(value, 0xA1B2C3D4u);

    // The zero in the middle shows that the block is not handled as text ending there.
    BYTE block[6] = {1, 2, 3, 0, 5, 6};
    ASSERT_EQ(CBCT_Calc::SetRegValue(HKEY_CURRENT_USER, key.c_str(), "Block", block, sizeof(block)), 1);
    BYTE back[16] = {};
    // The size goes both ways: 16 bytes of room on the way in, the 6 stored bytes on the way out.
    DWORD size = sizeof(back);
    ASSERT_EQ(CBCT_Calc::GetRegValue(HKEY_CURRENT_USER, key.c_str(), "Block", back, &size), 1);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(memcmp(back, block, 6), 0);
    size = 2;
    EXPECT_EQ(CBCT_Calc::GetRegValue(HKEY_CURRENT_USER, key.c_str(), "Block", back, &size), 0) << "too small";

    CString text("unchanged");
    EXPECT_EQ(CBCT_Calc::GetRegValue(HKEY_CURRENT_USER, key.c_str(), "Count", text), 0) << "not a text value";
    EXPECT_STREQ(text, "unchanged");
    EXPECT_EQ(CBCT_Calc::GetRegValue(HKEY_CURRENT_USER, key.c_str(), "Block", &value), 0) << "6 bytes do not fit 4";
    EXPECT_EQ(CBCT_Calc::GetRegValue(HKEY_CURRENT_USER, key.c_str(), "Missing", text), 0);
    EXPECT_EQ(CBCT_Calc::GetRegValue(HKEY_CURRENT_USER, (key + "\\none").c_str(), "Count", &value), 0);
    // The cast chooses the number overload. "Count" exists and has the right type, so the null
    // target is what makes this read answer 0.
    EXPECT_EQ(CBCT_Calc::GetRegValue(HKEY_CURRENT_USER, key.c_str(), "Count", static_cast<DWORD*>(nullptr)), 0);
    EXPECT_EQ(CBCT_Calc::SetRegValue(HKEY_CURRENT_USER, key.c_str(), "Null", static_cast<LPCSTR>(nullptr)), 0);
}
