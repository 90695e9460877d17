#ifndef OVKBHJPEGXFER_H
#define OVKBHJPEGXFER_H
// The JPEG transcoder: rewrites a baseline stream from its quantised
// coefficients without any inverse transform. Segments it does not touch are
// copied; the JFIF APP0, the JFXX thumbnail and the Exif APP1 are rewritten;
// with re-encoding the entropy-coded data are coded again from the decoded
// coefficients, turned by 90, 180 or 270 degrees or scrambled by a key, with
// optimal Huffman tables. Without re-encoding it decodes: the coefficients
// (unscrambled with a key) go to an image writer.
//
// OvkBHJpegXferBase works over any byte source (it is the decoder whose
// parser and scan decoding it reuses); OvkBHJpegXfer reads a file by path,
// OvkBHJpegXferStorage a stream; OvkBHJpegAppReplace replaces or strips APP
// segments by plain copying. One object serves one thread; it is opened,
// runs one operation and is closed.
#include <memory>
#include <stdint.h>

#include "OvkBHJImageReader.h"
#include "OvkBHJImageWriter.h"
#include "OvkBHJPEGDecoder.h"
#include "OvkBHJPEGEncoder.h"
#include "OvkZString.h"

class OvkBGFioMemMap;
class OvkZJpegAppSegments;
class OvkZStorage;

// Transform kinds of OvkBHJpegXferBase::Transfer.
enum : int32_t {
    kOvkBHJXferNone = 0,
    kOvkBHJXferScramble = 1,  // MCUs in a key-derived order, blocks turned by its codes
    kOvkBHJXferRotate90 = 2,  // clockwise
    kOvkBHJXferRotate180 = 4,
    kOvkBHJXferRotate270 = 8,  // clockwise (a quarter turn anticlockwise)
};

// An image writer that takes no pixels: the transcoder needs none when it
// re-encodes.
class OvkBHJDummyWriter : public OvkBHJImageWriter {
public:
    void PutRows(int32_t x, int32_t y, int32_t w, int32_t h, const int32_t* const* rows) override
    {
        (void)x;
        (void)y;
        (void)w;
        (void)h;
        (void)rows;
    }
};

class OvkBHJpegXferBase : public OvkBHJPEGDecoder, public OvkBHJImageReader {
public:
    OvkBHJpegXferBase();
    ~OvkBHJpegXferBase() override;

    // Answers whether to go on; the base answers true.
    bool Progress(int32_t percent) override;
    // Seeks the source back to where it was opened; nothing in the base.
    virtual void Rewind() { }

    // Pixel-source side: the transcoder delivers no pixels (zeros), and its
    // header is ReadHeader's without a transform.
    int32_t GetBlock(int32_t x, int32_t y, int32_t width, int32_t height, int32_t component, int32_t* out) override;
    bool GetHeader(OvkBHJHeaderInfo* header) override;

    // Reads the markers up to the first frame header: true when it is SOF0
    // (and the turned header, when asked, could be computed for the kind);
    // another frame kind answers true only when no turned header is asked.
    // Densities start at 72 x 72 and come from the first JFIF APP0.
    bool ReadHeader(OvkBHJHeaderInfo* header, OvkBHJHeaderInfo* transformed, int32_t kind);

    // Runs the whole stream: true when the source's EOI was reached and every
    // segment was written. The output encoder (set by the derived classes
    // before calling this) is closed and deleted on every return. writer (not
    // owned) receives the picture when nothing is re-encoded; key may be
    // null; thumbnail (not owned) may be null.
    bool Transfer(OvkBHJImageWriter* writer, const char* key, bool reencode, int32_t kind,
                  const OvkBHJThumbnailBlock* thumbnail, bool replaceThumbnail);

    int32_t transformKind = kOvkBHJXferNone;

protected:
    // The output of the running Transfer (owned; null when nothing is
    // written).
    std::unique_ptr<OvkBHJPEGEncoder> m_output;
    // Called once the output is complete, before it is closed: a file output
    // that replaces its own source lets the source go here.
    virtual void BeforeOutputClose() { }
    // Copies the rest of the source byte for byte: what the marker reader
    // holds, then the rest of the raw source in 65,536-byte pieces.
    void CopyRest();
    // Makes the chunk buffer in front of m_output; false when memory is
    // refused.
    bool StartOutput();
    // Output helpers (through the chunk buffer to m_output).
    void Put(const uint8_t* data, int32_t count);
    void PutMarker(int32_t marker);
    // A marker segment: marker, length (count + 2), data; refused
    // (OvkBHJXERR 4098) beyond the 16-bit length.
    void PutSegment(int32_t marker, const uint8_t* data, int32_t count);
    void FlushOutput();
    // The chunk buffer as a byte sink (null without an output).
    OvkBHJWriteBuffer* OutputSink();
    // Closes and deletes the output; answers ok when the close succeeded too.
    bool EndOutput(bool ok);

private:
    struct Encoding;
    // One marker of the Transfer loop.
    bool HandleMarker(int32_t marker, bool* afterData);
    void HandleFrame();
    void HandleQuantTables();
    void HandleApp0(OvkBHJSegment& segment);
    void HandleApp1(OvkBHJSegment& segment);
    void CopySegment(int32_t marker);
    bool RewriteExif(const OvkBHJSegment& segment);
    void WriteFrameHeader();
    // The re-encoded picture at EOI (OvkBHJpegXferEncode.cpp).
    void WriteReencoded();
    void MapMcus(Encoding* e);
    void GatherTables(Encoding* e);
    void WriteScan(Encoding* e);
    // The turned frame record for the kind from the source's; false when the
    // picture is smaller than one MCU in a trimmed direction.
    bool ComputeOutputFrame(int32_t kind);

    std::unique_ptr<OvkBHJWriteChunk> m_chunk;
    OvkBHJCoefWriteBuffer* m_coefs = nullptr;  // the decoder's sink (owned there)
    OvkBHJDummyWriter m_dummy;
    OvkZString m_key;
    std::unique_ptr<OvkBHXferTable> m_keyTable;
    OvkBHJFrameInfo m_out;                              // the output frame record
    const OvkBHJThumbnailBlock* m_thumbnail = nullptr;  // not owned; during Transfer
    bool m_replaceThumbnail = false;
    bool m_reencode = false;
    bool m_turned = false;  // m_out is a turned header
    bool m_exifWritten = false;
    bool m_frameWritten = false;
    bool m_jfifSeen = false;
    bool m_fatal = false;  // a failure that ends the transfer (a rewrite or a write)
};

// The transcoder over a file by path, writing through OvkBHJpegWrite (beside
// the target, put in its place only when complete).
class OvkBHJpegXfer : public OvkBHJpegXferBase {
public:
    typedef bool (*ProgressFunc)(void* user, int32_t percent);

    OvkBHJpegXfer() { }
    ~OvkBHJpegXfer() override;

    // False when a file is open already or it cannot be opened.
    bool Open(const char* path);
    // False when nothing is open.
    bool Close();
    void Rewind() override;
    bool Progress(int32_t percent) override;
    // Transfer into the file at path (which may be the source's own path: the
    // source is let go before the finished file takes its place). False when
    // the output cannot be made or the transfer fails; a failed transfer
    // leaves any file at path untouched.
    bool TransferToFile(OvkBHJImageWriter* writer, const char* key, bool reencode, const char* path, int32_t kind,
                        const OvkBHJThumbnailBlock* thumbnail, bool replaceThumbnail);

    ProgressFunc progressFunc = nullptr;
    void* progressUser = nullptr;

protected:
    int32_t Read(void* destination, int32_t count) override;
    void BeforeOutputClose() override;

private:
    OvkBGFioMemMap* m_file = nullptr;  // owned
};

// The transcoder over streams (neither owned nor closed here).
class OvkBHJpegXferStorage : public OvkBHJpegXferBase {
public:
    typedef bool (*ProgressFunc)(void* user, int32_t percent);

    OvkBHJpegXferStorage() { }
    ~OvkBHJpegXferStorage() override { }

    // False for null or when a source is open; remembers its position.
    bool Open(OvkZStorage* source);
    // False when nothing is open.
    bool Close();
    // Seeks the source back to its position at Open.
    void Rewind() override;
    bool Progress(int32_t percent) override;
    // Transfer into the output stream; with reencode false when the output
    // is null or cannot be attached.
    bool Transfer(OvkBHJImageWriter* writer, const char* key, bool reencode, OvkZStorage* output, int32_t kind,
                  const OvkBHJThumbnailBlock* thumbnail, bool replaceThumbnail);

    ProgressFunc progressFunc = nullptr;
    void* progressUser = nullptr;

protected:
    int32_t Read(void* destination, int32_t count) override;
    // Attaches a new output over the stream (the transcoder as its pixel
    // source); false when it cannot be made or attached.
    bool AttachOutput(OvkZStorage* output);

private:
    OvkZStorage* m_source = nullptr;  // not owned
    int32_t m_start = 0;
    bool m_open = false;
};

// Replaces or strips APP segments of a JPEG stream by copying; the
// entropy-coded data are copied byte for byte.
class OvkBHJpegAppReplace : public OvkBHJpegXferStorage {
public:
    // Writes the source with the set's APP1 (which must hold one) in place of
    // the first APP1, or before the first segment that is not APP0: 0; the
    // set's answer for a missing APP1 (nothing written); -1, or the storage's
    // code, when a stream fails.
    int32_t ReplaceExif(OvkZStorage* source, OvkZStorage* target, const OvkZJpegAppSegments* segments);
    // Writes SOI, every segment of the set (null: none), then the source's
    // SOF0, DHT and DQT segments (APPn and COM dropped) and everything from
    // SOS on unchanged. 0, or -1 for any other segment (DRI, other frames)
    // or a stream failure.
    int32_t ReplaceAppSegments(OvkZStorage* source, OvkZStorage* target, const OvkZJpegAppSegments* segments);
    int32_t StripAppSegments(OvkZStorage* source, OvkZStorage* target)
    {
        return ReplaceAppSegments(source, target, nullptr);
    }

protected:
    // Opens the source and the output; false when either fails.
    bool Begin(OvkZStorage* source, OvkZStorage* target);
    int32_t End(int32_t result);
};

#endif
