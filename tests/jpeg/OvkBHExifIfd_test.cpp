// The TIFF directory reader on files written by ImageMagick and exiftool,
// judged by exiftool's own listing of every directory entry; hand-made
// directories for the pointer rules; hostile offsets and counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string.h>

#include "OvkBGFio.h"
#include "OvkBHExifIfd.h"
#include "TestSupport.h"

namespace {
namespace ovkbh_exif_ifd_test {

// One directory entry in the shape the reader reports it. The value is the raw 32-bit value field
// read in the file's byte order, so it holds either the data themselves or an offset to them.
struct Listed {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t value;
};

// Maps an exiftool format name to its TIFF type number. An unlisted name gives 0, which then shows
// up as a type mismatch in ExpectSame rather than stopping the parse.
uint16_t TypeOf(const std::string& format)
{
    static const std::map<std::string, uint16_t> kTypes = {
        {"int8u", 1},  {"string", 2},  {"int16u", 3}, {"int32u", 4}, {"rational64u", 5},
        {"int8s", 6},  {"undef", 7},   {"int16s", 8}, {"int32s", 9}, {"rational64s", 10},
        {"float", 11}, {"double", 12}, {"ifd", 13},
    };
    const auto it = kTypes.find(format);
    return it != kTypes.end() ? it->second : 0;
}

// exiftool -v3's entries per directory name (IFD0, ExifIFD, IFD1): tag,
// type and count from the tag line, and the value field from the dump line
// after it (the bytes of a value of four bytes or less, else the offset the
// data are dumped from).
std::map<std::string, std::vector<Listed>> ParseListing(const std::string& text, bool bigEndian)
{
    std::map<std::string, std::vector<Listed>> dirs;
    std::istringstream in(text);
    std::string line;
    // A tag line carries one more bar than the header of its directory, so a tag at depth d
    // belongs to stack[d - 1]. This lets IFD0 entries that come after a nested ExifIFD go back to
    // IFD0.
    std::vector<std::string> stack;  // directory names by nesting depth
    std::string current;
    Listed pending = {};
    bool havePending = false;
    int pendingBytes = 0;
    while (std::getline(in, line)) {
        const size_t plus = line.find("+ [");
        if (plus != std::string::npos) {
            // Only bars left of the marker count as nesting; bars later in the line are text.
            const size_t depth = std::count(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(plus), '|');
            const std::string name = line.substr(plus + 3, line.find(' ', plus + 3) - plus - 3);
            // Dropping deeper names first closes the directories that ended. A header at depth 1
            // after IFD0 and ExifIFD leaves IFD0 and replaces the second name.
            stack.resize(depth);
            stack.push_back(name);
            current = name;
            continue;
        }
        const size_t tag = line.find("- Tag 0x");
        if (tag != std::string::npos) {
            const size_t depth = std::count(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(tag), '|');
            // Without a usable depth the entry stays with the directory named last, which also
            // keeps the index inside the stack.
            current = depth >= 1 && depth <= stack.size() ? stack[depth - 1] : current;
            pending = {};
            // The marker is eight characters long, so parsing starts at the first hex digit and
            // stops at the space after the number.
            pending.tag = static_cast<uint16_t>(strtoul(line.c_str() + tag + 8, nullptr, 16));
            const size_t open = line.find('(', tag);
            pendingBytes = atoi(line.c_str() + open + 1);
            const size_t comma = line.find(", ", open);
            const size_t bracket = line.find('[', comma);
            // The text has the form "(2 bytes, int16u[1])": the format name lies between the comma
            // and the bracket, the count right after the bracket.
            pending.type = TypeOf(line.substr(comma + 2, bracket - comma - 2));
            pending.count = static_cast<uint32_t>(strtoul(line.c_str() + bracket + 1, nullptr, 10));
            havePending = true;
            continue;
        }
        if (havePending) {
            // Only the line directly after a tag line is tried as its dump. If it does not look
            // like one, the entry is dropped and the count check in ExpectSame fails.
            havePending = false;
            const size_t colon = line.find(": ");
            // The second condition keeps colon - 4 from wrapping below zero.
            if (colon == std::string::npos || colon < 4)
                continue;
            // Takes the last four hex digits before the colon, so this works for offsets below
            // 0x10000, enough for the tiny images made here.
            const uint32_t at = static_cast<uint32_t>(strtoul(line.substr(colon - 4, 4).c_str(), nullptr, 16));
            if (pendingBytes > 4) {
                pending.value = at;
            } else {
                // Bytes the dump does not show stay zero. An int16u 3 dumped as "00 03" in a
                // big-endian file becomes 0x00030000, while a little-endian 6 dumped as "06 00"
                // becomes 6.
                uint8_t field[4] = {};
                // Each byte takes three characters, two digits and a space, so the cut leaves out
                // the text column behind the bytes.
                std::istringstream bytes(line.substr(colon + 2, 3 * static_cast<size_t>(pendingBytes)));
                for (int i = 0; i < pendingBytes; ++i) {
                    std::string hex;
                    bytes >> hex;
                    field[i] = static_cast<uint8_t>(strtoul(hex.c_str(), nullptr, 16));
                }
                pending.value =
                    bigEndian
                        ? (uint32_t(field[0]) << 24 | uint32_t(field[1]) << 16 | uint32_t(field[2]) << 8 | field[3])
                        : (uint32_t(field[3]) << 24 | uint32_t(field[2]) << 16 | uint32_t(field[1]) << 8 | field[0]);
            }
            dirs[current].push_back(pending);
        }
    }
    return dirs;
}

// Compares by position, so the reader must keep the file's entry order. A failed ASSERT leaves
// only this helper; the calling test goes on with its next directory.
void ExpectSame(const OvkBHExifIfd& ifd, const std::vector<Listed>& listed)
{
    ASSERT_EQ(ifd.entryCount, static_cast<int32_t>(listed.size()));
    for (size_t i = 0; i < listed.size(); ++i) {
        const OvkBHExifIfdEntry* e = ifd.GetEntry(static_cast<int32_t>(i));
        ASSERT_NE(e, nullptr);
        SCOPED_TRACE(testing::Message() << "tag 0x" << std::hex << listed[i].tag);
        EXPECT_EQ(e->tag, listed[i].tag);
        EXPECT_EQ(e->type, listed[i].type);
        EXPECT_EQ(e->count, listed[i].count);
        EXPECT_EQ(e->value, listed[i].value);
    }
}

TEST(OvkBHExifIfdReader, GivesExiftoolsEntries)
{
    corvane_test::TempFolder folder;
    // The commands are chained with &&, so one failing tool fails the test. The big-endian file is
    // given two images so that it has an IFD1, and the listings are taken after the last edit.
    const std::string script =
        "convert -size 16x8 xc:gray le.tif && "
        "exiftool -q -overwrite_original -Make=TestMaker '-Model=Model X' -Orientation#=6 "
        "'-DateTimeOriginal=2024:01:02 03:04:05' -ExposureTime=0.01 -ISO=200 le.tif && "
        "convert -size 16x8 xc:gray -size 8x4 xc:white -endian MSB -define tiff:endian=msb be.tif && "
        "exiftool -q -overwrite_original -Make=Other -Orientation#=3 -ExposureTime=0.5 be.tif && "
        "exiftool -v3 le.tif > le.txt && exiftool -v3 be.tif > be.txt && "
        "exiftool -s3 -ExifByteOrder be.tif > beorder.txt";
    std::string output;
    ASSERT_EQ(corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(folder.Path()) + "' && " + script, &output),
              0)
        << output;
    for (const char* name : {"le", "be"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> listing, order;
        ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File(std::string(name) + ".txt"), &listing));
        ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("beorder.txt"), &order));
        // The order is taken from exiftool's report, not from the file name, so the expected
        // values follow what convert really wrote.
        const bool big = strcmp(name, "be") == 0 && std::string(order.begin(), order.end()).find("Big") == 0;
        const auto dirs = ParseListing(std::string(listing.begin(), listing.end()), big);
        ASSERT_TRUE(dirs.count("IFD0"));
        ASSERT_TRUE(dirs.count("ExifIFD"));

        OvkBGFio file;
        ASSERT_EQ(file.OpenRead(folder.File(std::string(name) + ".tif").c_str()), 0);
        OvkBHExifIfdReader reader;
        ASSERT_TRUE(reader.Read(&file));
        EXPECT_EQ(reader.byteOrder, big ? kOvkBHExifBig : kOvkBHExifLittle);
        EXPECT_EQ(reader.magic, 42);
        ExpectSame(reader.ifd0, dirs.at("IFD0"));
        ExpectSame(reader.exifIfd, dirs.at("ExifIFD"));
        if (dirs.count("IFD1"))
            ExpectSame(reader.ifd1, dirs.at("IFD1"));
        else
            EXPECT_EQ(reader.ifd1.entryCount, 0);
        // Pins that the two-image file has an IFD1 and the other has none, so the branch above
        // cannot quietly skip the comparison.
        EXPECT_EQ(dirs.count("IFD1") != 0, strcmp(name, "be") == 0);
        EXPECT_EQ(reader.ifd0.GetEntry(-1), nullptr);
        EXPECT_EQ(reader.ifd0.GetEntry(reader.ifd0.entryCount), nullptr);
        (void)file.Close();
    }
}

// A big-endian file: IFD0 at 8 with entries (tag, type, value), next 0, and
// an Exif IFD of one entry at 0x1A.
std::vector<uint8_t> BigEndianFile(uint16_t pointerType)
{
    std::vector<uint8_t> f = {'M', 'M', 0, 42, 0, 0, 0, 8};
    auto put16 = [&](uint16_t v) {
        f.push_back(static_cast<uint8_t>(v >> 8));
        f.push_back(static_cast<uint8_t>(v));
    };
    auto put32 = [&](uint32_t v) {
        put16(static_cast<uint16_t>(v >> 16));
        put16(static_cast<uint16_t>(v));
    };
    put16(1);  // IFD0 at 8: one entry
    put16(0x8769);
    put16(pointerType);
    put32(1);
    if (pointerType == 3) {
        put16(0x1A);  // a SHORT keeps its value in the upper half of the field
        put16(0);
    } else {
        put32(0x1A);
    }
    put32(0);  // next IFD
    // 0x1A: the Exif IFD, one SHORT entry 0x9209 = 5
    put16(1);
    put16(0x9209);
    put16(3);
    put32(1);
    put16(5);
    put16(0);
    put32(0);
    return f;
}

TEST(OvkBHExifIfdReader, ExifPointerRules)
{
    const std::vector<uint8_t> f = BigEndianFile(4);
    OvkBGFioMem stream(f.data(), static_cast<unsigned int>(f.size()));
    OvkBHExifIfdReader reader;
    ASSERT_TRUE(reader.Read(&stream));
    EXPECT_EQ(reader.byteOrder, kOvkBHExifBig);
    ASSERT_EQ(reader.ifd0.entryCount, 1);
    EXPECT_EQ(reader.ifd0.entries[0].value, 0x1Au);
    ASSERT_EQ(reader.exifIfd.entryCount, 1);
    EXPECT_EQ(reader.exifIfd.entries[0].tag, 0x9209);
    // The field is kept as a whole 32-bit number, so the SHORT 5 in its upper half reads as
    // 0x00050000.
    EXPECT_EQ(reader.exifIfd.entries[0].value, 5u << 16);
    EXPECT_EQ(reader.ifd1.entryCount, 0);

    // A pointer of type SHORT is not followed.
    const std::vector<uint8_t> s = BigEndianFile(3);
    OvkBGFioMem shortStream(s.data(), static_cast<unsigned int>(s.size()));
    OvkBHExifIfdReader shortReader;
    ASSERT_TRUE(shortReader.Read(&shortStream));
    // The entry itself is still reported, with 0x1A in the upper half; only the step to the Exif
    // IFD is left out.
    EXPECT_EQ(shortReader.ifd0.entries[0].value, 0x1Au << 16);
    EXPECT_EQ(shortReader.exifIfd.entryCount, 0);

    // Neither "II" nor "MM": every value reads 0, IFD0 is an empty directory at 0.
    std::vector<uint8_t> other = f;
    other[0] = 'X';
    OvkBGFioMem otherStream(other.data(), static_cast<unsigned int>(other.size()));
    OvkBHExifIfdReader otherReader;
    EXPECT_TRUE(otherReader.Read(&otherStream));
    EXPECT_EQ(otherReader.ifd0.entryCount, 0);
}

TEST(OvkBHExifIfdReader, NeverReadsOutsideTheStream)
{
    const std::vector<uint8_t> good = BigEndianFile(4);
    struct Patch {
        size_t at;
        uint32_t value;
        int bytes;
    };
    // Mixes zero, tiny and huge values and sign-bit edges with two offsets inside the file: 0x1A
    // is the Exif IFD itself, so directories can coincide, and 0x20 lands in the middle of its
    // entry.
    const uint32_t kHostile[] = {0, 1, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0xFFFFu, 0x1Au, 0x20u};
    // Two-byte fields take the low 16 bits of the value, so 0x7FFFFFFF becomes a count of 0xFFFF
    // and 0x80000000 a count of 0.
    for (uint32_t v : kHostile) {
        // The IFD0 offset, the entry count, the pointer's value and the next offset.
        for (const Patch& p : {Patch{4, v, 4}, Patch{8, v, 2}, Patch{18, v, 4}, Patch{22, v, 4}, Patch{26, v, 2}}) {
            std::vector<uint8_t> f = good;
            for (int i = 0; i < p.bytes; ++i)
                f[p.at + i] = static_cast<uint8_t>(p.value >> (8 * (p.bytes - 1 - i)));
            OvkBGFioMem stream(f.data(), static_cast<unsigned int>(f.size()));
            OvkBHExifIfdReader reader;
            (void)reader.Read(&stream);
            // Read may succeed or fail here; what must hold either way is that a nonzero entry
            // count comes with an entry array.
            for (const OvkBHExifIfd* ifd : {&reader.ifd0, &reader.exifIfd, &reader.ifd1})
                EXPECT_TRUE(ifd->entryCount == 0 || ifd->entries != nullptr);
        }
    }
    // Truncations and random changes.
    for (const std::vector<uint8_t>& f : corvane_test::MakeMutationCorpus(good, 40, 400)) {
        OvkBGFioMem stream(f.data(), static_cast<unsigned int>(f.size()));
        OvkBHExifIfdReader reader;
        (void)reader.Read(&stream);
    }
    // A directory in memory that runs past its block is refused.
    OvkBHExifIfd ifd;
    // A directory needs 2 bytes of count, 12 per entry and 4 for the next offset: 18 for one
    // entry. With 17 the next offset is cut short, and the refusal must leave the count at 0.
    EXPECT_FALSE(ifd.Parse(good.data() + 8, 2 + 12 + 3, kOvkBHExifBig));
    EXPECT_EQ(ifd.entryCount, 0);
    EXPECT_TRUE(ifd.Parse(good.data() + 8, 2 + 12 + 4, kOvkBHExifBig));
    EXPECT_EQ(ifd.entryCount, 1);
}

}  // namespace ovkbh_exif_ifd_test
}  // namespace
