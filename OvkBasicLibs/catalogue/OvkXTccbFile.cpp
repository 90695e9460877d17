// Image buffers to and from picture files for the catalogue's bodies.
#include "OvkXTccbFile.h"

#include <windows.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include <io.h>
#include <stdio.h>
#include <string.h>

#include "OvkFBSBitmap.h"
#include "OvkFImageLink.h"
#include "OvkXTccbHost.h"
#include "OvkYTccb.h"
#include "OvkZFileFormat.h"
#include "OvkZFileKind.h"
#include "OvkZObject.h"
#include "OvkZImageFileIO.h"
#include "OvkZProgress.h"
#include "OvkZString.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "OvkZTccbSequential.h"

namespace {
namespace ovkx_tccb_file {

OvkXImageFileServices g_services;  // installed at start-up; read without a lock afterwards
OvkXSaveFaultHook g_saveFaultHook = nullptr;

const uint8_t kWhite[4] = {255, 255, 255, 0};

OvkZTccbSection* Section()
{
    return OvkXGetDefaultSection();
}

// Fills target through the installed loader, else the started host's.
OvkZResult Load(OvkZTccb* target, const char* path, int32_t mode, uint8_t fourthByte, int32_t maxWidth,
                int32_t maxHeight, OvkZProgress* progress)
{
    if (g_services.loader != nullptr)
        return g_services.loader(target, path, mode, fourthByte, maxWidth, maxHeight, progress);
    if (OvkXTccbHost::IsStarted())
        return OvkXTccbHost::LoadImage(target, path, mode, fourthByte, maxWidth, maxHeight, progress);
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

bool IsRawPair(const OvkZString& extension)
{
    return extension.CompareNoCase(".rgb") == 0 || extension.CompareNoCase(".ipr") == 0;
}

// Replacement test of a file of the target: 0 when it is missing or may be
// replaced, else the refusal.
OvkZResult CheckReplaceable(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return kOvkOk;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return kOvkXErrCannotSave;
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? kOvkXErrTargetLocked : static_cast<OvkZResult>(kOvkOk);
}

// Whether the installed fault hook fails this step of a save.
bool Fails(OvkXSaveStep step, int32_t index)
{
    return g_saveFaultHook != nullptr && g_saveFaultHook(step, index);
}

// Flushes a written file to the disc: 0 or kOvkXErrCannotSave.
OvkZResult FlushFile(FILE* f)
{
    if (fflush(f) != 0 || Fails(kOvkXSaveFlush, 0))
        return kOvkXErrCannotSave;
    return _commit(_fileno(f)) == 0 ? static_cast<OvkZResult>(kOvkOk) : kOvkXErrCannotSave;
}

// Flushes a file that another writer wrote and closed: 0 or kOvkXErrCannotSave.
OvkZResult FlushPath(const std::string& path)
{
    if (Fails(kOvkXSaveFlush, 0))
        return kOvkXErrCannotSave;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return kOvkXErrCannotSave;
    const BOOL ok = FlushFileBuffers(h);
    CloseHandle(h);
    return ok ? static_cast<OvkZResult>(kOvkOk) : kOvkXErrCannotSave;
}

// Moves a complete temporary file over its final name in one step: the old
// file stays whole until the new one takes its name.
OvkZResult Replace(const std::string& temp, const std::string& final)
{
    if (Fails(kOvkXSaveReplace, 0) ||
        !MoveFileExA(temp.c_str(), final.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return kOvkErrContainerRename;
    return kOvkOk;
}

// Progress of a save: the row count first, then 32 at each row whose
// distance from the top is a multiple of 32; 1 when the user cancels.
struct SaveProgress {
    OvkZProgress* progress;
    SaveProgress(OvkZProgress* p, int32_t rows) : progress(p)
    {
        if (progress != nullptr)
            (void)progress->SetRange(rows, true);
    }
    OvkZResult Row(int32_t y)
    {
        if (progress == nullptr || y % 32 != 0)
            return kOvkOk;
        (void)progress->SetPos(32, true);
        return progress->IsCancelled() ? 1 : kOvkOk;
    }
};

// Writes the raw pair of a buffer under two temporary names: the size line
// (four numbers right-aligned in four characters, no line end) and the
// pixels, red, green and blue, rows top to bottom. 0, 1 when cancelled,
// kOvkXErrCannotSave for a file that cannot be written, -10409 without a
// row accessor.
OvkZResult WriteRawPair(OvkZTccb* buffer, const OvkZRect& rect, const std::string& ipr, const std::string& rgb,
                        OvkZProgress* progress)
{
    char line[64];
    const int n = snprintf(line, sizeof line, "%4d %4d %4d %4d", rect.Width(), rect.Height(), rect.left, rect.top);
    {
        FILE* f = Fails(kOvkXSaveCreate, 0) ? nullptr : fopen(ipr.c_str(), "wb");
        if (f == nullptr)
            return kOvkXErrCannotSave;
        bool ok = fwrite(line, 1, static_cast<size_t>(n), f) == static_cast<size_t>(n);
        ok = FlushFile(f) == kOvkOk && ok;
        if (fclose(f) != 0 || !ok)
            return kOvkXErrCannotSave;
    }
    FILE* f = Fails(kOvkXSaveCreate, 1) ? nullptr : fopen(rgb.c_str(), "wb");
    if (f == nullptr)
        return kOvkXErrCannotSave;
    OvkZResult r = kOvkOk;
    OvkZTccbSequential* rows = buffer->CreateSequential(rect, false, 0, false, kOvkChannelAll, nullptr, nullptr);
    if (rows == nullptr)
        r = kOvkErrTccbAccessor;
    SaveProgress steps(progress, rect.Height());
    std::vector<uint8_t> out(static_cast<size_t>(rect.Width()) * 3);
    for (int y = 0; r == kOvkOk && y < rect.Height(); ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(rows->ReadLine());
        if (row == nullptr) {
            r = kOvkXErrCannotSave;
            break;
        }
        for (int x = 0; x < rect.Width(); ++x) {
            out[x * 3] = row[x * 4 + 2];
            out[x * 3 + 1] = row[x * 4 + 1];
            out[x * 3 + 2] = row[x * 4];
        }
        if (Fails(kOvkXSaveRow, y) || fwrite(out.data(), 1, out.size(), f) != out.size())
            r = kOvkXErrCannotSave;
        if (r == kOvkOk)
            r = steps.Row(y);
    }
    if (rows != nullptr)
        (void)buffer->DeleteSequential(rows);
    if (r == kOvkOk)
        r = FlushFile(f);
    if (fclose(f) != 0 && r == kOvkOk)
        r = kOvkXErrCannotSave;
    return r;
}

// Saves the raw pair: both files complete under temporary names, then each
// moved over its target in one step, the pixels first. A reader refuses a
// pair whose pixel file does not match the size line, so a stop between the
// two moves leaves a clear error, never shifted pixels.
OvkZResult SaveRawPair(OvkZTccb* buffer, const OvkZRect& rect, const std::string& path, OvkZProgress* progress)
{
    const std::string base = path.substr(0, path.size() - 4);
    const std::string ipr = base + ".ipr", rgb = base + ".rgb";
    OvkZResult r = CheckReplaceable(ipr);
    if (r == kOvkOk)
        r = CheckReplaceable(rgb);
    if (r != kOvkOk)
        return r;
    const std::string iprTemp = ipr + ".tmp", rgbTemp = rgb + ".tmp";
    r = WriteRawPair(buffer, rect, iprTemp, rgbTemp, progress);
    if (r == kOvkOk)
        r = Replace(rgbTemp, rgb);
    if (r == kOvkOk)
        r = Replace(iprTemp, ipr);
    DeleteFileA(iprTemp.c_str());
    DeleteFileA(rgbTemp.c_str());
    return r;
}

// Writes the buffer's rows through a new instance of the writing interface
// into the temporary path: the given description copied, one resolution,
// the rectangle's origin and size, 8 bits a pixel byte. 0, 1 when
// cancelled, -10409 without a row reader, kOvkXErrCannotSave for a missing
// description or row, else the writer's code.
OvkZResult WriteThroughWriter(OvkZImageFileIOWrite* installed, OvkZTccb* buffer, const OvkZRect& rect,
                              const std::string& temp, const OvkZImageFileIOLayerInfo* given, OvkZProgress* progress)
{
    OvkZImageFileIOWrite* writer = installed->CreateInstance();
    if (writer == nullptr)
        return kOvkXErrCannotSave;
    OvkZResult r = Fails(kOvkXSaveCreate, 0) ? kOvkXErrCannotSave : writer->Open(temp.c_str());
    if (r != kOvkOk) {
        installed->DeleteInstance(writer);
        return r;
    }
    OvkZImageFileIOLayerInfo* info = writer->CreateLayerInfo();
    if (info == nullptr)
        r = kOvkXErrCannotSave;
    bool begun = false;
    if (r == kOvkOk) {
        if (given != nullptr)
            (void)info->CopyFrom(*given);
        (void)info->SetImageCount(1);
        info->SetPosition(rect.left, rect.top);
        (void)info->SetImageSize(rect.Width(), rect.Height(), -1);
        (void)info->SetImageSize(rect.Width(), rect.Height(), 0);
        r = writer->BeginWriteLayer(info, buffer->GetPixelSize() * 8);
        begun = r == kOvkOk;
    }
    if (r == kOvkOk) {
        OvkZTccbSequential* rows = buffer->CreateSequential(rect, false, 0, false, kOvkChannelAll, nullptr, nullptr);
        if (rows == nullptr)
            r = kOvkErrTccbAccessor;
        SaveProgress steps(progress, rect.Height());
        for (int y = 0; r == kOvkOk && y < rect.Height(); ++y) {
            const uint8_t* row = rows->ReadLine();
            if (row == nullptr || Fails(kOvkXSaveRow, y) || writer->WriteLine(row) != kOvkOk)
                r = kOvkXErrCannotSave;
            if (r == kOvkOk)
                r = steps.Row(y);
        }
        if (rows != nullptr)
            (void)buffer->DeleteSequential(rows);
    }
    if (begun) {
        const OvkZResult ended = writer->EndWriteLayer();
        if (r == kOvkOk && ended != kOvkOk)
            r = kOvkXErrCannotSave;
    }
    if (info != nullptr)
        writer->DeleteLayerInfo(info);
    const OvkZResult closed = writer->Close();
    if (r == kOvkOk && closed != kOvkOk)
        r = kOvkXErrCannotSave;
    installed->DeleteInstance(writer);
    return r;
}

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

}  // namespace ovkx_tccb_file
}  // namespace

void OvkXSetImageFileServices(const OvkXImageFileServices& services)
{
    using namespace ovkx_tccb_file;
    g_services = services;
}

const OvkXImageFileServices& OvkXGetImageFileServices()
{
    using namespace ovkx_tccb_file;
    return g_services;
}

OvkZTccbSection* OvkXGetDefaultSection()
{
    using namespace ovkx_tccb_file;
    if (g_services.section != nullptr)
        return g_services.section;
    return OvkXTccbHost::IsStarted() ? OvkXTccbHost::GetDefaultSection() : nullptr;
}

OvkZTccb* OvkXCreateImageBuffer(int32_t width, int32_t height)
{
    using namespace ovkx_tccb_file;
    OvkZTccbSection* section = Section();
    if (section == nullptr)
        return nullptr;
    OvkZTccb* buffer = section->CreateTccb(4, kWhite, 4, -1, 0, nullptr);
    if (buffer != nullptr && width > 0 && height > 0)
        buffer->ExtendRect(0, 0, width, height);
    return buffer;
}

OvkZTccb* OvkXCreateCheckerTccb(const uint8_t odd[4], const uint8_t even[4])
{
    using namespace ovkx_tccb_file;
    OvkZTccbSection* section = Section();
    if (section == nullptr || odd == nullptr || even == nullptr)
        return nullptr;
    // One 32 x 32 tile of 4-byte pixels: the fill pattern every tile reads
    // as until written.
    uint8_t tile[32 * 32 * 4];
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c)
            memcpy(&tile[(r * 32 + c) * 4], ((r / 16 + c / 16) & 1) != 0 ? odd : even, 4);
    return section->CreateTccb(4, tile, static_cast<int32_t>(sizeof tile), -1, 0, nullptr);
}

OvkZResult OvkXDecodeTccbBlock(OvkZTccb* buffer, const void* data, int32_t length, int32_t left, int32_t top,
                               int32_t mode)
{
    return OvkXTccbHost::DecodeJpegBlock(buffer, data, length, left, top, mode);
}

OvkZResult OvkXEncodeTccbBlock(OvkZTccb* buffer, void** data, int32_t* length, const OvkZImageFileIOLayerInfo* info)
{
    return OvkXTccbHost::EncodeJpegBlock(buffer, data, length, const_cast<OvkZImageFileIOLayerInfo*>(info));
}

OvkFBSBitmap* OvkXCreateBSBitmap(OvkZTccb* buffer, int32_t pixelSize, const void* fill, int32_t fillLength,
                                 int32_t kind, const char* name)
{
    using namespace ovkx_tccb_file;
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

OvkZTccb* OvkXLoadTccbFile(const char* path, int32_t mode, int32_t fourthByte, int32_t pixelSize, const void* fill,
                           int32_t fillLength, int32_t kind, const char* name, int32_t maxWidth, int32_t maxHeight,
                           OvkZProgress* progress)
{
    using namespace ovkx_tccb_file;
    OvkZTccbSection* section = Section();
    if (path == nullptr || !IsUsablePath(path) || section == nullptr)
        return nullptr;
    if (IsOwnPictureFile(path)) {
        // The stored reader reports its read position, so the progress
        // object's total is the file's length.
        if (progress != nullptr) {
            OvkZFileFormat container;
            int length = 0;
            if (container.Open(path) != kOvkOk)
                return nullptr;
            if (container.GetFileLength(&length) == kOvkOk)
                (void)progress->SetRange(length, true);
            (void)container.Close();
        }
        return section->ReadTccbFile(path, mode, -1, kind, name, progress);
    }
    OvkZTccb* buffer = section->CreateTccb(pixelSize, fill, fill != nullptr ? fillLength : 0, -1, kind, name);
    if (buffer != nullptr &&
        Load(buffer, path, mode, static_cast<uint8_t>(fourthByte & 0xFF), maxWidth, maxHeight, progress) != kOvkOk) {
        (void)section->DeleteTccb(buffer);
        buffer = nullptr;
    }
    return buffer;
}

OvkZResult OvkXGetImageFileRect(OvkZRect* rect, const char* path)
{
    using namespace ovkx_tccb_file;
    if (rect == nullptr || path == nullptr || !IsUsablePath(path))
        return kOvkXErrCannotRead;
    if (IsOwnPictureFile(path))
        return OvkZTccbSection::ReadTccbFileRect(rect, path);
    const std::string name(path);
    if (name.size() > 4 && IsRawPair(OvkZPath::GetFileExt(OvkZString(path), true))) {
        int32_t v[4] = {};
        if (!OvkXTccbHost::ReadRawPairHeader((name.substr(0, name.size() - 4) + ".ipr").c_str(), v))
            return kOvkXErrCannotRead;
        *rect = OvkZRect(v[2], v[3], v[2] + v[0], v[3] + v[1]);
        return kOvkOk;
    }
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

void OvkXSetSaveFaultHook(OvkXSaveFaultHook hook)
{
    using namespace ovkx_tccb_file;
    g_saveFaultHook = hook;
}

OvkZResult OvkXSaveTccbFile(OvkZTccb* buffer, const char* path, const OvkZImageFileIOLayerInfo* info,
                            int32_t storageMode, OvkZProgress* progress)
{
    using namespace ovkx_tccb_file;
    if (buffer == nullptr || path == nullptr || !IsUsablePath(path))
        return kOvkXErrCannotSave;
    const OvkZString extension = OvkZPath::GetFileExt(OvkZString(path), true);
    if (extension.GetLength() < 2)
        return kOvkXErrCannotSave;
    OvkZResult r = CheckReplaceable(path);
    if (r != kOvkOk)
        return r;
    // An empty picture would replace the user's file with nothing.
    const OvkZRect rect = buffer->GetRect();
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return kOvkXErrCannotSave;
    if (IsRawPair(extension))
        return SaveRawPair(buffer, rect, path, progress);
    if (IsOwnPictureFile(path)) {
        // The section's writer completes "<path>.tmp" before it moves it into place.
        OvkZTccbSection* section = buffer->GetSection();
        return section != nullptr ? section->WriteTccbFile(buffer, path, storageMode, progress,
                                                           const_cast<OvkZImageFileIOLayerInfo*>(info))
                                  : kOvkXErrCannotSave;
    }
    // The installed saver, else the installed writing interface.
    OvkZImageFileIOWrite* writer = g_services.writer;
    if (writer == nullptr && OvkXTccbHost::IsStarted())
        writer = OvkXTccbHost::GetImageFileWriter();
    if (g_services.saver == nullptr && writer == nullptr)
        return kOvkXErrCannotSave;
    const std::string temp = TemporaryName(path, static_cast<const char*>(extension));
    if (temp.empty())
        return kOvkXErrCannotSave;
    // The Q0 format writes its description beside its pixels: "<B>.tmp.fal"
    // next to "<B>.tmp.q0", ending as "<B>.fal".
    const bool q0 = extension.CompareNoCase(".q0") == 0;
    const std::string target(path);
    const std::string falTemp = temp.substr(0, temp.size() - extension.GetLength()) + ".fal";
    const std::string fal = target.substr(0, target.size() - extension.GetLength()) + ".fal";
    if (q0)
        r = CheckReplaceable(fal);
    if (r == kOvkOk)
        r = g_services.saver != nullptr ? g_services.saver(buffer, temp.c_str(), progress)
                                        : WriteThroughWriter(writer, buffer, rect, temp, info, progress);
    if (r == kOvkOk && (!Exists(temp.c_str()) || (q0 && !Exists(falTemp.c_str()))))
        r = kOvkXErrCannotSave;
    if (r == kOvkOk)
        r = FlushPath(temp);
    if (r == kOvkOk && q0)
        r = FlushPath(falTemp);
    // One step from each complete new file to its final name.
    if (r == kOvkOk)
        r = Replace(temp, target);
    if (r == kOvkOk && q0)
        r = Replace(falTemp, fal);
    DeleteFileA(temp.c_str());
    if (q0)
        DeleteFileA(falTemp.c_str());
    return r;
}

namespace {
namespace ovkx_tccb_file {

const int kPreviewBlockKind = 256;
char g_previewLock = 0;  // serialises OvkXReadSideFilePreview

// Opens the container and steps to its n-th block of kind 256 (from 0):
// true when it is there.
bool StepToPreview(OvkZFileFormat* f, const char* path, int n)
{
    if (f->Open(path) != kOvkOk)
        return false;
    for (int seen = 0;;) {
        int kind = 0;
        if (f->NextBlock(&kind, nullptr, nullptr) != kOvkOk)
            return false;
        if (kind == kPreviewBlockKind && seen++ == n)
            return true;
    }
}

}  // namespace ovkx_tccb_file
}  // namespace

OvkZTccb* OvkXReadSideFilePreview(const char* path)
{
    using namespace ovkx_tccb_file;
    if (path == nullptr || !IsUsablePath(path))
        return nullptr;
    const OvkZString extension = OvkZPath::GetFileExt(OvkZString(path), false);
    if (!OvkZFileKind::IsOwnSideFileExt(extension))
        return nullptr;
    OvkZTccbSection* section = Section();
    if (section == nullptr)
        return nullptr;
    OvkZSemaphoreLock lock(&g_previewLock);
    int index = 0;
    if (extension.CompareNoCase("dhf") == 0 || extension.CompareNoCase("ihf") == 0) {
        // The last preview: count them first (a damaged chain ends the count).
        OvkZFileFormat f;
        if (f.Open(path) != kOvkOk)
            return nullptr;
        int count = 0;
        for (int kind = 0; f.NextBlock(&kind, nullptr, nullptr) == kOvkOk;)
            if (kind == kPreviewBlockKind)
                ++count;
        (void)f.Close();
        if (count == 0)
            return nullptr;
        index = count - 1;
    }
    OvkZFileFormat f;
    OvkZTccb* preview = nullptr;
    if (StepToPreview(&f, path, index))
        preview = section->ReadTccb(&f, 1, -1, 0, nullptr, nullptr, nullptr);
    if (f.IsOpen())
        (void)f.Close();
    return preview;
}
