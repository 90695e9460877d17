// Shortcut files through the shell's link object, and disc paths turned
// into real paths on the CD drive that holds the disc.
#include "OvkXShellLink.h"

#include <objbase.h>
#include <shlguid.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "OvkYSystem.h"
#include "Win32Handles.h"

namespace {
namespace ovkx_shell_link {

const int kShellPathSize = MAX_PATH;  // 260 characters each way
const int kDiscNameLength = 16;       // kind, identifier and ':'

// The system code page's text as UTF-16 for the shell; false when it does
// not fit 260 characters.
bool ToWide(const char* path, WCHAR (&wide)[kShellPathSize])
{
    return path != nullptr && MultiByteToWideChar(CP_ACP, 0, path, -1, wide, kShellPathSize) > 0;
}

// "%s-%s-%s の" and the kind's name and "を CD ドライブに挿入し、[OK]を
// クリックしてください。" in the Shift-JIS code page.
const unsigned char kOf[] = {0x82, 0xCC, 0x00};
const unsigned char kInsert[] = {0x82, 0xF0, 0x20, 0x43, 0x44, 0x20, 0x83, 0x68, 0x83, 0x89, 0x83, 0x43, 0x83, 0x75,
                                 0x82, 0xC9, 0x91, 0x7D, 0x93, 0xFC, 0x82, 0xB5, 0x81, 0x41, 0x5B, 0x4F, 0x4B, 0x5D,
                                 0x82, 0xF0, 0x83, 0x4E, 0x83, 0x8A, 0x83, 0x62, 0x83, 0x4E, 0x82, 0xB5, 0x82, 0xC4,
                                 0x82, 0xAD, 0x82, 0xBE, 0x82, 0xB3, 0x82, 0xA2, 0x81, 0x42, 0x00};

std::string InsertDiscMessage(const char* discPath)
{
    const std::string p(discPath);
    const bool fuji = OvkIsFcdDiscPath(discPath);
    std::string text = p.substr(3, 4) + "-" + p.substr(7, 4) + "-" + (fuji ? p.substr(12, 3) : p.substr(11, 4)) + " ";
    text += reinterpret_cast<const char*>(kOf);
    text += OvkIsPcdDiscPath(discPath) ? "PhotoCD" : OvkIsFpxDiscPath(discPath) ? "FlashPixCD" : "FujiColorCD";
    text += reinterpret_cast<const char*>(kInsert);
    return text;
}

}  // namespace ovkx_shell_link
}  // namespace

IShellLinkA* OvkXNewShellLink()
{
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        return nullptr;
    return link;
}

IShellLinkA* OvkXLoadShellLink(const char* shortcutPath)
{
    using namespace ovkx_shell_link;
    win32::ComPtr<IShellLinkA> link(OvkXNewShellLink());
    if (!link)
        return nullptr;
    win32::ComPtr<IPersistFile> file;
    WCHAR wide[kShellPathSize];
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.put()))) &&
        ToWide(shortcutPath, wide) && SUCCEEDED(file->Load(wide, STGM_READ)))
        return link.release();  // the caller releases it
    return nullptr;
}

OvkZString OvkXGetShellLinkPath(IShellLinkA* link, DWORD flags)
{
    using namespace ovkx_shell_link;
    if (link == nullptr)
        return OvkZString();
    char path[kShellPathSize] = {};
    WIN32_FIND_DATAA find;
    if (FAILED(link->GetPath(path, kShellPathSize, &find, flags)))
        return OvkZString();
    path[kShellPathSize - 1] = 0;
    return OvkZString(path);
}

OvkZString OvkXGetShortcutTarget(const char* shortcutPath)
{
    const win32::ComPtr<IShellLinkA> link(OvkXLoadShellLink(shortcutPath));
    if (!link)
        return OvkZString();
    return OvkXGetShellLinkPath(link.get(), SLGP_UNCPRIORITY);
}

int OvkXSaveShellLinkFile(IShellLinkA* link, const char* shortcutPath)
{
    using namespace ovkx_shell_link;
    if (link == nullptr)
        return 0;
    win32::ComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.put()))))
        return 0;
    // A name the shell cannot take whole is refused rather than cut; a save
    // the shell refuses (a missing folder, a full disc) is answered as 0.
    WCHAR wide[kShellPathSize];
    if (!ToWide(shortcutPath, wide) || FAILED(file->Save(wide, FALSE)))
        return 0;
    return 1;
}

int OvkXSaveShellLink(IShellLinkA* link, const char* targetPath, const char* shortcutPath, const char* description)
{
    using namespace ovkx_shell_link;
    if (link == nullptr)
        return 0;
    // A target longer than the shell's path field would be stored cut, so
    // that the shortcut named another file: refused.
    const char* target = targetPath != nullptr ? targetPath : "";
    if (strlen(target) >= static_cast<size_t>(kShellPathSize) || FAILED(link->SetPath(target)))
        return 0;
    (void)link->SetDescription(description != nullptr ? description : "");
    return OvkXSaveShellLinkFile(link, shortcutPath);
}

int OvkXGetDiscPath(OvkZString* out, const char* path)
{
    if (out == nullptr || path == nullptr || path[0] == 0)
        return -1;
    char prefix[MAX_PATH] = {};
    const int kind = OvkYGlobalDriveTable.GetDriveKind(path, prefix);
    if (kind != kOvkYDriveCdRom || prefix[0] == 0 || strlen(path) < 3)
        return -1;
    // A disc path the folder buffers cannot hold is refused, never cut.
    if (strlen(prefix) + strlen(path + 3) >= static_cast<size_t>(MAX_PATH))
        return -1;
    *out = OvkZString(prefix) + (path + 3);
    return 0;
}

int OvkXResolveDiscPath(OvkZString* out, const char* discPath, bool askUser)
{
    using namespace ovkx_shell_link;
    if (out == nullptr || !OvkIsDiscPath(discPath))
        return -1;
    const int drives = OvkYGlobalDriveTable.CountDrives(kOvkYDriveCdRom);
    if (drives == 0)
        return -1;
    for (;;) {
        for (int n = 0; n < drives; ++n) {
            char root[4] = {};
            OvkZString onDrive;
            if (OvkYGlobalDriveTable.GetDriveLetter(root, n, kOvkYDriveCdRom) != 0 ||
                OvkXGetDiscPath(&onDrive, root) != 0 || onDrive.GetLength() < kDiscNameLength)
                continue;
            if (OvkZMbcs::CompareNoCaseN(onDrive, discPath, kDiscNameLength) == 0) {
                *out = OvkZString(root) + (discPath + kDiscNameLength + 1);
                return 0;
            }
        }
        if (!askUser)
            return -1;
        const std::string message = InsertDiscMessage(discPath);
        if (MessageBoxA(nullptr, message.c_str(), nullptr, MB_OKCANCEL) != IDOK)
            return -1;
        (void)OvkYGlobalDriveTable.ForceRefresh();
    }
}

int OvkXGetDiscLocalPart(OvkZString* out, const char* discPath)
{
    using namespace ovkx_shell_link;
    if (out == nullptr || !OvkIsDiscPath(discPath))
        return -1;
    *out = discPath + kDiscNameLength;
    return 0;
}
