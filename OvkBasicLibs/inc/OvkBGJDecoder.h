#ifndef OVKBGJDECODER_H
#define OVKBGJDECODER_H
// The format layer's older JPEG decoder: Huffman-coded sequential (SOF0,
// SOF1) and progressive (SOF2) JPEG of up to four components, decoded into
// a pixel sink at full size or at one eighth in each direction (one pixel
// per block, from the DC coefficients). The native JPEG reader uses it for
// its fast one-eighth mode, the Photoshop reader for the JPEG thumbnail.
//
// Use: derive a decoder that supplies bytes (Read) and, if wanted, a
// go-on check (Progress); ReadHeader; build a DIB of the header's size (or
// of one eighth), wrap it in a JDIBWriter; Decode. Both ReadHeader and
// Decode read the stream from its start, so the derived decoder delivers it
// again (or a second decoder is made). Failures leave ReadHeader and Decode
// as JXERR; scan problems inside Decode only make it answer false.
//
// Samples inside the decoder are signed at four times the sample scale,
// without the level shift of 128.
#include <windows.h>
#include <stdint.h>

// Exceptions of the decoder (see the codes in jdec/README.md).
class JXERR {
public:
    explicit JXERR(int code) : m_code(code) { }
    virtual ~JXERR() = default;
    int Code() const { return m_code; }

private:
    int m_code;
};

class JXPROBLEM {
public:
    explicit JXPROBLEM(int code) : m_code(code) { }
    virtual ~JXPROBLEM() = default;
    int Code() const { return m_code; }

private:
    int m_code;
};

class JXMARKER {
public:
    explicit JXMARKER(int marker) : m_code(marker) { }
    virtual ~JXMARKER() = default;
    int Code() const { return m_code; }  // the marker byte met

private:
    int m_code;
};

// JXERR codes.
enum JDecError {
    kJErrNoJpeg = 0,       // no SOI, or no usable frame header
    kJErrUnsupported = 1,  // coding, component count, sampling, quantisation table or pixel sink
    kJErrBadSegment = 2,   // a length below 3, a field past its segment's end, a bad Huffman table
    kJErrTableNumber = 3,  // DQT or DHT table number above 3
    kJErrTableClass = 4,   // DQT precision or DHT class above 1
    kJErrNoMemory = 5,
    kJErrCancelled = 6,
};

// JXPROBLEM codes.
enum JDecProblem {
    kJProbNoSink = 1,
    kJProbPartialScan = 2,  // a scan of several but not all components
    kJProbTableNumber = 3,
    kJProbComponent = 4,
    kJProbEndOfData = 5,  // also: the first AC scan in reduced mode
};

// Colour types of JHeaderInfo.
enum JColourType { kJColourUndecided = 0, kJColourYCbCr = 1, kJColourGrey = 2, kJColourRGB = 3 };

struct JComponentInfo {
    int32_t id;
    int32_t dcTable;
    int32_t acTable;
    int32_t quantTable;
    int32_t hScale;  // Hmax / h
    int32_t vScale;  // Vmax / v
};

// The header of a picture as read, handed to callers and pixel sinks.
struct JHeaderInfo {
    int32_t precision;
    int32_t width;
    int32_t height;
    int32_t densityX;  // dots per inch; 96 unless a JFIF segment says otherwise
    int32_t densityY;
    int32_t components;
    JComponentInfo component[4];
    int32_t reserved[8];
    int32_t colourType;  // JColourType; decided by the JDIBWriter
};

// Blocks of one MCU: of the frame, or of a scan's own layout.
struct JMcuLayout {
    int32_t blocksPerMcu;
    int32_t hMax;
    int32_t vMax;
    int32_t blocks[4];  // h × v of each component
    int32_t h[4];
    int32_t v[4];
    int32_t mcusPerRow;
    int32_t mcuRows;
};

class JPEGDecoder;

// Buffered byte reader over a decoder's Read; also the base of the decoder,
// whose Read is the byte source.
class JReadBuffer {
public:
    explicit JReadBuffer(JPEGDecoder* decoder = nullptr);
    virtual ~JReadBuffer();
    JReadBuffer(const JReadBuffer&) = delete;
    JReadBuffer& operator=(const JReadBuffer&) = delete;

    // Copies count bytes, refilling as often as needed (JXPROBLEM 5 at the end).
    virtual int Read(void* destination, int count);
    // Asks the decoder's Read for up to the capacity; nothing more: JXPROBLEM 5.
    void Fill();
    int ReadByte();
    // The pending marker code, else the byte after the next 0xFF.
    int NextMarker();
    void SetPending(int marker) { m_pending = static_cast<unsigned char>(marker); }
    int Pending() const { return m_pending; }

private:
    unsigned char m_pending = 0;
    unsigned char* m_buffer = nullptr;  // owned
    int m_end = 0;
    int m_pos = 0;
    JPEGDecoder* m_decoder;  // not owned
    int m_capacity;
    unsigned char m_own = 0;  // the one byte of a reader without a decoder
};

// Sample planes of a rectangle, in frame component order; rows are the
// rectangle's width apart.
struct JPlanes {
    const int* plane[4];
};

// Pixel sink of the decoder.
class JImageWriter {
public:
    virtual ~JImageWriter() = default;
    // Samples of the rectangle whose top-left corner is picture position (x, y).
    virtual void WriteRect(int x, int y, int width, int height, const JPlanes& planes) = 0;
};

// Turns the samples of one pixel into red, green and blue.
class JPixelConverter {
public:
    typedef void (*Function)(JPixelConverter* self, const int* const* samples);
    // Decides the colour type of the header when undecided (one component
    // grey; three YCbCr unless identified 'R', 'G', 'B') and picks the
    // converter: YCbCr, RGB, or grey from the first plane for anything else.
    void Select(JHeaderInfo& header);
    void Convert(const int* const* samples) { m_function(this, samples); }

    Function m_function = nullptr;
    int m_red = 0;
    int m_blue = 0;
    int m_green = 0;
};

// Stores decoded pixels into a bottom-up 24-bit DIB (header, bits and the
// header record are the caller's and must outlive the writer).
class JDIBWriter : public JImageWriter {
public:
    // JXERR 1 unless the DIB has 24 bits per pixel and compression BI_RGB.
    JDIBWriter(JHeaderInfo& header, const BITMAPINFOHEADER& info, void* bits);
    void WriteRect(int x, int y, int width, int height, const JPlanes& planes) override;

private:
    unsigned char* m_bits;           // not owned
    const BITMAPINFOHEADER* m_info;  // not owned
    JHeaderInfo* m_header;           // not owned
    int m_width;
    int m_height;
    int m_rowBytes;
    JPixelConverter m_converter;
};

class JCoefWriterBase;
struct JHuffmanLookup;
struct JScanHeader;

// A Huffman table as a DHT segment defines it: sixteen code counts and the symbols.
struct JHuffmanSpec {
    int counts[16];
    unsigned char symbols[256];
};

class JPEGDecoder : public JReadBuffer {
public:
    JPEGDecoder();
    ~JPEGDecoder() override;

    // The byte source: up to count bytes, 0 at the end. Derived decoders override it.
    int Read(void* destination, int count) override;
    // Told every whole percent from 0 to 100; false cancels (JXERR 6).
    virtual bool Progress(int percent);

    // Reads the header up to the first SOF0-2. Throws JXERR.
    bool ReadHeader(JHeaderInfo& out);
    // Decodes the whole picture into the sink. True when every scan decoded
    // without a problem. Throws JXERR.
    bool Decode(JImageWriter* sink, bool reduced);

    // Used by the scan and coefficient stages.
    JReadBuffer* CurrentReader() const { return m_reader; }
    void StepProgress(int amount);

private:
    void Reset();
    bool FindSOI();
    void ReadFrame();
    void ReadQuantTables();
    void ReadHuffmanTables();
    void ReadRestartInterval();
    void ReadJFIF();
    void SkipSegment();
    void ReadScan();
    void ReadScanHeader(JScanHeader& scan);
    bool TablesDefined(const JScanHeader& scan, const JComponentInfo& component) const;
    const JMcuLayout& GetScanLayout(const JScanHeader& scan, JMcuLayout& scratch);
    bool CreateSink(JImageWriter* sink);

    int m_lastPercent = -1;
    int m_accumulator = 0;  // 1/256 of a percent
    unsigned char m_reduced = 0;
    JHeaderInfo m_header;
    JHuffmanSpec m_huffman[2][4];  // DC, AC
    uint16_t m_quant[4][64];       // natural order
    int m_restartInterval = 0;
    JMcuLayout m_frame;
    int m_quantCount = 0;
    int m_dcCount = 0;
    int m_acCount = 0;
    JHuffmanLookup* m_dcLookup = nullptr;  // owned: tables 0 to 3, then the AC tables
    JHuffmanLookup* m_acLookup = nullptr;  // m_dcLookup + 4
    JReadBuffer* m_reader = nullptr;       // valid inside ReadHeader and Decode
    JCoefWriterBase* m_sink = nullptr;     // owned
    bool m_jfifSeen = false;
    bool m_frameSeen = false;
};

#endif
