#ifndef OVKBHJPEGENCODER_H
#define OVKBHJPEGENCODER_H
// The library's own JPEG encoder and its two output ends: a file by path and
// a storage stream. The encoder computes every quantised block of the
// picture first (OvkBHJCoefReadBuffer) and then writes a JFIF, Exif or bare
// stream, sequential or progressive, with the standard or optimal Huffman
// tables and optional restart markers.
//
// Use: construct an output end over a pixel source, Open, one EncodeWithApp
// or Encode, Close. An object belongs to one thread; sources, sets, Exif
// objects and storages stay the caller's.
#include <memory>
#include <stdint.h>

#include "OvkBGFio.h"
#include "OvkBHJCoefReader.h"
#include "OvkBHJHuffmanEncoder.h"
#include "OvkBHJWriteBuffer.h"
#include "OvkZString.h"

class OvkBHJImageReader;
class OvkBHJImageWriter;
class OvkZJpegAppSegments;
class OvkZStorage;
class OvkZTiffExif;

// A JFXX thumbnail: a complete JPEG stream of at most 64,000 bytes.
struct OvkBHJThumbnailBlock {
    const uint8_t* data = nullptr;  // not owned
    int32_t length = 0;
};

// Results in OvkBHJPEGEncoder::errorCode after a false answer. Besides
// these, a failed storage write leaves the storage's own code, and a pixel
// source that cannot deliver a block its own (negative) code.
enum : int32_t {
    kOvkBHJEncFailed = -1,               // a fault met while the stream was written
    kOvkBHJEncThumbnailTooLong = -1000,  // JFXX block longer than 64,000 bytes
    kOvkBHJEncBadQuantRequest = -1001,
    kOvkBHJEncNoStore = -1002,         // the coefficients could not be computed
    kOvkBHJEncSegmentTooLong = -1003,  // an APP segment would pass the 16-bit length
    kOvkBHJEncBadArguments = -1004,    // sampling kind, scan mode, Exif layout without a set, no source
};

// Scan modes of EncodeWithApp.
enum : int32_t {
    kOvkBHJScanSequential = 1,
    kOvkBHJScanSpectral = 2,
    kOvkBHJScanSuccessive = 4,
};

// Sampling kinds of EncodeWithApp (OvkBHJPEGEncoder::samplingKind).
enum : int32_t {
    kOvkBHJSamplingSource = -1,  // as the source gives them, JFIF
    kOvkBHJSampling420 = 0,
    kOvkBHJSampling422 = 1,
    kOvkBHJSampling444 = 2,
    kOvkBHJSamplingExif422 = 4,
    kOvkBHJSamplingBare422 = 8,
    kOvkBHJSamplingExif420 = 16,
    kOvkBHJSamplingExif444 = 32,
};

class OvkBHJPEGEncoder : public OvkBHJWriteBuffer {
public:
    enum { kMaxThumbnail = 64000 };

    explicit OvkBHJPEGEncoder(OvkBHJImageReader* source);  // not owned; may be null
    ~OvkBHJPEGEncoder() override;
    OvkBHJPEGEncoder(const OvkBHJPEGEncoder&) = delete;
    OvkBHJPEGEncoder& operator=(const OvkBHJPEGEncoder&) = delete;

    // One byte through PutBytes. The encoder alone has no output: its
    // PutBytes fails (OvkBHJXPROBLEM 8198 with errorCode -1); the output
    // ends replace it.
    void PutByte(int value) override;
    void PutBytes(const uint8_t* data, int32_t count) override;
    virtual bool Reserved() { return false; }
    virtual bool Close() { return false; }
    virtual void Progress(int32_t percent) { (void)percent; }
    // Around each writing of a file: before its first byte, and after a
    // failure (the output end takes back what it can).
    virtual void BeginOutput() { }
    virtual void AbandonOutput() { }

    // Encodes the source's picture. restartRows is the restart interval in
    // MCU rows; average chooses how divided chroma is reduced (mean, or every
    // second sample); standardTables the Annex K tables for sequential
    // scans (progressive scans always get optimal tables, which alone define
    // every end-of-band run symbol). True on success; false with errorCode.
    bool EncodeWithApp(const OvkBHJQuantTables& request, int32_t scanMode, bool encodeNow, int32_t restartRows,
                       int32_t sampling, const OvkZJpegAppSegments* segments, const OvkBHJThumbnailBlock* thumbnail,
                       bool average, bool standardTables);
    // EncodeWithApp with the Exif object (null: none) serialised into APP1
    // of a temporary set.
    bool Encode(const OvkBHJQuantTables& request, int32_t scanMode, bool encodeNow, int32_t restartRows,
                int32_t sampling, OvkZTiffExif* exif, const OvkBHJThumbnailBlock* thumbnail, bool average,
                bool standardTables);
    // Writes the coefficients of an encodeNow-false encoding; false when
    // there are none.
    bool WritePrepared();
    // Decodes the coefficients of an encodeNow-false encoding back into
    // pixels through the image writer (not owned), MCU by MCU with the
    // encoder's scaled tables; false when there are none or the writer
    // cannot take them.
    bool DecodePrepared(OvkBHJImageWriter* writer);
    // Scales or copies the request's tables into the coding record; false
    // when the request cannot be used.
    bool SetQuantTables(const OvkBHJQuantTables& request);
    // Writes an Exif-layout stream whose coded part was made before its APP
    // segments were known: the SOI, the set's segments (only when it holds an
    // APP1, as EncodeWithApp writes them), then rest, the bytes that follow
    // the SOI in an Exif-layout encoding of the same picture with an empty
    // set. The stream equals the one EncodeWithApp writes with the set, and
    // reaches the output end in the same 64 KB pieces. False with errorCode:
    // -1004 for a null set or a rest that is not one, -1003 for a segment
    // too long, else as EncodeWithApp's writing.
    bool WriteWithCodedRest(const OvkZJpegAppSegments* segments, const uint8_t* rest, int32_t length);

    // Threads that compute the blocks of a single scan written now ahead of
    // the coder (the file's bytes are the same): -1, the default, chooses by
    // the picture's size and the processors; 0 none; at most 8. Sources
    // without a partner (OvkBHJImageReader::NewPartner) always get none.
    void SetWorkers(int32_t count) { m_workers = count < -1 ? -1 : (count > 8 ? 8 : count); }
    // The threads the last streamed encoding had.
    int32_t LastWorkers() const { return m_lastWorkers; }

    const OvkBHJCodingInfo& Coding() const { return m_coding; }
    // Marks a stream that a caller wrote through PutBytes itself (the
    // transcoder) as complete, so that a file output keeps it at Close.
    void MarkWritten() { m_lastWritten = true; }

    int32_t samplingKind = -1;
    int16_t errorCode = 0;  // kept until another failure overwrites it

protected:
    OvkBHJWriteSimpleBuffer m_buffer;
    bool m_lastWritten = false;  // the last encoding wrote a complete stream

private:
    bool WriteFile();
    void WriteSegments();
    void WriteSegment(int32_t marker, const uint8_t* data, int32_t length);
    void WriteAppSegments(int32_t first);
    void WriteQuantTables(bool combined);
    void WriteFrameHeader();
    void WriteHuffmanTables(int32_t scan, bool all);
    void WriteScanHeader(const OvkBHJScanScript& s);
    void WriteScan(int32_t scan);
    void GatherTables(int32_t scan);
    bool ScanCodesSymbols(const OvkBHJScanScript& s) const;
    void ReportProgress(uint32_t add);
    int32_t ScanComponents(const OvkBHJScanScript& s, int32_t* list) const;
    bool ApplySampling();
    bool ChooseScript(int32_t scanMode);
    bool SetGeometry(int32_t restartRows);
    bool CheckSegments() const;
    int32_t StreamWorkers() const;

    OvkBHJCodingInfo m_coding;
    OvkBHJImageReader* m_source;  // not owned
    int32_t m_lastPercent = 0;
    uint32_t m_progress = 0;  // percent in 8.24 fixed point
    std::unique_ptr<OvkBHJCoefReadBuffer> m_store;
    std::unique_ptr<OvkBHJWriteChunk> m_chunk;          // between the write buffer and PutBytes while writing
    const OvkZJpegAppSegments* m_segments = nullptr;    // not owned
    const OvkBHJThumbnailBlock* m_thumbnail = nullptr;  // not owned; during one encoding
    bool m_sixteenBitTables = false;
    bool m_standardTables = false;
    int32_t m_exifLayout = 0;
    int32_t m_scanStep = 0;  // progress per MCU of the current pass, 8.24
    OvkBHJHuffmanCodes m_codes[kOvkBHJMaxTables];
    int32_t m_workers = -1;
    int32_t m_lastWorkers = 0;
};

// The output end over a file by path: written beside the target and put in
// its place by Close only when the last encoding succeeded, so a failed
// encoding or write never leaves a half-written file where a good one was.
class OvkBHJpegWrite : public OvkBHJPEGEncoder {
public:
    explicit OvkBHJpegWrite(OvkBHJImageReader* source) : OvkBHJPEGEncoder(source) { }
    ~OvkBHJpegWrite() override;
    // Creates the file; false when one is open already or it cannot be made.
    bool Open(const char* path);
    // Closes the file: it takes the target's place when the last encoding
    // succeeded, else it is deleted. False when none was open or the file
    // could not be put in place.
    bool Close() override;
    void PutBytes(const uint8_t* data, int32_t count) override;

private:
    std::unique_ptr<OvkBGFio> m_file;
    OvkZString m_path;
    bool m_failed = false;  // a write fell short since Open
};

// The output end over a storage (not owned, never closed here).
class OvkBHJpegWriteStorage : public OvkBHJPEGEncoder {
public:
    explicit OvkBHJpegWriteStorage(OvkBHJImageReader* source) : OvkBHJPEGEncoder(source) { }
    // False for null or when a storage is attached already.
    bool Open(OvkZStorage* storage);
    // False when none is attached.
    bool Close() override;
    // A failed storage write stores the storage's code in errorCode and
    // throws OvkBHJXPROBLEM 8198.
    void PutBytes(const uint8_t* data, int32_t count) override;
    void BeginOutput() override;
    void AbandonOutput() override;

private:
    OvkZStorage* m_storage = nullptr;  // not owned
    int m_start = -1;                  // the storage's position when the file began
    bool m_appending = false;          // the file began at the storage's end
};

#endif
