// The catalogue's window-layer image model: bodies that reach their files,
// elements that make them, the manager's element factory, and the
// resolution of a link to the file behind it.
#include "OvkXImage.h"

#include <share.h>
#include <stdio.h>
#include <sys/stat.h>
#include <windows.h>

#include <memory>
#include <new>

#include "OvkXShellLink.h"
#include "OvkXTccbFile.h"
#include "OvkZTime.h"

namespace {
namespace ovkx_image_model {

// The wait cursor while files are read or pictures computed; the previous
// cursor comes back when the scope ends.
class WaitCursor {
public:
    // SetCursor returns the cursor it replaces, and that handle is what the destructor puts back.
    WaitCursor() : m_previous(SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)))) { }
    ~WaitCursor() { SetCursor(m_previous); }
    // A copy would restore the cursor a second time, when its own scope ended.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR m_previous;
};

// A resolved path that may be opened: a plain file, never a disc path.
bool IsUsable(const OvkZString& path)
{
    // The empty test also refuses a link that could not be resolved, because OvkXResolveLinkPath
    // reports failure as an empty string.
    return !path.IsEmpty() && OvkIsPlainFilePath(path) && !OvkIsDiscPath(path);
}

// A linked picture is read into a new 4-byte buffer that is white where the
// file gives no pixel; raw pairs' pixels are opaque.
OvkZTccb* LoadLinkedPicture(const char* path, OvkZProgress* progress)
{
    static const uint8_t kWhite[4] = {255, 255, 255, 0};
    // A .iif file goes another way inside OvkXLoadTccbFile: the section's own reader gets mode 1
    // but neither the white fill nor the 255.
    return OvkXLoadTccbFile(path, 1, 255, 4, kWhite, 4, 0, nullptr, 0, 0, progress);
}

bool HasShortcutExtension(const char* path)
{
    // With true the extension keeps its dot, so the comparison needs ".lnk" and not "lnk".
    return OvkZPath::GetFileExt(OvkZString(path), true).CompareNoCase(".lnk") == 0;
}

int32_t MillisecondCount()
{
    LARGE_INTEGER frequency, counter;
    // Whole seconds and the remainder are scaled apart so that the full counter is never
    // multiplied by 1000, which could overflow. With a frequency of 10000000 and a counter of
    // 25000000 this gives 2 * 1000 + 5000000 * 1000 / 10000000 = 2500. The result passes the
    // int32_t range after about 24.8 days, so it must not be used to order events.
    if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0 && QueryPerformanceCounter(&counter))
        return static_cast<int32_t>(counter.QuadPart / frequency.QuadPart * 1000 +
                                    counter.QuadPart % frequency.QuadPart * 1000 / frequency.QuadPart);
    return static_cast<int32_t>(GetTickCount());
}

}  // namespace ovkx_image_model
}  // namespace

// Turns a link into the path to open. An empty string means that no file can be named; a path that
// comes back is not checked for existence, so the bodies pass it through IsUsable before they open
// it.
OvkZString OvkXResolveLinkPath(const OvkFImageLinkDescriptor& link, bool resolveShortcut, bool askForDisc)
{
    if (!link.HasTarget())
        return OvkZString();
    const char* path = link.GetPath(true);
    if (OvkIsDiscPath(path)) {
        // A disc path names no file by itself: its text as a file name would
        // open a stream of a file in the current folder.
        OvkZString real;
        // With askForDisc the call can show a message box again and again until the disc is found
        // or the user cancels; without it, an absent disc gives an empty string at once.
        return OvkXResolveDiscPath(&real, path, askForDisc) == 0 ? real : OvkZString();
    }
    // One step only: a target that is itself a shortcut is not followed. When no target can be
    // read, the result is the path of the .lnk file itself.
    if (resolveShortcut && ovkx_image_model::HasShortcutExtension(path)) {
        const OvkZString target = OvkXGetShortcutTarget(path);
        if (!target.IsEmpty())
            return target;
    }
    return OvkZString(path);
}

// ---------------------------------------------------------------------------
// Link, cache and thumbnail bodies

OvkFImageBody* OvkXImageBodyLink::Clone() const
{
    // The nothrow form makes lack of memory a null result, here and in the other factories below,
    // so callers test the pointer.
    return new (std::nothrow) OvkXImageBodyLink(*this);
}

OvkFImageBody* OvkXImageBodyCache::Clone() const
{
    return new (std::nothrow) OvkXImageBodyCache(*this);
}

OvkFImageBody* OvkXImageBodyThumbnail::Clone() const
{
    return new (std::nothrow) OvkXImageBodyThumbnail(*this);
}

// Once m_availabilityKnown is set the answer is m_available, without touching the disc. A file
// that appears or vanishes later is noticed only after SetLink with a target or Refresh(true) has
// cleared the flag.
bool OvkXImageBodyLink::FileExists(const OvkFImageLinkDescriptor& link)
{
    using namespace ovkx_image_model;
    if (m_availabilityKnown)
        return m_available;
    WaitCursor wait;
    const OvkZString path = OvkXResolveLinkPath(link, true);
    bool available = false;
    if (IsUsable(path)) {
        // Existence is tested by opening for reading. A file that may not be read, or that another
        // process holds open for writing, therefore counts as unavailable.
        FILE* f = _fsopen(path, "rb", _SH_DENYWR);
        if (f != nullptr) {
            available = true;
            fclose(f);
        }
    }
    Remember(available);
    return available;
}

OvkZResult OvkXImageBodyLink::GetFileTime(int32_t* time, const OvkFImageLinkDescriptor& link)
{
    using namespace ovkx_image_model;
    if (time == nullptr || KnownMissing())
        return kOvkFailed;
    WaitCursor wait;
    // Shortcuts are not followed here, so the time is that of the .lnk file itself, while size,
    // rectangle and pixels come from its target.
    const OvkZString path = OvkXResolveLinkPath(link, false);
    OvkZFileTime stamp;
    const bool ok = IsUsable(path) && stamp.GetFromFile(path) == 0;
    Remember(ok);
    if (!ok)
        return kOvkFailed;
    *time = stamp.Get();
    return kOvkOk;
}

int32_t OvkXImageBodyLink::GetFileSize(const OvkFImageLinkDescriptor& link)
{
    using namespace ovkx_image_model;
    if (KnownMissing())
        return kOvkFailed;
    WaitCursor wait;
    const OvkZString path = OvkXResolveLinkPath(link, true);
    struct _stati64 status;
    // _stati64 also succeeds for folders; the _S_IFREG test keeps them out.
    const bool ok = IsUsable(path) && _stati64(path, &status) == 0 && (status.st_mode & _S_IFREG) != 0;
    Remember(ok);
    if (!ok)
        return kOvkFailed;
    // The size is capped, not wrapped: a file of 3221225472 bytes is answered as 2147483647.
    return status.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(status.st_size);
}

OvkZTccb* OvkXImageBodyLink::ReadImage(const OvkFImageLinkDescriptor& link, OvkZProgress* progress)
{
    using namespace ovkx_image_model;
    if (KnownMissing())
        return nullptr;
    WaitCursor wait;
    const OvkZString path = OvkXResolveLinkPath(link, true);
    OvkZTccb* buffer = IsUsable(path) ? LoadLinkedPicture(path, progress) : nullptr;
    // A file that exists but cannot be decoded is reported to Remember just as a missing one is.
    Remember(buffer != nullptr);
    return buffer;
}

OvkZResult OvkXImageBodyLink::ReadImageRect(OvkZRect* out, const OvkFImageLinkDescriptor& link)
{
    using namespace ovkx_image_model;
    if (out == nullptr || KnownMissing())
        return kOvkFailed;
    WaitCursor wait;
    const OvkZString path = OvkXResolveLinkPath(link, true);
    // The rectangle is taken from the file's description, without loading its pixels into a
    // buffer.
    const OvkZResult r = IsUsable(path) ? OvkXGetImageFileRect(out, path) : kOvkXErrCannotRead;
    Remember(r == kOvkOk);
    return r;
}

OvkZResult OvkXImageBodyLink::WriteImage(OvkZTccb* buffer, const OvkFImageLinkDescriptor& link)
{
    using namespace ovkx_image_model;
    if (!link.HasTarget())
        return kOvkFailed;
    // The file the link names, never what a shortcut or a disc path leads to.
    const char* path = link.GetPath(true);
    if (!OvkIsPlainFilePath(path) || OvkIsDiscPath(path))
        return kOvkXErrCannotSave;
    WaitCursor wait;
    // The saver completes a temporary file before it replaces the target, so a failure while
    // writing leaves the existing picture whole.
    return OvkXSaveTccbFile(buffer, path, nullptr, -1, nullptr);
}

OvkZTccb* OvkXImageBodyLink::CreateImage(int32_t width, int32_t height)
{
    return OvkXCreateImageBuffer(width, height);
}

OvkZResult OvkXImageBodyLink::SetLink(const OvkFImageLinkDescriptor* link, bool refreshRect, bool refreshTime)
{
    // The remembered state is set before the base call, so file access during that call is not
    // answered from the previous link's state. A link without a target is recorded as missing at
    // once and needs no disc access.
    if (link != nullptr && link->HasTarget()) {
        m_availabilityKnown = false;
    } else {
        m_availabilityKnown = true;
        m_available = false;
    }
    return OvkFImageBodyLink::SetLink(link, refreshRect, refreshTime);
}

OvkZResult OvkXImageBodyLink::Refresh(bool force)
{
    // An unforced refresh keeps the remembered availability.
    if (force)
        m_availabilityKnown = false;
    return OvkFImageBodyLink::Refresh(force);
}

// ---------------------------------------------------------------------------
// Inline bodies

const char* const OvkXImageBodyInline::kIdentityName = "z:/OvkBasicLibs/ImageBodyInline";

OvkXImageBodyInline* OvkXImageBodyInline::NewWithIdentity()
{
    OvkZTime now;
    now.SetCurrent();
    const int32_t time = now.Get();
    // The name is the same for each body made here, so the current time and the millisecond count
    // have to tell two bodies apart.
    return new (std::nothrow) OvkXImageBodyInline(&time, kIdentityName, ovkx_image_model::MillisecondCount());
}

OvkFImageBody* OvkXImageBodyInline::Clone() const
{
    return new (std::nothrow) OvkXImageBodyInline(*this);
}

OvkZTccb* OvkXImageBodyInline::CreateImage(int32_t width, int32_t height)
{
    return OvkXCreateImageBuffer(width, height);
}

OvkZTccb* OvkXImageBodyInline::ReadImage(const OvkFImageLinkDescriptor& link, OvkZProgress* progress)
{
    using namespace ovkx_image_model;
    // Only a known miss ends early; a known hit still reads the file, since each call hands out a
    // new buffer.
    if (m_availabilityKnown && !m_available)
        return nullptr;
    WaitCursor wait;
    OvkZString path;
    (void)GetNativePath(&path, link);
    // An unresolved link leaves path empty, which IsUsable refuses, so the result of GetNativePath
    // need not be tested.
    OvkZTccb* buffer = IsUsable(path) ? LoadLinkedPicture(path, progress) : nullptr;
    m_availabilityKnown = true;
    m_available = buffer != nullptr;
    return buffer;
}

// Success says only that out was written. A link that cannot be resolved also gives kOvkOk, with
// an empty string.
OvkZResult OvkXImageBodyInline::GetNativePath(OvkZString* out, const OvkFImageLinkDescriptor& link)
{
    if (out == nullptr)
        return kOvkFailed;
    *out = OvkXResolveLinkPath(link, true);
    return kOvkOk;
}

// ---------------------------------------------------------------------------
// Elements and the manager

OvkFImageElement* OvkXImageElement::Clone() const
{
    return new (std::nothrow) OvkXImageElement(*this);
}

OvkZResult OvkXImageElement::ApplyPackage(OvkZTccb* buffer)
{
    using namespace ovkx_image_model;
    WaitCursor wait;
    return OvkFImageElement::ApplyPackage(buffer);
}

OvkZResult OvkXImageElement::RotateImage(OvkZTccb* source, OvkZTccb* destination, int32_t quality)
{
    using namespace ovkx_image_model;
    WaitCursor wait;
    return OvkFImageElement::RotateImage(source, destination, quality);
}

// Kinds not listed go to the base class. An inline body comes from NewWithIdentity, so it starts
// with its identity values set.
OvkFImageBody* OvkXImageElement::CreateBody(int32_t kind)
{
    switch (kind) {
    case kBodyLink:
        return new (std::nothrow) OvkXImageBodyLink;
    case kBodyInline:
        return OvkXImageBodyInline::NewWithIdentity();
    case kBodyThumbnail:
        return new (std::nothrow) OvkXImageBodyThumbnail;
    case kBodyCache:
        return new (std::nothrow) OvkXImageBodyCache;
    default:
        return OvkFImageElement::CreateBody(kind);
    }
}

OvkFImageBody* OvkXImageElement::CreateInlineBody(OvkFImageBody* source)
{
    // Null stands both for a missing source and for lack of memory.
    return source != nullptr ? new (std::nothrow) OvkXImageBodyInline(*source) : nullptr;
}

OvkFImageElement* OvkXImageManager::CreateElement()
{
    // Elements made through the manager are of this layer's type, so their CreateBody gives bodies
    // that can reach files.
    return OvkXNewImageElement();
}

OvkXImageElement* OvkXNewImageElement()
{
    return new (std::nothrow) OvkXImageElement;
}

// Builds an element with one primary link body. The result of SetLink is not tested, so a non-null
// element does not prove that the picture exists or can be read.
OvkFImageElement* OvkXCreateImageElement(const char* picturePath, OvkFImageManager* manager, bool keepAbsolute)
{
    if (picturePath == nullptr || picturePath[0] == 0)
        return nullptr;
    // Element and body stay in unique_ptr until the end, so each early return frees what was made
    // so far.
    std::unique_ptr<OvkFImageElement> element(manager != nullptr ? manager->CreateElement() : OvkXNewImageElement());
    if (!element)
        return nullptr;
    std::unique_ptr<OvkFImageBody> body(element->CreateBody(OvkFImageTypes::kBodyLink));
    OvkFImageBodyLink* link = body ? body->AsLink() : nullptr;
    if (link == nullptr)
        return nullptr;
    link->SetPrimary(true);
    OvkZString path;
    // A path on a CD drive becomes a disc path, which does not depend on the drive letter: for
    // "D:\A\B.JPG" the disc's prefix replaces "D:\" and "A\B.JPG" follows. Other paths are refused
    // with a nonzero code and used as given.
    if (OvkXGetDiscPath(&path, picturePath) != 0)
        path = picturePath;
    OvkFImageLinkDescriptor descriptor;
    descriptor.SetBaseFolder(OvkFolderOfPath(path));
    descriptor.SetPath(path, keepAbsolute);
    (void)link->SetLink(&descriptor, true, true);
    // Ownership is given up before the insertion, so that the body is not deleted twice; link
    // still points to the same object.
    body.release();  // the element takes its body
    (void)element->InsertBody(link, -1);
    return element.release();
}
