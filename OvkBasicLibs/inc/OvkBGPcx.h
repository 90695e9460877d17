#ifndef OVKBGPCX_H
#define OVKBGPCX_H
// PCX pictures and DCX multi-page files: the PCX codec's parts (header
// record, run-length line coder, page decoder into a DIB, DCX page table)
// and the file layer's reader and writer, each made once for "pcx" and once
// for "dcx".
//
// A PCX page is a 128-byte header, the run-length coded scan lines (each
// plane of a line coded after the other) and, for 8-bit pictures, a 769-byte
// palette trailer (the byte 12 and 256 red, green, blue entries). Layouts:
// 1 plane of 1 bit, 4 planes of 1 bit, 1 plane of 8 bits, 3 planes of 8 bits
// (red, green, blue). A DCX file starts with a 4100-byte page table: the
// identifier 987654321 and 1024 page offsets, 0 after the last page.
#include "OvkBGIO.h"

#include <stdint.h>

class OvkZDIB;

class OvkBGPcxCodec {
public:
    enum { kHeaderBytes = 128, kTrailerBytes = 769 };

    OvkBGPcxCodec() { ClearHeader(); }

    void ClearHeader();
    void SetManufacturer() { m_header[0] = 10; }
    bool LoadHeader(const unsigned char* bytes);  // true when the manufacturer byte is 10
    void SaveHeader(unsigned char* bytes) const;
    void GetSize(int* width, int* height) const;
    bool SetSize(int width, int height);  // false when either is below 1 (or above 65536)
    int GetBitsPerPixel() const { return m_header[3]; }
    void SetBitsPerPixel(int bits) { m_header[3] = static_cast<unsigned char>(bits); }
    int GetPlanes() const { return m_header[65]; }
    void SetPlanes(int planes) { m_header[65] = static_cast<unsigned char>(planes); }
    int GetVersion() const { return m_header[1]; }
    void SetVersion(int version) { m_header[1] = static_cast<unsigned char>(version); }
    int GetBytesPerLine() const { return Get16(66); }
    void SetBytesPerLine(int bytes) { Put16(66, bytes); }
    int GetPaletteInfo() const { return Get16(68); }
    void SetPaletteInfo(int info) { Put16(68, info); }
    void GetResolution(int* x, int* y) const;
    void SetResolution(int x, int y);
    int GetEncoding() const { return m_header[2]; }
    void SetEncoding() { m_header[2] = 1; }
    int GetTotalBits() const { return GetPlanes() * GetBitsPerPixel(); }
    int GetLineBytes() const { return GetBytesPerLine() * GetPlanes(); }
    // Entry 0..15 of the header's palette as red, green, blue; false outside.
    bool GetPaletteEntry(int index, unsigned char* red, unsigned char* green, unsigned char* blue) const;
    bool SetPaletteEntry(int index, unsigned char red, unsigned char green, unsigned char blue);
    // 1 for two planes or more; else by bits: 1 -> 1, 4 -> 3 (version 5) or 2, 8 -> 3; 0 unsupported.
    int GetPaletteKind() const;

    void ClearRunState() { m_runCount = m_runValue = 0; }
    // Fills one line (GetLineBytes bytes) from the codes at source, of which
    // available bytes exist, starting with the run left over from the line
    // before; once the line is full the next code is read ahead and kept as
    // that run. Answers the source bytes consumed; *complete (may be null)
    // says whether the line was filled before the codes ran out.
    int DecodeLine(const unsigned char* source, int available, unsigned char* line, bool* complete = nullptr);
    // Codes length bytes: runs of 2 to 63 as 192 + count and the byte, a
    // single byte of 64 or more as 193 and the byte, other bytes as
    // themselves. Answers the coded length (at most twice length).
    static int EncodeLine(const unsigned char* source, unsigned char* destination, int length);

    void SetStream(OvkBMRead* stream) { m_stream = stream; }  // not owned
    // Decodes the page at the stream's position, pageBytes long, into dib.
    // False for a header or layout it does not read, data too short for the
    // picture, or no memory; the DIB then holds no bitmap.
    bool ReadImage(OvkZDIB* dib, int pageBytes);

private:
    int Get16(int at) const { return m_header[at] | m_header[at + 1] << 8; }
    void Put16(int at, int value)
    {
        m_header[at] = static_cast<unsigned char>(value);
        m_header[at + 1] = static_cast<unsigned char>(value >> 8);
    }
    bool ReadPage(OvkZDIB* dib, int pageBytes);
    bool DecodeRows(OvkZDIB* dib, const unsigned char* data, int dataBytes, int width, int height, int bits);

    unsigned char m_header[kHeaderBytes];
    unsigned char m_runCount = 0;
    unsigned char m_runValue = 0;
    OvkBMRead* m_stream = nullptr;  // not owned
};

class OvkBGDcxTable {
public:
    enum { kBytes = 4100, kMaxPages = 1024 };
    static const uint32_t kMagic = 987654321u;  // 0x3ADE68B1

    OvkBGDcxTable() { Clear(); }
    void Clear();
    void SetMagic();
    // False unless the identifier matches; the page count becomes the number of leading non-zero offsets.
    bool Load(const unsigned char* bytes);
    void Save(unsigned char* bytes) const;
    uint32_t GetOffset(int index) const;  // 0 outside 0..1023
    bool SetOffset(int index, uint32_t offset);
    int GetPageCount() const { return m_pageCount; }

private:
    int m_pageCount = 0;
    unsigned char m_bytes[kBytes];
};

class OvkBGIOR_PCX : public OvkBGIOR {
public:
    explicit OvkBGIOR_PCX(bool dcx = false) : m_dcx(dcx) { }
    ~OvkBGIOR_PCX() override;

    void SetDcx(bool dcx) { m_dcx = dcx; }

    int GetVersion() override { return 769; }
    OvkBResult GetName(char* buffer) override;
    OvkBResult SetOutputSize(int width, int height) override;
    OvkBResult GetImageDimensions(int* width, int* height, int selector) override;
    int GetBitmapInfoSize() override;
    OvkBResult CopyBitmapInfo(void* destination) override;
    void* ReadLines(int count, int* done, void* destination) override;
    OvkBResult StartRead() override;
    int GetInfoTextCount() override { return 2; }
    OvkBResult GetInfoText(int index, OvkBGAttrValue* value) override;
    OvkBResult GetAttribute(uint32_t key, OvkBGAttrValue* value) override;
    OvkBResult Close() override;
    int GetRowOrder() override { return m_order; }
    // PCX 1; DCX the page count, read from the page table at the first call (-1 when that fails).
    int GetImageCount() override;
    OvkBResult SetRowOrder(int order) override;  // 1 or 2, else -3
    int GetHeight() override;
    int GetWidth() override;
    int GetBytesPerLine() override;
    int GetImageBytes() override;
    OvkBResult LoadImage(int index) override;
    bool IsImageLoaded() override { return m_pcxLoaded; }
    OvkBResult UnloadImage() override;

private:
    bool PageSpan(int index, int fileSize, int* offset, int* length) const;

    bool m_dcx;
    OvkBGDcxTable m_table;
    bool m_tableLoaded = false;
    OvkZDIB* m_dib = nullptr;  // owned: the decoded page
    bool m_pcxLoaded = false;
    unsigned char m_order = 1;  // 1 top row first, 2 bottom row first
};

class OvkBGIOW_PCX : public OvkBGIOW {
public:
    explicit OvkBGIOW_PCX(bool dcx = false) : m_dcx(dcx) { }
    ~OvkBGIOW_PCX() override;

    void SetDcx(bool dcx) { m_dcx = dcx; }

    int GetVersion() override { return 769; }
    OvkBResult GetName(char* buffer) override;
    int GetInfoTextCount() override { return 3; }
    OvkBResult GetInfoText(int index, OvkBGAttrValue* value) override;
    OvkBResult GetAttribute(uint32_t key, OvkBGAttrValue* value) override;
    OvkBResult SetAttribute(uint32_t key, const OvkBGAttrValue* value) override;
    OvkBResult WriteLines(int count, int* written, const void* rows) override;
    OvkBResult SetBitmapInfo(const void* info, int length) override;
    OvkBResult SetImageCount(int count) override;  // 0 to 1024 (DCX); PCX only 1
    OvkBResult BeginImage(int index) override;
    OvkBResult SetImageBytes(int count) override;
    bool IsImageOpen(int* value) override;
    OvkBResult EndImage() override;
    OvkBResult Close() override;
    int GetBitmapInfoLength() override { return 0; }
    int GetHeight() override { return m_height; }
    int GetWidth() override { return m_width; }
    int GetBytesPerLine() override { return m_rowBytes; }

private:
    OvkBResult WriteAt(int position, const void* bytes, int count);
    OvkBResult WriteHere(const void* bytes, int count);
    void CodeRow(const unsigned char* row, int* codedBytes);
    void FreeImage();

    bool m_dcx;
    int m_announced = 1;   // images announced by SetImageCount
    int m_lastBegun = -1;  // index of the last image begun
    OvkBGDcxTable m_table;
    uint32_t m_nextPage = 0;          // offset of the next DCX page
    uint32_t m_pageBytes = 0;         // bytes written into the current page
    OvkBGPcxCodec m_pcx;              // the header being built
    unsigned char* m_info = nullptr;  // owned copy of the caller's header and palette
    OvkZDIB* m_infoDib = nullptr;     // owned; describes m_info
    int m_width = 0;
    int m_height = 0;
    int m_rowBytes = 0;  // of the DIB rows
    int m_bitCount = 0;
    int m_planeBytes = 0;  // PCX bytes per line and plane
    int m_planes = 0;
    int m_bits = 0;                         // PCX bits per pixel and plane
    unsigned char* m_rowBuffer = nullptr;   // owned: the planes of one row
    unsigned char* m_codeBuffer = nullptr;  // owned: the coded row
    bool m_headerWritten = false;
    int m_rowsWritten = 0;
    bool m_imageOpen = false;
    int m_imageBytes = 0;
};

#endif
