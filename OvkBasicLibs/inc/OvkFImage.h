#ifndef OVKFIMAGE_H
#define OVKFIMAGE_H
// The image model above the pixel buffers: image bodies (stored forms of one
// picture: the picture itself, a link to its file, an inline copy inside a
// container file, a thumbnail, a cached preview), image elements (one picture
// of a catalogue: its bodies and the edits recorded for it: rotation, mirror,
// flip, an operation package and a text) and the image manager (the ordered
// elements of one catalogue, found by the file they link to).
//
// This layer reaches no file of its own: link and inline bodies read, stat
// and write pictures through virtual operations that answer false, -1 or
// null here, and the element's thumbnail and cache hooks answer -1; the
// catalogue's window-layer classes (OvkX…) supply them.
//
// Every class stores itself as one record of the block container
// (OvkZFileFormat), little-endian, offsets counted from the record's first
// byte: the writer notes the start, writes the header, writes the parts, goes
// back to write the header again with the offsets filled in and returns to
// the end; the reader goes to start + offset. Offsets, lengths and counts
// read from a record are checked against the record and the file.
//
// Objects are used by one thread at a time.
#include <stdint.h>

#include <vector>

#include "OvkFImageLink.h"
#include "OvkFPackage.h"
#include "OvkZError.h"
#include "OvkZGeometry.h"
#include "OvkZList.h"
#include "OvkZString.h"

class OvkFImageBodyInline;
class OvkFImageBodyLink;
class OvkFImageElement;
class OvkZFileFormat;
class OvkZKeyTable;
class OvkZProgress;
class OvkZTccb;
class OvkZTccbElement;
class OvkZTccbElementSaveTable;

// Constants of the image model.
class OvkFImageTypes {
public:
    // Body kinds (OvkFImageBody::GetKind).
    enum BodyKind : int32_t { kBodyPlain = 0, kBodyLink = 1, kBodyInline = 2, kBodyThumbnail = 3, kBodyCache = 4 };
    // Change codes of OvkFImageBody::NotifyChange, a set of bits: 1 the
    // source's lazily read buffer, 2 the package buffer, 4 and 8 the
    // geometry buffer (rotation; mirror and flip); any of 2, 4, 8 the
    // package-and-geometry buffer.
    enum ChangeCode : int32_t {
        kChangeSource = 1,
        kChangePackageBit = 2,
        kChangeRotationBit = 4,
        kChangeTurnBit = 8,
        kChangePackage = 10,   // the element's package changed
        kChangeRotation = 12,  // its rotation changed
        kChangeAll = 15,       // everything
    };
    // Availability types of OvkFImageBody::IsAvailable: 0 any body, 1 a
    // source (or its file) is there, 2 the requested picture is ready.
    enum Availability : int32_t { kAvailableAny = 0, kAvailableSource = 1, kAvailableReady = 2 };
    // Modes of OvkFImageElement::FindBody.
    enum FindMode : int32_t {
        kFindPrimary = 0,
        kFindThumbnail = 1,
        kFindDeriveOnly = 3,  // derive a thumbnail body; the search matches nothing
        kFindWidth = 10,
        kFindHeight = 11,
        kFindShorterSide = 12,
        kFindLongerSide = 13,
    };
    static constexpr int32_t kDefaultAttribute = 128;
    static constexpr int32_t kThumbnailAttributeA = 16;  // attribute A value of thumbnail requests
    static constexpr int32_t kNoLinkTarget = -31000;     // OvkFImageBodyLink::SaveImage without target
    // Angles within this of 0 are no rotation.
    static constexpr double kAngleEpsilon = 1e-10;
    static bool IsRotation(double degrees) { return degrees < -kAngleEpsilon || degrees > kAngleEpsilon; }
};

// The five arguments a body record's writer takes beyond the container and
// the progress object; only inline bodies use them (OvkZTccbElement::WriteTo).
struct OvkFImageWriteArgs {
    bool reuse = false;                 // an image written before in this document may be referred to
    int32_t storageForm = -1;           // stored-buffer mode of an encoded picture (-1: the default)
    OvkZKeyTable* saveTable = nullptr;  // not owned
    bool reencode = false;              // encode the picture even when its source's bytes could be copied
    bool adopt = false;                 // the written data becomes the inline body's data
};

// One stored form of a picture. It holds the source picture as a shared
// OvkZTccbElement and up to three derived buffers computed on demand from
// the source and the owning element's edits (package; mirror, flip and
// rotation; both), which it drops when the element reports a change. The
// derived buffers belong to the body and live in the source's section;
// whatever GetTccb hands out is a separate tile-sharing copy that the caller
// deletes through its section.
//
// Plain body record: 0 version 1 | 4 offset of the time record (52, or 0
// when the time stamp is -1) | 8 attribute A | 12 attribute B | 16 left,
// top, right, bottom | 32 rectangle valid (byte) | 33 primary (byte) | 34
// 18 reserved bytes | 52 the 16-byte time record.
class OvkFImageBody : public OvkZListElement, public OvkFImageTypes {
public:
    static constexpr int32_t kRecordSize = 52;
    static constexpr int32_t kVersion = 1;

    // Attributes 128 and 128, no rectangle, not primary, time stamp -1, no
    // owner, no source, no buffers.
    OvkFImageBody() { }
    // Attributes, rectangle, flags, time stamp, held-in-memory flag and the
    // qualities; another reference to the source; own tile-sharing copies of
    // the derived buffers. No owner.
    OvkFImageBody(const OvkFImageBody& other);
    OvkFImageBody& operator=(const OvkFImageBody&) = delete;
    // Releases the source and drops the derived buffers.
    ~OvkFImageBody() override;

    virtual OvkFImageBody* Clone() const;
    // Makes a tile-sharing copy of the buffer the source (held in memory),
    // taking its rectangle. -1 for a null buffer or when the copy cannot be
    // made: the body then has no source and no rectangle. Every derived
    // buffer is dropped first.
    virtual OvkZResult SetImage(OvkZTccb* buffer);
    // The same; the source remembers the file the buffer was read from.
    virtual OvkZResult SetImageFromFile(OvkZTccb* buffer, const char* path);
    virtual int32_t GetKind() const { return kBodyPlain; }
    virtual bool IsLink() const { return GetKind() == kBodyLink; }
    // Path kinds of a link's target: a disc path of any kind, of PhotoCD,
    // FlashPix CD or Fuji colour CD. False here.
    virtual bool IsDiscLink() const { return false; }
    virtual bool IsPcdLink() const { return false; }
    virtual bool IsFpxLink() const { return false; }
    virtual bool IsFcdLink() const { return false; }
    virtual bool IsInline() const { return GetKind() == kBodyInline; }
    virtual bool IsCache() const { return GetKind() == kBodyCache; }
    virtual bool IsThumbnail() const { return GetKind() == kBodyThumbnail; }
    // The picture with the owner's package applied (withPackage and the
    // package holds operations), turned (the owner's mirror or flip, always)
    // and rotated (withGeometry and the owner's angle is a rotation), as a
    // tile-sharing copy for the caller. Derived buffers are made and kept as
    // needed; one rotated with another quality is made again unless quality
    // is 0. Without keepBuffers the body keeps nothing afterwards. Null when
    // the source cannot be had or an edit fails (no half-made buffer stays).
    virtual OvkZTccb* GetTccb(bool withPackage, bool withGeometry, int32_t quality, bool keepBuffers,
                              OvkZProgress* progress);
    // Type 0 true; 1 a source is held; 2 the picture GetTccb would answer is
    // ready without computing. Other types false.
    virtual bool IsAvailable(int32_t type, bool withPackage, bool withGeometry, int32_t quality);
    // The source's rectangle, else the stored one; 2 when neither is known.
    // With the map flag and an owner, mapped through its rotation.
    virtual OvkZResult GetRect(OvkZRect* out, bool mapThroughElement, int32_t unused);
    // Stores (or with null clears) the rectangle; -1 while a source is held.
    virtual OvkZResult SetRect(const OvkZRect* rect);
    virtual int32_t GetTimeStamp() const { return m_timeStamp; }
    // The given time, or the current time for null; 0.
    virtual OvkZResult SetTimeStamp(const int32_t* time);
    // Lets this body share memory with a twin: compacts its buffers (with
    // optimise), takes the other's source when both hold the same picture
    // and lets equal derived buffers share tiles. 0.
    virtual OvkZResult ShareImagesWith(OvkFImageBody* other, bool optimise, OvkZTccbElementSaveTable* saveTable);
    // The plain body record. Reading: 0; 1 when the progress object reports
    // a cancel; -10708 another version; -10715 a time offset that does not
    // fit; the container's codes. The save table is for subclasses.
    virtual OvkZResult ReadFrom(OvkZFileFormat* container, OvkZProgress* progress, OvkZTccbElementSaveTable* saveTable);
    // Writes the record and advances the progress object by 1; 1 on a
    // cancel. The arguments are for subclasses.
    virtual OvkZResult WriteTo(OvkZFileFormat* container, OvkZProgress* progress, const OvkFImageWriteArgs& args);
    // Progress units that writing the body costs.
    virtual int32_t GetWriteUnits() { return 1; }
    virtual OvkZResult ClearModified() { return kOvkOk; }
    // Fills the descriptor with the body's link; -1 for a body without one.
    virtual OvkZResult GetLinkDescriptor(OvkFImageLinkDescriptor* link) const;
    virtual bool HasSourceImage() const;
    virtual bool HasPackageImage() const { return m_packageBuffer != nullptr; }
    virtual bool HasGeometryImage() const { return m_geometryBuffer != nullptr; }
    virtual bool HasPackageGeometryImage() const { return m_bothBuffer != nullptr; }
    // Drops the derived buffers and, for a body not held in memory, a
    // lazily read source (which a subclass can read again). 0.
    virtual OvkZResult FreeImages();
    // This body as a link or inline body; null when it is not one.
    virtual OvkFImageBodyLink* AsLink() { return nullptr; }
    virtual OvkFImageBodyInline* AsInline() { return nullptr; }

    // Drops what a change of the owner's edits makes stale (ChangeCode
    // bits); 1 when nothing was dropped, 0 otherwise.
    int NotifyChange(int32_t code);

    int32_t GetAttributeA() const { return m_attributeA; }
    int32_t GetAttributeB() const { return m_attributeB; }
    void SetAttributeA(int32_t value) { m_attributeA = value; }
    void SetAttributeB(int32_t value) { m_attributeB = value; }
    bool IsPrimary() const { return m_primary; }
    void SetPrimary(bool primary) { m_primary = primary; }
    OvkFImageElement* GetOwner() const { return m_owner; }  // not owned
    // Set by the element that takes the body into its list.
    void SetOwner(OvkFImageElement* owner) { m_owner = owner; }
    bool IsHeldInMemory() const { return m_heldInMemory; }
    OvkZTccbElement* GetSource() const { return m_source; }  // lends
    int32_t GetGeometryQuality() const { return m_geometryQuality; }
    int32_t GetBothQuality() const { return m_bothQuality; }

protected:
    // The source's picture rectangle without reading it (its stored
    // rectangle while it is not loaded); false without a source.
    bool GetSourceRect(OvkZRect* out) const;
    // Releases the source and keeps none.
    void ReleaseSource();
    // Gives the body a fresh serial number and its owner hook.
    static void Stamp(OvkZTccb* buffer, OvkFImageBody* body);
    // Deletes a derived buffer through its section.
    static void DeleteBuffer(OvkZTccb** buffer);
    // A tile-sharing copy in the buffer's own section, or null.
    static OvkZTccb* ShareCopy(OvkZTccb* buffer);
    // A subclass record's header followed by the plain body record; a
    // cancel reported while writing goes to *cancelled, not to the answer.
    OvkZResult WriteHeaderAndPlainRecord(OvkZFileFormat* container, OvkZProgress* progress,
                                         const OvkFImageWriteArgs& args, const uint8_t* header, int size,
                                         bool* cancelled);
    // Progress after a record was read or written; 1 when cancelled.
    static OvkZResult AfterRead(OvkZFileFormat* container, OvkZProgress* progress);
    static OvkZResult AfterWrite(OvkZProgress* progress);

    int32_t m_attributeA = kDefaultAttribute;
    int32_t m_attributeB = kDefaultAttribute;
    OvkZRect m_rect;
    bool m_rectValid = false;
    bool m_primary = false;
    int32_t m_timeStamp = -1;
    OvkFImageElement* m_owner = nullptr;  // not owned
    bool m_heldInMemory = false;
    OvkZTccbElement* m_source = nullptr;   // one reference held
    OvkZTccb* m_packageBuffer = nullptr;   // owned, in the source's section
    OvkZTccb* m_geometryBuffer = nullptr;  // owned
    int32_t m_geometryQuality = 0;
    OvkZTccb* m_bothBuffer = nullptr;  // owned: package and geometry
    int32_t m_bothQuality = 0;

private:
    OvkZResult TakeSource(OvkZTccb* buffer, const char* path);
    OvkZTccb* BuildPackage(OvkZTccb* source);
    OvkZTccb* BuildGeometry(OvkZTccb* from, bool rotate, bool turned, int32_t quality);
};

// A body that refers to a picture file through a link descriptor and reads
// the file when the picture is first needed (kind 1).
//
// Record: 0 version 1 | 4 offset of the plain body record (36) | 8 offset of
// the link descriptor record | 12 link attribute 1 | 16 link attribute 2 |
// 20 file size | 24 12 reserved bytes | 36 plain body record, descriptor
// record. The descriptor is stored relative to the container's folder.
class OvkFImageBodyLink : public OvkFImageBody {
public:
    static constexpr int32_t kHeaderSize = 36;

    OvkFImageBodyLink() { }
    OvkFImageBodyLink(const OvkFImageBodyLink& other);
    ~OvkFImageBodyLink() override { }

    OvkFImageBody* Clone() const override;
    int32_t GetKind() const override { return kBodyLink; }
    bool IsDiscLink() const override;
    bool IsPcdLink() const override;
    bool IsFpxLink() const override;
    bool IsFcdLink() const override;
    // The base answer; when it has none, the file is read (ReadImage), made
    // the source (not held in memory, time stamp from the file) and the base
    // answer taken again. Null when the file cannot be read.
    OvkZTccb* GetTccb(bool withPackage, bool withGeometry, int32_t quality, bool keepBuffers,
                      OvkZProgress* progress) override;
    // The base answer; for type 1 also whether the file exists.
    bool IsAvailable(int32_t type, bool withPackage, bool withGeometry, int32_t quality) override;
    // Refresh without force, then the base answer.
    OvkZResult GetRect(OvkZRect* out, bool mapThroughElement, int32_t unused) override;
    // Null takes the file's modification time; its failure is answered and
    // the time stays.
    OvkZResult SetTimeStamp(const int32_t* time) override;
    // 0; 1 cancelled; -10708 another version; -10715 an offset that does not
    // fit; the plain record's, the descriptor's and the container's codes.
    OvkZResult ReadFrom(OvkZFileFormat* container, OvkZProgress* progress,
                        OvkZTccbElementSaveTable* saveTable) override;
    OvkZResult WriteTo(OvkZFileFormat* container, OvkZProgress* progress, const OvkFImageWriteArgs& args) override;
    int32_t GetWriteUnits() override { return 2; }
    // The link's native base folder and native full path; 0.
    OvkZResult GetLinkDescriptor(OvkFImageLinkDescriptor* link) const override;
    OvkFImageBodyLink* AsLink() override { return this; }

    // File hooks, answered by the window-layer bodies: whether the file
    // exists; its modification time (0 or an error); its size in bytes (or
    // a negative error); the picture read into a new buffer the caller owns
    // (null on failure); the picture's rectangle; writing a buffer to the
    // linked file; a new empty buffer of that size. Here: false, -1, null.
    virtual bool FileExists(const OvkFImageLinkDescriptor& link);
    virtual OvkZResult GetFileTime(int32_t* time, const OvkFImageLinkDescriptor& link);
    virtual int32_t GetFileSize(const OvkFImageLinkDescriptor& link);
    virtual OvkZTccb* ReadImage(const OvkFImageLinkDescriptor& link, OvkZProgress* progress);
    virtual OvkZResult ReadImageRect(OvkZRect* out, const OvkFImageLinkDescriptor& link);
    virtual OvkZResult WriteImage(OvkZTccb* buffer, const OvkFImageLinkDescriptor& link);
    virtual OvkZTccb* CreateImage(int32_t width, int32_t height);
    // Links the body to another file (null: no file). A changed target drops
    // the source, the rectangle, the file size and the time stamp, takes the
    // descriptor's base folder and target, and refreshes the rectangle and
    // the time from the file when asked. Every derived buffer is dropped. 0.
    virtual OvkZResult SetLink(const OvkFImageLinkDescriptor* link, bool refreshRect, bool refreshTime);
    // Reads the rectangle (unless one is known and force is false) and the
    // file size (unless known and force is false): 0, the rectangle hook's
    // error, or the size hook's error (-1 for a size of 0).
    virtual OvkZResult Refresh(bool force);
    // Writes a picture held only in memory to the linked file: 1 nothing to
    // save (not held in memory, no source, or an empty picture); -31000 no
    // target; -1 no buffer; else WriteImage's answer, after which the source
    // is no longer held in memory when it succeeded.
    virtual OvkZResult SaveImage();
    virtual int32_t GetLinkAttribute1() const { return m_linkAttribute1; }
    virtual OvkZResult SetLinkAttribute1(int32_t value);
    virtual int32_t GetLinkAttribute2() const { return m_linkAttribute2; }
    virtual OvkZResult SetLinkAttribute2(int32_t value);

    const OvkFImageLinkDescriptor& GetLink() const { return m_link; }
    int32_t GetStoredFileSize() const { return m_fileSize; }

protected:
    OvkFImageLinkDescriptor m_link;
    int32_t m_fileSize = 0;  // 0 = not yet read
    int32_t m_linkAttribute1 = -1;
    int32_t m_linkAttribute2 = -1;
};

// The shared memory block of inline bodies: {reference count, length, data}.
struct OvkFImageMemoryBlock {
    int32_t refCount;
    int32_t length;
    uint8_t* data;  // owned by the block
};

// A body whose picture is kept inside a container file (or read from the
// picture's own file) and which remembers the file it came from (kind 2).
//
// Record: 0 data kind (1 a stored buffer read when needed, 2 an image
// element record read with the body; written: 2) | 4 offset of the plain
// body record (32) | 8 offset of the data (0 none) | 12 offset of the data's
// end | 16 data length (0: end minus start) | 20 offset of the source-file
// descriptor record (0 none) | 24 source size | 28 offset of the source-time
// record (0 none) | 32 plain body record, data, descriptor, time record.
class OvkFImageBodyInline : public OvkFImageBody {
public:
    static constexpr int32_t kHeaderSize = 32;
    enum DataKind : int32_t { kDataNone = 0, kDataBuffer = 1, kDataElement = 2 };

    OvkFImageBodyInline() { }
    // Shares the memory block.
    OvkFImageBodyInline(const OvkFImageBodyInline& other);
    // From another body (a link body as a rule): both descriptors from its
    // link, the source size its file size, data length -1 (the picture's own
    // file), source time its time stamp, data kind 0.
    explicit OvkFImageBodyInline(OvkFImageBody& body);
    // Both descriptors the path stored absolute, no data, source time the
    // given time and size the given value; the time stamp the given time,
    // or the current time for null (the source time then stays unset).
    OvkFImageBodyInline(const int32_t* time, const char* path, int32_t size);
    ~OvkFImageBodyInline() override;

    OvkFImageBody* Clone() const override;
    int32_t GetKind() const override { return kBodyInline; }
    // The base answer; when it has none and the data file has a target: the
    // picture's own file is read (data length -1), or the stored buffer at
    // the data offset (kind 1), or the element record at the data offset
    // (kind 2) is read again, and the base answer taken again. Null on any
    // failure.
    OvkZTccb* GetTccb(bool withPackage, bool withGeometry, int32_t quality, bool keepBuffers,
                      OvkZProgress* progress) override;
    // The base answer; type 1 is always true.
    bool IsAvailable(int32_t type, bool withPackage, bool withGeometry, int32_t quality) override;
    // Shares an equal memory block of another inline body, then the base
    // operation.
    OvkZResult ShareImagesWith(OvkFImageBody* other, bool optimise, OvkZTccbElementSaveTable* saveTable) override;
    // 0; 1 cancelled; -10708 a data kind other than 1 or 2 (the kind is
    // kept); -10715 offsets or lengths that do not fit; -1 no buffer for the
    // data; the element's, the descriptor's and the container's codes.
    OvkZResult ReadFrom(OvkZFileFormat* container, OvkZProgress* progress,
                        OvkZTccbElementSaveTable* saveTable) override;
    // -1 without a picture to write; else as the parts' writers.
    OvkZResult WriteTo(OvkZFileFormat* container, OvkZProgress* progress, const OvkFImageWriteArgs& args) override;
    int32_t GetWriteUnits() override;
    OvkZResult ClearModified() override;
    OvkZResult GetLinkDescriptor(OvkFImageLinkDescriptor* link) const override;
    OvkFImageBodyInline* AsInline() override { return this; }

    // Reads the picture and keeps its file's bytes in memory (the source's
    // ReadImageOnMemory answer; -1 without source).
    virtual OvkZResult LoadIntoMemory(OvkZProgress* progress);
    // File hooks of the window layer: a new empty buffer; the picture of a
    // file read into a new buffer. Null here.
    virtual OvkZTccb* CreateImage(int32_t width, int32_t height);
    virtual OvkZTccb* ReadImage(const OvkFImageLinkDescriptor& link, OvkZProgress* progress);
    // The descriptor's native full path (empty without target); 0.
    virtual OvkZResult GetNativePath(OvkZString* out, const OvkFImageLinkDescriptor& link);
    virtual void DropMemoryBlock();
    // True when held in memory or without data; false for data in a
    // container; for the picture's own file true unless it is a ".jpeg",
    // ".jpg" or ".iif" file.
    virtual bool MustKeepInMemory();

    // Replaces the memory block by a new one holding a copy of the bytes;
    // -10001 when memory runs out.
    OvkZResult SetMemoryBlock(const void* data, int32_t length);
    const OvkFImageMemoryBlock* GetMemoryBlock() const { return m_memory; }
    const OvkFImageLinkDescriptor& GetDataFile() const { return m_dataFile; }
    const OvkFImageLinkDescriptor& GetSourceFile() const { return m_sourceFile; }
    int32_t GetDataOffset() const { return m_dataOffset; }
    int32_t GetDataLength() const { return m_dataLength; }
    int32_t GetDataKind() const { return m_dataKind; }
    int32_t GetSourceSize() const { return m_sourceSize; }
    int32_t GetSourceTime() const { return m_sourceTime; }
    int32_t GetLastWritePosition() const { return m_lastWritePosition; }
    int32_t GetLastWriteLength() const { return m_lastWriteLength; }

protected:
    OvkFImageLinkDescriptor m_dataFile;
    int32_t m_dataOffset = 0;  // absolute, in the data file
    int32_t m_dataLength = 0;  // -1: the picture's own file; 0: no data
    OvkFImageLinkDescriptor m_sourceFile;
    int32_t m_sourceSize = 0;
    int32_t m_sourceTime = -1;
    OvkFImageMemoryBlock* m_memory = nullptr;  // one reference held
    int32_t m_lastWritePosition = 0;
    int32_t m_lastWriteLength = 0;
    int32_t m_dataKind = kDataNone;

private:
    OvkZTccb* ReadContainerData(OvkZProgress* progress);
};

// A request of OvkFImageElement::FindBody; the defaults are the request for
// the primary body. Value lists are ended by -1; null accepts any value.
struct OvkFImageBodyRequest {
    int32_t mode = OvkFImageTypes::kFindPrimary;
    int32_t minimum = INT32_MAX;
    int32_t maximum = 0;  // below the minimum: the bounds swap and the largest fitting body wins
    const int32_t* acceptedA = nullptr;
    const int32_t* acceptedB = nullptr;
    const int32_t* acceptedKinds = nullptr;
    int32_t availability = OvkFImageTypes::kAvailableAny;
    bool withPackage = true;
    bool withGeometry = true;
    int32_t quality = 0;
    bool deriveFirst = false;    // derive thumbnail and cache bodies before searching
    bool skipDiscLinks = false;  // ignore link bodies whose target is a disc path
};

// One cached preview offered by OvkFImageElement::GetCacheList.
struct OvkFImageCacheRecord {
    OvkZString path;
    OvkZRect rect;
    int32_t attributeA = OvkFImageTypes::kDefaultAttribute;
    int32_t attributeB = OvkFImageTypes::kDefaultAttribute;
};

// One picture of a catalogue: bodies holding the same picture in different
// forms, and the edits recorded for it. The element owns its bodies; each
// body's owner is the element while it is in the list. The primary body is
// the first body whose primary flag is set.
//
// Record: 0 version 1 | 4 reserved | 8 rotation (IEEE double) | 16 offset of
// the text (56, or 0) | 20 text length with its zero | 24 offset of the
// package record (0 when empty) | 28 number of body entries | 32 offset of
// the first entry (0 none) | 36 mirror | 37 flip | 38 18 reserved bytes |
// 56 text, package record, body entries (a 32-bit kind and the body's
// record). Only link and inline bodies are written.
class OvkFImageElement : public OvkZListElement, public OvkFImageTypes {
public:
    static constexpr int32_t kHeaderSize = 56;
    static constexpr int32_t kVersion = 1;
    static constexpr int32_t kDeriveInterval = 10;  // seconds between two attempts to derive bodies

    // No text, rotation 0, an empty package, no bodies, last derive time -1,
    // may derive, neither mirror nor flip.
    OvkFImageElement() { }
    // Text, rotation, package (deep), may-derive, mirror and flip; a clone of
    // every body; last derive time -1.
    OvkFImageElement(const OvkFImageElement& other);
    OvkFImageElement& operator=(const OvkFImageElement&) = delete;
    // Frees the text and deletes every body (owner cleared first).
    ~OvkFImageElement() override;

    // Window-layer hooks. The thumbnail of a picture: its path and format
    // code (0), or -1 when there is none (here always).
    virtual OvkZResult GetThumbnailInfo(const char* picturePath, OvkZString* thumbnailPath, int32_t* format);
    // The cached previews of the picture of the primary body: 0 and the
    // records, or -1 (here always).
    virtual OvkZResult GetCacheList(OvkFImageBody* primary, std::vector<OvkFImageCacheRecord>* records);
    // A copy of the element's own class; null here.
    virtual OvkFImageElement* Clone() const;
    // Applies the package to the buffer in place (colour channels).
    virtual OvkZResult ApplyPackage(OvkZTccb* buffer);
    // Rotates the source by minus the element's angle about the centre of its
    // rectangle onto the centre of the mapped rectangle in the destination
    // (an empty buffer of the source's pixel size); 0 or -1 (or the
    // rotation's progress answer).
    virtual OvkZResult RotateImage(OvkZTccb* source, OvkZTccb* destination, int32_t quality);
    // The rectangle a picture of rect covers once rotated, moved to rect's
    // top-left corner; an empty rectangle maps to itself. 0.
    virtual OvkZResult MapRect(OvkZRect* out, const OvkZRect& rect) const;
    // Mirror (when set), then flip (when set), in place; the first failure.
    virtual OvkZResult MirrorFlipImage(OvkZTccb* buffer);
    // Kind 0: a new plain body; other kinds null (the window layer makes them).
    virtual OvkFImageBody* CreateBody(int32_t kind);
    // An inline body made from another body; null here.
    virtual OvkFImageBody* CreateInlineBody(OvkFImageBody* source);
    // Whether the element holds more than a link to a file: a rotation, a
    // package, mirror, flip, a text, a primary body that is no link, or a
    // further link or inline body.
    virtual bool HasOwnData();
    // Change 15 to every body; 1 when none dropped anything, else 0.
    virtual int FreeImages();
    // 0; 1 cancelled; -10708 another version; -10715 values that do not fit
    // the record or the file (a rotation that is no finite number among
    // them); -1 a body kind that cannot be created; the package's, the
    // bodies' and the container's codes. A body that fails is deleted.
    virtual OvkZResult ReadFrom(OvkZFileFormat* container, OvkZProgress* progress, OvkZTccbElementSaveTable* saveTable);
    virtual OvkZResult WriteTo(OvkZFileFormat* container, OvkZProgress* progress, const OvkFImageWriteArgs& args);
    // Sum of the link and inline bodies' units.
    virtual int32_t GetWriteUnits();
    virtual bool IsEqual(OvkFImageElement* other);
    // LoadIntoMemory on every inline body: a negative answer at once; 0 when
    // one succeeded, else 1.
    virtual OvkZResult LoadInlineImages(OvkZProgress* progress);
    virtual void DropInlineMemory();
    // OvkFImageBody::ShareImagesWith for every pair of bodies. 0.
    virtual OvkZResult ShareImagesWith(OvkFImageElement* other, bool optimise, OvkZTccbElementSaveTable* saveTable);
    // Frees the images of every body whose mapped width lies below the
    // minimum or above the maximum; a body without rectangle ends it with
    // that answer.
    virtual OvkZResult FreeImagesOutside(const int32_t* maximumWidth, const int32_t* minimumWidth);

    // Stores the angle normalised to [0, 360) and tells the bodies (change
    // 12), unless it equals the current one within |angle × 1e-10|. 0;
    // -10002 for an angle that is no finite number.
    OvkZResult SetRotation(double degrees);
    double GetRotation() const { return m_rotation; }
    // A copy of the package replaces the element's; the bodies are told
    // (change 10). 0, or the copy's code.
    OvkZResult SetPackage(const OvkFPackage& package);
    const OvkFPackage& GetPackage() const { return m_package; }
    int32_t GetPackageCount() const { return m_package.GetCount(); }
    bool IsMirror() const { return m_mirror; }
    bool IsFlip() const { return m_flip; }
    // Mirror and flip; a change tells the bodies (change 8) so that no turned
    // picture of the old state stays.
    void SetMirror(bool mirror);
    void SetFlip(bool flip);
    const char* GetText() const { return m_text; }  // null when none
    // A copy of text (null or empty: none); false when memory runs out.
    bool SetText(const char* text);
    bool GetMayDerive() const { return m_mayDerive; }
    void SetMayDerive(bool mayDerive) { m_mayDerive = mayDerive; }
    int32_t GetLastDeriveTime() const { return m_lastDeriveTime; }

    // On the primary body. Without one (and, for the link attributes,
    // without a primary link body) the setters and GetImageRect answer -1,
    // GetTimeStamp -1 and the attribute getters 0.
    OvkZResult GetImageRect(OvkZRect* out, bool mapThroughElement, int32_t unused);
    OvkZResult SetImageRect(const OvkZRect* rect);
    int32_t GetTimeStamp();
    OvkZResult SetTimeStamp(const int32_t* time);
    int32_t GetLinkAttribute1();
    OvkZResult SetLinkAttribute1(int32_t value);
    int32_t GetLinkAttribute2();
    OvkZResult SetLinkAttribute2(int32_t value);

    int32_t GetBodyCount() const { return m_bodies.GetCount(); }
    OvkFImageBody* GetBody(int32_t index);
    OvkFImageBody* GetPrimaryBody();
    // The primary body when it is a link body (kind 1), else null.
    OvkFImageBodyLink* GetPrimaryLink();
    // Index -1 appends, 0 inserts at the head, n after the n-th body;
    // -10202 when that body does not exist. The element owns the body.
    OvkZResult InsertBody(OvkFImageBody* body, int32_t index);
    // Deletes the body at index (-1 the last; an empty list answers 0); -1
    // when there is none.
    OvkZResult RemoveBody(int32_t index);

    // The body that fits the request, or null (see the .cpp).
    OvkFImageBody* FindBody(const OvkFImageBodyRequest& request);
    // Derive a thumbnail body from the primary link's thumbnail, or cache
    // bodies from the cached previews; 1 when a body was added, else 0.
    int CreateThumbnailBody(const int32_t* acceptedFormats);
    int CreateCacheBodies(int32_t mode, int32_t minimum, int32_t maximum, const int32_t* acceptedA,
                          const int32_t* acceptedB);

    // NotifyChange on every body; true when one dropped something.
    bool NotifyBodies(int32_t code);

protected:
    void DeleteBodies();

    char* m_text = nullptr;  // owned; null = none
    double m_rotation = 0.0;
    OvkFPackage m_package;
    OvkZList m_bodies;  // of OvkFImageBody, owned
    int32_t m_lastDeriveTime = -1;
    bool m_mayDerive = true;
    bool m_mirror = false;
    bool m_flip = false;

private:
    OvkFImageBody* Search(const OvkFImageBodyRequest& request, bool largest);
    bool IsRecentDerive() const;
};

// The elements of one catalogue in order, owned by the manager, with a hash
// index from file path to position above 64 elements.
//
// Record: 0 version 1 | 4 number of element records (when none was written:
// the number of elements) | 8 offset of the first element record (0 none) |
// 12 256 reserved bytes | 268 element records.
class OvkFImageManager : public OvkFImageTypes {
public:
    static constexpr int32_t kHeaderSize = 268;
    static constexpr int32_t kVersion = 1;
    static constexpr int32_t kIndexThreshold = 64;  // lists longer than this search through the index

    OvkFImageManager() { }
    OvkFImageManager(const OvkFImageManager&) = delete;
    OvkFImageManager& operator=(const OvkFImageManager&) = delete;
    // Deletes every element from the head on, then the index.
    virtual ~OvkFImageManager();

    // A new element of the manager's class (here a plain OvkFImageElement).
    virtual OvkFImageElement* CreateElement();
    // Appends the stored elements. 0; 1 cancelled; -10708 another version;
    // -10715 a count or offset that cannot be right; -1 when no element can
    // be created; an element's code (that element is deleted; those read
    // before stay); the container's codes.
    virtual OvkZResult ReadFrom(OvkZFileFormat* container, OvkZProgress* progress);
    // Writes every element, or with ownDataOnly those whose HasOwnData is
    // true; the first error.
    virtual OvkZResult WriteTo(OvkZFileFormat* container, OvkZProgress* progress, bool ownDataOnly);

    int32_t GetCount() const { return m_elements.GetCount(); }
    // The element at index (-1 the last), or null.
    OvkFImageElement* GetElement(int32_t index);
    // Position of the first element whose primary body links to the same
    // file (names compared as OvkIsSameFileName), or -1 (also for null).
    int32_t FindByLink(const OvkFImageLinkDescriptor* link);
    // Index -1 appends, 0 inserts at the head, n after the n-th element;
    // -10202 when that element does not exist.
    OvkZResult InsertAt(OvkFImageElement* element, int32_t index);
    // Deletes the element at index (-1 the last) and puts element in its
    // place; -1 when there is none.
    OvkZResult ReplaceAt(OvkFImageElement* element, int32_t index);
    // Unlinks and deletes the element at index (-1 the last); -1 when none.
    OvkZResult RemoveAt(int32_t index);
    // Deletes every element whose HasOwnData is false: what a write of own
    // data only leaves out.
    void RemoveWithoutOwnData();

    // Builds the path index (an entry for every element whose primary body
    // is a link body), or drops it.
    void BuildIndex();
    void DropIndex();
    bool HasIndex() const { return m_index != nullptr; }

protected:
    // Called for an element handed out by GetElement (the caller may change
    // it) and for one about to leave the list and be deleted: a subclass
    // that keeps anything made from an element drops it here.
    virtual void ElementMayChange(OvkFImageElement* element) { (void)element; }
    // Writes one element's record for WriteTo; the base asks the element.
    virtual OvkZResult WriteElement(OvkZFileFormat* container, OvkZProgress* progress,
                                    const OvkFImageWriteArgs& args, OvkFImageElement* element);

private:
    struct Index;
    int32_t ToPosition(int32_t index) const;
    void IndexAdd(OvkFImageElement* element, int32_t position);
    void IndexRemove(OvkFImageElement* element);

    OvkZList m_elements;       // of OvkFImageElement, owned
    Index* m_index = nullptr;  // owned; null while not built
};

#endif
