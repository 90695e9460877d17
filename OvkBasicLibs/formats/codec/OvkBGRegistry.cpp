// The decoder and encoder registries: the factories that make a codec from
// its format code, the process-wide tables of extensions built from what the
// codecs answer, and the registry objects that open a file with the right
// codec and then pass every operation on to it.
#include "OvkBGCodecRegistry.h"

#include "OvkBGCodecBmp.h"
#include "OvkBGCodecFpx.h"
#include "OvkBGCodecGif.h"
#include "OvkBGCodecIntel.h"
#include "OvkBGCodecJpeg.h"
#include "OvkBGCodecMag.h"
#include "OvkBGCodecPcd.h"
#include "OvkBGCodecPng.h"
#include "OvkBGCodecPsd.h"
#include "OvkBGCodecRawPair.h"
#include "OvkBGCodecSimple.h"
#include "OvkBGCodecTiff.h"
#include "OvkBGCodecTrp.h"
#include "OvkBGFio.h"

#include <atomic>
#include <mutex>
#include <new>
#include <string.h>

namespace {
namespace ovkbg_registry {

// Registration order of the decoders and encoders: the order of the table
// rows, and so of the choice by extension and by content.
const int kDecoderOrder[] = {kOvkBGDecBmp, kOvkBGDecDib, kOvkBGDecFif,  kOvkBGDecFpx, kOvkBGDecGif,
                             kOvkBGDecHpi, kOvkBGDecMag, kOvkBGDecPcd,  kOvkBGDecPdd, kOvkBGDecPng,
                             kOvkBGDecQ0,  kOvkBGDecRgb, kOvkBGDecTiff, kOvkBGDecTrp, kOvkBGDecJpgIntel};
const int kEncoderOrder[] = {kOvkBGEncBmp, kOvkBGEncGif, kOvkBGEncJpgV6, kOvkBGEncTiff,   kOvkBGEncRgb,
                             kOvkBGEncQ0,  kOvkBGEncPng, kOvkBGEncPsd,   kOvkBGEncJpgJFXX};

// Counts rows, one for each extension and not for each codec. A codec that would need a 51st row
// makes the whole table fail to build.
enum { kTableCapacity = 50 };

// A process-wide table. Thumbnail workers open files on several threads at
// once, so the table is filled under m_lock by the first thread that needs
// it and published through m_built; afterwards it is only read.
struct Table {
    std::mutex lock;  // guards filling entries and count
    // Set once entries and count are complete and not cleared again, so a reader that sees true
    // can use both without the lock.
    std::atomic<bool> built{false};
    OvkBGCodecTableEntry entries[kTableCapacity];
    int count = 0;
};

Table g_decoders;
Table g_encoders;

// Appends the rows of one codec: its extension count (attribute 2) and each
// extension (attribute 3); a codec or an index that fails is passed over.
template <class Codec> bool AddRows(Table& table, int code, Codec* codec, bool decoder)
{
    if (!codec)
        return false;  // out of memory: the table is not built
    int count = 0;
    // Answering true without adding rows skips this codec and lets the build go on; false from
    // this function gives up the whole table.
    if (codec->GetAttribute(kOvkBGCodecExtensionCount, &count, 0, 0, 0) != kOvkBGOk)
        return true;
    for (int i = 0; i < count; ++i) {
        char extension[256] = {};
        if (codec->GetAttribute(kOvkBGCodecExtension, extension, i, 0, 0) != kOvkBGOk)
            continue;
        // The >= leaves room for the terminating zero that strcpy adds below.
        if (table.count >= kTableCapacity || strlen(extension) >= sizeof table.entries[0].extension)
            return false;
        OvkBGCodecTableEntry& e = table.entries[table.count++];
        e.code = code;
        strcpy(e.extension, extension);
        // Stored in lower case, so ByExtension only has to convert the characters of the path.
        for (char* c = e.extension; *c; ++c)
            if (*c >= 'A' && *c <= 'Z')
                *c = static_cast<char>(*c - 'A' + 'a');
        e.usesFio = codec->UsesFio() ? 1 : 0;
        e.needsFileImage = codec->NeedsFileImage() ? 1 : 0;
        // Decoders are always listed; an encoder that answers false here can still be chosen by
        // its code but not by extension.
        e.listed = decoder || codec->IsListedByExtension() ? 1 : 0;
    }
    return true;
}

// Answers a view of the finished table and fills it first if needed. A failed fill answers an
// empty view and leaves built false, so the next call tries again; callers take a count of 0 as
// failure.
template <class Fill> OvkBGCodecTableView Build(Table& table, Fill fill)
{
    // The acquire load pairs with the release store below: a thread that sees true also sees all
    // the entries written before it.
    if (!table.built.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> guard(table.lock);
        // Asked again under the lock, because another thread may have built the table while this
        // one waited. The mutex already gives the ordering, so relaxed is enough.
        if (!table.built.load(std::memory_order_relaxed)) {
            table.count = 0;
            bool ok = false;
            // The fill runs codec code; an exception from it becomes an ordinary failed build and
            // does not reach the caller.
            try {
                ok = fill(table);
            } catch (...) {
                ok = false;
            }
            if (!ok) {
                table.count = 0;
                return {};
            }
            table.built.store(true, std::memory_order_release);
        }
    }
    // The entries belong to a global table, so the view and pointers to its rows stay valid after
    // the call, and callers may hold on to them.
    return {table.entries, table.count};
}

// A codec with several extensions has several rows with the same code. The first one serves, as
// the code and the source flags are what callers read from it.
const OvkBGCodecTableEntry* ByCode(const OvkBGCodecTableView& table, int code)
{
    for (int i = 0; i < table.count; ++i)
        if (table.entries[i].code == code)
            return &table.entries[i];
    return nullptr;
}

// The first listed row whose extension equals the path's last characters
// (ASCII case ignored, no dot required; a shorter path does not match).
const OvkBGCodecTableEntry* ByExtension(const OvkBGCodecTableView& table, const char* path)
{
    const size_t length = strlen(path);
    for (int i = 0; i < table.count; ++i) {
        const OvkBGCodecTableEntry& e = table.entries[i];
        const size_t n = strlen(e.extension);
        // An empty extension would match every path, so it is passed over; n > length guards the
        // subtraction that finds the tail.
        if (!e.listed || n == 0 || n > length)
            continue;
        // For "photo.JPG" and a row holding "jpg" the tail starts at 9 - 3 = 6, and its "JPG"
        // matches after lowering. Since the first match wins, an earlier short extension goes
        // before a later, longer one that ends the same way.
        const char* tail = path + length - n;
        bool same = true;
        for (size_t k = 0; k < n && same; ++k) {
            char c = tail[k];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            same = c == e.extension[k];
        }
        if (same)
            return &e;
    }
    return nullptr;
}

// The source a registry opens for a decoder row: the mapped or plain file
// (kept open while the decoder lives) and, for rows that need the whole
// file, its bytes.
struct DecoderSource {
    std::unique_ptr<OvkBGFioMemMap> file;
    // Obtained from file's Read, so it must not be used after file is gone.
    const void* bytes = nullptr;
    unsigned int size = 0;
};

// Opens what entry's decoder reads; false when the file cannot be opened,
// sought or read completely.
bool OpenSource(const OvkBGCodecTableEntry& entry, const char* path, DecoderSource* source)
{
    // A decoder of such a row works from the path alone, so nothing is opened here and an
    // unreadable path does not show until the decoder's own Open.
    if (!entry.usesFio && !entry.needsFileImage)
        return true;
    source->file.reset(new (std::nothrow) OvkBGFioMemMap);
    if (!source->file || source->file->Open(path) != 0)
        return false;
    if (!entry.needsFileImage)
        return true;
    const unsigned int size = source->file->GetSize();
    if (source->file->Seek(0, kOvkBGFioStart) != 0)
        return false;
    const void* bytes = nullptr;
    // A null destination with a pointer to fill asks for the address of the bytes instead of a
    // copy. An empty file is not read: bytes stays null, size stays 0 and the source still counts
    // as opened.
    if (size > 0 && source->file->Read(nullptr, size, &bytes) != size)
        return false;
    source->bytes = bytes;
    source->size = size;
    return true;
}

// A row that needs the whole file gets bytes and size and no file object; the path is passed in
// either case, and the factory hands each decoder what its constructor takes.
OvkBGDecodeBase* MakeFor(const OvkBGCodecTableEntry& entry, const char* path, DecoderSource& source)
{
    return OvkBGMakeDecoder(entry.code, entry.needsFileImage ? nullptr : source.file.get(), path, source.bytes,
                            source.size);
}

}  // namespace ovkbg_registry
}  // namespace

// ---------------------------------------------------------------------------
// Factories

OvkBGDecodeBase* OvkBGMakeDecoder(int code, OvkBGFioBase* file, const char* path, const void* bytes, unsigned int size)
{
    // Each codec is given only the argument it reads from: file, path, or bytes with size. Null
    // comes back both for an unknown code and when memory runs out. A new codec needs a case here
    // and a place in kDecoderOrder to be found by the registry.
    switch (code) {
    case kOvkBGDecBmp:
        return new (std::nothrow) OvkBGDbmp(file);
    case kOvkBGDecDib:
        return new (std::nothrow) OvkBGDdib(file);
    case kOvkBGDecFif:
        return new (std::nothrow) OvkBGDfif(file);
    case kOvkBGDecFpx:
        return new (std::nothrow) OvkBGDfpx(path);
    case kOvkBGDecGif:
        return new (std::nothrow) OvkBGDgif(file);
    case kOvkBGDecHpi:
        return new (std::nothrow) OvkBGDhpi(file);
    case kOvkBGDecMag:
        return new (std::nothrow) OvkBGDmag(file);
    case kOvkBGDecPcd:
        return new (std::nothrow) OvkBGDpcd(path);
    case kOvkBGDecPdd:
        return new (std::nothrow) OvkBGDpdd(file);
    case kOvkBGDecPng:
        return new (std::nothrow) OvkBGDpng(path);
    case kOvkBGDecQ0:
        return new (std::nothrow) OvkBGDq0(path);
    case kOvkBGDecRgb:
        return new (std::nothrow) OvkBGDrgb(path);
    case kOvkBGDecTiff:
        return new (std::nothrow) OvkBGDtiffv34(path, true);
    case kOvkBGDecTrp:
        return new (std::nothrow) OvkBGDtrp(file);
    case kOvkBGDecJpgIntel:
        return new (std::nothrow) OvkBGDjpgIntel(bytes, size, path);
    default:
        return nullptr;
    }
}

OvkBGEncodeBase* OvkBGMakeEncoder(int code, OvkBGFioBase* file, const char* path)
{
    // As with the decoders, an encoder writes either to an open file or to a path it handles
    // itself, and its UsesFio answer must agree with the choice made here, because the registry
    // relies on it.
    switch (code) {
    case kOvkBGEncBmp:
        return new (std::nothrow) OvkBGEbmp(file);
    case kOvkBGEncGif:
        return new (std::nothrow) OvkBGEgif(file);
    case kOvkBGEncJpgV6:
        return new (std::nothrow) OvkBGEjpgv6(file);
    case kOvkBGEncTiff:
        return new (std::nothrow) OvkBGEtiffv34(file);
    case kOvkBGEncRgb:
        return new (std::nothrow) OvkBGErgb(path);
    case kOvkBGEncQ0:
        return new (std::nothrow) OvkBGEq0(path);
    case kOvkBGEncPng:
        return new (std::nothrow) OvkBGEpng(path);
    case kOvkBGEncPsd:
        return new (std::nothrow) OvkBGEpsd(path);
    case kOvkBGEncJpgJFXX:
        return new (std::nothrow) OvkBGEjpgJFXX(file);
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Tables

OvkBGCodecTableView OvkBGDecoderTable()
{
    using namespace ovkbg_registry;
    // The codecs are made without any source, only to be asked their attributes. Their
    // constructors, GetAttribute and the two flag methods therefore have to work with null
    // arguments and without Open.
    return Build(g_decoders, [](Table& table) {
        for (int code : kDecoderOrder) {
            // Codecs not built into this library have no factory and no row.
            std::unique_ptr<OvkBGDecodeBase> codec(OvkBGMakeDecoder(code, nullptr, nullptr, nullptr, 0));
            if (!codec)
                continue;
            if (!AddRows(table, code, codec.get(), true))
                return false;
        }
        return true;
    });
}

OvkBGCodecTableView OvkBGEncoderTable()
{
    using namespace ovkbg_registry;
    return Build(g_encoders, [](Table& table) {
        for (int code : kEncoderOrder) {
            std::unique_ptr<OvkBGEncodeBase> codec(OvkBGMakeEncoder(code, nullptr, nullptr));
            // Unlike the decoders, an encoder that cannot be made fails the whole table.
            if (!codec || !AddRows(table, code, codec.get(), false))
                return false;
        }
        return true;
    });
}

// ---------------------------------------------------------------------------
// Decoder registry

OvkBGDecodeNoExifDLL::OvkBGDecodeNoExifDLL() = default;

OvkBGDecodeNoExifDLL::~OvkBGDecodeNoExifDLL()
{
    // The decoder is closed while its file is still there; Drop then destroys both.
    if (m_decoder && m_decoder->IsOpen())
        (void)m_decoder->Close();
    Drop();
}

void OvkBGDecodeNoExifDLL::Drop()
{
    m_decoder.reset();  // before the file whose bytes it may still point at
    if (m_file)
        (void)m_file->Close();
    m_file.reset();
}

// The file remains the caller's: m_file is not set, so Drop destroys the decoder and leaves the
// file alone. It has to stay valid until the decoder is closed.
int OvkBGDecodeNoExifDLL::OpenFio(OvkBGFioBase* file, int code)
{
    if (!file)
        return kOvkBGBadArgument;
    const OvkBGCodecTableView table = OvkBGDecoderTable();
    if (table.count == 0)
        return -1;
    if (m_decoder && m_decoder->IsOpen())
        return kOvkBGAlreadyOpen;
    // From here on the previous, closed decoder is gone, even if the rest of the call fails.
    Drop();
    if (code == 0)
        return kOvkBGBadArgument;
    const OvkBGCodecTableEntry* entry = ovkbg_registry::ByCode(table, code);
    if (!entry)
        return kOvkBGUnsupported;
    // Only a decoder that reads through a file object can be served here. One that needs the whole
    // file takes its bytes from OpenSource, which works from a path.
    if (!entry->usesFio || entry->needsFileImage)
        return kOvkBGBadArgument;
    m_decoder.reset(OvkBGMakeDecoder(code, file, nullptr, nullptr, 0));
    if (!m_decoder)
        return -1;
    m_code = code;
    const int r = m_decoder->Open();
    if (r != kOvkBGOk) {
        Drop();
        m_code = 0;
    }
    return r;
}

// A code other than 0 picks the decoder directly. With 0 the extension decides, and only when no
// row matches it are the decoders asked about the content; a file with a known extension goes to
// that row's decoder whatever it contains.
int OvkBGDecodeNoExifDLL::Open(const char* path, int code)
{
    using namespace ovkbg_registry;
    if (!path)
        return kOvkBGBadArgument;
    const OvkBGCodecTableView table = OvkBGDecoderTable();
    if (table.count == 0)
        return -1;
    if (m_decoder && m_decoder->IsOpen())
        return kOvkBGAlreadyOpen;
    Drop();
    m_code = 0;
    try {
        const OvkBGCodecTableEntry* entry = nullptr;
        if (code != 0) {
            entry = ByCode(table, code);
        } else {
            entry = ByExtension(table, path);
            // Rows are tried in table order and the first decoder to recognise the file wins. A
            // codec with several extensions is asked once for each of its rows.
            for (int i = 0; !entry && i < table.count; ++i) {
                // By content: each row's decoder made as Open would and asked.
                DecoderSource source;
                // A row whose source cannot be opened is skipped, since a later one may still
                // work; if none does, the answer is kOvkBGUnsupported.
                if (!OpenSource(table.entries[i], path, &source))
                    continue;
                // Declared after source, so it is destroyed before the file it may be reading
                // from.
                std::unique_ptr<OvkBGDecodeBase> probe(MakeFor(table.entries[i], path, source));
                if (probe && probe->IsFormat())
                    entry = &table.entries[i];
            }
        }
        if (!entry)
            return kOvkBGUnsupported;
        // Opened afresh for the chosen row: the sources used for probing ended with their loop
        // pass.
        DecoderSource source;
        if (!OpenSource(*entry, path, &source))
            return kOvkBGCannotRead;
        m_decoder.reset(MakeFor(*entry, path, source));
        // Moving the pointer does not move the file object, so the address and the bytes already
        // given to the decoder stay good. From now on Drop releases the two in the right order.
        m_file = std::move(source.file);
        if (!m_decoder) {
            Drop();
            return -1;
        }
        const int r = m_decoder->Open();
        if (r != kOvkBGOk) {
            Drop();
            return r;
        }
        // Set only after a successful Open; on the failing ways out m_code stays 0.
        m_code = entry->code;
        return kOvkBGOk;
    } catch (...) {
        Drop();
        return kOvkBGException;
    }
}

int OvkBGDecodeNoExifDLL::Close()
{
    if (!m_decoder)
        return kOvkBGNotOpen;
    // The answer if the decoder's Close throws. The exception is swallowed so that Drop still runs
    // and the registry can be used again.
    int r = kOvkBGException;
    try {
        r = m_decoder->Close();
    } catch (...) {
    }
    Drop();
    m_code = 0;
    return r;
}

bool OvkBGDecodeNoExifDLL::IsOpen()
{
    return m_decoder && m_decoder->IsOpen();
}

bool OvkBGDecodeNoExifDLL::IsFormat()
{
    return m_decoder && m_decoder->IsFormat();
}

// This and the other pass-through calls need a decoder: without one, those that answer a status
// give kOvkBGNotOpen, the counts and sizes give 0 and the yes-or-no questions give false.
int OvkBGDecodeNoExifDLL::GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                                       int level)
{
    return m_decoder ? m_decoder->GetImageInfo(width, height, rowBytes, bitCount, pixelKind, image, level)
                     : kOvkBGNotOpen;
}

int OvkBGDecodeNoExifDLL::GetAttribute(int type, void* data, int index, int image, int level)
{
    return m_decoder ? m_decoder->GetAttribute(type, data, index, image, level) : kOvkBGNotOpen;
}

int OvkBGDecodeNoExifDLL::BeginRead(int image, int level)
{
    return m_decoder ? m_decoder->BeginRead(image, level) : kOvkBGNotOpen;
}

int OvkBGDecodeNoExifDLL::EndRead()
{
    return m_decoder ? m_decoder->EndRead() : kOvkBGNotOpen;
}

bool OvkBGDecodeNoExifDLL::IsReading()
{
    return m_decoder && m_decoder->IsReading();
}

int OvkBGDecodeNoExifDLL::ReadLine(void* destination)
{
    return m_decoder ? m_decoder->ReadLine(destination) : kOvkBGNotOpen;
}

int OvkBGDecodeNoExifDLL::GetLine()
{
    return m_decoder ? m_decoder->GetLine() : 0;
}

int OvkBGDecodeNoExifDLL::GetImageCount()
{
    return m_decoder ? m_decoder->GetImageCount() : 0;
}

int OvkBGDecodeNoExifDLL::GetLevelCount(int image)
{
    return m_decoder ? m_decoder->GetLevelCount(image) : 0;
}

int OvkBGDecodeNoExifDLL::GetBitmapInfoSize(int image, int level)
{
    return m_decoder ? m_decoder->GetBitmapInfoSize(image, level) : 0;
}

int OvkBGDecodeNoExifDLL::GetBitmapInfo(void* header, int image, int level)
{
    return m_decoder ? m_decoder->GetBitmapInfo(header, image, level) : kOvkBGNotOpen;
}

int OvkBGDecodeNoExifDLL::GetPaletteCount(int image, int level)
{
    return m_decoder ? m_decoder->GetPaletteCount(image, level) : 0;
}

int OvkBGDecodeNoExifDLL::GetPalette(void* destination, int image, int level)
{
    return m_decoder ? m_decoder->GetPalette(destination, image, level) : kOvkBGNotOpen;
}

bool OvkBGDecodeNoExifDLL::HasPalette(int image, int level)
{
    return m_decoder && m_decoder->HasPalette(image, level);
}

int OvkBGDecodeNoExifDLL::SetLine(int row)
{
    return m_decoder ? m_decoder->SetLine(row) : kOvkBGNotOpen;
}

// ---------------------------------------------------------------------------
// Encoder registry

OvkBGEncodeNoExifDLL::OvkBGEncodeNoExifDLL() = default;

// Unlike the decoder registry this one does not close first: a file it created and that is still
// open is discarded, so only an explicit Close puts the picture in place.
OvkBGEncodeNoExifDLL::~OvkBGEncodeNoExifDLL()
{
    Drop();
}

void OvkBGEncodeNoExifDLL::Drop()
{
    // The encoder goes first because it may still refer to the file released below.
    m_encoder.reset();
    if (m_created && m_created->IsOpen())
        (void)m_created->Discard();  // never finished: the target stays as it was
    m_created.reset();
    // Only a borrowed pointer, to m_created or to a caller's file, so it is cleared and not
    // deleted.
    m_file = nullptr;
}

// The last step of both ways to open. It catches an encoder that could not be made, passes on the
// stored JPEG and TIFF codes before Open, ignoring the answers, and on failure drops everything,
// including a file just created.
int OvkBGEncodeNoExifDLL::StartEncoder(int mode)
{
    if (!m_encoder) {
        Drop();
        return -1;
    }
    (void)m_encoder->SetAttribute(kOvkBGCodecJpegCode, nullptr, m_jpegCode, 0, 0);
    (void)m_encoder->SetAttribute(kOvkBGCodecTiffCode, nullptr, m_tiffCode, 0, 0);
    const int r = m_encoder->Open(mode);
    if (r != kOvkBGOk)
        Drop();
    return r;
}

int OvkBGEncodeNoExifDLL::OpenFio(OvkBGFioBase* file, int mode, int code)
{
    const OvkBGCodecTableView table = OvkBGEncoderTable();
    if (table.count == 0)
        return -1;
    if (m_encoder && m_encoder->IsOpen())
        return kOvkBGAlreadyOpen;
    Drop();
    const OvkBGCodecTableEntry* entry = ovkbg_registry::ByCode(table, code);
    // An encoder that writes to a path cannot be given an open file.
    if (!entry || !entry->usesFio)
        return kOvkBGUnsupported;
    if (!file)
        return kOvkBGBadArgument;
    try {
        m_encoder.reset(OvkBGMakeEncoder(entry->code, file, nullptr));
        // The file stays the caller's. m_created is null in this case, so neither Drop nor Close
        // here closes or discards it.
        m_file = file;
        m_code = entry->code;
        return StartEncoder(mode);
    } catch (...) {
        Drop();
        return -1;
    }
}

// Takes a code, or with 0 the first listed row that fits the path's extension. Content is no guide
// here as it is for decoders, so an unknown extension answers kOvkBGUnsupported.
int OvkBGEncodeNoExifDLL::Open(const char* path, int mode, int code)
{
    if (!path)
        return kOvkBGBadArgument;
    const OvkBGCodecTableView table = OvkBGEncoderTable();
    if (table.count == 0)
        return -1;
    if (m_encoder && m_encoder->IsOpen())
        return kOvkBGAlreadyOpen;
    Drop();
    const OvkBGCodecTableEntry* entry = code != 0 ? ovkbg_registry::ByCode(table, code)
                                                  : ovkbg_registry::ByExtension(table, path);
    if (!entry)
        return kOvkBGUnsupported;
    try {
        // The registry creates the file for encoders that write through one and finishes it in
        // Close. The others get the path and look after their own files.
        if (entry->usesFio) {
            m_created.reset(new (std::nothrow) OvkBGFio);
            if (!m_created || m_created->Create(path) != 0) {
                m_created.reset();
                return -1;
            }
            m_file = m_created.get();
            m_encoder.reset(OvkBGMakeEncoder(entry->code, m_file, nullptr));
        } else {
            m_encoder.reset(OvkBGMakeEncoder(entry->code, nullptr, path));
        }
        m_code = entry->code;
        return StartEncoder(mode);
    } catch (...) {
        // Also discards a created file that is still open.
        Drop();
        return -1;
    }
}

int OvkBGEncodeNoExifDLL::Close()
{
    if (!m_encoder)
        return -1;
    // The encoder closes first, so that whatever it still has to write reaches the file before
    // that file is closed and put in place.
    int r = m_encoder->Close();
    m_encoder.reset();
    if (m_created) {
        // The created file takes its target's place only when the encoder
        // closed well; otherwise the target stays as it was.
        const int closed = r == kOvkBGOk ? m_created->Close() : m_created->Discard();
        // An error of the encoder is answered as it is; a failure to finish the file is reported
        // only when the encoder itself had none.
        if (r == kOvkBGOk && closed != 0)
            r = -1;
        m_created.reset();
    }
    m_file = nullptr;
    return r;
}

// Without an encoder the status calls of this registry answer -1, not the kOvkBGNotOpen of the
// decoder side.
int OvkBGEncodeNoExifDLL::SetImageInfo(int width, int height, int bitCount, int image)
{
    return m_encoder ? m_encoder->SetImageInfo(width, height, bitCount, image) : -1;
}

int OvkBGEncodeNoExifDLL::GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                                       int level)
{
    return m_encoder ? m_encoder->GetImageInfo(width, height, rowBytes, bitCount, pixelKind, image, level) : -1;
}

// The JPEG and TIFF codes are kept in the registry and work without an encoder. StartEncoder
// passes them on, so a change made after Open counts from the next one. Other types go straight to
// the current encoder.
int OvkBGEncodeNoExifDLL::SetAttribute(int type, const void* data, int value, int image, int level)
{
    if (type == kOvkBGCodecJpegCode) {
        if (value != kOvkBGEncJpgV6 && value != kOvkBGEncJpgJFXX)
            return kOvkBGBadArgument;
        m_jpegCode = value;
        return kOvkBGOk;
    }
    if (type == kOvkBGCodecTiffCode) {
        if (value != kOvkBGEncTiff)
            return kOvkBGBadArgument;
        m_tiffCode = value;
        return kOvkBGOk;
    }
    return m_encoder ? m_encoder->SetAttribute(type, data, value, image, level) : -1;
}

int OvkBGEncodeNoExifDLL::GetAttribute(int type, void* data, int index, int image, int level)
{
    return m_encoder ? m_encoder->GetAttribute(type, data, index, image, level) : -1;
}

int OvkBGEncodeNoExifDLL::WriteLine(const void* row)
{
    return m_encoder ? m_encoder->WriteLine(row) : -1;
}

// Writes count rows that lie one after another, GetRowBytes apart, through WriteLine. The first
// failure ends it; rows before it stay written and *written is left untouched, so it holds a value
// only after complete success.
int OvkBGEncodeNoExifDLL::WriteLines(int count, int* written, const void* rows)
{
    if (!m_encoder)
        return -1;
    int height = 0;
    // A height that cannot be learned counts as 0, so the limit test in the loop stops before the
    // first row.
    if (m_encoder->GetImageInfo(nullptr, &height, nullptr, nullptr, nullptr, 0, 0) != kOvkBGOk)
        height = 0;
    const int rowBytes = m_encoder->GetRowBytes();
    const unsigned char* row = static_cast<const unsigned char*>(rows);
    for (int i = 0; i < count; ++i) {
        // Asked before each row, so a count larger than the rows left writes those that fit and
        // then answers -1.
        if (height >= 0 && m_encoder->GetLine() >= height)
            return -1;
        // With 300 bytes to a row, row 2 starts at byte 600. The index is widened first so that a
        // large picture does not overflow int. A null rows goes on as null, and the encoder
        // decides the answer.
        const int r = m_encoder->WriteLine(row ? row + static_cast<size_t>(i) * rowBytes : nullptr);
        if (r != kOvkBGOk)
            return r;
    }
    if (written)
        *written = count;
    return kOvkBGOk;
}

int OvkBGEncodeNoExifDLL::GetRowBytes()
{
    return m_encoder ? m_encoder->GetRowBytes() : -1;
}

int OvkBGEncodeNoExifDLL::BeginWrite(int image)
{
    return m_encoder ? m_encoder->BeginWrite(image) : -1;
}

int OvkBGEncodeNoExifDLL::EndWrite()
{
    return m_encoder ? m_encoder->EndWrite() : -1;
}

bool OvkBGEncodeNoExifDLL::IsOpen()
{
    return m_encoder && m_encoder->IsOpen();
}

int OvkBGEncodeNoExifDLL::GetLine()
{
    return m_encoder ? m_encoder->GetLine() : 0;
}

int OvkBGEncodeNoExifDLL::SetBitmapInfo(const void* header, int size, int image)
{
    return m_encoder ? m_encoder->SetBitmapInfo(header, size, image) : -1;
}

int OvkBGEncodeNoExifDLL::SetQuality(int quality)
{
    return m_encoder ? m_encoder->SetQuality(quality) : -1;
}

int OvkBGEncodeNoExifDLL::SetProgressive(int flag)
{
    // Only the low byte of the flag is passed on: 257 arrives as 1, and 256 as 0.
    return m_encoder ? m_encoder->SetAttribute(kOvkBGCodecProgressive, nullptr, flag & 0xFF, 0, 0) : -1;
}
