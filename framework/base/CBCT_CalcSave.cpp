// Writing pictures and edit-parameter files through a temporary file, and
// turning picture files in place.
//
// A target is never deleted or copied over: the new file is first made
// complete under a temporary name in the target's own folder and then
// takes the target's place in one step (MoveFileEx with replace). Until
// that step the old file stays whole; when anything fails, the temporary
// files are removed and the target is left as it was.
#include "CBCT_Calc.h"

#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "CBCT_ApplicationApp.h"
#include "CBCT_EditData.h"
#include "CBCT_FileData.h"
#include "CDlgAppRotateMessage.h"
#include "OvkEExport.h"
#include "OvkEImageOutput.h"
#include "OvkEImageServer.h"
#include "OvkEServices.h"
#include "OvkETalvorn.h"
#include "OvkETalvornEditFile.h"
#include "OvkETalvornParams.h"
#include "OvkZTccbSection.h"

namespace {
namespace cbct_calc_save {

const UINT kWriteFailed = 40011;
const UINT kReadOnly = 40038;
const UINT kCannotTurn = 40053;
const UINT kEditFileFailed = 40086;

void Message(CWnd* owner, UINT text)
{
    CBCT_Calc::BCT_MessageBox(owner, CBCT_ApplicationApp::LoadStringData(text), MB_OK | MB_ICONEXCLAMATION);
}

bool IsExt(const CString& path, const char* a, const char* b = nullptr)
{
    CString ext = CBCT_Calc::GetEXT(path);
    return ext.CompareNoCase(a) == 0 || (b != nullptr && ext.CompareNoCase(b) == 0);
}

// A new empty file with a unique name ("$$$" and hex digits) in the folder;
// empty when none can be made.
CString TempFileIn(const CString& folder)
{
    char made[MAX_PATH] = "";
    if (folder.IsEmpty() || GetTempFileNameA(folder, "$$$", 0, made) == 0)
        return CString();
    return CString(made);
}

// Puts the complete file source in the place of target in one step. source
// must lie on target's volume. False leaves the target as it was: a
// read-only target is refused here too (some file systems let a rename
// replace one).
bool ReplaceWith(const CString& source, const CString& target)
{
    const DWORD attributes = GetFileAttributesA(target);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return false;
    return MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Copies file (anywhere) to a temporary file beside target and replaces
// target with it. False leaves the target as it was and no file beside it.
bool ReplaceFromCopy(const CString& file, const CString& target)
{
    const CString beside = TempFileIn(CBCT_Calc::GetFolderPath(target));
    if (beside.IsEmpty())
        return false;
    if (CopyFileA(file, beside, FALSE) && ReplaceWith(beside, target))
        return true;
    DeleteFileA(beside);
    return false;
}

// The steps both savers share: the writer makes the file at a temporary
// name of the application; the target's disk must have room for it; then
// the target is replaced. copyFailedMessage: a failed replacement shows
// text 40011 too.
bool SaveThroughTemp(const CString& path, const std::function<OvkZResult(const char*)>& write, bool copyFailedMessage)
{
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    const CString temp = app != nullptr ? app->m_fnGetTempName(path) : CString();
    if (temp.IsEmpty()) {
        Message(nullptr, kWriteFailed);
        return false;
    }
    if ((write(temp) & 0xFFFF) != 0) {
        Message(nullptr, kWriteFailed);
        DeleteFileA(temp);
        return false;
    }
    if (!app->m_fnCheckFreeSpace(CBCT_Calc::GetFolderPath(path), temp)) {
        DeleteFileA(temp);
        return false;
    }
    const bool replaced = ReplaceFromCopy(temp, path);
    DeleteFileA(temp);
    if (!replaced && copyFailedMessage)
        Message(nullptr, kWriteFailed);
    return replaced;
}

int ExifRotateOption()
{
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    return app != nullptr ? app->GetOptionData().m_nExifRotate : 0;
}

struct JpegFrame {
    bool baseline = false;
    int32_t width = 0;
    int32_t height = 0;
    bool Aligned() const { return width % 8 == 0 && height % 8 == 0; }
};

JpegFrame ReadJpegFrame(const CString& path)
{
    JpegFrame f;
    int32_t kind = 0;
    int32_t marker = 0;
    (void)OvkEGetJpegFrame(path, &kind, &marker, &f.width, &f.height);
    f.baseline = kind == 1 && marker == 0xC0;
    return f;
}

}  // namespace cbct_calc_save
}  // namespace

bool g_fnSaveFile(CString path, OvkEImageServerTccb* image, int32_t format, int32_t thumbnail, int32_t qualityType,
                  long quality)
{
    return cbct_calc_save::SaveThroughTemp(
        path,
        [&](const char* temp) {
            return OvkETalvorn_SaveFile(temp, image, format, thumbnail, qualityType, static_cast<int32_t>(quality));
        },
        false);
}

CString g_fnWriteSaveTemp(const CString& path, OvkEImageServerTccb* image, int32_t format, int32_t thumbnail,
                         int32_t qualityType, long quality)
{
    // Several threads write at once here: the ".tmp" file GetTempFileName
    // makes stays as long as the temporary file beside it (the same stem
    // with the target's extension), so no other caller is given that stem
    // meanwhile. m_fnGetTempName deletes it at once, which is safe on one
    // thread only.
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    const CString held = app != nullptr ? cbct_calc_save::TempFileIn(app->GetTempFolderPath()) : CString();
    if (held.IsEmpty())
        return CString();
    CString temp = held.Left(held.ReverseFind('.'));
    const CString extension = CBCT_Calc::GetEXT(path);
    temp += extension.IsEmpty() ? CString(".$$$") : "." + extension;
    const OvkZResult r = OvkETalvorn_SaveFile(temp, image, format, thumbnail, qualityType, static_cast<int32_t>(quality));
    if ((r & 0xFFFF) != 0) {
        g_fnDiscardSaveTemp(temp);
        return CString();
    }
    return temp;
}

void g_fnDiscardSaveTemp(const CString& temp)
{
    if (temp.IsEmpty())
        return;
    DeleteFileA(temp);
    const int dot = temp.ReverseFind('.');
    if (dot > 0)
        DeleteFileA(temp.Left(dot) + ".tmp");
}

bool g_fnPlaceSaveTemp(const CString& temp, const CString& path)
{
    using namespace cbct_calc_save;
    if (temp.IsEmpty()) {
        Message(nullptr, kWriteFailed);
        return false;
    }
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    bool placed = app != nullptr && app->m_fnCheckFreeSpace(CBCT_Calc::GetFolderPath(path), temp);
    placed = placed && ReplaceFromCopy(temp, path);
    g_fnDiscardSaveTemp(temp);
    return placed;
}

bool g_fnSaveEditFile(CString path, const OvkETalvornDevelopParameter* develop,
                      const OvkETalvornFilterParameter* filter, const OvkETalvornAppSettingParam* setting,
                      CString source, OvkZTccb* preview, OvkZTccb* thumbnail)
{
    return cbct_calc_save::SaveThroughTemp(
        path,
        [&](const char* temp) {
            return OvkETalvornEditFile::Write(temp, develop, filter, setting, source, preview, thumbnail);
        },
        true);
}

int CBCT_JpegQualityOfEntry(int entry, int otherwise)
{
    static const int kQualities[3] = {99, 95, 91};
    return entry >= 0 && entry < 3 ? kQualities[entry] : otherwise;
}

int CBCT_Calc::Write(CString path, OvkEImageServerTccb* image, int /*unused*/, DWORD format, int quality)
{
    static const int32_t kFormats[] = {kOvkEWriteJpeg,       kOvkEWriteJpegPlain,   kOvkEWriteTiff8,
                                       kOvkEWriteTiff8Plain, kOvkEWriteTiff16Plain, kOvkEWriteByExtension};
    if (format < 1 || format > 6)
        return 0;
    const bool jpeg = format <= 2;
    const int32_t value = jpeg ? CBCT_JpegQualityOfEntry(quality, 75) : 75;
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    const bool saved = g_fnSaveFile(path, image, kFormats[format - 1], 0, jpeg ? 1 : 0, value);
    SetCursor(old);
    return saved ? 1 : 0;
}

int CBCT_Calc::IsRotateEnabledFile(CString path)
{
    std::unique_ptr<OvkEImageServerTccb> image(
        Tal_OvkETalvorn_Read(static_cast<const char*>(path), nullptr, 0, 1, -2, 0, nullptr));
    if (!image)
        return 0;
    // The writer kinds of the pictures the engine turns and writes back:
    // 25 for 8 bits a channel, 49 for 16.
    const int32_t format = image->GetPixelFormat();
    const int32_t kind = format == 32 ? 25 : (format == 64 ? 49 : 0);
    return kind == 25 || kind == 49 ? 1 : 0;
}

void CBCT_Calc::RotateFile(CStringArray* files, int angle, CArray<int, int>* results, CWnd* parent)
{
    using namespace cbct_calc_save;
    if (files == nullptr)
        return;
    const int count = static_cast<int>(files->GetSize());
    if (results != nullptr)
        results->RemoveAll();
    auto setAll = [&](int value) {
        if (results == nullptr)
            return;
        results->SetSize(count);
        for (int i = 0; i < count; ++i)
            (*results)[i] = value;
    };
    if (angle != 90 && angle != 180 && angle != 270) {
        setAll(0);
        return;
    }
    const int exifRotate = ExifRotateOption();

    // Check pass: every record is read; after the first unsupported file the
    // others are only read.
    std::vector<std::unique_ptr<CBCT_FileData>> records;
    bool unsupported = false;
    bool ask = false;
    bool firstChoice = true;
    for (int i = 0; i < count; ++i) {
        const CString path = (*files)[i];
        records.emplace_back(new CBCT_FileData(path));
        (void)records.back()->ReadExifData(0);
        if (unsupported)
            continue;
        if (IsExt(path, "psd", "png")) {
            unsupported = true;
        } else if (IsExt(path, "tif", "tiff")) {
            unsupported = IsRotateEnabledFile(path) == 0;
        } else if (IsExt(path, "jpg", "jpeg")) {
            if (exifRotate != 1 && records.back()->m_nOrientation != 0)
                continue;
            const JpegFrame frame = ReadJpegFrame(path);
            if (frame.baseline && !frame.Aligned()) {
                ask = true;
                if (frame.width < 8 || frame.height < 8)
                    firstChoice = false;
            }
        }
    }
    if (unsupported) {
        Message(parent, kCannotTurn);
        setAll(0);
        return;
    }
    int choice = 0;
    if (ask) {
        CDlgAppRotateMessage dialog(parent);
        dialog.SetEnableFirst(firstChoice ? 1 : 0);
        (void)DoModal(&dialog);
        choice = dialog.m_nChoice;
        if (choice == 2) {
            setAll(0);
            return;
        }
        if (choice != 1)
            choice = 0;
    }

    // Turn pass. Every file gets a result; a file whose temporary name cannot
    // be had ends the pass, and it and the files after it get 0.
    setAll(0);
    for (int i = 0; i < count; ++i) {
        const CString path = (*files)[i];
        const DWORD attributes = GetFileAttributesA(path);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
            Message(parent, kReadOnly);
            continue;
        }
        const CString temp = TempFileIn(GetFolderPath(path));
        if (temp.IsEmpty())
            break;
        const bool editFile = IsExt(path, "trf", "tef");
        if ((exifRotate == 0 || editFile) && OvkETalvorn_SetFileOrientation(path, angle, 1, 0) == 0) {
            DeleteFileA(temp);
            continue;  // the orientation says it all: result 0
        }
        if (editFile) {
            DeleteFileA(temp);
            continue;
        }
        // The engine writes by the target's extension: the turned picture
        // goes to the temporary name with the file's extension added.
        CString turnedPath = temp;
        OvkZResult turned = -1;
        const bool jpeg = IsExt(path, "jpg", "jpeg");
        const JpegFrame frame = jpeg ? ReadJpegFrame(path) : JpegFrame();
        if (jpeg && frame.baseline && (frame.Aligned() || choice == 0)) {
            turned = OvkETalvorn_RotateFile(path, angle, temp, 1, nullptr, nullptr, 1);
        } else {
            turnedPath = temp + "." + GetEXT(path);
            turned = OvkETalvorn_RotateAndSave(path, angle, turnedPath);
        }
        if (turned >= 0 && ReplaceWith(turnedPath, path) && results != nullptr)
            (*results)[i] = 1;
        if (turnedPath != temp)
            DeleteFileA(turnedPath);
        DeleteFileA(temp);
    }
}

int CBCT_Calc::Load_TEF_TSF(CString path, void* /*unused*/, OvkETalvornDevelopParameter* develop,
                            OvkETalvornFilterParameter* filter, OvkETalvornAppSettingParam* setting)
{
    if (!cbct_calc_save::IsExt(path, "tef", "tsf"))
        return -1;
    OvkETalvornDevelopParameter d;
    OvkETalvornFilterParameter f;
    OvkETalvornAppSettingParam s;
    if (OvkETalvornEditFile::ReadDevelop(path, &d) == kOvkOk && develop != nullptr)
        *develop = d;
    if (OvkETalvornEditFile::ReadFilter(path, &f) == kOvkOk && filter != nullptr)
        (void)filter->Assign(f);
    if (OvkETalvornEditFile::ReadSetting(path, &s) == kOvkOk && setting != nullptr)
        (void)setting->Assign(s);
    return 0;
}

namespace {
namespace cbct_calc_save {

// The trimming rectangle of the upright picture in the coordinates of the
// stored one (record orientation, turn kind; W and H the record's size,
// exchanged for a turn of 90 or 270 degrees).
OvkZRect StoredTrim(const OvkZRect& r, int orientation, int turnKind, int W, int H)
{
    const bool flip = turnKind == 1 || turnKind == 2;
    switch (orientation) {
    case 0:
    case 1:
        return r;
    case 3:
        return OvkZRect(W - r.right, H - r.bottom, W - r.left, H - r.top);
    case 6:
        return flip ? OvkZRect(W - r.bottom, r.left, W - r.top, r.right)
                    : OvkZRect(r.top, H - r.right, r.bottom, H - r.left);
    case 8:
        return flip ? OvkZRect(r.top, H - r.right, r.bottom, H - r.left)
                    : OvkZRect(W - r.bottom, r.left, W - r.top, r.right);
    default:
        return OvkZRect(0, 0, 0, 0);
    }
}

// The picture of an engine image turned by the record's orientation and
// resized to a long side, as a buffer the caller deletes; null on failure.
OvkZTccb* UprightCopy(OvkEImageServerTccb* image, int orientation, int longSide)
{
    OvkETalvornFilterParameter filter;
    // The engine turns clockwise: orientation 6 (shown turned a quarter
    // clockwise) takes 90 degrees, 8 takes 270.
    const int angle = orientation == 3 ? 180 : orientation == 6 ? 90 : orientation == 8 ? 270 : 0;
    (void)filter.SetRotation(angle != 0 ? 1 : 0, angle, 0);
    (void)filter.SetResize(1, longSide);
    std::unique_ptr<OvkEImageServerTccb> made(Tal_OvkETalvorn_Filter(image, filter, 0));
    if (!made || made->GetPicture() == nullptr)
        return nullptr;
    OvkZTccb* picture = made->GetPicture();
    return picture->GetSection()->DuplicateTccb(picture);
}

}  // namespace cbct_calc_save
}  // namespace

int CBCT_Calc::Save_TEF_TSF(CString path, CBCT_FileData* record, OvkEImageServerTccb* image, CBCT_EditData* edit)
{
    using namespace cbct_calc_save;
    if (!IsExt(path, "trf", "tef"))
        return FALSE;
    const bool tef = IsExt(path, "tef");
    std::unique_ptr<OvkEImageServerTccb> copy;
    if (image != nullptr) {
        copy.reset(new (std::nothrow) OvkEImageServerTccb);
        if (copy && copy->SetBuffer(image->GetPicture(), nullptr, nullptr, nullptr) != kOvkOk)
            copy.reset();
    }
    OvkZTccb* preview = nullptr;
    OvkZTccb* thumbnail = nullptr;
    auto fail = [&]() {
        DeleteTccb(preview);
        DeleteTccb(thumbnail);
        Message(nullptr, kEditFileFailed);
        return FALSE;
    };
    if (tef) {
        if (!copy || record == nullptr)
            return fail();
        preview = UprightCopy(copy.get(), record->m_nOrientation, 1280);
        thumbnail = UprightCopy(copy.get(), record->m_nOrientation, 160);
        if (preview == nullptr || thumbnail == nullptr)
            return fail();
    }
    if (edit == nullptr)
        return fail();
    OvkETalvornFilterParameter filter;
    (void)filter.Assign(edit->m_Filter);
    unsigned char on = 0;
    OvkZRect trim;
    unsigned char turnOn = 0;
    int turnAngle = 0;
    int turnKind = 0;
    (void)filter.GetTrimming(&on, &trim);
    (void)filter.GetRotation(&turnOn, &turnAngle, &turnKind);
    int W = record != nullptr ? record->m_nWidth : 0;
    int H = record != nullptr ? record->m_nHeight : 0;
    if (turnAngle == 90 || turnAngle == 270)
        std::swap(W, H);
    const OvkZRect stored = StoredTrim(trim, record != nullptr ? record->m_nOrientation : 0, turnKind, W, H);
    (void)filter.SetTrimming(on, stored);
    const bool saved = g_fnSaveEditFile(path, &edit->m_Develop, &filter, &edit->m_Setting,
                                        record != nullptr ? record->GetPath() : CString(), preview, thumbnail);
    DeleteTccb(preview);
    DeleteTccb(thumbnail);
    return saved ? TRUE : FALSE;
}
