/*
 * Saves and loads an edit file: an optional copy of the source file at the start, then a chain of
 * named entries with two JPEG pictures and three parameter sets, and a trailer as the very last
 * bytes. Write builds it front to back under a temporary name and links each entry to the one
 * before. The readers go the other way: they find the trailer from the file length, follow the
 * chain to the wanted name and read the data behind its header. What they read goes into a scratch
 * object first and reaches the caller's only after a full read.
 */
#include "OvkETalvornEditFile.h"

#include "OvkBHJImageReader.h"
#include "OvkBHJPEGDecoder.h"
#include "OvkBHJPEGEncoder.h"
#include "OvkBHJQuantTables.h"
#include "OvkZByteOrder.h"
#include "OvkEImageServer.h"
#include "OvkZTccb.h"
#include "OvkZTccbSequential.h"

#include <windows.h>

#include <memory>
#include <set>
#include <string>
#include <string.h>

// Each name is 16 stored bytes: text filled with spaces to 14, then 0 and 0x1A. The 17th byte is
// the literal's terminator and is not written. Names are compared as 16 raw bytes, so changing a
// single letter would make entries already saved under the old name impossible to find.
const char OvkETalvornEditFile::kThumbnailName[17] = "JpegThumbnail \0\x1A";
const char OvkETalvornEditFile::kPreviewName[17] = "JpegSXGA      \0\x1A";
const char OvkETalvornEditFile::kDevelopName[17] = "ParamDecelop  \0\x1A";
const char OvkETalvornEditFile::kFilterName[17] = "ParamFilter   \0\x1A";
const char OvkETalvornEditFile::kSettingName[17] = "ParamSetting  \0\x1A";

namespace {
namespace ovke_talvorn_edit_file {

const char kSignature[16] = {'R', '-', 'L', 'i', 'n', 'k', 'a', 'g', 'e', ' ', 'F', 'i', 'l', 'e', 0x00, 0x1A};
// Marks the end of the chain. Zero cannot do that, because it is a real offset: the first entry
// starts there when no source copy precedes it.
const uint32_t kNone = 0xFFFFFFFFu;

void PutBig(unsigned char* p, uint32_t v)
{
    OvkZByteOrder::PutUInt32(p, v, true);
}

uint32_t GetBig(const unsigned char* p)
{
    return OvkZByteOrder::GetUInt32(p, true);
}

// A file stream that closes its file when it goes.
struct FileStream {
    explicit FileStream(const char* path) : s(path) { }
    ~FileStream()
    {
        // Covers the early returns, where the close result no longer matters. Write needs that
        // result, so it closes its output itself and this finds nothing left to do.
        if (s.IsOpen())
            (void)s.Close();
    }
    OvkZStorageFile s;
};

OvkZResult EncodePicture(OvkZTccb* picture, OvkZStorage* storage)
{
    try {
        OvkBHJTccbReader source(picture);
        OvkBHJpegWriteStorage writer(&source);
        if (!writer.Open(storage))
            return -1;
        OvkBHJQuantTables q;
        if (!q.Init(OvkETalvornEditFile::kJpegQuality))
            return -1;
        const bool ok = writer.EncodeWithApp(q, kOvkBHJScanSequential, true, 0, kOvkBHJSamplingSource, nullptr, nullptr,
                                             false, true);
        // The writer is closed even if encoding failed, and the picture counts only if both steps
        // worked.
        const bool closed = writer.Close();
        (void)source.Finish();
        return ok && closed ? kOvkOk : static_cast<OvkZResult>(-1);
    } catch (...) {
        // An exception must not pass through Write, which would then skip deleting its temporary
        // file.
        return -1;
    }
}

// Opens a file for reading and positions it at the data of the named entry.
OvkZResult OpenEntry(FileStream& f, const char* name, OvkETalvornEditEntryPos* pos)
{
    OvkZResult r = f.s.Open(kOvkFileRead);
    if (r != kOvkOk)
        return r;
    r = OvkETalvornEditFile::FindEntry(&f.s, name, pos);
    if (r != kOvkOk)
        return r;
    // Leaves the stream at the first data byte, where the entry's reader starts.
    return f.s.SeekTo(static_cast<int>(pos->offset) + OvkETalvornEditFile::kEntryHeaderSize, kOvkSeekStart);
}

// Reads a parameter set into a scratch object and copies it to the target
// only when the whole stream was read.
template <class T, class Copy> OvkZResult ReadParams(const char* path, const char* name, T* target, Copy copy)
{
    if (path == nullptr || target == nullptr)
        return -1;
    FileStream f(path);
    OvkETalvornEditEntryPos pos;
    OvkZResult r = OpenEntry(f, name, &pos);
    if (r != kOvkOk)
        return r;
    std::unique_ptr<T> scratch(new (std::nothrow) T);
    if (!scratch)
        return -1;
    r = scratch->Read(&f.s);
    if (r != kOvkOk)
        return r;
    // The target is touched only here, and the copy's own result is what the caller gets.
    return copy(target, *scratch);
}

// The written pixels of from over the same rectangle of to.
OvkZResult CopyPicture(OvkZTccb* from, OvkZTccb* to)
{
    // The rectangle comes from the decoded picture, so the caller's pixels outside it are not
    // written. An empty one means that nothing was decoded and counts as a failure.
    const OvkZRect rect = from->GetRect();
    if (rect.IsEmpty())
        return -1;
    OvkZTccbSequentialHolder reader(from, from->CreateSequential(rect, false, 0, false, 17, nullptr, nullptr));
    OvkZTccbSequentialHolder writer(to, to->CreateSequential(rect, true, 0, false, 17, nullptr, nullptr));
    if (!reader || !writer)
        return kOvkErrNoMemory;
    // Reader and writer were made for the same rectangle and both move on one line per call, so
    // each line lands in the row it came from.
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        const uint8_t* line = reader->ReadLine();
        if (line == nullptr)
            return -1;
        const OvkZResult r = writer->WriteLine(line);
        if (r != kOvkOk)
            return r;
    }
    return kOvkOk;
}

OvkZResult ReadPicture(const char* path, const char* name, OvkZTccb* buffer)
{
    if (path == nullptr || buffer == nullptr)
        return -1;
    FileStream f(path);
    OvkETalvornEditEntryPos pos;
    OvkZResult r = OpenEntry(f, name, &pos);
    if (r != kOvkOk)
        return r;
    // The picture is decoded into a scratch buffer and copied into the
    // caller's only once the whole decode worked: a stored picture cut
    // short or damaged leaves the caller's buffer as it was.
    OvkZTccb* scratch = buffer->Duplicate();
    if (scratch == nullptr)
        return kOvkErrNoMemory;
    bool ok = false;
    try {
        OvkBHJpegReadStorage reader;
        if (reader.Open(&f.s)) {
            ok = reader.DecodeToTarget(8, nullptr, scratch, 1, false);
            (void)reader.Close();
        }
    } catch (...) {
        ok = false;
    }
    r = ok ? CopyPicture(scratch, buffer) : static_cast<OvkZResult>(-1);
    // Reached after success, a failed decode and an exception alike, so the scratch buffer is
    // freed each time.
    OvkEFreeBuffer(scratch);
    return r;
}

}  // namespace ovke_talvorn_edit_file
}  // namespace

OvkZResult OvkETalvornEditFile::WriteTrailer(OvkZStorage* storage, const OvkETalvornEditTrailer& trailer)
{
    using namespace ovke_talvorn_edit_file;
    // Starts as all zeros because ReadTrailer insists on zeros in bytes 20 to 23. The signature
    // takes bytes 0 to 15, the two letters 16 and 17, the copy's offset 24 to 27 and the first
    // entry's offset 28 to 31.
    unsigned char t[kTrailerSize] = {};
    memcpy(t, kSignature, 16);
    t[16] = 'M';
    t[17] = 'M';
    PutBig(t + 24, trailer.copyOffset);
    PutBig(t + 28, trailer.firstOffset);
    return storage->WriteExact(t, kTrailerSize);
}

OvkZResult OvkETalvornEditFile::ReadTrailer(OvkZStorage* storage, OvkETalvornEditTrailer* trailer)
{
    using namespace ovke_talvorn_edit_file;
    unsigned char t[kTrailerSize];
    // Reads from the current position, so the caller has to seek to the trailer first. A null
    // trailer only checks that one is there.
    const OvkZResult r = storage->ReadExact(t, kTrailerSize);
    if (r != kOvkOk)
        return r;
    if (memcmp(t, kSignature, 16) != 0 || t[16] != 'M' || t[17] != 'M' || GetBig(t + 20) != 0)
        return -1;
    if (trailer != nullptr) {
        trailer->copyOffset = GetBig(t + 24);
        trailer->firstOffset = GetBig(t + 28);
    }
    return kOvkOk;
}

// Writes a header at the current position and ends just behind it. The entry is first marked as
// the end of the chain, then the previous entry's first four bytes are pointed at it: for entries
// at 5000 and 9000, the bytes at 5000 receive 9000. The caller keeps first and last from one call
// to the next, since they carry the chain.
OvkZResult OvkETalvornEditFile::WriteEntry(OvkZStorage* storage, uint32_t dataLength, OvkETalvornEditEntryPos* self,
                                           OvkETalvornEditEntryPos* first, OvkETalvornEditEntryPos* last,
                                           const char* name)
{
    using namespace ovke_talvorn_edit_file;
    const uint32_t at = static_cast<uint32_t>(storage->Tell());
    // The stored size counts the header too, and FindEntry checks it on that basis.
    const uint32_t size = dataLength + kEntryHeaderSize;
    unsigned char h[kEntryHeaderSize] = {};
    PutBig(h, kNone);
    PutBig(h + 4, size);
    memcpy(h + 8, name, 16);
    if (storage->WriteExact(h, kEntryHeaderSize) != kOvkOk)
        return -1;
    if (first->size == kNone && first->offset == kNone) {
        first->size = size;
        first->offset = at;
    }
    if (last->size != kNone || last->offset != kNone) {
        // The position behind the new header is noted, because linking the previous entry moves
        // the stream back.
        const int back = storage->Tell();
        unsigned char next[4];
        PutBig(next, at);
        OvkZResult r = storage->SeekTo(static_cast<int>(last->offset), kOvkSeekStart);
        if (r == kOvkOk)
            r = storage->WriteExact(next, 4) == kOvkOk ? kOvkOk : static_cast<OvkZResult>(-1);
        if (r == kOvkOk)
            r = storage->SeekTo(back, kOvkSeekStart);
        if (r != kOvkOk)
            return r;
    }
    last->size = size;
    last->offset = at;
    if (self != nullptr)
        *self = *last;
    return kOvkOk;
}

// Follows the chain from the trailer and stops at the first entry with the name. Offsets and sizes
// come from the file, so each is checked against the trailer's position before use. A missing name
// and a malformed chain both give -1.
OvkZResult OvkETalvornEditFile::FindEntry(OvkZStorage* storage, const char* name, OvkETalvornEditEntryPos* out)
{
    using namespace ovke_talvorn_edit_file;
    if (storage == nullptr || name == nullptr)
        return -1;
    const int length = storage->GetLength();
    if (length < kTrailerSize)
        return -1;
    const uint32_t trailerAt = static_cast<uint32_t>(length - kTrailerSize);
    OvkZResult r = storage->SeekTo(static_cast<int>(trailerAt), kOvkSeekStart);
    if (r != kOvkOk)
        return r;
    OvkETalvornEditTrailer trailer;
    r = ReadTrailer(storage, &trailer);
    if (r != kOvkOk)
        return r;
    // Each entry takes at least its header, so no chain can be longer than this.
    const uint32_t most = trailerAt / kEntryHeaderSize;
    std::set<uint32_t> seen;
    uint32_t d = trailer.firstOffset;
    while (d != kNone) {
        // An offset met twice means that the chain runs in a circle, which would otherwise never
        // end.
        if (seen.size() >= most || !seen.insert(d).second)
            return -1;
        // The first test has to come first: the values are unsigned, so with the trailer at 1000
        // and d at 1200 the subtraction would wrap to a huge number and pass the second.
        if (d > trailerAt || trailerAt - d < static_cast<uint32_t>(kEntryHeaderSize))
            return -1;
        r = storage->SeekTo(static_cast<int>(d), kOvkSeekStart);
        if (r != kOvkOk)
            return r;
        unsigned char h[kEntryHeaderSize];
        r = storage->ReadExact(h, kEntryHeaderSize);
        if (r != kOvkOk)
            return r;
        const uint32_t size = GetBig(h + 4);
        // An entry has to hold at least its header and end no later than where the trailer begins.
        if (size < static_cast<uint32_t>(kEntryHeaderSize) || size > trailerAt - d)
            return -1;
        if (memcmp(h + 8, name, 16) == 0) {
            if (out != nullptr) {
                out->offset = d;
                out->size = size;
            }
            return kOvkOk;
        }
        d = GetBig(h);
    }
    return -1;
}

// Each content may be null and is then left out; only the path is required. A file without any
// entries still gets its trailer.
OvkZResult OvkETalvornEditFile::Write(const char* path, const OvkETalvornDevelopParameter* develop,
                                      const OvkETalvornFilterParameter* filter,
                                      const OvkETalvornAppSettingParam* setting, const char* sourcePath,
                                      OvkZTccb* preview, OvkZTccb* thumbnail)
{
    using namespace ovke_talvorn_edit_file;
    if (path == nullptr)
        return -1;
    // The file is built under a temporary name and replaces the target only
    // when complete, so a failed save never leaves a broken file in its place.
    std::string temp = std::string(path) + ".tmp";
    OvkETalvornEditTrailer trailer;
    OvkZResult r;
    {
        FileStream out(temp.c_str());
        r = out.s.Create(kOvkFileWrite);
        if (r != kOvkOk)
            r = out.s.Open(kOvkFileWrite);
        if (r != kOvkOk)
            return r;
        if (sourcePath != nullptr) {
            FileStream in(sourcePath);
            // A source that cannot be opened is no error: the file is then saved without the copy.
            // A copy that breaks off does fail the save.
            if (in.s.Open(kOvkFileRead) == kOvkOk) {
                trailer.copyOffset = 0;
                r = out.s.CopyFrom(&in.s, 1024);
                if (r == 54931)  // the copy's answer for a completed copy of an unsized stream
                    r = kOvkOk;
                if (r == kOvkOk)
                    r = out.s.SeekTo(out.s.GetLength(), kOvkSeekStart);
            }
        }
        OvkETalvornEditEntryPos first, last;
        // The index also selects the case in the switch below, so the two have to be kept in the
        // same order. It is the order of the entries in the file as well.
        struct Step {
            const char* name;
            bool given;
        } steps[5] = {{kThumbnailName, thumbnail != nullptr},
                      {kPreviewName, preview != nullptr},
                      {kDevelopName, develop != nullptr},
                      {kFilterName, filter != nullptr},
                      {kSettingName, setting != nullptr}};
        for (int i = 0; i < 5 && r == kOvkOk; ++i) {
            if (!steps[i].given)
                continue;
            const int p = out.s.Tell();
            // Room for the header is left free, since the data length is known only once the data
            // has been written.
            r = out.s.SetLength(p + kEntryHeaderSize);
            if (r == kOvkOk)
                r = out.s.SeekTo(p + kEntryHeaderSize, kOvkSeekStart);
            if (r != kOvkOk)
                break;
            switch (i) {
            case 0:
                r = EncodePicture(thumbnail, &out.s);
                break;
            case 1:
                r = EncodePicture(preview, &out.s);
                break;
            case 2:
                r = develop->Write(&out.s);
                break;
            case 3:
                r = filter->Write(&out.s);
                break;
            default:
                r = setting->Write(&out.s);
                break;
            }
            if (r != kOvkOk)
                break;
            // With p = 5000 and 1200 bytes of data behind the header, e - p - kEntryHeaderSize
            // gives 1200. The stream then goes back to p for the header and on to e. Without that
            // last step the next entry would start on top of this one's data.
            const int e = out.s.Tell();
            r = out.s.SeekTo(p, kOvkSeekStart);
            if (r == kOvkOk)
                r = WriteEntry(&out.s, static_cast<uint32_t>(e - p - kEntryHeaderSize), nullptr, &first, &last,
                               steps[i].name);
            if (r == kOvkOk)
                r = out.s.SeekTo(e, kOvkSeekStart);
        }
        if (r == kOvkOk) {
            // The stream stands at the end of the last entry here, which puts the trailer where
            // FindEntry looks for it.
            trailer.firstOffset = first.offset;
            r = WriteTrailer(&out.s, trailer);
        }
        // Closed by hand because a failing close also makes the save fail. An earlier error is
        // kept in preference to this one.
        const OvkZResult closed = out.s.Close();
        if (r == kOvkOk)
            r = closed;
    }
    // Runs after the block has closed the file, as Windows does not normally move a file that is
    // still open for writing. An existing target is replaced.
    if (r == kOvkOk && !MoveFileExA(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
        r = -1;
    // Also covers a failed move, so the temporary file does not stay behind.
    if (r != kOvkOk)
        DeleteFileA(temp.c_str());
    return r;
}

OvkZResult OvkETalvornEditFile::ReadDevelop(const char* path, OvkETalvornDevelopParameter* develop)
{
    // The set has no copy of its own: the whole stream read into the scratch
    // set goes to the target through a memory stream (the noise-cut switch,
    // which is not stored, stays the target's).
    return ovke_talvorn_edit_file::ReadParams(
        path, kDevelopName, develop, [](OvkETalvornDevelopParameter* to, const OvkETalvornDevelopParameter& from) {
            OvkZStorageMemoryWrite m;
            // Writing leaves the memory stream at its end, so it has to be rewound before the
            // target can read the set back.
            if (from.Write(&m) == kOvkOk && m.SeekTo(0, kOvkSeekStart) == kOvkOk)
                return to->Read(&m);
            return static_cast<OvkZResult>(-1);
        });
}

OvkZResult OvkETalvornEditFile::ReadFilter(const char* path, OvkETalvornFilterParameter* filter)
{
    // The filter set can copy itself, so Assign does here what takes a memory stream in
    // ReadDevelop.
    return ovke_talvorn_edit_file::ReadParams(
        path, kFilterName, filter,
        [](OvkETalvornFilterParameter* to, const OvkETalvornFilterParameter& from) { return to->Assign(from); });
}

OvkZResult OvkETalvornEditFile::ReadSetting(const char* path, OvkETalvornAppSettingParam* setting)
{
    return ovke_talvorn_edit_file::ReadParams(
        path, kSettingName, setting,
        [](OvkETalvornAppSettingParam* to, const OvkETalvornAppSettingParam& from) { return to->Assign(from); });
}

OvkZResult OvkETalvornEditFile::ReadPreview(const char* path, OvkZTccb* buffer)
{
    using namespace ovke_talvorn_edit_file;
    // The buffer has to exist already: its duplicate serves as the scratch buffer for the decode.
    return ReadPicture(path, kPreviewName, buffer);
}

OvkZResult OvkETalvornEditFile::ReadThumbnail(const char* path, OvkZTccb* buffer)
{
    using namespace ovke_talvorn_edit_file;
    return ReadPicture(path, kThumbnailName, buffer);
}
