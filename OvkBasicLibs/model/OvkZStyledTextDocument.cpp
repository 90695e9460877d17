// The styled-text document: editing steps at the caret or over the
// selection, layout of the lines in a text box, and the stored form.
//
// The current run is a run of the current line that receives typed text. Any
// step that deletes runs of that line (normalizing, deleting characters,
// replacing or removing the line) forgets it first and sets the caret again,
// which makes a fresh run; the document never keeps a pointer to a run or a
// line it no longer holds.
#include "OvkZStyledText.h"

#include <new>
#include <vector>

#include "OvkZStorage.h"

namespace {
namespace ovkz_styled_text_document {

// The smallest stored line: alignment (4) and a run count of 0 (4).
const int64_t kMinStoredLineBytes = 8;

// The measured size of one line with its alignment, so that PlaceLine can work without measuring
// again.
struct LineBox {
    int width = 0;
    int height = 0;
    int32_t alignment = 0;
};

// Offset of a line of length size in a box of extent box for an alignment:
// start, centre (truncated toward zero) or end; unknown alignments start.
int AlignIn(int32_t alignment, int box, int size)
{
    // For a box of 100 and a line of 40, centre gives 30 and end gives 60. A line longer than the
    // box gets a negative offset: box 40 and size 45 give -2 and -5.
    switch (alignment) {
    case OvkZStyledTextLine::kAlignCentre:
        return (box - size) / 2;
    case OvkZStyledTextLine::kAlignEnd:
        return box - size;
    default:
        return 0;
    }
}

// The rectangle of line i, before the move to the origin: horizontal lines
// stack downwards and align across the box width; vertical lines are columns
// from the right (line 0 rightmost) and align down the box height.
OvkZRect PlaceLine(const std::vector<LineBox>& boxes, size_t i, bool vertical, int boxExtent)
{
    const LineBox& b = boxes[i];
    if (vertical) {
        int total = 0;
        for (const LineBox& x : boxes)
            total += x.width;
        int through = 0;
        for (size_t k = 0; k <= i; ++k)
            through += boxes[k].width;
        const int left = total - through;
        const int top = AlignIn(b.alignment, boxExtent, b.height);
        return OvkZRect(left, top, left + b.width, top + b.height);
    }
    int top = 0;
    for (size_t k = 0; k < i; ++k)
        top += boxes[k].height;
    const int left = AlignIn(b.alignment, boxExtent, b.width);
    return OvkZRect(left, top, left + b.width, top + b.height);
}

}  // namespace ovkz_styled_text_document
}  // namespace

// The factories are copied first because ReadFrom builds its lines through NewLineObject, which
// passes them on. The mapping is copied here because it is not part of the stored form.
OvkZStyledTextDocument::OvkZStyledTextDocument(const OvkZStyledTextDocument& other)
    : m_newRun(other.m_newRun), m_copyRun(other.m_copyRun), m_mapScale(other.m_mapScale),
      m_mapOffsetX(other.m_mapOffsetX), m_mapOffsetY(other.m_mapOffsetY)
{
    // The copy is the other's stored form read back: runs are made by the
    // factories, and the caret and selection are set as reading sets them.
    // Writing does not change the document.
    OvkZStorageMemoryWrite stream;
    if (const_cast<OvkZStyledTextDocument&>(other).WriteTo(&stream) != kOvkOk)
        return;
    // Writing leaves the position at the end, so the stream goes back to its start before it is
    // read.
    if (stream.SeekTo(0, kOvkSeekStart) != kOvkOk)
        return;
    (void)ReadFrom(&stream);
}

OvkZStyledTextDocument::~OvkZStyledTextDocument()
{
    DeleteAllLines();
}

// Takes effect for lines created from now on; lines already held are not given the new pair.
void OvkZStyledTextDocument::SetFactories(OvkZStyledTextNewFunc newRun, OvkZStyledTextCopyFunc copyRun)
{
    m_newRun = newRun;
    m_copyRun = copyRun;
}

// Gives null when memory runs out. The caller owns the line until it has been put into m_lines.
OvkZStyledTextLine* OvkZStyledTextDocument::NewLineObject() const
{
    OvkZStyledTextLine* line = new (std::nothrow) OvkZStyledTextLine();
    if (line != nullptr)
        line->SetFactories(m_newRun, m_copyRun);
    return line;
}

void OvkZStyledTextDocument::DeleteAllLines()
{
    // Forgotten before the lines go, because the current line and run are among what is deleted.
    ForgetCurrent();
    for (int i = m_lines.GetCount() - 1; i >= 0; --i)
        delete GetLine(i);
    m_lines.RemoveAll();
}

void OvkZStyledTextDocument::RemoveLine(int index)
{
    OvkZStyledTextLine* line = GetLine(index);
    if (line == nullptr)
        return;
    // Other lines can go without disturbing the current run, so it is forgotten only when its own
    // line is removed.
    if (line == m_currentLine)
        ForgetCurrent();
    m_lines.RemoveAt(index);
    delete line;
}

// A position stands for a character index: column when before is set, column + 1 otherwise. In a
// line of 5 characters, column 4 with before 0 means index 5 and becomes (line, 5, 1), while
// column 3 with before 0 means index 4 and is kept as given.
OvkZStyledTextPos OvkZStyledTextDocument::ClampPosition(const OvkZStyledTextPos& p)
{
    const int n = GetLineCount();
    if (n == 0)
        return OvkZStyledTextPos(0, 0, 1);
    const int32_t line = p.line < 0 ? 0 : (p.line >= n ? n - 1 : p.line);
    const int length = GetLine(line)->GetCharCount();
    // In 64 bits: a stored column may be any 32-bit value.
    const int64_t index = static_cast<int64_t>(p.column) + (p.before != 0 ? 0 : 1);
    if (index < 0)
        return OvkZStyledTextPos(line, 0, 1);
    if (index >= length)
        return OvkZStyledTextPos(line, length, 1);
    return OvkZStyledTextPos(line, p.column, p.before);
}

void OvkZStyledTextDocument::OrderPositions(OvkZStyledTextPos* a, OvkZStyledTextPos* b)
{
    if (*b < *a) {
        const OvkZStyledTextPos t = *a;
        *a = *b;
        *b = t;
    }
}

// Works on clamped copies and leaves m_caret and m_anchor as they are. The outputs are written
// only when the result is true.
bool OvkZStyledTextDocument::GetOrderedSelection(OvkZStyledTextPos* start, OvkZStyledTextPos* end) const
{
    OvkZStyledTextDocument* self = const_cast<OvkZStyledTextDocument*>(this);
    if (!m_anchor.IsSet() || GetLineCount() == 0)
        return false;
    *start = self->ClampPosition(m_caret);
    *end = self->ClampPosition(m_anchor);
    OrderPositions(start, end);
    return true;
}

void OvkZStyledTextDocument::SetCaret(const OvkZStyledTextPos& p, const OvkZTextStyle* style)
{
    if (m_mode == kModeCaret) {
        // Leaving a position tidies the line behind. Normalizing can delete the current run, so
        // the pointer is dropped straight after.
        if (p != m_caret) {
            if (m_currentLine != nullptr)
                m_currentLine->Normalize();
            ForgetCurrent();
        }
    } else if (m_mode == kModeSelection || m_mode == kModeStyling) {
        // Must come before the anchor is cleared, since NormalizeSelectedLines does nothing
        // without one.
        NormalizeSelectedLines();
        m_anchor.Clear();
        ForgetCurrent();
    }
    m_mode = kModeCaret;
    // An empty document gets a first line here, so there is something to type into.
    if (GetLineCount() == 0) {
        OvkZStyledTextLine* line = NewLineObject();
        if (line != nullptr && m_lines.Add(line) < 0)
            delete line;
    }
    // Clamped only now, after normalizing and after the first line may have been added, so that it
    // fits the present lines.
    m_caret = ClampPosition(p);
    m_currentLine = GetLine(m_caret.line);
    m_currentRun = nullptr;
    if (m_currentLine != nullptr) {
        // Typed text goes into this run. A given style is put on it alone, so the text around the
        // caret keeps its own.
        m_currentRun = m_currentLine->InsertRunAt(m_caret.CharIndex());
        if (style != nullptr && m_currentRun != nullptr)
            m_currentRun->SetStyle(*style);
    }
}

void OvkZStyledTextDocument::SetSelection(const OvkZStyledTextPos& anchor, const OvkZStyledTextPos& caret)
{
    if (m_mode == kModeCaret && m_currentLine != nullptr)
        m_currentLine->Normalize();
    else if (m_mode == kModeSelection || m_mode == kModeStyling)
        NormalizeSelectedLines();
    ForgetCurrent();
    // With the anchor cleared and the mode at none, a SetCaret below has no old state to tidy a
    // second time.
    m_anchor.Clear();
    m_mode = kModeNone;
    const OvkZStyledTextPos a = ClampPosition(anchor);
    const OvkZStyledTextPos c = ClampPosition(caret);
    // Two ends that clamp to the same position select nothing, so this becomes a plain caret.
    if (GetLineCount() == 0 || a == c) {
        SetCaret(c, nullptr);
        return;
    }
    m_mode = kModeSelection;
    // The ends are stored as given, not sorted: the caret may lie before the anchor.
    // GetOrderedSelection sorts them when needed.
    m_caret = c;
    m_anchor = a;
}

void OvkZStyledTextDocument::InsertText(const char* text)
{
    if (text == nullptr)
        return;
    // Delete always leaves selection mode, so this runs at most once.
    while (m_mode == kModeSelection)
        Delete();
    // Typing needs the run that SetCaret made. In the other modes, or when no run could be made,
    // the text is dropped.
    if (m_mode != kModeCaret || m_currentRun == nullptr || m_currentLine == nullptr)
        return;
    m_currentRun->Append(text);
    // The caret follows the typed text by counting the line's characters through the current run.
    // This updates m_caret directly, so the run stays in use for the next text.
    m_caret = OvkZStyledTextPos(m_caret.line, m_currentLine->GetCharCountThrough(m_currentRun), 1);
}

// Breaks go between the texts and not after the last, so 3 texts add 2 line breaks. The first text
// replaces a selection if there is one.
void OvkZStyledTextDocument::InsertLines(OvkZStringList& texts)
{
    const int count = texts.GetCount();
    for (int i = 0; i < count; ++i) {
        InsertText(texts.GetAt(i));
        if (i + 1 < count)
            NewLine();
    }
}

void OvkZStyledTextDocument::NewLine()
{
    if (m_mode == kModeSelection)
        Delete();
    if (m_mode != kModeCaret)
        return;
    OvkZTextStyle kept;
    const bool haveStyle = m_currentRun != nullptr;
    // Copied by value, because the current run goes away with the old line.
    if (haveStyle)
        kept = m_currentRun->GetStyle();
    OvkZStyledTextLine* old = GetLine(m_caret.line);
    if (old == nullptr)
        return;
    OvkZStyledTextLine* first = NewLineObject();
    OvkZStyledTextLine* second = NewLineObject();
    // Both halves are allocated before the old line is touched, so a lack of memory leaves the
    // text unchanged.
    if (first == nullptr || second == nullptr) {
        delete first;
        delete second;
        return;
    }
    old->SplitAt(m_caret.CharIndex(), first, second);
    // The current run belongs to old, so it has to be forgotten before old is deleted.
    ForgetCurrent();
    m_lines.SetAt(m_caret.line, first);
    delete old;
    if (m_lines.InsertAt(m_caret.line + 1, second) < 0)
        delete second;
    // The caret starts the second line with the style it had before, so typing goes on looking the
    // same.
    SetCaret(OvkZStyledTextPos(m_caret.line + 1, 0, 1), haveStyle ? &kept : nullptr);
}

// Removes the selection if there is one. With a plain caret it removes the character before the
// caret, or joins the line to the one above when the caret is at its start.
void OvkZStyledTextDocument::Delete()
{
    if (m_mode == kModeSelection) {
        OvkZStyledTextPos s;
        OvkZStyledTextPos e;
        if (GetOrderedSelection(&s, &e)) {
            const int is = s.CharIndex();
            const int ie = e.CharIndex();
            OvkZStyledTextLine* start = GetLine(s.line);
            if (s.line == e.line) {
                // DeleteRange includes its last index, hence ie - 1: a selection from index 2 to 5
                // removes characters 2 to 4.
                if (ie > is)
                    start->DeleteRange(is, ie - 1);
            } else {
                const int length = start->GetCharCount();
                if (is < length)
                    start->DeleteRange(is, length - 1);
                for (int k = s.line + 1; k < e.line; ++k)
                    RemoveLine(s.line + 1);
                OvkZStyledTextLine* end = GetLine(s.line + 1);
                if (end != nullptr) {
                    if (ie > 0)
                        end->DeleteRange(0, ie - 1);
                    // The start line receives copies of the runs, which is why the end line can be
                    // deleted right after.
                    start->AppendCopies(*end);
                    RemoveLine(s.line + 1);
                }
            }
            // Cleared before SetCaret, which would otherwise normalize by line numbers that no
            // longer match the lines.
            m_anchor.Clear();
            SetCaret(OvkZStyledTextPos(s.line, is, 1), nullptr);
        } else {
            m_anchor.Clear();
            SetCaret(m_caret, nullptr);
        }
        return;
    }
    if (m_mode != kModeCaret)
        return;
    const int l = m_caret.line;
    const int i = m_caret.CharIndex();
    OvkZStyledTextLine* line = GetLine(l);
    if (line == nullptr)
        return;
    if (i > 0) {
        // Deleting normalizes the line, which may delete the current run: it
        // is forgotten and the caret set again.
        line->DeleteRange(i - 1, i - 1);
        ForgetCurrent();
        SetCaret(OvkZStyledTextPos(l, i - 1, 1), nullptr);
    } else if (l > 0) {
        OvkZStyledTextLine* above = GetLine(l - 1);
        // Taken before the lines are joined, since it is the place of the joint where the caret
        // belongs: a line of 6 characters above puts it at column 6.
        const int length = above->GetCharCount();
        above->AppendCopies(*line);
        RemoveLine(l);
        SetCaret(OvkZStyledTextPos(l - 1, length, 1), nullptr);
    }
}

// For a selection, restyles the runs inside it. For a caret, existing text stays as it is and only
// the fresh run at the caret gets the style.
void OvkZStyledTextDocument::SetStyle(const OvkZTextStyle& style)
{
    if (m_mode == kModeSelection) {
        m_mode = kModeStyling;
        OvkZPtrArray runs;
        CollectSelectedRuns(&runs);
        for (int i = 0; i < runs.GetCount(); ++i)
            static_cast<OvkZStyledText*>(runs.GetAt(i))->SetStyle(style);
        m_mode = kModeSelection;
        // Normalizing waits until the styles are set, because it may delete runs that the array
        // still points to.
        NormalizeSelectedLines();
    } else if (m_mode == kModeCaret) {
        // SetCaret normalizes only when the position changes, and here it stays the same, so the
        // line is tidied first.
        if (m_currentLine != nullptr)
            m_currentLine->Normalize();
        ForgetCurrent();
        SetCaret(m_caret, &style);
    }
}

void OvkZStyledTextDocument::CollectSelectedRuns(OvkZPtrArray* out)
{
    OvkZStyledTextPos s;
    OvkZStyledTextPos e;
    if (out == nullptr || !GetOrderedSelection(&s, &e))
        return;
    const int is = s.CharIndex();
    const int ie = e.CharIndex();
    // Splitting at both ends first lets a style be applied to whole runs without touching
    // characters outside the selection.
    GetLine(s.line)->SplitRunAt(is);
    GetLine(e.line)->SplitRunAt(ie);
    // With the ends split, every run lies wholly inside or outside the
    // selection. Runs are taken by the characters they hold, so an empty run
    // at a boundary never hides the run after it.
    for (int l = s.line; l <= e.line; ++l) {
        OvkZStyledTextLine* line = GetLine(l);
        const int from = l == s.line ? is : 0;
        const int to = l == e.line ? ie : line->GetCharCount();
        int start = 0;
        for (int k = 0; k < line->GetRunCount() && start < to; ++k) {
            OvkZStyledText* run = line->GetRun(k);
            const int count = run->GetCharCount();
            // start is the character offset of the run. With from = 3 and runs of 3, 0 and 4
            // characters, the first ends at 3 and is left out; the empty one and the third both
            // start at 3 and are taken.
            if (start >= from || (count > 0 && start + count > from))
                out->Add(run);
            start += count;
        }
    }
}

// The line numbers are limited to the lines present, since the text may have changed since they
// were stored. Without lines b is -1 and the loop does not run.
void OvkZStyledTextDocument::NormalizeSelectedLines()
{
    if (!m_anchor.IsSet())
        return;
    int a = m_caret.line < m_anchor.line ? m_caret.line : m_anchor.line;
    int b = m_caret.line < m_anchor.line ? m_anchor.line : m_caret.line;
    if (a < 0)
        a = 0;
    if (b > GetLineCount() - 1)
        b = GetLineCount() - 1;
    for (int l = a; l <= b; ++l)
        GetLine(l)->Normalize();
}

// Lines add up in the direction they stack, and the largest counts in the other. Lines of 40 by 10
// and 60 by 12 give 60 by 22 when horizontal and 100 by 12 when vertical.
void OvkZStyledTextDocument::Measure(OvkZRect* out, const OvkZZoomTransform& transform, bool vertical)
{
    if (out == nullptr)
        return;
    int width = 0;
    int height = 0;
    for (int i = 0; i < GetLineCount(); ++i) {
        int w = 0;
        int h = 0;
        GetLine(i)->Measure(&w, &h, vertical, true, transform.scale);
        if (vertical) {
            width += w;
            height = h > height ? h : height;
        } else {
            width = w > width ? w : width;
            height += h;
        }
    }
    out->Set(transform.intOriginX, transform.intOriginY, transform.intOriginX + width, transform.intOriginY + height);
}

OvkZRect OvkZStyledTextDocument::GetLineRect(int i, const OvkZZoomTransform& transform, bool vertical, int boxExtent)
{
    const OvkZPoint origin(transform.intOriginX, transform.intOriginY);
    // An index without a line gives an empty rectangle at the origin.
    if (i < 0 || i >= GetLineCount())
        return OvkZRect(origin.x, origin.y, origin.x, origin.y);
    // All lines are measured for one rectangle, because the place of a line depends on the sizes
    // of its neighbours.
    std::vector<ovkz_styled_text_document::LineBox> boxes(static_cast<size_t>(GetLineCount()));
    for (int k = 0; k < GetLineCount(); ++k) {
        OvkZStyledTextLine* line = GetLine(k);
        line->Measure(&boxes[k].width, &boxes[k].height, vertical, true, transform.scale);
        boxes[k].alignment = line->GetAlignment();
    }
    return ovkz_styled_text_document::PlaceLine(boxes, static_cast<size_t>(i), vertical, boxExtent).Offset(origin);
}

int OvkZStyledTextDocument::Draw(const OvkZZoomTransform& transform, bool vertical, int boxExtent, OvkZTccb* target)
{
    // Kept at the start of each drawing so that MapPoint uses the same transform as the lines
    // drawn.
    SetMapping(transform);
    const int n = GetLineCount();
    // Every line is measured once for all the placements.
    std::vector<ovkz_styled_text_document::LineBox> boxes(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        OvkZStyledTextLine* line = GetLine(k);
        line->Measure(&boxes[k].width, &boxes[k].height, vertical, true, transform.scale);
        boxes[k].alignment = line->GetAlignment();
    }
    const OvkZPoint origin(transform.intOriginX, transform.intOriginY);
    for (int k = 0; k < n; ++k) {
        const OvkZRect place =
            ovkz_styled_text_document::PlaceLine(boxes, static_cast<size_t>(k), vertical, boxExtent).Offset(origin);
        GetLine(k)->DrawToTccb(place, vertical, transform.scale, target);
    }
    return n;
}

void OvkZStyledTextDocument::SetMapping(const OvkZZoomTransform& transform)
{
    m_mapScale = transform.fixedScale;
    m_mapOffsetX = transform.intOriginX;
    m_mapOffsetY = transform.intOriginY;
}

void OvkZStyledTextDocument::MapPoint(const OvkZPoint& point, OvkZPoint* out) const
{
    if (out == nullptr)
        return;
    // The 64-bit product shifted arithmetically; the sum wraps as 32-bit
    // arithmetic does instead of overflowing.
    const int64_t x = (static_cast<int64_t>(point.x) * m_mapScale) >> 16;
    const int64_t y = (static_cast<int64_t>(point.y) * m_mapScale) >> 16;
    out->x = static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(m_mapOffsetX));
    out->y = static_cast<int32_t>(static_cast<uint32_t>(y) + static_cast<uint32_t>(m_mapOffsetY));
}

// Stores the caret, the anchor, the line count and then the lines, the order in which ReadFrom
// takes them. The first failure stops the chain and is returned. The mode is not stored; reading
// derives it from the two positions.
OvkZResult OvkZStyledTextDocument::WriteTo(OvkZStorage* stream)
{
    if (stream == nullptr)
        return kOvkErrNoStream;
    OvkZResult r = stream->WriteInt32(m_caret.line);
    if (r == kOvkOk)
        r = stream->WriteInt32(m_caret.column);
    if (r == kOvkOk)
        r = stream->WriteByte(m_caret.before);
    if (r == kOvkOk)
        r = stream->WriteInt32(m_anchor.line);
    if (r == kOvkOk)
        r = stream->WriteInt32(m_anchor.column);
    if (r == kOvkOk)
        r = stream->WriteByte(m_anchor.before);
    if (r == kOvkOk)
        r = stream->WriteInt32(GetLineCount());
    for (int i = 0; r == kOvkOk && i < GetLineCount(); ++i)
        r = GetLine(i)->WriteTo(stream);
    return r;
}

OvkZResult OvkZStyledTextDocument::ReadFrom(OvkZStorage* stream)
{
    using namespace ovkz_styled_text_document;
    if (stream == nullptr)
        return kOvkErrNoStream;
    OvkZStyledTextPos caret;
    OvkZStyledTextPos anchor;
    int32_t count = 0;
    OvkZResult r = stream->ReadInt32(&caret.line);
    if (r == kOvkOk)
        r = stream->ReadInt32(&caret.column);
    if (r == kOvkOk)
        r = stream->ReadByte(&caret.before);
    if (r == kOvkOk)
        r = stream->ReadInt32(&anchor.line);
    if (r == kOvkOk)
        r = stream->ReadInt32(&anchor.column);
    if (r == kOvkOk)
        r = stream->ReadByte(&anchor.before);
    if (r == kOvkOk)
        r = stream->ReadInt32(&count);
    if (r != kOvkOk)
        return r;
    if (count < 0)
        return kOvkErrStreamBadLength;
    // Refuses a count the remaining bytes cannot hold before any line is allocated: 1000 lines
    // need at least 8000 bytes. The product is 64-bit, so a large count does not overflow. Streams
    // of unknown length are limited only by the reading itself.
    if ((stream->GetFlags() & kOvkStreamLengthKnown) != 0 &&
        static_cast<int64_t>(stream->GetLength()) - stream->GetPosition() < count * kMinStoredLineBytes)
        return kOvkErrStreamEnd;

    // The lines are read aside: a stream that fails leaves the document as
    // it was.
    std::vector<OvkZStyledTextLine*> read;
    for (int32_t i = 0; r == kOvkOk && i < count; ++i) {
        OvkZStyledTextLine* line = NewLineObject();
        if (line == nullptr) {
            r = kOvkErrNoMemory;
            break;
        }
        // Added before it is read, so the clean-up below also frees a line that failed halfway.
        read.push_back(line);
        r = line->ReadFrom(stream);
    }
    if (r != kOvkOk) {
        for (OvkZStyledTextLine* line : read)
            delete line;
        return r;
    }

    // The whole stream has been read without error, so the old lines can go.
    DeleteAllLines();
    // The old caret and anchor refer to deleted lines. Resetting them with the mode keeps
    // SetSelection and SetCaret from normalizing the new lines by old numbers.
    m_mode = kModeNone;
    m_caret.Clear();
    m_anchor.Clear();
    for (OvkZStyledTextLine* line : read) {
        // A line that cannot be added is freed and the loop goes on, so the document keeps those
        // that fit and the result reports kOvkErrNoMemory.
        if (m_lines.Add(line) < 0) {
            delete line;
            r = kOvkErrNoMemory;
        }
    }
    // A stored selection is clamped to the lines that exist (SetSelection),
    // never used as stored.
    if (caret.IsSet() && anchor.IsSet() && caret != anchor)
        SetSelection(anchor, caret);
    else if (caret.IsSet())
        SetCaret(caret, nullptr);
    else
        SetCaret(OvkZStyledTextPos(0, 0, 1), nullptr);
    return r;
}
