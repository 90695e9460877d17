/*
 * Tests elements that pair a pixel buffer with the file it came from and store it in layer
 * documents as a 16-byte record that locates an image. Much of the behaviour depends on whether
 * that source still matches the buffer: if it does, stored bytes can be copied, pixels dropped and
 * read again later; once the element is detached, only the buffer counts. The tests also cover
 * records that refer back to an earlier image, splitting of shared elements before a change, and
 * the cache of filtered pixels. Elements are reference counted, so each `new` is paired with a
 * Release, and several tests end by checking that the section holds no buffers.
 */
#include "OvkZTccbElement.h"

#include "OvkZFileFormat.h"
#include "OvkZKeyTable.h"
#include "OvkZStorage.h"
#include "OvkZTccbSection.h"
#include "StoreTestSupport.h"
#include "TccbTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

using tccb_test::SectionFixture;

namespace {
namespace ovkz_tccb_element_test {

typedef std::vector<uint8_t> Bytes;

// Reads a little-endian value. The top byte is widened to unsigned first, because shifting 0x80 or
// more into bit 31 of an int would overflow it; the final cast restores the sign, so F0 FF FF FF
// gives -16.
int32_t Get32(const Bytes& b, size_t at)
{
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
}

struct ElementFixture : SectionFixture {
    ElementFixture() : SectionFixture(4096, 256ull << 20)
    {
        manager.GetRealMemory().SetAutoExpandLimit(4096);
        // Colour data of mode 2 images passes through this test codec, so its size can be
        // predicted in the JPEG test.
        section->SetCodecCallbacks(store_test::DecodeColour, store_test::EncodeColour);
    }
    std::string Path(const char* name) { return folder.File(name); }

    // The default 70 x 50 covers 3 by 2 tiles of 32 x 32, with partly filled ones at the right and
    // bottom.
    OvkZTccb* Picture(uint32_t seed, const OvkZRect& rect = OvkZRect(0, 0, 70, 50))
    {
        OvkZTccb* b = section->CreateTccb(4, nullptr, 0);
        // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
        // The constructor of Document has the same limit.
        EXPECT_EQ(store_test::WritePicture(b, rect, true, seed), 0);
        return b;
    }
    // An empty buffer: what a reader hands an element before reading.
    OvkZTccb* Blank() { return section->CreateTccb(4, nullptr, 0); }
};

// A layer document: the container's 76-byte file header, then records
// written through a file stream.
class Document {
public:
    explicit Document(const std::string& path, bool create) : m_stream(path.c_str())
    {
        if (create) {
            // The header is written and closed by its own object before the stream opens the file.
            // Seeking to the end then puts the first record right behind the header, at byte 76.
            OvkZFileFormat f;
            EXPECT_EQ(f.CreateAlways(path.c_str()), 0);
            EXPECT_EQ(f.Close(), 0);
            EXPECT_EQ(m_stream.File().Open(kOvkFileReadWrite), 0);
            EXPECT_EQ(m_stream.Seek(0, kOvkSeekEnd), 0);
        } else {
            EXPECT_EQ(m_stream.File().Open(kOvkFileRead), 0);
            EXPECT_EQ(m_stream.Seek(OvkZFileFormat::kFileHeaderSize, kOvkSeekStart), 0);
        }
    }
    // Closing happens here, which is why the tests keep a Document in an inner block and read the
    // file's bytes only after that block.
    ~Document() { (void)m_stream.File().Close(); }
    OvkZStorage* Stream() { return &m_stream; }

private:
    OvkZStorageFile m_stream;
};

// Moves a file's modification time on by a minute.
void Touch(const std::string& path)
{
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A failure here returns from Touch only; the calling test carries on.
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME ft;
    GetFileTime(h, nullptr, nullptr, &ft);
    // The two halves are joined into one 64-bit number so that a carry out of the low half reaches
    // the high one. File times count units of 100 ns, so 60 * 10,000,000 is one minute.
    ULARGE_INTEGER t;
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    t.QuadPart += 60ull * 10000000ull;
    ft.dwLowDateTime = t.LowPart;
    ft.dwHighDateTime = t.HighPart;
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
}

// A filter that inverts the colour, counting the pieces it is asked for.
class Invert : public OvkZTccbElementFilter {
public:
    // Clones get the same pointer, so work done for a split element lands in the same counter.
    explicit Invert(int* pieces) : m_pieces(pieces) { }
    OvkZSharedObject* Clone() const override { return new Invert(m_pieces); }
    OvkZTccb* CreateOutput(OvkZTccb* source) override { return source->Duplicate(); }
    OvkZResult Compute(OvkZTccb* output, OvkZTccb* source, const OvkZRect& r, OvkZRect* done) override
    {
        ++*m_pieces;
        std::vector<uint8_t> px(static_cast<size_t>(r.Width()) * r.Height() * 4);
        OvkZRect at(0, 0, r.Width(), r.Height());
        OvkZArraySize size(r.Width(), r.Height());
        OvkZResult res = source->ReadRect(r, at, px.data(), size);
        // Each fourth byte is alpha and stays as it is.
        for (size_t i = 0; i < px.size(); ++i)
            if (i % 4 != 3)
                px[i] = static_cast<uint8_t>(255 - px[i]);
        if (res == kOvkOk)
            res = output->WriteRect(r, at, px.data(), size);
        *done = r;
        return res;
    }

private:
    int* m_pieces;
};

}  // namespace ovkz_tccb_element_test
}  // namespace

TEST(OvkZTccbElement, ASecondWriteIsAReference)
{
    using namespace ovkz_tccb_element_test;
    ElementFixture f;
    const std::string path = f.Path("doc.lyr");
    // The element starts with one reference, held by this test and given back by the last line.
    OvkZTccbElement* e = new OvkZTccbElement(f.Picture(1));
    int first = 0, second = 0;
    {
        Document doc(path, true);
        first = doc.Stream()->GetPosition();
        ASSERT_EQ(e->WriteTo(doc.Stream(), 3, nullptr, nullptr, true, nullptr, false), 0);
        second = doc.Stream()->GetPosition();
        // The element's image is already in this stream and references are allowed, so only a
        // record of 16 bytes is written.
        ASSERT_EQ(e->WriteTo(doc.Stream(), 3, nullptr, nullptr, true, nullptr, false), 0);
        EXPECT_EQ(doc.Stream()->GetPosition(), second + 16);
    }
    Bytes bytes;
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &bytes));
    // A record holds the version, the image's offset from the record's start, the record's length
    // including an image stored behind it, and the image's length. If the image took 1000 bytes,
    // the first record would start at 76 and the second at 1092, and the second offset would be 92
    // - 1092 = -1000.
    EXPECT_EQ(Get32(bytes, first), 1);
    EXPECT_EQ(Get32(bytes, first + 4), 16);
    EXPECT_EQ(Get32(bytes, first + 8), second - first);
    EXPECT_EQ(Get32(bytes, first + 12), second - first - 16);
    EXPECT_EQ(Get32(bytes, second + 4), first + 16 - second);  // negative: the image written before
    EXPECT_EQ(Get32(bytes, second + 8), 16);
    EXPECT_EQ(Get32(bytes, second + 12), second - first - 16);

    // With a save table the second record shares the first element's image.
    {
        Document doc(path, false);
        OvkZTccbElementSaveTable table;
        OvkZTccbElement* a = new OvkZTccbElement(f.Blank());
        OvkZTccbElement* b = new OvkZTccbElement(f.Blank());
        OvkZTccbReadArgs args;
        ASSERT_EQ(a->ReadFrom(doc.Stream(), args, nullptr, &table, false, nullptr), 0);
        ASSERT_EQ(b->ReadFrom(doc.Stream(), args, nullptr, &table, false, nullptr), 0);
        // The second record points backwards, but reading it must leave the stream right behind
        // that record, or whatever follows would be read from the wrong place.
        EXPECT_EQ(doc.Stream()->GetPosition(), static_cast<int>(bytes.size()));
        // Two separate buffers whose cells name the same blocks: the pixels are shared, not
        // decoded twice.
        EXPECT_NE(a->GetTccb(), b->GetTccb());
        EXPECT_EQ(tccb_test::CellsOf(a->GetTccb()), tccb_test::CellsOf(b->GetTccb()));
        EXPECT_TRUE(store_test::SamePixels(a->GetTccb(), e->GetTccb(), OvkZRect(0, 0, 70, 50)));
        EXPECT_TRUE(OvkZTccbElement::IsSame(a, b, false, nullptr));
        // Asked for it, the caller gets the element read before.
        Document again(path, false);
        OvkZTccbElementSaveTable table2;
        OvkZTccbElement* c = new OvkZTccbElement(f.Blank());
        OvkZTccbElement* d = new OvkZTccbElement(f.Blank());
        OvkZTccbElement* shared = nullptr;
        ASSERT_EQ(c->ReadFrom(again.Stream(), args, nullptr, &table2, false, &shared), 0);
        // Nothing had been read before `c`, so there is no earlier element to hand out.
        EXPECT_EQ(shared, nullptr);
        ASSERT_EQ(d->ReadFrom(again.Stream(), args, nullptr, &table2, false, &shared), 0);
        EXPECT_EQ(shared, c);
        // One reference from `new` and one for the caller through `shared`, which has to be
        // released separately.
        EXPECT_EQ(c->GetRefCount(), 2);
        // The answer is 0 although `c` still has a reference left: it is a status, not the
        // remaining count.
        EXPECT_EQ(OvkZTccbElement::Release(shared), 0);
        for (OvkZTccbElement* x : {a, b, c, d})
            EXPECT_EQ(OvkZTccbElement::Release(x), 0);
    }
    // Without one it reads the image again from its earlier place.
    {
        Document doc(path, false);
        OvkZTccbElement* a = new OvkZTccbElement(f.Blank());
        OvkZTccbElement* b = new OvkZTccbElement(f.Blank());
        OvkZTccbReadArgs args;
        ASSERT_EQ(a->ReadFrom(doc.Stream(), args, nullptr, nullptr, false, nullptr), 0);
        ASSERT_EQ(b->ReadFrom(doc.Stream(), args, nullptr, nullptr, false, nullptr), 0);
        // Each element decoded the image into blocks of its own, so even the first cell differs
        // while the pixels agree.
        EXPECT_NE(tccb_test::CellsOf(a->GetTccb())[0], tccb_test::CellsOf(b->GetTccb())[0]);
        EXPECT_TRUE(store_test::SamePixels(a->GetTccb(), b->GetTccb(), OvkZRect(0, 0, 70, 50)));
        EXPECT_EQ(b->GetSourceOffset(), a->GetSourceOffset());
        EXPECT_TRUE(OvkZTccbElement::IsSame(a, b, false, nullptr));  // same source, same offset
        OvkZTccbElement::Release(a);
        OvkZTccbElement::Release(b);
    }
    // References are not used when not allowed, for another type, or forced.
    {
        // Creating the document again discards the earlier images, so an offset remembered from
        // the first round would point at nothing useful.
        Document doc(path, true);
        e->ClearModified();
        ASSERT_EQ(e->WriteTo(doc.Stream(), 3, nullptr, nullptr, false, nullptr, false), 0);
        // An image written with references disallowed is not remembered, so the next write has
        // nothing to point to and stores the image in full.
        EXPECT_FALSE(e->IsWritten());
        const int at = doc.Stream()->GetPosition();
        ASSERT_EQ(e->WriteTo(doc.Stream(), 3, nullptr, nullptr, true, nullptr, false), 0);
        const int at2 = doc.Stream()->GetPosition();
        EXPECT_GT(at2 - at, 16);
        // Asks for type 1 where the image just written is type 3, so that one cannot be reused.
        ASSERT_EQ(e->WriteTo(doc.Stream(), 1, nullptr, nullptr, true, nullptr, false), 0);
        EXPECT_GT(doc.Stream()->GetPosition() - at2, 16);
    }
    OvkZTccbElement::Release(e);
}

TEST(OvkZTccbElement, LazyElementsReadOnFirstUse)
{
    using namespace ovkz_tccb_element_test;
    ElementFixture f;
    const std::string path = f.Path("lazy.lyr");
    OvkZTccb* picture = f.Picture(2);
    {
        // Works on a duplicate, as the element takes its buffer with it when released and
        // `picture` is still needed for the comparison.
        OvkZTccbElement* e = new OvkZTccbElement(f.section->DuplicateTccb(picture));
        Document doc(path, true);
        ASSERT_EQ(e->WriteTo(doc.Stream(), 1, nullptr, nullptr, false, nullptr, false), 0);
        OvkZTccbElement::Release(e);
    }
    Document doc(path, false);
    OvkZTccbElement* e = new OvkZTccbElement(f.Blank());
    OvkZTccbReadArgs args;
    // Counted after the blank buffer was made, so an unchanged number shows that the lazy read
    // created none. Kind and rectangle are nevertheless known already.
    const int buffers = f.section->GetCount();
    ASSERT_EQ(e->ReadFrom(doc.Stream(), args, nullptr, nullptr, true, nullptr), 0);
    EXPECT_FALSE(e->IsLoaded());
    EXPECT_EQ(e->GetStoredKind(), 1);
    EXPECT_EQ(e->GetStoredRect(), OvkZRect(0, 0, 70, 50));
    EXPECT_EQ(f.section->GetCount(), buffers);
    // This first use is what loads the pixels. After it ReadTccbIfNot answers 1, as there is
    // nothing left to read.
    ASSERT_NE(e->GetTccb(), nullptr);
    EXPECT_TRUE(e->IsLoaded());
    EXPECT_TRUE(store_test::SamePixels(e->GetTccb(), picture, OvkZRect(0, 0, 70, 50)));
    EXPECT_EQ(e->ReadTccbIfNot(), 1);
    // Dropping the pixels makes it lazy again.
    EXPECT_EQ(e->InvalidateCache(), 0);
    EXPECT_FALSE(e->IsLoaded());
    EXPECT_EQ(e->GetTccb()->GetRect(), OvkZRect(0, 0, 70, 50));
    EXPECT_EQ(e->InvalidateCache(), 0);
    // A buffer made to be changed no longer matches the source.
    OvkZTccbElement* mine = e;
    // Called while the pixels are dropped, so they must be loaded first. The element has a single
    // owner, so it is not split and `mine` stays the same.
    OvkZTccb* changed = e->GetTccbForModify(&mine);
    EXPECT_EQ(mine, e);
    EXPECT_EQ(changed, e->GetTccb());
    EXPECT_TRUE(e->IsDetached());
    // Answers 1 and keeps the buffer: once detached, its changes exist nowhere else and dropping
    // it would lose them.
    EXPECT_EQ(e->InvalidateCache(), 1);
    OvkZTccbElement::Release(e);
}

TEST(OvkZTccbElement, LazyElementsWithoutABufferReadIntoTheNamedSection)
{
    using namespace ovkz_tccb_element_test;
    ElementFixture f;
    const std::string path = f.Path("lazy2.lyr");
    OvkZTccb* picture = f.Picture(12);
    {
        OvkZTccbElement* e = new OvkZTccbElement(f.section->DuplicateTccb(picture));
        Document doc(path, true);
        ASSERT_EQ(e->WriteTo(doc.Stream(), 3, nullptr, nullptr, false, nullptr, false), 0);
        OvkZTccbElement::Release(e);
    }
    Document doc(path, false);
    OvkZTccbElement* e = new OvkZTccbElement(nullptr);
    OvkZTccbReadArgs args;
    // Without a buffer of its own, the element has to remember this section until the first use,
    // when the buffer is created in it.
    args.section = f.section;
    ASSERT_EQ(e->ReadFrom(doc.Stream(), args, nullptr, nullptr, true, nullptr), 0);
    EXPECT_FALSE(e->IsLoaded());
    OvkZTccb* read = e->GetTccb();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetSection(), f.section);
    EXPECT_TRUE(store_test::SamePixels(read, picture, OvkZRect(0, 0, 70, 50)));
    OvkZTccbElement::Release(e);

    // Neither a named section nor a buffer: the read fails and is not retried.
    Document again(path, false);
    OvkZTccbElement* none = new OvkZTccbElement(nullptr);
    // The lazy read still succeeds, since the record itself is sound. The lack of a place for the
    // pixels shows only when they are needed.
    ASSERT_EQ(none->ReadFrom(again.Stream(), OvkZTccbReadArgs(), nullptr, nullptr, true, nullptr), 0);
    EXPECT_EQ(none->ReadTccbIfNot(), -1);
    EXPECT_EQ(none->GetTccb(), nullptr);
    // After a failed read the answer is 1, the same as for a loaded element, so 1 does not promise
    // that a buffer exists; GetTccb has to be checked for null.
    EXPECT_EQ(none->ReadTccbIfNot(), 1);
    OvkZTccbElement::Release(none);
}

TEST(OvkZTccbElement, ModifyingASharedElementSplitsIt)
{
    using namespace ovkz_tccb_element_test;
    ElementFixture f;
    OvkZTccbElement* e = new OvkZTccbElement(f.Picture(3));
    int pieces = 0;
    Invert filter(&pieces);
    e->SetFilter(&filter);
    // Computes the filtered pixels before the split, so that there is something for the new
    // element to take over.
    ASSERT_NE(e->GetFilteredTccb(nullptr), nullptr);
    // The second reference makes the element shared, which forces the split below.
    e->AddRef();
    OvkZTccbElement* mine = e;
    // The caller's reference moves to a new element stored in `mine`; the old one drops from 2
    // references to 1. Callers must go on with `mine`, as `e` now belongs to the other owner
    // alone.
    OvkZTccb* b = e->GetTccbForModify(&mine);
    ASSERT_NE(mine, e);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, e->GetTccb());
    EXPECT_EQ(e->GetRefCount(), 1);
    EXPECT_EQ(mine->GetRefCount(), 1);
    const uint32_t colour = 0xFF102030u;
    // Changes one pixel of the split buffer. The old element must still show the original bytes,
    // even if the two shared blocks until now.
    ASSERT_EQ(b->WriteRect(OvkZRect(0, 0, 1, 1), OvkZRect(0, 0, 1, 1), &colour, OvkZArraySize(1, 1)), 0);
    Bytes original(4);
    for (int k = 0; k < 4; ++k)
        original[k] = store_test::SmoothByte(0, 0, k);
    EXPECT_EQ(tccb_test::PixelOf(e->GetTccb(), 0, 0), original);
    EXPECT_NE(tccb_test::PixelOf(e->GetTccb(), 0, 0), tccb_test::PixelOf(b, 0, 0));
    // The split element shares the filter and took the computed areas.
    const int before = pieces;
    ASSERT_NE(mine->GetFilteredTccb(nullptr), nullptr);
    // Pixel (0, 0) was changed through the buffer, yet nothing is computed again: writing to a
    // buffer does not mark its filtered area as outdated. InvalidateFiltered does that.
    EXPECT_EQ(pieces, before);
    OvkZTccbElement::Release(mine);
    OvkZTccbElement::Release(e);
    EXPECT_EQ(OvkZTccbElement::Release(nullptr), -1);
    EXPECT_EQ(f.section->GetCount(), 0);
}

TEST(OvkZTccbElement, FilterCacheComputesOnlyWhatIsMissing)
{
    using namespace ovkz_tccb_element_test;
    ElementFixture f;
    OvkZTccbElement* e = new OvkZTccbElement(f.Picture(4));
    EXPECT_EQ(e->GetFilteredTccb(nullptr), e->GetTccb());  // no filter: the buffer
    // Answers 1 because without a filter there is no cached result to drop.
    EXPECT_EQ(e->InvalidateFiltered(nullptr), 1);
    int pieces = 0;
    Invert filter(&pieces);
    EXPECT_EQ(e->SetFilter(&filter), 0);
    // Null asks for the whole picture, which arrives here as a single piece.
    OvkZTccb* out = e->GetFilteredTccb(nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(pieces, 1);
    Bytes p = tccb_test::PixelOf(out, 5, 5), s = tccb_test::PixelOf(e->GetTccb(), 5, 5);
    EXPECT_EQ(p[0], 255 - s[0]);
    EXPECT_EQ(p[3], s[3]);
    EXPECT_EQ(e->GetFilteredTccb(nullptr), out);
    EXPECT_EQ(pieces, 1);  // all up to date
    const OvkZRect part(10, 10, 20, 20);
    // Marking a part as outdated keeps the output buffer, so the next call returns the same
    // pointer and computes one more piece.
    EXPECT_EQ(e->InvalidateFiltered(&part), 1);
    EXPECT_EQ(e->GetFilteredTccb(nullptr), out);
    EXPECT_EQ(pieces, 2);  // only the invalidated square again
    // Null drops the entire filtered result and answers 0. Repeating it answers 1 and leaves the
    // number of buffers alone, as nothing remains to drop.
    EXPECT_EQ(e->InvalidateFiltered(nullptr), 0);
    const int buffers = f.section->GetCount();
    EXPECT_EQ(e->InvalidateFiltered(nullptr), 1);
    EXPECT_EQ(f.section->GetCount(), buffers);
    OvkZTccbElement::Release(e);
}

TEST(OvkZTccbElement, JpegSourcesAreCopiedUntilTouched)
{
    using namespace ovkz_tccb_element_test;
    ElementFixture f;
    const std::string jpeg = f.Path("photo.JPG");
    // These bytes are not a picture at all, so the write below can only succeed by copying them
    // without decoding. The upper-case extension must be recognised too.
    Bytes data(3000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(corvane_test::WriteWholeFile(jpeg, data));
    OvkZTccbElement* e = new OvkZTccbElement(f.Picture(5), jpeg.c_str());
    EXPECT_FALSE(e->IsDetached());
    const std::string path = f.Path("doc.lyr");
    int image = 0;
    {
        Document doc(path, true);
        // The image follows the 16-byte record, so it starts at 76 + 16 = 92.
        image = doc.Stream()->GetPosition() + 16;
        ASSERT_EQ(e->WriteTo(doc.Stream(), 2, nullptr, nullptr, false, nullptr, false), 0);
    }
    Bytes bytes;
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &bytes));
    // A stored buffer of mode 2 framing the file's bytes, with the buffer's size.
    EXPECT_EQ(Get32(bytes, image + 40), 2);
    // Width and height cannot have come from the file's bytes; they are taken from the element's
    // buffer.
    EXPECT_EQ(Get32(bytes, image + 32), 70);
    EXPECT_EQ(Get32(bytes, image + 36), 50);
    EXPECT_EQ(Get32(bytes, image + 97), 3000);
    EXPECT_EQ(Bytes(bytes.begin() + image + 101, bytes.begin() + image + 3101), data);

    // Kept in memory, the bytes are copied even when the file is gone.
    EXPECT_EQ(e->ReadImageOnMemory(), 0);
    EXPECT_EQ(e->ReadImageOnMemory(), 1);
    EXPECT_EQ(e->GetStoredKind(), 2);
    // Drops the copy in memory, so the next write depends on the file again and has to notice its
    // new time.
    e->FreeCache();
    // A touched file is not used: the buffer is encoded.
    Touch(jpeg);
    {
        Document doc(path, true);
        ASSERT_EQ(e->WriteTo(doc.Stream(), 2, nullptr, nullptr, false, nullptr, false), 0);
    }
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &bytes));
    EXPECT_EQ(Get32(bytes, image + 32), 70);
    EXPECT_NE(Get32(bytes, image + 97), 3000);  // the stand-in codec's colour data
    // The test codec stores three colour bytes per pixel behind 8 bytes of its own: 8 + 70 * 50 *
    // 3 = 10508.
    EXPECT_EQ(Get32(bytes, image + 97), 8 + 70 * 50 * 3);
    // The changed file can no longer be trusted to hold this picture, so loading its bytes fails
    // and the element lets go of it.
    EXPECT_EQ(e->ReadImageOnMemory(), -1);
    EXPECT_TRUE(e->IsDetached());
    OvkZTccbElement::Release(e);
}

TEST(OvkZTccbElement, DocumentSourcesAreCopied)
{
    using namespace ovkz_tccb_element_test;
    ElementFixture f;
    const std::string path = f.Path("doc.lyr");
    OvkZTccb* picture = f.Picture(6);
    {
        OvkZTccbElement* e = new OvkZTccbElement(f.section->DuplicateTccb(picture));
        Document doc(path, true);
        ASSERT_EQ(e->WriteTo(doc.Stream(), 1, nullptr, nullptr, false, nullptr, false), 0);
        OvkZTccbElement::Release(e);
    }
    Bytes original;
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &original));
    OvkZTccbElement* e = new OvkZTccbElement(f.Blank());
    {
        Document doc(path, false);
        ASSERT_EQ(e->ReadFrom(doc.Stream(), OvkZTccbReadArgs(), nullptr, nullptr, false, nullptr), 0);
    }
    // Progress counts whole units of 4096 image bytes, leaving out the 76-byte file header and the
    // 16-byte record.
    EXPECT_EQ(e->GetProgressTotal(), (static_cast<int>(original.size()) - 76 - 16) / 4096);
    // Written elsewhere, the stored bytes are copied unchanged.
    const std::string other = f.Path("other.lyr");
    {
        Document doc(other, true);
        ASSERT_EQ(e->WriteTo(doc.Stream(), 1, nullptr, nullptr, false, nullptr, false), 0);
    }
    Bytes copy;
    ASSERT_TRUE(corvane_test::ReadWholeFile(other, &copy));
    // The entire file matches because the same record and mode are written at the same position,
    // and the image is copied, not encoded anew.
    EXPECT_EQ(copy, original);
    EXPECT_FALSE(e->IsDetached());
    // A mode 1 image is not kept in memory (only coded JPEG data is).
    EXPECT_EQ(e->ReadImageOnMemory(), 1);
    EXPECT_TRUE(e->IsDetached());

    // Writing the document that replaces the source detaches the element.
    OvkZTccbElement* g = new OvkZTccbElement(f.Blank());
    {
        Document doc(path, false);
        ASSERT_EQ(g->ReadFrom(doc.Stream(), OvkZTccbReadArgs(), nullptr, nullptr, false, nullptr), 0);
    }
    {
        // The source's path with .TMP added is taken as the file about to replace the source.
        // Offsets into the old file would be stale after that, so the element gives up its source,
        // but only after the stored bytes were copied.
        Document doc(path + ".TMP", true);
        ASSERT_EQ(g->WriteTo(doc.Stream(), 1, nullptr, nullptr, false, nullptr, false), 0);
    }
    EXPECT_TRUE(g->IsDetached());
    EXPECT_EQ(g->GetSourceLength(), 0);
    ASSERT_TRUE(corvane_test::ReadWholeFile(path + ".TMP", &copy));
    EXPECT_EQ(copy, original);
    OvkZTccbElement::Release(g);
    OvkZTccbElement::Release(e);
}

TEST(OvkZTccbElement, PictureFileSources)
{
    using namespace ovkz_tccb_element_test;
    ElementFixture f;
    OvkZTccb* picture = f.Picture(7);
    const std::string iif = f.Path("pic.iif");
    ASSERT_EQ(f.section->WriteTccbFile(picture, iif.c_str(), 3, nullptr, nullptr), 0);
    // The element is given both the buffer read from the file and the file's path, so a write can
    // draw on either.
    OvkZTccbElement* e = new OvkZTccbElement(f.section->ReadTccbFile(iif.c_str(), 0, -1, 0, nullptr, nullptr),
                                             iif.c_str());
    const std::string path = f.Path("doc.lyr");
    {
        Document doc(path, true);
        ASSERT_EQ(e->WriteTo(doc.Stream(), 3, nullptr, nullptr, false, nullptr, false), 0);
    }
    OvkZTccbElement* back = new OvkZTccbElement(f.Blank());
    {
        Document doc(path, false);
        ASSERT_EQ(back->ReadFrom(doc.Stream(), OvkZTccbReadArgs(), nullptr, nullptr, false, nullptr), 0);
    }
    EXPECT_TRUE(store_test::SamePixels(back->GetTccb(), picture, OvkZRect(0, 0, 70, 50)));
    // The path alone does not say where the picture block lies; by now its length is known.
    EXPECT_GT(e->GetSourceLength(), 0);  // the picture block's length
    // Mode 3 pictures are not kept in memory.
    EXPECT_EQ(e->ReadImageOnMemory(), 1);
    EXPECT_TRUE(e->IsDetached());
    // An element whose picture file has no picture block.
    OvkZFileFormat w;
    const std::string empty = f.Path("empty.iif");
    // Closed straight after creation, the file is valid but has no picture block, which is
    // reported with a code of its own.
    ASSERT_EQ(w.CreateAlways(empty.c_str()), 0);
    ASSERT_EQ(w.Close(), 0);
    OvkZTccbElement* none = new OvkZTccbElement(f.Picture(8), empty.c_str());
    EXPECT_EQ(none->ReadImageOnMemory(), -10707);
    OvkZTccbElement::Release(none);
    OvkZTccbElement::Release(back);
    OvkZTccbElement::Release(e);
}

TEST(OvkZTccbElement, DamagedRecords)
{
    using namespace ovkz_tccb_element_test;
    ElementFixture f;
    struct Case {
        const char* what;
        std::vector<int32_t> header;
        OvkZResult result;
    };
    // Headers give version, image offset, record length and image length. In the third case the
    // record claims 40 bytes while the image would run from 16 to 116; in the fifth the offset
    // leads to a position before the start of the stream.
    const Case kCases[] = {
        {"version 2", {2, 16, 16, 0}, -10708},
        {"record shorter than its header", {1, 16, 8, 0}, -10715},
        {"image longer than the record", {1, 16, 40, 100}, -10715},
        {"negative image length", {1, 16, 40, -1}, -10715},
        {"image before the file", {1, -100000, 16, 10}, -10715},
        {"image at garbage", {1, 16, 64, 48}, -1},
    };
    for (const Case& c : kCases) {
        OvkZStorageMemoryWrite s;
        for (int32_t v : c.header)
            ASSERT_EQ(s.WriteInt32(v), 0);
        // With these 48 bytes the stream is 16 + 48 = 64 bytes long, which agrees with the last
        // case. Its header therefore passes the length checks and the read fails on the image
        // itself.
        for (int i = 0; i < 48; ++i)
            ASSERT_EQ(s.WriteByte(0xEE), 0);
        ASSERT_EQ(s.Seek(0, kOvkSeekStart), 0);
        OvkZTccbElement* e = new OvkZTccbElement(f.Blank());
        EXPECT_NE(e->ReadFrom(&s, OvkZTccbReadArgs(), nullptr, nullptr, false, nullptr), 0) << c.what;
        OvkZTccbElement::Release(e);
    }
    // No image at all.
    OvkZStorageMemoryWrite s;
    // Offset 0 with length 0 marks a record without an image. That is a valid record, and reading
    // it consumes just its 16 bytes.
    for (int32_t v : {1, 0, 16, 0})
        ASSERT_EQ(s.WriteInt32(v), 0);
    ASSERT_EQ(s.Seek(0, kOvkSeekStart), 0);
    OvkZTccbElement* e = new OvkZTccbElement(f.Blank());
    EXPECT_EQ(e->ReadFrom(&s, OvkZTccbReadArgs(), nullptr, nullptr, true, nullptr), 0);
    EXPECT_EQ(s.GetPosition(), 16);
    OvkZTccbElement::Release(e);
    EXPECT_EQ(f.section->GetCount(), 0);
}

TEST(OvkZTccbElement, StreamsWithoutAPathAreReadAtOnce)
{
    using namespace ovkz_tccb_element_test;
    ElementFixture f;
    OvkZTccb* picture = f.Picture(9);
    OvkZTccbElement* e = new OvkZTccbElement(f.section->DuplicateTccb(picture));
    OvkZStorageMemoryWrite s;
    ASSERT_EQ(e->WriteTo(&s, 3, nullptr, nullptr, false, nullptr, false), 0);
    // Writing leaves the stream at its end, so it has to go back before the record can be read.
    ASSERT_EQ(s.Seek(0, kOvkSeekStart), 0);
    OvkZTccbElement* back = new OvkZTccbElement(f.Blank());
    ASSERT_EQ(back->ReadFrom(&s, OvkZTccbReadArgs(), nullptr, nullptr, true, nullptr), 0);
    // Lazy reading was requested, but a memory stream has no path to reopen later, so the pixels
    // are loaded right away.
    EXPECT_TRUE(back->IsLoaded());
    EXPECT_TRUE(store_test::SamePixels(back->GetTccb(), picture, OvkZRect(0, 0, 70, 50)));
    // The two have no source file in common, so they can only be found equal by their pixels.
    EXPECT_TRUE(OvkZTccbElement::IsSame(e, back, false, nullptr));
    // One column wider and drawn from another seed, so both size and content differ.
    OvkZTccbElement* other = new OvkZTccbElement(f.Picture(10, OvkZRect(0, 0, 71, 50)));
    EXPECT_FALSE(OvkZTccbElement::IsSame(e, other, false, nullptr));
    for (OvkZTccbElement* x : {e, back, other})
        OvkZTccbElement::Release(x);
}
