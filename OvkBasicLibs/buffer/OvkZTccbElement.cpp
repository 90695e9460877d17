// File-bound image elements: life, lazy reading, the source's bytes in
// memory, identity and the filter cache. Reading and writing records is in
// OvkZTccbElementIO.cpp.
#include "OvkZTccbElement.h"

#include "OvkZFileFormat.h"
#include "OvkZKeyTable.h"
#include "OvkZTccbSection.h"
#include "OvkZTccbElementInternal.h"

#include <new>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkz_tccb_element {

// Buffers belong to their section, so deletion goes through it rather than through delete.
void DeleteBuffer(OvkZTccb* buffer)
{
    if (buffer == nullptr)
        return;
    OvkZTccbSection* section = buffer->GetSection();
    if (section != nullptr)
        (void)section->DeleteTccb(buffer);
}

}  // namespace ovkz_tccb_element
}  // namespace

// ---------------------------------------------------------------- helpers shared with the I/O file

bool OvkZTccbElementPathEndsWith(const char* path, const char* ext)
{
    size_t n = strlen(path), e = strlen(ext);
    // The length test comes first so that the pointer never starts before the path. For "A.JPG"
    // and ".jpg" the lengths are 5 and 4, the comparison starts at index 1, and case is ignored.
    return n >= e && _stricmp(path + n - e, ext) == 0;
}

// Walks the container's blocks until one of kind 1 and reports where its data starts and how long
// it is. Running out of blocks ends the loop through the failure of NextBlock, as
// kOvkErrContainerRead, a code ReadImageOnMemory passes on to its caller.
OvkZResult OvkZTccbElementFindPicture(OvkZFileFormat* f, int* dataStart, int* dataLength)
{
    for (;;) {
        int kind = 0, length = 0;
        if (f->NextBlock(&kind, nullptr, &length) != kOvkOk)
            return kOvkErrContainerRead;
        if (kind == 1) {
            OvkZResult r = f->Tell(dataStart);
            if (r == kOvkOk)
                *dataLength = length;
            return r;
        }
    }
}

// ---------------------------------------------------------------- life

OvkZTccbElement::OvkZTccbElement(OvkZTccb* buffer) : m_buffer(buffer) { }

OvkZTccbElement::OvkZTccbElement(OvkZTccb* buffer, const char* sourcePath)
    : m_buffer(buffer), m_sourcePath(sourcePath), m_detached(false)
{
    // A stamp of -1 stands for an unknown file time; SourceUnchanged then accepts whatever time
    // the file has.
    if (sourcePath == nullptr || m_sourceStamp.GetFromFile(sourcePath) != 0)
        m_sourceStamp.Set(-1);
}

// The element owns both buffers and the cached bytes, but holds only a counted reference to the
// filter, which elements split off by GetTccbForModify may share.
OvkZTccbElement::~OvkZTccbElement()
{
    using namespace ovkz_tccb_element;
    DeleteBuffer(m_buffer);
    DeleteBuffer(m_filtered);
    if (m_filter != nullptr)
        m_filter->Release();
    free(m_cached);
    m_computed.RemoveAll();
}

// Answers -1 for null or a count already below 1, otherwise 0, whether or not this call deleted
// the element.
int OvkZTccbElement::Release(OvkZTccbElement* element)
{
    if (element == nullptr || element->m_refCount < 1)
        return -1;
    if (--element->m_refCount == 0)
        delete element;
    return 0;
}

// Decided by the path's extension alone, without opening the file. Any other path, an empty one
// included, counts as a document.
OvkZTccbElement::SourceKind OvkZTccbElement::GetSourceKind() const
{
    if (OvkZTccbElementPathEndsWith(m_sourcePath, ".jpeg") || OvkZTccbElementPathEndsWith(m_sourcePath, ".jpg"))
        return kSourceJpeg;
    if (OvkZTccbElementPathEndsWith(m_sourcePath, ".iif"))
        return kSourcePicture;
    return kSourceDocument;
}

// The source's bytes may stand in for the pixels only while this holds. A missing path or an
// unreadable file time answers false, even when the stored stamp is -1.
bool OvkZTccbElement::SourceUnchanged() const
{
    if (m_sourcePath.GetLength() == 0)
        return false;
    OvkZFileTime now;
    if (now.GetFromFile(m_sourcePath) != 0)
        return false;
    return m_sourceStamp.Get() == -1 || now.Get() == m_sourceStamp.Get();
}

void OvkZTccbElement::ReplaceBuffer(OvkZTccb* buffer)
{
    using namespace ovkz_tccb_element;
    // Setting the buffer already held must do nothing, or it would be deleted and then kept.
    if (buffer == m_buffer)
        return;
    DeleteBuffer(m_buffer);
    m_buffer = buffer;
}

// ---------------------------------------------------------------- the buffer

OvkZTccb* OvkZTccbElement::GetTccb()
{
    (void)ReadTccbIfNot();
    return m_buffer;
}

// Performs the read that ReadImage put off. Answers 0 when the buffer was read now, 1 when there
// was nothing to do and -1 on failure, in which case the buffer held before stays.
int OvkZTccbElement::ReadTccbIfNot()
{
    if (!m_lazy || m_read)
        return 1;
    m_read = true;  // also when the read fails: it is not tried again
    if (m_sourceLength < 1)
        return -1;
    // The section the reader named, else that of the buffer held so far (an
    // element read without one has no buffer yet).
    OvkZTccbSection* section = m_readArgs.section != nullptr ? m_readArgs.section
                               : m_buffer != nullptr         ? m_buffer->GetSection()
                                                             : nullptr;
    OvkZFileFormat f;
    if (section == nullptr || f.Open(m_sourcePath) != kOvkOk)
        return -1;
    OvkZTccb* read = nullptr;
    // The stored image is read from the position ReadFrom recorded, through a fresh handle on the
    // source, since the storage of the first read is not kept.
    if (f.Seek(m_sourceOffset) == kOvkOk)
        read = section->ReadTccb(&f, m_readArgs.optimiseMode, m_readArgs.position, m_readArgs.kind, nullptr, nullptr,
                                 nullptr);
    (void)f.Close();
    if (read == nullptr)
        return -1;
    ReplaceBuffer(read);
    return 0;
}

// Drops the pixels of a lazily read element so that the next GetTccb reads them again. Detached
// elements are refused because the source no longer stands for their pixels.
int OvkZTccbElement::InvalidateCache()
{
    if (!m_lazy || !m_read || m_detached || m_buffer == nullptr)
        return 1;
    OvkZTccb* empty = m_buffer->Duplicate(-1, 0, nullptr);
    if (empty == nullptr)
        return 1;
    ReplaceBuffer(empty);
    m_read = false;
    return 0;
}

// Copy on write. A sole owner gets its own buffer to change in place; a shared element is split,
// and the caller's reference moves from this element to the new one handed out through element.
OvkZTccb* OvkZTccbElement::GetTccbForModify(OvkZTccbElement** element)
{
    using namespace ovkz_tccb_element;
    (void)ReadTccbIfNot();
    if (m_buffer == nullptr)
        return nullptr;
    if (m_refCount <= 1) {
        // The pixels are about to differ from the source, so later writes must encode them, and
        // the cached source bytes are of no more use.
        m_detached = true;
        FreeCache();
        return m_buffer;
    }
    OvkZTccbSection* section = m_buffer->GetSection();
    OvkZTccb* copy = section != nullptr ? section->DuplicateTccb(m_buffer, -1, 0, nullptr) : nullptr;
    if (copy == nullptr)
        return nullptr;
    OvkZTccbElement* split = new (std::nothrow) OvkZTccbElement(copy);
    if (split == nullptr) {
        // The new element would have owned the copy; without it the copy must be deleted here.
        DeleteBuffer(copy);
        return nullptr;
    }
    if (m_filter != nullptr)
        split->m_filter = m_filter->Retain();
    // The filtered result is copied too, so the split element need not compute it again. The
    // computed areas are taken over only when that copy succeeded, as they describe its contents.
    if (m_filtered != nullptr && m_filtered->GetSection() != nullptr) {
        split->m_filtered = m_filtered->GetSection()->DuplicateTccb(m_filtered, -1, 0, nullptr);
        if (split->m_filtered != nullptr)
            for (int i = 0; i < m_computed.GetCount(); ++i)
                split->m_computed.AddTail(m_computed.GetAt(i));
    }
    // Gives up the caller's reference. The count was at least 2 here, so it cannot reach 0.
    --m_refCount;
    if (element != nullptr)
        *element = split;
    return copy;
}

// ---------------------------------------------------------------- bytes in memory

void OvkZTccbElement::FreeCache()
{
    free(m_cached);
    m_cached = nullptr;
}

// Keeps the stored image of length bytes at offset of the source (a
// container) when it holds coded JPEG data (mode 2): 0 kept, 1 another mode,
// -1 failed.
int OvkZTccbElement::ReadStoredImageToMemory(int32_t offset, int32_t length)
{
    // If the file has changed, the recorded offset and length may no longer point at this image.
    if (length < 1 || !SourceUnchanged())
        return -1;
    OvkZFileFormat f;
    if (f.Open(m_sourcePath) != kOvkOk)
        return -1;
    int answer = -1;
    int mode = 0;
    int fileLength = 0;
    // Subtracting the offset instead of adding the length avoids overflow. With a file of 1000
    // bytes, offset 900 and length 200, the test is 200 <= 100 and the read is refused.
    if (f.GetFileLength(&fileLength) == kOvkOk && offset >= 0 && length <= fileLength - offset &&
        f.Seek(offset) == kOvkOk && OvkZTccbSection::ReadTccbHeader(&f, &mode, nullptr) == kOvkOk) {
        if (mode != 2) {
            answer = 1;
        } else {
            uint8_t* bytes = static_cast<uint8_t*>(malloc(static_cast<size_t>(length)));
            if (bytes != nullptr && f.ReadData(bytes, length) == kOvkOk) {
                // The old cache is replaced only after the full read, together with the offset,
                // length and kind that describe it, so a failure leaves the earlier state whole.
                free(m_cached);
                m_cached = bytes;
                m_sourceOffset = offset;
                m_sourceLength = length;
                m_storedKind = 2;
                answer = 0;
            } else {
                free(bytes);
            }
        }
    }
    (void)f.Close();
    return answer;
}

// Loads the source's coded bytes so that a later write can copy them without the file. Answers 0
// when loaded now and 1 when already held or when the stored image has another mode; other values
// are failures.
int OvkZTccbElement::ReadImageOnMemory()
{
    (void)ReadTccbIfNot();
    if (m_detached)
        return -1;
    // Returning here keeps the element attached; going on to the end with 1 would detach it.
    if (m_cached != nullptr)
        return 1;
    int answer = -1;
    switch (GetSourceKind()) {
    case kSourceJpeg: {
        answer = -1;
        FILE* f = SourceUnchanged() ? fopen(m_sourcePath, "rb") : nullptr;
        if (f != nullptr) {
            long size = -1;
            if (fseek(f, 0, SEEK_END) == 0)
                size = ftell(f);
            // An empty file is refused, as is one whose size does not fit the 32-bit length field.
            if (size > 0 && size <= 0x7FFFFFFF && fseek(f, 0, SEEK_SET) == 0) {
                uint8_t* bytes = static_cast<uint8_t*>(malloc(static_cast<size_t>(size)));
                if (bytes != nullptr && fread(bytes, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size)) {
                    m_cached = bytes;
                    m_sourceLength = static_cast<int32_t>(size);
                    m_storedKind = 2;
                    answer = 0;
                } else {
                    free(bytes);
                }
            }
            fclose(f);
        }
        break;
    }
    case kSourceDocument:
        if (m_sourceLength < 1)
            return -1;  // nothing else changes
        answer = ReadStoredImageToMemory(m_sourceOffset, m_sourceLength);
        break;
    case kSourcePicture: {
        OvkZFileFormat f;
        int start = 0, length = 0;
        OvkZResult r = f.Open(m_sourcePath);
        if (r == kOvkOk)
            r = OvkZTccbElementFindPicture(&f, &start, &length);
        (void)f.Close();
        // Only a container read error keeps its own code; other failures to open the file or find
        // the picture become -1.
        answer = r == kOvkOk ? ReadStoredImageToMemory(start, length) : r == kOvkErrContainerRead ? r : -1;
        break;
    }
    }
    if (answer != 0)
        m_detached = true;  // a later write encodes the buffer
    return answer;
}

// ---------------------------------------------------------------- identity

bool OvkZTccbElement::IsSame(OvkZTccbElement* a, OvkZTccbElement* b, bool load, OvkZKeyTable* table)
{
    if (a == nullptr || b == nullptr)
        return false;
    if (a == b)
        return true;
    // Bound means that the element came from a source and its pixels have not been detached from
    // it.
    const bool aBound = (a->m_lazy || a->m_read) && !a->m_detached;
    const bool bBound = (b->m_lazy || b->m_read) && !b->m_detached;
    if (aBound && bBound) {
        // The same place in the same file is the same image, so nothing has to be read.
        if (_stricmp(a->m_sourcePath, b->m_sourcePath) == 0 && a->m_sourceOffset == b->m_sourceOffset)
            return true;
        // Two bound elements from different places count as different unless both are loaded; this
        // comparison does not trigger their lazy reads.
        if (!a->IsLoaded() || !b->IsLoaded())
            return false;
    }
    OvkZTccb* ta = a->GetTccb();
    OvkZTccb* tb = b->GetTccb();
    if (ta == nullptr || tb == nullptr)
        return false;
    if (ta == tb)
        return true;
    OvkZTccbSection* section = ta->GetSection();
    // Equality is decided below by tile values, not pixels, so buffers of one section go through
    // Optimize first.
    if (section != nullptr && section == tb->GetSection())
        (void)section->Optimize(ta, tb, nullptr, false, load, nullptr, table);
    const OvkZRect ra = ta->GetRect();
    if (ra != tb->GetRect() || ta->GetPixelSize() != tb->GetPixelSize())
        return false;
    // Two empty buffers with equal rectangles and pixel sizes are the same; there are no tiles to
    // compare.
    if (ra.right <= ra.left || ra.bottom <= ra.top)
        return true;
    const OvkZRect tiles = ta->GetTileRect(ra);
    for (int row = tiles.top; row < tiles.bottom; ++row)
        for (int col = tiles.left; col < tiles.right; ++col)
            if (ta->GetTile(col, row) != tb->GetTile(col, row))
                return false;
    return true;
}

// ---------------------------------------------------------------- filter

int OvkZTccbElement::SetFilter(const OvkZTccbElementFilter* filter)
{
    OvkZSharedRef* ref = filter != nullptr ? OvkZSharedRef::Create(*filter) : nullptr;
    if (m_filter != nullptr)
        m_filter->Release();
    m_filter = ref;
    return 0;
}

// With a rectangle, only that area is struck from the computed list and the buffer stays while
// other areas remain valid, answered by 1. Once nothing valid is left, or with null, the buffer is
// deleted and the answer is 0.
int OvkZTccbElement::InvalidateFiltered(const OvkZRect* rect)
{
    using namespace ovkz_tccb_element;
    if (m_filtered == nullptr)
        return 1;
    if (rect != nullptr) {
        m_computed.SubtractRect(*rect);
        if (!m_computed.IsEmpty())
            return 1;
    }
    m_computed.RemoveAll();
    DeleteBuffer(m_filtered);
    m_filtered = nullptr;
    return 0;
}

// Returns the filtered image, computing only those parts of rect not computed before; without a
// filter it returns the plain buffer. Null for rect means the whole image. The result stays owned
// by the element.
OvkZTccb* OvkZTccbElement::GetFilteredTccb(const OvkZRect* rect)
{
    OvkZTccb* source = GetTccb();
    if (m_filter == nullptr || source == nullptr)
        return source;
    OvkZTccbElementFilter* filter = static_cast<OvkZTccbElementFilter*>(m_filter->Get());
    const OvkZRect wanted = rect != nullptr ? *rect : source->GetRect();
    if (m_filtered == nullptr) {
        m_filtered = filter->CreateOutput(source);
        if (m_filtered == nullptr)
            return nullptr;
        m_computed.RemoveAll();
        OvkZRect done;
        // On failure the new buffer is kept with nothing marked as computed, so the next call
        // takes the path below and tries the whole area again.
        if (filter->Compute(m_filtered, source, wanted, &done) != kOvkOk)
            return nullptr;
        m_computed.Include(done);
        return m_filtered;
    }
    // If the left half of the wanted area is already computed, only the right half is left in
    // pieces.
    OvkZRectList pieces(wanted);
    pieces.Subtract(m_computed);
    while (!pieces.IsEmpty()) {
        OvkZRect piece = pieces.RemoveHead();
        if (piece.right <= piece.left || piece.bottom <= piece.top)
            continue;
        OvkZRect done;
        if (filter->Compute(m_filtered, source, piece, &done) != kOvkOk)
            return nullptr;
        // What the filter reports as done is recorded, not the piece asked for, as it may have
        // covered a different area. Earlier pieces stay recorded if a later one fails.
        m_computed.Include(done);
    }
    return m_filtered;
}

// Attached elements count source blocks of 4096 bytes, so 10000 bytes give 2; otherwise the total
// is the buffer's height in rows.
int OvkZTccbElement::GetProgressTotal()
{
    if (!m_detached && m_sourceLength > 0)
        return m_sourceLength / 4096;
    if (m_buffer == nullptr)
        return 0;
    OvkZRect r = m_buffer->GetRect();
    return r.bottom - r.top;
}
