/*
 * Checks single runs and single lines, the parts from which a styled document is built. Positions
 * are counted in characters by the run's encoder, so a double-byte Shift-JIS character is one step
 * and must never be cut in half. MakeRun gives a run for the run tests; Fill lays out a line's
 * runs exactly as listed, and DumpLine shows them again as face and text. Ranges include both
 * ends. The stream tests alter length and count fields to see that impossible values are refused.
 */
#include "OvkZStyledText.h"

#include "OvkZStorage.h"
#include "StyledTextTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using styled_text_test::DumpLine;
using styled_text_test::FakeRun;
using styled_text_test::Style;

namespace {
namespace ovkz_styled_text_test {

// 0x95 0x5C is one Shift-JIS character whose trail byte is a backslash.
const char kTable[] = "\x95\x5C";

// The run comes back by value with the default encoder, which reads the text as Shift-JIS.
OvkZStyledText MakeRun(const char* text, const char* face = "A")
{
    OvkZStyledText r;
    r.SetText(text);
    r.SetStyle(Style(face));
    return r;
}

// Fills a line with runs given as (face, text).
void Fill(OvkZStyledTextLine* line, const std::vector<std::pair<const char*, const char*>>& runs)
{
    // Existing runs go first, so Fill can also be used on a line that already has content. Nothing
    // is merged here: empty runs and equal neighbours stay as listed, which the Normalize and
    // DeleteRange tests rely on.
    line->RemoveAllRuns();
    for (const auto& r : runs) {
        OvkZStyledText* run = line->NewRun();
        run->SetStyle(Style(r.first));
        run->SetText(r.second);
        // A failed ASSERT leaves only Fill, not the test that called it, so the test goes on with
        // a partly filled line.
        ASSERT_TRUE(line->InsertRun(line->GetRunCount(), run));
    }
}

}  // namespace ovkz_styled_text_test
}  // namespace

TEST(OvkZStyledText, CountsCharactersOfShiftJis)
{
    struct Case {
        const char* text;
        int chars;
    };
    // Counting goes from left to right, because whether a byte leads or trails depends on the one
    // before it. In the last case E0 40 and FC FC are pairs and FD and 40 stand alone, which makes
    // 4.
    const Case kCases[] = {
        {"", 0},
        {"abc", 3},
        {"a\x95\x5C"
         "b",
         3},                              // a double-byte character with a 0x5C trail byte
        {"\x95\x5C\x95\x5C", 2},          // two of them
        {"ab\x95", 3},                    // a lone lead byte at the end is one character
        {"\x95 a", 3},                    // a lead byte before a byte that cannot trail
        {"\x81\x81", 1},                  // a lead byte may trail
        {"\xB1\xB2", 2},                  // half-width katakana are single bytes
        {"\xE0\x40\xFC\xFC\xFD\x40", 4},  // 0xFD is no lead byte
    };
    for (const Case& c : kCases)
        EXPECT_EQ(ovkz_styled_text_test::MakeRun(c.text).GetCharCount(), c.chars) << styled_text_test::Escaped(c.text);

    // The plain encoder counts bytes.
    OvkZStyledText plain = ovkz_styled_text_test::MakeRun("a\x95\x5C");
    // The encoder is changed after the text was set, so the count has to follow the present
    // encoder: the same three bytes are two characters before and three after.
    plain.SetEncoder(OvkZTextEncode::GetEncoder(1));
    EXPECT_EQ(plain.GetCharCount(), 3);
}

TEST(OvkZStyledText, SplitsCopiesAndCutsWholeCharacters)
{
    using namespace ovkz_styled_text_test;
    // The text has different character and byte counts, so an index wrongly used as a byte offset
    // shows up at once.
    const std::string text = std::string("a") + kTable + "b";  // 3 characters in 4 bytes
    OvkZStyledText r = MakeRun(text.c_str(), "B");
    OvkZStyledText first;
    OvkZStyledText second;
    // The argument is the number of characters in the first part. Two characters take three bytes
    // here, and a cut after two bytes would separate the lead byte from its trail byte.
    r.Split(2, &first, &second);
    EXPECT_EQ(std::string(first.GetText()), std::string("a") + kTable);
    EXPECT_EQ(std::string(second.GetText()), "b");
    EXPECT_TRUE(first.GetStyle() == r.GetStyle());
    EXPECT_TRUE(second.GetStyle() == r.GetStyle());
    EXPECT_EQ(first.GetEncoder(), r.GetEncoder());

    // Mid: inclusive, swapped, limited, and empty for the refused ranges.
    EXPECT_EQ(std::string(r.Mid(1, 1)), kTable);
    // The ends are put in order first, so 2..0 is 0..2, the whole text.
    EXPECT_EQ(std::string(r.Mid(2, 0)), text);
    EXPECT_EQ(std::string(r.Mid(1, 99)), std::string(kTable) + "b");
    // A negative start gives an empty result here, while DeleteRange counts it as 0; the two do
    // not share this rule.
    EXPECT_EQ(std::string(r.Mid(-1, 2)), "");
    EXPECT_EQ(std::string(r.Mid(4, 9)), "");
    // Index 3 equals the character count and so names no character. Only the higher end is pulled
    // back into the text, not the lower one.
    EXPECT_EQ(std::string(r.Mid(3, 9)), "");

    OvkZStyledText copy;
    r.CopyRange(1, 2, &copy);
    EXPECT_EQ(std::string(copy.GetText()), std::string(kTable) + "b");
    EXPECT_TRUE(copy.GetStyle() == r.GetStyle());
    // The argument is the index of the last character copied, so 0 copies one character and not
    // none. The target still holds text from the call before, which is replaced.
    r.CopyHead(0, &copy);
    EXPECT_EQ(std::string(copy.GetText()), "a");

    // Deleting the double-byte character removes both of its bytes.
    OvkZStyledText d = r;
    d.DeleteRange(1, 1);
    EXPECT_EQ(std::string(d.GetText()), "ab");
}

TEST(OvkZStyledText, DeleteRangeLimits)
{
    struct Case {
        int i, j;
        const char* left;
    };
    // The ends are ordered and then limited; 5, 2 becomes 2..5 and removes the four characters
    // "cdef". A range wholly outside must be recognised before limiting: pulling 8..9 back to 7
    // would delete "h", and raising -5..-1 to 0 would delete "a".
    const Case kCases[] = {
        {5, 2, "abgh"},        // either order
        {2, 5, "abgh"},        //
        {-3, 1, "cdefgh"},     // a negative smaller counts as 0
        {6, 99, "abcdef"},     // the larger is limited to the last character
        {8, 9, "abcdefgh"},    // nothing from the count on
        {-5, -1, "abcdefgh"},  // nothing when both are negative
        {0, 7, ""},
    };
    for (const Case& c : kCases) {
        OvkZStyledText r = ovkz_styled_text_test::MakeRun("abcdefgh");
        r.DeleteRange(c.i, c.j);
        EXPECT_EQ(std::string(r.GetText()), c.left) << c.i << ".." << c.j;
    }
}

TEST(OvkZStyledText, StoredRunReadsBackAndRefusesLengthsBeyondTheData)
{
    OvkZStyledText r = ovkz_styled_text_test::MakeRun("x\x95\x5Cy", "Face");
    OvkZStorageMemoryWrite stream;
    ASSERT_EQ(r.WriteTo(&stream), kOvkOk);
    const int length = stream.GetLength();
    // The exact length of 30 bytes pins the stored layout; a field added or widened would break
    // the reading of existing data.
    ASSERT_EQ(length, 4 + 4 + 4 + 4 + 4 + 4 + 6);

    // The same stream is read back, and writing has left its position at the end.
    ASSERT_EQ(stream.SeekTo(0, kOvkSeekStart), kOvkOk);
    OvkZStyledText back;
    ASSERT_EQ(back.ReadFrom(&stream), kOvkOk);
    EXPECT_EQ(std::string(back.GetText()), std::string(r.GetText()));
    EXPECT_TRUE(back.GetStyle() == r.GetStyle());

    // A text length beyond the data, and a negative one.
    const int kLengths[] = {0x7FFFFFFF, 5000, -1};
    // 5000 is an ordinary number but more than the 30 bytes present, so a check for negative or
    // huge lengths alone would not be enough. The text length is the first field, hence the patch
    // at offset 0.
    for (int stored : kLengths) {
        std::vector<uint8_t> bytes(stream.GetData(), stream.GetData() + length);
        OvkZByteOrder::PutUInt32(bytes.data(), static_cast<uint32_t>(stored), false);
        OvkZStorageMemBrowse in(bytes.data(), static_cast<int>(bytes.size()));
        OvkZStyledText hostile;
        EXPECT_NE(hostile.ReadFrom(&in), kOvkOk) << stored;
    }
}

TEST(OvkZStyledTextLine, FindRunAnswersTheFollowingRunAtBoundaries)
{
    using namespace ovkz_styled_text_test;
    OvkZStyledTextLine line;
    Fill(&line, {{"A", "ab"}, {"B", "cde"}});
    struct Case {
        int p, run, offset;
    };
    // At position 2 the answer is the start of the second run, not the end of the first. Position
    // 5 has no following run, so the last run is answered with an offset equal to its length; 99
    // is limited to the same place and -4 to the start.
    const Case kCases[] = {{0, 0, 0}, {1, 0, 1}, {2, 1, 0}, {4, 1, 2}, {5, 1, 3}, {99, 1, 3}, {-4, 0, 0}};
    for (const Case& c : kCases) {
        // The start value is one that no case expects, so an offset that was not written is
        // noticed.
        int offset = -7;
        EXPECT_EQ(line.FindRun(c.p, &offset), c.run) << c.p;
        EXPECT_EQ(offset, c.offset) << c.p;
    }
    OvkZStyledTextLine empty;
    // The offset pointer may be null when only the run is wanted.
    EXPECT_EQ(empty.FindRun(0, nullptr), -1);
    EXPECT_EQ(empty.GetRunAt(0, nullptr), nullptr);
    EXPECT_EQ(line.GetCharCount(), 5);
    // The count includes the given run itself, so it is the position just behind that run: 2 after
    // the first and 2 + 3 = 5 after the second.
    EXPECT_EQ(line.GetCharCountThrough(line.GetRun(0)), 2);
    EXPECT_EQ(line.GetCharCountThrough(line.GetRun(1)), 5);
}

TEST(OvkZStyledTextLine, InsertRunAtMakesAnEmptyRunInTheNeighbouringStyle)
{
    using namespace ovkz_styled_text_test;
    struct Case {
        int p;
        const char* after;
        int index;  // of the answered run, -1 for none
    };
    // At a boundary the new run takes the style of the run before it, so typing continues that
    // style, unlike FindRun, which answers the run after it. Position 4 lies 2 characters into
    // "cde", which gives "cd", the new run and "e".
    const Case kCases[] = {
        {0, "A:|A:ab|B:cde", 0},     // before the first run, in its style
        {1, "A:a|A:|A:b|B:cde", 1},  // inside a run: head, new, tail
        {2, "A:ab|A:|B:cde", 1},     // at a boundary: after the run before it
        {4, "A:ab|B:cd|B:|B:e", 2},  //
        {5, "A:ab|B:cde|B:", 2},     // at the end
        {6, "A:ab|B:cde", -1},       // past the end: none
    };
    for (const Case& c : kCases) {
        OvkZStyledTextLine line;
        Fill(&line, {{"A", "ab"}, {"B", "cde"}});
        OvkZStyledText* run = line.InsertRunAt(c.p);
        EXPECT_EQ(DumpLine(line), c.after) << c.p;
        // Pointers are compared, not contents, because the caller goes on to fill the answered run
        // and it must be the one in the line.
        EXPECT_EQ(run, c.index < 0 ? nullptr : line.GetRun(c.index)) << c.p;
    }
    OvkZStyledTextLine none;
    OvkZStyledText* run = none.InsertRunAt(3);
    // A line without runs has no neighbour to take a style from and does not refuse the position:
    // 3 gives a run here, while 6 gives none in the line of five characters above.
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(none.GetRunCount(), 1);
}

TEST(OvkZStyledTextLine, NormalizeMergesAndDropsEmptyRuns)
{
    using namespace ovkz_styled_text_test;
    struct Case {
        std::vector<std::pair<const char*, const char*>> runs;
        const char* after;
    };
    // Empty runs have to go before neighbours are compared, or "ab" and "cd" would stay apart in
    // the first case. A line keeps at least one run, so when all are empty the last one stays and
    // its style with it. An empty run next to text is dropped, and its style is lost.
    const Case kCases[] = {
        {{{"A", "ab"}, {"B", ""}, {"A", "cd"}}, "A:abcd"},
        {{{"A", ""}}, "A:"},  // an only run stays, empty
        {{{"A", ""}, {"B", ""}}, "B:"},
        {{{"A", "ab"}, {"B", ""}}, "A:ab"},
        {{{"A", "a"}, {"B", "b"}, {"B", "c"}, {"A", "d"}}, "A:a|B:bc|A:d"},
        {{{"B", ""}, {"A", "x"}, {"A", ""}, {"A", "y"}}, "A:xy"},
    };
    for (const Case& c : kCases) {
        OvkZStyledTextLine line;
        Fill(&line, c.runs);
        line.Normalize();
        EXPECT_EQ(DumpLine(line), c.after);
    }
}

TEST(OvkZStyledTextLine, SplitAtStartsBothLinesWithTheStyleAtThePosition)
{
    using namespace ovkz_styled_text_test;
    struct Case {
        int p;
        const char* first;
        const char* second;
    };
    // Each part has at least one run, so that an empty line still has a style for typing. Position
    // 5 is behind the last character, where no following run exists and the second line takes B
    // from the last run; 9 behaves like 5.
    const Case kCases[] = {
        {0, "A:", "A:ab|B:cde"}, {1, "A:a", "A:b|B:cde"},
        {2, "A:ab", "B:cde"},  // the style at a boundary is the following run's
        {3, "A:ab|B:c", "B:de"}, {5, "A:ab|B:cde", "B:"},
        {9, "A:ab|B:cde", "B:"},
    };
    for (const Case& c : kCases) {
        OvkZStyledTextLine line;
        Fill(&line, {{"A", "ab"}, {"B", "cde"}});
        // An alignment other than the usual start value is set, so that the checks below show it
        // was really carried over to both parts.
        line.SetAlignment(OvkZStyledTextLine::kAlignEnd);
        OvkZStyledTextLine first;
        OvkZStyledTextLine second;
        // Old content in a target must be replaced, not added to.
        Fill(&first, {{"C", "old"}});
        line.SplitAt(c.p, &first, &second);
        EXPECT_EQ(DumpLine(first), c.first) << c.p;
        EXPECT_EQ(DumpLine(second), c.second) << c.p;
        EXPECT_EQ(first.GetAlignment(), OvkZStyledTextLine::kAlignEnd);
        EXPECT_EQ(second.GetAlignment(), OvkZStyledTextLine::kAlignEnd);
        EXPECT_EQ(DumpLine(line), "A:ab|B:cde");  // the line itself is unchanged
    }
}

TEST(OvkZStyledTextLine, DeleteRangeAcrossRunsAndEmptyRuns)
{
    using namespace ovkz_styled_text_test;
    struct Case {
        std::vector<std::pair<const char*, const char*>> runs;
        int a, b;
        const char* after;
    };
    // Both ends are deleted: 1..3 removes "b", "c" and "d" and leaves "a" and "e". The line is
    // tidied afterwards, so "a" and "f" of the same style become one run "af" once nothing is left
    // between them.
    const Case kCases[] = {
        {{{"A", "ab"}, {"B", "cde"}}, 1, 3, "A:a|B:e"},
        {{{"A", "ab"}, {"B", "cde"}}, 3, 1, "A:a|B:e"},
        {{{"A", "ab"}, {"B", "cd"}, {"A", "ef"}}, 1, 4, "A:af"},  // the emptied middle run goes, the rest merge
        {{{"A", "ab"}, {"B", "cde"}}, 4, 99, "A:ab|B:cd"},
        {{{"A", "ab"}, {"B", "cde"}}, 5, 9, "A:ab|B:cde"},
        // The character after an empty run is deleted, not the empty run.
        {{{"A", "ab"}, {"B", ""}, {"C", "cd"}}, 2, 2, "A:ab|C:d"},
        {{{"A", "a"}, {"B", kTable}, {"A", "b"}}, 1, 1, "A:ab"},
    };
    for (const Case& c : kCases) {
        OvkZStyledTextLine line;
        Fill(&line, c.runs);
        line.DeleteRange(c.a, c.b);
        EXPECT_EQ(DumpLine(line), c.after) << c.a << ".." << c.b;
    }
}

TEST(OvkZStyledTextLine, SplitRunAtOnlyInsideARun)
{
    using namespace ovkz_styled_text_test;
    OvkZStyledTextLine line;
    Fill(&line, {{"A", "ab"}, {"B", "cde"}});
    // Positions 2, 5 and 0 are a boundary, the end and the start. Splitting there would only make
    // an empty run, so the line stays as it is.
    line.SplitRunAt(2);
    line.SplitRunAt(5);
    line.SplitRunAt(0);
    EXPECT_EQ(DumpLine(line), "A:ab|B:cde");
    // Position 3 is one character into the second run, so "cde" becomes "c" and "de", both in
    // style B.
    line.SplitRunAt(3);
    EXPECT_EQ(DumpLine(line), "A:ab|B:c|B:de");
    // Run indexes outside the line are ignored, so a caller need not check them first.
    line.RemoveRun(7);
    line.RemoveRun(-1);
    EXPECT_EQ(line.GetRunCount(), 3);
    line.RemoveRun(1);
    EXPECT_EQ(DumpLine(line), "A:ab|B:de");
}

TEST(OvkZStyledTextLine, DrawStandsRunsOfTwoSizesOnOneBaseLine)
{
    OvkZStyledTextLine line;
    line.SetFactories(&FakeRun::New, &FakeRun::NewCopy);
    line.RemoveAllRuns();
    OvkZStyledText* small = line.NewRun();
    small->SetText("ab");
    small->SetStyle(Style("A", 10));  // 20 by 20, ascent 15
    OvkZStyledText* big = line.NewRun();
    big->SetText("c");
    big->SetStyle(Style("B", 30));  // 30 by 60, ascent 45
    ASSERT_TRUE(line.InsertRun(0, small));
    ASSERT_TRUE(line.InsertRun(1, big));

    int w = 0;
    int h = 0;
    line.Measure(&w, &h, false, true, 1.0);
    // Runs follow each other along the line, so lengths add up, 20 + 30 = 50, while the height is
    // that of the tallest run, 60.
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 60);
    // With the fourth argument false the height counts only down to the base line, which is the
    // largest ascent, 45.
    line.Measure(&w, &h, false, false, 1.0);
    EXPECT_EQ(h, 45);
    line.Measure(&w, &h, true, true, 1.0);
    // In a column the roles change: the width is the widest run, 60, and the runs stack to 20 + 30
    // = 50.
    EXPECT_EQ(w, 60);
    EXPECT_EQ(h, 50);

    // Horizontal: the base line lies 60 - 45 = 15 above the bottom.
    FakeRun::Log().clear();
    // The base line is at 260 - 15 = 245 for both runs, and each run's top is its own ascent above
    // it. Aligning tops or bottoms would give the small run another rectangle.
    line.Draw(OvkZRect(100, 200, 300, 260), false, 1.0, nullptr, reinterpret_cast<OvkZTccb*>(0x10));
    ASSERT_EQ(FakeRun::Log().size(), 2u);
    EXPECT_EQ(FakeRun::Log()[0].rect, OvkZRect(100, 230, 120, 250));  // top 260 - 15 - 15
    EXPECT_EQ(FakeRun::Log()[1].rect, OvkZRect(120, 200, 150, 260));  // top 260 - 15 - 45
    EXPECT_TRUE(FakeRun::Log()[0].toBuffer);

    // Vertical: centred across the column, stacked downwards; a context wins.
    FakeRun::Log().clear();
    // Each run is centred on its own; the odd width of 61 shows that halves are dropped, since (61
    // - 60) / 2 gives 0 for the big run.
    line.Draw(OvkZRect(0, 0, 61, 500), true, 1.0, reinterpret_cast<HDC>(0x20), reinterpret_cast<OvkZTccb*>(0x10));
    ASSERT_EQ(FakeRun::Log().size(), 2u);
    EXPECT_EQ(FakeRun::Log()[0].rect, OvkZRect(20, 0, 40, 20));  // (61 - 20) / 2 = 20
    EXPECT_EQ(FakeRun::Log()[1].rect, OvkZRect(0, 20, 60, 50));
    EXPECT_FALSE(FakeRun::Log()[0].toBuffer);

    // Nothing to draw into: nothing drawn.
    FakeRun::Log().clear();
    line.Draw(OvkZRect(0, 0, 10, 10), false, 1.0, nullptr, nullptr);
    EXPECT_TRUE(FakeRun::Log().empty());
}

TEST(OvkZStyledTextLine, StoredLineReadsBackAndChecksItsRunCount)
{
    using namespace ovkz_styled_text_test;
    OvkZStyledTextLine line;
    // The empty third run is stored and read as it is: writing does not merge runs, so the run
    // count in the data is 3.
    Fill(&line, {{"A", "ab"}, {"B", kTable}, {"C", ""}});
    line.SetAlignment(OvkZStyledTextLine::kAlignCentre);
    OvkZStorageMemoryWrite stream;
    ASSERT_EQ(line.WriteTo(&stream), kOvkOk);
    std::vector<uint8_t> good(stream.GetData(), stream.GetData() + stream.GetLength());

    {
        OvkZStorageMemBrowse in(good.data(), static_cast<int>(good.size()));
        OvkZStyledTextLine back;
        // The target starts with a run of its own, so a read that appended instead of replacing
        // would show in the dump.
        Fill(&back, {{"D", "replaced"}});
        ASSERT_EQ(back.ReadFrom(&in), kOvkOk);
        EXPECT_EQ(DumpLine(back), DumpLine(line));
        EXPECT_EQ(back.GetAlignment(), OvkZStyledTextLine::kAlignCentre);
    }
    // Run counts that the data cannot hold are refused before any run is made.
    struct Case {
        uint32_t count;
        OvkZResult code;
    };
    // A count of 4 is only one more than the runs stored, so the limit has to come from the data
    // and not from a fixed maximum. Counts with the top bit set are negative and get the other
    // error code.
    const Case kCases[] = {{0x7FFFFFFF, kOvkErrStreamEnd},
                           {4, kOvkErrStreamEnd},
                           {0x80000000, kOvkErrStreamBadLength},
                           {0xFFFFFFFF, kOvkErrStreamBadLength}};
    for (const Case& c : kCases) {
        std::vector<uint8_t> bytes = good;
        // The run count is the second four-byte field of a stored line, at offset 4.
        OvkZByteOrder::PutUInt32(bytes.data() + 4, c.count, false);
        OvkZStorageMemBrowse in(bytes.data(), static_cast<int>(bytes.size()));
        OvkZStyledTextLine back;
        EXPECT_EQ(back.ReadFrom(&in), c.code) << c.count;
    }
    // Every shorter stream fails.
    for (size_t n = 0; n < good.size(); ++n) {
        OvkZStorageMemBrowse in(good.data(), static_cast<int>(n));
        OvkZStyledTextLine back;
        // Even a cut just before the last byte must be an error, since a line taken as complete
        // would lose data without notice.
        EXPECT_NE(back.ReadFrom(&in), kOvkOk) << n;
    }
}
