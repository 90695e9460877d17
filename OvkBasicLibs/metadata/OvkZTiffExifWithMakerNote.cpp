// The maker-note base: the camera maker's directory inside the value of the
// Exif MakerNote entry (37500, UNDEFINED).
//
// A maker note is a header of the maker's own (its signature, sometimes an
// embedded TIFF header) followed by a TIFF directory whose offsets count from
// a base the maker chooses: the TIFF header, the note's first byte, or a
// header inside the note. The maker classes answer where the directory
// starts, how long the written header is and where the offsets count from.
//
// Reading checks the directory's start against the note before the stream is
// moved there, and reads the directory strictly: a bad entry or a value
// outside the stream empties the maker note without failing the file.
//
// Writing needs the value's position in the written block to compute the
// directory's offsets, and that position is known only once the block is
// laid out. So the block is written twice: first with offsets from 0, which
// fixes where the value lands (its length is the same either way), then with
// the offsets made relative to the base.
#include "OvkZTiffExifMakerNote.h"

#include <new>
#include <string.h>

#include "OvkZMapAnalize.h"
#include "OvkZMetadataFile.h"
#include "OvkZStorage.h"

OvkZTiffExifWithMakerNote::OvkZTiffExifWithMakerNote(const OvkZTiffExifWithMakerNote& other)
    : OvkZTiffExif(other), m_makerNoteBase(other.m_makerNoteBase), m_makerNote(other.m_makerNote),
      m_makerNoteByteOrder(other.m_makerNoteByteOrder), m_makerNoteTagNames(other.m_makerNoteTagNames)
{ }

// ---------------------------------------------------------------------------
// Reading

OvkZResult OvkZTiffExifWithMakerNote::Read(OvkZStorage* storage)
{
    if (!storage)
        return kOvkFailed;
    // The container's reading and the maker note's share one read-ahead.
    return OvkZReadAheadOf(storage, [this](OvkZStorage* s) { return ReadWithMakerNote(s); });
}

OvkZResult OvkZTiffExifWithMakerNote::ReadWithMakerNote(OvkZStorage* storage)
{
    OvkZResult result = OvkZTiffExif::Read(storage);
    if (result != kOvkOk)
        return result;
    m_makerNoteByteOrder = m_byteOrder;

    for (int d = 0; d < m_exif.GetCount(); ++d) {
        const OvkZTiffExifTag* note = m_exif.At(d)->FindTagPointer(kTagMakerNote);
        if (!note || note->GetType() != kTypeUndefined || !note->HasValues() || note->GetValueDataSize() <= 0)
            continue;
        const int length = note->GetValueDataSize();
        const int start = FindMakerNoteDirectory(note->GetValueData(), length);
        if (start == kStopSearch)
            return kOvkOk;
        if (start < 0)
            continue;

        const uint32_t valueOffset = note->GetValueOffset();
        // The directory's count must lie inside the note, and the note in the
        // stream where its entry says.
        const uint64_t position = static_cast<uint64_t>(m_tiffHeaderPosition) + valueOffset +
                                  static_cast<uint64_t>(start);
        bool ok = static_cast<int64_t>(start) + 2 <= length &&
                  IsInStream(storage, m_tiffHeaderPosition, valueOffset, static_cast<uint64_t>(length)) &&
                  position <= INT32_MAX && storage->SeekTo(static_cast<int>(position), kOvkSeekStart) == kOvkOk;
        if (ok) {
            m_makerNoteBase = GetMakerNoteBase(static_cast<int>(m_tiffHeaderPosition), static_cast<int>(valueOffset));
            m_makerNoteByteOrder = GetMakerNoteByteOrder();
            ok = m_makerNote.Read(storage, m_makerNoteByteOrder, static_cast<uint32_t>(m_makerNoteBase), false) ==
                 kOvkOk;
        }
        // A damaged maker note never fails the reading of the file.
        if (!ok)
            m_makerNote.RemoveAllTags();
        return kOvkOk;
    }
    return kOvkOk;
}

// ---------------------------------------------------------------------------
// Building and writing

int OvkZTiffExifWithMakerNote::GetMakerNoteBase(int headerPosition, int) const
{
    return headerPosition;
}

OvkZResult OvkZTiffExifWithMakerNote::BuildMakerNoteData(OvkZTypedBuffer<uint8_t>* out, int adjustment)
{
    return BuildMakerNoteValue(out, adjustment, nullptr, 0);
}

OvkZResult OvkZTiffExifWithMakerNote::BuildMakerNoteValue(OvkZTypedBuffer<uint8_t>* out, int adjustment,
                                                          const uint8_t* trailer, int trailerLength)
{
    const int h = GetMakerNoteHeaderSize();
    // A negative header size is no header: nothing may go before the buffer.
    if (!out || h < 0 || trailerLength < 0 || (trailerLength > 0 && !trailer) || m_makerNote.GetTagCount() == 0)
        return kOvkFailed;
    OvkZTypedBuffer<uint8_t> directory;
    // Offsets become (position inside the serialised directory) - (A - H).
    const uint32_t origin = static_cast<uint32_t>(adjustment) - static_cast<uint32_t>(h);
    OvkZResult result = m_makerNote.WriteToMemory(&directory, GetMakerNoteWriteOrder(), origin, true, 0);
    if (result != kOvkOk)
        return result;
    const int64_t total = static_cast<int64_t>(h) + directory.GetCount() + trailerLength;
    if (total > INT32_MAX - 1)
        return kOvkFailed;
    uint8_t* bytes = out->SetSize(static_cast<int>(total), 1);
    if (!bytes)
        return kOvkFailed;
    result = WriteMakerNoteHeader(bytes);
    if (result != kOvkOk) {
        out->Free();
        return result;
    }
    memcpy(bytes + h, directory.GetData(), static_cast<size_t>(directory.GetCount()));
    if (trailerLength > 0)
        memcpy(bytes + h + directory.GetCount(), trailer, static_cast<size_t>(trailerLength));
    return kOvkOk;
}

OvkZResult OvkZTiffExifWithMakerNote::BuildMakerNoteTag(OvkZTiffExifTag* out, int adjustment)
{
    if (!out)
        return kOvkFailed;
    OvkZTypedBuffer<uint8_t> value;
    const OvkZResult result = BuildMakerNoteData(&value, adjustment);
    if (result != kOvkOk || !value.GetData() || value.GetCount() <= 0)
        return kOvkFailed;
    return out->SetValues(kTagMakerNote, kTypeUndefined, value.GetData(), value.GetCount());
}

OvkZResult OvkZTiffExifWithMakerNote::Write(OvkZStorage* storage)
{
    if (!storage)
        return kOvkFailed;
    const int32_t w = storage->Tell();
    if (w < 0)
        return kOvkFailed;
    OvkZTiffExifTag tag;
    if (BuildMakerNoteTag(&tag, 0) != kOvkOk)
        return OvkZTiffExif::Write(storage);
    OvkZResult result = SetExifTag(tag, 0);
    if (result == kOvkOk)
        result = OvkZTiffExif::Write(storage);
    if (result != kOvkOk)
        return result;

    const OvkZTiffExifTag* placed = m_exif.At(0)->FindTagPointer(kTagMakerNote);
    if (!placed)
        return kOvkFailed;
    const uint32_t valueOffset = placed->GetValueOffset();
    const int64_t p = static_cast<int64_t>(m_tiffHeaderPosition) + valueOffset;
    const int base = GetMakerNoteBase(static_cast<int>(m_tiffHeaderPosition), static_cast<int>(valueOffset));
    m_makerNoteBase = base;
    result = BuildMakerNoteTag(&tag, static_cast<int>(static_cast<int64_t>(base) - p));
    if (result == kOvkOk)
        result = storage->SeekTo(w, kOvkSeekStart);
    if (result == kOvkOk)
        result = SetExifTag(tag, 0);
    if (result == kOvkOk)
        result = OvkZTiffExif::Write(storage);
    if (result == kOvkOk)
        m_makerNote.SetOffset(static_cast<uint32_t>(p + GetMakerNoteHeaderSize() - base));
    return result;
}

int OvkZTiffExifWithMakerNote::PrepareForWrite()
{
    OvkZTiffExifTag tag;
    if (BuildMakerNoteTag(&tag, 0) == kOvkOk && SetExifTag(tag, 0) != kOvkOk)
        return -1;
    return OvkZTiffExif::PrepareForWrite();
}

// ---------------------------------------------------------------------------
// Copying and tag operations

OvkZResult OvkZTiffExifWithMakerNote::CopyMakerNoteFrom(const OvkZTiffExifWithMakerNote& other)
{
    if (&other == this)
        return kOvkOk;
    OvkZResult result = CopyFrom(&other);
    if (m_makerNote.Assign(other.m_makerNote) != other.m_makerNote.GetTagCount())
        result = kOvkFailed;
    m_makerNoteTagNames = other.m_makerNoteTagNames;
    m_makerNoteBase = other.m_makerNoteBase;
    m_makerNoteByteOrder = other.m_makerNoteByteOrder;
    return result;
}

OvkZResult OvkZTiffExifWithMakerNote::GetMakerNoteTagAt(OvkZTiffExifTag* out, int index) const
{
    return m_makerNote.GetTagAt(out, index);
}

OvkZResult OvkZTiffExifWithMakerNote::FindMakerNoteTag(OvkZTiffExifTag* out, int number) const
{
    if (number < 0 || number > 0xFFFF)
        return kOvkFailed;
    return m_makerNote.FindTag(out, static_cast<uint16_t>(number), nullptr);
}

OvkZResult OvkZTiffExifWithMakerNote::GetMakerNoteInteger(int* out, int directory, int number) const
{
    if (directory != 0 || number < 0 || number > 0xFFFF)
        return kOvkFailed;
    return m_makerNote.GetTagInteger(out, static_cast<uint16_t>(number));
}

OvkZResult OvkZTiffExifWithMakerNote::SetMakerNoteTag(const OvkZTiffExifTag& tag, int directory)
{
    if (directory != 0)
        return kOvkFailed;
    return m_makerNote.SetTag(tag);
}

OvkZResult OvkZTiffExifWithMakerNote::RemoveMakerNoteTag(int directory, int number)
{
    if (directory != 0)
        return kOvkFailed;
    if (number < 0 || number > 0xFFFF)
        return 1;
    return m_makerNote.RemoveTag(static_cast<uint16_t>(number));
}

OvkZResult OvkZTiffExifWithMakerNote::SetMakerNoteTagNames(const OvkZTiffExifTagName* table)
{
    m_makerNoteTagNames = table ? table : m_ownTagNames;
    return kOvkOk;
}

int OvkZTiffExifWithMakerNote::MakerNoteIntegerOr(uint16_t number, int missing) const
{
    int value = 0;
    return GetMakerNoteInteger(&value, 0, number) == kOvkOk ? value : missing;
}

OvkZTiffExif* OvkZTiffExifWithMakerNote::KeepCompleteCopy(OvkZTiffExifWithMakerNote* copy, bool complete) const
{
    if (copy && (!complete || copy->GetMakerNoteTagCount() != GetMakerNoteTagCount() ||
                 copy->GetIfdCount() != GetIfdCount() || copy->GetExifIfdCount() != GetExifIfdCount())) {
        delete copy;
        return nullptr;
    }
    return copy;
}

const OvkZTiffExifTag* OvkZTiffExifWithMakerNote::FindMakerNoteEntry() const
{
    for (int d = 0; d < m_exif.GetCount(); ++d) {
        const OvkZTiffExifTag* note = m_exif.At(d)->FindTagPointer(kTagMakerNote);
        if (note)
            return note;
    }
    return nullptr;
}

const OvkZTiffExifTag* OvkZTiffExifWithMakerNote::FindMakerNoteTyped(uint16_t number, uint32_t type, uint32_t n) const
{
    const OvkZTiffExifTag* tag = m_makerNote.FindTagPointer(number);
    if (!tag || tag->GetType() != type || tag->GetCount() < n || !tag->HasValues())
        return nullptr;
    const int size = OvkZTiffExifTag::GetTypeSize(type);
    return static_cast<int64_t>(tag->GetValueDataSize()) >= static_cast<int64_t>(n) * size ? tag : nullptr;
}

// ---------------------------------------------------------------------------
// Dumps

OvkZResult OvkZTiffExifWithMakerNote::CollectRegions(OvkZMapAnalize* map) const
{
    OvkZResult result = OvkZTiffExif::CollectRegions(map);
    if (result != kOvkOk || m_makerNote.GetTagCount() == 0)
        return result;
    const OvkZTiffExifTag* note = FindMakerNoteEntry();
    if (!note)
        return result;
    const int size = OvkZTiffExifTag::GetTypeSize(note->GetType());
    const uint64_t length = size > 0 ? static_cast<uint64_t>(size) * note->GetCount() : 0;
    (void)map->Remove(m_tiffHeaderPosition + note->GetValueOffset(), static_cast<int64_t>(length));
    const int base = GetMakerNoteBase(static_cast<int>(m_tiffHeaderPosition), static_cast<int>(note->GetValueOffset()));
    return AddDirectoryRegions(map, m_makerNote, "MakerNote IFD", static_cast<uint32_t>(base), m_makerNoteTagNames);
}

OvkZResult OvkZTiffExifWithMakerNote::DumpContents(OvkZTiffExifOutputProc callback, void* context) const
{
    OvkZResult result = OvkZTiffExif::DumpContents(callback, context);
    if (result != kOvkOk || !m_makerNoteTagNames)
        return result;
    OvkZString text;
    text.Format("MakerNote IFD [%s] (Tag Count = %d)\n", GetKindName(), GetMakerNoteTagCount());
    Output(text, callback, context);
    for (int i = 0; i < m_makerNote.GetTagCount(); ++i) {
        const OvkZTiffExifTag* tag = m_makerNote.GetTagPointer(i);
        if (!tag || tag->Dump(&text, m_makerNoteTagNames) != kOvkOk)
            return kOvkFailed;
        Output(text, callback, context);
    }
    return kOvkOk;
}
