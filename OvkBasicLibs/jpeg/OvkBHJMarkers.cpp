// The marker stage of the JPEG decoder: the header read, the start of image
// and the header segments (frame, DQT, DHT, DRI, SOS, JFIF, Exif). Every
// value here comes from the file: sampling factors, table numbers, counts
// and lengths are checked before they size or index anything.
#include "OvkBHJPEGDecoder.h"

#include <math.h>
#include <string.h>

#include "OvkZStorage.h"
#include "OvkZTiffExif.h"

namespace {
namespace ovkbhj_markers {

// A resolution as the stored integer density: truncated, and the library's
// missing integer for an absent (-1e10), non-finite or out-of-range value.
int32_t DensityOf(double value)
{
    // Written as a negated test because a NaN fails both comparisons and so ends up here. The
    // bounds are exclusive and one beyond the integers, since truncation brings a value such as
    // 2147483647.5 back into range.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return kOvkBHJMissingInteger;
    return static_cast<int32_t>(value);
}

// The gaps in the ranges are deliberate: 0xC4, 0xC8 and 0xCC lie among the frame markers but do
// not start a frame.
bool IsUnparsedFrame(int32_t marker)
{
    return marker == kOvkBHJSOF3 || (marker >= 0xC5 && marker <= 0xC7) || (marker >= 0xC9 && marker <= 0xCB) ||
           (marker >= 0xCD && marker <= 0xCF);
}

}  // namespace ovkbhj_markers
}  // namespace

// Walks the markers up to the frame header or, with readTables, up to the first scan, so that
// quantization tables after the frame are found too. The caller's copy is taken at the frame; a
// density segment met later changes m_frame alone.
bool OvkBHJPEGDecoder::ReadHeader(OvkBHJHeaderInfo* header, bool readTables)
{
    if (header == nullptr)
        return false;
    m_lineStarted = false;
    StartFrame(72);
    m_frame.precision = 0;
    m_frame.width = 0;
    m_frame.height = 0;
    m_frame.frameMarker = 0;
    *header = OvkBHJHeaderInfo();
    *header = m_frame;

    bool found = false;
    try {
        NewMarkerReader(false);
        if (!FindStartOfImage())
            return false;
        for (;;) {
            const int32_t marker = m_markers->NextMarker();
            if (marker == kOvkBHJSOF0 || marker == kOvkBHJSOF1 || marker == kOvkBHJSOF2) {
                m_frame.frameMarker = marker;
                ReadFrameHeader(false);
                *header = m_frame;
                found = true;
                if (!readTables)
                    break;
            } else if (marker == kOvkBHJSOS || marker == kOvkBHJEOI) {
                break;
            } else if (ovkbhj_markers::IsUnparsedFrame(marker)) {
                // Such a frame is reported by its marker alone: the size stays 0, yet the result
                // is true.
                m_frame.frameMarker = marker;
                *header = m_frame;
                found = true;
                break;
            } else if (marker == kOvkBHJDQT && readTables) {
                ReadQuantTables();
            } else if (marker == kOvkBHJAPP0) {
                // Whether accepted or not, the segment has been consumed by the call, so the loop
                // does not skip it again.
                if (ReadJfifSegment())
                    m_jfifAccepted = true;
            } else if (marker == kOvkBHJAPP1) {
                if (ReadExifSegment())
                    m_exifAccepted = true;
            } else if (!OvkBHJIsStandaloneMarker(marker)) {
                (void)OvkBHJSkipSegment(m_markers);
            }
        }
        // The tables are copied at the end of the walk, since they may stand before or after the
        // frame header.
        if (readTables)
            memcpy(header->quantTables, m_frame.frameQuant, sizeof header->quantTables);
    } catch (const OvkBHError&) {
    }
    // A read error ends the walk quietly; a frame found before it still counts.
    return found;
}

// Slides over up to 1024 bytes looking for 0xFF followed by the SOI byte, so leading bytes that do
// not belong to the picture are passed over.
bool OvkBHJPEGDecoder::FindStartOfImage()
{
    OvkBHJReadBuffer* markers = Markers();
    int32_t previous = 0;
    for (int32_t i = 0; i < 1024; ++i) {
        const int32_t b = markers->GetByte();
        if (previous == 0xFF && b == kOvkBHJSOI)
            return true;
        previous = b;
    }
    return false;
}

// Creates the marker reader on first use, so the segment readers need no set-up call before them.
OvkBHJReadBuffer* OvkBHJPEGDecoder::Markers()
{
    if (m_markers == nullptr)
        NewMarkerReader(false);
    return m_markers;
}

int32_t OvkBHJPEGDecoder::ReadMarker()
{
    return Markers()->NextMarker();
}

// Reads the frame header into m_frame and derives the MCU layout, the upsampling steps and the
// colour kind from it. A lossless frame counts samples where the others count blocks of 8 x 8.
void OvkBHJPEGDecoder::ReadFrameHeader(bool lossless)
{
    OvkBHJSegment segment(Markers());
    OvkBHJFrameInfo& f = m_frame;
    // Every loop over the frame's components trusts componentCount: it stays
    // 0 until the whole header has been checked.
    f.componentCount = 0;
    f.precision = segment.ReadByte();
    f.height = segment.ReadWord();
    f.width = segment.ReadWord();
    const int32_t count = segment.ReadByte();
    // Checked before the loop below, which indexes the component arrays with c.
    if (count > kOvkBHJMaxComponents)
        OvkBHThrow(OvkBHJXERR(kOvkBHErrUnsupported));
    // A frame needs components and a size (a height given later by DNL is
    // not taken).
    if (count < 1 || f.width < 1 || f.height < 1)
        OvkBHThrow(OvkBHJXERR(kOvkBHErrUnsupported));
    for (int32_t c = 0; c < count; ++c) {
        OvkBHJComponentInfo& ci = f.components[c];
        ci.id = segment.ReadByte();
        const int32_t sampling = segment.ReadByte();
        // The high four bits are the horizontal factor and the low four the vertical one: 0x21
        // means 2 by 1.
        f.h[c] = sampling >> 4;
        f.v[c] = sampling & 15;
        ci.quantTable = segment.ReadByte();
        if (f.quantCount <= ci.quantTable)
            f.quantCount = ci.quantTable + 1;
        // Sampling factors are 1 to 4; a factor of 0 would divide by zero.
        if (f.h[c] < 1 || f.h[c] > 4 || f.v[c] < 1 || f.v[c] > 4)
            OvkBHThrow(OvkBHJXERR(kOvkBHErrUnsupported));
    }
    if (f.quantCount >= 4)
        OvkBHThrow(OvkBHJXERR(kOvkBHErrUnsupported));
    // The blocks of a lone component follow each other in rows whatever its
    // factors say.
    if (count == 1) {
        f.h[0] = 1;
        f.v[0] = 1;
    }
    f.blocksPerMcu = 0;
    f.maxH = 1;
    f.maxV = 1;
    for (int32_t c = 0; c < count; ++c) {
        // Factors of 2 x 2, 1 x 1 and 1 x 1 give 4 + 1 + 1 = 6 blocks in an MCU of 16 x 16
        // samples.
        f.hv[c] = f.h[c] * f.v[c];
        f.blocksPerMcu += f.hv[c];
        if (f.h[c] > f.maxH)
            f.maxH = f.h[c];
        if (f.v[c] > f.maxV)
            f.maxV = f.v[c];
    }
    // These limits concern MCUs made of blocks; a lossless frame has none and is exempt.
    if (!lossless && (f.blocksPerMcu > kOvkBHJMaxBlocksPerMcu || 64 * f.maxH * f.maxV > kOvkBHJMaxMcuSamples))
        OvkBHThrow(OvkBHJXERR(kOvkBHErrUnsupported));
    f.componentCount = count;
    if (lossless) {
        f.mcusPerRow = f.width;
        f.mcuRows = f.height;
    } else {
        // Rounds up, so that a partial MCU at the edge is counted: width 100 with maxH = 2 gives
        // 99 / 16 + 1 = 7.
        f.mcusPerRow = (f.width - 1) / (8 * f.maxH) + 1;
        f.mcuRows = (f.height - 1) / (8 * f.maxV) + 1;
    }
    for (int32_t c = 0; c < f.componentCount; ++c) {
        // The step from one chroma sample to the next in picture pixels: 2 for a factor of 1
        // beside a maximum of 2. The division drops any remainder, so 3 over 2 gives 1.
        f.components[c].hUpsample = f.maxH / f.h[c];
        f.components[c].vUpsample = f.maxV / f.v[c];
    }
    // The colour kind is told from the component ids: 1, 2, 3 mean YCbCr and the letters R, G, B
    // mean RGB. Three components with other ids, or two components, stay with the general kind.
    f.colourKind = kOvkBHJColourOther;
    if (f.componentCount == 1) {
        f.colourKind = kOvkBHJColourGrey;
    } else if (f.componentCount == 3) {
        const int32_t a = f.components[0].id, b = f.components[1].id, c = f.components[2].id;
        if (a == 1 && b == 2 && c == 3)
            f.colourKind = kOvkBHJColourYCbCr;
        else if (a == 'R' && b == 'G' && c == 'B')
            f.colourKind = kOvkBHJColourRGB;
    } else if (f.componentCount == 4) {
        f.colourKind = kOvkBHJColourFour;
    }
}

void OvkBHJPEGDecoder::ReadQuantTables()
{
    OvkBHJSegment segment(Markers());
    ParseQuantTables(segment);
}

// One segment may hold several tables, so reading goes on until its bytes are used up.
void OvkBHJPEGDecoder::ParseQuantTables(OvkBHJSegment& segment)
{
    while (segment.Remaining() > 0) {
        // The byte 0x12 announces table 2 with 16-bit values; 0x02 announces the same table with
        // 8-bit ones.
        const int32_t pqtq = segment.ReadByte();
        const int32_t tq = pqtq & 15;
        const int32_t pq = pqtq >> 4;
        if (tq > 3)
            OvkBHThrow(OvkBHJXERR(kOvkBHErrTableIndex));
        if (m_frame.quantCount < tq)
            m_frame.quantCount = tq;
        if (pq > 1)
            OvkBHThrow(OvkBHJXERR(kOvkBHErrTableClass));
        // All 64 values are read before any is stored, so a segment that ends early leaves the
        // former table whole.
        uint16_t values[64];
        for (int32_t k = 0; k < 64; ++k)
            values[k] = static_cast<uint16_t>(pq == 0 ? segment.ReadByte() : segment.ReadWord());
        // The file lists the values in zigzag order; they are kept in the natural order of the
        // block.
        for (int32_t k = 0; k < 64; ++k)
            m_frame.frameQuant[tq][kOvkBHJNaturalOrder[k]] = values[k];
    }
}

// Reads each definition of the segment, keeps it in the frame and, when decoding tables exist,
// builds the matching one at once.
void OvkBHJPEGDecoder::ReadHuffmanTables()
{
    OvkBHJSegment segment(Markers());
    while (segment.Remaining() > 0) {
        const int32_t tcth = segment.ReadByte();
        // The class is the high four bits, so values up to 31 cover classes 0 (DC) and 1 (AC);
        // 0x11 is AC table 1.
        if (tcth > 31)
            OvkBHThrow(OvkBHJXERR(kOvkBHErrTableClass));
        const int32_t tc = tcth >> 4;
        const int32_t th = tcth & 15;
        if (th > 3)
            OvkBHThrow(OvkBHJXERR(kOvkBHErrTableIndex));
        // Filled completely before it replaces the kept definition, so a broken segment does not
        // leave half a table behind.
        OvkBHJHuffmanSpec definition;
        int32_t total = 0;
        for (int32_t i = 0; i < 16; ++i) {
            definition.counts[i] = segment.ReadByte();
            total += definition.counts[i];
        }
        // Counts above 256 symbols would be read past the symbol list.
        if (total > 256)
            OvkBHThrow(OvkBHJXERR(kOvkBHErrTableClass));
        segment.ReadBytes(definition.symbols, total);
        OvkBHJHuffmanSpec& kept = tc == 0 ? m_frame.dcDefinitions[th] : m_frame.acDefinitions[th];
        kept = definition;
        if (m_dcTables != nullptr && m_acTables != nullptr) {
            // A table whose build fails has no lookup table; a scan naming it is refused.
            OvkBHJHuffmanTable& table = tc == 0 ? m_dcTables[th] : m_acTables[th];
            (void)table.Build(kept);
        }
        int32_t& count = tc == 0 ? m_frame.dcCount : m_frame.acCount;
        // The count is the highest table number plus one, not the number of tables read: table 2
        // alone makes it 3, so a number below it does not prove that its table exists.
        if (count <= th)
            count = th + 1;
    }
}

// An interval of 0 means that the scan has no restart markers.
void OvkBHJPEGDecoder::ReadRestartInterval()
{
    OvkBHJSegment segment(Markers());
    m_frame.restartInterval = segment.ReadWord();
}

// Finds each scan component by its id, notes its tables in the frame and gathers a bit mask of the
// components taking part, which the lossless decoder checks.
void OvkBHJPEGDecoder::ReadScanHeader()
{
    OvkBHJSegment segment(Markers());
    const int32_t ns = segment.ReadByte();
    uint32_t mask = 0;
    for (int32_t i = 0; i < ns; ++i) {
        const int32_t id = segment.ReadByte();
        int32_t c = 0;
        while (c < m_frame.componentCount && m_frame.components[c].id != id)
            ++c;
        // Before a frame header has been accepted componentCount is 0, so any component named by a
        // scan is refused here.
        if (c == m_frame.componentCount)
            OvkBHThrow(OvkBHJXPROBLEM(kOvkBHProbScanComponentId));
        mask |= 1u << c;
        const int32_t tables = segment.ReadByte();
        const int32_t td = tables >> 4;
        const int32_t ta = tables & 15;
        m_frame.components[c].dcTable = td;
        m_frame.components[c].acTable = ta;
        // A count of 0 means that no table of that class has been read, and the number is then not
        // checked here.
        if ((m_frame.dcCount != 0 && td >= m_frame.dcCount) || (m_frame.acCount != 0 && ta >= m_frame.acCount))
            OvkBHThrow(OvkBHJXPROBLEM(kOvkBHProbScanTable));
    }
    m_scan.Ss = segment.ReadByte();
    m_scan.Se = segment.ReadByte();
    const int32_t a = segment.ReadByte();
    // The last byte holds Ah in its high and Al in its low four bits: 0x21 gives Ah = 2 and Al =
    // 1.
    m_scan.Ah = a >> 4;
    m_scan.Al = a & 15;
    m_scan.componentMask = mask;
}

bool OvkBHJPEGDecoder::ReadJfifSegment()
{
    // The segment is taken in before the test, so that the reader stands behind it even when it is
    // not wanted.
    OvkBHJSegment segment(Markers());
    if (m_jfifAccepted)
        return false;
    return ParseJfifSegment(segment);
}

bool OvkBHJPEGDecoder::ParseJfifSegment(OvkBHJSegment& segment)
{
    // The segment is loaded: one too short for its fields is not accepted,
    // and the marker loop goes on after it.
    try {
        uint8_t id[5];
        segment.ReadBytes(id, 5);
        // Five bytes are compared, the terminating zero among them, and the major version must be
        // 1.
        if (memcmp(id, "JFIF", 5) != 0 || segment.ReadByte() != 1)
            return false;
        (void)segment.ReadByte();  // minor version
        const int32_t units = segment.ReadByte();
        const int32_t x = segment.ReadWord();
        const int32_t y = segment.ReadWord();
        // The density fields are set after the last read, so a segment that is refused changes
        // nothing in the frame.
        if (units == 2) {
            // Dots per centimetre: both densities from the horizontal one.
            const int32_t dpi = static_cast<int32_t>(floor(x * 2.54 + 0.5));
            m_frame.xDensity = dpi;
            m_frame.yDensity = dpi;
        } else {
            // Any other unit value keeps both numbers as they stand in the file.
            m_frame.xDensity = x;
            m_frame.yDensity = y;
        }
    } catch (const OvkBHError&) {
        return false;
    }
    return true;
}

// Takes the resolution from the first readable Exif segment. It overwrites a JFIF density read
// before it, and a JFIF segment accepted later overwrites this one in turn.
bool OvkBHJPEGDecoder::ReadExifSegment()
{
    OvkBHJSegment segment(Markers());
    if (m_exifAccepted)
        return false;
    // The length is tested first so that the comparison stays inside the segment.
    if (segment.Length() < 6 || memcmp(segment.Data(), "Exif\0\0", 6) != 0)
        return false;
    // The TIFF data begins after the six-byte signature. The segment is declared before the reader
    // that browses its memory and so is destroyed after it.
    OvkZStorageMemBrowse browse(segment.Data() + 6, segment.Length() - 6);
    OvkZTiffExif exif;
    if (exif.Read(&browse) != kOvkOk)
        return false;
    // A resolution that cannot be stored becomes the missing integer, even where a JFIF segment
    // had given a density.
    m_frame.xDensity = ovkbhj_markers::DensityOf(exif.GetXResolution(0));
    m_frame.yDensity = ovkbhj_markers::DensityOf(exif.GetYResolution(0));
    return true;
}
