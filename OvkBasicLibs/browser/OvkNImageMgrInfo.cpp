// The image manager's view of a picture's recorded settings as a flat
// record, its rotation, the image-information file as a whole, and the
// shortcuts that lead to folders holding one (made and found through the
// catalogue's folder shortcuts, OvkNAlbum.h).
#include "OvkNImageMgr.h"

#include <shellapi.h>
#include <string.h>

#include <memory>
#include <new>
#include <vector>

#include "OvkESourceReader.h"
#include "OvkFCMY3.h"
#include "OvkFEffectParamClass.h"
#include "OvkFImageLink.h"
#include "OvkFNxN.h"
#include "OvkFPGE7.h"
#include "OvkFPackage.h"
#include "OvkNCatalogueUtil.h"
#include "OvkNAlbum.h"
#include "OvkNFileData.h"
#include "OvkNShellItem.h"
#include "OvkXShellLink.h"
#include "OvkXTccbFile.h"
#include "OvkYFile.h"
#include "OvkZObjRef.h"

namespace {
namespace ovkn_image_mgr_info {

const char kInfoFileName[] = "$ImgInfo.iaf";
const FILEOP_FLAGS kRecycleQuietly = 0x450;  // no error dialog, allow undo, no confirmation

// These ids do two jobs: ElementToInfo compares them with GetFilterId when a package is read, and
// NewParameters picks the class to construct from them. A filter added here needs a case in both
// switches; without one, reading reports the package as not fully understood and building fails.
enum FilterId : int32_t {
    kColour = 1002,
    kMetal = 1500,
    kMonochrome = 1600,
    kBrightness = 2300,
    kSepia = 2401,
    kSharpness = 2500,
    kSkin = 2600,
};

OvkZString g_shortcutFolder;  // calling window's thread only

// Goes by the extension alone, ignoring case, so "A.LNK" counts as well; the file itself is not
// opened.
bool IsShortcutFile(const char* path)
{
    return OvkZPath::GetFileExt(OvkZString(path), false).CompareNoCase("lnk") == 0;
}

// A shortcut whose target comes back empty falls back to its own path, so callers always have a
// path to try.
OvkZString Resolved(const char* path)
{
    if (IsShortcutFile(path)) {
        const OvkZString target = OvkXGetShortcutTarget(path);
        if (!target.IsEmpty())
            return target;
    }
    return OvkZString(path);
}

// A FILETIME counts 100-nanosecond ticks from 1601, so dividing by 10,000,000 gives seconds, and
// 11,644,473,600 of those lie before 1970. For example, 116444736000000000 ticks give 0, and one
// day more gives 86400. Earlier times give -1, the value the callers also treat as "no time
// known".
int32_t SecondsSince1970(const FILETIME& t)
{
    const ULONGLONG ticks = (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    const ULONGLONG seconds = ticks / 10000000ULL;
    const ULONGLONG epoch = 11644473600ULL;
    return seconds < epoch ? -1 : static_cast<int32_t>(seconds - epoch);
}

int32_t ModifiedTime(const char* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExA(path, GetFileExInfoStandard, &data) ? SecondsSince1970(data.ftLastWriteTime) : -1;
}

// The size must match the block type exactly before the parameter object is given the buffer, so
// an object holding a different layout is refused and not read into the wrong structure.
template <class Block> bool ReadBlock(OvkFBaseParamClass* parameters, Block* block)
{
    return parameters->GetParamSize() == static_cast<int32_t>(sizeof(Block)) &&
           parameters->EnsureParam(block) == kOvkOk;
}

// A new parameter object of the filter with the block (null: the filter's
// defaults when written), or null.
OvkFBaseParamClass* NewParameters(int32_t id)
{
    // Allocation is nothrow, so a null result means either an id without a class or no memory;
    // MakeParameters and DefaultBlock treat both as failure.
    switch (id) {
    case kColour:
        return new (std::nothrow) OvkFCMY3ParamClass();
    case kMetal:
        return new (std::nothrow) OvkFMetalParamClass();
    case kMonochrome:
        return new (std::nothrow) OvkFMonoParamClass();
    case kBrightness:
        return new (std::nothrow) OvkFPGE7ParamClass();
    case kSepia:
        return new (std::nothrow) OvkFSepia2ParamClass();
    case kSharpness:
        return new (std::nothrow) OvkFSharpParamClass();
    case kSkin:
        return new (std::nothrow) OvkFSkinParamClass();
    default:
        return nullptr;
    }
}

OvkFBaseParamClass* MakeParameters(int32_t id, const void* block, bool enabled)
{
    // The smart pointer frees the object if SetParam refuses the block; only a fully set up object
    // is released to the caller, who then owns it.
    std::unique_ptr<OvkFBaseParamClass> p(NewParameters(id));
    if (!p || (block != nullptr && p->SetParam(block) != kOvkOk))
        return nullptr;
    p->SetEnabled(enabled);
    return p.release();
}

// Reads the defaults out of a freshly constructed parameter object. InfoToElement starts from such
// a block and overwrites only the fields the flat record carries, so the remaining fields keep the
// filter's own values.
template <class Block> bool DefaultBlock(int32_t id, Block* block)
{
    std::unique_ptr<OvkFBaseParamClass> p(NewParameters(id));
    return p && ReadBlock(p.get(), block);
}

// Sign-extends the low 24 bits and ignores the top byte: 0x7FFFFF stays 8388607, 0x800000 becomes
// -8388608 and 0xFFFFFF becomes -1.
int32_t Signed24(int32_t v)
{
    v &= 0xFFFFFF;
    return (v & 0x800000) != 0 ? v - 0x1000000 : v;
}

}  // namespace ovkn_image_mgr_info
}  // namespace

// Returns 1 only if the package has at least one entry and each entry was recognised and, where
// its block is needed, readable. Fields are filled in even when the answer is 0. Nothing is reset
// here: a setting the package lacks keeps the value already in the record, which is why
// GetImageInfo resets the record first.
int OvkNImageMgr::ElementToInfo(OvkNImageInfo* info, OvkFImageElement* element)
{
    using namespace ovkn_image_mgr_info;
    if (info == nullptr || element == nullptr)
        return 0;
    OvkZRect rect;
    if (element->GetImageRect(&rect, false, 0) == kOvkOk) {
        info->width = rect.right - rect.left;
        info->height = rect.bottom - rect.top;
    }
    // The cast drops any fraction, so 90.5 is recorded as 90 in rotation, while rawRotation is
    // assigned the value without that cast.
    info->rotation = static_cast<int32_t>(element->GetRotation());
    info->rawRotation = element->GetRotation();
    OvkFPackage package(element->GetPackage());
    bool unknown = false;
    // The two colour blocks share one filter id and are told apart by order alone: the first
    // readable one is the automatic correction, the second the manual one. Further ones are passed
    // over without marking the package unknown.
    int colourBlocks = 0;
    for (int32_t i = 0; i < package.GetCount(); ++i) {
        OvkFBaseParamClass* p = package.GetAt(i);
        switch (p->GetFilterId()) {
        case kColour: {
            OvkFCMY3Block b;
            if (!ReadBlock(p, &b)) {
                unknown = true;
            } else if (colourBlocks++ == 0) {
                // Contrast comes before brightness in this array, but after it in the manual array
                // below. InfoToElement uses the same two orders, so a change here must be made
                // there too.
                const int32_t values[5] = {b.cyan, b.magenta, b.yellow, b.contrast, b.brightness};
                memcpy(info->autoColour, values, sizeof values);
                info->colourCenter = b.contrastCenter;
                info->autoEnabled = p->IsEnabled() ? 1 : 0;
                info->autoPresent = 1;
            } else if (colourBlocks == 2) {
                const int32_t values[5] = {b.cyan, b.magenta, b.yellow, b.brightness, b.contrast};
                memcpy(info->colour, values, sizeof values);
                info->brightOffset = b.levelOffset;
            }
            break;
        }
        // The effect number is the index into kEffects in InfoToElement. If a package holds
        // several effects, the last one read wins.
        case kMonochrome:
            info->effect = 0;
            break;
        case kSepia:
            info->effect = 1;
            break;
        case kMetal:
            info->effect = 2;
            break;
        case kBrightness: {
            OvkFPGE7Block b;
            if (!ReadBlock(p, &b)) {
                unknown = true;
                break;
            }
            // The block stores unsigned 16-bit strengths that the record treats as signed, so
            // 0xFFFF becomes -1; InfoToElement casts back the same way.
            for (int k = 0; k < 7; ++k)
                info->brightness[k] = static_cast<int16_t>(b.strength[k]);
            info->brightnessEnabled = p->IsEnabled() ? 1 : 0;
            info->brightnessPresent = 1;
            break;
        }
        case kSkin: {
            OvkFSkinBlock b;
            if (!ReadBlock(p, &b)) {
                unknown = true;
                break;
            }
            info->skin[0] = b.tone;
            info->skin[1] = b.hueShift;
            info->skin[2] = b.smooth;
            info->skinEnabled = p->IsEnabled() ? 1 : 0;
            break;
        }
        case kSharpness: {
            OvkFSharpBlock b;
            if (!ReadBlock(p, &b)) {
                unknown = true;
                break;
            }
            // Undoes the scaling in InfoToElement. A sharpening amount of 50 gives 100, and a
            // softening amount of 300 gives 300 * -256 / 768 = -100, so the sign alone tells the
            // two apart in the record. The product is formed in 64 bits so that a large amount
            // cannot overflow it.
            info->sharpness = b.sharpen != 0 ? 2 * Signed24(b.amount)
                                             : static_cast<int32_t>(static_cast<int64_t>(b.amount) * -256 / 768);
            break;
        }
        default:
            unknown = true;
            break;
        }
    }
    return package.GetCount() > 0 && !unknown ? 1 : 0;
}

// Builds a fresh package in a fixed order and replaces the element's package only at the very end.
// Rectangle and rotation are set before that, so after an answer of 0 the element may be partly
// changed; SetImageInfo does not store it in that case.
int OvkNImageMgr::InfoToElement(OvkFImageElement* element, const OvkNImageInfo* info)
{
    using namespace ovkn_image_mgr_info;
    if (element == nullptr || info == nullptr)
        return 0;
    // A width and height of 0 mean the size is not known, so the element keeps the rectangle it
    // has.
    if (info->width != 0 || info->height != 0) {
        const OvkZRect rect = {0, 0, info->width, info->height};
        (void)element->SetImageRect(&rect);
    }
    (void)element->SetRotation(info->rotation);

    OvkFPackage package;
    // A null object turns into false here, which lets the steps below chain allocation, setup and
    // adding in one condition. MakeParameters has given up ownership by then, and the pointer is
    // handed on to the package.
    auto add = [&package](OvkFBaseParamClass* p) {
        if (p == nullptr)
            return false;
        package.Add(p);
        return true;
    };
    OvkFCMY3Block first;
    OvkFCMY3Block second;
    // Both blocks start from the filter's initial values because the record does not carry each
    // field; the first block's levelOffset, for one, is not set below.
    if (OvkFCMY3::InitBlock(&first) != kOvkOk || OvkFCMY3::InitBlock(&second) != kOvkOk)
        return 0;
    first.cyan = info->autoColour[0];
    first.magenta = info->autoColour[1];
    first.yellow = info->autoColour[2];
    first.contrast = info->autoColour[3];
    first.brightness = info->autoColour[4];
    first.contrastCenter = info->colourCenter;
    second.cyan = info->colour[0];
    second.magenta = info->colour[1];
    second.yellow = info->colour[2];
    second.brightness = info->colour[3];
    second.contrast = info->colour[4];
    // One centre serves both blocks. ElementToInfo takes it back from the first block only.
    second.contrastCenter = info->colourCenter;
    second.levelOffset = info->brightOffset;
    // Both colour blocks are written even when their values are neutral, since reading identifies
    // them by position: leaving out the first would make the manual values come back as the
    // automatic ones. A switched-off automatic correction is therefore kept as a disabled block.
    bool ok = add(MakeParameters(kColour, &first, info->autoEnabled != 0)) &&
              add(MakeParameters(kColour, &second, true));
    static const int32_t kEffects[3] = {kMonochrome, kSepia, kMetal};
    // An effect outside 0 to 2 means none and adds no block. For effects the null block leaves the
    // parameter object at its defaults.
    if (ok && info->effect >= 0 && info->effect <= 2)
        ok = add(MakeParameters(kEffects[info->effect], nullptr, true));
    if (ok && info->brightnessPresent != 0) {
        OvkFPGE7Block b;
        ok = DefaultBlock(kBrightness, &b);
        for (int k = 0; ok && k < 7; ++k)
            b.strength[k] = static_cast<uint16_t>(info->brightness[k]);
        ok = ok && add(MakeParameters(kBrightness, &b, info->brightnessEnabled != 0));
    }
    // A sharpness of 0 adds no block. Otherwise the sign picks the direction and the amount is
    // scaled: 100 becomes 100 * 128 / 256 = 50 and -100 becomes -100 * -768 / 256 = 300. Odd
    // positive values lose their last unit, so 101 is also stored as 50 and reads back as 100.
    if (ok && info->sharpness != 0) {
        OvkFSharpBlock b;
        ok = DefaultBlock(kSharpness, &b);
        const int64_t s = info->sharpness;
        b.sharpen = s < 0 ? 0 : 1;
        b.amount = static_cast<int32_t>(s < 0 ? s * -768 / 256 : s * 128 / 256);
        ok = ok && add(MakeParameters(kSharpness, &b, true));
    }
    // The values 0, 0 and 25 count as untouched, and no block is written for them; skinEnabled is
    // then not recorded either.
    if (ok && (info->skin[0] != 0 || info->skin[1] != 0 || info->skin[2] != 25)) {
        OvkFSkinBlock b;
        ok = DefaultBlock(kSkin, &b);
        b.tone = info->skin[0];
        b.hueShift = info->skin[1];
        b.smooth = info->skin[2];
        ok = ok && add(MakeParameters(kSkin, &b, info->skinEnabled != 0));
    }
    return ok && element->SetPackage(package) == kOvkOk ? 1 : 0;
}

// A passed element stays the caller's and is updated in place. Without one, the recorded element
// is fetched, or a new one created, and freed again on return. Only a newly created element gets
// the file's time, taken from a shortcut's target where there is one.
int OvkNImageMgr::SetImageInfo(const char* picturePath, const OvkNImageInfo* info, OvkXImageManagerIO* manager,
                               OvkFImageElement* element)
{
    if (picturePath == nullptr || info == nullptr)
        return 0;
    std::unique_ptr<OvkFImageElement> made;
    if (element == nullptr) {
        made.reset(OvkXGetImageElement(picturePath, manager));
        if (!made) {
            made.reset(OvkXCreateImageElement(picturePath, manager, false));
            if (!made)
                return 0;
            const int32_t time = ovkn_image_mgr_info::ModifiedTime(ovkn_image_mgr_info::Resolved(picturePath));
            if (time != -1)
                (void)made->SetTimeStamp(&time);
        }
        element = made.get();
    }
    if (InfoToElement(element, info) == 0)
        return 0;
    // The storing call reports success as 0; this method turns that into 1.
    return OvkXPutImageElement(picturePath, element, manager) == 0 ? 1 : 0;
}

// The answer tells only whether recorded settings were found and fully understood. The record can
// be filled with measured values and a size from the file while the answer is still 0. An element
// handed out through elementOut belongs to the caller.
int OvkNImageMgr::GetImageInfo(const char* picturePath, OvkNImageInfo* info, OvkXImageManagerIO* manager,
                               OvkFImageElement** elementOut, OvkZTccb* image, bool save, bool enableColour,
                               bool enableBrightness)
{
    // Cleared before the argument checks, so an early return never leaves an old pointer with the
    // caller.
    if (elementOut != nullptr)
        *elementOut = nullptr;
    if (picturePath == nullptr || info == nullptr)
        return 0;
    // Must come before ElementToInfo, which writes only what it finds; the tests of autoPresent,
    // brightnessPresent and the size below rely on the reset values.
    OvkNResetImageInfo(info);
    std::unique_ptr<OvkFImageElement> element(OvkXGetImageElement(picturePath, manager));
    const int mapped = element ? ElementToInfo(info, element.get()) : 0;
    bool changed = false;
    if (image != nullptr) {
        // Measuring is done only when no automatic colour block was recorded, so recorded values
        // are not overwritten. The measured correction is switched on only if the caller asked for
        // that.
        if (info->autoPresent == 0 && OvkNMeasureColour(image, info) != 0) {
            if (enableColour)
                info->autoEnabled = 1;
            changed = true;
        }
        if (info->brightnessPresent == 0 && OvkNSetDefaultBrightness(image, info) != 0) {
            if (enableBrightness)
                info->brightnessEnabled = 1;
            changed = true;
        }
    }
    if (info->width == 0 && info->height == 0) {
        OvkZRect rect;
        if (OvkXGetImageFileRect(&rect, ovkn_image_mgr_info::Resolved(picturePath)) == kOvkOk) {
            info->width = rect.right - rect.left;
            info->height = rect.bottom - rect.top;
            changed = true;
        }
    }
    // Writes back only when something was added to the record, and ignores a failure to store. The
    // element is updated on the way, so the caller receives it with the additions. If none was
    // recorded, SetImageInfo makes and frees its own, and elementOut stays null.
    if (changed && save)
        (void)SetImageInfo(picturePath, info, manager, element.get());
    if (elementOut != nullptr)
        *elementOut = element.release();
    return mapped;
}

// Compares the element's time stamp with the file's modification time. With a recorded time of -1
// the stamp is just filled in and the settings stay; with 1000 recorded and 2000 on the file, the
// stamp is updated and the settings are cleared. The changes are made to the returned element only
// and are not stored here. The caller owns the result.
OvkFImageElement* OvkNImageMgr::GetElementForFile(OvkNFileData* file, const char* picturePath,
                                                  OvkXImageManagerIO* manager)
{
    std::unique_ptr<OvkFImageElement> element(OvkXGetImageElement(picturePath, manager));
    if (!element || file == nullptr)
        return element.release();
    int32_t time = -1;
    {
        // The lock covers only the copy of the time, so it is not held while the element is
        // changed.
        OvkZSemaphoreLock lock(&file->m_lock);
        time = static_cast<int32_t>(file->m_timeModified);
    }
    if (time == -1)
        return element.release();
    const int32_t recorded = element->GetTimeStamp();
    if (recorded == time)
        return element.release();
    (void)element->SetTimeStamp(&time);
    if (recorded != -1) {
        // Settings recorded for another state of the file no longer apply.
        (void)element->SetLinkAttribute1(-1);
        (void)element->SetLinkAttribute2(-1);
        (void)element->SetImageRect(nullptr);
        (void)element->SetPackage(OvkFPackage());
        (void)element->SetRotation(0.0);
    }
    return element.release();
}

// Stores the rotation in the existing element, so the picture's other settings survive. The angle
// is passed on as given, without normalising it.
bool OvkNImageMgr::SetRotation(const char* picturePath, int degrees, OvkXImageManagerIO* manager)
{
    if (picturePath == nullptr)
        return false;
    std::unique_ptr<OvkFImageElement> element(OvkXGetImageElement(picturePath, manager));
    if (!element) {
        element.reset(OvkXCreateImageElement(picturePath, manager, false));
        if (!element)
            return false;
        // A new element is stamped with the file's present time, so that GetElementForFile later
        // finds the two equal and keeps the rotation. If the status cannot be read, the element is
        // stored without a stamp from here.
        CFileStatus status;
        if (OvkNGetFileStatus(ovkn_image_mgr_info::Resolved(picturePath), &status)) {
            const int32_t time = static_cast<int32_t>(status.m_mtime.GetTime());
            (void)element->SetTimeStamp(&time);
        }
    }
    if (element->SetRotation(degrees) != kOvkOk)
        return false;
    return OvkXPutImageElement(picturePath, element.get(), manager) == 0;
}

// A recorded element decides, even when its rotation is 0; the picture's metadata is read only
// when there is no element at all. An answer of 0 also stands for each failure.
int OvkNImageMgr::GetRotation(const char* picturePath, OvkXImageManagerIO* manager, bool readMetadata)
{
    if (picturePath == nullptr)
        return 0;
    const std::unique_ptr<OvkFImageElement> element(OvkXGetImageElement(picturePath, manager));
    if (element)
        return static_cast<int>(element->GetRotation());
    if (!readMetadata)
        return 0;
    OvkEPathSource* reader = OvkNFileData::OpenImageReader(ovkn_image_mgr_info::Resolved(picturePath), "", FALSE);
    if (reader == nullptr)
        return 0;
    const int rotation = OvkNFileData::GetReaderRotation(reader);
    (void)reader->ClosePath();
    OvkZObjRef last(reader);
    // Zero and negative readings count as not rotated; only a positive angle is normalised.
    return rotation > 0 ? OvkNNormalizeRotation(rotation) : 0;
}

OvkZString OvkNImageMgr::GetInfoFolder(const char* folder, bool keepSeparator)
{
    OvkZString base = OvkXGetImageInfoFolder(folder);
    // An empty result is returned as it is; the separator is trimmed only from a real path.
    if (!keepSeparator && !base.IsEmpty())
        base = OvkZString(OvkNTrimPathSeparator(base).c_str());
    return base;
}

// Returns 1 if the file already exists or was made, and 0 if the folder is unusable or cannot be
// opened for writing. A failing close returns its own code, so callers should compare with 1 and
// not just test for nonzero.
int OvkNImageMgr::CreateImageInfoFile(const char* folder)
{
    if (folder == nullptr || folder[0] == 0)
        return 0;
    const DWORD attributes = GetFileAttributesA(OvkNTrimPathSeparator(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    if (OvkNHasImageInfoFile(folder, false))
        return 1;
    OvkXImageManagerIO* manager = OvkXImageManagerIO::OpenForWriting(folder);
    if (manager == nullptr)
        return 0;
    const int r = OvkXImageManagerIO::Close(manager, true, false);
    return r == 0 ? 1 : r;
}

// A null folder or one without the file counts as done and returns 1, because there is nothing
// left to delete.
int OvkNImageMgr::DeleteImageInfoFile(HWND owner, const char* folder)
{
    using namespace ovkn_image_mgr_info;
    if (folder == nullptr || !OvkNHasImageInfoFile(folder, false))
        return 1;
    // The name is appended directly, so this relies on the folder coming back with its trailing
    // separator.
    const OvkZString path = OvkXGetImageInfoFolder(folder) + kInfoFileName;
    return OvkNShellDelete(owner, path, kRecycleQuietly) != 0 ? 1 : 0;
}

// Both outputs are written only on success, but each can still be -1 for a time before 1970.
bool OvkNImageMgr::GetImageInfoFileTime(const char* folder, int32_t* modified, int32_t* created)
{
    using namespace ovkn_image_mgr_info;
    if (folder == nullptr || modified == nullptr || created == nullptr)
        return false;
    const OvkZString base = OvkXGetImageInfoFolder(folder);
    WIN32_FILE_ATTRIBUTE_DATA data;
    // The empty test has to come first: without a folder, the bare file name would be looked up in
    // the current directory.
    if (base.IsEmpty() || !GetFileAttributesExA(base + kInfoFileName, GetFileExInfoStandard, &data))
        return false;
    *modified = SecondsSince1970(data.ftLastWriteTime);
    *created = SecondsSince1970(data.ftCreationTime);
    return true;
}

// Null clears the default folder. A trailing separator is removed before the path is kept.
void OvkNImageMgr::SetShortcutFolder(const char* folder)
{
    using namespace ovkn_image_mgr_info;
    g_shortcutFolder = folder != nullptr ? OvkZString(OvkNTrimPathSeparator(folder).c_str()) : OvkZString();
}

OvkZString OvkNImageMgr::GetShortcutFolder()
{
    using namespace ovkn_image_mgr_info;
    return g_shortcutFolder;
}

// Only a null shortcutFolder selects the default set by SetShortcutFolder; an empty string is
// passed on as given. The cast gives both branches of the choice the same pointer type.
OvkZString OvkNImageMgr::FindShortcut(const char* folder, const char* shortcutFolder)
{
    using namespace ovkn_image_mgr_info;
    return OvkNFindFolderShortcut(folder, shortcutFolder != nullptr ? shortcutFolder
                                                                    : static_cast<const char*>(g_shortcutFolder));
}

// Refuses a folder without an image-information file, so CreateImageInfoFile has to succeed first
// where none exists.
int OvkNImageMgr::CreateShortcut(const char* folder, const char* shortcutFolder, const char* iconPath, int iconIndex)
{
    using namespace ovkn_image_mgr_info;
    if (folder == nullptr || !OvkNHasImageInfoFile(folder, false))
        return 0;
    return OvkNAddFolderShortcut(
        folder, shortcutFolder != nullptr ? shortcutFolder : static_cast<const char*>(g_shortcutFolder), iconPath,
        iconIndex, false);
}
