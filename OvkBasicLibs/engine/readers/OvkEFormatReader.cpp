// The opening, the row protocol and the preview search shared by every
// format reader, and the whole-file reader base.
#include "OvkESourceReader.h"

#include "OvkEImageSettings.h"
#include "OvkEServices.h"
#include "OvkZStorage.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "OvkZTiffExif.h"
#include "OvkZTiffExifMakerNote.h"
#include "ReaderShared.h"

#include <new>

// ---------------------------------------------------------------- OvkEPathSource

OvkZResult OvkEPathSource::SetSettings(const OvkEImageSettings*)
{
    // The path source answers each call it can't serve with kOvkFailed and changes nothing; a
    // format gains the ability by overriding the method.
    return kOvkFailed;
}

OvkZResult OvkEPathSource::BeginRows(const OvkZRect*, OvkZProgress*)
{
    return kOvkFailed;
}

OvkZResult OvkEPathSource::NextRow(void*)
{
    return kOvkFailed;
}

OvkZResult OvkEPathSource::EndRows()
{
    return kOvkFailed;
}

// The fallback search opens the path through this object itself, so whatever it held open is
// replaced and the object ends up closed. The override in OvkEFormatReader works on a file of its
// own instead.
void OvkEPathSource::ReadPreviewFile(OvkZObjRef* holder, const char* path, int32_t flags)
{
    if (holder == nullptr)
        return;
    holder->Release();
    if (OpenPath(path, -2) != kOvkOk)
        return;
    GetPreview(holder, flags);
    (void)ClosePath();
}

void OvkEPathSource::GetPreview(OvkZObjRef* holder, int32_t)
{
    if (holder != nullptr)
        holder->Release();
}

OvkZResult OvkEPathSource::OpenStorage(OvkZStorage*, int32_t)
{
    return kOvkFailed;
}

OvkZResult OvkEPathSource::CloseStorage()
{
    return kOvkFailed;
}

OvkZResult OvkEPathSource::AdoptStorage(OvkZStorage* storage, const char*, int32_t)
{
    // The storage belongs to this call from the moment it is handed over, even when the call
    // fails, so the refusal must delete it. A caller must not touch the pointer afterwards.
    delete storage;
    return kOvkFailed;
}

// ---------------------------------------------------------------- OvkEFormatReader

OvkEFormatReader::~OvkEFormatReader()
{
    // A derived reader's format state is gone by now; what is left is the
    // stream this reader opened itself.
    DropOwnStreams();
}

// Two ownership patterns end here. OpenPath keeps the file in m_ownFile and an optional cache over
// it in m_ownStream; AdoptStorage puts the adopted storage in m_ownStream and leaves m_ownFile
// null. Both pointers are nulled, so a second call does nothing. A storage passed straight to
// OpenStorage is in neither and stays the caller's.
void OvkEFormatReader::DropOwnStreams()
{
    delete m_ownStream;  // first: a cache reads from the file below it
    m_ownStream = nullptr;
    if (m_ownFile != nullptr) {
        (void)m_ownFile->Close();
        delete m_ownFile;
        m_ownFile = nullptr;
    }
}

void OvkEFormatReader::SetReadCache(int32_t blockSize, int32_t blockCount)
{
    // Both values are kept or both become 0: a block size of 4096 with a count of 0 stores 0 and
    // 0, which OpenPath reads as no cache. The setting is looked at when a path is opened, so a
    // stream already open keeps what it has.
    const bool on = blockSize > 0 && blockCount > 0;
    m_cacheBlockSize = on ? blockSize : 0;
    m_cacheBlocks = on ? blockCount : 0;
}

// Takes ownership of the storage whatever the result: it is deleted here on a refusal, by
// DropOwnStreams when the header can't be read, and otherwise when the reader closes. The path is
// not opened; it is only noted in the settings.
OvkZResult OvkEFormatReader::AdoptStorage(OvkZStorage* storage, const char* path, int32_t format)
{
    (void)ClosePath();
    if (storage == nullptr)
        return kOvkFailed;
    if (m_open != 0) {  // the old format refused to close
        delete storage;
        return kOvkFailed;
    }
    if (path != nullptr && m_settings != nullptr)
        (void)m_settings->SetSourcePath(path);
    // Stored before the open, so that the failure path below can delete it through DropOwnStreams.
    m_ownStream = storage;
    const OvkZResult status = OpenStorage(storage, format);
    if (status != kOvkOk)
        DropOwnStreams();
    return status;
}

// Closing has to happen while the derived reader is still whole, because CloseStorage calls its
// CloseFormat. From the base destructor that virtual call would no longer reach the derived class.
bool OvkEFormatReader::Dispose()
{
    (void)ClosePath();
    return OvkEPathSource::Dispose();
}

OvkZResult OvkEFormatReader::BeginRows(const OvkZRect* rect, OvkZProgress* progress)
{
    if (m_open == 0)
        return kOvkFailed;
    OvkZRect bounds;
    GetBounds(&bounds);
    m_readRect = bounds;
    if (rect != nullptr) {
        // The window is cut to the picture. With bounds of rows 0 to 100 and a rect of rows 50 to
        // 200, rows 50 to 99 are read and the progress counts 50 steps.
        m_readRect = bounds & *rect;
    }
    m_currentRow = m_readRect.top;
    BeginProgress(progress, m_readRect.bottom - m_readRect.top);
    return kOvkOk;
}

// Gives the next row of the window set by BeginRows. The position advances only after a row was
// delivered, so after a cancel (1) or a failed ReadRow the next call asks for the same row again.
OvkZResult OvkEFormatReader::NextRow(void* row)
{
    if (m_open == 0)
        return kOvkFailed;
    OvkZRect bounds;
    GetBounds(&bounds);
    const int32_t width = m_readRect.right - m_readRect.left;
    if (m_currentRow < bounds.top || m_currentRow >= m_readRect.bottom || m_readRect.IsEmpty()) {
        // A call past the window still clears the caller's row, so that it doesn't hold stale
        // pixels, but reports failure.
        if (row != nullptr && width > 0)
            (void)ClearPixels(row, m_format, width);
        return kOvkFailed;
    }
    // Progress counts from the top of the window, not of the picture: with a top of 50, row 53
    // reports step 3.
    if (StepProgress(m_currentRow - m_readRect.top) != kOvkOk)
        return 1;
    if (row == nullptr)
        return kOvkFailed;
    if (m_currentRow < bounds.bottom) {
        const OvkZResult status = ReadRow(m_storage, row, m_format, bounds, m_readRect, m_black, m_white, m_currentRow);
        if (status != kOvkOk)
            return status;
    } else {
        (void)ClearPixels(row, m_format, width);
    }
    ++m_currentRow;
    return kOvkOk;
}

OvkZResult OvkEFormatReader::EndRows()
{
    if (m_open == 0)
        return kOvkFailed;
    m_readRect = OvkZRect();
    return EndProgress();
}

OvkZResult OvkEFormatReader::SetScaleFactor(int32_t factor)
{
    // The factor can't change under an open picture, so it stays the same from the header to the
    // last row.
    if (m_open != 0)
        return kOvkFailed;
    return OvkEPathSource::SetScaleFactor(factor);
}

OvkZResult OvkEFormatReader::OpenPath(const char* path, int32_t format)
{
    (void)ClosePath();
    if (path == nullptr)
        return kOvkFailed;
    // Set before OpenStorage, which clones these settings and hands the clone to ReadHeader.
    if (m_settings != nullptr)
        (void)m_settings->SetSourcePath(path);
    OvkZStorageFile* file = OvkZStorageFile::OpenPath(path);
    if (file == nullptr)
        return kOvkFailed;
    const OvkZResult opened = file->Open(kOvkFileRead);
    if (opened != kOvkOk) {
        delete file;
        return opened;
    }
    // From here DropOwnStreams is responsible for the file; until this point each failure has to
    // delete it by hand.
    m_ownFile = file;
    OvkZStorage* stream = file;
    if (m_cacheBlocks > 0) {
        m_ownStream = new (std::nothrow) OvkZStorageCacheBlock(file, m_cacheBlockSize, m_cacheBlocks);
        if (m_ownStream != nullptr)
            stream = m_ownStream;  // without memory for it the file is read directly
    }
    const OvkZResult status = OpenStorage(stream, format);
    if (status != kOvkOk)
        DropOwnStreams();
    return status;
}

OvkZResult OvkEFormatReader::ClosePath()
{
    const OvkZResult status = CloseStorage();
    // A format that refuses to close is still reading from the stream, so the stream may go only
    // once m_open is 0. When nothing was open, CloseStorage reports failure, yet leftover streams
    // are still dropped.
    if (m_open == 0)
        DropOwnStreams();
    return static_cast<OvkZResult>(static_cast<int16_t>(status));
}

// Opens on a storage it does not own, which must outlive the open state. The header is read into
// locals and a clone of the settings, and this class's members are set only after ReadHeader
// succeeded, so a failed open leaves m_open at 0.
OvkZResult OvkEFormatReader::OpenStorage(OvkZStorage* storage, int32_t format)
{
    if (m_open != 0 || storage == nullptr)
        return kOvkFailed;
    std::unique_ptr<OvkEImageSettings> clone(m_settings != nullptr ? m_settings->Clone()
                                                                   : new (std::nothrow) OvkEImageSettings);
    if (clone == nullptr)
        return kOvkFailed;
    int32_t pixelFormat = -1;
    OvkZRect bounds;
    OvkELevels black, white;
    const OvkZResult status = ReadHeader(storage, format, &pixelFormat, &bounds, &black, &white, clone.get());
    if (status != kOvkOk)
        return status;
    (void)clone->ReadMetadata();
    (void)OvkEImageServer::SetSettings(clone.get());
    m_format = pixelFormat;
    m_bounds = bounds;
    m_black = black;
    m_white = white;
    m_storage = storage;
    m_open = 1;
    return kOvkOk;
}

OvkZResult OvkEFormatReader::CloseStorage()
{
    if (m_open == 0)
        return kOvkFailed;
    // If the format refuses, everything stays as it was, with m_open still 1; ClosePath and
    // AdoptStorage rely on that to tell a refusal from a finished close.
    const OvkZResult status = CloseFormat();
    if (status != kOvkOk)
        return status;
    (void)OvkEImageServer::SetSettings(nullptr);
    m_bounds = OvkZRect();
    m_readRect = OvkZRect();
    m_black = OvkELevels();
    m_white = OvkELevels();
    m_storage = nullptr;
    m_format = -1;
    m_open = 0;
    return kOvkOk;
}

// Searches a file opened just for this call, so a picture this reader has open is left alone.
void OvkEFormatReader::ReadPreviewFile(OvkZObjRef* holder, const char* path, int32_t flags)
{
    if (holder == nullptr)
        return;
    holder->Release();
    if (path == nullptr)
        return;
    std::unique_ptr<OvkZStorageFile> file(OvkZStorageFile::OpenPath(path));
    if (file == nullptr || file->Open(kOvkFileRead) != kOvkOk)
        return;
    OvkZObjRef found;
    GetPreviewFromStorage(&found, file.get(), flags);
    if (!found.IsEmpty()) {
        // A picture decoded from memory is an engine image already; a
        // reader over the stream is built into one before the stream goes.
        if (found.GetAs<OvkEImageServer>()->GetTypeId() == kOvkETypeImageServerTccb)
            *holder = found;
        else
            (void)OvkEReaderBuildImage(holder, found.GetAs<OvkEImageServer>());
    }
    found.Release();  // a reader over the stream goes before the stream
    (void)file->Close();
}

void OvkEFormatReader::GetPreviewFromStorage(OvkZObjRef* holder, OvkZStorage* storage, int32_t flags)
{
    if (holder == nullptr)
        return;
    holder->Release();
    if (storage == nullptr)
        return;
    std::unique_ptr<OvkZTiffExif> clone(OvkENewMetadata(m_metadata));
    // Thumbnail reading must be switched on before Read, since ExtractPreview takes the thumbnail
    // bytes from the metadata object.
    if (clone == nullptr || clone->SetReadThumbnail(1) != kOvkOk || clone->Read(storage) != kOvkOk)
        return;
    ExtractPreview(holder, storage, clone.get(), flags);
}

// The preview may be a reader on m_storage itself, so the holder must let it go before this
// picture's stream is closed.
void OvkEFormatReader::GetPreview(OvkZObjRef* holder, int32_t flags)
{
    if (holder == nullptr)
        return;
    holder->Release();
    if (m_open == 0 || m_storage == nullptr || m_settings == nullptr)
        return;
    ExtractPreview(holder, m_storage, m_settings->GetMetadata(), flags);
}

// The first picture that can be had wins, and those held in memory come before those left in the
// file. With the Exif and large flags both set on a Minolta file, the order is JPEG thumbnail, RGB
// thumbnail, screen nail, then directory 1. A decode that fails leaves the holder empty, so the
// search can simply go on.
void OvkEFormatReader::ExtractPreview(OvkZObjRef* holder, OvkZStorage* storage, OvkZTiffExif* metadata, int32_t flags)
{
    if (holder == nullptr)
        return;
    holder->Release();
    if (storage == nullptr || metadata == nullptr)
        return;
    const int32_t orientation = OvkZTiffExif::CheckOrientation(metadata->GetOrientation(0), 1);
    const int kind = metadata->GetKind();

    // Pictures held in memory: decoded into an engine image.
    OvkZTypedBuffer<uint8_t> bytes;
    if ((flags & kOvkEPreviewExifThumbnail) != 0) {
        if (metadata->HasJpegThumbnail() && metadata->GetThumbnail(&bytes) == kOvkOk &&
            OvkEDecodeJpegImage(holder, bytes.GetData(), bytes.GetCount(), orientation) == kOvkOk)
            return;
        int w = 0, h = 0;
        if (metadata->HasRgbThumbnail() && metadata->GetRgbThumbnail(&bytes, &w, &h) == kOvkOk &&
            OvkERgbImage(holder, bytes, w, h, orientation) == kOvkOk)
            return;
    }
    // The kind test is what makes the static_cast to the maker's class valid; the two must stay
    // together, here and in the branches below.
    if ((flags & kOvkEPreviewMakerThumbnail) != 0 && kind == OvkZTiffExifWithMakerNote::kKindTalvorn) {
        const OvkZTiffExifTalvorn* maker = static_cast<const OvkZTiffExifTalvorn*>(metadata);
        if (maker->GetThumbnailFile(&bytes) == kOvkOk &&
            OvkEDecodeJpegImage(holder, bytes.GetData(), bytes.GetCount(), orientation) == kOvkOk)
            return;
    }
    if ((flags & kOvkEPreviewLarge) != 0 && kind == OvkZTiffExifWithMakerNote::kKindMinolta) {
        // The screen nail's offset and length are checked against the
        // stream by the metadata class before anything is read.
        const OvkZTiffExifMinolta* maker = static_cast<const OvkZTiffExifMinolta*>(metadata);
        if (maker->ReadJpegScreenNail(&bytes, storage) == kOvkOk &&
            OvkEDecodeJpegImage(holder, bytes.GetData(), bytes.GetCount(), orientation) == kOvkOk)
            return;
    }

    // Pictures left in the file: a reader opened on the stream.
    OvkEImageServer* reader = nullptr;
    int header = 0;
    if ((flags & kOvkEPreviewExifThumbnail) != 0) {
        // Directories count from 0, so 1 is the second one, where Exif keeps its thumbnail, and 2
        // further down is the third.
        if (const OvkZTiffExifIFD* ifd1 = metadata->GetIfdPointer(&header, 1))
            reader = OpenTiffDirectory(storage, orientation, ifd1, static_cast<uint32_t>(header),
                                       metadata->GetByteOrder() == 1 ? 1 : 0);
    }
    if (reader == nullptr && (flags & kOvkEPreviewLarge) != 0) {
        if (kind == OvkZTiffExifWithMakerNote::kKindPentax) {
            const OvkZTiffExifPentax* maker = static_cast<const OvkZTiffExifPentax*>(metadata);
            const int offset = maker->GetEmbeddingImageOffset();
            // A negative offset means there is no picture to open. The sum is made in 64 bits so
            // that it can't overflow: base 1000 and offset 500 give 1500, and OpenJpegAtOffset
            // then checks that the stream holds two bytes there.
            if (offset >= 0)
                reader = OpenJpegAtOffset(storage, orientation,
                                          static_cast<int64_t>(maker->GetMakerNoteBasePosition()) + offset);
        } else if (kind == OvkZTiffExifWithMakerNote::kKindNikon) {
            const OvkZTiffExifNikon* maker = static_cast<const OvkZTiffExifNikon*>(metadata);
            int base = 0;
            if (const OvkZTiffExifIFD* preview = maker->GetSubImageIfd(&base, 0))
                if (base >= 0)
                    reader = OpenTiffDirectory(storage, orientation, preview, static_cast<uint32_t>(base),
                                               metadata->GetByteOrder() == 1 ? 1 : 0);
        }
    }
    if (reader == nullptr && (flags & kOvkEPreviewThirdIfd) != 0) {
        if (const OvkZTiffExifIFD* ifd2 = metadata->GetIfdPointer(&header, 2))
            reader = OpenTiffDirectory(storage, orientation, ifd2, static_cast<uint32_t>(header),
                                       metadata->GetByteOrder() == 1 ? 1 : 0);
    }
    if (reader != nullptr)
        holder->AddRef(reader);
}

// ---------------------------------------------------------------- OvkESourceReader

OvkZResult OvkESourceReader::SetSettings(const OvkEImageSettings*)
{
    // Settings come from the opened file. OpenPath gets past this refusal by naming
    // OvkEImageServer::SetSettings, and past the one in SetBuffer by naming
    // OvkEImageServerTccb::SetBuffer.
    return kOvkFailed;
}

OvkZResult OvkESourceReader::SetBuffer(OvkZTccb*, const OvkZRect*, const OvkELevels*, const OvkELevels*)
{
    return kOvkFailed;
}

// Loads the whole picture at once: settings and metadata first, through a file opened and closed
// here, then LoadBuffer decodes from the path and the buffer becomes the image's content.
OvkZResult OvkESourceReader::OpenPath(const char* path, int32_t format)
{
    if (path == nullptr || (format != 32 && format != -2))
        return kOvkFailed;
    std::unique_ptr<OvkEImageSettings> clone(m_settings != nullptr ? m_settings->Clone()
                                                                   : new (std::nothrow) OvkEImageSettings);
    if (clone == nullptr)
        return kOvkFailed;
    clone->SetFormatRequest(-2);
    std::unique_ptr<OvkZStorageFile> file(OvkZStorageFile::OpenPath(path));
    // Metadata is optional: if the file can't be opened or read here, the clone goes on without
    // it, and LoadBuffer decides whether the open succeeds.
    if (file != nullptr && file->Open(kOvkFileRead) == kOvkOk) {
        std::unique_ptr<OvkZTiffExif> metadata(OvkENewMetadata(m_metadata));
        if (metadata != nullptr && metadata->Read(file.get()) == kOvkOk)
            (void)clone->SetMetadata(metadata.get());
        (void)file->Close();
    }
    (void)clone->ReadMetadata();
    (void)OvkEImageServer::SetSettings(clone.get());
    clone.reset();
    OvkZTccb* buffer = LoadBuffer(path);
    if (buffer == nullptr)
        return kOvkFailed;
    const OvkZResult status = OvkEImageServerTccb::SetBuffer(buffer, nullptr, nullptr, nullptr);
    // This call's own hold on the buffer is given up whether or not SetBuffer took it, as
    // OvkERgbImage does too.
    OvkEFreeBuffer(buffer);
    return status;
}
