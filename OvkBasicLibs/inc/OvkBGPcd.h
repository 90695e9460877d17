#ifndef OVKBGPCD_H
#define OVKBGPCD_H
// The native Photo CD reader: image packs through PcdLib32.dll (the reader's
// own binding of PhotoCdLibrary, OvkBGCodecPcd.h). It offers every
// resolution of the pack, fetches 24-bit rows in bands of up to 512 rows,
// turns the picture as the pack's rotation says, and passes progress and
// cancellation between the reader interface and the library. Without the
// library every Open answers -1.
#include "OvkBGIO.h"

#include <memory>

class PhotoCdLibrary;

// The resolution number GetImageDimensions(-1) looks for (5 at load).
void OvkBGSetPhotoCdDefaultResolution(int number);
int OvkBGGetPhotoCdDefaultResolution();

class OvkBGIOR_PCD : public OvkBGIOR {
public:
    OvkBGIOR_PCD();
    ~OvkBGIOR_PCD() override;

    int GetVersion() override { return 769; }
    OvkBResult GetName(char* buffer) override;  // "OvkBRPCD.dll"
    OvkBResult Open(const OvkBMPathName* path, const void* block, int size) override;
    OvkBResult Close() override;
    OvkBResult LoadImage(int index) override;
    OvkBResult UnloadImage() override;
    int GetSizeCount() override { return m_sizeCount; }
    // -3 largest, -2 smallest, -1 the default resolution when present (else
    // the largest), 0.. an entry; sides swap when rotation bit 2 is set.
    OvkBResult GetImageDimensions(int* width, int* height, int selector) override;
    // A listed size in either orientation; -3 when none.
    OvkBResult SetOutputSize(int width, int height) override;
    int GetBitmapInfoSize() override { return 40; }
    void* GetBitmapInfo() override;
    OvkBResult CopyBitmapInfo(void* destination) override;
    OvkBResult BeginDecode() override;
    OvkBResult EndDecode() override;
    OvkBResult StartRead() override;
    void* ReadLines(int count, int* done, void* destination) override;
    int GetHeight() override;
    int GetWidth() override;
    int GetBytesPerLine() override;
    int GetInfoTextCount() override { return 3; }
    OvkBResult GetInfoText(int index, OvkBGAttrValue* value) override;
    OvkBResult GetAttribute(uint32_t key, OvkBGAttrValue* value) override;
    OvkBResult SetAttribute(uint32_t key, const OvkBGAttrValue* value) override;

    enum { kBandRows = 512 };

private:
    static int OnProgress(int done, int total, void* self);
    static int OnAbort(void* self);
    void FreeImage();
    bool Rotated() const { return (m_rotation & 4) != 0; }

    std::unique_ptr<PhotoCdLibrary> m_library;
    int m_sizes[7] = {};  // resolution numbers present, ascending
    int m_sizeCount = 0;
    int m_sizeIndex = 0;
    int m_rotation = 0;
    BITMAPINFOHEADER m_header = {};
    bool m_hasHeader = false;
    std::unique_ptr<unsigned char[]> m_info;  // the pack's information block
    std::unique_ptr<unsigned char[]> m_band;  // row bytes × 513 of the largest size
    size_t m_bandBytes = 0;
    int m_bandRows = 0;  // rows in the band
    int m_bandNext = 0;  // next band row to deliver
    int m_delivered = 0;
    bool m_cancel = false;
    std::unique_ptr<unsigned char[]> m_rows;  // rows asked for without a destination
    size_t m_rowsBytes = 0;
};

#endif
