// The maker's metadata library TalExifLib: files opened by path or from
// memory, their properties and maker-note values, embedded pictures, tag
// reads, and the Exif blocks and TIFF headers a writer asks for. Every
// answer comes from the imaging library's own metadata layer: a file is read
// into a container that knows the maker's note (OvkZTiffExifTalvorn), and
// blocks are built by the container's own builders.
//
// Objects are reference-counted and deleted by their last Release, in this
// module's heap. Entries never let an exception out.
#include <atomic>
#include <memory>
#include <new>
#include <stdio.h>
#include <string.h>
#include <string>
#include <utility>
#include <vector>

#include "OvkETalExifLib.h"
#include "OvkZStorage.h"
#include "OvkZStorageReadAhead.h"
#include "OvkZTiffExifMakerNote.h"
#include "TalExifRewrite.h"

namespace {
namespace tal_exif_lib {

const TalIid* Property2Id();
const TalIid* TiffOperatorId();
const TalIid* ExifAccessorId();

// Identifiers of the interfaces and classes this module serves.
const TalIid kIidUnknown = {0x54A10000, 0x0000, 0x4C49, {0x8A, 0x01, 0x54, 0x41, 0x4C, 0x45, 0x58, 0x00}};
const TalIid kIidFile = {0x54A10001, 0x0000, 0x4C49, {0x8A, 0x01, 0x54, 0x41, 0x4C, 0x45, 0x58, 0x01}};
const TalIid kIidProperty = {0x54A10005, 0x0000, 0x4C49, {0x8A, 0x01, 0x54, 0x41, 0x4C, 0x45, 0x58, 0x05}};

// The read-ahead piece of a file read from the kept head of OvkZStorageReadFile.
const int kKeptHeadPiece = 16 << 10;
// Sizes beyond which a memory copy is not offered (the path keeps serving).
const int64_t kMaxMemoryCopy = 512LL << 20;
// The Exif file object's memory copy (the one a settings object opens
// instead of the file) is offered up to this size: a camera's JPEG or raw
// file. A file object answers everything from the metadata it read at open,
// so a larger file (a scan, a developed TIFF) is served by its path: a copy
// of a 72 MB TIFF, and the copy opened again, took 1.2-1.5 s of a 1.3-2.3 s
// open under Wine, where tiffcp copies the whole file in 0.3 s.
const int64_t kMaxOfferedCopy = 16LL << 20;
const int kMaxValues = 4096;

enum : uint16_t {
    kTagIptcNaa = 33723,
    kTagMakerNote = 37500,
    kTagFocalLength = 37386,
    kTagDateTime = 306,
    kTagExposureTime = 33434,
    kTagFNumber = 33437,
    kTagExposureProgram = 34850,
    kTagIso = 34855,
    kTagDateTimeOriginal = 36867,
    kTagExposureBias = 37380,
    kTagFlash = 37385,
    kTagUserComment = 37510,
    kTagBodySerial = 42033,
    kTagLensModel = 42036,
    kTagExifIfd = 34665,
    kTagGpsIfd = 34853,
    kTagInteropIfd = 40965,
    kTagExifVersion = 36864,
    kTagSubIfds = 330,
};

bool ReadWhole(const char* path, std::vector<uint8_t>* out)
{
    OvkZStorageFile file(path);
    if (file.Open(kOvkFileRead) != kOvkOk)
        return false;
    const int length = file.GetLength();
    bool ok = length >= 0 && length <= kMaxMemoryCopy;
    if (ok) {
        out->resize(static_cast<size_t>(length));
        ok = length == 0 || file.ReadExact(out->data(), length) == kOvkOk;
    }
    (void)file.Close();
    return ok;
}

// ---------------------------------------------------------------------------
// File object: the metadata of one file, read at open.

// What a file object read of a file by path, left by the object when it went
// for the next object opened on the same file: the readers of one picture
// (the property pane's values, then the Exif list) each open it, and the
// second then parses nothing. It serves only while the kept file head it was
// read from is still the kept head of the unchanged file (the number of
// OvkZStorageReadFile::GetHeadGeneration), and only metadata as read: a file
// object whose metadata was changed in memory leaves nothing.
struct TalParsedFile {
    unsigned generation = 0;
    int64_t length = 0;
    std::unique_ptr<OvkZTiffExifTalvorn> metadata;
    int32_t kind = 0;
    int32_t bitsPerPixel = 0;
    int32_t frameWidth = 0, frameHeight = 0;
    bool jpeg = false;
};

// One left reading, taken and left with an atomic exchange: any thread may
// open files, and the taker owns what it took.
std::atomic<TalParsedFile*> g_leftReading{nullptr};

void LeaveReading(TalParsedFile* reading)
{
    delete g_leftReading.exchange(reading);
}

// The reading left of the kept head generation, or null (a reading of another
// is dropped: the kept head has moved on from it).
std::unique_ptr<TalParsedFile> TakeReading(unsigned generation)
{
    std::unique_ptr<TalParsedFile> left(g_leftReading.exchange(nullptr));
    if (generation == 0 || !left || left->generation != generation)
        return nullptr;
    return left;
}

class TalFile : public TalRefCounted<ITalUnknown> {
public:
    ~TalFile() override
    {
        // A file opened to take adjusted settings gets them back now.
        if (m_writeBack && m_changed && m_metadata)
            (void)TalWriteMakerNote(m_path.c_str(), *m_metadata);
        else if (m_generation != 0 && !m_edited && !m_writeBack && m_metadata)
            LeaveReading(TakeParsed());
    }
    void SetWriteBack(bool on) { m_writeBack = on; }
    bool WriteBack() const { return m_writeBack; }
    void MarkChanged() { m_changed = m_edited = true; }
    // The metadata is no longer as read from the file (recorded values).
    void MarkEdited() { m_edited = true; }
    int32_t BitsPerPixel() const { return m_bitsPerPixel; }
    // A JPEG's frame size; false when unknown.
    bool FrameSize(int32_t* width, int32_t* height) const
    {
        if (m_frameWidth <= 0 || m_frameHeight <= 0)
            return false;
        *width = m_frameWidth;
        *height = m_frameHeight;
        return true;
    }
    int32_t QueryInterface(const TalIid& iid, void** out) override
    {
        if (out == nullptr)
            return -1;
        *out = nullptr;
        if (!TalIidEqual(iid, kIidFile) && !TalIidEqual(iid, kIidUnknown))
            return -1;
        AddRef();
        *out = static_cast<ITalUnknown*>(this);
        return 0;
    }

    int32_t OpenPath(const char* path)
    {
        m_path = path;
        // The head of the file (its markers and metadata segments) comes in
        // with one read; the frame walk and the metadata are read from it.
        OvkZStorageReadFile file;
        if (file.Open(path) != kOvkOk)
            return -1;
        m_length = file.GetLength();
        // The object before this one may have read the same bytes.
        if (std::unique_ptr<TalParsedFile> left = TakeReading(file.GetHeadGeneration())) {
            if (left->length == m_length && left->metadata) {
                m_generation = left->generation;
                m_metadata = std::move(left->metadata);
                m_kind = left->kind;
                m_bitsPerPixel = left->bitsPerPixel;
                m_frameWidth = left->frameWidth;
                m_frameHeight = left->frameHeight;
                m_jpeg = left->jpeg;
                return 0;
            }
        }
        // From the kept head every piece is a copy out of memory, so small
        // pieces cost nothing but the bytes they copy: most files' metadata
        // ends within 16 kB, of which a 64 kB piece would copy four times
        // as much. From the file, one read brings 64 kB.
        OvkZStorageReadAhead ahead(&file, file.HoldsHandle() ? OvkZStorageReadAhead::kDefaultPiece : kKeptHeadPiece);
        const int32_t result = ReadFrom(&ahead);
        if (result == 0)
            m_generation = file.GetHeadGeneration();
        return result;
    }
    int32_t OpenMemory(const void* data, int32_t size)
    {
        m_memory.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        m_length = size;
        OvkZStorageMemBrowse storage(m_memory.data(), size);
        return ReadFrom(&storage);
    }

    OvkZTiffExifTalvorn* Metadata() { return m_metadata.get(); }
    int32_t Kind() const { return m_kind; }
    bool IsJpeg() const { return m_jpeg; }
    // The file's bytes at an offset, copied.
    bool ReadBytes(int64_t offset, int32_t size, std::vector<uint8_t>* out)
    {
        if (offset < 0 || size < 0)
            return false;
        if (!m_memory.empty() || m_path.empty()) {
            if (offset + size > static_cast<int64_t>(m_memory.size()))
                return false;
            out->assign(m_memory.begin() + offset, m_memory.begin() + offset + size);
            return true;
        }
        OvkZStorageFile file(m_path.c_str());
        if (file.Open(kOvkFileRead) != kOvkOk)
            return false;
        out->resize(static_cast<size_t>(size));
        const bool ok = offset <= file.GetLength() - static_cast<int64_t>(size) &&
                        file.SeekTo(static_cast<int>(offset), kOvkSeekStart) == kOvkOk &&
                        (size == 0 || file.ReadExact(out->data(), size) == kOvkOk);
        (void)file.Close();
        return ok;
    }
    // The file's length in bytes when it was opened.
    int64_t Length() const { return m_length; }
    // The whole file in memory.
    bool CopyAll(std::vector<uint8_t>* out)
    {
        if (!m_memory.empty() || m_path.empty()) {
            *out = m_memory;
            return true;
        }
        return ReadWhole(m_path.c_str(), out);
    }

private:
    // The reading for the next object, leaving this one without metadata.
    TalParsedFile* TakeParsed()
    {
        TalParsedFile* parsed = new (std::nothrow) TalParsedFile;
        if (parsed == nullptr)
            return nullptr;
        parsed->generation = m_generation;
        parsed->length = m_length;
        parsed->metadata = std::move(m_metadata);
        parsed->kind = m_kind;
        parsed->bitsPerPixel = m_bitsPerPixel;
        parsed->frameWidth = m_frameWidth;
        parsed->frameHeight = m_frameHeight;
        parsed->jpeg = m_jpeg;
        return parsed;
    }

    int32_t ReadFrom(OvkZStorage* storage)
    {
        uint8_t magic[4] = {0, 0, 0, 0};
        if (storage->ReadExact(magic, 4) != kOvkOk || storage->SeekTo(0, kOvkSeekStart) != kOvkOk)
            return -1;
        m_jpeg = magic[0] == 0xFF && magic[1] == 0xD8;
        if (m_jpeg && !TalJpegFrame(storage, &m_bitsPerPixel, &m_frameWidth, &m_frameHeight))
            m_bitsPerPixel = m_frameWidth = m_frameHeight = 0;
        if (storage->SeekTo(0, kOvkSeekStart) != kOvkOk)
            return -1;
        const bool tiff = (magic[0] == 'I' && magic[1] == 'I') || (magic[0] == 'M' && magic[1] == 'M');
        if (!m_jpeg && !tiff)
            return -1;
        m_metadata.reset(new (std::nothrow) OvkZTiffExifTalvorn);
        if (!m_metadata)
            return -1;
        (void)m_metadata->SetReadThumbnail(1);
        m_metadata->SetReadTolerant(true);
        if (m_metadata->Read(storage) != kOvkOk)
            return -1;
        const bool exif = m_metadata->GetExifIfdCount() > 0;
        const bool note = m_metadata->GetMakerNoteTagCount() > 0;
        // A JPEG with an Exif block (APP1) is an Exif JPEG, whether its
        // block holds an Exif directory or only IFD0 and IFD1.
        if (m_jpeg)
            m_kind = m_metadata->GetIfdCount() > 0 ? kTalKindExifJpeg : kTalKindJpeg;
        else if (note && m_metadata->GetOutputImageWidth() > 0)
            m_kind = kTalKindRaw;
        else
            m_kind = exif ? kTalKindTiffExif : kTalKindTiff;
        return 0;
    }

    std::string m_path;
    std::vector<uint8_t> m_memory;
    int64_t m_length = 0;
    std::unique_ptr<OvkZTiffExifTalvorn> m_metadata;
    int32_t m_kind = 0;
    int32_t m_bitsPerPixel = 0;  // of a JPEG's frame; 0 unknown
    int32_t m_frameWidth = 0, m_frameHeight = 0;
    bool m_jpeg = false;
    bool m_writeBack = false;
    bool m_changed = false;
    bool m_edited = false;      // metadata changed in memory since the read
    unsigned m_generation = 0;  // the kept head the metadata was read from; 0 none
};

TalFile* AsFile(ITalUnknown* object)
{
    void* out = nullptr;
    if (object == nullptr || object->QueryInterface(kIidFile, &out) != 0 || out == nullptr)
        return nullptr;
    TalFile* file = static_cast<TalFile*>(static_cast<ITalUnknown*>(out));
    file->Release();  // the caller's reference keeps it
    return file;
}

// Holds a counted reference to a file.
class FileRef {
public:
    FileRef() { }
    explicit FileRef(TalFile* file) { Reset(file); }
    FileRef(const FileRef&) = delete;
    FileRef& operator=(const FileRef&) = delete;
    ~FileRef() { Reset(nullptr); }
    void Reset(TalFile* file)
    {
        if (file != nullptr)
            file->AddRef();
        if (m_file != nullptr)
            m_file->Release();
        m_file = file;
    }
    TalFile* Get() const { return m_file; }

private:
    TalFile* m_file = nullptr;
};

// ---------------------------------------------------------------------------
// Small objects

class TalMemory : public TalRefCounted<ITalMemory> {
public:
    int32_t QueryInterface(const TalIid&, void** out) override
    {
        if (out != nullptr)
            *out = nullptr;
        return -1;
    }
    const uint8_t* GetData() override { return m_bytes.data(); }
    int32_t GetSize() override { return static_cast<int32_t>(m_bytes.size()); }
    std::vector<uint8_t> m_bytes;
};

class TalEmbedded : public TalRefCounted<ITalEmbeddedImage> {
public:
    int32_t QueryInterface(const TalIid&, void** out) override
    {
        if (out != nullptr)
            *out = nullptr;
        return -1;
    }
    int32_t GetType(int32_t* type) override { return Put(type, 2); }
    int32_t GetOffset(int32_t* offset) override { return Put(offset, m_offset); }
    int32_t GetSize(int32_t* size) override { return Put(size, static_cast<int32_t>(m_bytes.size())); }
    int32_t GetBytes(const uint8_t** bytes) override
    {
        if (bytes == nullptr)
            return -1;
        *bytes = m_bytes.data();
        m_lent = true;
        return 0;
    }
    int32_t GiveBackBytes() override
    {
        const bool was = m_lent;
        m_lent = false;
        return was ? 0 : -1;
    }
    static int32_t Put(int32_t* out, int32_t value)
    {
        if (out == nullptr)
            return -1;
        *out = value;
        return 0;
    }

    std::vector<uint8_t> m_bytes;
    int32_t m_offset = 0;
    bool m_lent = false;
};

class TalTag : public TalRefCounted<ITalStackExifID> {
public:
    enum { kMaxDepth = 4 };
    int32_t QueryInterface(const TalIid&, void** out) override
    {
        if (out != nullptr)
            *out = nullptr;
        return -1;
    }
    int32_t SetTag(uint16_t number) override
    {
        m_path[0] = number;
        m_depth = 1;
        return 0;
    }
    // The last tag of the path (0 for none).
    uint16_t GetTag() override { return m_depth > 0 ? m_path[m_depth - 1] : 0; }
    int32_t Push(uint16_t number) override
    {
        if (m_depth >= kMaxDepth)
            return -1;
        m_path[m_depth++] = number;
        return 0;
    }
    int32_t Clear() override
    {
        m_depth = 0;
        return 0;
    }
    int32_t GetDepth() override { return m_depth; }
    uint16_t GetAt(int32_t index) override { return index >= 0 && index < m_depth ? m_path[index] : 0; }

private:
    uint16_t m_path[kMaxDepth] = {0, 0, 0, 0};
    int32_t m_depth = 0;
};

class TalString : public TalRefCounted<ITalString> {
public:
    explicit TalString(const std::string& text) : m_text(text) { }
    int32_t QueryInterface(const TalIid&, void** out) override
    {
        if (out != nullptr)
            *out = nullptr;
        return -1;
    }
    const char* GetText() override { return m_text.c_str(); }

    // A new string object into out: 0, or -1 (out null) when memory runs out.
    static int32_t Hand(const std::string& text, ITalString** out)
    {
        if (out == nullptr)
            return -1;
        *out = new (std::nothrow) TalString(text);
        return *out != nullptr ? 0 : -1;
    }

private:
    std::string m_text;
};

// Value i of a tag of any numeric type, as a real.
bool ValueAt(const OvkZTiffExifTag& tag, int i, double* out)
{
    const uint8_t* d = tag.GetValueData();
    if (d == nullptr || i < 0 || static_cast<uint32_t>(i) >= tag.GetCount())
        return false;
    const int size = OvkZTiffExifTag::GetTypeSize(tag.GetType());
    if (size <= 0 || static_cast<int64_t>(i + 1) * size > tag.GetValueDataSize())
        return false;
    const uint8_t* v = d + static_cast<size_t>(i) * size;
    switch (tag.GetType()) {
    case 1:
        *out = v[0];
        return true;
    case 6:
        *out = static_cast<int8_t>(v[0]);
        return true;
    case 3: {
        uint16_t x;
        memcpy(&x, v, 2);
        *out = x;
        return true;
    }
    case 8: {
        int16_t x;
        memcpy(&x, v, 2);
        *out = x;
        return true;
    }
    case 4: {
        uint32_t x;
        memcpy(&x, v, 4);
        *out = x;
        return true;
    }
    case 9: {
        int32_t x;
        memcpy(&x, v, 4);
        *out = x;
        return true;
    }
    case 5: {
        uint32_t x[2];
        memcpy(x, v, 8);
        if (x[1] == 0)
            return false;
        *out = static_cast<double>(x[0]) / x[1];
        return true;
    }
    case 10: {
        int32_t x[2];
        memcpy(x, v, 8);
        if (x[1] == 0)
            return false;
        *out = static_cast<double>(x[0]) / x[1];
        return true;
    }
    case 11: {
        float x;
        memcpy(&x, v, 4);
        *out = x;
        return true;
    }
    case 12: {
        double x;
        memcpy(&x, v, 8);
        *out = x;
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Property objects: the first over the file's directories, the second over
// its maker's note, the TIFF operator over its first directory.

// The stored tag of the maker's note with the number (no copy), or null.
const OvkZTiffExifTag* NoteTag(const OvkZTiffExifTalvorn* m, uint16_t number)
{
    return m->GetMakerNoteIfd().FindTagPointer(number);
}

int32_t NoteInteger(OvkZTiffExifTalvorn* m, uint16_t number, int32_t* out)
{
    int v = 0;
    if (out == nullptr || m->GetMakerNoteInteger(&v, 0, number) != kOvkOk)
        return -1;
    *out = v;
    return 0;
}

int32_t SetNoteShort(OvkZTiffExifTalvorn* m, uint16_t number, int32_t value)
{
    if (value < 0 || value > 0xFFFF)
        return -1;
    const uint16_t v = static_cast<uint16_t>(value);
    OvkZTiffExifTag tag;
    if (tag.SetValues(number, OvkZTiffExifTypeDefine::kTypeShort, &v, 1) != kOvkOk)
        return -1;
    return m->SetMakerNoteTag(tag, 0) == kOvkOk ? 0 : -1;
}

// Signed values of the maker's note (SSHORT), the recorders' form.
int32_t SetNoteSigned(OvkZTiffExifTalvorn* m, uint16_t number, const int32_t* values, int32_t count)
{
    int16_t v[4] = {0, 0, 0, 0};
    if (count < 1 || count > 4)
        return -1;
    for (int32_t i = 0; i < count; ++i) {
        if (values[i] < -32768 || values[i] > 32767)
            return -1;
        v[i] = static_cast<int16_t>(values[i]);
    }
    OvkZTiffExifTag tag;
    if (tag.SetValues(number, OvkZTiffExifTypeDefine::kTypeSShort, v, count) != kOvkOk)
        return -1;
    return m->SetMakerNoteTag(tag, 0) == kOvkOk ? 0 : -1;
}

// Integers of a maker-note tag (any integer type).
int32_t NoteIntegers(OvkZTiffExifTalvorn* m, uint16_t number, int32_t* values, int32_t capacity, int32_t* count)
{
    const OvkZTiffExifTag* tag = NoteTag(m, number);
    if (count == nullptr || tag == nullptr)
        return -1;
    const int32_t n = static_cast<int32_t>(tag->GetCount());
    if (n < 0 || n > kMaxValues)
        return -1;
    for (int32_t i = 0; i < n && i < capacity; ++i) {
        double v = 0;
        if (!ValueAt(*tag, i, &v))
            return -1;
        values[i] = static_cast<int32_t>(v);
    }
    *count = n;
    return 0;
}

// The text of an ASCII tag of the maker's note.
int32_t NoteText(OvkZTiffExifTalvorn* m, uint16_t number, std::string* out)
{
    const OvkZTiffExifTag* tag = NoteTag(m, number);
    OvkZString text;
    if (tag == nullptr || tag->GetAscii(&text) != kOvkOk)
        return -1;
    *out = static_cast<const char*>(text);
    return 0;
}

// An ASCII tag's text in IFD0 or the Exif directory (below).
int32_t ExifText(OvkZTiffExifTalvorn* m, bool exif, uint16_t number, std::string* out);

// Value i (from 0) of an integer tag of the maker's note.
int32_t NoteValue(OvkZTiffExifTalvorn* m, uint16_t number, int32_t i, int32_t* out)
{
    int32_t v[8] = {0, 0, 0, 0, 0, 0, 0, 0}, n = 0;
    if (out == nullptr || i < 0 || i >= 8 || NoteIntegers(m, number, v, 8, &n) != 0 || n <= i)
        return -1;
    *out = v[i];
    return 0;
}

// Value i of a maker-note tag of up to four SSHORTs set, the others kept
// (0 where the tag held none).
int32_t SetNoteValue(OvkZTiffExifTalvorn* m, uint16_t number, int32_t count, int32_t i, int32_t value)
{
    int32_t v[4] = {0, 0, 0, 0}, n = 0;
    if (count < 1 || count > 4 || i < 0 || i >= count)
        return -1;
    int32_t held[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    if (NoteIntegers(m, number, held, 8, &n) == 0)
        for (int32_t k = 0; k < count && k < n; ++k)
            v[k] = held[k];
    v[i] = value;
    return SetNoteSigned(m, number, v, count);
}

// Where each maker value lives: tag and value index.
struct MakerPlace {
    uint16_t tag;
    int32_t index;
    int32_t count;  // values the tag holds when written
};
const MakerPlace kMakerPlaces[kTalMakerCount] = {
    {kTalNoteEditedMask, 0, 1},     {kTalNoteExposureMode, 0, 2},      {kTalNoteExposureMode, 1, 2},
    {kTalNoteMeteringMode, 0, 1},   {kTalNoteFocusMode, 0, 1},         {kTalNoteFlashMode, 0, 1},
    {kTalNoteNoiseWord, 0, 1},      {kTalNoteShotSaturationSet, 0, 1}, {kTalNoteAdjSaturation, 0, 2},
    {kTalNoteAdjSaturation, 1, 2},  {kTalNoteAdjContrast, 0, 1},       {kTalNoteAdjSharpness, 0, 1},
    {kTalNoteShotColorSpace, 0, 1}, {kTalNoteAdjColorSpace, 0, 1},     {kTalNoteAdjOutputMode, 0, 1},
    {kTalNoteAdjSecondMode, 0, 1},  {kTalNoteAdjExtra, 0, 1},
};

// Both property interfaces over one file: the Exif values (ITalImgProperty,
// in TalProperty) and the maker's note (ITalImgProperty2, here).
class TalNote : public TalRefCounted<ITalImgProperty2> {
public:
    explicit TalNote(TalFile* file) : m_file(file) { }
    int32_t GetNoteOrientation(int32_t* o) override { return NoteInteger(M(), kTalNoteOrientation, o); }
    int32_t GetThumbnailOrientation(int32_t* o) override { return NoteInteger(M(), kTalNoteThumbOrientation, o); }
    int32_t GetFlagQuery(int32_t index, int32_t* value) override
    {
        int32_t v[3] = {0, 0, 0}, n = 0;
        if (index < 1 || index > 3 || value == nullptr || NoteIntegers(M(), kTalNoteLensFlags, v, 3, &n) != 0 ||
            n < index)
            return -1;
        *value = v[index - 1];
        return 0;
    }
    int32_t GetShadingTable(uint16_t* values, int32_t capacity, int32_t* count, int32_t* p, int32_t* q) override
    {
        std::vector<int32_t> v(kMaxValues);
        int32_t n = 0, step[2] = {0, 0}, m = 0;
        if (values == nullptr || count == nullptr || p == nullptr || q == nullptr ||
            NoteIntegers(M(), kTalNoteShadingTable, v.data(), kMaxValues, &n) != 0 || n < 1 ||
            NoteIntegers(M(), kTalNoteShadingStep, step, 2, &m) != 0 || m < 2)
            return -1;
        for (int32_t i = 0; i < n && i < capacity; ++i)
            values[i] = static_cast<uint16_t>(v[i]);
        *count = n < capacity ? n : capacity;
        *p = step[0];
        *q = step[1];
        return 0;
    }
    int32_t GetCoefficients(double* values, int32_t capacity, int32_t* count) override
    {
        const OvkZTiffExifTag* tag = NoteTag(M(), kTalNoteCoefficients);
        if (values == nullptr || count == nullptr || tag == nullptr)
            return -1;
        const int32_t n = static_cast<int32_t>(tag->GetCount());
        if (n < 0 || n > kMaxValues)
            return -1;
        for (int32_t i = 0; i < n && i < capacity; ++i)
            if (!ValueAt(*tag, i, &values[i]))
                return -1;
        *count = n;
        return 0;
    }
    int32_t GetFlags(int32_t* flags) override { return NoteInteger(M(), kTalNoteFlags, flags); }
    int32_t GetColorSpace(int32_t* value) override { return NoteInteger(M(), kTalNoteColorSpace, value); }
    int32_t GetColorSpaceEx(int32_t* value) override { return NoteInteger(M(), kTalNoteColorSpaceEx, value); }
    int32_t SetMark(int32_t mark, int32_t value) override
    {
        if (mark == 1)
            return SetNoteShort(MW(), kTalNoteDistortionMark, value);
        if (mark == 2)
            return SetNoteShort(MW(), kTalNoteShadingMark, value);
        return -1;
    }
    int32_t GetNoiseReduction(int32_t* value) override { return NoteInteger(M(), kTalNoteNoiseReduction, value); }
    int32_t SetNoiseReduction(int32_t value) override { return SetNoteShort(MW(), kTalNoteNoiseReduction, value); }
    int32_t RecordTemperature(int32_t kelvin, int32_t step) override
    {
        const int32_t v[2] = {kelvin, step};
        return SetNoteSigned(MW(), kTalNoteAppliedTemperature, v, 2);
    }
    int32_t RecordGains(int32_t red, int32_t green, int32_t blue) override
    {
        const int32_t v[3] = {red, green, blue};
        return SetNoteSigned(MW(), kTalNoteAppliedGains, v, 3);
    }
    int32_t RecordSaturation(int32_t value, int32_t preset) override
    {
        const int32_t v[2] = {value, preset};
        return SetNoteSigned(MW(), kTalNoteAppliedSaturation, v, 2);
    }
    int32_t RecordContrast(int32_t value) override { return SetNoteSigned(MW(), kTalNoteAppliedContrast, &value, 1); }
    int32_t RecordSharpness(int32_t value) override { return SetNoteSigned(MW(), kTalNoteAppliedSharpness, &value, 1); }
    int32_t RecordColorSpace(int32_t value) override
    {
        return SetNoteSigned(MW(), kTalNoteAppliedColorSpace, &value, 1);
    }
    int32_t RecordNoise(int32_t value) override { return SetNoteSigned(MW(), kTalNoteAppliedNoise, &value, 1); }
    int32_t RecordEngineDevelopment(int32_t value) override
    {
        return SetNoteSigned(MW(), kTalNoteAppliedEngine, &value, 1);
    }
    int32_t RecordApplied(int32_t bits) override { return SetNoteShort(MW(), kTalNoteAppliedBits, bits); }

    int32_t GetMakerValue(int32_t item, int32_t* value) override
    {
        if (item < 0 || item >= kTalMakerCount)
            return -1;
        const MakerPlace& place = kMakerPlaces[item];
        return NoteValue(M(), place.tag, place.index, value);
    }
    int32_t GetShotSetting(int32_t item, int32_t* value, int32_t* neutral, int32_t* maximum) override
    {
        static const uint16_t kTags[3] = {kTalNoteShotContrast, kTalNoteShotSharpness, kTalNoteShotSaturation};
        int32_t v[8] = {0, 0, 0, 0, 0, 0, 0, 0}, n = 0;
        if (item < 0 || item > 2 || value == nullptr || neutral == nullptr || maximum == nullptr ||
            NoteIntegers(M(), kTags[item], v, 8, &n) != 0 || n < 3)
            return -1;
        *value = v[0];
        *neutral = v[1];
        *maximum = v[2];
        return 0;
    }
    int32_t GetWhiteBalancePreset(int32_t adjusted, int32_t* value) override
    {
        return NoteValue(M(), adjusted ? kTalNoteAdjWhiteBalance : kTalNoteShotWhiteBalance, adjusted ? 1 : 0, value);
    }
    int32_t GetWhiteBalanceTemperature(int32_t adjusted, int32_t* value) override
    {
        return NoteValue(M(), adjusted ? kTalNoteAdjWhiteBalance : kTalNoteShotWhiteBalance, adjusted ? 0 : 1, value);
    }
    int32_t GetWhiteBalanceStep(int32_t adjusted, int32_t* value) override
    {
        return NoteValue(M(), adjusted ? kTalNoteAdjWhiteBalance : kTalNoteShotWhiteBalance, 2, value);
    }
    int32_t GetEditedPair(int32_t* a, int32_t* b) override
    {
        if (b == nullptr || NoteValue(M(), kTalNoteEditedPair, 0, a) != 0)
            return -1;
        return NoteValue(M(), kTalNoteEditedPair, 1, b);
    }
    int32_t GetDriveMode(int32_t* mode, int32_t* count) override
    {
        if (count == nullptr || NoteValue(M(), kTalNoteDriveMode, 0, mode) != 0)
            return -1;
        if (NoteValue(M(), kTalNoteDriveMode, 1, count) != 0)
            *count = 0;
        return 0;
    }
    int32_t GetLensName(ITalString** out) override
    {
        // The maker's note names the lens of the program's own cameras;
        // other cameras name it in the Exif directory (LensModel).
        std::string text;
        if (out != nullptr)
            *out = nullptr;
        if (NoteText(M(), kTalNoteLensName, &text) != 0 && ExifText(M(), true, kTagLensModel, &text) != 0)
            return -1;
        return TalString::Hand(text, out);
    }
    int32_t GetLensAperture(int32_t end, int32_t* value) override
    {
        return end == 0 || end == 1 ? NoteValue(M(), kTalNoteLensAperture, end, value) : -1;
    }
    int32_t GetLensFocalLength(int32_t end, int32_t* value) override
    {
        return end == 0 || end == 1 ? NoteValue(M(), kTalNoteLensFocal, end, value) : -1;
    }
    // Only the adjusted settings and the mask are taken, and only by a file
    // opened to write them back.
    int32_t SetMakerValue(int32_t item, int32_t value) override
    {
        if (!m_file.Get()->WriteBack() || item < 0 || item >= kTalMakerCount ||
            (item != kTalMakerEditedMask && item != kTalMakerAdjSaturationSet && item != kTalMakerAdjSaturation &&
             item != kTalMakerAdjContrast && item != kTalMakerAdjSharpness && item != kTalMakerAdjColorSpace &&
             item != kTalMakerAdjOutputMode && item != kTalMakerAdjSecondMode && item != kTalMakerAdjExtra))
            return -1;
        const MakerPlace& place = kMakerPlaces[item];
        int32_t r;
        if (item == kTalMakerEditedMask) {
            const uint32_t v = static_cast<uint32_t>(value);
            OvkZTiffExifTag tag;
            r = tag.SetValues(place.tag, OvkZTiffExifTypeDefine::kTypeLong, &v, 1) == kOvkOk &&
                        M()->SetMakerNoteTag(tag, 0) == kOvkOk
                    ? 0
                    : -1;
        } else {
            r = SetNoteValue(M(), place.tag, place.count, place.index, value);
        }
        if (r == 0)
            m_file.Get()->MarkChanged();
        return r;
    }
    int32_t SetAdjustedWhiteBalance(int32_t temperature, int32_t preset, int32_t step) override
    {
        const int32_t v[3] = {temperature, preset, step};
        return WriteSigned(kTalNoteAdjWhiteBalance, v, 3);
    }
    int32_t SetEditedPair(int32_t a, int32_t b) override
    {
        const int32_t v[2] = {a, b};
        return WriteSigned(kTalNoteEditedPair, v, 2);
    }
    int32_t GetAdjustedGains(int32_t* r, int32_t* g, int32_t* b) override
    {
        int32_t v[3] = {0, 0, 0}, n = 0;
        if (r == nullptr || g == nullptr || b == nullptr || NoteIntegers(M(), kTalNoteAdjGains, v, 3, &n) != 0 || n < 3)
            return -1;
        *r = v[0];
        *g = v[1];
        *b = v[2];
        return 0;
    }
    int32_t SetAdjustedGains(int32_t r, int32_t g, int32_t b) override
    {
        const int32_t v[3] = {r, g, b};
        return WriteSigned(kTalNoteAdjGains, v, 3);
    }

protected:
    OvkZTiffExifTalvorn* M() { return m_file.Get()->Metadata(); }
    // The metadata to record a value in: the file's is then no longer as read.
    OvkZTiffExifTalvorn* MW()
    {
        m_file.Get()->MarkEdited();
        return M();
    }
    // Signed values of a note tag, only by a file opened to write back.
    int32_t WriteSigned(uint16_t tag, const int32_t* values, int32_t count)
    {
        if (!m_file.Get()->WriteBack() || SetNoteSigned(M(), tag, values, count) != 0)
            return -1;
        m_file.Get()->MarkChanged();
        return 0;
    }
    FileRef m_file;
};

// The stored tag of the Exif directory, or of IFD0 when exif is false (no
// copy), or null.
const OvkZTiffExifTag* FindExif(const OvkZTiffExifTalvorn* m, bool exif, uint16_t number)
{
    const OvkZTiffExifIFD* ifd = exif ? m->GetExifIfdPointer(nullptr, 0) : m->GetIfdPointer(nullptr, 0);
    return ifd != nullptr ? ifd->FindTagPointer(number) : nullptr;
}

// The first rational (type 5) or signed rational (type 10) of a tag, as stored.
bool RationalParts(const OvkZTiffExifTag& tag, int64_t* n, int64_t* d)
{
    const uint8_t* v = tag.GetValueData();
    if ((tag.GetType() != 5 && tag.GetType() != 10) || tag.GetCount() < 1 || v == nullptr || tag.GetValueDataSize() < 8)
        return false;
    if (tag.GetType() == 5) {
        uint32_t x[2];
        memcpy(x, v, 8);
        *n = x[0];
        *d = x[1];
    } else {
        int32_t x[2];
        memcpy(x, v, 8);
        *n = x[0];
        *d = x[1];
    }
    return true;
}

int32_t UnsignedRational(OvkZTiffExifTalvorn* m, bool exif, uint16_t number, uint32_t* n, uint32_t* d)
{
    const OvkZTiffExifTag* tag = FindExif(m, exif, number);
    int64_t a = 0, b = 0;
    if (n == nullptr || d == nullptr || tag == nullptr || !RationalParts(*tag, &a, &b))
        return -1;
    *n = static_cast<uint32_t>(a);
    *d = static_cast<uint32_t>(b);
    return 0;
}

int32_t ExifInteger(OvkZTiffExifTalvorn* m, uint16_t number, int32_t* out)
{
    int v = 0;
    if (out == nullptr || m->GetExifTagInteger(&v, 0, number) != kOvkOk || v == kOvkTiffExifMissing)
        return -1;
    *out = v;
    return 0;
}

// An ASCII tag's text.
int32_t ExifText(OvkZTiffExifTalvorn* m, bool exif, uint16_t number, std::string* out)
{
    const OvkZTiffExifTag* tag = FindExif(m, exif, number);
    OvkZString text;
    if (tag == nullptr || tag->GetAscii(&text) != kOvkOk)
        return -1;
    *out = static_cast<const char*>(text);
    return 0;
}

// The text of a UserComment value: its eight-byte character-code prefix
// dropped, "UNICODE" text in the file's byte order brought to bytes (units
// above 0xFF become '?'), and the text ended at its first zero.
std::string CommentText(const OvkZTiffExifTag& tag, int byteOrder)
{
    const uint8_t* v = tag.GetValueData();
    const int size = tag.GetValueDataSize();
    std::string text;
    if (v == nullptr || size <= 8)
        return text;
    if (memcmp(v, "UNICODE", 8) == 0) {
        for (int i = 8; i + 1 < size; i += 2) {
            const uint16_t u = OvkZTiffExifBasicFunctions::GetU16(v + i, byteOrder);
            if (u == 0)
                break;
            text += u < 0x100 ? static_cast<char>(u) : '?';
        }
        return text;
    }
    for (int i = 8; i < size && v[i] != 0; ++i)
        text += static_cast<char>(v[i]);
    return text;
}

// A byte array: made empty by identifier, or filled by a typed read.
class TalByteArray : public TalRefCounted<ITalByteArray> {
public:
    int32_t QueryInterface(const TalIid&, void** out) override
    {
        if (out != nullptr)
            *out = nullptr;
        return -1;
    }
    int32_t SetSize(int32_t size) override
    {
        if (size < 0 || size > kMaxByteArray)
            return -1;
        try {
            m_bytes.assign(static_cast<size_t>(size), 0);
        } catch (...) {
            return -1;
        }
        return 0;
    }
    int32_t GetSize() override { return static_cast<int32_t>(m_bytes.size()); }
    uint8_t* GetData() override { return m_bytes.empty() ? nullptr : m_bytes.data(); }

    enum : int32_t { kMaxByteArray = 64 << 20 };

private:
    std::vector<uint8_t> m_bytes;
};

// 32-bit values handed out by a typed read.
class TalLongArray : public TalRefCounted<ITalLongArray> {
public:
    int32_t QueryInterface(const TalIid&, void** out) override
    {
        if (out != nullptr)
            *out = nullptr;
        return -1;
    }
    int32_t GetCount() override { return static_cast<int32_t>(m_values.size()); }
    const uint32_t* GetData() override { return m_values.empty() ? nullptr : m_values.data(); }
    std::vector<uint32_t> m_values;
};

// Size of one unit that changes with the byte order (a rational's parts
// are two units); 0 for a type the library does not know.
int UnitSize(uint32_t type)
{
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
        return 1;
    case 3:
    case 8:
        return 2;
    case 4:
    case 5:
    case 9:
    case 10:
    case 11:
    case 13:
        return 4;
    case 12:
        return 8;
    default:
        return 0;
    }
}

// The Exif values of a file through its TIFF operator.
class TalExifAccessor : public TalRefCounted<ITalExifAccessor> {
public:
    explicit TalExifAccessor(TalFile* file) : m_file(file) { }
    int32_t QueryInterface(const TalIid&, void** out) override
    {
        if (out != nullptr)
            *out = nullptr;
        return -1;
    }
    int32_t GetVersion(char* version) override
    {
        const OvkZTiffExifTag* tag = FindExif(M(), true, kTagExifVersion);
        const uint8_t* v = nullptr;
        if (version == nullptr || tag == nullptr || (v = tag->GetValueData()) == nullptr ||
            tag->GetValueDataSize() < 4 || UnitSize(tag->GetType()) != 1)
            return -1;
        memcpy(version, v, 4);
        return 0;
    }
    int32_t GetFlash(uint32_t* value) override
    {
        int32_t v = 0;
        if (value == nullptr || ExifInteger(M(), kTagFlash, &v) != 0)
            return -1;
        *value = static_cast<uint32_t>(v);
        return 0;
    }
    int32_t GetFNumber(uint32_t* n, uint32_t* d) override { return UnsignedRational(M(), true, kTagFNumber, n, d); }
    int32_t GetExposureTime(uint32_t* n, uint32_t* d) override
    {
        return UnsignedRational(M(), true, kTagExposureTime, n, d);
    }
    int32_t GetFocalLength(uint32_t* n, uint32_t* d) override
    {
        return UnsignedRational(M(), true, kTagFocalLength, n, d);
    }
    int32_t GetUserComment(ITalString** out, int32_t) override
    {
        if (out == nullptr)
            return -1;
        *out = nullptr;
        const OvkZTiffExifTag* tag = FindExif(M(), true, kTagUserComment);
        if (tag == nullptr)
            return -1;
        return TalString::Hand(CommentText(*tag, M()->GetByteOrder()), out);
    }

private:
    OvkZTiffExifTalvorn* M() { return m_file.Get()->Metadata(); }
    FileRef m_file;
};

// The chain of pointer tags of a directory family's directory d, as the
// entry walk hands it out. Directories beyond the first of a family (a
// second IFD, an Exif directory reached from it) begin with tag 0, which
// no directory pointer has.
void FamilyPath(int family, int d, ITalStackExifID* path)
{
    (void)path->Clear();
    if (d > 0)
        (void)path->Push(0);
    switch (family) {
    case 1:
        (void)path->Push(kTagExifIfd);
        break;
    case 2:
        (void)path->Push(kTagGpsIfd);
        break;
    case 3:
        (void)path->Push(kTagExifIfd);
        (void)path->Push(kTagInteropIfd);
        break;
    case 4:
        (void)path->Push(kTagSubIfds);
        break;
    default:
        break;
    }
}

class TalTiffOperator : public TalRefCounted<ITalTiffOperator> {
public:
    explicit TalTiffOperator(TalFile* file) : m_file(file) { }
    int32_t FindTag(TalEntry* out, ITalTag* tag) override
    {
        int index = -1;
        OvkZTiffExifTag found;
        if (out == nullptr || tag == nullptr ||
            m_file.Get()->Metadata()->FindTag(&found, 0, tag->GetTag(), &index) != kOvkOk || index < 0)
            return -1;
        out->directory = 0;
        out->index = index;
        return 0;
    }
    int32_t QueryInterface(const TalIid& iid, void** out) override
    {
        if (out == nullptr)
            return -1;
        *out = nullptr;
        if (!TalIidEqual(iid, *ExifAccessorId()))
            return -1;
        ITalExifAccessor* made = new (std::nothrow) TalExifAccessor(m_file.Get());
        *out = made;
        return made != nullptr ? 0 : -1;
    }
    int32_t GetInteger(const TalEntry& entry, int32_t* value) override
    {
        const OvkZTiffExifTag* tag = EntryTag(entry);
        int v = 0;
        if (value == nullptr || tag == nullptr || tag->GetInteger(&v) != kOvkOk)
            return -1;
        *value = v;
        return 0;
    }
    int32_t GetDistortionVersion(int32_t* version) override
    {
        return NoteInteger(m_file.Get()->Metadata(), kTalNoteDistortionVersion, version);
    }

    // The handle: the directory family (0 IFD0, 1 Exif, 2 GPS, 3
    // interoperability) above the tag number.
    int32_t FindPath(ITalStackExifID* path, int64_t* handle) override
    {
        if (path == nullptr || handle == nullptr)
            return -1;
        const int32_t depth = path->GetDepth();
        int64_t family = 0;
        if (depth == 2) {
            switch (path->GetAt(0)) {
            case kTagExifIfd:
                family = 1;
                break;
            case kTagGpsIfd:
                family = 2;
                break;
            case kTagInteropIfd:
                family = 3;
                break;
            default:
                return -1;
            }
        } else if (depth != 1) {
            return -1;
        }
        const int64_t h = (family << 16) | path->GetAt(depth - 1);
        if (Lookup(h) == nullptr)
            return -1;
        *handle = h;
        return 0;
    }
    int32_t GetShortAt(int64_t handle, uint16_t* value) override
    {
        const OvkZTiffExifTag* tag = Lookup(handle);
        int v = 0;
        if (value == nullptr || tag == nullptr || (tag->GetType() != 3 && tag->GetType() != 8) ||
            tag->GetInteger(&v) != kOvkOk)
            return -1;
        *value = static_cast<uint16_t>(v);
        return 0;
    }
    int32_t GetRationalAt(int64_t handle, uint32_t* n, uint32_t* d) override
    {
        const OvkZTiffExifTag* tag = Lookup(handle);
        int64_t a = 0, b = 0;
        if (n == nullptr || d == nullptr || tag == nullptr || !RationalParts(*tag, &a, &b))
            return -1;
        *n = static_cast<uint32_t>(a);
        *d = static_cast<uint32_t>(b);
        return 0;
    }
    int32_t GetBytesAt(int64_t handle, uint8_t* bytes, int32_t capacity, int32_t* count) override
    {
        const OvkZTiffExifTag* tag = Lookup(handle);
        if (bytes == nullptr || capacity < 0 || count == nullptr || tag == nullptr)
            return -1;
        const int size = tag->GetValueDataSize();
        const uint8_t* v = tag->GetValueData();
        if (size > 0 && v != nullptr)
            memcpy(bytes, v, static_cast<size_t>(size < capacity ? size : capacity));
        *count = size;
        return 0;
    }
    int32_t GetVersionRecord(uint8_t* record, int32_t capacity) override
    {
        const OvkZTiffExifTag* tag = NoteTag(m_file.Get()->Metadata(), kTalNoteVersion);
        const uint8_t* v = nullptr;
        if (record == nullptr || capacity < 0 || tag == nullptr || (v = tag->GetValueData()) == nullptr ||
            tag->GetValueDataSize() < 8)
            return -1;
        memcpy(record, v, static_cast<size_t>(capacity < 8 ? capacity : 8));
        return 0;
    }

    int32_t EnumerateEntries(TalEntryCallback callback, void* context) override
    {
        if (callback == nullptr)
            return -1;
        TalTag* path = new (std::nothrow) TalTag;
        if (path == nullptr)
            return -1;
        OvkZTiffExifTalvorn* m = m_file.Get()->Metadata();
        for (int family = 0; family <= kLastFamily; ++family) {
            const int directories = FamilyCount(m, family);
            for (int d = 0; d < directories && d <= 0xFFFF; ++d) {
                const int entries = FamilyTagCount(m, family, d);
                for (int i = 0; i < entries; ++i) {
                    FamilyPath(family, d, path);
                    (void)callback(this, TalEntry{(family << 16) | d, i}, path, context);
                }
            }
        }
        path->Release();
        return 0;
    }
    bool IsIntelOrder() override { return m_file.Get()->Metadata()->GetByteOrder() == 0; }
    int32_t GetEntryHeader(const TalEntry& entry, uint8_t* header) override
    {
        const OvkZTiffExifTag* tag = EntryTag(entry);
        if (header == nullptr || tag == nullptr)
            return -1;
        const int order = m_file.Get()->Metadata()->GetByteOrder();
        PutU16(header, tag->GetTag(), order);
        PutU16(header + 2, static_cast<uint16_t>(tag->GetType()), order);
        PutU32(header + 4, tag->GetCount(), order);
        const int size = ValueSize(*tag);
        if (size <= 4) {
            memset(header + 8, 0, 4);
            PutFileOrderValue(*tag, header + 8);
        } else {
            PutU32(header + 8, tag->GetValueOffset(), order);
        }
        return 0;
    }
    int32_t GetRawValue(const TalEntry& entry, void* buffer, uint32_t* size) override
    {
        const OvkZTiffExifTag* tag = EntryTag(entry);
        if (size == nullptr || tag == nullptr)
            return -1;
        const uint32_t bytes = static_cast<uint32_t>(ValueSize(*tag));
        if (buffer == nullptr) {
            *size = bytes;
            return 0;
        }
        if (*size < bytes)
            return -1;
        PutFileOrderValue(*tag, static_cast<uint8_t*>(buffer));
        *size = bytes;
        return 0;
    }
    int32_t GetRational(const TalEntry& entry, int32_t* n, int32_t* d) override
    {
        const OvkZTiffExifTag* tag = EntryTag(entry);
        int64_t a = 0, b = 0;
        if (n == nullptr || d == nullptr || tag == nullptr || !RationalParts(*tag, &a, &b))
            return -1;
        *n = static_cast<int32_t>(a);
        *d = static_cast<int32_t>(b);
        return 0;
    }
    int32_t GetText(const TalEntry& entry, ITalString** out) override
    {
        if (out == nullptr)
            return -1;
        *out = nullptr;
        const OvkZTiffExifTag* tag = EntryTag(entry);
        if (tag == nullptr || UnitSize(tag->GetType()) != 1)
            return -1;
        const uint8_t* v = tag->GetValueData();
        int n = 0;
        while (v != nullptr && n < tag->GetValueDataSize() && v[n] != 0)
            ++n;
        return TalString::Hand(std::string(reinterpret_cast<const char*>(v), static_cast<size_t>(n)), out);
    }
    int32_t GetByteArray(const TalEntry& entry, ITalByteArray** out) override
    {
        if (out == nullptr)
            return -1;
        *out = nullptr;
        const OvkZTiffExifTag* tag = EntryTag(entry);
        if (tag == nullptr || UnitSize(tag->GetType()) != 1)
            return -1;
        TalByteArray* bytes = new (std::nothrow) TalByteArray;
        if (bytes == nullptr)
            return -1;
        const int size = tag->GetValueDataSize();
        if (bytes->SetSize(size) != 0) {
            bytes->Release();
            return -1;
        }
        if (size > 0)
            memcpy(bytes->GetData(), tag->GetValueData(), static_cast<size_t>(size));
        *out = bytes;
        return 0;
    }
    int32_t GetLongArray(const TalEntry& entry, ITalLongArray** out) override
    {
        if (out == nullptr)
            return -1;
        *out = nullptr;
        const OvkZTiffExifTag* tag = EntryTag(entry);
        const uint32_t type = tag != nullptr ? tag->GetType() : 0;
        if (type != 4 && type != 5 && type != 9 && type != 10)
            return -1;
        return HandLongs(tag->GetValueData(), tag->GetValueDataSize() / 4, 4, false, out);
    }
    int32_t GetIntegerArray(const TalEntry& entry, ITalLongArray** out) override
    {
        if (out == nullptr)
            return -1;
        *out = nullptr;
        const OvkZTiffExifTag* tag = EntryTag(entry);
        const uint32_t type = tag != nullptr ? tag->GetType() : 0;
        switch (type) {
        case 1:
        case 6:
            return HandLongs(tag->GetValueData(), tag->GetValueDataSize(), 1, type == 6, out);
        case 3:
        case 8:
            return HandLongs(tag->GetValueData(), tag->GetValueDataSize() / 2, 2, type == 8, out);
        case 4:
        case 9:
            return HandLongs(tag->GetValueData(), tag->GetValueDataSize() / 4, 4, false, out);
        default:
            return -1;
        }
    }
    int32_t LocateEntry(ITalStackExifID* path, TalEntry* out) override
    {
        int64_t handle = 0;
        if (out == nullptr || FindPath(path, &handle) != 0)
            return -1;
        OvkZTiffExifTalvorn* m = m_file.Get()->Metadata();
        const int family = static_cast<int>(handle >> 16);
        const uint16_t number = static_cast<uint16_t>(handle & 0xFFFF);
        OvkZTiffExifTag tag;
        int index = -1;
        OvkZResult r = -1;
        switch (family) {
        case 0:
            r = m->FindTag(&tag, 0, number, &index);
            break;
        case 1:
            r = m->FindExifTag(&tag, 0, number, &index);
            break;
        case 2:
            r = m->FindGpsTag(&tag, 0, number, &index);
            break;
        case 3:
            r = m->FindInteropTag(&tag, 0, number, &index);
            break;
        default:
            break;
        }
        if (r != kOvkOk || index < 0)
            return -1;
        // The path's families number the operator's: Exif 1, GPS 2,
        // interoperability 3.
        out->directory = family << 16;
        out->index = index;
        return 0;
    }

private:
    enum { kLastFamily = 4 };
    static int FamilyCount(OvkZTiffExifTalvorn* m, int family)
    {
        switch (family) {
        case 0:
            return m->GetIfdCount();
        case 1:
            return m->GetExifIfdCount();
        case 2:
            return m->GetGpsIfdCount();
        case 3:
            return m->GetInteropIfdCount();
        case 4:
            return m->GetSubIfdCount();
        default:
            return 0;
        }
    }
    static int FamilyTagCount(OvkZTiffExifTalvorn* m, int family, int d)
    {
        switch (family) {
        case 0:
            return m->GetTagCount(d);
        case 1:
            return m->GetExifTagCount(d);
        case 2:
            return m->GetGpsTagCount(d);
        case 3:
            return m->GetInteropTagCount(d);
        case 4:
            return m->GetSubIfdTagCount(d);
        default:
            return 0;
        }
    }
    // The stored tag of an entry (no copy: every call of the Exif list reads
    // one), or null.
    const OvkZTiffExifTag* EntryTag(const TalEntry& entry)
    {
        OvkZTiffExifTalvorn* m = m_file.Get()->Metadata();
        const int d = entry.directory & 0xFFFF;
        const OvkZTiffExifIFD* ifd = nullptr;
        switch (entry.directory >> 16) {
        case 0:
            ifd = m->GetIfdPointer(nullptr, d);
            break;
        case 1:
            ifd = m->GetExifIfdPointer(nullptr, d);
            break;
        case 2:
            ifd = m->GetGpsIfdPointer(nullptr, d);
            break;
        case 3:
            ifd = m->GetInteropIfdPointer(nullptr, d);
            break;
        case 4:
            ifd = m->GetSubIfdPointer(nullptr, d);
            break;
        default:
            break;
        }
        return ifd != nullptr ? ifd->GetTagPointer(entry.index) : nullptr;
    }
    static void PutU16(uint8_t* p, uint16_t v, int order)
    {
        if (order == 0) {
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
        } else {
            p[0] = static_cast<uint8_t>(v >> 8);
            p[1] = static_cast<uint8_t>(v);
        }
    }
    static void PutU32(uint8_t* p, uint32_t v, int order)
    {
        for (int i = 0; i < 4; ++i)
            p[order == 0 ? i : 3 - i] = static_cast<uint8_t>(v >> (8 * i));
    }
    // The value's bytes in the file's byte order (the container keeps them
    // in the host's): every unit reversed for a big-endian file.
    // The bytes of a tag's values in the file's byte order (the container
    // holds them little-endian): their count, and the bytes written out.
    static int ValueSize(const OvkZTiffExifTag& tag)
    {
        return tag.GetValueData() != nullptr && tag.GetValueDataSize() > 0 ? tag.GetValueDataSize() : 0;
    }
    void PutFileOrderValue(const OvkZTiffExifTag& tag, uint8_t* out)
    {
        const int unit = UnitSize(tag.GetType());
        const int size = ValueSize(tag);
        if (size == 0)
            return;
        memcpy(out, tag.GetValueData(), static_cast<size_t>(size));
        if (m_file.Get()->Metadata()->GetByteOrder() != 0 && unit > 1)
            for (int i = 0; i + unit <= size; i += unit)
                for (int a = i, b = i + unit - 1; a < b; ++a, --b)
                    std::swap(out[a], out[b]);
    }
    // count values of width bytes each (host order) widened into a new array.
    static int32_t HandLongs(const uint8_t* v, int count, int width, bool sign, ITalLongArray** out)
    {
        TalLongArray* array = new (std::nothrow) TalLongArray;
        if (array == nullptr)
            return -1;
        try {
            array->m_values.resize(static_cast<size_t>(count > 0 && v != nullptr ? count : 0));
        } catch (...) {
            array->Release();
            return -1;
        }
        for (size_t i = 0; i < array->m_values.size(); ++i) {
            const uint8_t* p = v + i * width;
            uint32_t x = 0;
            if (width == 1)
                x = sign ? static_cast<uint32_t>(static_cast<int8_t>(*p)) : *p;
            else if (width == 2) {
                uint16_t h = 0;
                memcpy(&h, p, 2);
                x = sign ? static_cast<uint32_t>(static_cast<int16_t>(h)) : h;
            } else
                memcpy(&x, p, 4);
            array->m_values[i] = x;
        }
        *out = array;
        return 0;
    }
    // The stored tag of a handle of FindPath, or null.
    const OvkZTiffExifTag* Lookup(int64_t handle)
    {
        OvkZTiffExifTalvorn* m = m_file.Get()->Metadata();
        const uint16_t number = static_cast<uint16_t>(handle & 0xFFFF);
        const OvkZTiffExifIFD* ifd = nullptr;
        switch (handle >> 16) {
        case 0:
            ifd = m->GetIfdPointer(nullptr, 0);
            break;
        case 1:
            ifd = m->GetExifIfdPointer(nullptr, 0);
            break;
        case 2:
            ifd = m->GetGpsIfdPointer(nullptr, 0);
            break;
        case 3:
            ifd = m->GetInteropIfdPointer(nullptr, 0);
            break;
        default:
            break;
        }
        return ifd != nullptr ? ifd->FindTagPointer(number) : nullptr;
    }

    FileRef m_file;
};

class TalProperty : public TalNote {
public:
    explicit TalProperty(TalFile* file) : TalNote(file) { }
    int32_t QueryInterface(const TalIid& iid, void** out) override
    {
        if (out == nullptr)
            return -1;
        *out = nullptr;
        ITalUnknown* made = nullptr;
        if (TalIidEqual(iid, *Property2Id())) {
            AddRef();
            made = static_cast<ITalImgProperty2*>(this);
        } else if (TalIidEqual(iid, *TiffOperatorId()))
            made = new (std::nothrow) TalTiffOperator(m_file.Get());
        else if (TalIidEqual(iid, kIidProperty) || TalIidEqual(iid, kIidUnknown)) {
            AddRef();
            made = this;
        }
        *out = made;
        return made != nullptr ? 0 : -1;
    }
    int32_t GetFileKind(int32_t* kind) override { return TalEmbedded::Put(kind, m_file.Get()->Kind()); }
    int32_t GetOrientation(int32_t* orientation) override
    {
        const int o = M()->GetOrientation(0);
        if (o == kOvkTiffExifMissing || o < 0)
            return -1;
        return TalEmbedded::Put(orientation, o);
    }
    int32_t GetImageSize(int32_t* width, int32_t* height) override
    {
        if (width == nullptr || height == nullptr)
            return -1;
        int w = M()->GetPixelXDimension(), h = M()->GetPixelYDimension();
        if (w <= 0 || h <= 0 || w == kOvkTiffExifMissing || h == kOvkTiffExifMissing) {
            w = M()->GetImageWidth(0);
            h = M()->GetImageLength(0);
        }
        if (w == kOvkTiffExifMissing || h == kOvkTiffExifMissing) {
            // A JPEG whose Exif data do not say: its frame does.
            int32_t fw = 0, fh = 0;
            if (!m_file.Get()->FrameSize(&fw, &fh))
                return -1;
            w = fw;
            h = fh;
        }
        *width = w;
        *height = h;
        return 0;
    }
    int32_t GetRational(int32_t index, double* value) override
    {
        double v = kOvkTiffExifMissingReal;
        if (value == nullptr)
            return -1;
        if (index == 0) {
            if (M()->GetExifTagReal(&v, 0, kTagFocalLength) != kOvkOk)
                return -1;
        } else if (index == 1) {
            const OvkZTiffExifTag* tag = NoteTag(M(), kTalNoteLensDiagonal);
            if (tag == nullptr || tag->GetReal(&v) != kOvkOk)
                return -1;
        } else {
            return -1;
        }
        *value = v;
        return 0;
    }
    int32_t GetFlag(int32_t* value) override { return NoteInteger(M(), kTalNoteMakerFlag, value); }
    int32_t GetDistortionTable(int32_t* values, int32_t capacity, int32_t* count) override
    {
        return values == nullptr ? -1 : NoteIntegers(M(), kTalNoteDistortion, values, capacity, count);
    }
    int32_t GetDistortionChoice(int32_t* macro) override
    {
        int32_t v = 0;
        if (macro == nullptr || NoteInteger(M(), kTalNoteMacroMode, &v) != 0)
            return -1;
        *macro = v != 0 ? 1 : 0;
        return 0;
    }
    int32_t GetCameraType(char* text, int32_t capacity) override
    {
        OvkZString model;
        if (text == nullptr || capacity < 1 || M()->GetModel(&model, 0) != kOvkOk)
            return -1;
        snprintf(text, static_cast<size_t>(capacity), "%s", static_cast<const char*>(model));
        return 0;
    }
    int32_t GetEmbeddedImage(int32_t kind, ITalEmbeddedImage** out) override
    {
        if (out == nullptr)
            return -1;
        *out = nullptr;
        std::unique_ptr<TalEmbedded> image(new (std::nothrow) TalEmbedded);
        if (!image)
            return -1;
        OvkZTypedBuffer<uint8_t> bytes;
        if (kind == kTalEmbeddedThumbnail) {
            if (!M()->HasJpegThumbnail() || M()->GetThumbnail(&bytes) != kOvkOk)
                return -1;
            image->m_offset = M()->GetJpegInterchangeFormat(1);
        } else if (kind == kTalEmbeddedPreview) {
            if (M()->GetThumbnailFile(&bytes) != kOvkOk)
                return -1;
        } else {
            return -1;
        }
        if (bytes.GetCount() <= 0)
            return -1;
        image->m_bytes.assign(bytes.GetData(), bytes.GetData() + bytes.GetCount());
        if (image->m_offset < 0 || image->m_offset == kOvkTiffExifMissing)
            image->m_offset = 0;
        *out = image.release();
        return 0;
    }
    int32_t GetFileMemory(ITalMemory** out) override
    {
        if (out == nullptr)
            return -1;
        *out = nullptr;
        std::unique_ptr<TalMemory> memory(new (std::nothrow) TalMemory);
        if (!memory || !m_file.Get()->CopyAll(&memory->m_bytes) || memory->m_bytes.empty())
            return -1;
        *out = memory.release();
        return 0;
    }

    TalFile* File() { return m_file.Get(); }

    int32_t GetBitsPerPixel(int32_t* bits) override
    {
        if (bits == nullptr)
            return -1;
        if (m_file.Get()->IsJpeg()) {
            const int32_t b = m_file.Get()->BitsPerPixel();
            return b > 0 ? TalEmbedded::Put(bits, b) : -1;
        }
        const int perSample = M()->GetBitsPerSample(0), samples = M()->GetSamplesPerPixel(0);
        if (perSample <= 0 || perSample == kOvkTiffExifMissing)
            return -1;
        const int n = samples > 0 && samples != kOvkTiffExifMissing ? samples : 1;
        return TalEmbedded::Put(bits, perSample * n);
    }
    int32_t GetExifFlash(int32_t* flash) override { return ExifInteger(M(), kTagFlash, flash); }
    int32_t GetMacroMode(int32_t* macro) override { return NoteInteger(M(), kTalNoteMacroMode, macro); }
    int32_t GetFNumber(uint32_t* n, uint32_t* d) override { return UnsignedRational(M(), true, kTagFNumber, n, d); }
    int32_t GetExposureTime(uint32_t* n, uint32_t* d) override
    {
        return UnsignedRational(M(), true, kTagExposureTime, n, d);
    }
    int32_t GetExposureBias(int32_t* n, int32_t* d) override
    {
        const OvkZTiffExifTag* tag = FindExif(M(), true, kTagExposureBias);
        int64_t a = 0, b = 0;
        if (n == nullptr || d == nullptr || tag == nullptr || !RationalParts(*tag, &a, &b))
            return -1;
        *n = static_cast<int32_t>(a);
        *d = static_cast<int32_t>(b);
        return 0;
    }
    int32_t GetFocalLength(uint32_t* n, uint32_t* d) override
    {
        return UnsignedRational(M(), true, kTagFocalLength, n, d);
    }
    int32_t GetSensorDiagonal(uint32_t* n, uint32_t* d) override
    {
        const OvkZTiffExifTag* tag = NoteTag(M(), kTalNoteLensDiagonal);
        int64_t a = 0, b = 0;
        if (n == nullptr || d == nullptr || tag == nullptr || !RationalParts(*tag, &a, &b))
            return -1;
        *n = static_cast<uint32_t>(a);
        *d = static_cast<uint32_t>(b);
        return 0;
    }
    // DateTimeOriginal, else IFD0's DateTime; at most 19 characters.
    int32_t GetShootingDate(char* text) override
    {
        std::string date;
        if (text == nullptr ||
            (ExifText(M(), true, kTagDateTimeOriginal, &date) != 0 && ExifText(M(), false, kTagDateTime, &date) != 0))
            return -1;
        snprintf(text, 20, "%s", date.c_str());
        return 0;
    }
    int32_t GetIsoSpeed(int32_t* iso) override { return ExifInteger(M(), kTagIso, iso); }
    int32_t GetExposureProgram(int32_t* program) override { return ExifInteger(M(), kTagExposureProgram, program); }
    int32_t GetModelText(ITalString** out) override
    {
        OvkZString model;
        if (out != nullptr)
            *out = nullptr;
        if (M()->GetModel(&model, 0) != kOvkOk)
            return -1;
        return TalString::Hand(static_cast<const char*>(model), out);
    }
    int32_t GetCameraId(ITalString** out) override
    {
        std::string text;
        if (out != nullptr)
            *out = nullptr;
        return NoteText(M(), kTalNoteCameraId, &text) == 0 ? TalString::Hand(text, out) : -1;
    }
    int32_t GetCameraId2(ITalString** out) override
    {
        std::string text;
        if (out != nullptr)
            *out = nullptr;
        return ExifText(M(), true, kTagBodySerial, &text) == 0 ? TalString::Hand(text, out) : -1;
    }
    int32_t GetUserComment(ITalString** out) override
    {
        if (out != nullptr)
            *out = nullptr;
        const OvkZTiffExifTag* tag = FindExif(M(), true, kTagUserComment);
        if (tag == nullptr)
            return -1;
        return TalString::Hand(CommentText(*tag, M()->GetByteOrder()), out);
    }
    int32_t GetIccProfile(ITalMemory** out) override
    {
        if (out == nullptr)
            return -1;
        *out = nullptr;
        const OvkZTypedBuffer<uint8_t>* profile = M()->GetIccProfile();
        if (profile == nullptr || profile->GetCount() <= 0)
            return -1;
        std::unique_ptr<TalMemory> memory(new (std::nothrow) TalMemory);
        if (!memory)
            return -1;
        memory->m_bytes.assign(profile->GetData(), profile->GetData() + profile->GetCount());
        *out = memory.release();
        return 0;
    }
};

// ---------------------------------------------------------------------------
// The Exif file object

class TalExifFile : public TalRefCounted<ITalExifFile> {
public:
    int32_t QueryInterface(const TalIid&, void** out) override
    {
        if (out != nullptr)
            *out = nullptr;
        return -1;
    }
    int32_t SetOption(int32_t index, int32_t value) override
    {
        // Option 0 is the writer's switch (1 keeps the source's date and
        // time); option 1 the Exif version code (0x220 or 0x221).
        if (index == 0) {
            m_option = value;
            return 0;
        }
        if (index == 1 && (value == 0x220 || value == 0x221)) {
            m_version = value;
            return 0;
        }
        return -1;
    }
    int32_t SetFile(ITalUnknown* file) override
    {
        TalFile* f = AsFile(file);
        m_file.Reset(f);
        return f != nullptr ? 0 : -1;
    }
    int32_t GetMemoryCopy(ITalMemory** out) override
    {
        if (out == nullptr)
            return -1;
        *out = nullptr;
        if (m_file.Get() == nullptr || m_file.Get()->Length() > kMaxOfferedCopy)
            return -1;
        std::unique_ptr<TalMemory> memory(new (std::nothrow) TalMemory);
        if (!memory || !m_file.Get()->CopyAll(&memory->m_bytes) || memory->m_bytes.empty())
            return -1;
        *out = memory.release();
        return 0;
    }
    int32_t CopyProperties(ITalImgProperty* property) override
    {
        TalProperty* p = dynamic_cast<TalProperty*>(property);
        m_properties.Reset(p != nullptr ? p->File() : nullptr);
        return p != nullptr ? 0 : -1;
    }
    int32_t SetSourceExif(const uint8_t* data, int32_t size) override
    {
        if (data == nullptr || size <= 0) {
            m_source.clear();
            return 0;
        }
        m_source.assign(data, data + size);
        return 0;
    }
    int32_t SetMakerData(ITalUnknown* file) override
    {
        TalFile* f = AsFile(file);
        m_maker.Reset(f);
        return f != nullptr || file == nullptr ? 0 : -1;
    }
    int32_t SetKind(int32_t kind) override
    {
        if (kind != kTalKindTiff && kind != kTalKindTiffExif && kind != kTalKindExifJpeg)
            return -1;
        m_kind = kind;
        return 0;
    }
    int32_t SetSize(int32_t width, int32_t height) override
    {
        if (width <= 0 || height <= 0)
            return -1;
        m_width = width;
        m_height = height;
        return 0;
    }
    int32_t SetByteOrder(int32_t order) override
    {
        if (order != 0x4949 && order != 0x4D4D)
            return -1;
        m_order = order;
        return 0;
    }
    int32_t SetThumbnail(const uint8_t* data, int32_t size, int32_t flag) override
    {
        m_thumbnail.clear();
        if (data != nullptr && size > 0)
            m_thumbnail.assign(data, data + size);
        m_thumbnailFlag = flag;
        return 0;
    }
    int32_t SetOrientation(int32_t orientation) override
    {
        if (orientation < 1 || orientation > 8)
            return -1;
        m_orientation = orientation;  // 0 until set: the source's own stays
        return 0;
    }
    int32_t SetSoftware(const char* text) override
    {
        m_software = text != nullptr ? text : "";
        return 0;
    }
    int32_t SetColorSpace(int32_t value) override
    {
        m_colorSpace = value;
        return 0;
    }
    int32_t SetBitsPerSample(const char* text) override
    {
        int a = 0, b = 0, c = 0;
        if (text == nullptr || sscanf(text, "%d %d %d", &a, &b, &c) != 3 || a != b || b != c || (a != 8 && a != 16))
            return -1;
        m_bits = a;
        return 0;
    }
    int32_t SetIptc(const uint8_t* data, int32_t size) override
    {
        m_iptc.clear();
        if (data != nullptr && size > 0)
            m_iptc.assign(data, data + size);
        return 0;
    }
    int32_t SetProfile(const uint8_t* data, int32_t size) override
    {
        m_profile.clear();
        if (data != nullptr && size > 0)
            m_profile.assign(data, data + size);
        return 0;
    }
    int32_t Build(const uint8_t** data, int32_t* size) override
    {
        if (data == nullptr || size == nullptr)
            return -1;
        *data = nullptr;
        *size = 0;
        try {
            if (BuildBlock() != 0)
                return -1;
        } catch (...) {
            m_block.Free();
            return -1;
        }
        *data = m_block.GetData();
        *size = m_block.GetCount();
        return 0;
    }

private:
    // The source container: the picture's own Exif data, else the copied
    // properties' file, else an empty one.
    std::unique_ptr<OvkZTiffExif> Source()
    {
        std::unique_ptr<OvkZTiffExif> source;
        const bool withNote = m_kind == kTalKindExifJpeg && m_maker.Get() != nullptr;
        if (!m_source.empty()) {
            source.reset(withNote ? static_cast<OvkZTiffExif*>(new (std::nothrow) OvkZTiffExifTalvorn)
                                  : new (std::nothrow) OvkZTiffExif);
            if (!source)
                return nullptr;
            source->SetReadTolerant(true);
            OvkZStorageMemBrowse storage(m_source.data(), static_cast<int>(m_source.size()));
            if (source->Read(&storage) != kOvkOk)
                return nullptr;
        } else if (m_properties.Get() != nullptr) {
            const OvkZTiffExifTalvorn* file = m_properties.Get()->Metadata();
            if (withNote) {
                source.reset(file->Clone());
            } else {
                source.reset(new (std::nothrow) OvkZTiffExif);
                if (source && source->CopyFrom(file) != kOvkOk)
                    return nullptr;
            }
            if (!source)
                return nullptr;
        } else {
            source.reset(withNote ? static_cast<OvkZTiffExif*>(new (std::nothrow) OvkZTiffExifTalvorn)
                                  : new (std::nothrow) OvkZTiffExif);
            if (!source || source->InsertIfd(OvkZTiffExifIFD(), -1) != kOvkOk)
                return nullptr;
        }
        if (source->GetIfdCount() == 0 && source->InsertIfd(OvkZTiffExifIFD(), -1) != kOvkOk)
            return nullptr;
        if (withNote) {
            // The maker's note as the maker data holds it, marks included.
            OvkZTiffExifTalvorn* target = static_cast<OvkZTiffExifTalvorn*>(source.get());
            OvkZTiffExifTalvorn* note = m_maker.Get()->Metadata();
            while (target->GetMakerNoteTagCount() > 0) {
                OvkZTiffExifTag tag;
                if (target->GetMakerNoteTagAt(&tag, 0) != kOvkOk ||
                    target->RemoveMakerNoteTag(0, tag.GetTag()) != kOvkOk)
                    return nullptr;
            }
            for (int i = 0; i < note->GetMakerNoteTagCount(); ++i) {
                OvkZTiffExifTag tag;
                if (note->GetMakerNoteTagAt(&tag, i) != kOvkOk || target->SetMakerNoteTag(tag, 0) != kOvkOk)
                    return nullptr;
            }
            if (target->GetExifIfdCount() == 0 && target->InsertExifIfd(OvkZTiffExifIFD(), -1) != kOvkOk)
                return nullptr;
        }
        return source;
    }

    int32_t BuildBlock()
    {
        m_block.Free();
        if (m_kind == 0 || m_width <= 0 || m_height <= 0)
            return -1;
        std::unique_ptr<OvkZTiffExif> source = Source();
        if (!source)
            return -1;
        const bool exif = m_kind != kTalKindTiff;
        if (!exif) {
            source->RemoveAllExifIfds();
            source->RemoveAllInteropIfds();
            source->RemoveAllGpsIfds();
        }
        // A saved file records when it was written; a turned one keeps its
        // date (option 1).
        if (m_option == 0 && source->SetDateTime(nullptr, 0) != kOvkOk)
            return -1;
        if (!m_software.empty() && source->SetSoftware(m_software.c_str(), 0) != kOvkOk)
            return -1;
        (void)source->SetIccProfileBytes(m_profile.empty() ? nullptr : m_profile.data(),
                                         static_cast<int>(m_profile.size()));
        const uint8_t adobe = m_colorSpace == 1 ? 1 : 0;
        OvkZTypedBuffer<uint8_t> thumbnail;
        const bool withThumbnail = !m_thumbnail.empty();
        if (withThumbnail && !thumbnail.SetSize(static_cast<int>(m_thumbnail.size()), 1))
            return -1;
        if (withThumbnail)
            memcpy(thumbnail.GetData(), m_thumbnail.data(), m_thumbnail.size());
        const int tw = withThumbnail ? 1 : 0;
        std::unique_ptr<OvkZTiffExif> out;
        const bool jpeg = m_kind == kTalKindExifJpeg && m_bits == 0;
        if (jpeg) {
            out.reset(
                source->BuildStandardIfds(m_width, m_height, -1, -1, tw, tw, &thumbnail, 1, 1, adobe, 1, m_version));
        } else {
            if (!m_iptc.empty() && source->GetIptc() == nullptr) {
                OvkZTiffExifTag tag;
                if (tag.SetValues(kTagIptcNaa, OvkZTiffExifTypeDefine::kTypeUndefined, m_iptc.data(),
                                  static_cast<int>(m_iptc.size())) == kOvkOk)
                    (void)source->SetTag(tag, 0);
            }
            out.reset(source->BuildTiffIfds(m_width, m_height, m_bits != 0 ? m_bits : 8, 3, nullptr, nullptr, -1, -1,
                                            tw, tw, &thumbnail, 1, exif ? 1 : 0, adobe, m_version));
        }
        if (!out)
            return -1;
        (void)out->SetByteOrder(m_order == 0x4949 ? 0 : 1);
        if (m_orientation != 0 && out->SetOrientation(m_orientation, 0) == kOvkFailed)
            return -1;
        if (exif && m_colorSpace == 2 && out->GetExifIfdCount() > 0) {
            const uint16_t uncalibrated = 0xFFFF;
            OvkZTiffExifTag tag;
            if (tag.SetValues(40961, OvkZTiffExifTypeDefine::kTypeShort, &uncalibrated, 1) == kOvkOk)
                (void)out->SetExifTag(tag, 0);
        }
        if (out->WriteToMemory(&m_block) != kOvkOk)
            return -1;
        // The pixel rows follow the header: its strip offsets must start
        // right after it.
        OvkZTypedBuffer<uint32_t> offsets;
        if (!jpeg && (out->GetStripOffsets(&offsets, 0) != kOvkOk || offsets.GetCount() < 1 ||
                      offsets[0] != static_cast<uint32_t>(m_block.GetCount()))) {
            m_block.Free();
            return -1;
        }
        return 0;
    }

    FileRef m_file;
    FileRef m_maker;
    FileRef m_properties;
    std::vector<uint8_t> m_source;
    std::vector<uint8_t> m_thumbnail;
    std::vector<uint8_t> m_iptc;
    std::vector<uint8_t> m_profile;
    std::string m_software;
    int32_t m_option = 0;
    int32_t m_kind = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_order = 0x4949;
    int32_t m_thumbnailFlag = 0;
    int32_t m_orientation = 0;
    int32_t m_colorSpace = 0;
    int32_t m_bits = 0;
    int32_t m_version = 0x220;

public:
    OvkZTypedBuffer<uint8_t> m_block;
};

}  // namespace tal_exif_lib
}  // namespace

// ---------------------------------------------------------------------------
// Exported identifiers and entries

extern "C" {
__declspec(dllexport) extern const TalIid TalIidTiffOperator;
__declspec(dllexport) extern const TalIid TalIidTag;
__declspec(dllexport) extern const TalIid TalIidExifFile;
__declspec(dllexport) extern const TalIid TalIidExifWriter;
__declspec(dllexport) extern const TalIid TalIidProperty2;
__declspec(dllexport) extern const TalIid TalIidExifAccessor;
__declspec(dllexport) extern const TalIid TalIidByteArray;
const TalIid TalIidTiffOperator = {0x54A10104, 0x0000, 0x4C49, {0x8A, 0x01, 0x54, 0x41, 0x4C, 0x45, 0x58, 0x68}};
const TalIid TalIidTag = {0x54A10106, 0x0000, 0x4C49, {0x8A, 0x01, 0x54, 0x41, 0x4C, 0x45, 0x58, 0x6A}};
const TalIid TalIidExifFile = {0x54A10108, 0x0000, 0x4C49, {0x8A, 0x01, 0x54, 0x41, 0x4C, 0x45, 0x58, 0x6C}};
const TalIid TalIidExifWriter = {0x54A10109, 0x0000, 0x4C49, {0x8A, 0x01, 0x54, 0x41, 0x4C, 0x45, 0x58, 0x6D}};
const TalIid TalIidProperty2 = {0x54A10112, 0x0000, 0x4C49, {0x8A, 0x01, 0x54, 0x41, 0x4C, 0x45, 0x58, 0x70}};
const TalIid TalIidExifAccessor = {0x54A10103, 0x0000, 0x4C49, {0x8A, 0x01, 0x54, 0x41, 0x4C, 0x45, 0x58, 0x67}};
const TalIid TalIidByteArray = {0x54A10113, 0x0000, 0x4C49, {0x8A, 0x01, 0x54, 0x41, 0x4C, 0x45, 0x58, 0x71}};
}

namespace {
namespace tal_exif_lib {
const TalIid* Property2Id()
{
    return &TalIidProperty2;
}
const TalIid* TiffOperatorId()
{
    return &TalIidTiffOperator;
}
const TalIid* ExifAccessorId()
{
    return &TalIidExifAccessor;
}
}  // namespace tal_exif_lib
}  // namespace

extern "C" {

__declspec(dllexport) int32_t TalOpenFile(ITalUnknown** out, const char* path, int32_t mode)
{
    if (out == nullptr)
        return -1;
    *out = nullptr;
    if (path == nullptr || (mode != 4 && mode != 7 && mode != 8))
        return -1;
    try {
        tal_exif_lib::TalFile* file = new (std::nothrow) tal_exif_lib::TalFile;
        if (file == nullptr)
            return -1;
        file->SetWriteBack(mode == 8);
        // Reading values (7, 8) needs metadata: a JPEG without any is
        // refused, and its reader falls back to the picture itself.
        if (file->OpenPath(path) != 0 || (mode != 4 && file->Kind() == kTalKindJpeg)) {
            file->Release();
            return -1;
        }
        *out = file;
        return 0;
    } catch (...) {
        return -1;
    }
}

__declspec(dllexport) int32_t TalOpenMemory(ITalUnknown** out, const void* data, int32_t size)
{
    if (out == nullptr)
        return -1;
    *out = nullptr;
    if (data == nullptr || size <= 0)
        return -1;
    try {
        tal_exif_lib::TalFile* file = new (std::nothrow) tal_exif_lib::TalFile;
        if (file == nullptr)
            return -1;
        if (file->OpenMemory(data, size) != 0) {
            file->Release();
            return -1;
        }
        *out = file;
        return 0;
    } catch (...) {
        return -1;
    }
}

__declspec(dllexport) int32_t
    TalGetImgProperty(ITalImgProperty** out, ITalUnknown* object, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t)
{
    using namespace tal_exif_lib;
    if (out == nullptr)
        return -1;
    *out = nullptr;
    TalFile* file = AsFile(object);
    if (file == nullptr)
        return -1;
    *out = new (std::nothrow) TalProperty(file);
    return *out != nullptr ? 0 : -1;
}

__declspec(dllexport) int32_t TalCreateObject(const TalIid* iid, void** out)
{
    using namespace tal_exif_lib;
    if (out == nullptr)
        return -1;
    *out = nullptr;
    if (iid == nullptr)
        return -1;
    if (TalIidEqual(*iid, TalIidExifFile))
        *out = static_cast<ITalExifFile*>(new (std::nothrow) TalExifFile);
    else if (TalIidEqual(*iid, TalIidTag))
        *out = static_cast<ITalStackExifID*>(new (std::nothrow) TalTag);
    else if (TalIidEqual(*iid, TalIidExifWriter))
        *out = TalNewExifWriter();
    else if (TalIidEqual(*iid, TalIidByteArray))
        *out = static_cast<ITalByteArray*>(new (std::nothrow) TalByteArray);
    return *out != nullptr ? 0 : -1;
}

}  // extern "C"
