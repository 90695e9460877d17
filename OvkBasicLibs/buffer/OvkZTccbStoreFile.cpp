// Picture files (".iif"): a container with a block of kind 256 holding a
// preview (the picture fitted into 200 x 200 by the nearest-pixel copy,
// stored in mode 2) and a block of kind 1 holding the picture.
//
// A file is written under a temporary name next to the target and put in
// place only when it is complete, so a failed write leaves an existing file
// at the path as it was.
#include "OvkZTccbSection.h"

#include "OvkZFileFormat.h"
#include "OvkZGeometry.h"
#include "OvkZTccbRaster.h"
#include "OvkZTccbStoreStream.h"

#include <windows.h>

#include <string>

namespace {
namespace ovkz_tccb_store_file {

const int kPreviewKind = 256;
const int kPictureKind = 1;
const int kPreviewSide = 200;

// Steps to the first block of kind 1; -10707 when there is none.
OvkZResult FindPicture(OvkZFileFormat* f)
{
    for (;;) {
        int kind = 0;
        OvkZResult r = f->NextBlock(&kind, nullptr, nullptr);
        if (r != kOvkOk)
            return kOvkErrContainerRead;
        if (kind == kPictureKind)
            return kOvkOk;
    }
}

// A blank buffer like the source holding the source fitted into the
// preview square; null on failure.
OvkZTccb* MakePreview(OvkZTccbSection* section, OvkZTccb* source)
{
    OvkZTccb* preview = section->CopyTccbRect(OvkZRect(0, 0, 0, 0), source, false, -1, 0, nullptr);
    if (preview == nullptr)
        return nullptr;
    const OvkZRect rect = source->GetRect();
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return preview;
    OvkZZoomTransform zoom;
    const OvkZRect square(0, 0, kPreviewSide, kPreviewSide);
    OvkZRect target;
    if (zoom.FitRect(rect, square, 0.0, 1e9) != kOvkOk || !target.IntersectRect(zoom.InverseMapRect(rect), square) ||
        OvkZTccbRaster::BlendCopyRect(source, preview, target, &zoom, 0, 1, nullptr) != kOvkOk) {
        (void)section->DeleteTccb(preview);
        return nullptr;
    }
    return preview;
}

OvkZResult WriteBlock(OvkZFileFormat* f, int kind, OvkZTccbSection* section, OvkZTccb* buffer, int mode,
                      OvkZProgress* progress, void* encoderParam)
{
    OvkZResult r = f->BeginBlock(kind, 0);
    if (r == kOvkOk)
        r = section->WriteTccb(buffer, f, mode, progress, encoderParam, nullptr);
    if (r == kOvkOk)
        r = f->EndBlock();
    return r;
}

}  // namespace ovkz_tccb_store_file
}  // namespace

OvkZResult OvkZTccbSection::WriteTccbFile(OvkZTccb* buffer, const char* path, int mode, OvkZProgress* progress,
                                          void* encoderParam)
{
    using namespace ovkz_tccb_store_file;
    if (buffer == nullptr || path == nullptr || path[0] == '\0')
        return kOvkErrBadArgument;
    const std::string temp = std::string(path) + ".tmp";
    OvkZFileFormat f;
    OvkZResult r = f.CreateAlways(temp.c_str());
    if (r != kOvkOk)
        r = f.Create(temp.c_str());
    if (r != kOvkOk)
        return r;
    OvkZTccb* preview = MakePreview(this, buffer);
    if (preview == nullptr)
        r = kOvkErrNoMemory;
    if (r == kOvkOk)
        r = WriteBlock(&f, kPreviewKind, this, preview, 2, nullptr, nullptr);
    if (preview != nullptr)
        (void)DeleteTccb(preview);
    if (r == kOvkOk)
        r = WriteBlock(&f, kPictureKind, this, buffer, mode, progress, encoderParam);
    OvkZResult closed = f.Close();
    if (r == kOvkOk)
        r = closed;
    if (r == kOvkOk && !MoveFileExA(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING))
        r = kOvkErrContainerRename;
    if (r != kOvkOk)
        (void)f.Remove(temp.c_str());
    return r;
}

OvkZTccb* OvkZTccbSection::ReadTccbFile(const char* path, int optimiseMode, int position, int kind, const char* name,
                                        OvkZProgress* progress)
{
    using namespace ovkz_tccb_store_file;
    if (path == nullptr)
        return nullptr;
    OvkZFileFormat f;
    if (f.Open(path) != kOvkOk)
        return nullptr;
    OvkZTccb* buffer = nullptr;
    if (FindPicture(&f) == kOvkOk)
        buffer = ReadTccb(&f, optimiseMode, position, kind, name, progress, nullptr);
    (void)f.Close();
    return buffer;
}

OvkZResult OvkZTccbSection::ReadTccbFileRect(OvkZRect* rect, const char* path)
{
    using namespace ovkz_tccb_store_file;
    if (rect == nullptr || path == nullptr)
        return kOvkErrBadArgument;
    OvkZFileFormat f;
    OvkZResult r = f.Open(path);
    if (r != kOvkOk)
        return r;
    r = FindPicture(&f);
    if (r == kOvkOk) {
        OvkZTccbContainerStream s(&f);
        int version = 0;
        OvkZRect stored;
        r = OvkZTccbReadStoredHeader(s, &version, nullptr, &stored);
        if (r == kOvkOk && version != 1)
            r = kOvkErrContainerVersion;
        if (r == kOvkOk)
            *rect = stored;
    }
    (void)f.Close();
    return r;
}
