// Camera raw readers: rows from the raw developer, which works sequentially
// from the top of the region it develops and keeps no rows. A run is
// restarted only when it must be (a row before the current one, a request
// outside the developed region) and, for PEF and TRF, to save work on
// clearly smaller requests.
#include "OvkERawReader.h"

#include "OvkEImageSettings.h"
#include "OvkZColorTransform.h"
#include "OvkZStorage.h"
#include "OvkZTiffExif.h"
#include "OvkZTiffExifMakerNote.h"
#include "ReaderShared.h"

#include <string.h>

#include <new>

namespace {
namespace ovke_raw_reader {

// A request narrower or shorter than the developed region by more than this
// many pixels makes the PEF and TRF readers develop only the request.
const int32_t kRestartMargin = 128;

const uint16_t kTagVisibleWidth = 4142;
const uint16_t kTagVisibleHeight = 4143;

// The reader's metadata class becomes the server's metadata object.
template <class Metadata> void UseMetadata(OvkERawReader* reader)
{
    Metadata temporary;
    (void)reader->SetMetadata(&temporary);
}

// Right and bottom edges are exclusive, so callers test a rectangle's far corner with right - 1
// and bottom - 1.
bool Holds(const OvkZRect& r, int32_t x, int32_t y)
{
    return r.Contains(x, y);
}

}  // namespace ovke_raw_reader
}  // namespace

// ---------------------------------------------------------------- OvkERawReader

OvkERawReader::~OvkERawReader()
{
    if (m_developing != 0)
        (void)m_developer.Close();
}

// The crop wins when it has an area; otherwise the full bounds found by ReadHeader are given.
void OvkERawReader::GetBounds(OvkZRect* out)
{
    *out = m_crop.right > m_crop.left && m_crop.bottom > m_crop.top ? m_crop : m_bounds;
}

// Null or an empty rectangle removes the crop. The rectangle is not compared with the picture
// here; ApplyFileCrop does that before it calls this.
OvkZResult OvkERawReader::SetCrop(const OvkZRect* rect)
{
    if (rect == nullptr || rect->IsEmpty())
        m_crop = OvkZRect();
    else
        m_crop = *rect;
    return kOvkOk;
}

void OvkERawReader::GetDevelopParams(OvkRawDevelopParams* out) const
{
    if (out != nullptr)
        *out = m_params;
}

// Null restores the defaults. The parameters are handed over when StartRun calls the developer, so
// a change does not touch a run already under way.
void OvkERawReader::SetDevelopParams(const OvkRawDevelopParams* params)
{
    if (params != nullptr)
        m_params = *params;
    else
        m_params = OvkRawDevelopParams();
}

// Starts developing from the beginning of the raw data, for the request if one is given and the
// developer takes it, otherwise for the whole picture. On success m_developed holds the region and
// m_developedRow the next row the developer will deliver; ReadRow relies on both.
OvkZResult OvkERawReader::StartRun(OvkZStorage* storage, const OvkZRect* request)
{
    if (m_developing != 0 && m_developer.Close() == kOvkOk)
        m_developing = 0;
    // Every run begins at the position ReadHeader stored, because metadata reading and earlier
    // runs leave the storage elsewhere. ReadHeader must therefore have come first.
    const OvkZResult moved = storage->Seek(m_rawPosition, kOvkSeekStart);
    if (moved != kOvkOk)
        return moved;
    int width = 0, height = 0, left = 0, top = 0, colorSpace = -1;
    // Counted once per call, even when a refused request falls back to the whole picture.
    ++m_runs;
    if (request != nullptr) {
        const int32_t crop[4] = {request->left, request->top, request->right, request->bottom};
        if (m_developer.Develop(storage, false, &m_params, m_kindCode, &width, &height, &colorSpace, false, false,
                                nullptr, nullptr, crop, &left, &top) == kOvkOk) {
            // The developer reports where its region really starts, and that is recorded instead
            // of the request. Left 100, top 50, width 640 and height 480 give the region 100, 50,
            // 740, 530, with row 50 next.
            m_developed.Set(left, top, left + width, top + height);
            m_developedRow = top;
            m_developing = 1;
            return kOvkOk;
        }
        // The developer could not take the request: the whole picture.
        if (storage->Seek(m_rawPosition, kOvkSeekStart) != kOvkOk)
            return kOvkFailed;
    }
    // No crop is passed, so the region starts at 0, 0.
    const OvkZResult status = m_developer.Develop(storage, false, &m_params, m_kindCode, &width, &height, &colorSpace,
                                                  false, false, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (status != kOvkOk)
        return status;
    // A run that succeeds without any pixels is closed at once and treated as a failure.
    if (width < 1 || height < 1) {
        (void)m_developer.Close();
        return kOvkFailed;
    }
    m_developed.Set(0, 0, width, height);
    m_developedRow = 0;
    m_developing = 1;
    return kOvkOk;
}

OvkZResult OvkERawReader::ReadHeader(OvkZStorage* storage, int32_t format, int32_t* formatOut, OvkZRect* bounds,
                                     OvkELevels* black, OvkELevels* white, OvkEImageSettings* settings)
{
    // Settings are required here, as the gains, colour space and metadata are all stored in them.
    if (storage == nullptr || settings == nullptr)
        return kOvkFailed;
    // The format -2 leaves the choice to the reader, which takes 32. With 64 each channel has 16
    // bits, so the white level rises from 255 to 65535.
    if (format == -2)
        format = 32;
    if (format != 32 && format != 64)
        return kOvkFailed;
    *black = OvkELevels::All(0);
    *white = OvkELevels::All(format == 32 ? 255 : 65535);
    m_kindCode = GetDeveloperKind();
    if (m_kindCode < 0)
        return kOvkFailed;
    // Remembered before the metadata is read, since that moves the storage and StartRun has to
    // return to this place.
    m_rawPosition = storage->GetPosition();
    if (m_rawPosition < 0)
        return kOvkFailed;

    std::unique_ptr<OvkZTiffExif> metadata(OvkENewMetadata(m_metadata));
    if (metadata == nullptr)
        return kOvkFailed;
    // When metadata is read first, its failure ends the open before any developing is done.
    if (ReadsMetadataFirst()) {
        (void)metadata->SetReadThumbnail(1);
        const OvkZResult read = metadata->Read(storage);
        if (read != kOvkOk)
            return read;
    }
    const OvkZResult taken = settings->SetMetadata(metadata.get());
    if (taken != kOvkOk)
        return taken;

    // Developing the whole picture yields the bounds and the gains used below. The run stays open
    // at row 0, so reading near full size from the top can carry on without a restart.
    const OvkZResult status = StartRun(storage, nullptr);
    if (status != kOvkOk)
        return status;
    *bounds = m_developed;
    *formatOut = format;

    settings->SetFactors(m_developer.GetGainRed(), m_developer.GetGainBlue());
    settings->SetFactor(m_developer.GetGainOverall());
    // Further changes go to the object the settings hold, since the local one is destroyed on
    // return.
    OvkZTiffExif* held = settings->GetMetadata();
    const int32_t space = m_developer.GetColorSpace();
    // Colour spaces 0 to 2 get a matching ICC profile; for any other value the settings take -1
    // and no profile is attached.
    if (space >= 0 && space <= 2) {
        settings->SetColorSpace(space);
        if (held != nullptr)
            (void)held->SetIccProfile(OvkEGetIccProfile(space));
    } else {
        settings->SetColorSpace(-1);
    }
    if (held != nullptr) {
        OvkZColorTransform record;
        record = m_developer.GetColorTransform();
        // Ties the transform to the output depth: 255 for format 32, 65535 for format 64.
        record.SetMaxValue(white->c[0]);
        (void)held->SetColorTransform(&record);
    }
    OvkZZoomTransform placement;
    // A reduction of zero or less means full size, so the scale is 1. ApplyFileCrop later uses
    // this placement to convert crops.
    if (m_params.reduction > 0)
        (void)placement.SetScale(m_params.reduction, 0, 0);
    else
        (void)placement.SetScale(1.0, 0, 0);
    SetPlacement(placement);
    return kOvkOk;
}

OvkZResult OvkERawReader::ReadRow(OvkZStorage* storage, void* row, int32_t format, const OvkZRect& bounds,
                                  const OvkZRect& readRect, const OvkELevels&, const OvkELevels&, int32_t rowIndex)
{
    using namespace ovke_raw_reader;
    if (storage == nullptr || row == nullptr || readRect.left < bounds.left || readRect.right - readRect.left <= 0)
        return kOvkFailed;
    // Rows come only downwards. With row 200 next, a request for row 150 needs a new run, while
    // row 200 or 230 can be reached by the present one.
    const bool restart = m_developing == 0 || rowIndex < m_developedRow || rowIndex >= m_developed.bottom ||
                         !Holds(m_developed, readRect.left, readRect.top);
    bool narrow = false;
    if (!restart) {
        // Even a run that could go on is replaced when the request reaches past the region's right
        // or bottom edge, or, if QueryMark answers no, when the region is much larger than the
        // request. A region 3000 wide restarts for a request of 2800 (200 over) but not for one of
        // 2872 (exactly 128 over).
        narrow = !Holds(m_developed, readRect.right - 1, readRect.bottom - 1) ||
                 (!QueryMark() && (m_developed.Width() - readRect.Width() > kRestartMargin ||
                                   m_developed.Height() - readRect.Height() > kRestartMargin));
    }
    if (restart || narrow) {
        // The whole read rectangle is passed, not just this row, so that the new run can serve the
        // rows that follow.
        const OvkZResult status = StartRun(storage, &readRect);
        if (status != kOvkOk)
            return status;
    }
    // The row is copied only from inside the developed row: a developer
    // that answered another region cannot serve this read.
    if (!Holds(m_developed, readRect.left, rowIndex) || readRect.right > m_developed.right || rowIndex < m_developedRow)
        return kOvkFailed;
    // Bytes per pixel: four channels of one byte for format 32, of two bytes for format 64.
    const int32_t pixelSize = format == 32 ? 4 : format == 64 ? 8 : 0;
    if (pixelSize == 0)
        return kOvkFailed;
    const void* line = nullptr;
    // Rows above the wanted one are developed and dropped. With row 10 next and row 12 wanted,
    // three rows are fetched, the last is kept and m_developedRow becomes 13; asking for row 12
    // again then restarts the run.
    while (m_developedRow <= rowIndex) {
        line = format == 32 ? static_cast<const void*>(m_developer.NextRow())
                            : static_cast<const void*>(m_developer.NextRow16());
        if (line == nullptr) {
            // A run the progress stopped is started again by the next read.
            if (m_developer.IsStopped() && m_developer.Close() == kOvkOk)
                m_developing = 0;
            return kOvkFailed;
        }
        ++m_developedRow;
    }
    // The developed line starts at the region's left edge, not the picture's. With readRect.left
    // 120, region left 100 and format 64, the copy starts 20 * 8 = 160 bytes in.
    const size_t from = static_cast<size_t>(readRect.left - m_developed.left) * pixelSize;
    memcpy(row, static_cast<const uint8_t*>(line) + from, static_cast<size_t>(readRect.Width()) * pixelSize);
    return kOvkOk;
}

OvkZResult OvkERawReader::BeginRows(const OvkZRect* rect, OvkZProgress* progress)
{
    const OvkZResult status = OvkEFormatReader::BeginRows(rect, progress);
    // The developer gets the progress only if the base class accepted the start; otherwise any
    // earlier pointer is cleared. EndRows and CloseFormat clear it too, so the developer does not
    // keep it beyond the read.
    m_developer.SetProgress(status == kOvkOk ? progress : nullptr);
    return status;
}

OvkZResult OvkERawReader::EndRows()
{
    m_developer.SetProgress(nullptr);
    return OvkEFormatReader::EndRows();
}

OvkZResult OvkERawReader::CloseFormat()
{
    m_developer.SetProgress(nullptr);
    if (m_developing == 0)
        return kOvkOk;
    // If closing fails, m_developing stays set, so a later CloseFormat or the destructor tries
    // again.
    const OvkZResult status = m_developer.Close();
    if (status == kOvkOk)
        m_developing = 0;
    return status;
}

// Takes a crop in full-size pixels, as the camera recorded it. It needs the placement and bounds
// that OvkERawReader::ReadHeader sets, so derived readers call it after that.
void OvkERawReader::ApplyFileCrop(OvkZRect crop, const OvkZRect& bounds)
{
    if (m_params.reduction > 1) {
        OvkZZoomTransform placement;
        GetPlacement(&placement);
        // With a reduction above 1 the bounds are those of the smaller picture, so the crop is
        // converted to the same scale before the comparison.
        crop = placement.UnmapRect(crop);
    }
    // A crop that is empty or sticks out of the picture is ignored as a whole, not trimmed;
    // GetBounds then keeps giving what it gave before.
    if (!crop.IsEmpty() && bounds.Contains(crop.left, crop.top) && bounds.Contains(crop.right - 1, crop.bottom - 1))
        (void)SetCrop(&crop);
}

void OvkERawReader::ExtractPreview(OvkZObjRef* holder, OvkZStorage* storage, OvkZTiffExif* metadata, int32_t flags)
{
    // The base class goes first. The camera-specific sources below are tried only if it left the
    // holder empty.
    OvkEFormatReader::ExtractPreview(holder, storage, metadata, flags);
    if (holder == nullptr || !holder->IsEmpty() || storage == nullptr || metadata == nullptr)
        return;
    const int32_t orientation = OvkZTiffExif::CheckOrientation(metadata->GetOrientation(0), 1);
    OvkEImageServer* reader = nullptr;
    const int kind = metadata->GetKind();
    if (kind == OvkZTiffExifWithMakerNote::kKindCanon) {
        const OvkZTiffExifCanon* canon = static_cast<const OvkZTiffExifCanon*>(metadata);
        // Stays -1 when neither flag is set, so nothing is opened. If both flags are set, the
        // thumbnail wins over the larger screennail.
        int offset = -1;
        if ((flags & kOvkEPreviewThumbnailRequest) != 0)
            offset = canon->GetThumbnailOffset();
        else if ((flags & kOvkEPreviewLarge) != 0)
            offset = canon->GetScreennailOffset();
        if (offset >= 0)
            reader = OpenJpegAtOffset(storage, orientation, offset);
    } else if (kind == OvkZTiffExifWithMakerNote::kKindFuji) {
        const OvkZTiffExifFuji* fuji = static_cast<const OvkZTiffExifFuji*>(metadata);
        const int offset = fuji->GetJpegImageOffset();
        // The Fuji image is offered for large previews only; a thumbnail request alone leaves the
        // holder empty.
        if ((flags & kOvkEPreviewLarge) != 0 && offset >= 0)
            reader = OpenJpegAtOffset(storage, orientation, offset);
    } else if (GetTypeId() == kOvkETypeNefReader && (flags & kOvkEPreviewThumbnailRequest) != 0) {
        // This branch depends on the reader's own type, not on the metadata kind. It opens the
        // file's first directory as a TIFF picture and passes on the byte order, which the
        // directory's values depend on.
        int header = 0;
        if (const OvkZTiffExifIFD* ifd0 = metadata->GetIfdPointer(&header, 0))
            reader = OpenTiffDirectory(storage, orientation, ifd0, static_cast<uint32_t>(header),
                                       metadata->GetByteOrder() == 1 ? 1 : 0);
    }
    if (reader != nullptr)
        holder->AddRef(reader);
}

// ---------------------------------------------------------------- the raw kinds

OvkETrfReader::OvkETrfReader()
{
    // Selects the metadata class whose kind ReadHeader checks before it reads the visible size.
    ovke_raw_reader::UseMetadata<OvkZTiffExifTalvorn>(this);
}

// The new reader starts with default state: crop and develop parameters are not carried over. Null
// is returned when memory runs out.
OvkEPathSource* OvkETrfReader::NewInstance() const
{
    return new (std::nothrow) OvkETrfReader;
}

OvkZResult OvkETrfReader::ReadHeader(OvkZStorage* storage, int32_t format, int32_t* formatOut, OvkZRect* bounds,
                                     OvkELevels* black, OvkELevels* white, OvkEImageSettings* settings)
{
    using namespace ovke_raw_reader;
    // Must come first: it fills the settings with the metadata read below, and sets the bounds and
    // placement that ApplyFileCrop needs.
    const OvkZResult status = OvkERawReader::ReadHeader(storage, format, formatOut, bounds, black, white, settings);
    if (status != kOvkOk)
        return status;
    const OvkZTiffExif* metadata = settings->GetMetadata();
    // The kind is checked before the cast, because the settings hand the metadata out as its base
    // class.
    if (metadata != nullptr && metadata->GetKind() == OvkZTiffExifWithMakerNote::kKindTalvorn) {
        const OvkZTiffExifTalvorn* maker = static_cast<const OvkZTiffExifTalvorn*>(metadata);
        int vw = 0, vh = 0;
        const int w = metadata->GetImageWidth(0), h = metadata->GetImageLength(0);
        if (maker->GetMakerNoteInteger(&vw, 0, kTagVisibleWidth) == kOvkOk &&
            maker->GetMakerNoteInteger(&vh, 0, kTagVisibleHeight) == kOvkOk && vw >= 1 && vh >= 1 && w > 0 && h > 0) {
            // The maker note gives only a size, so the visible area is taken as centred. An image
            // width of 4000 with a visible width of 3900 gives left 50 and right 3950.
            const int left = (w - vw) / 2, top = (h - vh) / 2;
            ApplyFileCrop(OvkZRect(left, top, left + vw, top + vh), *bounds);
        }
    }
    return status;
}

OvkZResult OvkETrfReader::OpenStorage(OvkZStorage* storage, int32_t format)
{
    const OvkZResult status = OvkERawReader::OpenStorage(storage, format);
    // Tone curves of the caller's own replace the camera's shading.
    if (status == kOvkOk && m_params.curveMode >= 10000 && m_settings != nullptr) {
        m_settings->SetShadingCurves(nullptr, nullptr, nullptr);
        m_settings->SetFlag1(1);
    }
    return status;
}

OvkEPefReader::OvkEPefReader()
{
    ovke_raw_reader::UseMetadata<OvkZTiffExifPentax>(this);
}

OvkEPathSource* OvkEPefReader::NewInstance() const
{
    return new (std::nothrow) OvkEPefReader;
}

OvkZResult OvkEPefReader::ReadHeader(OvkZStorage* storage, int32_t format, int32_t* formatOut, OvkZRect* bounds,
                                     OvkELevels* black, OvkELevels* white, OvkEImageSettings* settings)
{
    const OvkZResult status = OvkERawReader::ReadHeader(storage, format, formatOut, bounds, black, white, settings);
    if (status != kOvkOk)
        return status;
    const OvkZTiffExif* metadata = settings->GetMetadata();
    if (metadata != nullptr && metadata->GetKind() == OvkZTiffExifWithMakerNote::kKindPentax) {
        const OvkZTiffExifPentax* maker = static_cast<const OvkZTiffExifPentax*>(metadata);
        int16_t x = 0, y = 0, w = 0, h = 0;
        if (maker->GetRawValidImageTopLeft(&x, &y) == kOvkOk && maker->GetRawValidImageXYSize(&w, &h) == kOvkOk) {
            // The getters return signed 16-bit values that are meant as unsigned: a side of 40000
            // arrives as -25536 and is turned back here. The sums are made in int, so they cannot
            // wrap at 65536.
            const uint16_t ux = static_cast<uint16_t>(x), uy = static_cast<uint16_t>(y);
            ApplyFileCrop(OvkZRect(ux, uy, ux + static_cast<uint16_t>(w), uy + static_cast<uint16_t>(h)), *bounds);
        }
    }
    return status;
}

OvkENefReader::OvkENefReader()
{
    // ExtractPreview recognises this reader by its type id rather than by this metadata class.
    ovke_raw_reader::UseMetadata<OvkZTiffExifNikon>(this);
}

OvkEPathSource* OvkENefReader::NewInstance() const
{
    return new (std::nothrow) OvkENefReader;
}

OvkEMrwReader::OvkEMrwReader()
{
    ovke_raw_reader::UseMetadata<OvkZTiffExifMinolta>(this);
}

OvkEPathSource* OvkEMrwReader::NewInstance() const
{
    return new (std::nothrow) OvkEMrwReader;
}

OvkERafReader::OvkERafReader()
{
    // This class also gives ExtractPreview the offset of the embedded JPEG.
    ovke_raw_reader::UseMetadata<OvkZTiffExifFuji>(this);
}

OvkEPathSource* OvkERafReader::NewInstance() const
{
    return new (std::nothrow) OvkERafReader;
}

OvkECrwReader::OvkECrwReader()
{
    // The thumbnail and screennail offsets used by ExtractPreview come from this class.
    ovke_raw_reader::UseMetadata<OvkZTiffExifCanon>(this);
}

OvkEPathSource* OvkECrwReader::NewInstance() const
{
    return new (std::nothrow) OvkECrwReader;
}

OvkEMefReader::OvkEMefReader()
{
    // ExtractPreview has no branch for this kind, so previews come from the base class alone.
    ovke_raw_reader::UseMetadata<OvkZTiffExifMamiya>(this);
}

OvkEPathSource* OvkEMefReader::NewInstance() const
{
    return new (std::nothrow) OvkEMefReader;
}
