/*
 * Checks the signed and unsigned 64-bit integers, each built from a low and a high 32-bit half,
 * low half first. Most checks look at one half or at the raw bits, so a lost carry, a wrong sign
 * extension or a bad shift across the middle shows up directly. The text test goes through small
 * helpers that turn a value into a std::string.
 */
#include "OvkBInt64.h"

#include <gtest/gtest.h>
#include <string.h>

namespace {
namespace ovkb_int64_test {

std::string Decimal(const OvkBInt64& v)
{
    // The longest result, -9223372036854775808, takes 20 characters plus the terminator.
    char text[32];
    // Started at index 0, the returned end index must equal the text length.
    const int end = v.Decimal(text, 0);
    EXPECT_EQ(static_cast<size_t>(end), strlen(text));
    return text;
}

std::string Decimal(const OvkBUInt64& v)
{
    char text[32];
    v.Decimal(text, 0);
    return text;
}

std::string Hex(const OvkBUInt64& v)
{
    char text[32];
    v.Hex(text, 0);
    return text;
}

}  // namespace ovkb_int64_test
}  // namespace

TEST(OvkBInt64, CarryBorrowAndHalves)
{
    // The low half overflows to 0 and carries 1 into the high half; subtracting 1 borrows it back.
    const OvkBUInt64 a = OvkBUInt64(0xFFFFFFFFu, 0) + 1;
    EXPECT_EQ(a.low, 0u);
    EXPECT_EQ(a.high, 1u);
    const OvkBUInt64 b = a - 1;
    EXPECT_EQ(b.low, 0xFFFFFFFFu);
    EXPECT_EQ(b.high, 0u);
    OvkBUInt64 product;
    // 0x10000 times 0x10000 is 2^32, the smallest product that needs the high half.
    OvkBUInt64(0x10000u, 0).Multiply(OvkBUInt64(0x10000u, 0), &product);
    EXPECT_EQ(product.high, 1u);
    EXPECT_EQ(product.low, 0u);
    // A 32-bit right operand is widened by sign extension.
    const OvkBUInt64 c = OvkBUInt64(5, 0) + (-1);
    EXPECT_EQ(c.low, 4u);
    // With zero extension the sum would be 0x100000004 and this half would be 1.
    EXPECT_EQ(c.high, 0u);
    uint32_t low = 0, high = 0;
    OvkBInt64(-2).Split(&low, &high);
    EXPECT_EQ(low, 0xFFFFFFFEu);
    EXPECT_EQ(high, 0xFFFFFFFFu);
    unsigned char bytes[8];
    // The low half goes first and its lowest byte leads, so the bytes run 1 to 8.
    EXPECT_EQ(OvkBUInt64(0x04030201u, 0x08070605u).CopyOut(bytes), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(bytes[i], i + 1);
    OvkBUInt64 back;
    EXPECT_EQ(back.CopyIn(bytes), 8);
    EXPECT_EQ(back.high, 0x08070605u);
    EXPECT_EQ(OvkBUInt64::ByteSize(), 8);
}

TEST(OvkBInt64, ShiftsDivisionAndComparison)
{
    const OvkBInt64 minusOne(-1);
    EXPECT_EQ((minusOne >> 1).Value(), -1) << "arithmetic";
    const OvkBUInt64 ones(0xFFFFFFFFu, 0xFFFFFFFFu);
    EXPECT_EQ((ones >> 1).high, 0x7FFFFFFFu) << "logical";
    EXPECT_EQ((OvkBUInt64(1) << 63).high, 0x80000000u);
    // Counts past 63 shift every bit out, leaving 0 or, for a negative signed value, -1; a
    // negative count changes nothing.
    EXPECT_EQ((OvkBUInt64(1) << 64).Bits(), 0u);
    EXPECT_EQ((minusOne >> 200).Value(), -1);
    EXPECT_EQ((OvkBUInt64(8) << -3).Bits(), 8u);
    OvkBInt64 shifted;
    OvkBInt64(3).ShiftLeft(32, &shifted);
    EXPECT_EQ(shifted.high, 3u);

    EXPECT_EQ((OvkBInt64(-7) / 2).Value(), -3) << "truncated toward zero";
    EXPECT_EQ((OvkBInt64(-7) % 2).Value(), -1);
    // These are the bits of -7, but read as unsigned the quotient is 0x7FFFFFFFFFFFFFFC.
    EXPECT_EQ((OvkBUInt64(0xFFFFFFF9u, 0xFFFFFFFFu) / 2).high, 0x7FFFFFFFu) << "unsigned";
    EXPECT_EQ((OvkBInt64(9) / 0).Value(), 0) << "division by zero answers 0";
    // Quotient 0 and remainder 9 still satisfy quotient * divisor + remainder == dividend.
    EXPECT_EQ((OvkBInt64(9) % 0).Value(), 9);
    const OvkBInt64 smallest(0, 0x80000000u);
    EXPECT_EQ((smallest / -1).Bits(), smallest.Bits()) << "wraps, no trap";
    EXPECT_EQ((smallest % -1).Value(), 0);

    EXPECT_TRUE(OvkBInt64(-1) < OvkBInt64(1));
    EXPECT_TRUE(OvkBUInt64(-1) > OvkBUInt64(1)) << "the same bits unsigned";
    // The high halves decide, 5 against 4, although the low half on the right is larger.
    EXPECT_TRUE(OvkBInt64(0, 5) > OvkBInt64(0xFFFFFFFFu, 4));
    EXPECT_TRUE(OvkBInt64(3) <= OvkBInt64(3));
    EXPECT_TRUE(OvkBInt64(3) != OvkBInt64(4));
    EXPECT_EQ((OvkBUInt64(0xF0F0u, 1) & OvkBUInt64(0xFF00u, 3)).low, 0xF000u);
    EXPECT_EQ((OvkBUInt64(1, 0) | OvkBUInt64(0, 2)).high, 2u);
    EXPECT_EQ((OvkBUInt64(3, 3) ^ OvkBUInt64(1, 1)).high, 2u);
    EXPECT_EQ(OvkBInt64(0x12345678).ToInt16(), 0x5678);
    // -200 ends in the byte 0x38, which is 56.
    EXPECT_EQ(OvkBInt64(-200).ToInt8(), 56);
    EXPECT_EQ(OvkBInt64(0x7, 0x1).ToInt32(), 7);
}

TEST(OvkBInt64, Text)
{
    using namespace ovkb_int64_test;
    EXPECT_EQ(Decimal(OvkBInt64(-120)), "-120");
    EXPECT_EQ(Decimal(OvkBInt64(0)), "0");
    EXPECT_EQ(Decimal(OvkBInt64(0, 0x80000000u)), "-9223372036854775808");
    EXPECT_EQ(Decimal(OvkBInt64(0xFFFFFFFFu, 0x7FFFFFFFu)), "9223372036854775807");
    EXPECT_EQ(Decimal(OvkBUInt64(0xFFFFFFFFu, 0xFFFFFFFFu)), "18446744073709551615");
    EXPECT_EQ(Hex(OvkBUInt64(255)), "ff");
    EXPECT_EQ(Hex(OvkBUInt64(0)), "0");
    // The low half must keep its leading zeros: 10 followed by 00abcdef.
    EXPECT_EQ(Hex(OvkBUInt64(0xABCDEFu, 0x10u)), "1000abcdef");
    // At a position: the digits follow what is there; the answer is the end.
    char text[32] = "x=";
    EXPECT_EQ(OvkBInt64(-45).Decimal(text, 2), 5);
    EXPECT_STREQ(text, "x=-45");
}
