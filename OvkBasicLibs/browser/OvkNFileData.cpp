// The per-file record: its life (reset, copy), its reader and the size
// and thumbnail tests on its file. The kind text is in OvkNFileKindText.cpp.
#include "OvkNFileData.h"

#include <string.h>

#include <memory>
#include <new>

#include "OvkBGSizeProbe.h"
#include "OvkBHJPEGDecoder.h"
#include "OvkBHJpegTools.h"
#include "OvkEImageSettings.h"
#include "OvkESourceReader.h"
#include "OvkESourceReaderFactory.h"
#include "OvkNCatalogueUtil.h"
#include "OvkNIO.h"
#include "OvkNScrambleExt.h"
#include "OvkNShellItem.h"
#include "OvkYFile.h"
#include "OvkZObjRef.h"
#include "OvkZStorage.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "OvkZTiffExif.h"
#include "BrowserLocal.h"

namespace {
namespace ovkn_file_data {

void DeleteReader(OvkEPathSource* reader)
{
    if (reader == nullptr)
        return;
    (void)reader->ClosePath();
    OvkZObjRef last(reader);  // the only reference: dropping it disposes of the reader
}

bool IsTiffExt(const CString& ext)
{
    return ext.CompareNoCase("tif") == 0 || ext.CompareNoCase("tiff") == 0;
}

bool IsSlowRoot(const char* path)
{
    const std::string root = OvkNGetRoot(path);
    if (root.empty())
        return false;
    const UINT type = OvkNGetDriveType((root + "\\").c_str());
    return type == DRIVE_REMOVABLE || type == DRIVE_REMOTE || type == DRIVE_CDROM;
}

// Files on slow drives are read through a cache of 16 blocks of 128 KB.
const int kSlowDriveBlockSize = 131072;
const int kSlowDriveBlocks = 16;

// A storage on the file, read through a block cache on slow drives (the
// cache does not own the file; declared after it, it is destroyed first).
struct FileStorage {
    std::unique_ptr<OvkZStorageFile> file;
    std::unique_ptr<OvkZStorageCacheBlock> cache;
    OvkZStorage* Get() const { return cache != nullptr ? static_cast<OvkZStorage*>(cache.get()) : file.get(); }
    bool Open(const char* path, bool slow)
    {
        file.reset(OvkZStorageFile::OpenPath(path));
        if (file == nullptr || file->File().Open(kOvkFileRead) != kOvkOk) {
            file.reset();
            return false;
        }
        if (slow)
            cache.reset(new (std::nothrow) OvkZStorageCacheBlock(file.get(), kSlowDriveBlockSize, kSlowDriveBlocks));
        return true;
    }
};

}  // namespace ovkn_file_data
}  // namespace

int OvkNFileData::GetReaderRotation(OvkEPathSource* reader)
{
    if (!ReaderHasExif(reader))
        return -1;
    const int orientation = reader->GetSettings()->GetFileOrientation();
    return OvkZTiffExif::IsValidOrientation(orientation) ? OvkNRotationOfOrientation(orientation) : -1;
}

bool OvkNFileData::ReaderHasExif(OvkEPathSource* reader)
{
    OvkEImageSettings* settings = reader != nullptr ? reader->GetSettings() : nullptr;
    const OvkZTiffExif* exif = settings != nullptr ? settings->GetMetadata() : nullptr;
    return exif != nullptr && exif->GetIfdCount() > 0;
}

int OvkNNormalizeRotation(int degrees)
{
    if (degrees < 0)
        return 359 - ((359 - degrees) % 360);
    return degrees % 360;
}

int OvkNRotationOfOrientation(int orientation)
{
    switch (orientation) {
    case 3:
    case 4:
        return 180;
    case 5:
    case 6:
        return 90;
    case 7:
    case 8:
        return 270;
    default:
        return 0;
    }
}

bool OvkNGetFileStatus(const char* path, CFileStatus* status, const char* key)
{
    if (path == nullptr || status == nullptr)
        return false;
    if (!OvkYFile::GetStatus(path, *status))
        return false;
    int scrambled = 0;
    (void)OvkNStripScrambleExt(path, &scrambled);
    if (!scrambled)
        return true;
    // The container's own times are those of its scrambling; the picture's
    // time is the one kept inside.
    // When the container cannot be read (a wrong key) the file's own times
    // stand.
    OvkNScrambledRecord record;
    if (!ReadScrambledHeader(path, &record, key))
        return true;
    status->m_ctime = CTime(static_cast<__time64_t>(record.time));
    status->m_mtime = status->m_ctime;
    return true;
}

OvkNFileData::OvkNFileData()
{
    Reset();
}

OvkNFileData::~OvkNFileData()
{
    Release();
}

void OvkNFileData::Release()
{
    DeleteImage(m_pThumbnail);
    m_pThumbnail = nullptr;
    if (m_pShellFolder != nullptr)
        m_pShellFolder->Release();
    m_pShellFolder = nullptr;
    OvkNFreePidl(m_pidlRelative, nullptr);
    OvkNFreePidl(m_pidlFull, nullptr);
    m_pidlRelative = nullptr;
    m_pidlFull = nullptr;
    if (m_bOwnLinkInfo)
        delete m_pLinkInfo;
    m_pLinkInfo = nullptr;
    m_bOwnLinkInfo = 0;
    if (m_bOwnReader)
        ovkn_file_data::DeleteReader(m_pReader);
    m_pReader = nullptr;
    m_bOwnReader = 0;
    delete m_pAttached;
    m_pAttached = nullptr;
}

void OvkNFileData::Reset()
{
    Release();
    m_lock = 0;
    m_nIndex = -1;
    m_strName.Empty();
    m_timeModified = -1;
    m_strFolder.Empty();
    m_strPath.Empty();
    m_strShellPath.Empty();
    m_nRotation = 0;
    m_rcThumbnail = RECT{0, 0, 0, 0};
    m_rcImage = RECT{0, 0, -1, -1};
    m_nState = 0;
    m_nLevel = 0;
    m_nSourceKind = 0;
    m_nQuality = 0;
    m_bSelected = 0;
    m_bCut = 0;
    m_nIsImage = -1;
    m_strTypeText.Empty();
    m_nFileSize = 0;
    m_nHasOwnThumbnail = -1;
    m_strExtraText.Empty();
    m_dwFlags = 0;
    m_nExtra = 0;
    m_nHasReader = -1;
    m_dwItemData = 0;
    m_nSysIconIndex = -1;
    m_strReaderPath.Empty();
    m_strReaderKey.Empty();
    m_bReaderSlow = FALSE;
}

void OvkNFileData::CopyFrom(const OvkNFileData* source, BOOL copyThumbnail)
{
    Reset();
    if (source == nullptr || source == this)
        return;
    m_nIndex = source->m_nIndex;
    m_strName = source->m_strName;
    m_timeModified = source->m_timeModified;
    m_strFolder = source->m_strFolder;
    m_strPath = source->m_strPath;
    m_strShellPath = source->m_strShellPath;
    m_nRotation = source->m_nRotation;
    if (copyThumbnail && source->m_pThumbnail != nullptr && source->m_pThumbnail->GetSection() != nullptr)
        m_pThumbnail = source->m_pThumbnail->GetSection()->DuplicateTccb(source->m_pThumbnail);
    m_rcThumbnail = source->m_rcThumbnail;
    m_rcImage = source->m_rcImage;
    m_nState = source->m_nState;
    m_nLevel = source->m_nLevel;
    m_nSourceKind = source->m_nSourceKind;
    m_nQuality = source->m_nQuality;
    m_bSelected = source->m_bSelected;
    m_bCut = source->m_bCut;
    m_nIsImage = source->m_nIsImage;
    m_strTypeText = source->m_strTypeText;
    m_nFileSize = source->m_nFileSize;
    m_nHasOwnThumbnail = source->m_nHasOwnThumbnail;
    m_strExtraText = source->m_strExtraText;
    m_dwFlags = source->m_dwFlags;
    m_nExtra = source->m_nExtra;
    m_nHasReader = source->m_nHasReader;
    m_dwItemData = source->m_dwItemData;
    m_nSysIconIndex = source->m_nSysIconIndex;
    m_pShellFolder = source->m_pShellFolder;
    if (m_pShellFolder != nullptr)
        m_pShellFolder->AddRef();
    if (source->m_pidlRelative != nullptr || source->m_pidlFull != nullptr) {
        m_pidlRelative = source->m_pidlRelative != nullptr ? ILClone(source->m_pidlRelative) : nullptr;
        m_pidlFull = source->m_pidlFull != nullptr ? ILClone(source->m_pidlFull) : nullptr;
    }
    if (source->m_pLinkInfo != nullptr) {
        m_pLinkInfo = new (std::nothrow) OvkNLinkInfo(*source->m_pLinkInfo);
        m_bOwnLinkInfo = m_pLinkInfo != nullptr ? 1 : 0;
    }
    if (source->m_pReader != nullptr && !source->m_strReaderPath.IsEmpty()) {
        // A reader of its own on the same file (a scrambled one restored
        // again with the same key).
        m_pReader = OpenImageReader(source->m_strReaderPath, source->m_strReaderKey, source->m_bReaderSlow);
        if (m_pReader != nullptr) {
            m_bOwnReader = 1;
            m_strReaderPath = source->m_strReaderPath;
            m_strReaderKey = source->m_strReaderKey;
            m_bReaderSlow = source->m_bReaderSlow;
        }
    }
    if (source->m_pAttached != nullptr)
        m_pAttached = source->m_pAttached->CloneAttachment();
}

int OvkNFileData::OpenReader(const char* key, int driveKind)
{
    const bool slow = driveKind == -1 ? ovkn_file_data::IsSlowRoot(m_strPath) : driveKind == 1;
    m_nRotation = 0;
    OvkEPathSource* reader = nullptr;
    CString readerPath = m_strPath;
    if (!HasImages(m_strPath, key, slow, &reader) && (m_dwFlags & kOvkNFlagThmSidecar) != 0) {
        const CString folder = OvkYFile::GetFolderPath(m_strPath, true);
        readerPath = folder + OvkYFile::GetFileTitle(m_strPath, true) + ".THM";
        reader = OpenImageReader(readerPath, key, slow);
    }
    if (m_bOwnReader)
        ovkn_file_data::DeleteReader(m_pReader);
    m_pReader = reader;
    m_bOwnReader = reader != nullptr ? 1 : 0;
    m_nHasReader = m_bOwnReader;
    m_strReaderPath = reader != nullptr ? readerPath : CString();
    m_strReaderKey = reader != nullptr && key != nullptr ? CString(key) : CString();
    m_bReaderSlow = slow ? TRUE : FALSE;
    if (reader == nullptr)
        return 0;
    const int rotation = GetReaderRotation(reader);
    if (rotation >= 0)
        m_nRotation = OvkNNormalizeRotation(rotation);
    return 1;
}

SIZE OvkNFileData::GetFileImageSize(OvkNFileData* record, OvkBGIORAccess* readers, OvkBProgress* progress, BOOL store,
                                    const char* key)
{
    SIZE size = {0, 0};
    if (record == nullptr || record->m_nIsImage != 1)
        return size;
    if (record->m_pReader != nullptr)
        size = GetReaderImageSize(record->m_pReader);
    else
        size = GetImageSize(record->m_strPath, key, readers, progress);
    if (store && (size.cx > 0 || size.cy > 0))
        record->m_rcImage = RECT{0, 0, size.cx, size.cy};
    return size;
}

SIZE OvkNFileData::GetReaderImageSize(OvkEPathSource* reader)
{
    SIZE size = {-1, -1};
    if (reader == nullptr)
        return size;
    OvkZRect bounds;
    reader->GetBounds(&bounds);
    if (bounds.Width() > 0 && bounds.Height() > 0) {
        size.cx = bounds.Width();
        size.cy = bounds.Height();
    }
    return size;
}

SIZE OvkNFileData::GetImageSize(const char* path, const char* key, OvkBGIORAccess* readers, OvkBProgress* progress)
{
    (void)progress;
    SIZE size = {0, 0};
    if (path == nullptr || *path == 0)
        return size;
    int scrambled = 0;
    (void)OvkNStripScrambleExt(path, &scrambled);
    const CString ext = OvkYFile::GetFileExt(path, false);
    int w = 0, h = 0;
    OvkNScrambledRecord record;
    if (scrambled && ReadScrambledHeader(path, &record, key) && record.width > 0 && record.height > 0) {
        size.cx = record.width;
        size.cy = record.height;
        return size;
    }
    if (!scrambled) {
        if (ext.CompareNoCase("bmp") == 0) {
            if (OvkBGBmpSizeProbe::GetImageSize(path, &w, &h)) {
                size.cx = w;
                size.cy = h < 0 ? -h : h;
            }
            return size;
        }
        if (ovkn_file_data::IsTiffExt(ext)) {
            OvkBGTiffSizeProbe probe;
            if (probe.GetImageSize(path, &w, &h)) {
                size.cx = w;
                size.cy = h;
            }
            return size;
        }
        if (IsJpegExt(ext)) {
            OvkBHJpegRead jpeg;
            OvkBHJHeaderInfo header;
            if (jpeg.Open(path) && jpeg.ReadHeader(&header, false) && header.width > 0 && header.height > 0) {
                size.cx = header.width;
                size.cy = header.height;
                return size;
            }
        }
    }
    // Everything else, and scrambled pictures restored with the key, through
    // the catalogue reader.
    OvkNIO io;
    io.SetKeyText(key);
    if (io.OpenFileEx(path, readers, nullptr) == kOvkBOk) {
        size.cx = io.GetImageWidth();
        size.cy = io.GetImageHeight();
        (void)io.CloseFile();
        if (size.cx < 1 || size.cy < 1)
            size = SIZE{0, 0};
    }
    return size;
}

BOOL OvkNFileData::HasImages(const char* path, const char* key, BOOL slowDrive, OvkEPathSource** out)
{
    if (out != nullptr)
        *out = nullptr;
    OvkEPathSource* reader = OpenImageReader(path, key, slowDrive);
    if (reader == nullptr)
        return FALSE;
    if (out != nullptr)
        *out = reader;
    else
        ovkn_file_data::DeleteReader(reader);
    return TRUE;
}

OvkEPathSource* OvkNFileData::OpenImageReader(const char* path, const char* key, BOOL slowDrive)
{
    using namespace ovkn_file_data;
    if (path == nullptr || *path == 0)
        return nullptr;
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        return nullptr;
    // A scrambled picture is read from its container restored into memory;
    // its own name (without ".$ovks1") decides its kind.
    int scrambled = 0;
    const OvkZString inner = OvkNStripScrambleExt(path, &scrambled);
    const char* namePath = scrambled ? static_cast<const char*>(inner) : path;
    // A ".THM" sidecar is a JPEG under another name.
    const CString ext = OvkYFile::GetFileExt(namePath, false);
    const bool sidecar = ext.CompareNoCase("thm") == 0;
    OvkEPathSource* reader = OvkESourceReaderFactory::CreateForPath(sidecar ? "sidecar.jpg" : namePath);
    if (reader == nullptr)
        return nullptr;
    try {
        OvkZResult opened = kOvkFailed;
        if (scrambled) {
            OvkZStorageMemoryWrite* restored = OvkNRestoreScrambledToMemory(path, key);
            if (restored != nullptr)
                opened = reader->AdoptStorage(restored, path, -2);
        } else {
            if (slowDrive)
                reader->SetReadCache(kSlowDriveBlockSize, kSlowDriveBlocks);
            opened = reader->OpenPath(path, -2);
        }
        if (opened != kOvkOk) {
            DeleteReader(reader);
            return nullptr;
        }
    } catch (...) {
        DeleteReader(reader);
        return nullptr;
    }
    OvkZRect bounds;
    reader->GetBounds(&bounds);
    // A JPEG counts only with its Exif block: the reader stands for the
    // picture's own data (orientation, thumbnail, times).
    const bool exif = ReaderHasExif(reader);
    if (bounds.Width() < 1 || bounds.Height() < 1 || ((sidecar || IsJpegExt(ext)) && !exif)) {
        DeleteReader(reader);
        return nullptr;
    }
    return reader;
}

BOOL OvkNFileData::HasOwnThumbnail(const char* path, OvkBGIORAccess* readers, OvkBProgress* progress, const char* ext)
{
    using namespace ovkn_file_data;
    (void)progress;
    if (path == nullptr)
        return FALSE;
    const CString kind = ext != nullptr ? CString(ext) : OvkYFile::GetFileExt(path, false);
    CString bare = kind;
    if (!bare.IsEmpty() && bare[0] == '.')
        bare = bare.Mid(1);
    if (IsJpegExt(bare) || IsTiffExt(bare)) {
        FileStorage storage;
        if (!storage.Open(path, IsSlowRoot(path)))
            return FALSE;
        try {
            OvkBHJSize size;
            return OvkBHJpegTools::DecodeExifThumbnail(storage.Get(), nullptr, &size) == 0;
        } catch (...) {
            return FALSE;
        }
    }
    OvkNIO io;
    const int bytes = io.OpenFile(path, readers, nullptr);
    if (bytes > 0)
        (void)io.ReadImage(nullptr);
    return bytes > 0;
}

void OvkNFileData::ExcludeChildRect(HRGN region, HWND child, HWND parent)
{
    if (region == nullptr || child == nullptr || parent == nullptr)
        return;
    RECT rect;
    if (!GetWindowRect(child, &rect))
        return;
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    HRGN cut = CreateRectRgnIndirect(&rect);
    if (cut == nullptr)
        return;
    CombineRgn(region, region, cut, RGN_DIFF);
    DeleteObject(cut);
}
