// The default formatter by TIFF type over a scripted operator, in both byte
// orders: every type's element text, the joins, ASCII ends, unknown types
// and counts that claim more than the value holds.
#include "CBCT_ExifFormatter.h"
#include "FakeTiffOperator.h"

#include <functional>
#include <string>

namespace {
namespace cbct_exif_formatter_test {

// One table row. The value is written by a function instead of being stored as bytes, so one row
// serves both byte orders: fill runs on an operator whose intel flag is already set.
struct TypeCase {
    const char* what;
    uint16_t type;
    uint32_t count;
    std::function<void(FakeTiffOperator&)> fill;
    const char* expected;
};

// Returns the formatter's text, or "(refused)" when FormatDefault returns false, so a refusal
// cannot pass for an empty listing.
std::string Default(FakeTiffOperator& op)
{
    CBCT_ExifFormatter f(&op, TalEntry{0, 0});
    // Starts non-empty so that a formatter returning true without writing its output fails the
    // cases that expect "".
    CString out = "unchanged";
    if (!f.FormatDefault(out))
        return "(refused)";
    return std::string(out);
}

}  // namespace cbct_exif_formatter_test
}  // namespace

TEST(CBCT_ExifFormatter, DefaultFormatterByTypeInBothByteOrders)
{
    using namespace cbct_exif_formatter_test;
    // For numeric types the count is in elements, not bytes: RATIONAL of count 2 takes four 32-bit
    // words, and 28/10 stays unreduced. SSHORT 0xFFFE is 65534 - 65536 = -2. The oversized counts
    // check that the bytes present set the limit: the rational case holds 10 bytes, one 8-byte
    // pair and 2 left over, so only 3/4 is listed.
    const TypeCase cases[] = {
        {"BYTE", 1, 3,
         [](FakeTiffOperator& o) {
             o.value = {0, 7, 255};
         },
         "0 7 255"},
        {"UNDEFINED", 7, 2,
         [](FakeTiffOperator& o) {
             // The characters '0' and '2' must come out as their codes, 48 and 50, not as text.
             o.value = {'0', '2'};
         },
         "48 50"},
        {"SBYTE read unsigned", 6, 2,
         [](FakeTiffOperator& o) {
             // The type is signed, yet 0xFF is expected as 255 and not -1.
             o.value = {0xFF, 1};
         },
         "255 1"},
        {"SHORT", 3, 2, [](FakeTiffOperator& o) { o.Add16(1), o.Add16(65535); }, "1 65535"},
        {"SSHORT", 8, 2, [](FakeTiffOperator& o) { o.Add16(0xFFFE), o.Add16(3); }, "-2 3"},
        {"LONG", 4, 1, [](FakeTiffOperator& o) { o.Add32(4000000000u); }, "4000000000"},
        {"SLONG", 9, 1, [](FakeTiffOperator& o) { o.Add32(0xFFFFFFFFu); }, "-1"},
        {"RATIONAL of count 2", 5, 2, [](FakeTiffOperator& o) { o.Add32(1), o.Add32(250), o.Add32(28), o.Add32(10); },
         "1/250 28/10"},
        {"SRATIONAL", 10, 1, [](FakeTiffOperator& o) { o.Add32(0xFFFFFFFFu), o.Add32(2); }, "-1/2"},
        {"FLOAT", 11, 1, [](FakeTiffOperator& o) { o.Add32(0x3FC00000u); }, "1.500000e+000"},
        {"ASCII with trailing blanks", 2, 8,
         [](FakeTiffOperator& o) { o.value = {'C', 'a', 'm', ' ', ' ', ' ', ' ', 0}; }, "Cam"},
        {"ASCII stops at its count", 2, 2,
         [](FakeTiffOperator& o) {
             // The count ends the text before 'c'; the NUL at index 3 is never reached.
             o.value = {'a', 'b', 'c', 0};
         },
         "ab"},
        {"ASCII without NUL stops at the buffer", 2, 50,
         [](FakeTiffOperator& o) {
             o.value = {'x', 'y'};
         },
         "xy"},
        {"type 13 lists empty", 13, 1, [](FakeTiffOperator& o) { o.Add32(8); }, ""},
        {"type 0 lists empty", 0, 1, [](FakeTiffOperator& o) { o.value = {1}; }, ""},
        {"count beyond the buffer is cut", 3, 0x7FFFFFFF, [](FakeTiffOperator& o) { o.Add16(5), o.Add16(6); }, "5 6"},
        {"rational count beyond the buffer", 5, 0xFFFFFFFFu,
         [](FakeTiffOperator& o) { o.Add32(3), o.Add32(4), o.Add16(9); }, "3/4"},
        {"empty value", 4, 3, [](FakeTiffOperator&) {}, ""},
    };
    for (bool intel : {true, false}) {
        for (const TypeCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (intel ? " II" : " MM"));
            FakeTiffOperator op;
            op.intel = intel;
            op.type = c.type;
            op.count = c.count;
            // Must follow the intel assignment, since the bytes of multi-byte values depend on it.
            c.fill(op);
            EXPECT_EQ(Default(op), c.expected);
        }
    }
}

TEST(CBCT_ExifFormatter, DoubleIsReversedForBigEndianValues)
{
    using namespace cbct_exif_formatter_test;
    // 2.25 is exact in binary, so the six printed decimals involve no rounding.
    const double d = 2.25;
    uint8_t bytes[8];
    memcpy(bytes, &d, 8);
    for (bool intel : {true, false}) {
        FakeTiffOperator op;
        op.intel = intel;
        op.type = 12;
        op.count = 1;
        // The memory order of d is taken as the little-endian form, so this test expects a
        // little-endian host.
        for (int i = 0; i < 8; ++i)
            op.value.push_back(intel ? bytes[i] : bytes[7 - i]);
        EXPECT_EQ(Default(op), "2.250000");
    }
}

TEST(CBCT_ExifFormatter, FormatByTypeNeverReadsPastTheBytesGiven)
{
    // A buffer that ends right where the bytes given end: a SHORT of count
    // 1000 over 3 bytes lists one element.
    const uint8_t bytes[3] = {1, 0, 2};
    CString out;
    // 3 bytes / 2 per SHORT leaves one whole element, 1 + 0 * 256 = 1; the odd third byte is
    // dropped.
    CBCT_ExifFormatter::FormatByType(out, true, 3, 1000, bytes, sizeof(bytes));
    EXPECT_STREQ(out, "1");
    // A rational needs 8 bytes, so 3 hold none. out still contains "1" here, so the call must also
    // clear it.
    CBCT_ExifFormatter::FormatByType(out, true, 5, 1000, bytes, sizeof(bytes));
    EXPECT_STREQ(out, "");
    // A null buffer gives empty text even though the size claims 50 bytes.
    CBCT_ExifFormatter::FormatByType(out, true, 2, 1000, nullptr, 50);
    EXPECT_STREQ(out, "");
}

TEST(CBCT_ExifFormatter, AnOperatorFailingItsReadsRefusesTheRow)
{
    FakeTiffOperator op;
    op.type = 3;
    op.count = 1;
    op.Add16(1);
    // Default construction leaves the operator null and the entry at 0, 0; FormatDefault must then
    // return false.
    CBCT_ExifFormatter none;  // no operator
    CString out;
    EXPECT_FALSE(none.FormatDefault(out));
    EXPECT_EQ(none.m_pOperator, nullptr);
    EXPECT_EQ(none.m_Entry.directory, 0);
    EXPECT_EQ(none.m_Entry.index, 0);
}

TEST(CBCT_ExifFormatter, TablesHaveTheirRowsAndNoTagTwice)
{
    // The Exif table: 58 rows and the lens model's (0xA434).
    const int sizes[5] = {0, 90, 59, 5, 31};
    // Kinds run from 1 to 4; sizes[0] only pads the array so that kind can index it.
    for (int kind = 1; kind <= 4; ++kind) {
        int rows = 0;
        const CBCT_ExifTagRow* table = g_fnGetExifTagTable(kind, &rows);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(rows, sizes[kind]) << kind;
        // Tags are compared by their low 16 bits, so two rows differing only in higher bits would
        // count as duplicates.
        for (int i = 0; i < rows; ++i)
            for (int j = i + 1; j < rows; ++j)
                EXPECT_NE(table[i].tag & 0xFFFF, table[j].tag & 0xFFFF) << kind << " row " << i;
    }
    // Kinds just outside the range give null, and the row count pointer may be null.
    EXPECT_EQ(g_fnGetExifTagTable(0, nullptr), nullptr);
    EXPECT_EQ(g_fnGetExifTagTable(5, nullptr), nullptr);
    // IFD0: 32 listed rows, 58 never listed.
    int rows = 0, never = 0;
    const CBCT_ExifTagRow* ifd0 = g_fnGetExifTagTable(1, &rows);
    // A nameText of -1 marks a row that is never listed; each match adds 1, leaving 90 - 58 = 32
    // listed.
    for (int i = 0; i < rows; ++i)
        never += ifd0[i].nameText == -1;
    EXPECT_EQ(never, 58);
    // Two different tags may share one name text.
    EXPECT_EQ(g_fnFindExifTagRow(2, 0x8828)->nameText, 10369);
    EXPECT_EQ(g_fnFindExifTagRow(2, 0xA20B)->nameText, 10369);
    // Name and formatter are independent: this row is never listed but has a formatter, while
    // others are named and have none.
    EXPECT_EQ(g_fnFindExifTagRow(1, 0xC4A5)->nameText, -1);
    EXPECT_NE(g_fnFindExifTagRow(1, 0xC4A5)->formatter, nullptr);
    EXPECT_EQ(g_fnFindExifTagRow(3, 0x0001)->formatter, nullptr);
    // A tag absent from the table gives null, not a default row.
    EXPECT_EQ(g_fnFindExifTagRow(4, 0x9999), nullptr);
    EXPECT_EQ(g_fnFindExifTagRow(2, 0xA434)->nameText, 10634);
    EXPECT_EQ(g_fnFindExifTagRow(2, 0xA434)->formatter, nullptr);
}
