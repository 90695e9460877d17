/*
 * Drives a document of styled lines through short edit scripts and compares the outcome with a
 * one-string dump of its runs and caret. Play turns a script into caret, selection, typing and
 * deletion calls; Stored and ReadBytes carry a document to bytes and back; Consistent tells
 * whether caret and anchor still lie on a line. A script needs a caret or a selection before its
 * first edit, because the editing calls do nothing in kModeNone. The layout test uses FakeRun,
 * whose rectangles follow from style size and character count, and whose log is shared and so is
 * cleared before the drawing it checks.
 */
#include "OvkZStyledText.h"

#include "OvkZStorage.h"
#include "StyledTextTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <initializer_list>
#include <string>
#include <vector>

using styled_text_test::Dump;
using styled_text_test::DumpLine;
using styled_text_test::FakeRun;
using styled_text_test::Style;

namespace {
namespace ovkz_styled_text_document_test {

// Runs an edit script: steps separated by ';'
//   C l i        caret at (l, i, before)
//   K l i F      caret at (l, i, before) with style F
//   S al ai l i  selection from anchor (al, ai) to caret (l, i)
//   T:text       type text
//   N            new line
//   D            delete
//   Y F          give the selection or the caret the style F
void Play(OvkZStyledTextDocument* doc, const std::string& script)
{
    // The script is cut at ';' before a step is looked at, so typed text cannot contain a
    // semicolon.
    std::stringstream steps(script);
    std::string step;
    while (std::getline(steps, step, ';')) {
        if (step.empty())
            continue;
        // Text steps are taken before the step goes through a stream, because extraction with >>
        // would cut the text at blanks. "T:a b" types all three characters.
        if (step.compare(0, 2, "T:") == 0) {
            doc->InsertText(step.c_str() + 2);
            continue;
        }
        std::stringstream in(step);
        std::string op;
        in >> op;
        if (op == "C" || op == "K") {
            int l = 0;
            int i = 0;
            std::string face;
            in >> l >> i >> face;
            // A C step names no face, so the extraction above leaves face empty and this style
            // goes unused. The style is a named local because SetCaret takes its address, which
            // must hold for the whole call.
            const OvkZTextStyle s = Style(face.c_str());
            doc->SetCaret(OvkZStyledTextPos(l, i, 1), op == "K" ? &s : nullptr);
        } else if (op == "S") {
            int al = 0, ai = 0, l = 0, i = 0;
            in >> al >> ai >> l >> i;
            // With the before flag at 1 the column is the character index itself, so script
            // numbers count characters from 0 and the higher end is not included. "S 0 1 0 3" on
            // "abcd" selects "bc".
            doc->SetSelection(OvkZStyledTextPos(al, ai, 1), OvkZStyledTextPos(l, i, 1));
        } else if (op == "N") {
            doc->NewLine();
        } else if (op == "D") {
            doc->Delete();
        } else if (op == "Y") {
            std::string face;
            in >> face;
            doc->SetStyle(Style(face.c_str()));
        } else {
            // This failure is not fatal: the remaining steps still run, so a mistyped step can
            // bring a second, misleading mismatch in the caller's comparison.
            ADD_FAILURE() << "unknown step " << step;
        }
    }
}

// EXPECT is used because the ASSERT macros return without a value and so do not compile in a
// function that returns a vector. After a failed write the caller still gets the bytes written up
// to then.
std::vector<uint8_t> Stored(OvkZStyledTextDocument& doc)
{
    OvkZStorageMemoryWrite stream;
    EXPECT_EQ(doc.WriteTo(&stream), kOvkOk);
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetLength());
}

// Passing n apart from the vector lets a test offer only the first n bytes of a good stream.
OvkZResult ReadBytes(OvkZStyledTextDocument* doc, const std::vector<uint8_t>& bytes, size_t n)
{
    OvkZStorageMemBrowse in(bytes.data(), static_cast<int>(n));
    return doc->ReadFrom(&in);
}

// The text of the document with equal-style runs merged, and the caret.
std::string Normalized(OvkZStyledTextDocument& doc)
{
    // Merging changes the document itself, not a copy. Take the bytes with Stored first when they
    // are to be compared, since the number of runs may differ afterwards.
    for (int i = 0; i < doc.GetLineCount(); ++i)
        doc.GetLine(i)->Normalize();
    return Dump(doc);
}

// Whether caret and anchor lie on the document's lines.
::testing::AssertionResult Consistent(OvkZStyledTextDocument& doc)
{
    // Returns a result with a message instead of a bool, so that EXPECT_TRUE prints the position
    // that is off.
    const int n = doc.GetLineCount();
    if (n < 1)
        return ::testing::AssertionFailure() << "no line";
    const OvkZStyledTextPos c = doc.GetCaret();
    // The line is tested before GetLine is called with it, so the order of these terms matters. An
    // index equal to the character count is allowed, because the caret may stand behind the last
    // character.
    if (c.line < 0 || c.line >= n || c.CharIndex() < 0 || c.CharIndex() > doc.GetLine(c.line)->GetCharCount())
        return ::testing::AssertionFailure() << "caret " << c.line << "," << c.CharIndex();
    // The anchor counts only while there is a selection; in caret mode it is unset and would fail
    // the range check.
    if (doc.GetMode() == OvkZStyledTextDocument::kModeSelection) {
        const OvkZStyledTextPos a = doc.GetAnchor();
        if (a.line < 0 || a.line >= n || a.CharIndex() < 0 || a.CharIndex() > doc.GetLine(a.line)->GetCharCount())
            return ::testing::AssertionFailure() << "anchor " << a.line << "," << a.CharIndex();
    } else if (doc.GetMode() != OvkZStyledTextDocument::kModeCaret) {
        return ::testing::AssertionFailure() << "mode " << doc.GetMode();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace ovkz_styled_text_document_test
}  // namespace

// A position is a column plus a flag for standing before or after that character. Comparisons go
// by the resulting index, so "after 3" and "before 4" are one place.
TEST(OvkZStyledTextPos, IndexOrderAndEquality)
{
    EXPECT_EQ(OvkZStyledTextPos(0, 3, 1).CharIndex(), 3);
    EXPECT_EQ(OvkZStyledTextPos(0, 3, 0).CharIndex(), 4);
    // Standing after the last possible column would need INT32_MAX + 1, so the index stays at the
    // maximum instead of wrapping to a negative number.
    EXPECT_EQ(OvkZStyledTextPos(0, INT32_MAX, 0).CharIndex(), INT32_MAX);
    EXPECT_TRUE(OvkZStyledTextPos(2, 3, 0) == OvkZStyledTextPos(2, 4, 1));
    EXPECT_TRUE(OvkZStyledTextPos(1, 9, 1) < OvkZStyledTextPos(2, 0, 1));
    EXPECT_TRUE(OvkZStyledTextPos(2, 3, 1) < OvkZStyledTextPos(2, 3, 0));
    EXPECT_FALSE(OvkZStyledTextPos().IsSet());

    OvkZStyledTextPos a(4, 1, 1);
    OvkZStyledTextPos b(1, 7, 0);
    OvkZStyledTextDocument::OrderPositions(&a, &b);
    EXPECT_EQ(a.line, 1);
    EXPECT_EQ(b.line, 4);
}

TEST(OvkZStyledTextDocument, ClampPositionKeepsPositionsOnTheLines)
{
    OvkZStyledTextDocument doc;
    OvkZStyledTextPos p = doc.ClampPosition(OvkZStyledTextPos(3, 3, 1));
    EXPECT_EQ(p.line, 0);  // no lines: the start
    EXPECT_EQ(p.CharIndex(), 0);

    ovkz_styled_text_document_test::Play(&doc, "C 0 0;T:abc;N;T:de");  // lengths 3 and 2
    struct Case {
        int line, column, before;
        int outLine, outIndex;
    };
    const Case kCases[] = {
        {0, 1, 1, 0, 1},         {0, 1, 0, 0, 2},  {-5, 2, 1, 0, 2},
        {9, 1, 1, 1, 1},         {1, 2, 0, 1, 2},   // index 3 past the length
        {0, -4, 1, 0, 0},        {0, -1, 0, 0, 0},  // index 0 stays as given
        {1, INT32_MAX, 0, 1, 2},                    // no overflow
        {1, INT32_MIN, 1, 1, 0},
    };
    for (const Case& c : kCases) {
        const OvkZStyledTextPos out = doc.ClampPosition(
            OvkZStyledTextPos(c.line, c.column, static_cast<uint8_t>(c.before)));
        EXPECT_EQ(out.line, c.outLine) << c.line << "," << c.column;
        EXPECT_EQ(out.CharIndex(), c.outIndex) << c.line << "," << c.column;
    }
}

// Each script runs from an empty document and is compared without merging runs, so the expected
// strings also pin where empty runs are left behind.
TEST(OvkZStyledTextDocument, EditScripts)
{
    struct Case {
        const char* script;
        // Lines are separated by " / " and runs by "|"; a run is its style's face, a colon and its
        // text. The end gives the caret as line and character index, so "@1,0" is the start of the
        // second line.
        const char* result;
    };
    // At index 0 of a later line, D joins that line to the one before, and the caret lands at the
    // old length of the earlier line: "ab" and "cd" join with the caret at 2. At the very start of
    // the document it removes nothing. The literal with a lone "b" on its own source line is split
    // because a hex escape would otherwise take the "b" as another digit.
    const Case kCases[] = {
        {"C 0 0;T:ab", "-:ab @0,2"},
        // style changes at the caret give typed text its own run
        {"C 0 0;Y A;T:ab;Y B;T:cd", "A:ab|B:cd @0,4"},
        {"C 0 0;Y A;T:ab;Y B;T:cd;C 0 1;T:x", "A:a|A:x|A:b|B:cd @0,2"},
        // moving the caret merges equal styles again
        {"C 0 0;Y A;T:ab;Y B;T:cd;C 0 1;T:x;C 0 0", "A:|A:axb|B:cd @0,0"},
        {"C 0 0;T:ab;Y B;T:cd;C 0 0", "-:|-:ab|B:cd @0,0"},
        // typing at a run edge continues the run before it
        {"C 0 0;Y A;T:ab;Y B;T:cd;C 0 2;T:x", "A:ab|A:x|B:cd @0,3"},
        {"C 0 0;K 0 0 B;T:x", "B:x|-: @0,1"},
        // new lines and joins
        {"C 0 0;Y A;T:abcd;C 0 2;N", "A:ab / A:|A:cd @1,0"},
        {"C 0 0;Y A;T:abcd;C 0 2;N;D", "A:ab|A:|A:|A:cd @0,2"},
        {"C 0 0;T:ab;N;T:cd;S 0 2 1 0;D", "-:ab|-:|-:cd @0,2"},
        // deleting characters
        {"C 0 0;T:abc;D", "-:ab|-: @0,2"},
        {"C 0 0;T:ab;C 0 0;D", "-:|-:ab @0,0"},
        {"C 0 0;T:a\x95\x5C"
         "b;C 0 2;D",
         "-:a|-:|-:b @0,1"},
        {"C 0 0;T:\x95\x5C\x95\x5C;D", "-:\\x95\\|-: @0,1"},
        // selections
        {"C 0 0;T:abcd;N;T:efgh;N;T:ijkl;S 0 2 2 2;D", "-:ab|-:|-:kl @0,2"},
        {"C 0 0;Y A;T:ab;Y B;T:cd;S 0 1 0 3;D", "A:a|A:|B:d @0,1"},
        {"C 0 0;T:abcd;S 0 1 0 3;T:X", "-:a|-:X|-:d @0,2"},
        {"C 0 0;T:abcd;S 0 3 0 1;D", "-:a|-:|-:d @0,1"},
        {"C 0 0;T:abcd;S 0 1 0 3;N", "-:a / -:|-:d @1,0"},
        {"C 0 0;T:abcd;S 0 2 0 2;T:x", "-:ab|-:x|-:cd @0,3"},  // an empty selection is a caret
        // styles over selections, across run edges
        {"C 0 0;T:abcdef;S 0 1 0 4;Y B", "-:a|B:bcd|-:ef @0,4"},
        {"C 0 0;T:abcdef;S 0 1 0 4;Y B;S 0 2 0 5;Y C", "-:a|B:b|C:cde|-:f @0,5"},
        {"C 0 0;T:abcdef;S 0 1 0 4;Y B;S 0 0 0 6;Y B", "B:abcdef @0,6"},
        {"C 0 0;T:ab;N;T:cd;S 0 1 1 1;Y B", "-:a|B:b / B:c|-:d @1,1"},
        // positions are clamped
        {"C 0 0;T:ab;N;T:c;C 9 99;T:z", "-:ab / -:c|-:z @1,2"},
        {"C 0 0;T:ab;C -3 -5;T:z", "-:z|-:ab @0,1"},
        {"C 0 0;T:ab;S -1 -1 7 7;D", "-:|-: @0,0"},
    };
    for (const Case& c : kCases) {
        // A fresh document per script keeps the caret, the selection and a pending style of one
        // case out of the next.
        OvkZStyledTextDocument doc;
        ovkz_styled_text_document_test::Play(&doc, c.script);
        EXPECT_EQ(Dump(doc), c.result) << c.script;
    }
}

TEST(OvkZStyledTextDocument, ModesAndStepsWithoutACaret)
{
    using namespace ovkz_styled_text_document_test;
    OvkZStyledTextDocument doc;
    // A new document has neither lines nor a mode. The edits that follow must leave it so, rather
    // than create a line on their own.
    EXPECT_EQ(doc.GetMode(), OvkZStyledTextDocument::kModeNone);
    doc.InsertText("a");
    doc.NewLine();
    doc.Delete();
    doc.SetStyle(Style("A"));
    EXPECT_EQ(doc.GetLineCount(), 0);
    EXPECT_EQ(doc.GetCurrentRun(), nullptr);

    Play(&doc, "C 0 0;T:abc;S 0 1 0 2");
    EXPECT_EQ(doc.GetMode(), OvkZStyledTextDocument::kModeSelection);
    EXPECT_EQ(doc.GetAnchor().CharIndex(), 1);
    // A selection may span several runs, so a current run is answered in caret mode only.
    EXPECT_EQ(doc.GetCurrentRun(), nullptr);
    // Styling keeps the selection, so further styles can be applied to the same range.
    Play(&doc, "Y B");
    EXPECT_EQ(doc.GetMode(), OvkZStyledTextDocument::kModeSelection);
    // Setting a caret ends the selection and also unsets the anchor, so no old anchor is left for
    // a later step.
    Play(&doc, "C 0 3");
    EXPECT_EQ(doc.GetMode(), OvkZStyledTextDocument::kModeCaret);
    EXPECT_FALSE(doc.GetAnchor().IsSet());
    EXPECT_NE(doc.GetCurrentRun(), nullptr);
}

TEST(OvkZStyledTextDocument, SelectedStyleReachesTheRunAfterAnEmptyRun)
{
    // A stored line may hold an empty run at the selection's start.
    OvkZStyledTextDocument doc;
    // The selection covers index 2 only, the "c". It stays valid while the runs are replaced
    // below, because the new runs again hold three characters in all.
    ovkz_styled_text_document_test::Play(&doc, "C 0 0;T:abc;S 0 2 0 3");
    OvkZStyledTextLine* line = doc.GetLine(0);
    line->RemoveAllRuns();
    const char* const kRuns[][2] = {{"A", "ab"}, {"B", ""}, {"A", "c"}};
    for (const auto& r : kRuns) {
        OvkZStyledText* run = line->NewRun();
        run->SetStyle(Style(r[0]));
        run->SetText(r[1]);
        // Inserting at the current run count appends, which keeps the runs in table order.
        line->InsertRun(line->GetRunCount(), run);
    }
    ovkz_styled_text_document_test::Play(&doc, "Y C");
    // Index 2 is both the place of the empty run and the start of "c". If the style went to the
    // empty run alone, "c" would keep A; the empty run itself is gone afterwards.
    EXPECT_EQ(DumpLine(*line), "A:ab|C:c");
}

TEST(OvkZStyledTextDocument, InsertLinesGivesOneLinePerString)
{
    OvkZStyledTextDocument doc;
    // InsertLines needs a caret to start from. The first string goes into the caret's line and
    // only the others add lines, hence three lines for three strings and not four.
    doc.SetCaret(OvkZStyledTextPos(0, 0, 1), nullptr);
    OvkZStringList texts;
    for (const char* t : {"first", "second", "\x95\x5C"})
        texts.AddTail(t);
    doc.InsertLines(texts);
    ASSERT_EQ(doc.GetLineCount(), 3);
    EXPECT_EQ(doc.GetCaret().line, 2);
    // The last string is two bytes but one character, so the caret behind it has index 1.
    EXPECT_EQ(doc.GetCaret().CharIndex(), 1);
    EXPECT_EQ(ovkz_styled_text_document_test::Normalized(doc), "-:first / -:second / -:\\x95\\ @2,1");
}

TEST(OvkZStyledTextDocument, LinesArePlacedInTheTextBox)
{
    OvkZStyledTextDocument doc;
    // The factories are set before the first caret, which creates the first line and run, so that
    // those are fakes with known sizes too. With size 10 a character advances 10 and a line is 20
    // high.
    doc.SetFactories(&FakeRun::New, &FakeRun::NewCopy);
    const OvkZTextStyle s = Style("A", 10);
    doc.SetCaret(OvkZStyledTextPos(0, 0, 1), &s);
    OvkZStringList texts;
    for (const char* t : {"ab", "cdef", "g"})
        texts.AddTail(t);
    doc.InsertLines(texts);  // 20, 40 and 10 wide, 20 high

    OvkZZoomTransform t;
    ASSERT_EQ(t.SetScale(1.0, 5, 7), kOvkOk);
    OvkZRect r;
    doc.Measure(&r, t, false);
    // The box is the longest line by the sum of the line heights, moved by the offsets: 5 + 40 =
    // 45 and 7 + 3 * 20 = 67. For columns the two swap: 5 + 60 = 65 and 7 + 40 = 47.
    EXPECT_EQ(r, OvkZRect(5, 7, 45, 67));
    doc.Measure(&r, t, true);
    EXPECT_EQ(r, OvkZRect(5, 7, 65, 47));

    struct Case {
        int alignment;
        bool vertical;
        int line;
        OvkZRect rect;
    };
    const Case kCases[] = {
        {0, false, 1, OvkZRect(5, 27, 45, 47)},   {1, false, 1, OvkZRect(35, 27, 75, 47)},  // (100 - 40) / 2
        {2, false, 1, OvkZRect(65, 27, 105, 47)}, {1, false, 2, OvkZRect(50, 47, 60, 67)},  // (100 - 10) / 2 = 45
        {0, true, 0, OvkZRect(45, 7, 65, 27)},  // line 0 is the rightmost column
        {0, true, 1, OvkZRect(25, 7, 45, 47)},    {0, true, 2, OvkZRect(5, 7, 25, 17)},
        {1, true, 1, OvkZRect(25, 37, 45, 77)},                                         // (100 - 40) / 2
        {2, true, 2, OvkZRect(5, 97, 25, 107)},   {0, false, 3, OvkZRect(5, 7, 5, 7)},  // past the last line
        {0, true, -1, OvkZRect(5, 7, 5, 7)},
    };
    for (const Case& c : kCases) {
        for (int i = 0; i < doc.GetLineCount(); ++i)
            doc.GetLine(i)->SetAlignment(c.alignment);
        // The 100 is the room along the text, a width for horizontal lines and a height for
        // columns.
        EXPECT_EQ(doc.GetLineRect(c.line, t, c.vertical, 100), c.rect)
            << c.alignment << " " << c.vertical << " " << c.line;
    }

    // Drawing places each line at its rectangle, at the transform's scale.
    for (int i = 0; i < doc.GetLineCount(); ++i)
        doc.GetLine(i)->SetAlignment(0);
    ASSERT_EQ(t.SetScale(2.0, 5, 7), kOvkOk);
    // The log outlives single tests and draws, so it is emptied to hold only the calls made by the
    // next Draw.
    FakeRun::Log().clear();
    EXPECT_EQ(doc.Draw(t, true, 300, reinterpret_cast<OvkZTccb*>(0x10)), 3);
    std::vector<OvkZRect> inked;
    // Placing the caret leaves empty runs in the lines, and these may be logged as well; only runs
    // with text have a rectangle worth comparing.
    for (const FakeRun::Drawn& d : FakeRun::Log())
        if (!d.text.empty())
            inked.push_back(d.rect);
    // This has to be an ASSERT, since the lines below index the vector.
    ASSERT_EQ(inked.size(), 3u);
    EXPECT_EQ(inked[0], OvkZRect(85, 7, 125, 47));  // columns 40 wide, 120 in all
    EXPECT_EQ(inked[1], OvkZRect(45, 7, 85, 87));
    EXPECT_EQ(inked[2], OvkZRect(5, 7, 45, 27));
}

// A point is multiplied by the scale, rounded towards minus infinity and then moved by the
// offsets. Both SetMapping and Draw set the transform that is used.
TEST(OvkZStyledTextDocument, MapPointUsesTheDrawnScaleAndOffsets)
{
    OvkZStyledTextDocument doc;
    OvkZPoint out;
    doc.MapPoint(OvkZPoint(12, -3), &out);
    EXPECT_EQ(out, OvkZPoint(12, -3));  // identity before any mapping

    OvkZZoomTransform t;
    ASSERT_EQ(t.SetScale(1.5, 100, -20), kOvkOk);
    doc.SetMapping(t);
    doc.MapPoint(OvkZPoint(12, -3), &out);
    // x is 12 * 1.5 + 100 = 118. y is -3 * 1.5 = -4.5, taken down to -5, and then -5 - 20 = -25;
    // rounding towards zero would give -24.
    EXPECT_EQ(out, OvkZPoint(118, -25));  // -4.5 shifts down to -5
    doc.MapPoint(OvkZPoint(0x40000000, 0), &out);
    EXPECT_EQ(out.x, 0x60000000 + 100);  // the product needs 64 bits

    ASSERT_EQ(t.SetScale(0.25, 1, 2), kOvkOk);
    // Draw records its transform even with no lines and no target. Then 9 * 0.25 = 2.25 becomes 2,
    // and the offsets make it (3, 4).
    doc.Draw(t, false, 10, nullptr);
    doc.MapPoint(OvkZPoint(9, 9), &out);
    EXPECT_EQ(out, OvkZPoint(3, 4));
}

TEST(OvkZStyledTextDocument, StoredDocumentReadsBackEqual)
{
    using namespace ovkz_styled_text_document_test;
    OvkZStyledTextDocument doc;
    // The script covers two styles on one line, a double-byte character and a selection across
    // lines, so each of these has to survive the round trip.
    Play(&doc, "C 0 0;Y A;T:ab;Y B;T:c\x95\x5C;N;T:second;S 0 1 1 3");
    doc.GetLine(1)->SetAlignment(OvkZStyledTextLine::kAlignCentre);
    const std::vector<uint8_t> good = Stored(doc);

    // A selection is taken back as stored: the same bytes again.
    OvkZStyledTextDocument back;
    ASSERT_EQ(ReadBytes(&back, good, good.size()), kOvkOk);
    EXPECT_EQ(Dump(back), Dump(doc));
    EXPECT_EQ(back.GetMode(), OvkZStyledTextDocument::kModeSelection);
    EXPECT_TRUE(back.GetAnchor() == doc.GetAnchor());
    EXPECT_EQ(back.GetLine(1)->GetAlignment(), OvkZStyledTextLine::kAlignCentre);
    // Equal bytes are a stronger check than equal dumps, as they also cover fields that the dump
    // may not show.
    EXPECT_EQ(Stored(back), good);

    OvkZStyledTextDocument copy(doc);
    EXPECT_EQ(Stored(copy), good);

    // With a caret, reading sets the caret, which adds an empty run: the
    // text, styles and caret are the same.
    Play(&doc, "C 1 2");
    // The bytes are taken before Normalized is called on doc below, which would merge runs in it.
    const std::vector<uint8_t> withCaret = Stored(doc);
    ASSERT_EQ(ReadBytes(&back, withCaret, withCaret.size()), kOvkOk);
    EXPECT_EQ(back.GetMode(), OvkZStyledTextDocument::kModeCaret);
    EXPECT_EQ(Normalized(back), Normalized(doc));

    // Without a stored caret the caret goes to the start.
    std::vector<uint8_t> noCaret = good;
    // The stream starts with the caret's line, and all bits set reads as -1, an unset position.
    // The stored anchor is still there, but without a caret it must not bring back a selection.
    OvkZByteOrder::PutUInt32(noCaret.data(), 0xFFFFFFFF, false);
    ASSERT_EQ(ReadBytes(&back, noCaret, noCaret.size()), kOvkOk);
    EXPECT_EQ(back.GetMode(), OvkZStyledTextDocument::kModeCaret);
    EXPECT_EQ(back.GetCaret().line, 0);
    EXPECT_EQ(back.GetCaret().CharIndex(), 0);
}

TEST(OvkZStyledTextDocument, StoredSelectionOnMissingLinesIsClamped)
{
    using namespace ovkz_styled_text_document_test;
    OvkZStyledTextDocument doc;
    Play(&doc, "C 0 0;T:abc;N;T:de;S 0 1 1 1");
    const std::vector<uint8_t> good = Stored(doc);
    // Offsets: caret line 0, column 4, before 8; anchor line 9, column 13, before 17.
    struct Case {
        uint32_t caretLine, caretColumn, anchorLine, anchorColumn;
        int mode;
        int caretLineOut, caretIndexOut;
    };
    const Case kCases[] = {
        {7, 0, 5, 0, OvkZStyledTextDocument::kModeCaret, 1, 0},  // both past the end: one place
        {9, 0, 0, 1, OvkZStyledTextDocument::kModeSelection, 1, 0},
        {1, 0x7FFFFFFF, 0x80000000, 0, OvkZStyledTextDocument::kModeSelection, 1, 2},
        {0, 0xFFFFFFF0, 0, 0x7FFFFFFF, OvkZStyledTextDocument::kModeSelection, 0, 0},
    };
    for (const Case& c : kCases) {
        // Each case patches a fresh copy of the good bytes. The two before flags stay as stored,
        // so the patched columns are plain character indexes.
        std::vector<uint8_t> bytes = good;
        OvkZByteOrder::PutUInt32(bytes.data() + 0, c.caretLine, false);
        OvkZByteOrder::PutUInt32(bytes.data() + 4, c.caretColumn, false);
        OvkZByteOrder::PutUInt32(bytes.data() + 9, c.anchorLine, false);
        OvkZByteOrder::PutUInt32(bytes.data() + 13, c.anchorColumn, false);
        OvkZStyledTextDocument back;
        ASSERT_EQ(ReadBytes(&back, bytes, bytes.size()), kOvkOk) << c.caretLine;
        EXPECT_EQ(back.GetMode(), c.mode) << c.caretLine;
        EXPECT_EQ(back.GetCaret().line, c.caretLineOut) << c.caretLine;
        EXPECT_EQ(back.GetCaret().CharIndex(), c.caretIndexOut) << c.caretLine;
        EXPECT_TRUE(Consistent(back)) << c.caretLine;
        // Editing the clamped selection stays on the lines.
        back.Delete();
        // Typing right after the deletion shows that the caret left by it is usable, not merely in
        // range.
        back.InsertText("x");
        EXPECT_TRUE(Consistent(back)) << c.caretLine;
    }
}

TEST(OvkZStyledTextDocument, TruncatedAndCorruptStreamsFailWithoutChangingTheDocument)
{
    using namespace ovkz_styled_text_document_test;
    OvkZStyledTextDocument doc;
    // The document includes an empty line, two styles and a double-byte character, so the cuts
    // below fall into many kinds of field.
    Play(&doc, "C 0 0;Y A;T:ab;Y B;T:cd;N;T:\x95\x5Cx;N;N;T:end;S 0 1 2 0");
    const std::vector<uint8_t> good = Stored(doc);

    OvkZStyledTextDocument target;
    Play(&target, "C 0 0;T:keep");
    const std::string before = Dump(target);
    for (size_t n = 0; n < good.size(); ++n) {
        // A failed read must leave the target as it was, so ReadFrom may not replace anything
        // until the whole stream has been read.
        EXPECT_NE(ReadBytes(&target, good, n), kOvkOk) << n;
        // The loop stops at the first change, because every later comparison with the old dump
        // would then fail too.
        ASSERT_EQ(Dump(target), before) << n;
    }

    // Line counts the data cannot hold are refused before any line is read.
    struct Case {
        uint32_t count;
        OvkZResult code;
    };
    // A count with the top bit set is negative and is a bad length; a positive one too large for
    // the remaining bytes is reported as the end of the stream.
    const Case kCases[] = {{0x7FFFFFFF, kOvkErrStreamEnd},
                           {0x1000, kOvkErrStreamEnd},
                           {0x80000000, kOvkErrStreamBadLength},
                           {0xFFFFFFFF, kOvkErrStreamBadLength}};
    for (const Case& c : kCases) {
        std::vector<uint8_t> bytes = good;
        // The line count follows the caret and the anchor, each stored in 4 + 4 + 1 bytes, so it
        // lies at offset 18.
        OvkZByteOrder::PutUInt32(bytes.data() + 18, c.count, false);
        EXPECT_EQ(ReadBytes(&target, bytes, bytes.size()), c.code) << c.count;
        EXPECT_EQ(Dump(target), before);
    }

    // Cuts, flips and hostile values: an error or a document that can be edited.
    const std::vector<std::vector<uint8_t>> corpus = corvane_test::MakeMutationCorpus(good, 48, 400);
    int accepted = 0;
    for (const std::vector<uint8_t>& bytes : corpus) {
        OvkZStyledTextDocument d;
        if (ReadBytes(&d, bytes, bytes.size()) != kOvkOk)
            continue;
        ++accepted;
        // Checked before the script runs, which has no C step at its start and relies on the mode
        // that reading has set.
        ASSERT_TRUE(Consistent(d));
        // The last selection reaches far past the end and is clamped, so the closing D empties
        // whatever document was read.
        Play(&d, "Y B;T:x;N;D;D;D;Y A;T:yz;S 0 0 9 9;D");
        ASSERT_TRUE(Consistent(d));
        const std::vector<uint8_t> again = Stored(d);
        OvkZStyledTextDocument e;
        // Whatever the document has become, its own output must be readable again.
        EXPECT_EQ(ReadBytes(&e, again, again.size()), kOvkOk);
    }
    // Without this check the loop would also pass if every changed stream were refused, and the
    // edits above would never have run.
    EXPECT_GT(accepted, 0);
}
