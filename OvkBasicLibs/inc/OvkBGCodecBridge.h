#ifndef OVKBGCODECBRIDGE_H
#define OVKBGCODECBRIDGE_H
// The file layer's reader and writers in front of the codec library.
//
// OvkBGIOR_G3NoExifDLL reads through the decoder registry (format code 0:
// chosen by extension, then content); OvkBGIOW_G3NoExifDLL writes through
// the encoder registry by a row of its format table; OvkBGIOW_G3_JPGNoExifDLL
// writes JPEG through the codec library's libjpeg encoder. Codec results
// (1001 and up) never pass through: failures become -1, an index or order
// out of range -3.
#include "OvkBGFio.h"
#include "OvkBGIO.h"

#include <memory>

class OvkBGDecodeNoExifDLL;
class OvkBGEncodeNoExifDLL;
class OvkBGEjpgv6;

class OvkBGIOR_G3NoExifDLL : public OvkBGIOR {
public:
    OvkBGIOR_G3NoExifDLL();
    ~OvkBGIOR_G3NoExifDLL() override;

    // The decoder format code (0: chosen by extension, then content).
    void SetFormatCode(int code) { m_code = code; }
    int GetFormatCode() const { return m_code; }

    int GetVersion() override { return 1025; }
    OvkBResult GetName(char* buffer) override;  // "TIFF[*.tif]" whatever the format
    OvkBResult Open(const OvkBMPathName* path, const void* block, int size) override;
    OvkBResult Close() override;
    int GetImageCount() override;
    OvkBResult LoadImage(int page) override;  // -3 outside the pages
    bool IsImageLoaded() override { return m_loaded; }
    OvkBResult UnloadImage() override;
    int GetSizeCount() override;
    OvkBResult SetOutputSize(int width, int height) override;  // -1 when no sub-image has it
    OvkBResult GetImageDimensions(int* width, int* height, int selector) override;
    int GetBitmapInfoSize() override;
    OvkBResult CopyBitmapInfo(void* destination) override;
    int GetImageBytes() override;
    int GetHeight() override;
    int GetWidth() override;
    int GetBytesPerLine() override;
    OvkBResult SetRowOrder(int order) override;  // only 1
    int GetRowOrder() override { return 1; }
    OvkBResult GetImagePosition(int* x, int* y) override;
    int GetInfoTextCount() override { return 1; }
    OvkBResult GetInfoText(int index, OvkBGAttrValue* value) override;
    OvkBResult GetAttribute(uint32_t key, OvkBGAttrValue* value) override;
    OvkBResult BeginDecode() override;
    OvkBResult EndDecode() override;
    OvkBResult StartRead() override;
    void* ReadLines(int count, int* done, void* destination) override;
    bool UsesStream() override { return false; }

    // The extension and filter text of a decoder format code (the first row
    // for codes the bridge does not list).
    static const char* ExtensionOf(int code);
    static const char* FilterTextOf(int code);

private:
    int Info(int* width, int* height, int* rowBytes, int* bitCount);

    std::unique_ptr<OvkBGDecodeNoExifDLL> m_front;
    int m_code = 0;
    int m_page = -1;
    int m_level = -1;
    int m_width = 0;
    int m_height = 0;
    int m_rowBytes = 0;
    std::unique_ptr<unsigned char[]> m_scratch;
    std::unique_ptr<OvkBReadBGFio> m_adapter;  // over the device stream
};

// What both codec writers share: the row, quality, flags, the geometry
// reported after BeginWrite, the attribute rules and the row loop.
class OvkBGIOW_G3Common : public OvkBGIOW {
public:
    int GetVersion() override { return 769; }
    OvkBResult GetName(char* buffer) override;
    int GetInfoTextCount() override { return 1; }
    OvkBResult GetInfoText(int index, OvkBGAttrValue* value) override;
    OvkBResult GetAttribute(uint32_t key, OvkBGAttrValue* value) override;
    OvkBResult SetAttribute(uint32_t key, const OvkBGAttrValue* value) override;
    OvkBResult SetAttributeByIndex(int kind, const OvkBGAttrValue* value) override;
    OvkBResult SetImageCount(int count) override { return count == 1 ? kOvkBOk : kOvkBFailed; }
    OvkBResult BeginImage(int index) override { return index == 0 ? kOvkBOk : kOvkBFailed; }
    bool IsImageOpen(int* value) override;
    OvkBResult EndImage() override { return kOvkBOk; }
    OvkBResult WriteLines(int count, int* written, const void* rows) override;
    int GetHeight() override { return m_height; }
    int GetWidth() override { return m_width; }
    int GetBytesPerLine() override { return m_rowBytes; }

    // The format row (set by the access that makes the writer).
    void SetRow(int row) { m_row = row; }
    int GetRow() const { return m_row; }
    int GetQuality() const { return m_quality; }
    bool GetJpegFlag() const { return m_jpegFlag != 0; }
    bool GetOtherFlag() const { return m_otherFlag != 0; }

    // One row of a writer's format table.
    struct Format {
        const char* extension;
        const char* filterText;
        uint32_t pixelFormats;
        int encoderCode;
    };

protected:
    OvkBGIOW_G3Common(const Format* formats, int count, bool jpegFlagOnEveryRow);
    const Format* CurrentFormat() const;
    virtual int WriteRow(const void* row) = 0;  // the encoder's WriteLine

    const Format* m_formats;  // not owned: a table
    int m_formatCount;
    bool m_jpegFlagOnEveryRow;
    int m_row = -1;
    short m_quality = 75;
    unsigned char m_jpegFlag = 0;
    unsigned char m_otherFlag = 0;
    int m_width = 0;
    int m_height = 0;
    int m_rowBytes = 0;
};

// Writes JPEG, TIFF, PNG, Q0, raw RGB and PSD through the encoder registry
// (rows 0 to 6 of its table).
class OvkBGIOW_G3NoExifDLL : public OvkBGIOW_G3Common {
public:
    OvkBGIOW_G3NoExifDLL();
    ~OvkBGIOW_G3NoExifDLL() override;

    OvkBResult Open(const OvkBMPathName* path, const void* block, int size) override;
    OvkBResult OpenStream(OvkBMWrite* stream) override;
    OvkBResult SetBitmapInfo(const void* info, int length) override;
    OvkBResult BeginWrite() override;
    OvkBResult EndWrite() override;
    OvkBResult Close() override;

private:
    OvkBResult OpenFront(const OvkBMPathName* path);
    int WriteRow(const void* row) override;

    std::unique_ptr<OvkBGEncodeNoExifDLL> m_front;
    std::unique_ptr<OvkBWriteBGFio> m_adapter;
};

// The codec file interface over a device write stream that the JPEG writer
// writes through when it is given a stream.
class OvkBGIOW_G3_JPGNoExifDLL_FIO : public OvkBWriteBGFio {
public:
    explicit OvkBGIOW_G3_JPGNoExifDLL_FIO(OvkBMWrite* stream) : OvkBWriteBGFio(stream) { }
};

// Writes JPEG through OvkBGEjpgv6 for "jpg", "jpeg", "jfif" and "jpe"
// (rows 0 to 3).
class OvkBGIOW_G3_JPGNoExifDLL : public OvkBGIOW_G3Common {
public:
    OvkBGIOW_G3_JPGNoExifDLL();
    ~OvkBGIOW_G3_JPGNoExifDLL() override;

    OvkBResult Open(const OvkBMPathName* path, const void* block, int size) override;
    OvkBResult OpenStream(OvkBMWrite* stream) override;
    OvkBResult SetBitmapInfo(const void* info, int length) override;
    // The JPEG flag as the progressive option, the quality kept in 1..100.
    OvkBResult BeginWrite() override;
    OvkBResult EndWrite() override;
    // Closes the encoder and the file; -1 when either failed (the file then
    // does not replace its target).
    OvkBResult Close() override;

private:
    OvkBResult StartEncoder();
    void Drop();
    int WriteRow(const void* row) override;

    std::unique_ptr<OvkBGEjpgv6> m_encoder;
    std::unique_ptr<OvkBGFio> m_file;
    std::unique_ptr<OvkBGIOW_G3_JPGNoExifDLL_FIO> m_adapter;
    bool m_finished = false;  // EndWrite completed the picture
};

#endif
