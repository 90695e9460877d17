// A line of styled-text runs: finding, splitting, merging, measuring and
// placing runs by character position.
#include "OvkZStyledText.h"

#include <new>

#include "OvkZStorage.h"

namespace {
namespace ovkz_styled_text_line {

// The smallest stored run: text length (4) and a style record with an empty
// face name (4), size (4), flags (4) and three 16-bit values.
const int64_t kMinStoredRunBytes = 4 + 4 + 4 + 4 + 2 * 3;

}  // namespace ovkz_styled_text_line
}  // namespace

// The line owns its runs and deletes them here, so a pointer got from GetRun or GetRunAt must not
// be used after the line is gone.
OvkZStyledTextLine::~OvkZStyledTextLine()
{
    RemoveAllRuns();
}

// Either function may be null, in which case NewRun or CopyRun falls back to a plain
// OvkZStyledText. Runs already in the line are not converted. The line frees its runs with delete,
// so what these functions return must be suited to that.
void OvkZStyledTextLine::SetFactories(OvkZStyledTextNewFunc newRun, OvkZStyledTextCopyFunc copyRun)
{
    m_newRun = newRun;
    m_copyRun = copyRun;
}

OvkZStyledText* OvkZStyledTextLine::NewRun() const
{
    return m_newRun != nullptr ? m_newRun() : new (std::nothrow) OvkZStyledText();
}

OvkZStyledText* OvkZStyledTextLine::CopyRun(const OvkZStyledText& run) const
{
    return m_copyRun != nullptr ? m_copyRun(run) : new (std::nothrow) OvkZStyledText(run);
}

// Gives null when no run could be made. Callers may hand that null straight to InsertRun, which
// refuses it.
OvkZStyledText* OvkZStyledTextLine::NewRunWithStyle(const OvkZTextStyle& style) const
{
    OvkZStyledText* run = NewRun();
    if (run != nullptr)
        run->SetStyle(style);
    return run;
}

void OvkZStyledTextLine::RemoveRun(int index)
{
    OvkZStyledText* run = GetRun(index);
    if (run == nullptr)
        return;
    // The pointer was fetched first because the slot is gone after this call; the later runs move
    // down by one index.
    m_runs.RemoveAt(index);
    delete run;
}

void OvkZStyledTextLine::RemoveAllRuns()
{
    for (int i = m_runs.GetCount() - 1; i >= 0; --i)
        delete GetRun(i);
    m_runs.RemoveAll();
}

// Takes ownership of the run whatever the outcome: when the array refuses it, the run is deleted
// here. A caller must therefore neither delete nor use the run after a false result.
bool OvkZStyledTextLine::InsertRun(int index, OvkZStyledText* run)
{
    if (run == nullptr)
        return false;
    if (m_runs.InsertAt(index, run) < 0) {
        delete run;
        return false;
    }
    return true;
}

int OvkZStyledTextLine::GetCharCount()
{
    int total = 0;
    for (int i = 0; i < m_runs.GetCount(); ++i)
        total += GetRun(i)->GetCharCount();
    return total;
}

// Counts the characters up to and including the given run, which gives the position just after it.
// A run that is not in this line yields the count of the whole line.
int OvkZStyledTextLine::GetCharCountThrough(const OvkZStyledText* run)
{
    int total = 0;
    for (int i = 0; i < m_runs.GetCount(); ++i) {
        OvkZStyledText* r = GetRun(i);
        total += r->GetCharCount();
        if (r == run)
            break;
    }
    return total;
}

// Walks the runs, taking each length off p until p falls inside one. A position on a boundary
// belongs to the later run: with runs of 3 and 4 characters, p = 3 gives run 1, offset 0.
// Positions at or past the end give the last run with its full length as offset, so p = 7 and p =
// 9 both give run 1, offset 4. Only an empty line returns -1.
int OvkZStyledTextLine::FindRun(int p, int* offset)
{
    int dummy = 0;
    if (offset == nullptr)
        offset = &dummy;
    *offset = 0;
    const int n = m_runs.GetCount();
    if (n == 0)
        return -1;
    if (p < 0)
        p = 0;
    for (int i = 0; i < n; ++i) {
        const int count = GetRun(i)->GetCharCount();
        // The test for zero comes first so that an empty run can be found too, since no p is below
        // a count of 0.
        if (p == 0 || p < count) {
            *offset = p;
            return i;
        }
        p -= count;
    }
    *offset = GetRun(n - 1)->GetCharCount();
    return n - 1;
}

OvkZStyledText* OvkZStyledTextLine::GetRunAt(int p, int* offset)
{
    const int i = FindRun(p, offset);
    return i < 0 ? nullptr : GetRun(i);
}

void OvkZStyledTextLine::AppendCopies(OvkZStyledTextLine& other)
{
    // The count is taken first, so a line may append copies of itself.
    const int n = other.GetRunCount();
    for (int i = 0; i < n; ++i) {
        OvkZStyledText* copy = CopyRun(*other.GetRun(i));
        InsertRun(GetRunCount(), copy);
    }
}

// Puts a new empty run at p and returns it, still owned by the line. It takes style and encoder
// from the run it splits or follows, or from the first run when p is 0. In an empty line p is
// ignored; a negative p or one past the end returns null.
OvkZStyledText* OvkZStyledTextLine::InsertRunAt(int p)
{
    const int n = m_runs.GetCount();
    if (n == 0) {
        OvkZStyledText* run = NewRun();
        return InsertRun(0, run) ? run : nullptr;
    }
    if (p == 0) {
        OvkZStyledText* first = GetRun(0);
        OvkZStyledText* run = NewRunWithStyle(first->GetStyle());
        if (run != nullptr)
            run->SetEncoder(first->GetEncoder());
        return InsertRun(0, run) ? run : nullptr;
    }
    for (int i = 0; i < n; ++i) {
        OvkZStyledText* current = GetRun(i);
        const int count = current->GetCharCount();
        // All three runs are made before the line is touched, so running out of memory here leaves
        // the text as it was.
        if (p > 0 && p < count) {
            // head, the new run, tail in place of the run
            OvkZStyledText* head = NewRun();
            OvkZStyledText* tail = NewRun();
            OvkZStyledText* run = NewRunWithStyle(current->GetStyle());
            if (head == nullptr || tail == nullptr || run == nullptr) {
                delete head;
                delete tail;
                delete run;
                return nullptr;
            }
            run->SetEncoder(current->GetEncoder());
            current->Split(p, head, tail);
            // This deletes the current run, so its style, encoder and text must have been taken
            // over by now.
            RemoveRun(i);
            InsertRun(i, head);
            InsertRun(i + 1, run);
            InsertRun(i + 2, tail);
            return GetRun(i + 1) == run ? run : nullptr;
        }
        // On a boundary the new run follows the earlier run and takes its style, unlike FindRun,
        // which picks the later one. With runs of 3 and 4 characters, p = 3 inserts at index 1
        // with the style of run 0.
        if (p == count) {
            OvkZStyledText* run = NewRunWithStyle(current->GetStyle());
            if (run != nullptr)
                run->SetEncoder(current->GetEncoder());
            return InsertRun(i + 1, run) ? run : nullptr;
        }
        p -= count;
    }
    return nullptr;
}

// Makes p a boundary between two runs without adding an empty one. Nothing happens when p already
// lies on a boundary or at either end of the line.
void OvkZStyledTextLine::SplitRunAt(int p)
{
    int offset = 0;
    const int i = FindRun(p, &offset);
    if (i < 0)
        return;
    OvkZStyledText* current = GetRun(i);
    if (offset <= 0 || offset >= current->GetCharCount())
        return;
    OvkZStyledText* head = NewRun();
    OvkZStyledText* tail = NewRun();
    if (head == nullptr || tail == nullptr) {
        delete head;
        delete tail;
        return;
    }
    current->Split(offset, head, tail);
    RemoveRun(i);
    InsertRun(i, head);
    InsertRun(i + 1, tail);
}

// Fills two other lines with copies of the text before and after p; this line keeps its own runs.
// Both targets lose their former runs and must be distinct from each other and from this line, or
// clearing them would destroy the source.
void OvkZStyledTextLine::SplitAt(int p, OvkZStyledTextLine* first, OvkZStyledTextLine* second)
{
    if (first == nullptr || second == nullptr || first == this || second == this || first == second)
        return;
    first->RemoveAllRuns();
    second->RemoveAllRuns();
    OvkZTextStyle style;
    OvkZStyledText* at = GetRunAt(p, nullptr);
    if (at != nullptr)
        style = at->GetStyle();
    // Each half starts with an empty run in the style found at p. If the half gets no text, that
    // run remains and keeps the style; otherwise Normalize removes it or merges it away.
    first->InsertRun(0, first->NewRunWithStyle(style));
    second->InsertRun(0, second->NewRunWithStyle(style));
    first->m_alignment = m_alignment;
    second->m_alignment = m_alignment;

    const int n = GetRunCount();
    const int total = GetCharCount();
    if (p <= 0) {
        second->AppendCopies(*this);
    } else if (p >= total) {
        first->AppendCopies(*this);
    } else {
        int offset = 0;
        const int r = FindRun(p, &offset);
        for (int i = 0; i < r; ++i)
            first->InsertRun(first->GetRunCount(), first->CopyRun(*GetRun(i)));
        // A non-zero offset means p cuts through run r, so it is divided between the halves. With
        // offset 0 the whole run starts the second half.
        if (offset != 0) {
            OvkZStyledText* head = first->NewRun();
            OvkZStyledText* tail = second->NewRun();
            if (head != nullptr && tail != nullptr)
                GetRun(r)->Split(offset, head, tail);
            first->InsertRun(first->GetRunCount(), head);
            second->InsertRun(second->GetRunCount(), tail);
        } else {
            second->InsertRun(second->GetRunCount(), second->CopyRun(*GetRun(r)));
        }
        for (int i = r + 1; i < n; ++i)
            second->InsertRun(second->GetRunCount(), second->CopyRun(*GetRun(i)));
    }
    first->Normalize();
    second->Normalize();
}

void OvkZStyledTextLine::DeleteRange(int a, int b)
{
    int lo = 0;
    int hi = 0;
    if (!OvkZStyledText::LimitCharRange(a, b, GetCharCount(), &lo, &hi))
        return;
    // Each run that holds characters of lo..hi deletes its share: the first
    // from its offset to its end, those between entirely, the last from its
    // start. Runs are matched by the characters they hold, so an empty run at
    // a boundary never stands in for the run holding the character.
    int start = 0;
    for (int i = 0; i < GetRunCount() && start <= hi; ++i) {
        OvkZStyledText* run = GetRun(i);
        const int count = run->GetCharCount();
        const int end = start + count - 1;
        // With runs of 3 and 4 characters and lo..hi = 2..4, the first run deletes 2..2 and the
        // second, starting at 3, deletes 0..1.
        if (count > 0 && end >= lo) {
            const int from = lo > start ? lo - start : 0;
            const int to = hi < end ? hi - start : count - 1;
            run->DeleteRange(from, to);
        }
        // The count was read before the deletion, so start keeps to the original positions that lo
        // and hi refer to. Emptied runs stay in place until Normalize, which keeps the index
        // valid.
        start += count;
    }
    Normalize();
}

void OvkZStyledTextLine::Normalize()
{
    // After an empty run goes, the walk steps back one run, so that the runs
    // on either side of it merge when their styles are equal.
    int i = 0;
    while (i < GetRunCount() - 1) {
        OvkZStyledText* run = GetRun(i);
        if (run->GetText().IsEmpty()) {
            RemoveRun(i);
            if (i > 0)
                --i;
            continue;
        }
        OvkZStyledText* next = GetRun(i + 1);
        // The index stays put after a merge, so a third run of the same style is joined as well.
        if (run->GetStyle() == next->GetStyle()) {
            run->Append(next->GetText());
            RemoveRun(i + 1);
            continue;
        }
        ++i;
    }
    // The loop only examines runs that have a successor, so an empty last run is dropped here. A
    // sole run stays even when empty, which preserves its style.
    const int n = GetRunCount();
    if (n >= 2 && GetRun(n - 1)->GetText().IsEmpty())
        RemoveRun(n - 1);
}

// Along the writing direction the run extents add up; across it the largest counts. An empty line
// measures 0 by 0, and either output pointer may be null.
void OvkZStyledTextLine::Measure(int* width, int* height, bool vertical, bool fullHeight, double scale)
{
    int w = 0;
    int h = 0;
    for (int i = 0; i < GetRunCount(); ++i) {
        int rw = 0;
        int rh = 0;
        GetRun(i)->GetExtent(&rw, &rh, vertical, fullHeight, scale);
        if (vertical) {
            w = rw > w ? rw : w;
            h += rh;
        } else {
            w += rw;
            h = rh > h ? rh : h;
        }
    }
    if (width != nullptr)
        *width = w;
    if (height != nullptr)
        *height = h;
}

void OvkZStyledTextLine::Draw(const OvkZRect& rect, bool vertical, double scale, HDC dc, OvkZTccb* target)
{
    int lineFull = 0;
    int lineBase = 0;
    Measure(nullptr, &lineFull, vertical, true, scale);
    Measure(nullptr, &lineBase, vertical, false, scale);
    // Horizontal runs stand on one base line (lineFull - lineBase) above the
    // rectangle's bottom; vertical runs are centred across the column.
    int x = rect.left;
    int y = rect.top;
    for (int i = 0; i < GetRunCount(); ++i) {
        OvkZStyledText* run = GetRun(i);
        int w1 = 0;
        int h1 = 0;
        int h0 = 0;
        run->GetExtent(&w1, &h1, vertical, true, scale);
        run->GetExtent(nullptr, &h0, vertical, false, scale);
        OvkZRect place;
        if (vertical) {
            const int left = rect.left + (rect.Width() - w1) / 2;
            place.Set(left, y, left + w1, y + h1);
            y += h1;
        } else {
            // The run's top is chosen so that its base height ends on the common base line. With
            // bottom 100, lineFull 20 and lineBase 16 that line is at 96: a run with h0 = 10
            // starts at 86, one with h0 = 16 at 80.
            const int top = rect.bottom - (lineFull - lineBase) - h0;
            place.Set(x, top, x + w1, top + h1);
            x += w1;
        }
        // The device context takes precedence when both outputs are given.
        if (dc != nullptr)
            run->Draw(place, vertical, scale, dc);
        else if (target != nullptr)
            run->RenderToTccb(place, vertical, scale, target);
    }
}

// Stores alignment, run count and then the runs, the order in which ReadFrom expects them. The
// first error ends the writing and is returned.
OvkZResult OvkZStyledTextLine::WriteTo(OvkZStorage* stream)
{
    if (stream == nullptr)
        return kOvkErrNoStream;
    OvkZResult r = stream->WriteInt32(m_alignment);
    if (r == kOvkOk)
        r = stream->WriteInt32(GetRunCount());
    for (int i = 0; r == kOvkOk && i < GetRunCount(); ++i)
        r = GetRun(i)->WriteTo(stream);
    return r;
}

OvkZResult OvkZStyledTextLine::ReadFrom(OvkZStorage* stream)
{
    using namespace ovkz_styled_text_line;
    if (stream == nullptr)
        return kOvkErrNoStream;
    // The old runs go before anything is read, so after a failure the line holds just the runs
    // read up to that point, not its former content.
    RemoveAllRuns();
    int32_t alignment = 0;
    int32_t count = 0;
    OvkZResult r = stream->ReadInt32(&alignment);
    if (r == kOvkOk)
        r = stream->ReadInt32(&count);
    if (r != kOvkOk)
        return r;
    m_alignment = alignment;
    // A stored count is checked against the data before any run is made.
    if (count < 0)
        return kOvkErrStreamBadLength;
    // The 64-bit constant widens the product, so a huge count cannot overflow it. At 22 bytes a
    // run, a count of 10 needs at least 220 bytes left. Without a known length, a short stream has
    // to show up as a read error in the loop.
    if ((stream->GetFlags() & kOvkStreamLengthKnown) != 0 &&
        static_cast<int64_t>(stream->GetLength()) - stream->GetPosition() < count * kMinStoredRunBytes)
        return kOvkErrStreamEnd;
    for (int32_t i = 0; i < count; ++i) {
        OvkZStyledText* run = NewRun();
        if (run == nullptr)
            return kOvkErrNoMemory;
        r = run->ReadFrom(stream);
        if (r != kOvkOk) {
            // The run does not belong to the line until InsertRun, so it is deleted here; when
            // InsertRun itself fails, it has already done so.
            delete run;
            return r;
        }
        if (!InsertRun(GetRunCount(), run))
            return kOvkErrNoMemory;
    }
    return kOvkOk;
}
