// The library's writing side: the Exif writer and the write-back of adjusted
// settings. A JPEG gets a new APP1 block built from its container, the rest
// of the stream copied byte for byte; a TIFF is changed in a memory copy, in
// place where the value fits, else with the value (and a directory that
// needs a new entry) added at the end of the file. Either way the new bytes go
// to a temporary file beside the picture, which then replaces it.
#include "TalExifRewrite.h"

#include <windows.h>

#include <algorithm>
#include <new>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "OvkBHJpegXfer.h"
#include "OvkZJpegAppSegments.h"
#include "OvkZStorage.h"
#include "OvkZTempFile.h"
#include "OvkZTiffExifMakerNote.h"

namespace {
namespace tal_exif_rewrite {

enum : uint16_t {
    kTagOrientation = 274,
    kTagDateTimeOriginal = 36867,
    kTagUserComment = 37510,
};

const int64_t kMaxFile = 512LL << 20;

// What one rewrite changes.
struct Change {
    enum Kind { kComment, kDate, kOrientation, kMakerNote } kind = kComment;
    std::string text;  // comment, or the date "YYYY:MM:DD HH:MM:SS"
    int32_t value = 0;
    const OvkZTiffExifTalvorn* note = nullptr;
};

bool ReadFileBytes(const char* path, std::vector<uint8_t>* out)
{
    HANDLE h = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size;
    bool ok = ::GetFileSizeEx(h, &size) != 0 && size.QuadPart > 0 && size.QuadPart <= kMaxFile;
    if (ok) {
        out->resize(static_cast<size_t>(size.QuadPart));
        DWORD done = 0;
        ok = ::ReadFile(h, out->data(), static_cast<DWORD>(out->size()), &done, nullptr) != 0 && done == out->size();
    }
    ::CloseHandle(h);
    return ok;
}

// Writes the bytes to a new file beside path that then takes its place.
bool ReplaceFileBytes(const char* path, const uint8_t* data, size_t size)
{
    OvkZReplacement replacement;
    HANDLE h = replacement.Begin(path, GENERIC_WRITE, 0);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    size_t at = 0;
    while (ok && at < size) {
        const DWORD chunk = static_cast<DWORD>(size - at > (1u << 24) ? (1u << 24) : size - at);
        DWORD done = 0;
        ok = ::WriteFile(h, data + at, chunk, &done, nullptr) != 0 && done == chunk;
        at += done;
    }
    return replacement.Finish(ok);
}

// The UserComment value: the ASCII character code and the text, padded
// with zeros to size when size is larger.
std::vector<uint8_t> CommentBytes(const std::string& text, size_t size)
{
    static const uint8_t kAscii[8] = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
    std::vector<uint8_t> bytes(std::max(size, 8 + text.size()), 0);
    memcpy(bytes.data(), kAscii, 8);
    if (!text.empty())
        memcpy(bytes.data() + 8, text.data(), text.size());
    return bytes;
}

// A JPEG's container changed: IFD0 and the Exif directory made when missing.
bool ApplyToContainer(OvkZTiffExifTalvorn* m, const Change& change)
{
    if (m->GetIfdCount() == 0 && m->InsertIfd(OvkZTiffExifIFD(), -1) != kOvkOk)
        return false;
    OvkZTiffExifTag tag;
    switch (change.kind) {
    case Change::kOrientation:
        return tag.SetShort(kTagOrientation, static_cast<uint16_t>(change.value)) == kOvkOk &&
               m->SetTag(tag, 0) == kOvkOk;
    case Change::kMakerNote:
    case Change::kComment:
    case Change::kDate:
        break;
    }
    if (change.kind == Change::kMakerNote && (change.note == nullptr || m->CopyMakerNoteFrom(*change.note) != kOvkOk))
        return false;
    // The note, the comment and the date live in the Exif directory.
    if (m->GetExifIfdCount() == 0 && m->InsertExifIfd(OvkZTiffExifIFD(), -1) != kOvkOk)
        return false;
    if (change.kind == Change::kMakerNote)
        return true;
    if (change.kind == Change::kComment) {
        const std::vector<uint8_t> bytes = CommentBytes(change.text, 0);
        if (tag.SetValues(kTagUserComment, OvkZTiffExifTypeDefine::kTypeUndefined, bytes.data(),
                          static_cast<int>(bytes.size())) != kOvkOk)
            return false;
    } else if (tag.SetValues(kTagDateTimeOriginal, OvkZTiffExifTypeDefine::kTypeAscii, change.text.c_str(),
                             static_cast<int>(change.text.size()) + 1) != kOvkOk) {
        return false;
    }
    return m->SetExifTag(tag, 0) == kOvkOk;
}

// A TIFF changed in place: the value must keep its type and count.
bool ApplyInPlace(OvkZTiffExifTalvorn* m, OvkZStorage* stream, const Change& change)
{
    OvkZTiffExifTag held, tag;
    int index = -1;
    switch (change.kind) {
    case Change::kOrientation:
        return m->UpdateOrientation(stream, change.value, 0) == kOvkOk;
    case Change::kComment: {
        if (m->FindExifTag(&held, 0, kTagUserComment, &index) != kOvkOk ||
            held.GetType() != OvkZTiffExifTypeDefine::kTypeUndefined || held.GetCount() < 8 + change.text.size())
            return false;
        const std::vector<uint8_t> bytes = CommentBytes(change.text, held.GetCount());
        return tag.SetValues(kTagUserComment, OvkZTiffExifTypeDefine::kTypeUndefined, bytes.data(),
                             static_cast<int>(bytes.size())) == kOvkOk &&
               m->UpdateExifTag(stream, tag, 0) == kOvkOk;
    }
    case Change::kDate:
        if (m->FindExifTag(&held, 0, kTagDateTimeOriginal, &index) != kOvkOk ||
            held.GetType() != OvkZTiffExifTypeDefine::kTypeAscii || held.GetCount() != change.text.size() + 1)
            return false;
        return tag.SetValues(kTagDateTimeOriginal, OvkZTiffExifTypeDefine::kTypeAscii, change.text.c_str(),
                             static_cast<int>(change.text.size()) + 1) == kOvkOk &&
               m->UpdateExifTag(stream, tag, 0) == kOvkOk;
    case Change::kMakerNote:
        return false;
    }
    return false;
}

// A TIFF's directories patched where they lie in the file's bytes. A value
// that does not fit its old place goes to the end of the file and its entry
// points there; an entry that is missing makes a new copy of its directory
// at the end, with the entry in tag order, and the pointer to the directory
// is moved to the copy. Everything else keeps its bytes and its place, so
// the strips and every other value stay where their offsets say.
class TiffPatch {
public:
    explicit TiffPatch(std::vector<uint8_t>* bytes) : m_b(*bytes) { }

    bool Open()
    {
        if (m_b.size() < 8 || m_b[0] != m_b[1] || (m_b[0] != 'I' && m_b[0] != 'M'))
            return false;
        m_little = m_b[0] == 'I';
        return Get16(2) == 42;
    }
    // The directory's offset through the pointer at pointerAt; 0 when none.
    uint32_t DirectoryAt(size_t pointerAt) const
    {
        const uint32_t at = pointerAt + 4 <= m_b.size() ? Get32(pointerAt) : 0;
        return IsDirectory(at) ? at : 0;
    }
    // Where a directory's entry for tag lies; 0 when there is none.
    size_t FindEntry(uint32_t directory, uint16_t tag) const
    {
        const uint16_t n = Get16(directory);
        for (uint16_t i = 0; i < n; ++i) {
            const size_t at = directory + 2 + 12u * i;
            if (Get16(at) == tag)
                return at;
        }
        return 0;
    }
    // The value's place in the file, for a value of more than four bytes.
    uint32_t ValueOffset(size_t entry) const { return Get32(entry + 8); }
    uint32_t Count(size_t entry) const { return Get32(entry + 4); }
    uint16_t Type(size_t entry) const { return Get16(entry + 2); }

    // Sets the entry's value: in its old place when it fits there, else at
    // the end of the file. The value is more than four bytes long.
    bool SetValue(size_t entry, uint16_t type, const std::vector<uint8_t>& value, bool reuse)
    {
        const uint32_t old = Get32(entry + 8);
        const uint64_t oldSize = static_cast<uint64_t>(Count(entry)) * TypeSize(Get16(entry + 2));
        uint32_t at;
        if (reuse && oldSize > 4 && value.size() <= oldSize && old + oldSize <= m_b.size()) {
            at = old;
            memcpy(&m_b[at], value.data(), value.size());
            memset(&m_b[at + value.size()], 0, static_cast<size_t>(oldSize - value.size()));
        } else if (!Append(value.data(), value.size(), &at)) {
            return false;
        }
        Put16(entry + 2, type);
        Put32(entry + 4, static_cast<uint32_t>(value.size()));
        Put32(entry + 8, at);
        return true;
    }
    // A copy of the directory at the end of the file with one more entry,
    // whose value (type UNDEFINED or ASCII counted in bytes, or a LONG
    // pointer when value is empty) goes behind it; the pointer at pointerAt
    // is moved to the copy. directory 0 starts a directory of its own.
    // entryAt answers where the new entry lies.
    bool AddEntry(size_t pointerAt, uint32_t directory, uint16_t tag, uint16_t type, const std::vector<uint8_t>& value,
                  size_t* entryAt)
    {
        const uint16_t n = directory ? Get16(directory) : 0;
        if (n == 0xFFFF)
            return false;
        std::vector<uint8_t> copy(2 + 12u * (n + 1) + 4, 0);
        size_t out = 2, placed = 0;
        for (uint16_t i = 0; i <= n; ++i) {
            const size_t from = directory + 2 + 12u * i;
            if (!placed && (i == n || Get16(from) > tag)) {
                placed = out;
                out += 12;
            }
            if (i < n) {
                memcpy(&copy[out], &m_b[from], 12);
                out += 12;
            }
        }
        if (directory)
            memcpy(&copy[out], &m_b[directory + 2 + 12u * n], 4);  // the next directory stays linked
        uint32_t at;
        if (!Append(copy.data(), copy.size(), &at))
            return false;
        // The copy's count goes in the file's byte order.
        Put16(at, static_cast<uint16_t>(n + 1));
        *entryAt = at + placed;
        Put16(*entryAt, tag);
        if (value.empty()) {
            Put16(*entryAt + 2, 4);  // LONG
            Put32(*entryAt + 4, 1);
            Put32(*entryAt + 8, 0);
        } else if (!SetValue(*entryAt, type, value, false)) {
            return false;
        }
        Put32(pointerAt, at);
        return true;
    }

private:
    bool IsDirectory(uint32_t at) const
    {
        if (at < 8 || at + 2ull > m_b.size())
            return false;
        return at + 2ull + 12ull * Get16(at) + 4 <= m_b.size();
    }
    static uint64_t TypeSize(uint16_t type)
    {
        static const uint8_t kSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
        return type < 13 ? kSizes[type] : 0;
    }
    // Bytes added at the end, on a word boundary; their offset in at.
    bool Append(const uint8_t* data, size_t size, uint32_t* at)
    {
        if (m_b.size() & 1)
            m_b.push_back(0);
        if (m_b.size() + size > static_cast<uint64_t>(kMaxFile))
            return false;
        *at = static_cast<uint32_t>(m_b.size());
        m_b.insert(m_b.end(), data, data + size);
        return true;
    }
    uint16_t Get16(size_t at) const
    {
        return m_little ? static_cast<uint16_t>(m_b[at] | (m_b[at + 1] << 8))
                        : static_cast<uint16_t>((m_b[at] << 8) | m_b[at + 1]);
    }
    uint32_t Get32(size_t at) const
    {
        const uint32_t a = Get16(at), b = Get16(at + 2);
        return m_little ? a | (b << 16) : (a << 16) | b;
    }
    void Put16(size_t at, uint16_t v)
    {
        m_b[at + (m_little ? 0 : 1)] = static_cast<uint8_t>(v);
        m_b[at + (m_little ? 1 : 0)] = static_cast<uint8_t>(v >> 8);
    }
    void Put32(size_t at, uint32_t v)
    {
        Put16(at + (m_little ? 0 : 2), static_cast<uint16_t>(v));
        Put16(at + (m_little ? 2 : 0), static_cast<uint16_t>(v >> 16));
    }

    std::vector<uint8_t>& m_b;
    bool m_little = true;
};

enum : uint16_t {
    kTagExifPointer = 34665,
    kTagMakerNoteEntry = 37500,
    kTypeAsciiValue = 2,
    kTypeUndefinedValue = 7,
};

// Whether metadata read from a rewritten file holds the changed value (the
// maker's note: whether it has one).
bool ReadsBack(OvkZTiffExifTalvorn* m, const Change& change)
{
    OvkZTiffExifTag tag;
    int index = -1;
    if (change.kind == Change::kMakerNote)
        return m->GetMakerNoteTagCount() > 0;
    std::vector<uint8_t> value;
    uint16_t number = kTagDateTimeOriginal;
    if (change.kind == Change::kComment) {
        number = kTagUserComment;
        value = CommentBytes(change.text, 0);
    } else {
        value.assign(change.text.begin(), change.text.end());
        value.push_back(0);
    }
    return m->FindExifTag(&tag, 0, number, &index) == kOvkOk && tag.GetValueDataSize() >= 0 &&
           static_cast<size_t>(tag.GetValueDataSize()) == value.size() &&
           memcmp(tag.GetValueData(), value.data(), value.size()) == 0;
}

// A TIFF whose changed value does not fit its place: the value (and, when
// the entry or the Exif directory is missing, the directory) is written at
// the end of the file. The maker's note is built for the place it gets.
bool ApplyByGrowing(std::vector<uint8_t>* bytes, OvkZTiffExifTalvorn* m, const Change& change)
{
    TiffPatch tiff(bytes);
    if (!tiff.Open())
        return false;
    const uint32_t ifd0 = tiff.DirectoryAt(4);
    if (!ifd0)
        return false;
    size_t pointer = tiff.FindEntry(ifd0, kTagExifPointer);
    uint32_t exif = pointer ? tiff.DirectoryAt(pointer + 8) : 0;
    // A pointer to nowhere, or one of a type or count readers ignore, is not
    // ours to mend.
    if (pointer && (!exif || (tiff.Type(pointer) != 4 && tiff.Type(pointer) != 13) || tiff.Count(pointer) != 1))
        return false;
    if (!pointer) {
        // No Exif directory yet: IFD0 gets its pointer (in a copy at the end).
        size_t added = 0;
        if (!tiff.AddEntry(4, ifd0, kTagExifPointer, 4, std::vector<uint8_t>(), &added))
            return false;
        pointer = added;
    }
    uint16_t tag = kTagUserComment, type = kTypeUndefinedValue;
    std::vector<uint8_t> value;
    if (change.kind == Change::kComment) {
        value = CommentBytes(change.text, 0);
    } else if (change.kind == Change::kDate) {
        tag = kTagDateTimeOriginal;
        type = kTypeAsciiValue;
        value.assign(change.text.begin(), change.text.end());
        value.push_back(0);
    } else if (change.kind == Change::kMakerNote) {
        tag = kTagMakerNoteEntry;
    } else {
        return false;
    }
    size_t entry = exif ? tiff.FindEntry(exif, tag) : 0;
    if (change.kind != Change::kMakerNote) {
        if (entry)
            return tiff.SetValue(entry, type, value, true);
        return tiff.AddEntry(pointer + 8, exif, tag, type, value, &entry);
    }
    // The note's offsets count from the TIFF header: it is built for the
    // place it goes to. A place is made first (at the end, or its old place
    // when the new note fits there), then the note built for it fills it.
    if (change.note == nullptr || m->CopyMakerNoteFrom(*change.note) != kOvkOk)
        return false;
    OvkZTypedBuffer<uint8_t> note;
    if (m->BuildMakerNoteData(&note, 0) != kOvkOk || note.GetCount() <= 4)
        return false;
    const std::vector<uint8_t> room(static_cast<size_t>(note.GetCount()), 0);
    if (entry ? !tiff.SetValue(entry, type, room, true) : !tiff.AddEntry(pointer + 8, exif, tag, type, room, &entry))
        return false;
    const uint32_t at = tiff.ValueOffset(entry);
    OvkZTypedBuffer<uint8_t> placed;
    if (m->BuildMakerNoteData(&placed, -static_cast<int>(at)) != kOvkOk || placed.GetCount() != note.GetCount())
        return false;
    memcpy(bytes->data() + at, placed.GetData(), static_cast<size_t>(placed.GetCount()));
    return true;
}

int32_t Rewrite(const char* path, const Change& change)
{
    if (path == nullptr || path[0] == 0)
        return -1;
    const DWORD attributes = ::GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return -1;
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, &bytes) || bytes.size() < 4)
        return -1;
    try {
        const bool jpeg = bytes[0] == 0xFF && bytes[1] == 0xD8;
        OvkZTiffExifTalvorn m;
        (void)m.SetReadThumbnail(1);
        OvkZStorageMemBrowse source(bytes.data(), static_cast<int>(bytes.size()));
        // Strict reading: a file whose metadata cannot be read whole is not
        // rewritten (its unread parts would be lost).
        if (m.Read(&source) != kOvkOk)
            return -1;
        if (jpeg) {
            OvkZJpegAppSegments segments;
            OvkZStorageMemoryWrite target;
            OvkBHJpegAppReplace copier;
            if (!ApplyToContainer(&m, change) || segments.SetExif(&m) != kOvkOk ||
                source.SeekTo(0, kOvkSeekStart) != kOvkOk || copier.ReplaceExif(&source, &target, &segments) != 0 ||
                target.GetLength() <= 0)
                return -1;
            return ReplaceFileBytes(path, target.GetData(), static_cast<size_t>(target.GetLength())) ? 0 : -1;
        }
        OvkZStorageMemoryWrite copy;
        int count = static_cast<int>(bytes.size());
        if (copy.Write(bytes.data(), &count) != kOvkOk || count != static_cast<int>(bytes.size()))
            return -1;
        if (ApplyInPlace(&m, &copy, change))
            return ReplaceFileBytes(path, copy.GetData(), static_cast<size_t>(copy.GetLength())) ? 0 : -1;
        // A longer value, or one the file does not have yet. An orientation
        // is only ever changed where it is.
        if (change.kind == Change::kOrientation || !ApplyByGrowing(&bytes, &m, change))
            return -1;
        // What is written must read back whole.
        OvkZTiffExifTalvorn check;
        (void)check.SetReadThumbnail(1);
        OvkZStorageMemBrowse written(bytes.data(), static_cast<int>(bytes.size()));
        if (check.Read(&written) != kOvkOk || !ReadsBack(&check, change))
            return -1;
        return ReplaceFileBytes(path, bytes.data(), bytes.size()) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

class TalExifWriter : public TalRefCounted<ITalExifWriter> {
public:
    int32_t QueryInterface(const TalIid&, void** out) override
    {
        if (out != nullptr)
            *out = nullptr;
        return -1;
    }

    int32_t SetPath(const char* path) override
    {
        if (path == nullptr || path[0] == 0)
            return -1;
        m_path = path;
        return 0;
    }
    int32_t WriteUserComment(const char* text, int32_t) override
    {
        if (text == nullptr)
            return -1;
        Change change;
        change.kind = Change::kComment;
        change.text = text;
        return Rewrite(m_path.c_str(), change);
    }
    int32_t WriteShootingDate(const char* date) override
    {
        static const int kOffsets[6] = {0, 5, 8, 11, 14, 17};
        static const int kLow[6] = {1, 1, 1, 0, 0, 0};
        static const int kHigh[6] = {9999, 12, 31, 23, 59, 59};
        if (date == nullptr)
            return -1;
        int v[6];
        for (int i = 0; i < 6; ++i) {
            // Each field ends within its own place of the 20 bytes.
            const char* field = date + kOffsets[i];
            const int room = (i < 5 ? kOffsets[i + 1] : 20) - kOffsets[i];
            if (memchr(field, 0, static_cast<size_t>(room)) == nullptr)
                return -1;
            v[i] = atoi(field);
            if (v[i] < kLow[i] || v[i] > kHigh[i])
                return -1;
        }
        char text[32];
        snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", v[0], v[1], v[2], v[3], v[4], v[5]);
        Change change;
        change.kind = Change::kDate;
        change.text = text;
        return Rewrite(m_path.c_str(), change);
    }
    int32_t WriteOrientation(int32_t orientation) override
    {
        if (orientation < 1 || orientation > 8)
            return -1;
        Change change;
        change.kind = Change::kOrientation;
        change.value = orientation;
        return Rewrite(m_path.c_str(), change);
    }

private:
    std::string m_path;
};

}  // namespace tal_exif_rewrite
}  // namespace

ITalExifWriter* TalNewExifWriter()
{
    return new (std::nothrow) tal_exif_rewrite::TalExifWriter;
}

int32_t TalWriteMakerNote(const char* path, const OvkZTiffExifTalvorn& source)
{
    using namespace tal_exif_rewrite;
    Change change;
    change.kind = Change::kMakerNote;
    change.note = &source;
    return Rewrite(path, change);
}

bool TalJpegFrame(OvkZStorage* storage, int32_t* bits, int32_t* width, int32_t* height)
{
    uint8_t head[2];
    if (storage->SeekTo(0, kOvkSeekStart) != kOvkOk || storage->ReadExact(head, 2) != kOvkOk || head[0] != 0xFF ||
        head[1] != 0xD8)
        return false;
    for (int segments = 0; segments < 4096; ++segments) {
        uint8_t marker[2];
        if (storage->ReadExact(marker, 2) != kOvkOk || marker[0] != 0xFF)
            return false;
        while (marker[1] == 0xFF)
            if (storage->ReadExact(&marker[1], 1) != kOvkOk)
                return false;
        const uint8_t m = marker[1];
        if (m == 0xD9 || m == 0xDA)
            return false;
        if ((m >= 0xD0 && m <= 0xD7) || m == 0x01)
            continue;
        uint8_t length[2];
        if (storage->ReadExact(length, 2) != kOvkOk)
            return false;
        const int n = (length[0] << 8) | length[1];
        if (n < 2)
            return false;
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            uint8_t frame[6];
            if (n < 8 || storage->ReadExact(frame, 6) != kOvkOk)
                return false;
            *bits = frame[0] * frame[5];
            *height = (frame[1] << 8) | frame[2];
            *width = (frame[3] << 8) | frame[4];
            return true;
        }
        if (storage->SeekTo(n - 2, kOvkSeekCurrent) != kOvkOk)
            return false;
    }
    return false;
}
