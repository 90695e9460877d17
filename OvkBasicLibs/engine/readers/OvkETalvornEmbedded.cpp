// Embedded pictures and Exif rebuilding through the maker's metadata library,
// and the copy of a JPEG stream with a new Exif block.
#include "OvkETalvornEmbedded.h"

#include "OvkBHJpegTools.h"
#include "OvkBHJError.h"
#include "OvkBHJpegXfer.h"
#include "OvkEImageOutput.h"
#include "OvkEImageSettings.h"
#include "OvkESourceReader.h"
#include "OvkETalExifLib.h"
#include "OvkZJpegAppSegments.h"
#include "OvkZObjRef.h"
#include "OvkZStorage.h"
#include "OvkZTccb.h"
#include "OvkZTiffExif.h"
#include "ReaderShared.h"

#include <windows.h>

#include <new>

namespace {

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
    OpenedFile f;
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
    EmbeddedBytes picture;
    if (!picture.Take(f.property, kind, path))
        return;
    (void)OvkEDecodeJpegImage(holder, picture.bytes, picture.size, orientation);
}

void OvkETalvorn_BuildRotatedExif(const char* path, int32_t width, int32_t height, int32_t angle,
                                  OvkZJpegAppSegments* segments, uint8_t* built, uint8_t* exifJpeg)
{
    if (built != nullptr)
        *built = 0;
    if (exifJpeg != nullptr)
        *exifJpeg = 0;
    OpenedFile f;
    if (segments == nullptr || !f.Open(path))
        return;
    int32_t kind = 0;
    if (f.property->GetFileKind(&kind) != 0 || kind != kTalKindExifJpeg)
        return;
    if (exifJpeg != nullptr)
        *exifJpeg = 1;
    void* made = nullptr;
    if (!f.OpenNote() || f.lib->createObject(f.lib->exifFileId, &made) != 0 || made == nullptr)
        return;
    ITalExifFile* writer = static_cast<ITalExifFile*>(made);
    struct WriterHolder {
        ITalExifFile*& w;
        ~WriterHolder() { OvkETalRelease(w); }
    } writerHolder{writer};

    if (writer->CopyProperties(f.property) != 0 || writer->SetKind(kTalKindExifJpeg) != 0 ||
        writer->SetOption(0, 1) != 0 || writer->SetSize(width, height) != 0)
        return;
    if (const char* software = OvkEGetSoftwareName())
        if (software[0] != 0 && writer->SetSoftware(software) != 0)
            return;

    const int32_t o = f.Orientation();
    int32_t u = OvkZTiffExif::RotationToOrientation(angle, 0);
    if (!OvkZTiffExif::IsValidOrientation(u))
        u = 1;

    EmbeddedBytes thumbnail;
    if (thumbnail.Take(f.property, kTalEmbeddedThumbnail, path)) {
        int32_t own = 1;
        if (f.note->GetThumbnailOrientation(&own) != 0)
            own = 1;
        own = OvkZTiffExif::CheckOrientation(own, 1);
        int32_t turned = OvkZTiffExif::ComposeOrientation(OvkZTiffExif::ComposeOrientation(o, own), u);
        if (turned < 1 || writer->SetOrientation(turned) != 0 ||
            writer->SetThumbnail(thumbnail.bytes, thumbnail.size, 1) != 0)
            return;
    } else {
        // No thumbnail in the file: one is made from the picture, turned.
        OvkZObjRef readerRef(new (std::nothrow) OvkETalvornJpegReader);
        OvkETalvornJpegReader* reader = readerRef.GetAs<OvkETalvornJpegReader>();
        if (reader == nullptr || reader->OpenPath(path, -2) != kOvkOk)
            return;
        OvkZObjRef imageRef(new (std::nothrow) OvkEImageServerTccb);
        OvkEImageServerTccb* image = imageRef.GetAs<OvkEImageServerTccb>();
        const bool rendered = image != nullptr &&
                              image->Build(reader, nullptr, true, nullptr, false, u, false) == kOvkOk;
        (void)reader->ClosePath();
        if (!rendered)
            return;
        OvkZRect bounds;
        image->GetBounds(&bounds);
        const bool wide = static_cast<int64_t>(bounds.Width()) * 120 >= static_cast<int64_t>(bounds.Height()) * 160;
        OvkETalvornJpegWriter thumbWriter;
        OvkZRect covered;
        int32_t turn = 1;
        OvkZTccb* small = thumbWriter.MakeThumbnail(image, nullptr, wide ? 160 : 0, wide ? 0 : 120, &covered, &turn);
        if (small == nullptr)
            return;
        OvkZTypedBuffer<uint8_t> bytes;
        OvkBHJSize box;
        box.width = 160;
        box.height = 120;
        const int16_t coded = OvkBHJpegTools::MakeThumbnailBlock(small, &bytes, 0, &box, 0, 100, 101, false, true);
        OvkEFreeBuffer(small);
        if (coded != 0 || bytes.GetCount() <= 0 || writer->SetOrientation(turn) != 0 ||
            writer->SetThumbnail(bytes.GetData(), bytes.GetCount(), 1) != 0)
            return;
    }
    const uint8_t* block = nullptr;
    int32_t size = 0;
    if (writer->Build(&block, &size) != 0 || block == nullptr || size <= 0)
        return;
    if (segments->SetExifData(block, size) == kOvkOk && built != nullptr)
        *built = 1;
}

OvkZResult OvkETalvorn_ReplaceAppSegments(OvkZStorage* source, OvkZStorage* target, const OvkZJpegAppSegments* segments)
{
    if (source == nullptr || target == nullptr)
        return kOvkFailed;
    AppSegmentWriter walk;
    return static_cast<OvkZResult>(walk.Run(source, target, segments));
}
