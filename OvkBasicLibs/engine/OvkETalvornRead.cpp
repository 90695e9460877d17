// Reading pictures into engine images: the maker's raw development with
// develop settings, any picture by its extension, and the LZW test that the
// reading entry asks first.
#include "OvkETalvorn.h"

#include <new>
#include <windows.h>

#include "OvkEImageServer.h"
#include "OvkEImageSettings.h"
#include "OvkERawReader.h"
#include "OvkESourceReader.h"
#include "OvkESourceReaderFactory.h"
#include "OvkETalExifLib.h"
#include "OvkETalvornRawReader.h"
#include "OvkETransformServer.h"
#include "OvkZObjRef.h"
#include "OvkZString.h"

namespace {
namespace ovke_talvorn_read {

bool IsOneOf(const char* extension, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (OvkZMbcs::CompareNoCase(extension, n) == 0)
            return true;
    return false;
}

// A new engine image built from source, or null (the image deleted).
OvkEImageServerTccb* BuildImage(OvkEImageServer* source, OvkZProgress* progress, bool composeOrientation,
                                bool keepOrigin)
{
    OvkEImageServerTccb* image = new (std::nothrow) OvkEImageServerTccb;
    if (image == nullptr)
        return nullptr;
    if (image->Build(source, nullptr, true, progress, composeOrientation, 1, keepOrigin) != kOvkOk) {
        delete image;
        return nullptr;
    }
    return image;
}

// Whether the file begins as a JPEG stream does (a start-of-image marker
// and the next marker's 0xFF): such a file is no TIFF.
bool BeginsAsJpeg(const char* path)
{
    // The full sharing flags let the file be opened while another program has it open for writing
    // or deletion. If it still cannot be opened, the answer is false and the caller goes on to ask
    // the metadata library.
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    uint8_t head[3] = {};
    DWORD got = 0;
    const bool read = ReadFile(file, head, sizeof head, &got, nullptr) != 0;
    CloseHandle(file);
    // ReadFile also succeeds at the end of a file with fewer bytes than asked for, so the count is
    // checked: a file shorter than three bytes never matches.
    return read && got == sizeof head && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

}  // namespace ovke_talvorn_read
}  // namespace

// The thumbnail wins when both are asked for. 0 means the full picture, and callers test for it to
// choose between an embedded picture and a real decode.
int32_t OvkETalvorn::RequestCode(uint8_t thumbnail, uint8_t preview)
{
    if (thumbnail != 0)
        return kOvkEEmbeddedThumbnail;
    return preview != 0 ? kOvkEEmbeddedPreview : 0;
}

// Either builds an image from a picture embedded in the raw file, in which case develop and format
// play no part, or develops the raw data with the given settings. Returns null on failure.
OvkEImageServerTccb* OvkETalvorn::ReadTRF(const char* path, const OvkETalvornDevelopParameter* develop,
                                          uint8_t thumbnail, uint8_t upright, int32_t format, uint8_t preview,
                                          OvkZProgress* progress)
{
    using namespace ovke_talvorn_read;
    if (path == nullptr)
        return nullptr;
    OvkZObjRef readerRef(new (std::nothrow) OvkETalvornRawReader);
    OvkETalvornRawReader* reader = readerRef.GetAs<OvkETalvornRawReader>();
    if (reader == nullptr)
        return nullptr;
    const int32_t code = RequestCode(thumbnail, preview);
    if (code != 0) {
        OvkZObjRef embedded;
        // The result is not looked at: a failed read shows as an embedded reference that gives no
        // image server.
        reader->ReadPreviewFile(&embedded, path, code);
        OvkEImageServer* source = embedded.GetAs<OvkEImageServer>();
        if (source == nullptr)
            return nullptr;
        // Declared outside the block because source may point to the zoom server, which has to
        // live until BuildImage has finished.
        OvkZObjRef zoomRef;
        if (upright != 0 && source->GetSettings() != nullptr && source->GetSettings()->GetOrientation() != 1) {
            OvkEZoomServer* zoom = new (std::nothrow) OvkEZoomServer;
            zoomRef.AddRef(zoom);
            // If the server cannot be made or attached, source stays the embedded picture and the
            // image is built without being turned.
            if (zoom != nullptr && zoom->SetAutoOrientation(1) == kOvkOk && zoom->AttachSource(source) == kOvkOk)
                source = zoom;
        }
        return BuildImage(source, progress, false, false);
    }
    // The develop settings must be in the reader before the factory starts reading through it.
    static_cast<void>(reader->SetDevelopSettings(develop));
    return OvkESourceReaderFactory::BuildImage(path, reader, 0, upright, format, true, progress, true, nullptr, 1);
}

// Chooses the reader by the file's extension alone, not by its content. TRF, TEF, TIF and TIFF
// each get one attempt. A JPEG gets up to three: the fast decoder, the maker's JPEG reader, then
// the general loader. Other extensions go straight to the general loader.
OvkEImageServerTccb* OvkETalvorn::Read(const char* path, const OvkRawDevelopParams* rawParameters, uint8_t thumbnail,
                                       uint8_t upright, int32_t format, uint8_t preview, OvkZProgress* progress)
{
    using namespace ovke_talvorn_read;
    if (path == nullptr)
        return nullptr;
    const int32_t code = RequestCode(thumbnail, preview);
    const OvkZString extension = OvkZPath::GetFileExt(path, false);
    const bool jpeg = IsOneOf(extension, {"JPG", "JPEG", "JPE", "JFIF"});
    OvkZObjRef readerRef;
    if (IsOneOf(extension, {"TRF", "TEF"})) {
        OvkETrfReader* raw = new (std::nothrow) OvkETrfReader;
        readerRef.AddRef(raw);
        if (raw != nullptr && rawParameters != nullptr)
            raw->SetDevelopParams(rawParameters);
    } else if (IsOneOf(extension, {"TIF", "TIFF"})) {
        readerRef.AddRef(new (std::nothrow) OvkETalvornTiffReader);
    } else if (jpeg) {
        // The fast decoder gives only the full picture, so a request for an embedded one skips it.
        // If it cannot open the file or the image cannot be built, nothing is reported and the
        // next reader tries.
        if (code == 0) {
            OvkZObjRef fastRef(new (std::nothrow) OvkEJpegFileServer);
            OvkEJpegFileServer* fast = fastRef.GetAs<OvkEJpegFileServer>();
            if (fast != nullptr && fast->OpenPath(path, format) == kOvkOk) {
                if (OvkEImageServerTccb* image = BuildImage(fast, progress, upright != 0, true))
                    return image;
            }
        }
        readerRef.AddRef(new (std::nothrow) OvkETalvornJpegReader);
    }
    if (!readerRef.IsEmpty()) {
        OvkEImageServerTccb* image = OvkESourceReaderFactory::BuildImage(
            path, readerRef.GetAs<OvkEPathSource>(), code, upright, format, true, progress, false, nullptr, 1);
        // The reader is let go before the general loader may open the same path.
        readerRef.Release();
        // A failed TIFF or raw read does not fall back.
        if (image != nullptr || !jpeg)
            return image;
    }
    return OvkESourceReaderFactory::Read(path, rawParameters, code, upright, format, true, progress, nullptr);
}

// True only when the library opens the file and its compression tag reads as LZW. A null path, a
// missing library or a failure at any step answers false, so false does not prove that the file is
// a readable picture of another kind.
bool OvkETalvorn_TestLzwTiff(const char* path)
{
    // A JPEG is answered from its first bytes: the metadata library's open
    // and parse of it (and, the first time, the library's load: some 10-30
    // ms of the first picture a program opens) would find no TIFF either.
    if (path == nullptr || ovke_talvorn_read::BeginsAsJpeg(path))
        return false;
    const OvkETalExifApi* api = OvkEGetTalExifLib();
    if (api == nullptr)
        return false;
    ITalUnknown* file = nullptr;
    ITalImgProperty* property = nullptr;
    ITalTiffOperator* tiff = nullptr;
    ITalTag* tag = nullptr;
    int32_t value = 0;
    bool lzw = false;
    // Each step needs the object the one before it gave, and the chain stops at the first failure.
    // The pointers all start as null, so the releases below serve every outcome, however far the
    // chain came.
    if (api->openFile(&file, path, 7) == 0 && file != nullptr &&
        api->getProperty(&property, file, 0, 0, 0, 0, 0) == 0 && property != nullptr &&
        property->QueryInterface(*api->tiffOperatorId, reinterpret_cast<void**>(&tiff)) == 0 && tiff != nullptr &&
        api->createObject(api->tagId, reinterpret_cast<void**>(&tag)) == 0 && tag != nullptr) {
        TalEntry entry = {0, 0};
        // In TIFF, tag 259 is Compression and its value 5 means LZW.
        lzw = tag->SetTag(259) == 0 && tiff->FindTag(&entry, tag) == 0 && tiff->GetInteger(entry, &value) == 0 &&
              value == 5;
    }
    OvkETalRelease(tag);
    OvkETalRelease(tiff);
    OvkETalRelease(property);
    OvkETalRelease(file);
    return lzw;
}
