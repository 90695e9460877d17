/*
 * Checks a keyed byte value: setting it from strings, numbers, raw bytes and time stamps, reading
 * it back through accessors of fixed width, copying it and flattening it to a record. The setters
 * store a key and a byte count, and the getters compare that count with what the caller asks for
 * before they write. Results are 0 or an error code, except that Deserialize returns the bytes it
 * consumed when it succeeds. Each test builds its own values, so the tests share no state and can
 * run in any order.
 */
#include "OvkBGAttr.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <vector>

TEST(OvkBGAttrValue, StringsKeepTheirTerminator)
{
    OvkBGAttrValue v;
    EXPECT_EQ(v.GetKey(), 0u);
    EXPECT_EQ(v.GetLength(), 0);
    ASSERT_EQ(v.SetString("bmp", kOvkBGAttrExtension), 0);
    EXPECT_EQ(v.GetKey(), 0x73000001u);
    ASSERT_EQ(v.GetLength(), 4);
    // Filled with ones so that the zero in the fourth byte can only have come from GetString.
    char text[4] = {1, 1, 1, 1};
    ASSERT_EQ(v.GetString(text), 0);
    EXPECT_EQ(memcmp(text, "bmp", 4), 0);

    // Three bytes would hold the letters but not the terminator, so the read is refused, not cut
    // short.
    char small[3];
    EXPECT_EQ(v.GetString(small, sizeof small), kOvkErrAttrLength);
    char fits[8];
    EXPECT_EQ(v.GetString(fits, sizeof fits), 0);
    EXPECT_STREQ(fits, "bmp");
}

TEST(OvkBGAttrValue, TypedReadsNeverConvert)
{
    struct Case {
        int length;
        int width;
        OvkZResult expected;
    };
    // A value of `length` bytes read through the accessor of `width` bytes.
    const Case kCases[] = {{1, 1, 0},
                           {1, 2, kOvkErrAttrLength},
                           {1, 4, kOvkErrAttrLength},
                           {2, 2, 0},
                           {4, 4, 0},
                           {8, 4, kOvkErrAttrLength},
                           {8, 8, 0},
                           {4, 8, kOvkErrAttrLength},
                           {0, 4, kOvkErrAttrNoBytes}};
    for (const Case& c : kCases) {
        OvkBGAttrValue v;
        const uint8_t bytes[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
        ASSERT_EQ(v.Set(0x73000004, c.length, bytes), 0);
        // The fill pattern shows every byte that a read touches, both on refusal and beyond the
        // width that was asked for.
        uint64_t out = 0xABABABABABABABABull;
        OvkZResult r;
        switch (c.width) {
        case 1:
            r = v.GetUChar(reinterpret_cast<unsigned char*>(&out));
            break;
        case 2:
            r = v.GetUShort(reinterpret_cast<uint16_t*>(&out));
            break;
        case 4:
            r = v.GetULong(reinterpret_cast<uint32_t*>(&out));
            break;
        default:
            r = v.GetUInt64(&out);
            break;
        }
        EXPECT_EQ(r, c.expected) << c.length << " bytes read as " << c.width;
        if (r == 0) {
            // Built over the same fill, so a two-byte read must give 11 22 followed by six
            // untouched AB bytes.
            uint64_t expected = 0xABABABABABABABABull;
            memcpy(&expected, bytes, static_cast<size_t>(c.width));
            EXPECT_EQ(out, expected);
        } else {
            EXPECT_EQ(out, 0xABABABABABABABABull) << "a refused read leaves the destination";
        }
    }
}

TEST(OvkBGAttrValue, SetAndCopy)
{
    OvkBGAttrValue v;
    EXPECT_EQ(v.Set(1, -1, "x"), kOvkErrAttrLength);
    ASSERT_EQ(v.SetLong(-75, kOvkBGAttrJpegQuality), 0);
    OvkBGAttrValue copy(v);
    // Overwrites the source after the copy was made; a shared buffer would make the copy read 90.
    ASSERT_EQ(v.SetLong(90, kOvkBGAttrJpegQuality), 0);
    int32_t q = 0;
    ASSERT_EQ(copy.GetLong(&q), 0);
    EXPECT_EQ(q, -75) << "copies are deep";

    // A length of zero still stores the key but drops the old bytes, even though the pointer is
    // not null.
    ASSERT_EQ(v.Set(7, 0, "anything"), 0);
    EXPECT_EQ(v.GetKey(), 7u);
    EXPECT_EQ(v.Bytes(), nullptr);
    char out[4];
    EXPECT_EQ(v.GetBytes(out), kOvkErrAttrNoBytes);

    // A value set from its own bytes.
    ASSERT_EQ(copy.Set(9, copy.GetLength(), copy.Bytes()), 0);
    // The source pointer was the value's own storage, so Set must not lose the old bytes before it
    // has copied them.
    ASSERT_EQ(copy.GetLong(&q), 0);
    EXPECT_EQ(q, -75);
}

TEST(OvkBGAttrValue, TimeStamps)
{
    struct Case {
        int y, mo, d, h, mi, s, ms;
        OvkZResult expected;
    };
    // Months and days count from 0, so 11 and 30 are accepted while 12 and 31 are refused. Years
    // run from 1 to 4096.
    const Case kCases[] = {
        {2004, 11, 30, 23, 59, 59, 999, 0},           {1, 0, 0, 0, 0, 0, 0, 0},
        {4096, 11, 30, 23, 59, 59, 999, 0},           {2004, 12, 0, 0, 0, 0, 0, kOvkErrAttrTime},
        {2004, 0, 31, 0, 0, 0, 0, kOvkErrAttrTime},   {0, 0, 0, 0, 0, 0, 0, kOvkErrAttrTime},
        {4097, 0, 0, 0, 0, 0, 0, kOvkErrAttrTime},    {2004, 0, 0, 24, 0, 0, 0, kOvkErrAttrTime},
        {2004, 0, 0, 0, 60, 0, 0, kOvkErrAttrTime},   {2004, 0, 0, 0, 0, 60, 0, kOvkErrAttrTime},
        {2004, 0, 0, 0, 0, 0, 1000, kOvkErrAttrTime}, {2004, -1, 0, 0, 0, 0, 0, kOvkErrAttrTime},
    };
    for (const Case& c : kCases) {
        OvkBGAttrValue v;
        EXPECT_EQ(v.SetTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms, 0x73000099), c.expected) << c.y << "-" << c.mo;
        if (c.expected != 0) {
            EXPECT_EQ(v.GetLength(), 0) << "nothing stored";
            continue;
        }
        ASSERT_EQ(v.GetLength(), 8);
        int f[7] = {};
        ASSERT_EQ(v.GetTime(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6]), 0);
        const int expected[7] = {c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(f[i], expected[i]) << "field " << i;
        // Every destination is optional, so a caller can ask for just the fields it needs.
        EXPECT_EQ(v.GetTime(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    }
    // The packing itself: the stored 64-bit number.
    OvkBGAttrValue v;
    // The year is stored less one, which lets 4096 fit in 12 bits. Here year 2 becomes 1, and the
    // fields pack to 73295729670 with the milliseconds in the lowest ten bits.
    ASSERT_EQ(v.SetTime(2, 1, 2, 3, 4, 5, 6, 1), 0);
    uint64_t packed = 0;
    ASSERT_EQ(v.GetUInt64(&packed), 0);
    EXPECT_EQ(packed, (((((((1ull * 16 + 1) * 32 + 2) * 32 + 3) * 64 + 4) * 64 + 5) * 1024) + 6));
    OvkBGAttrValue four;
    ASSERT_EQ(four.SetLong(1, 1), 0);
    int year = 0;
    EXPECT_EQ(four.GetTime(&year, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), kOvkErrAttrLength);
}

TEST(OvkBGAttrValue, SerialisedRecords)
{
    OvkBGAttrValue v;
    ASSERT_EQ(v.SetString("Bitmap Image[*.bmp]", kOvkBGAttrFilterText), 0);
    std::vector<uint8_t> flat(static_cast<size_t>(v.GetSerializedSize()));
    // The text has 19 characters and a terminator, and key and length take four bytes each in
    // front of it.
    ASSERT_EQ(flat.size(), 20u + 8u);
    v.Serialize(flat.data());
    // Key 0x73000003 and length 20, both with the low byte first.
    const uint8_t head[8] = {0x03, 0x00, 0x00, 0x73, 20, 0, 0, 0};
    EXPECT_EQ(memcmp(flat.data(), head, 8), 0);

    OvkBGAttrValue back;
    EXPECT_EQ(back.Deserialize(flat.data(), static_cast<int>(flat.size())), 28);
    EXPECT_EQ(back.GetKey(), kOvkBGAttrFilterText);
    char text[32];
    ASSERT_EQ(back.GetString(text, sizeof text), 0);
    EXPECT_STREQ(text, "Bitmap Image[*.bmp]");

    struct Case {
        int32_t length;
        int available;
        int expected;
    };
    // A stored length that does not fit the bytes at hand is refused, never read.
    const Case kCases[] = {{-1, 64, kOvkErrAttrLength},
                           {21, 28, kOvkErrAttrLength},
                           {0x7FFFFFFF, 28, kOvkErrAttrLength},
                           {20, 27, kOvkErrAttrLength},
                           {20, 4, kOvkErrAttrLength},
                           {0, 8, 8},
                           {20, 28, 28}};
    for (const Case& c : kCases) {
        std::vector<uint8_t> record = flat;
        // Only the length field changes; the payload stays at 20 bytes. With 28 bytes at hand a
        // length of 21 needs 29, and 0x7FFFFFFF plus the 8-byte head would overflow a 32-bit int.
        memcpy(record.data() + 4, &c.length, 4);
        OvkBGAttrValue r;
        // Old content that a refused record must clear, not leave behind.
        ASSERT_EQ(r.SetString("old", 1), 0);
        EXPECT_EQ(r.Deserialize(record.data(), c.available), c.expected) << c.length << "/" << c.available;
        if (c.expected < 0) {
            EXPECT_EQ(r.GetLength(), 0);
            EXPECT_EQ(r.Bytes(), nullptr);
        }
    }
}
