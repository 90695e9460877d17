// OvkZScrambleFile: the buffer transform and permutations, the container
// round trip over memory and files, and refusal of wrong keys and damaged
// containers.
#include "OvkZScrambleFile.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "OvkZStorage.h"
#include "OvkZTiffExif.h"
#include "TestSupport.h"

using corvane_test::ReadWholeFile;
using corvane_test::TempFolder;
using corvane_test::WriteWholeFile;

namespace {
namespace ovkz_scramble_file_test {

typedef std::vector<uint8_t> Bytes;

// Repeatable test bytes from a linear congruential step. The unsigned product wraps modulo 2^32,
// and bits 16 to 23 are taken because the lowest bits of such a sequence repeat in short cycles.
// Seed 1 becomes 1103527590, which yields the byte 198.
Bytes Pattern(size_t n, uint32_t seed)
{
    Bytes b(n);
    for (auto& x : b) {
        seed = seed * 1103515245u + 12345u;
        x = static_cast<uint8_t>(seed >> 16);
    }
    return b;
}

OvkZTypedBuffer<uint8_t> ToBuffer(const Bytes& b)
{
    OvkZTypedBuffer<uint8_t> t(static_cast<int>(b.size()), 1);
    // An empty vector may hand out a null data pointer, which memcpy does not accept even for
    // length 0.
    if (!b.empty())
        memcpy(t.GetData(), b.data(), b.size());
    return t;
}

Bytes FromStream(const OvkZStorageMemoryWrite& s)
{
    return s.GetLength() > 0 ? Bytes(s.GetData(), s.GetData() + s.GetLength()) : Bytes();
}

// Scrambles `plain` with the blocks into a memory container.
Bytes Scramble(const OvkZScrambleFile& key, const Bytes& plain, const Bytes& extra, const Bytes& exif)
{
    OvkZStorageMemBrowse in(plain.data(), static_cast<int>(plain.size()));
    OvkZStorageMemoryWrite out;
    OvkZTypedBuffer<uint8_t> x = ToBuffer(extra);
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns Bytes. An empty block is passed as a null pointer, which the container
    // records as length 0.
    EXPECT_EQ(key.Convert(&in, &out, OvkZScrambleFile::kScramble, extra.empty() ? nullptr : &x,
                          exif.empty() ? nullptr : exif.data(), static_cast<int>(exif.size())),
              kOvkOk);
    return FromStream(out);
}

// Hands the result code back unchecked so that callers can expect failures. *plain is replaced
// even then, so an empty vector after an error means Convert wrote nothing to the output.
OvkZResult Restore(const OvkZScrambleFile& key, const Bytes& container, Bytes* plain)
{
    OvkZStorageMemBrowse in(container.data(), static_cast<int>(container.size()));
    OvkZStorageMemoryWrite out;
    OvkZResult r = key.Convert(&in, &out, OvkZScrambleFile::kRestore);
    *plain = FromStream(out);
    return r;
}

}  // namespace ovkz_scramble_file_test
}  // namespace

TEST(OvkZScrambleFile, BufferTransformRestoresAndDependsOnKeyAndLength)
{
    using namespace ovkz_scramble_file_test;
    OvkZScrambleFile a("first key"), b("second key");
    for (int n : {0, 1, 2, 3, 7, 8, 9, 64, 1001}) {
        const Bytes plain = Pattern(static_cast<size_t>(n), 7u + n);
        Bytes s = plain;
        EXPECT_EQ(a.ScrambleBuffer(s.data(), n, OvkZScrambleFile::kScramble), kOvkOk);
        if (n < 2) {
            EXPECT_EQ(s, plain) << n;  // too short to scramble
            continue;
        }
        EXPECT_NE(s, plain) << n;
        Bytes other = plain;
        b.ScrambleBuffer(other.data(), n, OvkZScrambleFile::kScramble);
        EXPECT_NE(s, other) << n;
        Bytes wrong = s;
        b.ScrambleBuffer(wrong.data(), n, OvkZScrambleFile::kRestore);
        EXPECT_NE(wrong, plain) << n;
        EXPECT_EQ(a.ScrambleBuffer(s.data(), n, OvkZScrambleFile::kRestore), kOvkOk);
        EXPECT_EQ(s, plain) << n;
    }
    // The same bytes at another length scramble differently, so the last
    // short chunk of a file does not repeat the start of every full one.
    Bytes zeros(32, 0), prefix(31, 0);
    a.ScrambleBuffer(zeros.data(), 32, 1);
    a.ScrambleBuffer(prefix.data(), 31, 1);
    // Only the 31 bytes that both buffers have are compared; equal results would mean that the
    // length plays no part in the transform.
    EXPECT_FALSE(std::equal(prefix.begin(), prefix.end(), zeros.begin()));
    EXPECT_EQ(a.ScrambleBuffer(nullptr, 10, 1), kOvkOk);
}

TEST(OvkZScrambleFile, KeysSeedsAndCheckValues)
{
    using namespace ovkz_scramble_file_test;
    OvkZScrambleFile empty, null(nullptr), blank("");
    EXPECT_STREQ(null.GetKey(), "");
    EXPECT_EQ(empty.GetKeyCheck(), blank.GetKeyCheck());
    OvkZScrambleFile k("Tal"), again("Tal"), other("Tam");
    EXPECT_EQ(k.GetKeyCheck(), again.GetKeyCheck());
    EXPECT_NE(k.GetKeyCheck(), other.GetKeyCheck());
    EXPECT_STREQ(k.GetKey(), "Tal");
    // MakeSeed replaces the key of an existing object, so from here on this one must match the
    // object built with "Tam" directly, first in the check value and then in 40 scrambled bytes.
    EXPECT_EQ(again.MakeSeed("Tam"), kOvkOk);
    EXPECT_EQ(again.GetKeyCheck(), other.GetKeyCheck());
    Bytes x(40, 0x55), y(40, 0x55);
    again.ScrambleBuffer(x.data(), 40, 1);
    other.ScrambleBuffer(y.data(), 40, 1);
    EXPECT_EQ(x, y);
}

TEST(OvkZScrambleFile, PermutationsFollowTheKey)
{
    OvkZScrambleFile a("perm"), same("perm"), b("other");
    for (int n : {1, 2, 3, 64, 1000}) {
        // The -1 fill exposes entries that MakePermutation leaves unwritten, since the sorted
        // result must be exactly 0 to n - 1, with no index missing or repeated.
        std::vector<int> p(static_cast<size_t>(n), -1), q(static_cast<size_t>(n), -1), r(static_cast<size_t>(n), -1);
        a.MakePermutation(p.data(), n);
        same.MakePermutation(q.data(), n);
        b.MakePermutation(r.data(), n);
        EXPECT_EQ(p, q) << n;
        std::vector<int> sorted = p;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(sorted[static_cast<size_t>(i)], i) << n;
        // Tiny lengths are left out because two keys can agree there by chance: n = 1 has one
        // order and n = 2 has two. In a random order about one index on average stays in place, so
        // the limits of 8 for n = 64 and 125 for n = 1000 leave wide room.
        if (n >= 64) {
            EXPECT_NE(p, r) << n;
            int fixed = 0;
            for (int i = 0; i < n; ++i)
                fixed += p[static_cast<size_t>(i)] == i;
            EXPECT_LT(fixed, n / 8) << n;  // actually shuffled
        }
        a.MakePermutation(q.data(), n);  // the working value is not used up
        EXPECT_EQ(p, q) << n;
    }
    int untouched = 42;
    // A length of 0 must not write to the array, and a null array with a nonzero length must
    // return without touching memory.
    a.MakePermutation(&untouched, 0);
    EXPECT_EQ(untouched, 42);
    a.MakePermutation(nullptr, 5);
}

// Sizes around the chunk size, with and without the two blocks.
TEST(OvkZScrambleFile, ContainerRoundTripInMemory)
{
    using namespace ovkz_scramble_file_test;
    struct Case {
        int length, extra, exif;
    };
    // The columns are the lengths of contents, extra block and Exif block. 4194304 bytes fill one
    // chunk exactly and 13 more leave a short second one; a single byte covers contents too short
    // to scramble.
    const Case cases[] = {{1, 0, 0}, {2, 16, 0}, {1000, 0, 100}, {4194304, 16, 100}, {4194304 + 13, 0, 0}, {333, 1, 1}};
    OvkZScrambleFile key("a picture key");
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.length) + "/" + std::to_string(c.extra) + "/" +
                                 std::to_string(c.exif);
        const Bytes plain = Pattern(static_cast<size_t>(c.length), 99u + c.length);
        const Bytes extra = Pattern(static_cast<size_t>(c.extra), 5), exif = Pattern(static_cast<size_t>(c.exif), 6);
        const Bytes container = Scramble(key, plain, extra, exif);
        // The contents keep their length, so the container grows by the 256-byte header and the
        // two blocks alone: 2 bytes with a 16-byte extra block make 274.
        ASSERT_EQ(container.size(), 256u + c.extra + c.exif + c.length) << what;

        OvkZScrambleHeader h;
        memcpy(h.bytes, container.data(), 256);
        EXPECT_TRUE(h.HasSignature());
        EXPECT_EQ(0, memcmp(h.bytes, "OVK Scramble file format.\0", 26));
        EXPECT_EQ(h.GetInt32(64), 0);
        EXPECT_EQ(h.GetFlag(), 1);
        EXPECT_EQ(h.GetHeaderSize(), 256);
        EXPECT_EQ(h.GetKeyCheck(), key.GetKeyCheck());
        EXPECT_EQ(h.GetExtraLength(), c.extra);
        EXPECT_EQ(h.GetExifLength(), c.exif);
        // The header fields lie in bytes 64 to 87. The 168 bytes from 88 to 255, and the 38 from
        // 26 to 63 that follow the format name, must be written as zeros.
        const Bytes zero(168, 0);
        EXPECT_TRUE(std::equal(zero.begin(), zero.end(), h.bytes + 88)) << what;
        EXPECT_TRUE(std::equal(zero.begin(), zero.begin() + 38, h.bytes + 26)) << what;
        // A single byte passes through unchanged, so only contents of 2 bytes or more must differ.
        // They are the last c.length bytes of the container.
        if (c.length >= 2) {
            EXPECT_FALSE(std::equal(plain.begin(), plain.end(), container.end() - c.length)) << what;
        }

        Bytes back;
        ASSERT_EQ(Restore(key, container, &back), kOvkOk) << what;
        EXPECT_TRUE(back == plain) << what;

        // The blocks come back restored; the stream stops at the contents.
        OvkZStorageMemBrowse in(container.data(), static_cast<int>(container.size()));
        OvkZTypedBuffer<uint8_t> extraBack, exifBack;
        OvkZScrambleHeader copy;
        ASSERT_EQ(key.ReadHeaderBlocks(&in, &extraBack, &copy, &exifBack), kOvkOk) << what;
        EXPECT_EQ(in.GetPosition(), 256 + c.extra + c.exif);
        EXPECT_EQ(0, memcmp(copy.bytes, h.bytes, 256));
        EXPECT_EQ(Bytes(extraBack.GetData(), extraBack.GetData() + extraBack.GetCount()), extra) << what;
        EXPECT_EQ(Bytes(exifBack.GetData(), exifBack.GetData() + exifBack.GetCount()), exif) << what;
        // The stream already stands behind the blocks when this second call begins, so ending at
        // the same position shows that the header is read from the start of the stream. Null
        // outputs are allowed, and the position still moves past both blocks.
        ASSERT_EQ(key.ReadHeaderBlocks(&in, nullptr, nullptr, nullptr), kOvkOk);
        EXPECT_EQ(in.GetPosition(), 256 + c.extra + c.exif);
    }
}

// A real picture file scrambled into a container file and restored into
// another file is byte for byte the original.
TEST(OvkZScrambleFile, FileRoundTripIsByteIdentical)
{
    using namespace ovkz_scramble_file_test;
    TempFolder tmp;
    const std::string original = tmp.File("picture.jpg");
    // Needs ImageMagick's convert on the host. The plasma image is random, so its bytes differ
    // between runs; the checks below compare with what was read back from disk, not with stored
    // values.
    ASSERT_EQ(corvane_test::RunHostCommand("convert -size 37x23 plasma:fractal -quality 90 '" +
                                           corvane_test::UnixPath(original) + "'"),
              0);
    Bytes plain;
    ASSERT_TRUE(ReadWholeFile(original, &plain));
    const std::string scrambled = tmp.File(std::string("picture.") + kOvkScrambleExtension);
    const std::string restored = tmp.File("restored.jpg");
    OvkZScrambleFile key("catalogue key");
    const Bytes dates = Pattern(16, 3);
    OvkZTypedBuffer<uint8_t> extra = ToBuffer(dates);
    {
        OvkZStorageFile in(original.c_str()), out(scrambled.c_str());
        ASSERT_EQ(in.File().Open(kOvkFileRead), kOvkOk);
        ASSERT_EQ(out.File().Create(kOvkFileWrite), kOvkOk);
        EXPECT_EQ(key.Convert(&in, &out, OvkZScrambleFile::kScramble, &extra), kOvkOk);
        EXPECT_EQ(out.File().Close(), kOvkOk);
        EXPECT_EQ(in.File().Close(), kOvkOk);
    }
    Bytes container;
    ASSERT_TRUE(ReadWholeFile(scrambled, &container));
    EXPECT_EQ(container.size(), plain.size() + 256 + 16);
    {
        OvkZStorageFile in(scrambled.c_str()), out(restored.c_str());
        ASSERT_EQ(in.File().Open(kOvkFileRead), kOvkOk);
        ASSERT_EQ(out.File().Create(kOvkFileWrite), kOvkOk);
        EXPECT_EQ(key.Convert(&in, &out, OvkZScrambleFile::kRestore), kOvkOk);
        EXPECT_EQ(out.File().Close(), kOvkOk);
        EXPECT_EQ(in.File().Close(), kOvkOk);
    }
    Bytes back;
    ASSERT_TRUE(ReadWholeFile(restored, &back));
    EXPECT_TRUE(back == plain);

    OvkZTypedBuffer<uint8_t> extraBack;
    OvkZScrambleHeader header;
    ASSERT_EQ(key.ReadFileBlocks(scrambled.c_str(), &extraBack, &header, nullptr), kOvkOk);
    EXPECT_EQ(Bytes(extraBack.GetData(), extraBack.GetData() + extraBack.GetCount()), dates);
    EXPECT_EQ(header.GetExtraLength(), 16);
    // The key is checked even when the caller asks for none of the outputs.
    EXPECT_EQ(OvkZScrambleFile("wrong").ReadFileBlocks(scrambled.c_str(), nullptr, nullptr, nullptr), -1);
    EXPECT_NE(key.ReadFileBlocks(tmp.File("missing.$ovks1").c_str(), nullptr, nullptr, nullptr), kOvkOk);
}

TEST(OvkZScrambleFile, WrongKeyAndForeignContainersAreRefused)
{
    using namespace ovkz_scramble_file_test;
    OvkZScrambleFile key("right"), wrong("wrong");
    // Refusal relies on the check value stored in the header, so the test needs two keys whose
    // values differ.
    ASSERT_NE(key.GetKeyCheck(), wrong.GetKeyCheck());
    const Bytes plain = Pattern(500, 1);
    const Bytes container = Scramble(key, plain, Pattern(16, 2), Pattern(30, 3));
    Bytes back;
    EXPECT_EQ(Restore(wrong, container, &back), -1);
    EXPECT_TRUE(back.empty());  // nothing written
    OvkZTypedBuffer<uint8_t> extra;
    OvkZStorageMemBrowse in(container.data(), static_cast<int>(container.size()));
    EXPECT_EQ(wrong.ReadHeaderBlocks(&in, &extra, nullptr, nullptr), -1);
    EXPECT_EQ(extra.GetCount(), 0);

    struct Patch {
        int offset;
        uint8_t value;
        const char* what;
    };
    // Header integers are little-endian. Byte 73 holds the 1 of header size 256, so clearing it
    // makes the size 0, and byte 83 carries the sign of the extra length. Byte 82 turns extra
    // length 16 into 65552 and byte 85 turns Exif length 30 into 32542, both far beyond the
    // 802-byte container.
    const Patch patches[] = {
        {68, 0, "flag 0"},
        {0, 'X', "magic"},
        {10, 'x', "format name"},
        {73, 0, "header size"},
        {83, 0x80, "negative extra"},
        {85, 0x7F, "Exif past the end"},
        {82, 0x01, "extra past the end"},
    };
    for (const Patch& p : patches) {
        Bytes bad = container;
        bad[static_cast<size_t>(p.offset)] = p.value;
        EXPECT_EQ(Restore(key, bad, &back), -1) << p.what;
        EXPECT_TRUE(back.empty()) << p.what;
    }
    // Too short to hold a header.
    const Bytes stub(container.begin(), container.begin() + 255);
    EXPECT_EQ(Restore(key, stub, &back), -1);
    EXPECT_EQ(Restore(key, Bytes(), &back), -1);
}

TEST(OvkZScrambleFile, EmptyInputAndBadArguments)
{
    using namespace ovkz_scramble_file_test;
    OvkZScrambleFile key("k");
    OvkZStorageMemBrowse empty(nullptr, 0);
    OvkZStorageMemoryWrite out;
    // Missing contents are an error and do not produce a container with a bare header: the output
    // stays at length 0.
    EXPECT_EQ(key.Convert(&empty, &out, OvkZScrambleFile::kScramble), -1);
    EXPECT_EQ(out.GetLength(), 0);
    EXPECT_EQ(key.Convert(nullptr, &out, 1), kOvkErrNoStream);
    EXPECT_EQ(key.Convert(&empty, nullptr, 0), kOvkErrNoStream);
    const Bytes b = Pattern(10, 4);
    OvkZStorageMemBrowse in(b.data(), 10);
    EXPECT_EQ(key.Convert(&in, &out, 2), kOvkErrBadArgument);
    EXPECT_EQ(key.ReadHeaderBlocks(nullptr, nullptr, nullptr, nullptr), kOvkErrNoStream);
    EXPECT_EQ(key.ReadFileBlocks(nullptr, nullptr, nullptr, nullptr), kOvkErrBadArgument);
}

// Truncated and bit-flipped containers: an error or restored bytes, never a
// crash; a damaged header or block lengths past the end are an error.
TEST(OvkZScrambleFile, MutationCorpus)
{
    using namespace ovkz_scramble_file_test;
    OvkZScrambleFile key("corpus");
    const Bytes plain = Pattern(3000, 8);
    const Bytes container = Scramble(key, plain, Pattern(16, 9), Pattern(100, 10));
    const auto corpus = corvane_test::MakeMutationCorpus(container, 60, 200);
    int errors = 0;
    for (const Bytes& m : corpus) {
        Bytes back;
        OvkZResult r = Restore(key, m, &back);
        if (r != kOvkOk) {
            ++errors;
            continue;
        }
        // The contents have no length or checksum of their own, and block
        // lengths that still fit cannot be told from good ones: what follows
        // the blocks is restored, no more.
        OvkZScrambleHeader h;
        // A container shorter than 256 bytes is refused, so once Restore has succeeded m is long
        // enough to copy a header from.
        memcpy(h.bytes, m.data(), 256);
        // For the undamaged container this is 3372 - 256 - 16 - 100 = 3000.
        EXPECT_EQ(back.size(), m.size() - 256 - h.GetExtraLength() - h.GetExifLength());
        // Backs up the formula above: a negative block length would make the computed size larger
        // than everything that follows the header.
        EXPECT_LE(back.size(), m.size() - 256);
        // Every header field that is checked stayed intact.
        for (size_t i = 0; i < 78; ++i) {
            // Bytes 0 to 25 and 68 to 77 must be intact, or the container should have been
            // refused. Bytes 26 to 67 may differ without causing an error.
            if (i < 26 || i >= 68) {
                ASSERT_EQ(m[i], container[i]) << i;
            }
        }
    }
    // Without this, a corpus in which nothing is refused would leave the error path untested and
    // still pass.
    EXPECT_GT(errors, 0);
}

// The Exif block comes back as an Exif object; the object is untouched when
// there is no block, and a block it cannot read is an error, not a crash.
TEST(OvkZScrambleFile, ExifBlockReadIntoAnExifObject)
{
    using namespace ovkz_scramble_file_test;
    // A little-endian TIFF structure: one directory holding the orientation.
    Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0};
    OvkZScrambleFile key("exif key");
    const Bytes plain = Pattern(700, 12);
    // The 26 bytes are an 8-byte TIFF header, an entry count of 1, one 12-byte entry with tag
    // 0x0112 and value 8, and a zero link to the next directory. They become the Exif block, so
    // the contents start at 256 + 26 = 282.
    const Bytes container = Scramble(key, plain, Bytes(), tiff);
    OvkZStorageMemBrowse in(container.data(), static_cast<int>(container.size()));
    OvkZTiffExif exif;
    ASSERT_EQ(key.ReadHeader(&in, nullptr, nullptr, &exif), kOvkOk);
    EXPECT_EQ(in.GetPosition(), 256 + static_cast<int>(tiff.size()));
    int orientation = 0;
    ASSERT_EQ(exif.GetTagInteger(&orientation, 0, 0x0112), kOvkOk);
    EXPECT_EQ(orientation, 8);

    const Bytes none = Scramble(key, plain, Bytes(), Bytes());
    OvkZStorageMemBrowse noneIn(none.data(), static_cast<int>(none.size()));
    ASSERT_EQ(key.ReadHeader(&noneIn, nullptr, nullptr, &exif), kOvkOk);
    EXPECT_EQ(exif.GetIfdCount(), 1);

    const Bytes junk = Scramble(key, plain, Bytes(), Pattern(64, 13));
    OvkZStorageMemBrowse junkIn(junk.data(), static_cast<int>(junk.size()));
    OvkZTiffExif other;
    EXPECT_NE(key.ReadHeader(&junkIn, nullptr, nullptr, &other), kOvkOk);
    OvkZStorageMemBrowse wrongIn(container.data(), static_cast<int>(container.size()));
    // The Exif block in this container is readable, so the -1 comes from the key and not from
    // parsing the block.
    EXPECT_EQ(OvkZScrambleFile("not it").ReadHeader(&wrongIn, nullptr, nullptr, &other), -1);

    TempFolder tmp;
    ASSERT_TRUE(WriteWholeFile(tmp.File("x.$ovks1"), container));
    OvkZTiffExif fromFile;
    ASSERT_EQ(key.ReadFile(tmp.File("x.$ovks1").c_str(), nullptr, nullptr, &fromFile), kOvkOk);
    // Reset first, or the 8 left by the earlier read would satisfy the last check even if nothing
    // were stored.
    orientation = 0;
    EXPECT_EQ(fromFile.GetTagInteger(&orientation, 0, 0x0112), kOvkOk);
    EXPECT_EQ(orientation, 8);
}
