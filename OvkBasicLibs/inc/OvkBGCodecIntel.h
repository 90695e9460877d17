#ifndef OVKBGCODECINTEL_H
#define OVKBGCODECINTEL_H
// The JPEG decoder over the platform's Intel JPEG library (ijl11.dll, format
// code 27 of the decoder registry). The library is loaded at run time when
// it is present; without it every decoding operation answers 1012. Rows come
// as 24-bit DIB rows (blue, green, red), top row first, decoded 32 rows at a
// time into a band.
#include "OvkBGCodec.h"

#include <memory>

// The library's properties record as this decoder uses it: the fields it
// writes and reads, in the library's order with native sizes, and room for
// the rest of the library's own fields (20,032 bytes in all on 32 bits).
struct OvkBGIjlProperties {
    unsigned int useJpegProperties = 0;
    void* dibBytes = nullptr;  // the band
    int dibWidth = 0;
    int dibHeight = 0;
    int dibPadBytes = 0;
    int dibChannels = 0;
    int dibColour = 0;  // 2: blue, green, red
    int dibSubsampling = 0;
    const char* jpegFile = nullptr;
    const void* jpegBytes = nullptr;
    int jpegSizeBytes = 0;
    int jpegWidth = 0;
    int jpegHeight = 0;
    int reserved1[10] = {};
    int roiLeft = 0;  // region of interest, bottom exclusive
    int roiTop = 0;
    int roiRight = 0;
    int roiBottom = 0;
    unsigned char reserved2[19936] = {};
};

// ijlRead modes.
enum OvkBGIjlMode {
    kOvkBGIjlFileParams = 0,
    kOvkBGIjlBufferParams = 1,
    kOvkBGIjlFileRegion = 6,
    kOvkBGIjlBufferRegion = 7,
};

// The binding to ijl11.dll, one per process. Loading is tried again by
// every decoder made until it succeeds; the library then stays loaded.
class IntelJpegLibrary {
public:
    // 0 when bound; 1012 when the library is missing or lacks an entry.
    static int Load();
    static bool IsBound();
    // The entries; -2 when the library is not bound.
    static int Init(OvkBGIjlProperties* properties);
    static int Free(OvkBGIjlProperties* properties);
    static int Read(OvkBGIjlProperties* properties, int mode);
};

class OvkBGDjpgIntel : public OvkBGDecodeCommon {
public:
    // On the whole file in memory (bytes not owned, may be null) and/or a
    // path (copied, may be null).
    OvkBGDjpgIntel(const void* bytes, unsigned int size, const char* path);
    ~OvkBGDjpgIntel() override;

    // True when the library reads the picture's parameters.
    bool IsFormat() override;
    int GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                     int level) override;
    // Types 2 (2 extensions), 3 and 4 for index 0 ("jpg") and 1 ("jpeg").
    int GetAttribute(int type, void* data, int index, int image, int level) override;
    int Open() override;  // 1001 for an exception inside
    // 1004, 1005, 1002, 1013 after the last row, 1012 when the library
    // fails to decode a band.
    int ReadLine(void* destination) override;
    // 1005 when not reading (also when not open); the band is freed.
    int EndRead() override;
    int GetLine() override { return m_open && m_reading ? m_row : 0; }
    // 1004, 1005, 1002 outside the picture; reading goes on at that row,
    // decoding its band afresh.
    int SetLine(int row) override;
    bool UsesFio() override { return false; }
    bool NeedsFileImage() override { return true; }

    enum { kBandRows = 32 };

protected:
    // The library (missing: 1012, with or without a source), the source
    // (none: 1003), ijlInit (its failure 1012), then the parameters.
    int ReadHeader() override;
    int Reset() override;
    int ResetRead() override;
    int StartRows() override;  // the band and the DIB fields

private:
    void SetSource();

    std::unique_ptr<OvkBGIjlProperties> m_properties;
    std::unique_ptr<char[]> m_path;
    const void* m_bytes = nullptr;  // not owned
    unsigned int m_size = 0;
    bool m_initialised = false;
    int m_width = 0;
    int m_height = 0;
    int m_rowBytes = 0;
    std::unique_ptr<unsigned char[]> m_band;
    int m_bandTop = 0;   // picture row of the band's first row
    int m_bandRows = 0;  // rows held (0: empty)
};

#endif
