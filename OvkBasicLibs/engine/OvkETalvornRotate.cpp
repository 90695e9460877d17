// Turning picture files by quarter turns: JPEG files losslessly, with a
// freshly built Exif block, and any other picture by reading, turning and
// writing it again.
#include "OvkETalvorn.h"

#include <windows.h>

#include <new>

#include "OvkBHJpegTools.h"
#include "OvkEImageOutput.h"
#include "OvkEImageServer.h"
#include "OvkEServices.h"
#include "OvkETalvornEmbedded.h"
#include "OvkETransformServer.h"
#include "OvkZJpegAppSegments.h"
#include "OvkZObjRef.h"
#include "OvkZStorage.h"
#include "OvkZString.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"

namespace {
namespace ovke_talvorn_rotate {

// Turns pictures in one of two ways. OvkETalvorn_RotateFile turns JPEG data losslessly into
// memory, builds the Exif block at the size that came out and only then fills the target; when the
// codec finds no pixels to turn, it copies the source and rewrites the orientation.
// OvkETalvorn_RotateAndSave decodes the picture, turns it through a zoom server and gives it to a
// writer picked by the output's extension.
const int kCopyBlock = 4096;

// The whole of source into target in blocks of 4,096 bytes.
OvkZResult CopyWhole(OvkZStorageFile* source, OvkZStorage* target)
{
    // The rotation has already read from the source, so the copy goes back to 0. For 10,000 bytes
    // the blocks are 4,096, 4,096 and 1,808; the first failure ends the loop.
    OvkZResult r = source->SeekTo(0, kOvkSeekStart);
    int left = source->GetLength();
    uint8_t block[kCopyBlock];
    while (r == kOvkOk && left > 0) {
        const int count = left < kCopyBlock ? left : kCopyBlock;
        r = source->ReadExact(block, count);
        if (r == kOvkOk)
            r = target->WriteExact(block, count);
        left -= count;
    }
    return r;
}

void CloseFile(OvkZStorageFile* file)
{
    // A null or closed file is accepted, which lets OvkETalvorn_RotateFile close the target early
    // and again at its end.
    if (file != nullptr && file->IsOpen())
        static_cast<void>(file->Close());
}

}  // namespace ovke_talvorn_rotate
}  // namespace

bool OvkETalvornJpegAppReplace::Progress(int32_t percent)
{
    m_progress = percent;
    // Without a callback the answer is true; with one, its return value decides and 0 gives false.
    return m_callback != nullptr ? m_callback(m_user, percent) != 0 : true;
}

OvkZResult OvkETalvornJpegAppReplace::Copy(OvkZStorage* source, OvkZStorage* target,
                                           const OvkZJpegAppSegments* segments)
{
    return OvkETalvorn_ReplaceAppSegments(source, target, segments);
}

// Returns -100 for a missing path or an angle other than 90, 180 or 270, -1 when a path, file or
// buffer cannot be had, 100 when the codec answers 1, and otherwise the code of the last step.
OvkZResult OvkETalvorn_RotateFile(const char* sourcePath, int32_t angle, const char* targetPath, uint8_t allowTrim,
                                  OvkETalvornSize* outTurned, OvkETalvornSize* outUnturned, uint8_t useOrientation)
{
    using namespace ovke_talvorn_rotate;
    // 1.
    if (sourcePath == nullptr || targetPath == nullptr || (angle != 90 && angle != 180 && angle != 270))
        return -100;
    // A target that names the source would be emptied before it is read.
    char full[2][MAX_PATH];
    // GetFullPathNameA gives 0 on failure and the needed length when the buffer is too short; both
    // are refused before the names are compared.
    const DWORD n0 = GetFullPathNameA(sourcePath, MAX_PATH, full[0], nullptr);
    const DWORD n1 = GetFullPathNameA(targetPath, MAX_PATH, full[1], nullptr);
    if (n0 == 0 || n0 >= MAX_PATH || n1 == 0 || n1 >= MAX_PATH || lstrcmpiA(full[0], full[1]) == 0)
        return -1;
    // 2.
    OvkZStorageFile source(sourcePath);
    // The source is opened first, so a missing one does not leave a new target behind.
    if (source.Open(kOvkFileRead) != kOvkOk)
        return -1;
    OvkZStorageFile target(targetPath);
    if (target.OpenOrCreate(kOvkFileWrite) != kOvkOk) {
        CloseFile(&source);
        return -1;
    }

    // 3. The Exif block of the turned file, first at a provisional size.
    // The file is read for it once; the block is built again at the turned
    // size below.
    OvkZJpegAppSegments segments;
    uint8_t built = 0, exifJpeg = 0;
    OvkETalvornRotatedExif exif;
    // The first build shows whether a block can be made at all, which picks the branch below;
    // Prepare also sets exifJpeg for the other branch.
    if (exif.Prepare(sourcePath, angle, &exifJpeg) && exif.Build(640, 480, &segments))
        built = 1;

    // 4.
    OvkZStorageMemoryWrite memory;
    OvkBHJSize turned, unturned;
    OvkZResult code;
    if (built != 0) {
        // 5.
        code = OvkBHJpegTools::RotateLossless(&source, &memory, angle, nullptr, allowTrim != 0, &turned, &unturned,
                                              useOrientation != 0, false, kOvkBHJThumbFromPicture);
        if (code == kOvkOk) {
            // When this second build fails, the copy goes on without segments.
            built = exif.Build(turned.width, turned.height, &segments) ? 1 : 0;
            OvkETalvornJpegAppReplace copier;
            // Writing left the position behind the data, so it must return to 0 before the copy
            // reads.
            code = memory.SeekTo(0, kOvkSeekStart);
            if (code == kOvkOk)
                code = copier.Copy(&memory, &target, built != 0 ? &segments : nullptr);
        }
    } else {
        // 6. The codec makes the new thumbnail from the turned picture.
        OvkZTccbSection* section = OvkEGetDefaultSection();
        OvkZTccb* scratch = section != nullptr ? section->CreateTccb(4, nullptr, 0) : nullptr;
        if (scratch == nullptr) {
            CloseFile(&target);
            CloseFile(&source);
            return -1;
        }
        code = OvkBHJpegTools::RotateLossless(&source, &memory, angle, scratch, allowTrim != 0, &turned, &unturned,
                                              useOrientation != 0, true,
                                              exifJpeg != 0 ? kOvkBHJThumbKeepBox : kOvkBHJThumbFromPicture);
        OvkEFreeBuffer(scratch);
        if (code == kOvkOk) {
            OvkETalvornJpegAppReplace copier;
            code = memory.SeekTo(0, kOvkSeekStart);
            if (code == kOvkOk)
                code = copier.Copy(&memory, &target, nullptr);
        }
    }
    // With code 1 nothing is copied to the target, but the sizes are still handed back.
    if (code == kOvkOk || code == 1) {
        if (outTurned != nullptr) {
            outTurned->width = turned.width;
            outTurned->height = turned.height;
        }
        if (outUnturned != nullptr) {
            outUnturned->width = unturned.width;
            outUnturned->height = unturned.height;
        }
    }

    // 7.
    if (code == 1) {
        code = 100;
    } else if (code == 2) {
        // Nothing to turn in the pixels: a copy with the new orientation.
        code = CopyWhole(&source, &target);
        // Closed here because OvkEWriteOrientation works on the file by its path.
        CloseFile(&target);
        if (code == kOvkOk)
            code = OvkEWriteOrientation(targetPath, angle, useOrientation, 0);
    }
    CloseFile(&target);
    CloseFile(&source);
    return code;
}

OvkZResult OvkETalvorn_RotateAndSave(const char* inputPath, int32_t angle, const char* outputPath)
{
    if (inputPath == nullptr || outputPath == nullptr)
        return -1;
    OvkEImageServerTccb* read = OvkETalvorn::Read(inputPath, nullptr, 0, 0, -2, 0, nullptr);
    if (read == nullptr)
        return -1;
    // The references let go in reverse order of declaration: the writer first, then the turned
    // picture, the zoom server and at last the picture it reads from.
    OvkZObjRef readRef(read);
    OvkZObjRef zoomRef(new (std::nothrow) OvkEZoomServer);
    OvkEZoomServer* zoom = zoomRef.GetAs<OvkEZoomServer>();
    OvkZObjRef turnedRef(new (std::nothrow) OvkEImageServerTccb);
    OvkEImageServerTccb* turned = turnedRef.GetAs<OvkEImageServerTccb>();
    if (zoom == nullptr || turned == nullptr || zoom->AttachSource(read) != kOvkOk ||
        zoom->SetRotation(angle) != kOvkOk || turned->Build(zoom, nullptr, true, nullptr, false, 1, false) != kOvkOk)
        return -1;

    const OvkZString extension = OvkZPath::GetFileExt(outputPath, false);
    OvkZObjRef writerRef;
    if (OvkZMbcs::CompareNoCase(extension, "TIF") == 0 || OvkZMbcs::CompareNoCase(extension, "TIFF") == 0) {
        OvkETalvornTiffWriter* w = new (std::nothrow) OvkETalvornTiffWriter;
        writerRef.AddRef(w);
        if (w != nullptr)
            static_cast<void>(w->SetExifOption(1));
    } else if (OvkZMbcs::CompareNoCase(extension, "JPG") == 0 || OvkZMbcs::CompareNoCase(extension, "JPEG") == 0) {
        OvkETalvornJpegWriter* w = new (std::nothrow) OvkETalvornJpegWriter;
        writerRef.AddRef(w);
        if (w != nullptr)
            static_cast<void>(w->SetExifOption(0));
    } else {
        writerRef.AddRef(new (std::nothrow) OvkEImageOutputFile);
    }
    OvkEImageOutput* writer = writerRef.GetAs<OvkEImageOutput>();
    if (writer == nullptr)
        return -1;
    // The picture must be set before Open, since OvkEImageOutputFile refuses to open without one.
    static_cast<void>(writer->SetImage(turned));
    static_cast<void>(writer->SetPixelKind(-3));
    static_cast<void>(writer->SetExifMode(1));
    static_cast<void>(writer->SetThumbnail(2, 160, 120));
    static_cast<void>(writer->SetProfileMode(1, nullptr, 0));
    if (writer->Open(outputPath) != kOvkOk)
        return -1;
    const OvkZResult r = writer->Write(nullptr, nullptr);
    static_cast<void>(writer->Close());
    return r;
}
