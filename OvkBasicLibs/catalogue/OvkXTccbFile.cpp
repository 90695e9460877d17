// Image buffers to and from picture files for the catalogue's bodies.
#include "OvkXTccbFile.h"

#include <windows.h>

#include <string>

#include "OvkFImageLink.h"
#include "OvkZImageFileIO.h"
#include "OvkZString.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"

namespace {

OvkXImageFileServices g_services;  // installed at start-up; read without a lock afterwards

const uint8_t kWhite[4] = {255, 255, 255, 0};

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
    if (g_services.section == nullptr)
        return nullptr;
    OvkZTccb* buffer = g_services.section->CreateTccb(4, kWhite, 4, -1, 0, nullptr);
    if (buffer != nullptr && width > 0 && height > 0)
        buffer->ExtendRect(0, 0, width, height);
    return buffer;
}

OvkZTccb* OvkXLoadTccbFile(const char* path, OvkZProgress* progress)
{
    if (path == nullptr || !IsUsablePath(path) || g_services.section == nullptr)
        return nullptr;
    if (IsOwnPictureFile(path))
        return g_services.section->ReadTccbFile(path, 1, -1, 0, nullptr, progress);
    if (g_services.loader == nullptr)
        return nullptr;
    OvkZTccb* buffer = OvkXCreateImageBuffer(0, 0);
    if (buffer != nullptr && g_services.loader(buffer, path, progress) != kOvkOk) {
        (void)g_services.section->DeleteTccb(buffer);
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
    OvkZImageFileIORead* reader = g_services.reader;
    if (reader == nullptr)
        return kOvkXErrCannotRead;
    OvkZResult r = reader->Open(path);
    if (r != kOvkOk)
        return r;
    OvkZImageFileIOLayerInfo* info = reader->NewLayerInfo();
    r = info != nullptr ? reader->GetLayerInfo(info, 0) : kOvkXErrCannotRead;
    if (r == kOvkOk) {
        // The widest stored image (the first of equal widths); the picture
        // size when the file lists none.
        int32_t width = 0, height = 0;
        const int32_t count = info->GetImageCount();
        if (count == 0)
            (void)info->GetImageSize(&width, &height, -1);
        for (int32_t i = 0; i < count; ++i) {
            int32_t w = 0, h = 0;
            if (info->GetImageSize(&w, &h, i) == kOvkOk && w > width) {
                width = w;
                height = h;
            }
        }
        int32_t x = 0, y = 0;
        info->GetPosition(&x, &y);
        if (width >= 1 && height >= 1)
            *rect = OvkZRect(x, y, x + width, y + height);
        else
            r = kOvkXErrCannotRead;
    }
    if (info != nullptr)
        reader->DeleteLayerInfo(info);
    reader->Close();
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
