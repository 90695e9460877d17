// The library's writing side: the Exif writer and the write-back of adjusted
// settings. A JPEG gets a new APP1 block built from its container, the rest
// of the stream copied byte for byte; a TIFF is changed in place in a memory
// copy, where the value keeps its type and size. Either way the new bytes go
// to a temporary file beside the picture, which then replaces it.
#include "TalExifRewrite.h"

#include <windows.h>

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
    std::vector<uint8_t> bytes(kAscii, kAscii + 8);
    bytes.insert(bytes.end(), text.begin(), text.end());
    if (bytes.size() < size)
        bytes.resize(size, 0);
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
        if (copy.Write(bytes.data(), &count) != kOvkOk || count != static_cast<int>(bytes.size()) ||
            !ApplyInPlace(&m, &copy, change))
            return -1;
        return ReplaceFileBytes(path, copy.GetData(), static_cast<size_t>(copy.GetLength())) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

class TalExifWriter : public RefCounted<ITalExifWriter> {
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

}  // namespace

ITalExifWriter* TalNewExifWriter()
{
    return new (std::nothrow) TalExifWriter;
}

int32_t TalWriteMakerNote(const char* path, const OvkZTiffExifTalvorn& source)
{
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
