// The container's dumps: the listing of its directories, the byte map of the
// stream it was read from (judged against exiv2's view of the same file),
// the JPEG marker walk, gaps with embedded JPEG streams, overlaps, and the
// listing written into a file.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "MetadataTestSupport.h"
#include "OvkZMapAnalize.h"
#include "OvkZStorage.h"
#include "OvkZTiffExif.h"
#include "TestSupport.h"

namespace {
namespace ovkz_tiff_exif_dump_test {

using metadata_test::Entry;
using metadata_test::JpegWith;
using metadata_test::Prefixed;
using metadata_test::TiffBytes;
typedef std::vector<uint8_t> Bytes;

// The callback for both DumpContents and DumpStructure: appends each piece of text to the string
// passed as context.
void Collect(const char* text, void* context)
{
    *static_cast<std::string*>(context) += text;
}

// Splits at line feeds and drops them. A last line without a line feed is kept, and a final line
// feed makes no extra empty line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// A container read from the bytes, with the stream kept for the byte map.
struct Read {
    // Has to be declared before the stream: members are initialised in the order of their
    // declaration, and the stream is built from a pointer into this vector.
    Bytes bytes;
    OvkZStorageMemBrowse stream;
    OvkZTiffExif exif;
    explicit Read(const Bytes& b) : bytes(b), stream(bytes.data(), static_cast<int>(bytes.size()))
    {
        EXPECT_EQ(exif.Read(&stream), kOvkOk);
    }
    // With the stream, the dump can also show what the bytes themselves hold and where the file
    // ends; without it, it has only the regions the container knows.
    std::string Structure(bool withStorage = true)
    {
        std::string out;
        EXPECT_EQ(exif.DumpStructure(Collect, &out, withStorage ? &stream : nullptr), kOvkOk);
        return out;
    }
};

// A little-endian TIFF: IFD0 with Make, a two-value rational and a strip.
Bytes SmallTiff(bool gapWithJpeg = false)
{
    TiffBytes t(false);
    t.Header(8);
    // Gives the place of the StripOffsets value, which is written as 0 and filled in once the
    // strip's position is known.
    std::map<uint16_t, uint32_t> fields;
    // Six entries put the directory at 8..85: two bytes of count, 72 bytes of entries and the
    // four-byte pointer to the next directory. "MAKER" with its zero takes 6 bytes and the
    // rational 8, so neither fits into the four bytes of an entry and both are stored behind it.
    t.Ifd({t.Short(256, {2}), t.Short(257, {1}), t.Ascii(271, "MAKER"), t.Long(273, {0}), t.Long(279, {6}),
           t.Rational(282, {72, 1})},
          0, &fields);
    if (gapWithJpeg) {
        // Bytes nobody references, holding a small JPEG stream.
        const uint8_t gap[] = {0x11, 0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0xFF, 0xD9, 0x22};
        t.AddBytes(Bytes(gap, gap + sizeof gap));
    }
    t.Align();
    // The strip starts at the current end of the data. Its six bytes match the StripByteCounts of
    // 6 above, so the region ends exactly at the end of the file.
    t.Put32At(fields[273], t.Size());
    t.AddBytes({1, 2, 3, 4, 5, 6});
    return t.Bytes();
}

TEST(OvkZMapAnalize, KeepsRegionsInStartOrderAndAdditionOrder)
{
    OvkZMapAnalize map;
    // Added out of order, with three regions starting at 10. Sorting by start alone, and keeping
    // equal starts in the order of their addition, gives a, b, c, e, d.
    ASSERT_EQ(map.Add(10, 2, "b"), kOvkOk);
    ASSERT_EQ(map.Add(5, 1, "a"), kOvkOk);
    ASSERT_EQ(map.Add(10, 4, "c"), kOvkOk);
    ASSERT_EQ(map.Add(20, 1, "d"), kOvkOk);
    ASSERT_EQ(map.Add(10, 2, "e"), kOvkOk);
    std::string order;
    // The end is marked by the element End() returns, not by a null pointer, so the loop compares
    // with that.
    for (const OvkZMapAnalizeListElement* e = map.GetHead(); e != map.End();
         e = static_cast<const OvkZMapAnalizeListElement*>(e->GetNext()))
        order += static_cast<const char*>(e->m_value.label);
    EXPECT_EQ(order, "abced");
    EXPECT_EQ(map.GetCount(), 5);
    // A length removes the region with that start and length, here "c". A length of -1 matches any
    // length and takes the first at that start, "b". What remains at 10 is "e", so the order
    // becomes a, e, d.
    EXPECT_EQ(map.Remove(10, 4), kOvkOk);   // the one of that length
    EXPECT_EQ(map.Remove(10, -1), kOvkOk);  // the first with that start
    // The start exists but no region there has length 7; the next call names a start that does not
    // exist. Both answer -1 and remove nothing.
    EXPECT_EQ(map.Remove(10, 7), -1);
    EXPECT_EQ(map.Remove(11, -1), -1);
    order.clear();
    for (const OvkZMapAnalizeListElement* e = map.GetHead(); e != map.End();
         e = static_cast<const OvkZMapAnalizeListElement*>(e->GetNext()))
        order += static_cast<const char*>(e->m_value.label);
    EXPECT_EQ(order, "aed");
}

TEST(OvkZTiffExifDump, ContentsListHeaderDirectoriesThumbnailAndIptc)
{
    Read r(SmallTiff());
    std::string out;
    ASSERT_EQ(r.exif.DumpContents(Collect, &out), kOvkOk);
    const std::vector<std::string> lines = Lines(out);
    // Guards the fixed indices below, the highest of which is 13.
    ASSERT_GE(lines.size(), 14u);
    EXPECT_EQ(lines[0], "ObjectType = Base");
    EXPECT_EQ(lines[1], "Indean = Little");
    EXPECT_EQ(lines[2], "JPEGorTIFF = TIFF");
    EXPECT_EQ(lines[3], "MagicNumber = 002a");
    EXPECT_EQ(lines[4], "TIFF Header Offset = 00000000");
    EXPECT_EQ(lines[5], "IFD Count = 1");
    EXPECT_EQ(lines[6], "0th IFD (Tag Count = 6)");
    EXPECT_NE(lines[9].find("Make:ASCII[6] = \"MAKER\""), std::string::npos) << lines[9];
    EXPECT_EQ(lines[13], "ExifIFD Count = 0");
    EXPECT_EQ(lines[lines.size() - 2], "IFD1 Image is not exist (may be not read)");
    EXPECT_EQ(lines.back(), "IPTC info is not exist");

    // Nothing goes anywhere without a callback.
    EXPECT_EQ(r.exif.DumpContents(nullptr, nullptr), kOvkOk);
}

TEST(OvkZTiffExifDump, StructureMapsEveryEntryValueAndStrip)
{
    Read r(SmallTiff());
    const std::string out = r.Structure();
    const std::vector<std::string> lines = Lines(out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "0x00000000 - 0x00000001 : TIFF Header : Indean = Little");
    EXPECT_EQ(lines[1], "0x00000002 - 0x00000003 : TIFF Header : MagicNo = 0x002a");
    EXPECT_EQ(lines[2], "0x00000004 - 0x00000007 : TIFF Header : 0th IFD Offset");
    // The eight header bytes are followed by the entry count at 8..9, and the first 12-byte entry
    // covers 0x0a..0x15.
    EXPECT_EQ(lines[3], "0x00000008 - 0x00000009 : IFD0 EntryNum(TagCount=6)");
    EXPECT_EQ(lines[4].substr(0, 31), "0x0000000a - 0x00000015 : IFD0 ");
    // The pointer follows the six entries: 10 + 6 * 12 = 82 = 0x52.
    EXPECT_NE(out.find("0x00000052 - 0x00000055 : NextIFDPointer\n"), std::string::npos);
    EXPECT_NE(out.find(": IFD0 Value (  271)"), std::string::npos);
    EXPECT_NE(out.find(": IFD0 Image Strip=1/1\n"), std::string::npos);
    EXPECT_EQ(lines.back(), "EOF");
    // Each byte of this file belongs to some region, so a gap reported here means that a reference
    // was missed or measured too short.
    EXPECT_EQ(out.find("UnReferenced"), std::string::npos) << out;

    // Without the stream: the same regions, no end of file.
    const std::string bare = r.Structure(false);
    EXPECT_EQ(bare.find("EOF"), std::string::npos);
    // One line fewer, since only the closing EOF line depends on the stream.
    EXPECT_EQ(Lines(bare).size(), lines.size() - 1);
}

TEST(OvkZTiffExifDump, GapsShowTheirBytesAndEmbeddedJpegStreams)
{
    Read r(SmallTiff(true));
    const std::string out = r.Structure();
    // The gap: its first bytes in hexadecimal, then the JPEG stream in it.
    const size_t gap = out.find("UnReferenced Data (Bytes=10) 11 ff d8 ff e0 00 02 ff d9 22 \n");
    ASSERT_NE(gap, std::string::npos) << out;
    const std::regex jpeg("\t\tSOI:0x([0-9a-f]{8}) EOI:0x([0-9a-f]{8})\n");
    std::smatch m;
    // Kept in a named string because the match results hold iterators into it; a temporary would
    // be gone before they are read.
    const std::string rest = out.substr(gap);
    ASSERT_TRUE(std::regex_search(rest, m, jpeg)) << out;
    // Both numbers are the positions of the 0xFF bytes of their markers. In the gap SOI starts at
    // byte 1 and EOI at byte 7, hence 6.
    EXPECT_EQ(strtoul(m[2].str().c_str(), nullptr, 16) - strtoul(m[1].str().c_str(), nullptr, 16), 6u);

    // Without the stream only the gap line and a line feed.
    const std::string bare = r.Structure(false);
    // The length of the gap follows from the neighbouring regions, but its bytes, and so any JPEG
    // in it, can only come from the stream.
    EXPECT_NE(bare.find("UnReferenced Data (Bytes=10) \n"), std::string::npos) << bare;
    EXPECT_EQ(bare.find("SOI:"), std::string::npos);
}

TEST(OvkZTiffExifDump, OverlappingReferencesAreMarked)
{
    // Two entries whose values share the same bytes.
    TiffBytes t(false);
    t.Header(8);
    // Two entries end the directory at 8 + 2 + 24 + 4 = 38, so both rationals point at the eight
    // bytes appended next, 0x26..0x2d. The first entry claims them and the second is marked.
    t.Ifd({Entry(TiffBytes::Raw(282, 5, 1, 38)), Entry(TiffBytes::Raw(283, 5, 1, 38))});
    t.AddBytes({72, 0, 0, 0, 1, 0, 0, 0});
    Read r(t.Bytes());
    const std::string out = r.Structure();
    EXPECT_NE(out.find("OVERWRAP 0x00000026 - 0x0000002d : IFD0 Value (  283)"), std::string::npos) << out;
}

// A JPEG of APP1 Exif, DQT, SOF0, DHT, SOS, entropy-coded data and EOI.
Bytes SmallJpeg(const Bytes& trailer)
{
    TiffBytes t(true);
    t.Header(8);
    t.Ifd({t.Ascii(271, "MAKER")});
    // Payloads without marker and length field. The dump counts both, so each segment is reported
    // with four bytes more: 65 becomes 69, 9 becomes 13 and 29 becomes 33.
    const Bytes dqt(65, 1), sof = {8, 0, 1, 0, 1, 1, 1, 0x11, 0}, dht(29, 0);
    Bytes j = JpegWith({{0xE1, Prefixed("Exif\0\0", 6, t.Bytes())}, {0xDB, dqt}, {0xC0, sof}, {0xC4, dht}}, false);
    // The SOS segment is the first ten bytes, with a length field of 8. The scan data 12 FF 00 34
    // follows; FF 00 in it is a stuffed data byte, which the walk must not take for a marker that
    // ends the scan. FF D9 closes the stream.
    const uint8_t scan[] = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00,
                            0x3F, 0x00, 0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD9};
    j.insert(j.end(), scan, scan + sizeof scan);
    j.insert(j.end(), trailer.begin(), trailer.end());
    return j;
}

TEST(OvkZTiffExifDump, JpegMarkerWalkAfterTheExifSegment)
{
    Read r(SmallJpeg({}));
    const std::string out = r.Structure();
    EXPECT_NE(out.find("0x00000000 - 0x00000001 : SOI \x81\x60 APP1\n"), std::string::npos) << out;
    // Ten bytes: the marker, the length field and the six bytes of the Exif identifier. The TIFF
    // data starts right after them.
    EXPECT_NE(out.find("0x00000002 - 0x0000000b : APP1 Marker + Exif\\0\\0\n"), std::string::npos) << out;
    std::vector<std::string> markers;
    // Keeps the lines of the marker walk and cuts off their address ranges, so that the comparison
    // covers the labels and their order but not the positions.
    for (const std::string& line : Lines(out))
        if (line.find("JPEG Marker") != std::string::npos || line.find(": EOI") != std::string::npos ||
            line.find("Zero(0x00)") != std::string::npos)
            markers.push_back(line.substr(line.find(" : ") + 3));
    const std::vector<std::string> expected = {"JPEG Marker (0xff 0xdb) Bytes=69",
                                               "JPEG Marker (0xff 0xc0) Bytes=13",
                                               "JPEG Marker (0xff 0xc4) Bytes=33",
                                               "JPEG Marker (0xff 0xda) Bytes=10",
                                               "Zero(0x00)",
                                               "EOI"};
    EXPECT_EQ(markers, expected) << out;
    // The file ends right after EOI: no range after it.
    const std::vector<std::string> lines = Lines(out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[lines.size() - 2].find(": EOI"), std::string::npos);
    EXPECT_EQ(lines.back(), "EOF");

    // Bytes behind EOI are reported as a gap that runs to the end of the file, with EOF on the
    // same line.
    Read trailing(SmallJpeg({1, 2, 3, 4, 5}));
    const std::string more = trailing.Structure();
    EXPECT_NE(more.find("UnReferenced Data (Bytes=5) EOF\n"), std::string::npos) << more;
}

TEST(OvkZTiffExifDump, TruncatedJpegEndsTheWalkWithUnexpectedEof)
{
    Bytes j = SmallJpeg({});
    // The last 30 bytes are the 16 of the scan and 14 of the DHT payload, so the marker and length
    // of DHT are still there but only 15 of its 29 payload bytes.
    j.resize(j.size() - 30);  // inside the DHT segment
    OvkZStorageMemBrowse stream(j.data(), static_cast<int>(j.size()));
    OvkZTiffExif exif;
    // The reading stops at the cut; the container still knows its APP1 block.
    (void)exif.Read(&stream);
    // The APP1 block directly follows the two bytes of SOI. The dump starts its marker walk from
    // what the container knows about this block, so the test stops here if it is missing.
    ASSERT_EQ(exif.GetApp1Position(), 2);
    std::string out;
    ASSERT_EQ(exif.DumpStructure(Collect, &out, &stream), kOvkOk);
    EXPECT_NE(out.find("JPEG Marker (0xff 0xc4) Unexpected EOF\n"), std::string::npos) << out;
    EXPECT_NE(out.find("UnReferenced Data"), std::string::npos);
}

// exiv2 -pR lists every entry of IFD0 and the Exif directory with the
// position of its entry and of its value: the byte map must hold regions
// there.
TEST(OvkZTiffExifDump, StructureAgreesWithExiv2)
{
    ASSERT_TRUE(corvane_test::HostToolAvailable("exiv2"));
    corvane_test::TempFolder folder;
    const std::string dir = corvane_test::UnixPath(folder.Path());
    std::string output;
    // The commands are joined with &&, so the first one that fails ends the chain and its output
    // is shown with the failure. One picture is made in both formats and given the same tags.
    ASSERT_EQ(corvane_test::RunHostCommand(
                  "cd '" + dir +
                      "' && convert -size 9x7 gradient:red-blue t.tif && convert -size 9x7 gradient:red-blue t.jpg && "
                      "exiftool -q -q -overwrite_original -Make=Maker -Model=ModelName -ExposureTime=1/125 "
                      "-FNumber=2.8 -ISO=200 -DateTimeOriginal='2004:05:06 07:08:09' t.tif t.jpg && "
                      "exiv2 -pR t.tif > t.tif.txt && exiv2 -pS t.jpg > t.jpg.txt",
                  &output),
              0)
        << output;

    struct Case {
        const char* file;
        const char* listing;
    };
    for (const Case c : {Case{"t.tif", "t.tif.txt"}, Case{"t.jpg", "t.jpg.txt"}}) {
        Bytes bytes, listing;
        ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File(c.file), &bytes));
        ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File(c.listing), &listing));
        Read r(bytes);
        const std::string ours = r.Structure();
        // When several regions start at the same address, emplace keeps the label of the first one
        // listed.
        std::map<uint32_t, std::string> starts;  // region start -> label
        // The optional prefix lets overlapping regions count as well; lines without an address
        // range are skipped.
        const std::regex region("^(?:OVERWRAP )?0x([0-9a-f]{8}) - 0x[0-9a-f]{8} : (.*)$");
        for (const std::string& line : Lines(ours)) {
            std::smatch m;
            if (std::regex_match(line, m, region))
                starts.emplace(static_cast<uint32_t>(strtoul(m[1].str().c_str(), nullptr, 16)), m[2].str());
        }
        int compared = 0;
        std::string section;  // "IFD0" then "Exif-IFD0" for the nested listing
        for (const std::string& line : Lines(std::string(listing.begin(), listing.end()))) {
            if (line.find("STRUCTURE OF TIFF FILE") != std::string::npos) {
                // The first heading in the listing belongs to IFD0 and a later one to the nested
                // Exif directory. This holds for the files made here, which are not given any
                // other nested directory.
                section = section.empty() ? "IFD0" : "Exif-IFD0";
                continue;
            }
            std::smatch m;
            // TIFF: " address | 0xtag Name | type | count | offset | value"
            static const std::regex entry(
                "^\\s*(\\d+) \\| 0x([0-9a-f]{4}) [^|]*\\|[^|]*\\|\\s*(\\d+) \\|\\s*(\\d*) \\|");
            // JPEG: " address | 0xffdb DQT | length | ..."
            static const std::regex marker("^\\s*(\\d+) \\| 0xff([0-9a-f]{2}) \\S+\\s*\\|\\s*(\\d+)");
            if (std::regex_search(line, m, entry)) {
                const uint32_t address = static_cast<uint32_t>(atoi(m[1].str().c_str()));
                const unsigned tag = static_cast<unsigned>(strtoul(m[2].str().c_str(), nullptr, 16));
                char label[64];
                // exiv2 prints the tag in hexadecimal, while the byte map prints it in decimal,
                // padded to five places: 0x010f becomes "(  271)".
                snprintf(label, sizeof label, "%s (%5u)", section.c_str(), tag);
                const auto at = starts.find(address);
                ASSERT_TRUE(at != starts.end()) << c.file << ": no region at " << address << "\n" << ours;
                EXPECT_EQ(at->second.compare(0, strlen(label), label), 0) << at->second << " vs " << label;
                // The offset column is empty when the value is held in the entry itself; there is
                // then no value region to look for.
                if (!m[4].str().empty()) {
                    const uint32_t offset = static_cast<uint32_t>(atoi(m[4].str().c_str()));
                    snprintf(label, sizeof label, "%s Value (%5u)", section.c_str(), tag);
                    EXPECT_NE(ours.find(std::string(" : ") + label), std::string::npos) << label;
                    const auto value = starts.find(offset);
                    EXPECT_TRUE(value != starts.end()) << c.file << ": no value region at " << offset;
                }
                ++compared;
            } else if (std::regex_search(line, m, marker)) {
                const uint32_t address = static_cast<uint32_t>(atoi(m[1].str().c_str()));
                const int length = atoi(m[3].str().c_str());
                if (m[2].str() == "e1" || m[2].str() == "e0")
                    continue;  // before and at the Exif segment: not walked
                char text[80];
                // exiv2's length leaves out the two marker bytes, which the dump counts, hence the
                // + 2. The printed range covers just the marker and the length field, four bytes,
                // whatever the size of the segment.
                snprintf(text, sizeof text, "0x%08x - 0x%08x : JPEG Marker (0xff 0x%s) Bytes=%d\n", address,
                         address + 3, m[2].str().c_str(), length + 2);
                EXPECT_NE(ours.find(text), std::string::npos) << text << ours;
                ++compared;
            }
        }
        // Without this the test would pass with nothing compared if the format of the listing
        // changed and neither expression matched.
        EXPECT_GE(compared, 6) << c.file;
    }
}

TEST(OvkZTiffExifDump, DumpToFileReplacesTheTargetOnlyWhenComplete)
{
    Read r(SmallTiff());
    std::string expected;
    ASSERT_EQ(r.exif.DumpContents(Collect, &expected), kOvkOk);
    corvane_test::TempFolder folder;
    const std::string path = folder.File("dump.txt");
    // The target exists beforehand, so success also means that the old text is gone and the file
    // holds exactly what DumpContents delivers.
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, "old contents that are longer than nothing", 41));
    ASSERT_EQ(r.exif.DumpToFile(path.c_str()), kOvkOk);
    Bytes written;
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &written));
    EXPECT_EQ(std::string(written.begin(), written.end()), expected);

    // A folder that does not exist: a failure, and nothing made.
    const std::string missing = folder.File("no such folder\\dump.txt");
    // The path leads through a folder that is not there; the dump must report the failure and must
    // not create the file. A null path is a failure too.
    EXPECT_NE(r.exif.DumpToFile(missing.c_str()), kOvkOk);
    EXPECT_FALSE(corvane_test::PathExists(missing));
    EXPECT_NE(r.exif.DumpToFile(nullptr), kOvkOk);
}

}  // namespace ovkz_tiff_exif_dump_test
}  // namespace
