// Embedded pictures and Exif rebuilding through the maker's metadata library,
// and the copy of a JPEG stream with a new Exif block.
#include "OvkETalvornEmbedded.h"

#include "OvkBHJpegTools.h"
#include "OvkBHJError.h"
#include "OvkBHJHeaderInfo.h"
#include "OvkBHJPEGDecoder.h"
#include "OvkBHJpegXfer.h"
#include "OvkEImageOutput.h"
#include "OvkEImageSettings.h"
#include "OvkESourceReader.h"
#include "OvkEStartup.h"
#include "OvkETalExifLib.h"
#include "OvkZJpegAppSegments.h"
#include "OvkZObjRef.h"
#include "OvkZStorage.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "OvkTccbScanAccess.h"
#include "OvkZTiffExif.h"
#include "OvkZTiffExifMakerNote.h"
#include "ReaderShared.h"

#include <windows.h>

#include <memory>
#include <new>

namespace {
namespace ovke_talvorn_embedded {

// The file object and its property object; both released at the end.
struct OpenedFile {
    const OvkETalExifApi* lib = nullptr;
    ITalUnknown* file = nullptr;
    ITalImgProperty* property = nullptr;
    ITalImgProperty2* note = nullptr;

    ~OpenedFile()
    {
        OvkETalRelease(note);
        OvkETalRelease(property);
        OvkETalRelease(file);
    }
    bool Open(const char* path)
    {
        lib = OvkEGetTalExifLib();
        if (lib == nullptr || path == nullptr)
            return false;
        if (lib->openFile(&file, path, 4) != 0 || file == nullptr)
            return false;
        return lib->getProperty(&property, file, 0, 0, 0, 0, 0) == 0 && property != nullptr;
    }
    bool OpenNote()
    {
        void* made = nullptr;
        if (property->QueryInterface(*lib->property2Id, &made) != 0 || made == nullptr)
            return false;
        note = static_cast<ITalImgProperty2*>(made);
        return true;
    }
    // The picture's orientation, 1 when it cannot be read or is not 1..8.
    int32_t Orientation()
    {
        int32_t o = 1;
        if (property->GetOrientation(&o) != 0)
            return 1;
        return OvkZTiffExif::CheckOrientation(o, 1);
    }
};

// The size of the file at path, -1 when it cannot be asked.
int64_t FileSize(const char* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return -1;
    return static_cast<int64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

// The embedded image's bytes, lent until GiveBack; checked against the file
// before they are used.
struct EmbeddedBytes {
    ITalEmbeddedImage* image = nullptr;
    const uint8_t* bytes = nullptr;
    int32_t size = 0;
    bool lent = false;

    ~EmbeddedBytes()
    {
        if (lent)
            (void)image->GiveBackBytes();
        OvkETalRelease(image);
    }
    bool Take(ITalImgProperty* property, int32_t kind, const char* path)
    {
        int32_t type = 0, offset = -1;
        if (property->GetEmbeddedImage(kind, &image) != 0 || image == nullptr)
            return false;
        if (image->GetType(&type) != 0 || type != 2 || image->GetOffset(&offset) != 0 || offset < 0 ||
            image->GetSize(&size) != 0 || size <= 0)
            return false;
        // The picture must lie inside the file it was found in.
        const int64_t length = FileSize(path);
        if (length < 0 || static_cast<int64_t>(offset) + size > length)
            return false;
        if (image->GetBytes(&bytes) != 0 || bytes == nullptr)
            return false;
        lent = true;
        return true;
    }
};

// The APP-segment walk over the transcoder's marker reader.
class AppSegmentWriter : public OvkBHJpegAppReplace {
public:
    int32_t Run(OvkZStorage* source, OvkZStorage* target, const OvkZJpegAppSegments* segments);

private:
    void WritePending()
    {
        if (m_pending) {
            PutSegment(kOvkBHJAPP1, m_block.GetData(), m_block.GetCount());
            m_pending = false;
        }
    }
    void CopySegment(int32_t marker)
    {
        OvkBHJSegment segment(MarkerReader());
        PutSegment(marker, segment.Data(), segment.Length());
    }

    OvkZTypedBuffer<uint8_t> m_block;
    bool m_pending = false;
};

int32_t AppSegmentWriter::Run(OvkZStorage* source, OvkZStorage* target, const OvkZJpegAppSegments* segments)
{
    m_pending = segments != nullptr && segments->GetSegment(1, &m_block) == kOvkOk && m_block.GetCount() > 0;
    if (!Begin(source, target))
        return -1;
    try {
        if (!StartWholePicture(nullptr, 72) || !FindStartOfImage())
            return End(-1);
        PutMarker(kOvkBHJSOI);
        for (;;) {
            const int32_t marker = MarkerReader()->NextMarker();
            if (marker == kOvkBHJAPP0) {
                CopySegment(marker);
            } else if (marker == kOvkBHJAPP1) {
                if (m_pending) {
                    WritePending();
                    if (!OvkBHJSkipSegment(MarkerReader()))
                        return End(-1);
                } else {
                    CopySegment(marker);
                }
            } else if ((marker >= kOvkBHJAPP0 + 3 && marker <= kOvkBHJAPP0 + 12) || marker == kOvkBHJAPP0 + 14 ||
                       marker == kOvkBHJAPP15) {
                WritePending();
                if (!OvkBHJSkipSegment(MarkerReader()))
                    return End(-1);
            } else if (marker == kOvkBHJSOS || marker == kOvkBHJEOI) {
                WritePending();
                PutMarker(marker);
                CopyRest();
                return End(0);
            } else if (OvkBHJIsStandaloneMarker(marker)) {
                WritePending();
                PutMarker(marker);
            } else {
                WritePending();
                CopySegment(marker);
            }
        }
    } catch (const OvkBHError& e) {
        const int32_t code = e.Is(kOvkBHKindProblem, kOvkBHProbWriteRefused) && m_output ? m_output->errorCode : -1;
        return End(code != 0 ? code : -1);
    } catch (const std::bad_alloc&) {
        return End(-1);
    }
}

// The box of a thumbnail made from the picture.
const int32_t kThumbWidth = 160;
const int32_t kThumbHeight = 120;

// Whether the JPEG in bytes has a frame within the readers' side limit whose
// coded data could hold its blocks: every 8 x 8 luminance block takes at
// least two bits (a DC difference and an end of block). A header claiming
// far more blocks than that (a damaged or hostile size) is not decoded at an
// eighth or whole, where the missing data would decode as empty blocks.
bool HoldsItsBlocks(const OvkZTypedBuffer<uint8_t>& bytes)
{
    OvkZStorageMemBrowse memory(bytes.GetData(), bytes.GetCount());
    OvkBHJpegReadStorage reader;
    OvkBHJHeaderInfo header;
    if (!reader.Open(&memory) || !reader.ReadHeader(&header, false))
        return false;
    if (header.width < 1 || header.height < 1 || header.width > kOvkEMaxReaderSide ||
        header.height > kOvkEMaxReaderSide)
        return false;
    const int64_t blocks = (static_cast<int64_t>(header.width) + 7) / 8 *
                           ((static_cast<int64_t>(header.height) + 7) / 8);
    return blocks / 4 <= bytes.GetCount();
}

// The picture turned by orientation u into holder, as the source of a new
// thumbnail. A picture whose eighth still covers the thumbnail box is
// decoded at one eighth of its size by the codec's reduced path (each
// block's DC value; no inverse transforms), the file read in one go; a
// smaller one, or one that path refuses, is read whole through the maker's
// JPEG reader. False (no picture) for a file whose frame its data cannot
// hold.
bool RenderForThumbnail(const char* path, int32_t u, OvkZObjRef* holder)
{
    OvkZTypedBuffer<uint8_t> bytes;
    OvkZTccbSection* section = OvkEGetDefaultSection();
    OvkZTccb* eighth = nullptr;
    if (OvkELoadFileBytes(&bytes, path) == kOvkOk) {
        // Neither decode for a size the file cannot hold: the whole one
        // would fill gigabytes with empty blocks.
        if (!HoldsItsBlocks(bytes))
            return false;
        if (section != nullptr)
            eighth = section->CreateTccb(4, nullptr, 0);
    }
    if (eighth != nullptr) {
        bool good = OvkBHJpegTools::DecodeMemoryToTccb(bytes.GetData(), bytes.GetCount(), eighth, true) == 0;
        bytes.Free();
        const OvkZRect r = good ? eighth->GetRect() : OvkZRect();
        const int32_t longer = r.Width() > r.Height() ? r.Width() : r.Height();
        const int32_t shorter = r.Width() > r.Height() ? r.Height() : r.Width();
        if (good && longer >= kThumbWidth && shorter >= kThumbHeight) {
            OvkZObjRef flatRef(new (std::nothrow) OvkEImageServerTccb);
            OvkZObjRef imageRef(new (std::nothrow) OvkEImageServerTccb);
            OvkEImageServerTccb* flat = flatRef.GetAs<OvkEImageServerTccb>();
            OvkEImageServerTccb* image = imageRef.GetAs<OvkEImageServerTccb>();
            good = flat != nullptr && image != nullptr && flat->SetBuffer(eighth, nullptr, nullptr, nullptr) == kOvkOk;
            if (good && flat->GetSettings() == nullptr) {
                // The engine's defaults, or plain settings before a start
                // (as a reader opened without defaults has).
                const OvkEImageSettings plain;
                const OvkEImageSettings* defaults = OvkEGetDefaultSettings();
                (void)flat->OvkEImageServer::SetSettings(defaults != nullptr ? defaults : &plain);
                good = flat->GetSettings() != nullptr;
            }
            good = good && image->Build(flat, nullptr, true, nullptr, false, u, false) == kOvkOk;
            OvkEFreeBuffer(eighth);
            if (good) {
                *holder = imageRef;
                return true;
            }
        }
        OvkEFreeBuffer(eighth);
    }
    OvkZObjRef readerRef(new (std::nothrow) OvkETalvornJpegReader);
    OvkETalvornJpegReader* reader = readerRef.GetAs<OvkETalvornJpegReader>();
    if (reader == nullptr || reader->OpenPath(path, -2) != kOvkOk)
        return false;
    OvkZObjRef imageRef(new (std::nothrow) OvkEImageServerTccb);
    OvkEImageServerTccb* image = imageRef.GetAs<OvkEImageServerTccb>();
    const bool rendered = image != nullptr && image->Build(reader, nullptr, true, nullptr, false, u, false) == kOvkOk;
    (void)reader->ClosePath();
    if (!rendered)
        return false;
    *holder = imageRef;
    return true;
}

}  // namespace ovke_talvorn_embedded
}  // namespace

void OvkETalvorn_ReadEmbeddedImage(OvkZObjRef* holder, const char* path, int32_t flags)
{
    if (holder == nullptr)
        return;
    holder->Release();
    int32_t kind = 0;
    if ((flags & kOvkEPreviewThumbnailRequest) != 0)
        kind = kTalEmbeddedThumbnail;
    else if ((flags & kOvkEPreviewLarge) != 0)
        kind = kTalEmbeddedPreview;
    else
        return;
    ovke_talvorn_embedded::OpenedFile f;
    if (!f.Open(path))
        return;
    int32_t orientation = f.Orientation();
    if (kind == kTalEmbeddedThumbnail && f.OpenNote()) {
        int32_t own = 0;
        if (f.note->GetThumbnailOrientation(&own) == 0 && own > 0 && own <= 8) {
            const int32_t composed = OvkZTiffExif::ComposeOrientation(orientation, own);
            if (composed > 0)
                orientation = composed;
        }
    }
    ovke_talvorn_embedded::EmbeddedBytes picture;
    if (!picture.Take(f.property, kind, path))
        return;
    (void)OvkEDecodeJpegImage(holder, picture.bytes, picture.size, orientation);
}

namespace {
namespace ovke_talvorn_embedded {

// The orientation that undoes o (Compose (o, inverse) is 1).
int32_t InverseOrientation(int32_t o)
{
    for (int32_t i = 1; i <= 8; ++i)
        if (OvkZTiffExif::ComposeOrientation(o, i) == 1)
            return i;
    return 1;
}

// A JPEG thumbnail turned by orientation k into new JPEG bytes, coded as the
// codec codes the thumbnails it makes (at the turned size, never scaled).
bool TurnThumbnail(const OvkZTypedBuffer<uint8_t>& bytes, int32_t k, OvkZTypedBuffer<uint8_t>* out)
{
    if (bytes.GetData() == nullptr || bytes.GetCount() < 4)
        return false;
    OvkZTccbSection* section = OvkEGetDefaultSection();
    if (section == nullptr)
        return false;
    OvkZTccb* decoded = section->CreateTccb(4, nullptr, 0);
    OvkZTccb* turned = section->CreateTccb(4, nullptr, 0);
    bool good = decoded != nullptr && turned != nullptr &&
                OvkBHJpegTools::DecodeMemoryToTccb(bytes.GetData(), bytes.GetCount(), decoded, false) == 0 &&
                !decoded->GetRect().IsEmpty() &&
                OvkTccbScanAccess::CopyOriented(turned, decoded, k, nullptr, true, false) == kOvkOk;
    if (good) {
        const OvkZRect r = turned->GetRect();
        OvkBHJSize box;
        box.width = r.Width();
        box.height = r.Height();
        good = OvkBHJpegTools::MakeThumbnailBlock(turned, out, 0, &box, 0, 100, 101, false, true) == 0 &&
               out->GetCount() > 0;
    }
    OvkEFreeBuffer(decoded);
    OvkEFreeBuffer(turned);
    return good;
}

// A thumbnail of the picture at path turned by orientation t (the turn its
// pixels get), within the thumbnail box.
bool ThumbnailOfPicture(const char* path, int32_t t, OvkZTypedBuffer<uint8_t>* out)
{
    OvkZObjRef imageRef;
    if (!RenderForThumbnail(path, t, &imageRef))
        return false;
    OvkEImageServerTccb* image = imageRef.GetAs<OvkEImageServerTccb>();
    OvkZRect bounds;
    image->GetBounds(&bounds);
    const bool wide = static_cast<int64_t>(bounds.Width()) * kThumbHeight >=
                      static_cast<int64_t>(bounds.Height()) * kThumbWidth;
    OvkETalvornJpegWriter thumbWriter;
    OvkZRect covered;
    int32_t turn = 1;
    OvkZTccb* small = thumbWriter.MakeThumbnail(image, nullptr, wide ? kThumbWidth : 0, wide ? 0 : kThumbHeight,
                                                &covered, &turn);
    if (small == nullptr)
        return false;
    OvkBHJSize box;
    box.width = kThumbWidth;
    box.height = kThumbHeight;
    const int16_t coded = OvkBHJpegTools::MakeThumbnailBlock(small, out, 0, &box, 0, 100, 101, false, true);
    OvkEFreeBuffer(small);
    return coded == 0 && out->GetCount() > 0;
}

// Sets a tag of one 32-bit value in a directory of the container.
OvkZResult SetLongTag(OvkZTiffExif* exif, bool inExif, uint16_t number, uint32_t value)
{
    OvkZTiffExifTag tag;
    if (tag.SetValues(number, OvkZTiffExifTypeDefine::kTypeLong, &value, 1) != kOvkOk)
        return kOvkFailed;
    return inExif ? exif->SetExifTag(tag, 0) : exif->SetTag(tag, 0);
}

}  // namespace ovke_talvorn_embedded
}  // namespace

// The file's own Exif data with the turn's changes made, and the turn.
struct OvkETalvornRotatedExif::State {
    std::unique_ptr<OvkZTiffExif> exif;
    bool quarter = false;  // a turn by 90 or 270 degrees
};

OvkETalvornRotatedExif::~OvkETalvornRotatedExif()
{
    delete m_state;
}

// The turned file keeps the source's Exif data: its own block, read by the
// same metadata class the maker's library reads with, changed only where a
// turn changes it. The maker's Exif writer is not used for it: it builds
// the block of a newly saved picture (colour space, interoperability and
// dates made anew), and over a file that is turned it gave an orientation
// composed of the file's and the turn's above pixels already turned by
// both, with the old thumbnail copied unturned.
//
// Orientations compose as OvkZTiffExif::ComposeOrientation (the first
// applied, then the second). o is the file's, u the turn's. The lossless
// transform turns the pixels by t: u after o when o is no mirror (the
// transform folds the file's rotation in), else u alone. The new
// orientation n then makes the file stand as it stood, turned by u:
// n = t^-1, o, u in turn, which is 1 for every unmirrored o. The thumbnail
// stood under o and its own orientation (the maker's note; kept); it is
// turned by k so that it stands under n and its own orientation as the
// picture does: k = o, own, u, own^-1, n^-1 in turn (t for a thumbnail
// without an orientation of its own).
bool OvkETalvornRotatedExif::Prepare(const char* path, int32_t angle, uint8_t* exifJpeg)
{
    using namespace ovke_talvorn_embedded;
    delete m_state;
    m_state = nullptr;
    if (exifJpeg != nullptr)
        *exifJpeg = 0;
    std::unique_ptr<State> state(new (std::nothrow) State);
    if (state == nullptr)
        return false;
    int32_t o = 1, own = 1;
    {
        OpenedFile f;
        if (!f.Open(path))
            return false;
        int32_t kind = 0;
        if (f.property->GetFileKind(&kind) != 0 || kind != kTalKindExifJpeg)
            return false;
        if (exifJpeg != nullptr)
            *exifJpeg = 1;
        o = f.Orientation();
        if (f.OpenNote() && f.note->GetThumbnailOrientation(&own) != 0)
            own = 1;
        own = OvkZTiffExif::CheckOrientation(own, 1);
    }
    state->exif.reset(new (std::nothrow) OvkZTiffExifTalvorn);
    if (state->exif == nullptr)
        return false;
    OvkZTiffExif* exif = state->exif.get();
    (void)exif->SetReadThumbnail(1);
    exif->SetReadTolerant(true);
    {
        OvkZStorageFile file(path);
        if (file.Open(kOvkFileRead) != kOvkOk)
            return false;
        const OvkZResult read = exif->Read(&file);
        (void)file.Close();
        if (read != kOvkOk || exif->GetIfdCount() < 1)
            return false;
    }

    int32_t u = OvkZTiffExif::RotationToOrientation(angle, 0);
    if (!OvkZTiffExif::IsValidOrientation(u))
        u = 1;
    int32_t rotation = 0;
    uint8_t mirror = 0;
    (void)OvkZTiffExif::OrientationToRotation(o, &rotation, &mirror);
    const int32_t t = mirror != 0 ? u : OvkZTiffExif::ComposeOrientation(o, u);
    const int32_t n = OvkZTiffExif::ComposeOrientation(OvkZTiffExif::ComposeOrientation(InverseOrientation(t), o), u);
    int32_t k = OvkZTiffExif::ComposeOrientation(OvkZTiffExif::ComposeOrientation(o, own), u);
    k = OvkZTiffExif::ComposeOrientation(OvkZTiffExif::ComposeOrientation(k, InverseOrientation(own)),
                                         InverseOrientation(n));
    if (n < 1 || t < 1 || k < 1)
        return false;

    OvkZTypedBuffer<uint8_t> old, thumbnail;
    const bool turnedOwn = exif->HasJpegThumbnail() && exif->GetThumbnail(&old) == kOvkOk &&
                           TurnThumbnail(old, k, &thumbnail);
    if (!turnedOwn && !ThumbnailOfPicture(path, t, &thumbnail))
        return false;
    // The thumbnail directory keeps its resolution.
    OvkZTiffExifTag resolution[3];
    bool kept[3] = {false, false, false};
    const uint16_t resolutionTags[3] = {282, 283, 296};
    for (int i = 0; i < 3; ++i)
        kept[i] = exif->GetIfdCount() > 1 && exif->FindTag(&resolution[i], 1, resolutionTags[i], nullptr) == kOvkOk;
    if (exif->SetJpegThumbnail(&thumbnail, 72, 72) != kOvkOk)
        return false;
    for (int i = 0; i < 3; ++i)
        if (kept[i])
            (void)exif->SetTag(resolution[i], 1);
    if (exif->SetOrientation(n, 0) != kOvkOk)
        return false;
    if (const char* software = OvkEGetSoftwareName())
        if (software[0] != 0 && exif->SetSoftware(software, 0) != kOvkOk)
            return false;
    state->quarter = angle == 90 || angle == 270;
    m_state = state.release();
    return true;
}

bool OvkETalvornRotatedExif::Build(int32_t width, int32_t height, OvkZJpegAppSegments* segments)
{
    using namespace ovke_talvorn_embedded;
    if (m_state == nullptr || segments == nullptr || width <= 0 || height <= 0)
        return false;
    std::unique_ptr<OvkZTiffExif> exif(m_state->exif->Clone());
    if (exif == nullptr)
        return false;
    // The picture's size where the block says it: the Exif directory (made
    // when missing), and IFD0 when it has one.
    if (exif->GetExifIfdCount() == 0 && exif->InsertExifIfd(OvkZTiffExifIFD(), -1) != kOvkOk)
        return false;
    if (SetLongTag(exif.get(), true, 40962, static_cast<uint32_t>(width)) != kOvkOk ||
        SetLongTag(exif.get(), true, 40963, static_cast<uint32_t>(height)) != kOvkOk)
        return false;
    OvkZTiffExifTag stored;
    if (exif->FindTag(&stored, 0, 256, nullptr) == kOvkOk &&
        SetLongTag(exif.get(), false, 256, static_cast<uint32_t>(width)) != kOvkOk)
        return false;
    if (exif->FindTag(&stored, 0, 257, nullptr) == kOvkOk &&
        SetLongTag(exif.get(), false, 257, static_cast<uint32_t>(height)) != kOvkOk)
        return false;
    // Chroma subsampled across becomes subsampled down by a quarter turn.
    OvkZTypedBuffer<uint16_t> sampling;
    if (m_state->quarter && exif->FindTag(&stored, 0, 530, nullptr) == kOvkOk &&
        stored.GetShorts(&sampling) == kOvkOk && sampling.GetCount() == 2) {
        const uint16_t swapped[2] = {sampling[1], sampling[0]};
        OvkZTiffExifTag tag;
        if (tag.SetShorts(530, swapped, 2) == kOvkOk)
            (void)exif->SetTag(tag, 0);
    }
    OvkZTypedBuffer<uint8_t> block;
    if (exif->WriteToMemory(&block) != kOvkOk || block.GetData() == nullptr || block.GetCount() <= 0)
        return false;
    return segments->SetExifData(block.GetData(), block.GetCount()) == kOvkOk;
}

void OvkETalvorn_BuildRotatedExif(const char* path, int32_t width, int32_t height, int32_t angle,
                                  OvkZJpegAppSegments* segments, uint8_t* built, uint8_t* exifJpeg)
{
    if (built != nullptr)
        *built = 0;
    if (exifJpeg != nullptr)
        *exifJpeg = 0;
    if (segments == nullptr)
        return;
    OvkETalvornRotatedExif exif;
    if (exif.Prepare(path, angle, exifJpeg) && exif.Build(width, height, segments) && built != nullptr)
        *built = 1;
}

OvkZResult OvkETalvorn_ReplaceAppSegments(OvkZStorage* source, OvkZStorage* target, const OvkZJpegAppSegments* segments)
{
    if (source == nullptr || target == nullptr)
        return kOvkFailed;
    ovke_talvorn_embedded::AppSegmentWriter walk;
    return static_cast<OvkZResult>(walk.Run(source, target, segments));
}
