#ifndef OVKNFILTER_H
#define OVKNFILTER_H
// Reader filters: catalogue readers that read their rows from another
// reader instead of a file. Each element of a chain delivers rows to the
// next; the caller reads the last one with the ordinary reader operations
// (ReadLines, GetWidth, GetHeight, GetBytesPerLine, CopyBitmapInfo).
//
// OvkNFltZoom resizes while reading (pulling source rows one at a time, so
// a picture is never held whole), OvkNFlt16to8 turns 16-bit samples into
// 8-bit ones through gamma tables, OvkNFltTccb reads the rows of an image
// buffer. OvkNFilter builds a whole chain over a file or an image buffer:
// source, zoom, the caller's filters, conversion back to 8 bits.
#include <stdint.h>

#include <vector>

#include "OvkFAreaBase.h"
#include "OvkFBase.h"
#include "OvkFGamma.h"
#include "OvkFZoom.h"
#include "OvkNIO.h"
#include "OvkZGeometry.h"

class OvkNFltTccb;
class OvkNFltZoom;
class OvkNFlt16to8;
class OvkZTccb;
class OvkZTccbSequential;

// Answer of a zoom's Prepare over a source it cannot resize.
const OvkBResult kOvkNFltBadSource = 0x1001;

// The geometry of one side of a filter; -1 throughout when not prepared.
struct OvkNFltGeometry {
    int32_t width = -1;
    int32_t height = -1;
    int32_t bitsPerPixel = -1;
    int32_t bytesPerPixel = -1;
    int32_t bytesPerLine = -1;
    void Clear() { *this = OvkNFltGeometry(); }
};

class OvkNFilter : public OvkNIO {
public:
    OvkNFilter();
    // Releases a built chain.
    ~OvkNFilter() override;

    int GetInfoSize() override;
    OvkBResult CopyBitmapInfo(void* destination) override;
    void* ReadLines(int count, int* done, void* buffer) override;
    int GetImageBytes() override;
    int GetHeight() override;
    int GetWidth() override;
    int GetBytesPerLine() override;
    OvkBResult RestartRead() override;
    // Reads the source's geometry into both sides; 1 without a source.
    OvkBResult Prepare() override;
    OvkBResult Release() override;
    bool IsPrepared() override { return m_output.width >= 0; }
    // Null accesses take the remembered defaults.
    OvkBResult OpenWrite(const char* path, OvkBGIOWAccess* writers, OvkBMDeviceAccess* devices) override;
    OvkBResult GetClassName(char* buffer) override;
    // Skips up to the rows left, through the chain end or by reading and
    // dropping source rows; the counter becomes the count.
    OvkBResult SkipLines(int count) override;

    virtual bool ReleaseChain();
    virtual OvkBResult SetName(const char* name);
    virtual OvkBResult SetParameters(const void* block);
    virtual void SetFitMode(int32_t mode) { m_fitMode = mode; }
    virtual int32_t GetFitMode() const { return m_fitMode; }
    virtual OvkBResult SetSourceAndPrepare(OvkNGIOR* source);
    virtual OvkBResult SetSource(OvkNGIOR* source);
    virtual OvkNGIOR* GetSource() const { return m_current; }
    virtual int32_t IsFilter() const { return 1; }
    virtual void SetLinesRead(int32_t n) { m_linesRead = n; }
    virtual int32_t GetLinesRead() const { return m_linesRead; }
    virtual void AddLinesRead(int32_t n) { m_linesRead += n; }

    // Chains: 1 when built. width and height as OpenFileForSize (-1 the
    // source size, -2 fit into 320); filters may hold nulls; conversion
    // parameters go to the closing 16-to-8 element when there are filters
    // or a mode.
    int32_t BuildChain(OvkNGIOR* source, int32_t width, int32_t height, OvkNFilter** filters, const void** parameters,
                       int32_t count, const void* conversion, int32_t mode);
    int32_t BuildChainFromFile(const char* path, int32_t width, int32_t height, OvkNFilter** filters,
                               const void** parameters, int32_t count, const void* conversion, int32_t mode,
                               OvkBGIORAccess* readers, OvkBMDeviceAccess* devices);
    int32_t BuildChainFromImageBuffer(OvkZTccb* buffer, int32_t width, int32_t height, OvkNFilter** filters,
                                      const void** parameters, int32_t count, const void* conversion, int32_t mode,
                                      const OvkZRect* rect);
    bool IsChainBuilt() const { return m_chainBuilt != 0; }
    OvkNGIOR* GetChainEnd() const { return m_end; }
    OvkNFltZoom* GetZoomElement() const { return m_zoom; }

    // The catalogue's remembered accesses for chains and writes given none;
    // a given one becomes the default. Process-wide, set at start-up.
    static void SetDefaultAccesses(OvkBGIORAccess* readers, OvkBMDeviceAccess* devices, OvkBGIOWAccess* writers);
    static void ClearDefaultAccesses();
    static OvkBGIORAccess* GetDefaultReaders();
    static OvkBMDeviceAccess* GetDefaultDevices();

protected:
    // The element reads go to: the chain end, else the source (null: none).
    OvkNGIOR* Target() const { return m_end != nullptr ? m_end : m_current; }

    int32_t m_chainBuilt = 0;
    int32_t m_sourceIsFilter = 0;
    OvkNIO* m_fileSource = nullptr;       // owned, made by BuildChainFromFile
    OvkNFltTccb* m_tccbSource = nullptr;  // owned, made by BuildChainFromImageBuffer
    OvkNFilter** m_filters = nullptr;     // not owned
    const void** m_parameters = nullptr;  // not owned
    int32_t m_count = 0;
    OvkNFltZoom* m_zoom = nullptr;      // owned element of a built chain
    OvkNFlt16to8* m_convert = nullptr;  // owned element of a built chain
    int32_t m_linesRead = 0;
    int32_t m_fitMode = 0;
    OvkNFltGeometry m_source;
    OvkNFltGeometry m_output;
    OvkNGIOR* m_end = nullptr;
};

// Parameters of OvkNFltZoom::SetParameters.
struct OvkNFltZoomParameters {
    int32_t width;
    int32_t height;
    int32_t channels;
    int32_t smooth;
};

class OvkNFltZoom : public OvkNFilter {
public:
    OvkNFltZoom();
    ~OvkNFltZoom() override;

    OvkBResult CopyBitmapInfo(void* destination) override;
    int GetInfoSize() override;
    int GetImageBytes() override;
    int GetWidth() override { return m_output.width; }
    int GetHeight() override { return m_output.height; }
    int GetBytesPerLine() override { return m_output.bytesPerLine; }
    void* ReadLines(int count, int* done, void* buffer) override;
    OvkBResult RestartRead() override;
    OvkBResult SkipLines(int count) override;
    // The base Prepare, then the engine's request defaults: 0; 4097 for a
    // source of other than 8, 24 or 32 bits; -1 without a source or when
    // the engine reports another request layout.
    OvkBResult Prepare() override;
    OvkBResult Release() override;
    OvkBResult SetParameters(const void* block) override;  // OvkNFltZoomParameters

    // Output size and depth (channels -1 or the source's: kept; else 48 or
    // 64 only) and the type (0 plain, 1 smooth, 2 fast, 3 staged): starts
    // the engine; 0 or -1.
    virtual OvkBResult SetZoom(int32_t width, int32_t height, int32_t channels, int32_t type);
    virtual OvkBResult SetZoomSize(int32_t width, int32_t height, int32_t channels, int32_t smooth, int32_t fast);

    bool IsExactSize() const { return m_exact != 0; }
    bool IsStarted() const { return m_started != 0; }
    int32_t GetKernelCode() const { return m_request.mode; }

private:
    static OvkZResult Pull(void* context, void* row);
    static OvkZResult Restart(void* context);

    OvkFZoom m_engine;
    OvkFGamma8to12 m_tone;
    OvkFImageDescription m_description = {};
    OvkFAreaParamBlock m_request = {};
    OvkFAreaParamBlock m_defaults = {};  // the request as Prepare set it up
    int32_t m_sourceSet = 0;
    int32_t m_started = 0;
    std::vector<uint8_t> m_header;  // the source's information rewritten to describe the output
    int32_t m_exact = 0;
    int32_t m_type = 0;
    std::vector<uint8_t> m_row;  // one source row as the source delivers it
};

// Parameters of OvkNFlt16to8::SetParameters.
struct OvkNFlt16to8Parameters {
    double gamma[3];   // red, green, blue
    uint8_t white[3];  // red, green, blue
};

class OvkNFlt16to8 : public OvkNFilter {
public:
    OvkNFlt16to8();
    ~OvkNFlt16to8() override;

    OvkBResult CopyBitmapInfo(void* destination) override;
    int GetInfoSize() override { return static_cast<int>(m_header.size()); }
    int GetImageBytes() override { return m_output.bytesPerLine * m_output.height; }
    int GetWidth() override { return m_output.width; }
    int GetHeight() override { return m_output.height; }
    int GetBytesPerLine() override { return m_output.bytesPerLine; }
    void* ReadLines(int count, int* done, void* buffer) override;
    OvkBResult Prepare() override { return PrepareWithMode(m_mode); }
    OvkBResult SetParameters(const void* block) override;  // OvkNFlt16to8Parameters
    OvkBResult GetClassName(char* buffer) override;

    // A source of 16, 48 or 64 bits (else -1); mode non-zero gives 32-bit
    // output from 48-bit input.
    OvkBResult PrepareWithMode(int32_t mode);
    bool IsDefault() const { return m_default != 0; }

private:
    OvkFGamma12to8 m_table;
    std::vector<uint8_t> m_header;
    double m_gamma[3] = {1.8, 1.8, 1.8};
    uint8_t m_white[3] = {255, 255, 255};
    int32_t m_default = 1;
    int32_t m_mode = 0;
    std::vector<uint8_t> m_work;
};

class OvkNFltTccb : public OvkNFilter {
public:
    OvkNFltTccb();
    ~OvkNFltTccb() override;

    // Stores the buffer and the rectangle (null: the buffer's own) and fills
    // a 40-byte header of 32 bits, top row first.
    void SetImageBuffer(OvkZTccb* buffer, const OvkZRect* rect);
    // -1 when open already, -2 without a buffer or with an empty rectangle,
    // -3 when no row reader can be made; 0.
    OvkBResult OpenBuffer(OvkZTccb* buffer, const OvkZRect* rect);

    int GetInfoSize() override { return 40; }
    OvkBResult CopyBitmapInfo(void* destination) override;
    int GetWidth() override { return m_rect.Width(); }
    int GetHeight() override { return m_rect.Height(); }
    int GetBytesPerLine() override { return m_rect.Width() * 4; }
    int GetImageBytes() override { return m_rect.Width() * m_rect.Height() * 4; }
    void* ReadLines(int count, int* done, void* buffer) override;
    OvkBResult RestartRead() override;
    OvkBResult SkipLines(int count) override;
    OvkBResult Prepare() override { return kOvkBOk; }
    // Closes the row reader and frees the header: -1 when not open, -4
    // without a buffer or reader.
    OvkBResult Release() override;
    OvkBResult GetClassName(char* buffer) override;

private:
    OvkZTccb* m_tccb = nullptr;  // not owned
    OvkZRect m_rect;
    std::vector<uint8_t> m_header;
    int32_t m_open = 0;
    OvkZTccbSequential* m_rows = nullptr;
};

#endif
