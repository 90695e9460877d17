// The source-reader factory: the extension table, the build of an engine
// image from a reader, and the whole-file fallback through the general
// image-file loader (turned upright by a zoom server when asked).
#include "OvkESourceReaderFactory.h"

#include "OvkEImageSettings.h"
#include "OvkERawReader.h"
#include "OvkEServices.h"
#include "OvkETransformServer.h"
#include "OvkZProgress.h"
#include "OvkZString.h"
#include "OvkZTiffExif.h"

#include <string.h>

#include <atomic>
#include <memory>
#include <new>

namespace {
namespace ovke_source_reader_factory {

// Written by the start-up, read by any read thread.
std::atomic<uint8_t> g_rawKinds[8] = {{1}, {1}, {1}, {1}, {1}, {1}, {1}, {1}};

typedef OvkEPathSource* (*MakeReader)();

// Gives the table one plain function per reader class, so a reader is built just when its row is
// chosen. Out of memory gives null instead of an exception, and ReaderFor hands that null on.
template <class Reader> OvkEPathSource* Make()
{
    return new (std::nothrow) Reader;
}

struct ExtensionEntry {
    // Upper-case names without a dot. Unfilled places are null by aggregate initialisation, and
    // EntryFor steps over them.
    const char* names[4];
    // One-based index for OvkEGetRawKind. A row with a non-zero switch must make a class derived
    // from OvkERawReader, because ReaderFor casts on the strength of this number.
    int32_t rawSwitch;  // 0: always
    MakeReader make;
};

const ExtensionEntry kExtensions[] = {
    {{"TRF"}, 1, &Make<OvkETrfReader>},
    {{"PEF"}, 2, &Make<OvkEPefReader>},
    {{"NEF"}, 3, &Make<OvkENefReader>},
    {{"MRW"}, 4, &Make<OvkEMrwReader>},
    {{"RAF"}, 5, &Make<OvkERafReader>},
    {{"CRW"}, 6, &Make<OvkECrwReader>},
    {{"MEF"}, 8, &Make<OvkEMefReader>},
    {{"TIF", "TIFF"}, 0, &Make<OvkETiffReader>},
    {{"JPG", "JPEG", "JPE", "JFIF"}, 0, &Make<OvkEJpegReader>},
    {{"PSD"}, 0, &Make<OvkEPsdReader>},
};

// Compares without regard to case by folding a..z alone, so the result does not depend on the
// locale. Both strings must end together: "tiff" against "TIF" stops with an F left over and is
// unequal.
bool SameAscii(const char* a, const char* b)
{
    for (; *a != 0 && *b != 0; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return *a == 0 && *b == 0;
}

// The extension table's entry for a path, or null.
const ExtensionEntry* EntryFor(const char* path)
{
    const OvkZString extension = OvkZPath::GetFileExt(OvkZString(path), false);
    if (extension.IsEmpty())
        return nullptr;
    for (const ExtensionEntry& entry : kExtensions)
        for (const char* name : entry.names)
            if (name != nullptr && SameAscii(extension, name))
                return &entry;
    return nullptr;
}

// The reader the extension table gives for a path, or null.
OvkEPathSource* ReaderFor(const char* path, const OvkRawDevelopParams* params)
{
    const ExtensionEntry* entry = EntryFor(path);
    // A raw kind that is switched off looks the same to the caller as an unknown extension. Read
    // then goes on to the general loader.
    if (entry == nullptr || (entry->rawSwitch != 0 && OvkEGetRawKind(entry->rawSwitch) == 0))
        return nullptr;
    OvkEPathSource* reader = entry->make();
    // The cast has no run-time check; the non-zero switch is what vouches for the type. Readers of
    // switch 0 get no development parameters.
    if (reader != nullptr && entry->rawSwitch != 0 && params != nullptr)
        static_cast<OvkERawReader*>(reader)->SetDevelopParams(params);
    return reader;
}

// A new engine image built from source, or null (the image deleted).
OvkEImageServerTccb* BuildFrom(OvkEImageServer* source, const OvkZRect* rect, bool renderRows, OvkZProgress* progress,
                               bool composeOrientation, int32_t orientation, bool keepOrigin)
{
    // The unique pointer deletes the image on a failed build. On success release() passes
    // ownership to the caller.
    std::unique_ptr<OvkEImageServerTccb> image(new (std::nothrow) OvkEImageServerTccb);
    if (image == nullptr ||
        image->Build(source, rect, renderRows, progress, composeOrientation, orientation, keepOrigin) != kOvkOk)
        return nullptr;
    return image.release();
}

}  // namespace ovke_source_reader_factory
}  // namespace

// Leaves kind 1 (TRF) on and turns kinds 2 to 8 off, whereas the static start values have all
// eight on. The eight stores are atomic one by one, not as a group.
OvkZResult OvkEEnableRawKinds()
{
    using namespace ovke_source_reader_factory;
    for (int i = 0; i < 8; ++i)
        g_rawKinds[i] = i == 0 ? 1 : 0;
    return kOvkOk;
}

// The index counts from 1, and one outside 1..8 is ignored. Any non-zero value is stored as 1.
void OvkESetRawKind(int32_t index, uint8_t on)
{
    using namespace ovke_source_reader_factory;
    if (index >= 1 && index <= 8)
        g_rawKinds[index - 1] = on != 0 ? 1 : 0;
}

uint8_t OvkEGetRawKind(int32_t index)
{
    using namespace ovke_source_reader_factory;
    return index >= 1 && index <= 8 ? g_rawKinds[index - 1].load() : 0;
}

OvkZTccb* OvkEFileReadServer::LoadBuffer(const char* path)
{
    return OvkELoadFileBuffer(path);
}

OvkZTccb* OvkEJpegFileServer::LoadBuffer(const char* path)
{
    return OvkEReadJpegBuffer(path);
}

// Returns a new, unopened reader without development parameters, or null for a null path, an
// unknown extension, a switched-off raw kind or lack of memory.
OvkEPathSource* OvkESourceReaderFactory::CreateForPath(const char* path)
{
    return path != nullptr ? ovke_source_reader_factory::ReaderFor(path, nullptr) : nullptr;
}

// Judges by extension and switch alone, without opening the file. A NEF path stops counting as raw
// once switch 3 is off, and TIFF, JPEG and PSD never count.
bool OvkESourceReaderFactory::IsRawPath(const char* path)
{
    using namespace ovke_source_reader_factory;
    const ExtensionEntry* entry = path != nullptr ? EntryFor(path) : nullptr;
    return entry != nullptr && entry->rawSwitch != 0 && OvkEGetRawKind(entry->rawSwitch) != 0;
}

// A non-zero mode builds from the embedded preview, and OpenPath is not called here. Mode 0 opens
// the file, builds from the reader itself and closes it again. The caller keeps the reader and
// owns the returned image.
OvkEImageServerTccb* OvkESourceReaderFactory::BuildImage(const char* path, OvkEPathSource* reader, int32_t mode,
                                                         uint8_t orientationFlag, int32_t format, bool renderRows,
                                                         OvkZProgress* progress, bool keepOrigin, const OvkZRect* rect,
                                                         int32_t orientation)
{
    if (path == nullptr || reader == nullptr)
        return nullptr;
    if (mode != 0) {
        // Keeps the preview alive while BuildFrom draws from it; it goes when this block ends.
        OvkZObjRef holder;
        reader->ReadPreviewFile(&holder, path, mode);
        if (holder.IsEmpty())
            return nullptr;
        return ovke_source_reader_factory::BuildFrom(holder.GetAs<OvkEImageServer>(), rect, renderRows, progress,
                                                     orientationFlag != 0, orientation, keepOrigin);
    }
    if (reader->OpenPath(path, format) != kOvkOk)
        return nullptr;
    // The reader is closed whether or not the build worked, so a null image does not leave the
    // file open.
    OvkEImageServerTccb* image = ovke_source_reader_factory::BuildFrom(reader, rect, renderRows, progress,
                                                                       orientationFlag != 0, orientation, keepOrigin);
    (void)reader->ClosePath();
    return image;
}

OvkEImageServerTccb* OvkESourceReaderFactory::Read(const char* path, const OvkRawDevelopParams* developParameters,
                                                   int32_t mode, uint8_t orientationFlag, int32_t format,
                                                   bool renderRows, OvkZProgress* progress, const OvkZRect* rect)
{
    if (path == nullptr)
        return nullptr;
    OvkEImageServerTccb* image = nullptr;
    {
        // The inner block drops this reference before the fallback opens the same path again.
        OvkZObjRef reader(ovke_source_reader_factory::ReaderFor(path, developParameters));
        if (!reader.IsEmpty())
            image = BuildImage(path, reader.GetAs<OvkEPathSource>(), mode, orientationFlag, format, renderRows,
                               progress, false, rect, 1);
    }
    // The fallback also serves a file whose reader failed to open or build. A preview request gets
    // null instead of the whole picture, and a cancelled read is not started a second time.
    if (image != nullptr || mode != 0 || (progress != nullptr && progress->IsCancelled()))
        return image;

    // No reader claimed the file: the general loader reads it whole.
    OvkZObjRef fileRef(new (std::nothrow) OvkEFileReadServer);
    OvkEFileReadServer* file = fileRef.GetAs<OvkEFileReadServer>();
    if (file == nullptr || file->OpenPath(path, format) != kOvkOk)
        return nullptr;
    OvkEImageServer* source = file;
    OvkZObjRef zoomRef;
    // Without metadata, or with a rotation of 0 and no mirror, the file server is used directly
    // and no zoom server is made.
    if (orientationFlag != 0 && file->GetSettings() != nullptr && file->GetSettings()->GetMetadata() != nullptr) {
        int angle = 0;
        uint8_t mirror = 0;
        if (file->GetSettings()->GetMetadata()->GetRotation(&angle, &mirror, 0) == kOvkOk &&
            (angle != 0 || mirror != 0)) {
            OvkEZoomServer* zoom = new (std::nothrow) OvkEZoomServer;
            zoomRef.AddRef(zoom);
            // If a step fails, source still points at the file and the picture is built unturned.
            // zoomRef holds the zoom server until BuildFrom is done.
            if (zoom != nullptr && zoom->SetAutoOrientation(1) == kOvkOk && zoom->SetSource(fileRef) == kOvkOk)
                source = zoom;
        }
    }
    // Orientation composing is off here because the zoom server has already made the turn;
    // composing it again would turn the picture twice.
    return ovke_source_reader_factory::BuildFrom(source, rect, renderRows, progress, false, 1, false);
}
