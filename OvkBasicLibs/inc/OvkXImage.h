#ifndef OVKXIMAGE_H
#define OVKXIMAGE_H
// The catalogue's window-layer image model: link, cache, thumbnail and
// inline bodies that reach their files (resolving disc paths and shortcuts),
// elements that create these bodies, and a manager whose elements are
// window-layer elements. Reading a catalogue therefore yields these classes
// throughout.
//
// File access. Every path a body opens is the link's resolved path, and it
// must name a plain file (OvkIsPlainFilePath): a link that resolves to a
// device, a stream or a namespace prefix is refused without touching it. A
// picture is saved only to the file its link names, through a new file
// beside it that replaces the old one in one step (OvkXSaveTccbFile).
//
// Availability: a body remembers whether its file could be reached; once a
// file access failed, the others answer failure without touching the disk
// until the link is set again or refreshed with force. An element and its
// bodies are used by one thread at a time; the wait cursor is shown while
// files are read.
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "OvkFImage.h"

// A link body of the window layer (kind 1); the cache and thumbnail bodies
// derive from it.
class OvkXImageBodyLink : public OvkFImageBodyLink {
public:
    OvkXImageBodyLink() { }
    OvkXImageBodyLink(const OvkXImageBodyLink& other) = default;
    ~OvkXImageBodyLink() override { }

    OvkFImageBody* Clone() const override;
    // Whether the resolved file opens for reading with writers denied.
    bool FileExists(const OvkFImageLinkDescriptor& link) override;
    // The modification time of the file (disc paths resolved, a shortcut's
    // own time).
    OvkZResult GetFileTime(int32_t* time, const OvkFImageLinkDescriptor& link) override;
    // The size of the file behind the link (shortcuts resolved); files of 2
    // GB and more answer 0x7FFFFFFF.
    int32_t GetFileSize(const OvkFImageLinkDescriptor& link) override;
    OvkZTccb* ReadImage(const OvkFImageLinkDescriptor& link, OvkZProgress* progress) override;
    OvkZResult ReadImageRect(OvkZRect* out, const OvkFImageLinkDescriptor& link) override;
    // Writes to the link's own full path only: -1 without target;
    // kOvkXErrCannotSave for a disc path or a path that is no plain file.
    OvkZResult WriteImage(OvkZTccb* buffer, const OvkFImageLinkDescriptor& link) override;
    OvkZTccb* CreateImage(int32_t width, int32_t height) override;
    OvkZResult SetLink(const OvkFImageLinkDescriptor* link, bool refreshRect, bool refreshTime) override;
    OvkZResult Refresh(bool force) override;

    bool IsAvailabilityKnown() const { return m_availabilityKnown; }
    bool IsFileAvailable() const { return m_available; }

protected:
    // Stores the outcome of a file access.
    void Remember(bool available)
    {
        m_availabilityKnown = true;
        m_available = available;
    }
    bool KnownMissing() const { return m_availabilityKnown && !m_available; }

    bool m_availabilityKnown = false;
    bool m_available = false;
};

// A cached preview of the picture (kind 4).
class OvkXImageBodyCache : public OvkXImageBodyLink {
public:
    OvkFImageBody* Clone() const override;
    int32_t GetKind() const override { return kBodyCache; }
};

// The picture's thumbnail (kind 3).
class OvkXImageBodyThumbnail : public OvkXImageBodyCache {
public:
    OvkFImageBody* Clone() const override;
    int32_t GetKind() const override { return kBodyThumbnail; }
};

// An inline body of the window layer (kind 2).
class OvkXImageBodyInline : public OvkFImageBodyInline {
public:
    // The name both descriptors of a new inline body take.
    static const char* const kIdentityName;

    OvkXImageBodyInline() { }
    OvkXImageBodyInline(const OvkXImageBodyInline& other) = default;
    explicit OvkXImageBodyInline(OvkFImageBody& body) : OvkFImageBodyInline(body) { }
    OvkXImageBodyInline(const int32_t* time, const char* path, int32_t counter)
        : OvkFImageBodyInline(time, path, counter)
    { }
    ~OvkXImageBodyInline() override { }

    // A body with a fresh identity: time stamp and creation time now, the
    // millisecond count as counter, both descriptors kIdentityName.
    static OvkXImageBodyInline* NewWithIdentity();

    OvkFImageBody* Clone() const override;
    OvkZTccb* CreateImage(int32_t width, int32_t height) override;
    OvkZTccb* ReadImage(const OvkFImageLinkDescriptor& link, OvkZProgress* progress) override;
    // The resolved path (disc path and shortcut); empty without target.
    OvkZResult GetNativePath(OvkZString* out, const OvkFImageLinkDescriptor& link) override;

    bool IsAvailabilityKnown() const { return m_availabilityKnown; }

protected:
    bool m_availabilityKnown = false;
    bool m_available = false;
};

// An element of the window layer.
class OvkXImageElement : public OvkFImageElement {
public:
    OvkXImageElement() { }
    OvkXImageElement(const OvkXImageElement& other) = default;
    ~OvkXImageElement() override { }

    OvkFImageElement* Clone() const override;
    OvkZResult ApplyPackage(OvkZTccb* buffer) override;
    OvkZResult RotateImage(OvkZTccb* source, OvkZTccb* destination, int32_t quality) override;
    // Kind 1 a link body, 2 an inline body with a fresh identity, 3 a
    // thumbnail body, 4 a cache body; other kinds as the base.
    OvkFImageBody* CreateBody(int32_t kind) override;
    OvkFImageBody* CreateInlineBody(OvkFImageBody* source) override;

    // The preview cache's entry of the picture (a disc path whose disc is in
    // a drive taken as its real path, a shortcut as its target): 0 with the
    // entry path and the level flag (64 level 1, 128 level 2, 16 others), or
    // -1 when there is none; an entry of level 0 counts as none.
    OvkZResult LookupCachedPreview(const char* picturePath, OvkZString* entryPath, int32_t* levelFlag);
    // Reduced copies of the body's picture in the reduced-image store, one
    // record each (path, size from the name, level flags A from the name's
    // hexadecimal value and B from its level digit), appended to records.
    // 0 when a record was made, else -1.
    OvkZResult SearchReducedImages(OvkFImageBody* body, std::vector<OvkFImageCacheRecord>* records);
};

// The reduced-image store: a folder of reduced copies of pictures on other
// volumes, named by a key of the picture's path, level, size and time. One
// process-wide object; it starts disabled with an empty root, and nothing in
// the application enables it.
class OvkXImageStore {
public:
    enum Result : int32_t { kFound = 0, kOff = 2, kMissing = 3, kNoTimes = 4, kSameVolume = 7 };

    static OvkXImageStore& Get();

    // The root folder and the switch (for a caller that offers the store).
    void Configure(const char* root, bool enabled);
    // The item paths of the picture at the level (time: seconds since 1970,
    // or null or -1 to take the file's; size: the picture's length, 0 to
    // take the file's), or null when none; the reason stays in GetResult.
    std::unique_ptr<std::vector<std::string>> Find(const char* picturePath, int32_t level, const int32_t* time,
                                                   uint32_t size);
    int32_t GetResult() const { return m_result; }

    // The nine-character key of an item name (public for its tests).
    static std::string MakeKey(const char* picturePath, int32_t level, uint32_t size, const FILETIME& time);

private:
    OvkXImageStore() { }
    int32_t ListKey(std::vector<std::string>* out, const char* picturePath, int32_t level, const int32_t* time,
                    uint32_t size, bool retry);

    std::string m_root;
    char m_lock = 0;
    bool m_enabled = false;
    int32_t m_result = kOff;
};

// A manager whose elements are window-layer elements.
class OvkXImageManager : public OvkFImageManager {
public:
    OvkFImageElement* CreateElement() override;
};

// A new empty window-layer element, or null.
OvkXImageElement* OvkXNewImageElement();
// A new element for a picture, made by the manager when one is given: a
// primary link body whose link has the picture's folder as base folder and
// the picture (its disc path on a known CD) as target, stored relative
// unless keepAbsolute; rectangle and time taken from the file. Null when
// the element or body cannot be made.
OvkFImageElement* OvkXCreateImageElement(const char* picturePath, OvkFImageManager* manager, bool keepAbsolute);
// The path of the file behind a link: a disc path's real path (asking for
// the disc when askForDisc), a shortcut's target with resolveShortcut (the
// shortcut itself when it names none), else the full path; empty without
// target or when a disc path cannot be resolved.
OvkZString OvkXResolveLinkPath(const OvkFImageLinkDescriptor& link, bool resolveShortcut, bool askForDisc = true);

#endif
