#ifndef OVKZSTYLEDTEXT_H
#define OVKZSTYLEDTEXT_H
// Styled text placed over a picture: runs of text in one style
// (OvkZStyledText), lines of runs with an alignment (OvkZStyledTextLine) and
// the editable document of lines with a caret and a selection
// (OvkZStyledTextDocument).
//
// Every count, index and cut is in characters of the run's encoding
// (Shift-JIS by default), never in bytes. The portable classes measure and
// place; the glyphs are drawn by the Win32 run (OvkYStyledText), which the
// document's factories create in place of a plain run.
//
// Stored forms (little-endian, on an OvkZStorage):
//   run:      text length (4), text bytes without terminator, text style record
//   line:     alignment (4), run count (4), the runs
//   document: caret line (4), caret column (4), caret before (1), anchor line
//             (4), anchor column (4), anchor before (1), line count (4), lines
#include <windows.h>

#include <stdint.h>

#include "OvkZError.h"
#include "OvkZGeometry.h"
#include "OvkZList.h"
#include "OvkZPtrArray.h"
#include "OvkZString.h"
#include "OvkZTextStyle.h"

class OvkZStorage;
class OvkZTccb;
class OvkZStyledText;

// Makers of runs for lines and documents: a new empty run, and a copy of a
// run. Either may answer null when memory is short.
typedef OvkZStyledText* (*OvkZStyledTextNewFunc)();
typedef OvkZStyledText* (*OvkZStyledTextCopyFunc)(const OvkZStyledText& other);

// A run: bytes of text in one style and encoding. The encoder is shared and
// never owned.
class OvkZStyledText {
public:
    // Empty text, default style, the Shift-JIS encoder.
    OvkZStyledText();
    OvkZStyledText(const OvkZStyledText& other);
    OvkZStyledText& operator=(const OvkZStyledText& other);
    virtual ~OvkZStyledText();

    // The text (WriteString) and then the style's record; the first failing
    // code. Reading refuses a stored length beyond the data.
    [[nodiscard]] virtual OvkZResult WriteTo(OvkZStorage* stream) const;
    [[nodiscard]] virtual OvkZResult ReadFrom(OvkZStorage* stream);
    // The run's size at scale: with fullHeight the full cell, else the base
    // height (ascent) that lines up runs of different sizes. The portable run
    // answers 0 by 0.
    virtual void GetExtent(int* width, int* height, bool vertical, bool fullHeight, double scale);
    // Draws the run into the rectangle of an image buffer of 4-byte pixels,
    // or of a device context. The portable run draws nothing.
    virtual void RenderToTccb(const OvkZRect& rect, bool vertical, double scale, OvkZTccb* target);
    virtual void Draw(const OvkZRect& rect, bool vertical, double scale, HDC dc);
    // The character under x (along the run) and whether x is in its first
    // half; the portable run answers 0.
    virtual int GetCharIndexAt(int x, bool vertical, double scale, uint8_t* before);
    // The run's extent along the text up to and including a character; the
    // portable run answers 0.
    virtual int GetCharOffset(int index, bool vertical, double scale);

    int GetCharCount() const;
    void Append(const char* text);
    void SetStyle(const OvkZTextStyle& style) { m_style = style; }
    const OvkZTextStyle& GetStyle() const { return m_style; }
    const OvkZString& GetText() const { return m_text; }
    void SetText(const char* text) { m_text = text; }
    OvkZTextEncode* GetEncoder() const { return m_encoder; }  // not owned
    // Null keeps the current encoder.
    void SetEncoder(OvkZTextEncode* encoder);

    // first gets the first n characters, second the rest; both take this
    // run's style and encoder. n is held to 0 .. character count.
    void Split(int n, OvkZStyledText* first, OvkZStyledText* second) const;
    // out becomes a copy of this run holding the characters first..last
    // (inclusive, limited as Mid limits them).
    void CopyRange(int first, int last, OvkZStyledText* out) const;
    void CopyHead(int last, OvkZStyledText* out) const { CopyRange(0, last, out); }
    // The text of the characters first..last inclusive: swapped when first >
    // last, last limited to the final character; empty when first is
    // negative or past the count, or last is negative.
    OvkZString Mid(int first, int last) const;
    void Clear() { m_text.Empty(); }
    // Removes the characters min..max inclusive: nothing when the smaller is
    // at or past the count; a negative smaller counts as 0; the larger is
    // limited to the last character.
    void DeleteRange(int i, int j);

    // The inclusive range min(i, j) .. max(i, j) of a text of count
    // characters: a negative smaller counts as 0, the larger is limited to
    // the last character; false when nothing of it remains (the smaller at
    // or past the count).
    static bool LimitCharRange(int i, int j, int count, int* lo, int* hi);
    // Byte offset where character n starts (the text length for n at or past
    // the count, 0 for n below 1).
    int CharToByte(int n) const;

private:
    OvkZString m_text;
    OvkZTextStyle m_style;
    OvkZTextEncode* m_encoder;  // not owned; shared by every run
};

// A line: an ordered list of owned runs and an alignment across the text box
// (0 start, 1 centre, 2 end). Positions are character indices over all runs.
class OvkZStyledTextLine {
public:
    enum { kAlignStart = 0, kAlignCentre = 1, kAlignEnd = 2 };

    OvkZStyledTextLine() = default;
    OvkZStyledTextLine(const OvkZStyledTextLine&) = delete;
    OvkZStyledTextLine& operator=(const OvkZStyledTextLine&) = delete;
    // Deletes every run.
    virtual ~OvkZStyledTextLine();

    void SetFactories(OvkZStyledTextNewFunc newRun, OvkZStyledTextCopyFunc copyRun);
    int32_t GetAlignment() const { return m_alignment; }
    void SetAlignment(int32_t alignment) { m_alignment = alignment; }

    int GetRunCount() const { return m_runs.GetCount(); }
    OvkZStyledText* GetRun(int index) { return static_cast<OvkZStyledText*>(m_runs.GetAt(index)); }
    // Deletes the run; nothing for an index outside the list.
    void RemoveRun(int index);
    // Deletes every run.
    void RemoveAllRuns();
    // Takes ownership of run and inserts it at index (0 .. count); false,
    // and the run deleted, when it cannot be inserted.
    bool InsertRun(int index, OvkZStyledText* run);

    int GetCharCount();
    // Characters of the runs up to and including run (the whole line when
    // run is not in it).
    int GetCharCountThrough(const OvkZStyledText* run);
    // The run holding position p and p's offset in it; a position at a run
    // boundary answers the following run at offset 0, a position past the
    // end the last run at its count. -1 without runs. A negative p counts as 0.
    int FindRun(int p, int* offset);
    OvkZStyledText* GetRunAt(int p, int* offset);
    // Appends copies of the other line's runs.
    void AppendCopies(OvkZStyledTextLine& other);
    // A fresh empty run at position p, in the style of the run it stands in
    // or after, for text typed there; null past the end or without memory.
    OvkZStyledText* InsertRunAt(int p);
    // Splits the run that holds p strictly inside into its two parts.
    void SplitRunAt(int p);
    // Splits this line at p into first and second (their runs replaced),
    // each starting with an empty run in the style at p; both normalized.
    void SplitAt(int p, OvkZStyledTextLine* first, OvkZStyledTextLine* second);
    // Removes the characters min(a, b) .. max(a, b) inclusive, then normalizes.
    void DeleteRange(int a, int b);
    // Drops empty runs and merges neighbours of equal style; keeps at least
    // one run.
    void Normalize();

    // Horizontal: widths summed, the largest height; vertical: the largest
    // width, heights summed.
    void Measure(int* width, int* height, bool vertical, bool fullHeight, double scale);
    // Places every run in rect (runs of different sizes on one base line, or
    // centred in a column) and lets it draw into dc, else into target.
    void Draw(const OvkZRect& rect, bool vertical, double scale, HDC dc, OvkZTccb* target);
    void DrawToTccb(const OvkZRect& rect, bool vertical, double scale, OvkZTccb* target)
    {
        Draw(rect, vertical, scale, nullptr, target);
    }

    // Reading replaces the runs; counts are checked against the data left.
    [[nodiscard]] OvkZResult WriteTo(OvkZStorage* stream);
    [[nodiscard]] OvkZResult ReadFrom(OvkZStorage* stream);

    // A new empty run or a copy through the factories; null without memory.
    OvkZStyledText* NewRun() const;
    OvkZStyledText* CopyRun(const OvkZStyledText& run) const;

private:
    // A new empty run carrying style.
    OvkZStyledText* NewRunWithStyle(const OvkZTextStyle& style) const;

    OvkZPtrArray m_runs;  // of OvkZStyledText, owned
    int32_t m_alignment = kAlignStart;
    OvkZStyledTextNewFunc m_newRun = nullptr;
    OvkZStyledTextCopyFunc m_copyRun = nullptr;
};

// A position in a document: line (-1 none), column and before. Its character
// index is column when before is set, column + 1 otherwise.
struct OvkZStyledTextPos {
    int32_t line = -1;
    int32_t column = 0;
    uint8_t before = 0;

    OvkZStyledTextPos() { }
    OvkZStyledTextPos(int32_t l, int32_t c, uint8_t b) : line(l), column(c), before(b) { }

    bool IsSet() const { return line != -1; }
    void Clear() { *this = OvkZStyledTextPos(); }
    // Saturates at the 32-bit range.
    int32_t CharIndex() const { return before != 0 || column == INT32_MAX ? column : column + 1; }
    bool operator==(const OvkZStyledTextPos& o) const { return line == o.line && CharIndex() == o.CharIndex(); }
    bool operator!=(const OvkZStyledTextPos& o) const { return !(*this == o); }
    bool operator<(const OvkZStyledTextPos& o) const
    {
        return line < o.line || (line == o.line && CharIndex() < o.CharIndex());
    }
};

// The editable text of a text object: owned lines, a caret, an optional
// selection (caret and anchor) and the run that receives typed text.
class OvkZStyledTextDocument {
public:
    enum Mode { kModeNone = 0, kModeSelection = 1, kModeCaret = 2, kModeStyling = 3 };

    OvkZStyledTextDocument() = default;
    // Takes the other's factories and mapping and reads a stored copy of it.
    OvkZStyledTextDocument(const OvkZStyledTextDocument& other);
    OvkZStyledTextDocument& operator=(const OvkZStyledTextDocument&) = delete;
    // Deletes the lines.
    virtual ~OvkZStyledTextDocument();

    void SetFactories(OvkZStyledTextNewFunc newRun, OvkZStyledTextCopyFunc copyRun);

    int GetLineCount() const { return m_lines.GetCount(); }
    OvkZStyledTextLine* GetLine(int index) { return static_cast<OvkZStyledTextLine*>(m_lines.GetAt(index)); }
    // Deletes the line (forgetting it as the current line); nothing outside.
    void RemoveLine(int index);
    int32_t GetMode() const { return m_mode; }
    const OvkZStyledTextPos& GetCaret() const { return m_caret; }
    const OvkZStyledTextPos& GetAnchor() const { return m_anchor; }
    OvkZStyledText* GetCurrentRun() const { return m_currentRun; }  // not owned; null when none

    // A position on an existing line with its index held to 0 .. length
    // (line 0 column 0 for a document without lines).
    OvkZStyledTextPos ClampPosition(const OvkZStyledTextPos& p);
    static void OrderPositions(OvkZStyledTextPos* a, OvkZStyledTextPos* b);

    // Caret mode at the clamped position, with a fresh empty run there that
    // takes style when one is given. Makes a first line when there is none.
    void SetCaret(const OvkZStyledTextPos& p, const OvkZTextStyle* style);
    // Selection mode from anchor to caret, both clamped; equal ends give
    // caret mode at the caret.
    void SetSelection(const OvkZStyledTextPos& anchor, const OvkZStyledTextPos& caret);
    // Replaces the selection, then appends to the current run.
    void InsertText(const char* text);
    // InsertText of each string with NewLine between them.
    void InsertLines(OvkZStringList& texts);
    // Splits the caret's line at the caret (after deleting a selection); the
    // caret goes to the start of the new line in the style it had.
    void NewLine();
    // Deletes the selection, or the character before the caret (joining
    // with the line above at a line start).
    void Delete();
    // Gives the selection, or the text typed next at the caret, the style.
    void SetStyle(const OvkZTextStyle& style);
    // Splits runs at the selection's ends and collects the runs inside it.
    void CollectSelectedRuns(OvkZPtrArray* out);
    void NormalizeSelectedLines();

    // The text's extent from the transform's origin at its scale.
    void Measure(OvkZRect* out, const OvkZZoomTransform& transform, bool vertical);
    // Where line i goes in a text box of extent boxExtent (its width, or its
    // height for vertical text); empty at the origin past the last line.
    OvkZRect GetLineRect(int i, const OvkZZoomTransform& transform, bool vertical, int boxExtent);
    // Draws every line into the buffer and keeps the transform as the
    // mapping of MapPoint; answers the number of lines.
    int Draw(const OvkZZoomTransform& transform, bool vertical, int boxExtent, OvkZTccb* target);

    // The mapping of document points to device units: a 16.16 scale and two
    // integer offsets, taken from a transform.
    void SetMapping(const OvkZZoomTransform& transform);
    // x' = (x × scale) >> 16 + offset x in 64 bits, likewise y.
    void MapPoint(const OvkZPoint& point, OvkZPoint* out) const;

    // Reading replaces the document only when the whole stream was read; a
    // stored caret or selection is clamped to the lines read.
    [[nodiscard]] OvkZResult WriteTo(OvkZStorage* stream);
    [[nodiscard]] OvkZResult ReadFrom(OvkZStorage* stream);

private:
    OvkZStyledTextLine* NewLineObject() const;
    void ForgetCurrent()
    {
        m_currentRun = nullptr;
        m_currentLine = nullptr;
    }
    void DeleteAllLines();
    // The selection's ends in order; false without a selection.
    bool GetOrderedSelection(OvkZStyledTextPos* start, OvkZStyledTextPos* end) const;

    OvkZPtrArray m_lines;  // of OvkZStyledTextLine, owned
    int32_t m_mode = kModeNone;
    OvkZStyledTextPos m_caret;
    OvkZStyledTextPos m_anchor;
    OvkZStyledText* m_currentRun = nullptr;       // not owned; a run of m_currentLine
    OvkZStyledTextLine* m_currentLine = nullptr;  // not owned; one of m_lines
    OvkZStyledTextNewFunc m_newRun = nullptr;
    OvkZStyledTextCopyFunc m_copyRun = nullptr;
    int32_t m_mapScale = 65536;  // 16.16
    int32_t m_mapOffsetX = 0;
    int32_t m_mapOffsetY = 0;
};

#endif
