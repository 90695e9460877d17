// The TIFF and JPEG output bases: which pixel kinds they write, and their
// own file writing with the directories and the Exif block built by the
// library's own metadata layer.
#include <memory>
#include <new>
#include <string.h>
#include <windows.h>

#include "OvkBHJpegTools.h"
#include "OvkBHJQuantTables.h"
#include "OvkEImageOutput.h"
#include "OvkEImageOutputShared.h"
#include "OvkEImageServer.h"
#include "OvkEImageSettings.h"
#include "OvkEServices.h"
#include "OvkZJpegAppSegments.h"
#include "OvkZStorage.h"
#include "OvkZTccb.h"
#include "OvkZTiffExifMakerNote.h"

namespace {
namespace ovke_image_output_formats {

enum : uint16_t { kTagMakerNote = 37500 };

// Replaces "as the settings say" by the settings' own format request. Without settings the kind
// stays unresolved, and the kind checks refuse it. Each check and the JPEG writing resolve it
// afresh from the image.
int32_t ResolveKind(OvkEImageServer* image, int32_t kind)
{
    if (kind == kOvkEKindAsSettings && image->GetSettings() != nullptr)
        return image->GetSettings()->GetFormatRequest();
    return kind;
}

// A new plain container with the settings' texts and the profile to embed.
OvkZTiffExif* NewMetadata(const OvkEImageOutput* output, OvkEImageServer* image, const OvkZTiffExif* source)
{
    // The source is used for choosing the profile only; none of its tags are copied over. The
    // caller owns the result, and null means there was no memory.
    OvkZTiffExif* made = new (std::nothrow) OvkZTiffExif;
    if (made == nullptr)
        return nullptr;
    if (image->GetSettings() != nullptr)
        (void)image->GetSettings()->WriteMetadata(made);
    (void)made->SetIccProfile(output->GetProfileToEmbed(source));
    return made;
}

bool IsAdobe(OvkEImageServer* image)
{
    // An image without settings counts as not Adobe.
    return image->GetSettings() != nullptr && image->GetSettings()->GetColorSpace() == 1;
}

// The thumbnail the mode asks for: bytes, size and form; -1 for a mode the
// base does not know or a missing thumbnail picture.
OvkZResult ThumbnailBytes(int32_t mode, bool jpegWriter, const OvkZTiffExif* metadata, OvkZTccb* thumbnail,
                          OvkZTypedBuffer<uint8_t>* bytes, int32_t* w, int32_t* h, uint8_t* isJpeg)
{
    *w = 0;
    *h = 0;
    *isJpeg = 1;
    // No thumbnail is a success with empty bytes and a size of 0 by 0.
    if (mode == 0)
        return kOvkOk;
    // Mode 1 insists on the metadata's own thumbnail. Mode 3 takes it only if the format can hold
    // it, which for a JPEG file means a JPEG thumbnail, and otherwise goes on to the rendered
    // picture.
    if (mode == 1 ||
        (mode == 3 && metadata != nullptr && (jpegWriter ? metadata->HasJpegThumbnail() : metadata->HasThumbnail()))) {
        // An own thumbnail that is missing or in the wrong form does not stop the writing: the
        // outputs are emptied and the file goes without one.
        if (OvkEOwnThumbnail(metadata, bytes, w, h, isJpeg) != kOvkOk || (jpegWriter && !*isJpeg)) {
            *w = 0;
            *h = 0;
            bytes->Free();
        }
        return kOvkOk;
    }
    if (mode == 3)
        mode = 2;
    if (mode != 2 && mode != 4 && mode != 6)
        return -1;
    if (thumbnail == nullptr)
        return -1;
    // A JPEG file gets plain RGB for mode 4 and JPEG for 2 and 6; a TIFF file gets plain RGB for 2
    // and 4 and JPEG for 6.
    const bool packed = jpegWriter ? mode == 4 : mode != 6;
    if (packed) {
        *isJpeg = 0;
        return OvkEPackRgb(thumbnail, bytes, w, h);
    }
    // The box goes in as the picture's size and is read again after coding, so the size reported
    // is the one the coder left there.
    const OvkZRect r = thumbnail->GetRect();
    OvkBHJSize box;
    box.width = r.Width();
    box.height = r.Height();
    const OvkZResult made = OvkEMakeJpegThumbnail(thumbnail, bytes, &box, 0);
    if (made != kOvkOk)
        return made;
    *w = box.width;
    *h = box.height;
    return kOvkOk;
}

}  // namespace ovke_image_output_formats
}  // namespace

// ---------------------------------------------------------------- TIFF

OvkZResult OvkEImageOutputTiff::CheckKind(OvkEImageServer* image, int32_t kind, int32_t* bits)
{
    if (image == nullptr)
        return -1;
    kind = ovke_image_output_formats::ResolveKind(image, kind);
    const int32_t format = image->GetPixelFormat();
    // Zero stands for "cannot be written". As-is gives 8 bits for format 32 and 16 for format 64;
    // 8-bit RGB needs format 32, while 16-bit RGB also takes format 32, whose rows are widened
    // later. Format 48 is refused for each kind.
    int32_t b = 0;
    if (kind == kOvkEKindAsImage)
        b = format == 32 ? 8 : format == 64 ? 16 : 0;
    else if (kind == kOvkEKindRgb8)
        b = format == 32 ? 8 : 0;
    else if (kind == kOvkEKindRgb16)
        b = format == 32 || format == 64 ? 16 : 0;
    if (b == 0)
        return -1;
    // Set on success only, and may be null for callers that just want the answer.
    if (bits != nullptr)
        *bits = b;
    return kOvkOk;
}

OvkZResult OvkEImageOutputTiff::CheckSize(OvkEImageServer* image, int32_t kind, const OvkZRect& rect, int32_t* bits)
{
    // Bits must not be null here, since the size test reads it. The header counts as zero at this
    // point; WriteFile tests again once its real length is known.
    if (CheckKind(image, kind, bits) != kOvkOk)
        return -1;
    // Strip offsets are 32-bit: a picture whose rows alone pass the limit is
    // refused before anything is written.
    return OvkETiffFits(0, rect.Width(), rect.Height(), *bits) ? kOvkOk : -1;
}

// Chooses the thumbnail and the metadata, has the directories built from them, writes these as the
// header and lets the rows follow directly. The checks come before the first write, so a refused
// picture or mode leaves the storage untouched.
OvkZResult OvkEImageOutputTiff::WriteFile(OvkZStorage* storage, OvkEImageServerTccb* image, const OvkZRect& rect,
                                          int32_t kind, int32_t exifMode, int32_t thumbnailMode, OvkZTccb* thumbnail,
                                          int32_t previewFlag, OvkZTccb* preview, const OvkZRect& previewRect)
{
    using namespace ovke_image_output_formats;
    int32_t b = 0;
    if (storage == nullptr || image == nullptr || CheckSize(image, kind, rect, &b) != kOvkOk)
        return -1;
    const int32_t w = rect.Width(), h = rect.Height();
    OvkELevels black, white;
    image->GetBlackLevels(&black);
    image->GetWhiteLevels(&white);
    // Format 32 pixels are stretched to the full 16-bit range as the rows are written, so the
    // levels put into the directory must describe that range and not the image's own.
    if (b == 16 && image->GetPixelFormat() != 64) {
        black = OvkELevels();
        white = OvkELevels::All(65535);
    }
    OvkZTiffExif* metadata = image->GetMetadata();
    OvkZTypedBuffer<uint8_t> thumbBytes;
    int32_t tw = 0, th = 0;
    uint8_t isJpeg = 1;
    // False selects the TIFF rules. It comes before the metadata is changed below, since an own
    // thumbnail is read from that same object.
    OvkZResult r = ThumbnailBytes(thumbnailMode, false, metadata, thumbnail, &thumbBytes, &tw, &th, &isJpeg);
    if (r != kOvkOk)
        return r;
    OvkEPrepareOutputMetadata(this, image, metadata);
    // The preview has a place only in Pentax metadata, and the test of the kind is what permits
    // the cast below. If it can't be coded within 40960 bytes, the file is written without it.
    if (metadata != nullptr && previewFlag == 2 && preview != nullptr &&
        metadata->GetKind() == OvkZTiffExifWithMakerNote::kKindPentax) {
        OvkZTypedBuffer<uint8_t> block;
        if (OvkEMakeJpegThumbnail(preview, &block, nullptr, 40960) == kOvkOk)
            (void)static_cast<OvkZTiffExifPentax*>(metadata)->SetEmbeddingImage(&block, previewRect.Width(),
                                                                                previewRect.Height(), &previewRect);
    }
    const uint8_t adobe = IsAdobe(image) ? 1 : 0;

    std::unique_ptr<OvkZTiffExif> fresh;
    OvkZTiffExif* source = metadata;
    uint8_t exif = 0;
    // Modes 0 and 2 start from a new container with the settings' texts and the profile; 1 and 3
    // use the picture's metadata and fall back to a new container without one. Modes 2 and 3 keep
    // the Exif directories, 0 and 1 do not.
    switch (exifMode) {
    case 0:
    case 2:
        fresh.reset(NewMetadata(this, image, metadata));
        source = fresh.get();
        exif = exifMode == 2 ? 1 : 0;
        break;
    case 1:
    case 3:
        if (source == nullptr) {
            fresh.reset(NewMetadata(this, image, nullptr));
            source = fresh.get();
        }
        exif = exifMode == 3 ? 1 : 0;
        break;
    default:
        return -1;
    }
    if (source == nullptr)
        return kOvkErrNoMemory;
    if (!exif) {
        // In mode 1 the source is normally the image's own metadata, so the directories are taken
        // out of that object itself.
        source->RemoveAllExifIfds();
        source->RemoveAllInteropIfds();
    }
    const uint16_t minValues[3] = {black.c[0], black.c[1], black.c[2]};
    const uint16_t maxValues[3] = {white.c[0], white.c[1], white.c[2]};
    // The last argument passes 544 or 545 on unchanged, as 0x220 is 544.
    std::unique_ptr<OvkZTiffExif> out(source->BuildTiffIfds(w, h, b, 3, minValues, maxValues, -1, -1, tw, th,
                                                            &thumbBytes, isJpeg, exif, adobe, m_code - 544 + 0x220));
    if (!out)
        return -1;
    // Gives the header's length before anything is stored, so a file whose header and rows
    // together pass the limit is refused while the storage is still as it was.
    const int header = out->PrepareForWrite();
    if (header < 0 || !OvkETiffFits(header, w, h, b))
        return -1;
    // The header belongs at the very start, and OvkEWriteTiffRows then goes on from where it
    // ended.
    r = storage->SeekTo(0, kOvkSeekStart);
    if (r == kOvkOk)
        r = out->Write(storage);
    if (r == kOvkOk)
        r = OvkEWriteTiffRows(storage, image, rect, b);
    return r;
}

// ---------------------------------------------------------------- JPEG

OvkZResult OvkEImageOutputJpeg::CheckKind(OvkEImageServer* image, int32_t kind, int32_t* bits)
{
    if (image == nullptr)
        return -1;
    kind = ovke_image_output_formats::ResolveKind(image, kind);
    // JPEG takes its three samplings and as-is, and only from format 32; deeper pictures are
    // refused rather than narrowed.
    const bool known = kind == kOvkEKindJpeg420 || kind == kOvkEKindJpeg422 || kind == kOvkEKindJpeg444 ||
                       kind == kOvkEKindAsImage;
    if (!known || image->GetPixelFormat() != 32)
        return -1;
    if (bits != nullptr)
        *bits = 8;
    return kOvkOk;
}

OvkZResult OvkEImageOutputJpeg::SetQuality(int32_t value, int32_t type)
{
    // The type is tested before the value, and each refusal has its own code: -2 for type 2, -1
    // for other unknown types, -3 for a value outside 0 to 100. Quality and type are stored
    // together or not at all.
    if (type == 2)
        return -2;
    if (type != 0 && type != 1)
        return -1;
    if (value < 0 || value > 100)
        return -3;
    m_quality = value;
    m_qualityType = type;
    return kOvkOk;
}

// Gathers the thumbnail and metadata, builds the directories, renders the picture, turns the
// directories into APP segments and ends in EncodeScan, which puts the segments and the coded
// picture into the storage.
OvkZResult OvkEImageOutputJpeg::WriteFile(OvkZStorage* storage, OvkEImageServerTccb* image, const OvkZRect& rect,
                                          int32_t kind, int32_t exifMode, int32_t thumbnailMode, OvkZTccb* thumbnail,
                                          int32_t previewFlag, OvkZTccb* preview, const OvkZRect& previewRect)
{
    using namespace ovke_image_output_formats;
    if (storage == nullptr || image == nullptr)
        return -1;
    const int32_t w = rect.Width(), h = rect.Height();
    OvkZTiffExif* metadata = image->GetMetadata();
    OvkZTypedBuffer<uint8_t> thumbBytes;
    int32_t tw = 0, th = 0;
    uint8_t isJpeg = 1;
    OvkZResult r = ThumbnailBytes(thumbnailMode, true, metadata, thumbnail, &thumbBytes, &tw, &th, &isJpeg);
    if (r != kOvkOk)
        return r;
    const bool withExif = exifMode == 2 || exifMode == 3;
    // A picture written "as it is" takes the Exif 4:2:2 layout like kind 29.
    kind = ResolveKind(image, kind);
    // Stays -1 for a kind with no sampling, which is refused. The Exif modes have sampling codes
    // of their own: 4:2:2 is 4 with Exif and 1 without.
    int32_t sampling = -1;
    if (kind == kOvkEKindJpeg420)
        sampling = withExif ? 16 : 0;
    else if (kind == kOvkEKindJpeg422 || kind == kOvkEKindAsImage)
        sampling = withExif ? 4 : 1;
    else if (kind == kOvkEKindJpeg444)
        sampling = withExif ? 32 : 2;
    if (sampling < 0)
        return -1;
    OvkEPrepareOutputMetadata(this, image, metadata);
    const uint8_t adobe = IsAdobe(image) ? 1 : 0;

    std::unique_ptr<OvkZTiffExif> fresh;
    // Stays null in mode 0, and in mode 1 when the metadata has no directory. Nothing is built
    // then, and the file carries no segments from here.
    OvkZTiffExif* source = nullptr;
    uint8_t exif = 1;
    if (exifMode == 1 && metadata != nullptr && metadata->GetIfdCount() > 0) {
        source = metadata;
        // Counted before the maker note is removed, so a directory holding nothing but that tag
        // still counts as having Exif.
        exif = metadata->GetExifTagCount(0) > 0 ? 1 : 0;
        (void)metadata->RemoveExifTag(0, kTagMakerNote);
    } else if (exifMode == 3 && metadata != nullptr) {
        source = metadata;
    } else if (exifMode == 2 || exifMode == 3) {
        // Mode 2 starts afresh on purpose of the mode; mode 3 comes here only when the picture has
        // no metadata.
        fresh.reset(NewMetadata(this, image, metadata));
        if (!fresh)
            return kOvkErrNoMemory;
        source = fresh.get();
    }
    std::unique_ptr<OvkZTiffExif> built;
    if (source != nullptr) {
        // The built directories are a separate object, so what is taken out of them further down
        // does not touch the source.
        built.reset(
            source->BuildStandardIfds(w, h, -1, -1, tw, th, &thumbBytes, isJpeg, exif, adobe, 1, m_code - 544 + 0x220));
        if (!built)
            return -1;
    }

    // The rendered result is held until FreeResult, so each return after this has to release it
    // first.
    if (image->Render(nullptr, nullptr) != kOvkOk || image->GetResultBuffer() == nullptr)
        return -1;
    const OvkBHJQuantTables quant = QuantTablesFor(image);

    OvkZJpegAppSegments segments;
    int32_t formatWord = 1;
    if (built) {
        if (previewFlag == 2 && preview != nullptr && built->GetKind() == OvkZTiffExifWithMakerNote::kKindPentax) {
            // The embedded image is cleared before measuring, so that PrepareForWrite gives the
            // length of the rest alone. If that is 20000 bytes, 41430 remain for the preview. The
            // limit matters because a JPEG segment states its length in 16 bits.
            OvkZTiffExifPentax* pentax = static_cast<OvkZTiffExifPentax*>(built.get());
            (void)pentax->SetEmbeddingImage(nullptr, 0, 0, nullptr);
            const int budget = 61430 - built->PrepareForWrite();
            OvkZTypedBuffer<uint8_t> block;
            // With under 4096 bytes left the whole writing fails: a block of 58000 leaves 3430. A
            // preview that merely can't be coded is left out instead.
            if (budget < 4096) {
                (void)image->FreeResult();
                return -1;
            }
            if (OvkEMakeJpegThumbnail(preview, &block, nullptr, budget) == kOvkOk)
                (void)pentax->SetEmbeddingImage(&block, previewRect.Width(), previewRect.Height(), &previewRect);
        }
        // The order counts: the IPTC texts and the profile go into segments of their own and are
        // then taken out of the directories, so that the Exif segment made last does not carry
        // them again.
        r = segments.SetPhotoshopResources(built.get());
        (void)built->SetIptc(nullptr);
        if (r == kOvkOk)
            r = segments.SetIccProfile(built.get());
        (void)built->SetIccProfile(nullptr);
        if (r == kOvkOk)
            r = segments.SetExif(built.get());
        if (r != kOvkOk) {
            (void)image->FreeResult();
            return r;
        }
        // A file without built directories keeps the 1 set above.
        formatWord = m_formatWord;
    }
    r = EncodeScan(image->GetResultBuffer(), storage, quant, sampling, &segments, formatWord);
    (void)image->FreeResult();
    return r;
}

// Starts with the tables for the quality, and replaces them by those in the settings when reuse is
// asked for and the settings hold tables of mode 2. WriteFile and CodeScanAhead both come here, so
// a scan coded ahead has the same tables.
OvkBHJQuantTables OvkEImageOutputJpeg::QuantTablesFor(OvkEImageServerTccb* image) const
{
    OvkBHJQuantTables quant;
    quant.Init(m_quality);
    if (m_qualityType == kQualityReuse && image->GetSettings() != nullptr &&
        image->GetSettings()->GetOutputOptions().mode == 2)
        quant = image->GetSettings()->GetOutputOptions();
    return quant;
}

OvkZResult OvkEImageOutputJpeg::EncodeScan(OvkZTccb* buffer, OvkZStorage* storage, const OvkBHJQuantTables& quant,
                                           int32_t sampling, const OvkZJpegAppSegments* segments, int32_t formatWord)
{
    // The held scan serves only if it fits this buffer, the tables, the sampling and the format
    // word; m_wroteHeld records which way was taken. On a match the segments are written with the
    // ready scan, otherwise the picture is coded now.
    m_wroteHeld = m_held.Matches(buffer, quant, sampling, formatWord, 0, true, true);
    if (m_wroteHeld)
        return m_held.Write(storage, segments);
    return OvkBHJpegTools::EncodeTccbWithAppData(buffer, storage, quant, sampling, segments, nullptr, formatWord, 0,
                                                 true, true);
}

bool OvkEImageOutputJpeg::WantsScanAhead(OvkEImageServerTccb* local) const
{
    // Exif modes 2 and 3 write the Exif layout (4:2:2 for the writers' kinds
    // 29 and as-is), whose coded part does not depend on the APP segments.
    if (m_scanAhead == 0 || local == nullptr || (m_exifMode != 2 && m_exifMode != 3))
        return false;
    const OvkZTccb* picture = local->GetPicture();
    if (picture == nullptr || picture->GetPixelSize() != 4 || picture->GetRect().IsEmpty())
        return false;
    // 0 switches the coding ahead off and 1 forces it for a suitable picture; other values leave
    // it to the size and the processors.
    if (m_scanAhead == 1)
        return true;
    // Below a megapixel the thread costs more than it saves.
    const OvkZRect r = picture->GetRect();
    // The limit is 1048576 pixels: 1024 x 1024 just reaches it, while 1000 x 1000 is coded the
    // usual way.
    if (static_cast<int64_t>(r.Width()) * r.Height() < (int64_t(1) << 20))
        return false;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    // With one processor the two threads would only take turns.
    return system.dwNumberOfProcessors > 1;
}

// Called by Write on its own thread while the thumbnail is rendered on the other. The result of
// coding is not reported: EncodeScan asks m_held for a match later and codes the picture itself if
// there is none.
void OvkEImageOutputJpeg::CodeScanAhead(OvkEImageServerTccb* local)
{
    // The writers' sampling for Exif modes 2 and 3 and their encoding
    // settings; a writing that ends up with other ones codes as usual.
    m_held.Clear();
    // Reset so that the answer from an earlier writing does not linger if this one fails before
    // EncodeScan.
    m_wroteHeld = false;
    if (local != nullptr && local->GetPicture() != nullptr)
        (void)m_held.Code(local->GetPicture(), QuantTablesFor(local), kOvkBHJSamplingExif422, m_formatWord, 0, true,
                          true);
}
