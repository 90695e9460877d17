#ifndef OVKBJPEGGLUE_H
#define OVKBJPEGGLUE_H
// The format layer's glue to libjpeg: an abstract byte stream, the link
// record through which our own source and destination managers move
// 4,096-byte blocks, and three small objects over libjpeg's objects: a
// row-by-row decompressor that delivers DIB rows, a row-by-row compressor
// that takes DIB rows, and a transcoder that copies a JPEG stream's
// coefficients and inserts one APP0 segment.
//
// libjpeg leaves an error by a long jump back into the glue operation that
// was running. The libjpeg objects therefore live in plain structures owned
// through a raw pointer (never C++ objects with destructors between the jump
// and its target); the operation destroys the libjpeg object and answers -1.
// Objects serve one thread at a time; nothing here throws.
#include <stdint.h>

class OvkZStorage;

// Byte stream under the glue. The virtual order is a contract.
class OvkB_JpegFIO {
public:
    OvkB_JpegFIO() = default;
    OvkB_JpegFIO(const OvkB_JpegFIO&) = delete;
    OvkB_JpegFIO& operator=(const OvkB_JpegFIO&) = delete;

    // 0 on success; any other value is returned to the glue's caller.
    virtual int OpenRead() = 0;
    virtual int Close() = 0;  // 0 on success
    // Bytes read; 0 at the end or on failure.
    virtual int Read(void* buffer, int count) = 0;
    virtual int Write(const void*, int) { return -1; }  // bytes written
    virtual int OpenWrite() { return -1; }              // 0 on success
    virtual ~OvkB_JpegFIO() = default;
};

// The glue's stream over a library storage (not owned). Open and close do
// nothing; a storage failure reads or writes 0 bytes.
class OvkB_JpegFIOZStorage : public OvkB_JpegFIO {
public:
    explicit OvkB_JpegFIOZStorage(OvkZStorage* storage) : m_storage(storage) { }
    int OpenRead() override { return 0; }
    int Close() override { return 0; }
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    int OpenWrite() override { return 0; }

private:
    OvkZStorage* m_storage;  // not owned
};

// The link between libjpeg's managers and a stream: the source manager uses
// only the read function, the destination manager only the write function.
struct OvkB_JpegStreamLink {
    int (*read)(void* buffer, int count, OvkB_JpegStreamLink* link);
    int (*write)(const void* buffer, int count, OvkB_JpegStreamLink* link);
    OvkB_JpegFIO* stream;  // not owned
};

// Fills a link over a stream with both functions.
void OvkB_JpegLinkStream(OvkB_JpegStreamLink* link, OvkB_JpegFIO* stream);

struct OvkB_JpegDecompressState;
struct OvkB_JpegCompressState;

// Reads a JPEG stream row by row into DIB rows: blue, green, red for colour,
// one byte for grey, four bytes for CMYK. Every operation answers -1 (or
// null) after a libjpeg error, after which the libjpeg object is gone.
class OvkB_JpegDecompress {
public:
    explicit OvkB_JpegDecompress(OvkB_JpegFIO* stream);  // not owned
    // Closes an opened stream and frees everything.
    ~OvkB_JpegDecompress();
    OvkB_JpegDecompress(const OvkB_JpegDecompress&) = delete;
    OvkB_JpegDecompress& operator=(const OvkB_JpegDecompress&) = delete;

    // When set, any libjpeg warning counts as a failure.
    void SetStrict(bool on) { m_strict = on; }
    // Opens the stream, reads the header and starts decompression with
    // libjpeg's defaults; 0, -1, or the stream's OpenRead result.
    int Open();
    int GetBitmapInfoSize() const { return m_infoSize; }
    // Copies the BITMAPINFOHEADER and palette (top-down height) into
    // destination; with no destination the answer is the glue's own record.
    const void* CopyBitmapInfo(void* destination) const;
    int GetWidth() const;
    int GetHeight() const;
    int GetRowBytes() const;  // (components x width + 3) / 4 x 4
    int GetComponents() const;
    bool IsProgressive() const;
    bool IsArithmetic() const;  // arithmetic rather than Huffman coding
    // Density as the file gives it: JFIF unit (0, 1 dpi, 2 dots per cm), x, y.
    void GetDensity(int* unit, int* x, int* y) const;
    // Warnings libjpeg counted so far.
    long GetWarnings() const;
    // Takes the one-row sample buffer; 0 or -1.
    int StartRows();
    // The next row into buffer (GetRowBytes bytes): the buffer, or null at
    // the end or on failure.
    void* ReadRow(void* buffer);
    int GetRowsRead() const { return m_rowsRead; }
    // Finishes decompression once every row was read; before that 0 at once.
    int FinishRows();
    // Destroys the libjpeg object, then closes an opened stream: 0, -1, or
    // the stream's Close result.
    int Close();

private:
    void BuildBitmapInfo();
    int Fail();  // destroys the libjpeg object; -1

    OvkB_JpegFIO* m_stream;                       // not owned
    OvkB_JpegDecompressState* m_state = nullptr;  // owned: libjpeg object, error manager, link
    unsigned char* m_info = nullptr;              // owned BITMAPINFOHEADER and palette
    int m_infoSize = 0;
    unsigned char** m_sampleRow = nullptr;  // from libjpeg's image pool
    int m_rowBytes = 0;
    int m_rowsRead = 0;
    bool m_streamOpen = false;
    int m_outputKind = 0;  // 4 for CMYK output
    bool m_strict = false;
};

// Compresses DIB rows (blue, green, red; 24 or 32 bits per pixel) into a
// JPEG stream with libjpeg's default layout (JFIF header, standard tables).
class OvkB_JpegCompress {
public:
    explicit OvkB_JpegCompress(OvkB_JpegFIO* stream);  // not owned
    ~OvkB_JpegCompress();
    OvkB_JpegCompress(const OvkB_JpegCompress&) = delete;
    OvkB_JpegCompress& operator=(const OvkB_JpegCompress&) = delete;

    // Opens the stream and creates the compression object; 0, -1 or the
    // stream's OpenWrite result.
    int Open();
    // 0, or -1 for bits other than 24 and 32 or a size below 1.
    int SetSize(int width, int height, int bits);
    void SetQuality(int quality);  // clamped to 1..100
    // unit 1 dots per inch, 2 dots per metre, else none.
    void SetDensity(int x, int y, int unit);
    int Start();
    // One row of the declared width and bits (32-bit rows are read four
    // bytes per pixel, the fourth byte ignored); 0 or -1.
    int WriteRow(const void* row);
    int Finish();
    int Close();
    int GetRowBytes() const { return m_rowBytes; }
    int GetRowsWritten() const { return m_rowsWritten; }

private:
    OvkB_JpegFIO* m_stream;                     // not owned
    OvkB_JpegCompressState* m_state = nullptr;  // owned
    int m_width = 0;
    int m_height = 0;
    int m_bits = 0;
    int m_rowBytes = 0;
    int m_quality = 75;
    bool m_streamOpen = false;
    unsigned char* m_row = nullptr;  // owned: one RGB row
    int m_rowsWritten = 0;
    int m_densityX = 0;
    int m_densityY = 0;
    int m_densityUnit = 0;
};

// Copies a JPEG stream without re-encoding, under libjpeg's standard
// layout with a JFIF 1.02 header followed by one inserted APP0 segment.
// Other APP segments of the source are not copied.
class OvkB_JpegTranscoder {
public:
    // Streams not owned; the payload is copied by CopyWithApp0's caller's
    // lifetime (it must stay valid during the call).
    OvkB_JpegTranscoder(OvkB_JpegFIO* output, OvkB_JpegFIO* input, const void* app0, int app0Length)
        : m_output(output), m_input(input), m_app0(static_cast<const unsigned char*>(app0)), m_app0Length(app0Length)
    { }
    // 0, -1, or the OpenRead result of either stream.
    int CopyWithApp0();

private:
    OvkB_JpegFIO* m_output;       // not owned
    OvkB_JpegFIO* m_input;        // not owned
    const unsigned char* m_app0;  // not owned
    int m_app0Length;
};

#endif
