#ifndef OVKBHJPEGDECODER_H
#define OVKBHJPEGDECODER_H
// The library's own JPEG decoder and the two readers that feed it bytes: a
// file by path (OvkBHJpegRead) or a byte stream (OvkBHJpegReadStorage).
// Baseline and progressive frames decode through coefficient sinks into an
// image writer; lossless frames decode straight into an image buffer.
//
// Calling order: construct a reader and Open it; ReadHeader into a fresh
// OvkBHJHeaderInfo; Rewind; make a writer from the header; Decode (then the
// writer's Finish), or store a row writer in lineWriter and call ReadLine
// once per row; Close or delete the reader. Public operations answer true or
// false and never let an OvkBHError out. One thread uses a decoder at a time.
#include <memory>
#include <stdint.h>

#include "OvkBHJCoefWriter.h"
#include "OvkBHJHeaderInfo.h"
#include "OvkBHJHuffman.h"
#include "OvkBHJReadBuffer.h"
#include "OvkZObject.h"
#include "OvkZString.h"

class OvkBGFioMemMap;
class OvkBHJImageWriter;
class OvkBHJLosslessHaffmanDecoder;
class OvkBHJTccbWriter;
class OvkBHJYCbCr422Decoder;
class OvkZDIB;
class OvkZStorage;
class OvkZTccb;

// Decoder states.
enum OvkBHJDecoderState : int32_t {
    kOvkBHJStateNew = 0,
    kOvkBHJStateDecoding = 1,  // or waiting for ReadLine
    kOvkBHJStateComplete = 2,
    kOvkBHJStateFailed = 4,
};

// The decoder is itself the byte source its marker reader reads from: the
// readers supply Read (raw bytes of the file or storage).
class OvkBHJPEGDecoder : public OvkBHJReadBuffer {
public:
    OvkBHJPEGDecoder();
    ~OvkBHJPEGDecoder() override;

    // Answers whether to go on (percentage 0..100); the base answers true.
    virtual bool Progress(int32_t percent);

    // Fills the record from the markers up to the first frame header (or,
    // with readTables, up to the first SOS or EOI, copying the quantisation
    // tables); true when a start-of-frame marker was found.
    bool ReadHeader(OvkBHJHeaderInfo* header, bool readTables);
    // Decodes the picture into the writer (not owned): at one eighth of the
    // size from the DC coefficients with reduced; with lineMode the rows
    // are pulled by ReadLine.
    bool Decode(OvkBHJImageWriter* writer, bool reduced, bool lineMode);
    // Line mode: the next picture row through lineWriter into the caller's
    // row; false at the end or on failure (the end of the data met before
    // the end of image included, from that read on).
    bool ReadLine(void* row);
    // Decodes a baseline picture through the fast decoder (OvkBHJYCbCr422Decoder.h:
    // the span of coefficients kept, the DIB or else the image buffer, the
    // scale 1, 2, 4 or 8, and whether three components are YCbCr whatever
    // their ids), or a lossless one straight into the image buffer. False
    // when the fast decoder refuses the frame or its target, when an MCU
    // fails, the data end early or Progress asks to stop.
    bool DecodeToTarget(int32_t span, OvkZDIB* dib, OvkZTccb* tccb, int32_t scale, bool force);
    // Reports rows done of total as a percentage (when it changed) through
    // Progress; answers whether to go on.
    bool ReportRows(int32_t done, int32_t total);
    // Copies the data of the first segment of the marker whose data begin
    // with the identifier and its terminating zero (any such segment for a
    // null identifier) into the buffer; false when an SOS or EOI comes first.
    bool FindSegment(int32_t marker, OvkZTypedBuffer<uint8_t>* out, const char* identifier);

    int32_t GetState() const { return m_state; }
    const OvkBHJFrameInfo& GetFrame() const { return m_frame; }
    const OvkBHJHuffmanTable* GetDcTables() const { return m_dcTables; }
    const OvkBHJHuffmanTable* GetAcTables() const { return m_acTables; }

    OvkBHJImageWriter* lineWriter = nullptr;  // not owned; set before the first ReadLine

    // Marker parsing (OvkBHJMarkers.cpp), each on the segment after the
    // marker just read from the marker reader. Throw OvkBHError.
    // FindStartOfImage starts a new marker reader when none is there;
    // ReadMarker answers the next marker code (OvkBHJReadBuffer::NextMarker).
    bool FindStartOfImage();
    int32_t ReadMarker();
    // Makes the table arrays (done by every decode); false when memory is refused.
    bool CreateTables();
    const OvkBHJScanInfo& GetScan() const { return m_scan; }
    void ReadFrameHeader(bool lossless);
    void ReadQuantTables();
    void ReadHuffmanTables();
    void ReadRestartInterval();
    void ReadScanHeader();
    bool ReadJfifSegment();
    bool ReadExifSegment();
    // The same parsers over a segment already loaded (a caller that also
    // copies the segment's bytes). ParseJfifSegment takes the densities of a
    // "JFIF" segment of major version 1 and answers whether it was one.
    void ParseQuantTables(OvkBHJSegment& segment);
    bool ParseJfifSegment(OvkBHJSegment& segment);

protected:
    // The decoder reads raw bytes through its readers; a decoder without one
    // has none.
    int32_t Read(void* destination, int32_t count) override;

    // For a class that runs its own marker loop over this parser and scan
    // decoding (the transcoder). StartWholePicture prepares a decode into the
    // writer (not owned): tables, the frame state at the density, a new
    // marker reader; false when memory is refused. Throws OvkBHError.
    bool StartWholePicture(OvkBHJImageWriter* writer, int32_t density);
    // The sink that keeps every coefficient of the frame just parsed.
    // Throws OvkBHJXERR 4101 when its planes cannot be had.
    OvkBHJCoefWriteBuffer* CreateWholePictureSink();
    // Decodes the scan whose SOS marker was just read into that sink.
    void DecodeScanMarker() { DecodeScan(true); }
    OvkBHJReadBuffer* MarkerReader() { return Markers(); }
    void AddProgressUnits(int32_t units) { AddProgress(units); }
    OvkBHJFrameInfo& Frame() { return m_frame; }

private:
    void AddProgress(int32_t units);
    // Replaces the marker reader; shared reads the decoder's memory in place.
    void NewMarkerReader(bool shared);
    // The marker reader, made when there is none.
    OvkBHJReadBuffer* Markers();
    // Resets the frame state for a new decode (densities, counts, interval).
    void StartFrame(int32_t density);
    // The start of every decode: progress, mode, writer (not owned), tables,
    // frame state at the density, a new marker reader; false when the tables
    // cannot be had. Throws OvkBHError.
    bool BeginDecode(OvkBHJImageWriter* writer, bool reduced, bool lineMode, int32_t density);
    // Sets the state and answers the result.
    bool Finish(int32_t state, bool result);
    // The target of DecodeToTarget and the fast decoder's other arguments.
    struct Target {
        OvkZDIB* dib = nullptr;    // not owned
        OvkZTccb* tccb = nullptr;  // not owned
        int32_t span = 8;
        int32_t scale = 1;
        bool force = false;
    };
    // Runs the fast decoder over the scan whose header was just read.
    bool DecodeFastScan(Target* target);
    // The marker loop of Decode (no target) and DecodeToTarget from the
    // current marker reader.
    bool DecodeMarkers(Target* target);
    // Reads and checks a scan header.
    void ParseScan(bool lossless);
    // Runs a scan (first: its header follows) or resumes a suspended one.
    void DecodeScan(bool first);
    // Sets up the scan: geometry, bit reader, block decoders, tables.
    void StartScan();
    // The scan loop from the saved MCU on.
    void RunScanLoop();
    // Records the frame MCU rows a DC scan reached.
    void NoteRowsReached();
    // The sink's flush at the end of the picture.
    void FlushSink();
    // A restart marker met inside MCU j: the MCU to go on after (other
    // markers are thrown on).
    int32_t RestartInsideMcu(int32_t j, const OvkBHError& e);
    bool ResumeLines();
    // Creates the sink for the frame just parsed.
    void CreateSink(bool progressive);
    // Replaces a row sink that no row left by the whole-picture sink (a
    // sequential frame whose scans are not interleaved).
    void UseWholePictureSink();

    // Progress.
    int32_t m_lastPercent = -1;
    int32_t m_progress = 0;  // 1/256 percent
    bool m_reduced = false;

    OvkBHJFrameInfo m_frame;
    bool m_jfifAccepted = false;
    bool m_exifAccepted = false;

    OvkBHJHuffmanTable* m_dcTables = nullptr;  // owned arrays of four
    OvkBHJHuffmanTable* m_acTables = nullptr;

    OvkBHJReadBuffer* m_markers = nullptr;   // owned
    OvkBHJCoefWriterBase* m_sink = nullptr;  // owned
    OvkBHJImageWriter* m_writer = nullptr;   // not owned; the writer of the running decode

    // Line mode.
    bool m_lineMode = false;
    bool m_lineStarted = false;
    int32_t m_linesDelivered = 0;
    bool m_suspended = false;

    // The scan.
    OvkBHJScanInfo m_scan;
    OvkBHJScanGeometry m_geometry;
    OvkBHJHuffmanDecoder m_components[kOvkBHJMaxComponents];
    OvkBHJReadBitBuffer* m_bits = nullptr;  // owned
    OvkBHJRestartState m_restart;
    int32_t m_progressStep = 0;
    int32_t m_scanMcu = 0;      // next MCU of the scan loop
    int32_t m_sinkRow = 0;      // MCU row a row sink is filling
    bool m_rowHasData = false;  // an MCU of that row was decoded
    int32_t m_scansDecoded = 0;
    uint32_t m_componentsSeen = 0;  // components named by a decoded scan
    int32_t m_rowsReached = 0;      // frame MCU rows that DC scans reached
    bool m_rowsFlushed = false;     // a row sink has written rows
    int16_t* m_mcuArea = nullptr;   // owned: the blocks of one MCU
    int16_t* m_blockPointers[kOvkBHJMaxBlocksPerMcu] = {};

    int32_t m_state = kOvkBHJStateNew;
    int32_t m_frameKind = -1;  // 0xC0 or 0xC3 as DecodeToTarget met it
    bool m_frameSeen = false;
    OvkBHJLosslessHaffmanDecoder* m_lossless = nullptr;  // owned
    std::unique_ptr<OvkBHJYCbCr422Decoder> m_fast;
};

// The decoder over a file named by a path, read through the codec library's
// file source (mapped while its switch is on).
class OvkBHJpegRead : public OvkBHJPEGDecoder {
public:
    typedef bool (*ProgressFunc)(void* user, int32_t percent);

    OvkBHJpegRead() { }
    // Closes an attached file.
    ~OvkBHJpegRead() override;

    // False when a file is attached already or the open fails (the failed
    // file object stays attached until Close).
    bool Open(const char* path);
    // False when nothing is attached; else closes and deletes the file object.
    bool Close();
    // Seeks the file to its start.
    void Rewind();
    bool Progress(int32_t percent) override;
    void SetProgress(ProgressFunc func, void* user)
    {
        progressFunc = func;
        m_user = user;
    }
    const char* GetPath() const { return m_path; }

    ProgressFunc progressFunc = nullptr;

protected:
    int32_t Read(void* destination, int32_t count) override;

private:
    int32_t m_percent = -1;
    OvkZString m_path;
    OvkBGFioMemMap* m_file = nullptr;  // owned
    void* m_user = nullptr;
};

// The decoder over a byte stream (not owned). When the rest of the stream
// lies in memory, the decoder's buffer is that memory (it must stay valid
// and unchanged while decoding).
class OvkBHJpegReadStorage : public OvkBHJPEGDecoder {
public:
    typedef bool (*ProgressFunc)(void* user, int32_t percent);

    OvkBHJpegReadStorage() { }
    ~OvkBHJpegReadStorage() override { }

    // False when null or open already. Remembers the stream's position.
    bool Open(OvkZStorage* storage);
    // False when not open; the stream is not touched.
    bool Close();
    // Seeks the stream back to the position it had at Open.
    void Rewind();
    // The whole rest of the stream as a simple buffer, or null.
    OvkBHJReadBuffer* Clone() override;
    bool Progress(int32_t percent) override;
    void SetProgress(ProgressFunc func, void* user)
    {
        m_func = func;
        m_user = user;
    }
    bool IsMemoryMode() const { return IsShared(); }

protected:
    int32_t Read(void* destination, int32_t count) override;

private:
    int32_t m_percent = -1;
    OvkZStorage* m_storage = nullptr;  // not owned
    ProgressFunc m_func = nullptr;
    void* m_user = nullptr;
    bool m_open = false;
    int32_t m_start = -1;
};

#endif
