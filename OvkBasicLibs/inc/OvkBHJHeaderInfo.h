#ifndef OVKBHJHEADERINFO_H
#define OVKBHJHEADERINFO_H
// Records of a JPEG picture as the decoder's marker parser fills them: the
// header record handed to callers and image writers, the frame state that
// follows it inside the decoder, the Huffman table definition of a DHT
// table and the scan record of an SOS header.
#include <stdint.h>

// Colour kinds of OvkBHJHeaderInfo::colourKind.
enum OvkBHJColourKind : int32_t {
    kOvkBHJColourOther = 0,  // none of the others (writers settle it, OvkBHJPixelConverter::Init)
    kOvkBHJColourYCbCr = 1,
    kOvkBHJColourGrey = 2,
    kOvkBHJColourRGB = 3,  // three components with ids 'R', 'G', 'B'
    kOvkBHJColourFour = 4,
};

// Marker codes (the byte after 0xFF).
enum OvkBHJMarker : int32_t {
    kOvkBHJSOF0 = 0xC0,
    kOvkBHJSOF1 = 0xC1,
    kOvkBHJSOF2 = 0xC2,
    kOvkBHJSOF3 = 0xC3,
    kOvkBHJDHT = 0xC4,
    kOvkBHJSOF15 = 0xCF,
    kOvkBHJRST0 = 0xD0,
    kOvkBHJRST7 = 0xD7,
    kOvkBHJSOI = 0xD8,
    kOvkBHJEOI = 0xD9,
    kOvkBHJSOS = 0xDA,
    kOvkBHJDQT = 0xDB,
    kOvkBHJDNL = 0xDC,
    kOvkBHJDRI = 0xDD,
    kOvkBHJDHP = 0xDE,
    kOvkBHJAPP0 = 0xE0,
    kOvkBHJAPP1 = 0xE1,
    kOvkBHJAPP15 = 0xEF,
    kOvkBHJCOM = 0xFE,
};

inline bool OvkBHJIsRestartMarker(int32_t marker)
{
    return marker >= kOvkBHJRST0 && marker <= kOvkBHJRST7;
}

// Markers without a length and a segment (RSTn, SOI, TEM).
inline bool OvkBHJIsStandaloneMarker(int32_t marker)
{
    return OvkBHJIsRestartMarker(marker) || marker == kOvkBHJSOI || marker == 0x01;
}

// Limits of a frame.
enum : int32_t {
    kOvkBHJMaxComponents = 4,
    kOvkBHJMaxTables = 4,
    kOvkBHJMaxBlocksPerMcu = 10,  // T.81's limit on the blocks of an interleaved MCU
    kOvkBHJMaxMcuSamples = 640,   // 8 maxH x 8 maxV must fit one MCU sample plane
};

// The data of an SOF segment from a frame or coding record (precision,
// height, width, then per component its id, H x 16 + V and table): the
// bytes written into data (6 + 3 per component).
template <class Record> int32_t OvkBHJFrameHeaderData(const Record& r, uint8_t* data)
{
    data[0] = static_cast<uint8_t>(r.precision);
    data[1] = static_cast<uint8_t>(r.height >> 8);
    data[2] = static_cast<uint8_t>(r.height);
    data[3] = static_cast<uint8_t>(r.width >> 8);
    data[4] = static_cast<uint8_t>(r.width);
    data[5] = static_cast<uint8_t>(r.componentCount);
    for (int32_t i = 0; i < r.componentCount; ++i) {
        data[6 + 3 * i] = static_cast<uint8_t>(r.components[i].id);
        data[7 + 3 * i] = static_cast<uint8_t>(r.h[i] * 16 + r.v[i]);
        data[8 + 3 * i] = static_cast<uint8_t>(r.components[i].quantTable);
    }
    return 6 + 3 * r.componentCount;
}

// The value a missing integer density takes.
const int32_t kOvkBHJMissingInteger = INT32_MIN;

// One frame component. hUpsample and vUpsample are maxH / H and maxV / V
// (integer quotients); dcTable and acTable come from the last scan that named
// the component.
struct OvkBHJComponentInfo {
    int32_t id = 0;
    int32_t dcTable = 0;
    int32_t acTable = 0;
    int32_t quantTable = 0;
    int32_t hUpsample = 0;
    int32_t vUpsample = 0;
};

// The header record of a picture. Densities are dots per inch (72 when
// ReadHeader finds no density, 96 in the record of Decode). quantTables are
// in natural row-major order and filled only by ReadHeader with readTables.
struct OvkBHJHeaderInfo {
    int32_t precision = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t xDensity = 0;
    int32_t yDensity = 0;
    int32_t componentCount = 0;
    OvkBHJComponentInfo components[kOvkBHJMaxComponents];
    uint16_t quantTables[kOvkBHJMaxTables][64] = {};
    int32_t colourKind = 0;
    int32_t frameMarker = 0;  // the start-of-frame code ReadHeader met, 0 none
};

// A DHT table as the segment gives it: the counts of codes of length 1 to 16,
// then the symbols in code order.
struct OvkBHJHuffmanSpec {
    int32_t counts[16] = {};
    uint8_t symbols[256] = {};
};

// The scan record of an SOS header: spectral selection, successive
// approximation and the components named (bit i for frame component i).
struct OvkBHJScanInfo {
    int32_t Ss = 0;
    int32_t Se = 0;
    int32_t Ah = 0;
    int32_t Al = 0;
    uint32_t componentMask = 0;
};

// The header record followed by the frame state that the marker parser keeps
// beside it: sampling factors, MCU grid, restart interval, the table
// definitions as the segments gave them and the counts of defined tables
// (0 = none defined; an index at or above a non-zero count is refused).
struct OvkBHJFrameInfo : OvkBHJHeaderInfo {
    int32_t hv[kOvkBHJMaxComponents] = {};  // H x V of each component
    int32_t h[kOvkBHJMaxComponents] = {};
    int32_t v[kOvkBHJMaxComponents] = {};
    int32_t blocksPerMcu = 0;
    int32_t maxH = 0;
    int32_t maxV = 0;
    int32_t mcusPerRow = 0;
    int32_t mcuRows = 0;
    int32_t restartInterval = 0;
    OvkBHJHuffmanSpec dcDefinitions[kOvkBHJMaxTables];
    OvkBHJHuffmanSpec acDefinitions[kOvkBHJMaxTables];
    uint16_t frameQuant[kOvkBHJMaxTables][64] = {};  // as DQT gave them, natural order
    int32_t quantCount = 0;
    int32_t dcCount = 0;
    int32_t acCount = 0;
};

#endif
