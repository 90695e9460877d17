/*
 * Stands in for files on disk so that image-model code can be driven without real pictures. A
 * manager makes elements, elements make link and inline bodies, and the bodies answer reads from
 * one shared picture table, so reads through any of them add to the same counter. The table is
 * held by raw pointer and must outlive these objects. The container helpers support a round trip:
 * write one block, read its bytes back, patch a 32-bit field, write the bytes out again.
 */
#ifndef CORVANE_IMAGETESTSUPPORT_H
#define CORVANE_IMAGETESTSUPPORT_H
// Helpers of the image-model tests: a table of pictures standing for files
// (path -> picture seed and rectangle) and the model's classes with file
// hooks answered from it, counting every access; containers written and
// read in a temporary folder.
#include <ctype.h>
#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../buffer/TccbTestSupport.h"
#include "OvkFImage.h"
#include "OvkZFileFormat.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"

namespace image_test {

struct FakePicture {
    uint32_t seed = 1;
    OvkZRect rect;
    int32_t time = 1000;
};

// Pictures that stand for files, keyed by their lower-cased native path.
struct FakeFiles {
    // Must be set before a buffer is made; looking up a path does not need it.
    OvkZTccbSection* section = nullptr;  // not owned
    std::map<std::string, FakePicture> pictures;
    std::map<std::string, std::string> thumbnails;  // picture -> thumbnail path
    std::vector<OvkFImageCacheRecord> caches;
    // Failed lookups count too. CreateImage does not, and thumbnail and cache-list queries have
    // their own counters in FakeElement.
    int accesses = 0;  // every hook call that would touch a file
    std::vector<std::string> written;

    // A null path gives the empty key. The cast to unsigned char is needed because tolower is
    // undefined for negative values, which a plain char above 127 can be.
    static std::string Key(const char* path)
    {
        std::string s = path != nullptr ? path : "";
        for (char& c : s)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        return s;
    }
    // The result points into the map: adding other paths leaves it valid, and adding the same path
    // again changes the picture it points to.
    const FakePicture* Find(const OvkFImageLinkDescriptor& link) const
    {
        auto it = pictures.find(Key(link.GetPath(true)));
        return it != pictures.end() ? &it->second : nullptr;
    }
    // Paths that differ only in case share one entry, so a second Add replaces the first picture.
    void Add(const char* path, uint32_t seed, const OvkZRect& rect, int32_t time = 1000)
    {
        FakePicture p;
        p.seed = seed;
        p.rect = rect;
        p.time = time;
        pictures[Key(path)] = p;
    }
    OvkZTccb* NewBuffer() const
    {
        static const uint8_t white[4] = {255, 255, 255, 0};
        return section->CreateTccb(4, white, 4, -1, 0, nullptr);
    }
    OvkZTccb* Read(const OvkFImageLinkDescriptor& link)
    {
        ++accesses;
        const FakePicture* p = Find(link);
        if (p == nullptr)
            return nullptr;
        OvkZTccb* b = NewBuffer();
        // A failed write marks the test as failed, but the buffer is still returned.
        EXPECT_EQ(tccb_test::WritePicture(b, p->seed, p->rect), kOvkOk);
        return b;
    }
};

// One class serves the link, thumbnail and cache kinds; only the stored kind tells them apart.
class FakeLinkBody : public OvkFImageBodyLink {
public:
    FakeLinkBody(FakeFiles* files, int32_t kind = kBodyLink) : m_files(files), m_kind(kind) { }
    OvkFImageBody* Clone() const override { return new FakeLinkBody(*this); }
    int32_t GetKind() const override { return m_kind; }
    bool FileExists(const OvkFImageLinkDescriptor& link) override
    {
        ++m_files->accesses;
        return m_files->Find(link) != nullptr;
    }
    OvkZResult GetFileTime(int32_t* time, const OvkFImageLinkDescriptor& link) override
    {
        ++m_files->accesses;
        const FakePicture* p = m_files->Find(link);
        if (p == nullptr)
            return -1;
        *time = p->time;
        return kOvkOk;
    }
    // Four bytes per pixel: a 10 by 5 rectangle gives 200. A missing file gives -1.
    int32_t GetFileSize(const OvkFImageLinkDescriptor& link) override
    {
        ++m_files->accesses;
        const FakePicture* p = m_files->Find(link);
        return p != nullptr ? p->rect.Width() * p->rect.Height() * 4 : -1;
    }
    OvkZTccb* ReadImage(const OvkFImageLinkDescriptor& link, OvkZProgress*) override { return m_files->Read(link); }
    OvkZResult ReadImageRect(OvkZRect* out, const OvkFImageLinkDescriptor& link) override
    {
        ++m_files->accesses;
        const FakePicture* p = m_files->Find(link);
        if (p == nullptr)
            return -1;
        *out = p->rect;
        return kOvkOk;
    }
    // Only records the path, without passing it through Key. The picture table is unchanged, so a
    // path that was missing before the write is still missing after it.
    OvkZResult WriteImage(OvkZTccb*, const OvkFImageLinkDescriptor& link) override
    {
        ++m_files->accesses;
        m_files->written.push_back(link.GetPath(true));
        return kOvkOk;
    }
    // The requested size is ignored, and nothing is counted because no file is involved.
    OvkZTccb* CreateImage(int32_t, int32_t) override { return m_files->NewBuffer(); }

private:
    FakeFiles* m_files;  // not owned
    int32_t m_kind;
};

class FakeInlineBody : public OvkFImageBodyInline {
public:
    explicit FakeInlineBody(FakeFiles* files) : m_files(files) { }
    FakeInlineBody(FakeFiles* files, OvkFImageBody& body) : OvkFImageBodyInline(body), m_files(files) { }
    OvkFImageBody* Clone() const override { return new FakeInlineBody(*this); }
    OvkZTccb* CreateImage(int32_t, int32_t) override { return m_files->NewBuffer(); }
    OvkZTccb* ReadImage(const OvkFImageLinkDescriptor& link, OvkZProgress*) override { return m_files->Read(link); }

private:
    FakeFiles* m_files;  // not owned
};

class FakeElement : public OvkFImageElement {
public:
    explicit FakeElement(FakeFiles* files) : m_files(files) { }
    // The copy shares the table but takes its own copy of the two query counters, which then count
    // separately.
    OvkFImageElement* Clone() const override { return new FakeElement(*this); }
    // Kinds without a fake fall through to the base class.
    OvkFImageBody* CreateBody(int32_t kind) override
    {
        if (kind == kBodyLink || kind == kBodyThumbnail || kind == kBodyCache)
            return new FakeLinkBody(m_files, kind);
        if (kind == kBodyInline)
            return new FakeInlineBody(m_files);
        return OvkFImageElement::CreateBody(kind);
    }
    // The source is dereferenced, so it must not be null.
    OvkFImageBody* CreateInlineBody(OvkFImageBody* source) override { return new FakeInlineBody(m_files, *source); }
    OvkZResult GetThumbnailInfo(const char* picture, OvkZString* path, int32_t* format) override
    {
        ++thumbnailQueries;
        // Tests fill the thumbnails map directly, so its keys must already be lower-case: an entry
        // stored under "A.PNG" is never found, since the lookup asks for "a.png".
        auto it = m_files->thumbnails.find(FakeFiles::Key(picture));
        if (it == m_files->thumbnails.end())
            return -1;
        *path = it->second.c_str();
        *format = 7;
        return kOvkOk;
    }
    // Gives the same list whichever body is asked about. With no caches the caller's records are
    // still overwritten, with an empty list, before -1 is returned.
    OvkZResult GetCacheList(OvkFImageBody*, std::vector<OvkFImageCacheRecord>* records) override
    {
        ++cacheQueries;
        *records = m_files->caches;
        return m_files->caches.empty() ? -1 : kOvkOk;
    }

    int thumbnailQueries = 0;
    int cacheQueries = 0;

private:
    FakeFiles* m_files;  // not owned
};

class FakeManager : public OvkFImageManager {
public:
    explicit FakeManager(FakeFiles* files) : m_files(files) { }
    OvkFImageElement* CreateElement() override { return new FakeElement(m_files); }

private:
    FakeFiles* m_files;  // not owned
};

// A link to a path with a base folder (null: none).
inline OvkFImageLinkDescriptor Link(const char* path, const char* base = nullptr)
{
    OvkFImageLinkDescriptor d;
    // Set first so that the base folder is already in place when SetPath runs.
    d.SetBaseFolder(base);
    d.SetPath(path, false);
    return d;
}

// A primary link body of element linked to path (refreshing its rectangle).
inline FakeLinkBody* AddPrimaryLink(FakeFiles* files, OvkFImageElement* element, const char* path)
{
    FakeLinkBody* body = new FakeLinkBody(files);
    body->SetPrimary(true);
    const OvkFImageLinkDescriptor d = Link(path);
    EXPECT_EQ(body->SetLink(&d, true, false), kOvkOk);
    EXPECT_EQ(element->InsertBody(body, -1), kOvkOk);
    return body;
}

// Writes into one block of a new container at path.
inline void WriteContainer(const std::string& path, const std::function<void(OvkZFileFormat*)>& write)
{
    // ASSERT leaves only this function, so a caller carries on after a failure here; if the
    // container can't be created, the callback is not run.
    OvkZFileFormat f;
    ASSERT_EQ(f.CreateAlways(path.c_str()), kOvkOk);
    ASSERT_EQ(f.BeginBlock(1, 0), kOvkOk);
    // The callback runs inside the open block and should only write data, as the block and file
    // are closed below.
    write(&f);
    ASSERT_EQ(f.EndBlock(), kOvkOk);
    ASSERT_EQ(f.Close(), kOvkOk);
}

// Opens a container and steps into its first block; the block's data length.
inline int OpenContainer(const std::string& path, OvkZFileFormat* f)
{
    // EXPECT is used since ASSERT can't return from a function with a result. On success f stays
    // open, ready for the block's data to be read.
    int kind = 0, value = 0, length = 0;
    EXPECT_EQ(f->Open(path.c_str()), kOvkOk);
    EXPECT_EQ(f->NextBlock(&kind, &value, &length), kOvkOk);
    return length;
}

// The bytes of the first block of a container.
inline std::vector<uint8_t> BlockBytes(const std::string& path)
{
    OvkZFileFormat f;
    std::vector<uint8_t> bytes(static_cast<size_t>(OpenContainer(path, &f)));
    // An empty vector's data() may be null, so an empty block skips the read.
    if (!bytes.empty()) {
        EXPECT_EQ(f.ReadData(bytes.data(), static_cast<int>(bytes.size())), kOvkOk);
    }
    return bytes;
}

// A container whose first block holds the bytes.
inline void WriteBlockBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    WriteContainer(path, [&](OvkZFileFormat* f) {
        if (!bytes.empty()) {
            EXPECT_EQ(f->WriteData(bytes.data(), static_cast<int>(bytes.size())), kOvkOk);
        }
    });
}

// Reads little-endian: 78 56 34 12 gives 0x12345678. The top byte is widened to unsigned first, so
// a set high bit doesn't overflow int: FF FF FF FF gives -1. There is no bounds check; at + 3 must
// be inside the vector.
inline int32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

// Inverse of Get32: -2 is stored as FE FF FF FF. Overwrites in place and never grows the vector,
// so four bytes must already exist from at.
inline void Put32(std::vector<uint8_t>* b, size_t at, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        (*b)[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

}  // namespace image_test

#endif
