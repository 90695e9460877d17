// Image buffers to and from picture files for the catalogue's bodies.
#include "OvkXTccbFile.h"

#include <windows.h>

#include <memory>
#include <new>
#include <string>

#include "OvkFBSBitmap.h"
#include "OvkFImageLink.h"
#include "OvkXTccbHost.h"
#include "OvkYTccb.h"
#include "OvkZImageFileIO.h"
#include "OvkZString.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"

namespace {

OvkXImageFileServices g_services;  // installed at start-up; read without a lock afterwards

const uint8_t kWhite[4] = {255, 255, 255, 0};
const uint8_t kOpaque = 255;  // the fourth byte of pictures the host's raw loaders read

// The installed section, else the started host's default section.
OvkZTccbSection* Section()
{
    if (g_services.section != nullptr)
        return g_services.section;
    return OvkXTccbHost::IsStarted() ? OvkXTccbHost::GetDefaultSection() : nullptr;
}

// Fills target through the installed loader, else the started host's.
OvkZResult Load(OvkZTccb* target, const char* path, OvkZProgress* progress)
{
    if (g_services.loader != nullptr)
        return g_services.loader(target, path, progress);
    if (OvkXTccbHost::IsStarted())
        return OvkXTccbHost::LoadImage(target, path, 1, kOpaque, 0, 0, progress);
    return kOvkXErrCannotRead;
}

// The widest of a set of sizes (the first of equal widths) at an origin.
struct Widest {
    int32_t width = 0, height = 0;
    void Take(int32_t w, int32_t h)
    {
        if (w > width) {
            width = w;
            height = h;
        }
    }
    OvkZResult Answer(OvkZRect* rect, int32_t x, int32_t y) const
    {
        if (width < 1 || height < 1)
            return kOvkXErrCannotRead;
        *rect = OvkZRect(x, y, x + width, y + height);
        return kOvkOk;
    }
};

bool IsOwnPictureFile(const char* path)
{
    return OvkZPath::GetFileExt(OvkZString(path), true).CompareNoCase(".iif") == 0;
}

// A path that may be opened as a file of its own: never a device, a stream
// or a disc path (which names no file until it is resolved).
bool IsUsablePath(const char* path)
{
    return OvkIsPlainFilePath(path) && !OvkIsDiscPath(path);
}

bool Exists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// A name beside the target that keeps its extension (the saver picks the
// format by it) and names no file yet: B".tmp"E, else B".tmp1"E and on.
std::string TemporaryName(const std::string& path, const std::string& extension)
{
    const std::string base = path.substr(0, path.size() - extension.size());
    for (int n = 0; n < 100; ++n) {
        const std::string name = base + ".tmp" + (n == 0 ? std::string() : std::to_string(n)) + extension;
        if (!Exists(name.c_str()))
            return name;
    }
    return std::string();
}

}  // namespace

void OvkXSetImageFileServices(const OvkXImageFileServices& services)
{
    g_services = services;
}

const OvkXImageFileServices& OvkXGetImageFileServices()
{
    return g_services;
}

OvkZTccb* OvkXCreateImageBuffer(int32_t width, int32_t height)
{
    OvkZTccbSection* section = Section();
    if (section == nullptr)
        return nullptr;
    OvkZTccb* buffer = section->CreateTccb(4, kWhite, 4, -1, 0, nullptr);
    if (buffer != nullptr && width > 0 && height > 0)
        buffer->ExtendRect(0, 0, width, height);
    return buffer;
}

OvkFBSBitmap* OvkXCreateBSBitmap(OvkZTccb* buffer, int32_t pixelSize, const void* fill, int32_t fillLength,
                                 int32_t kind, const char* name)
{
    if (buffer != nullptr)
        return new (std::nothrow) OvkFBSBitmap(buffer);
    OvkZTccbSection* section = Section();
    OvkZTccb* made = section != nullptr ? section->CreateTccb(pixelSize, fill, fillLength, -1, kind, name) : nullptr;
    if (made == nullptr)
        return nullptr;
    OvkFBSBitmap* object = new (std::nothrow) OvkFBSBitmap(made);
    if (object == nullptr)
        (void)section->DeleteTccb(made);
    return object;
}

OvkZTccb* OvkXLoadTccbFile(const char* path, OvkZProgress* progress)
{
    OvkZTccbSection* section = Section();
    if (path == nullptr || !IsUsablePath(path) || section == nullptr)
        return nullptr;
    if (IsOwnPictureFile(path))
        return section->ReadTccbFile(path, 1, -1, 0, nullptr, progress);
    OvkZTccb* buffer = OvkXCreateImageBuffer(0, 0);
    if (buffer != nullptr && Load(buffer, path, progress) != kOvkOk) {
        (void)section->DeleteTccb(buffer);
        buffer = nullptr;
    }
    return buffer;
}

OvkZResult OvkXGetImageFileRect(OvkZRect* rect, const char* path)
{
    if (rect == nullptr || path == nullptr || !IsUsablePath(path))
        return kOvkXErrCannotRead;
    if (IsOwnPictureFile(path))
        return OvkZTccbSection::ReadTccbFileRect(rect, path);
    // The installed reader, else a fresh instance of the started host's.
    OvkZImageFileIORead* installed = OvkXTccbHost::IsStarted() ? OvkXTccbHost::GetImageFileReader() : nullptr;
    OvkZImageFileIORead* reader = g_services.reader;
    if (reader == nullptr && installed != nullptr)
        reader = installed->CreateInstance();
    if (reader == nullptr)
        return kOvkXErrCannotRead;
    OvkZResult r = reader->Open(path);
    if (r == kOvkOk) {
        OvkZImageFileIOLayerInfo* info = reader->CreateLayerInfo();
        r = info != nullptr ? reader->GetLayerInfo(info, 0) : kOvkXErrCannotRead;
        if (r == kOvkOk) {
            // The widest stored image (the first of equal widths); the
            // picture size when the file lists none.
            Widest widest;
            int32_t w = 0, h = 0;
            const int32_t count = info->GetImageCount();
            if (count == 0 && info->GetImageSize(&w, &h, -1) == kOvkOk)
                widest.Take(w, h);
            for (int32_t i = 0; i < count; ++i)
                if (info->GetImageSize(&w, &h, i) == kOvkOk)
                    widest.Take(w, h);
            int32_t x = 0, y = 0;
            info->GetPosition(&x, &y);
            r = widest.Answer(rect, x, y);
        }
        if (info != nullptr)
            reader->DeleteLayerInfo(info);
        (void)reader->Close();
    }
    if (reader != g_services.reader)
        installed->DeleteInstance(reader);
    return r;
}

OvkZResult OvkXSaveTccbFile(OvkZTccb* buffer, const char* path, OvkZProgress* progress)
{
    if (buffer == nullptr || path == nullptr || !IsUsablePath(path))
        return kOvkXErrCannotSave;
    const OvkZString extension = OvkZPath::GetFileExt(OvkZString(path), true);
    if (extension.GetLength() < 2)
        return kOvkXErrCannotSave;
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return kOvkXErrCannotSave;
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
            return kOvkXErrTargetLocked;
    }
    if (IsOwnPictureFile(path)) {
        // The section's writer completes "<path>.tmp" before it moves it into place.
        OvkZTccbSection* section = buffer->GetSection();
        return section != nullptr ? section->WriteTccbFile(buffer, path, -1, progress, nullptr) : kOvkXErrCannotSave;
    }
    if (g_services.saver == nullptr)
        return kOvkXErrCannotSave;
    const std::string temp = TemporaryName(path, static_cast<const char*>(extension));
    if (temp.empty())
        return kOvkXErrCannotSave;
    OvkZResult r = g_services.saver(buffer, temp.c_str(), progress);
    if (r == kOvkOk && !Exists(temp.c_str()))
        r = kOvkXErrCannotSave;
    // One step from the complete new file to the target's name.
    if (r == kOvkOk && !MoveFileExA(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        r = kOvkErrContainerRename;
    if (r != kOvkOk)
        DeleteFileA(temp.c_str());
    return r;
}
