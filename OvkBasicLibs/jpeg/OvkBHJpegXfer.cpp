// The JPEG transcoder: the marker loop, the rewritten APP0 and APP1
// segments, the header pre-read and the two byte sources.
//
// Stages, and the buffers between them:
//   source bytes -> the decoder's marker reader (8,192 bytes) -> per marker:
//   copied segments, rewritten segments, parsed tables -> scans decoded into
//   the whole-picture sink (every quantised block kept) -> at EOI either the
//   image writer (decode) or OvkBHJpegXferEncode.cpp (turned blocks, optimal
//   tables, one sequential scan) -> the bit writer's 1,024-byte buffer ->
//   the 64 KB chunk -> the output encoder's PutBytes -> file or stream.
#include "OvkBHJpegXfer.h"

#include <new>
#include <string.h>

#include "OvkBGFio.h"
#include "OvkZStorage.h"
#include "OvkZTiffExif.h"
#include "OvkZJpegAppSegments.h"
#include "OvkZObject.h"

namespace {
namespace ovkbh_jpeg_xfer {

// Errors that end a transfer: out of data, no marker, cancelled, a refused
// write.
bool IsFatal(const OvkBHError& e)
{
    return (e.kind == kOvkBHKindProblem &&
            (e.code == kOvkBHProbEndOfData || e.code == kOvkBHProbNoMarker || e.code == kOvkBHProbWriteRefused)) ||
           (e.kind == kOvkBHKindError && e.code == kOvkBHErrCancelled);
}

bool StartsWith(const OvkBHJSegment& segment, const char* id, int32_t n)
{
    // The length is tested first, so memcmp never reads past a short segment. The count is passed
    // explicitly because the identifiers contain a zero byte, at which a string comparison would
    // stop.
    return segment.Length() >= n && memcmp(segment.Data(), id, static_cast<size_t>(n)) == 0;
}

// A frame kind the transcoder does not decode: SOF1-SOF15 but DHT, JPG and
// DAC.
bool IsOtherFrame(int32_t marker)
{
    return marker >= kOvkBHJSOF1 && marker <= kOvkBHJSOF15 && marker != kOvkBHJDHT && marker != 0xC8 && marker != 0xCC;
}

}  // namespace ovkbh_jpeg_xfer
}  // namespace

// ---------------------------------------------------------------- base

OvkBHJpegXferBase::OvkBHJpegXferBase() { }

OvkBHJpegXferBase::~OvkBHJpegXferBase() { }

bool OvkBHJpegXferBase::Progress(int32_t percent)
{
    (void)percent;
    return true;
}

int32_t OvkBHJpegXferBase::GetBlock(int32_t x, int32_t y, int32_t width, int32_t height, int32_t component,
                                    int32_t* out)
{
    (void)x;
    (void)y;
    (void)component;
    // The transcoder has no pixels to give, so the block is filled with zeros. The sides are
    // widened to size_t before they are multiplied, which keeps the product from overflowing 32
    // bits.
    if (out != nullptr && width > 0 && height > 0)
        memset(out, 0, static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(int32_t));
    return 0;
}

bool OvkBHJpegXferBase::GetHeader(OvkBHJHeaderInfo* header)
{
    return header != nullptr && ReadHeader(header, nullptr, kOvkBHJXferNone);
}

bool OvkBHJpegXferBase::ReadHeader(OvkBHJHeaderInfo* header, OvkBHJHeaderInfo* transformed, int32_t kind)
{
    try {
        // The dummy writer takes the place of a picture target, as only markers are parsed here.
        // The pass consumes source bytes, so whoever wants to read the picture afterwards has to
        // call Rewind first, as Transfer does.
        if (!StartWholePicture(&m_dummy, 72) || !FindStartOfImage())
            return false;
        bool jfif = false;
        for (;;) {
            const int32_t marker = MarkerReader()->NextMarker();
            if (marker == kOvkBHJSOF0) {
                ReadFrameHeader(false);
                Frame().frameMarker = marker;
                if (header != nullptr)
                    *header = Frame();
                if (transformed == nullptr)
                    return true;
                // The output size is worked out from the frame just parsed and stays in m_out,
                // which RewriteExif reads later. A picture smaller than one MCU in a trimmed
                // direction has no turned form and fails here.
                if (!ComputeOutputFrame(kind))
                    return false;
                *transformed = m_out;
                return true;
            }
            if (ovkbh_jpeg_xfer::IsOtherFrame(marker)) {
                Frame().frameMarker = marker;
                if (header != nullptr)
                    header->frameMarker = marker;
                // A frame kind that cannot be decoded still counts as a header for a caller who
                // wants only that: the marker is stored and the answer is true, with the other
                // fields left as they were. A caller who asks for the turned frame gets false.
                return transformed == nullptr;
            }
            // Reaching a scan or the end of the image before any frame header means there is no
            // frame to report.
            if (marker == kOvkBHJEOI || marker == kOvkBHJSOS)
                return false;
            if (OvkBHJIsStandaloneMarker(marker))
                continue;
            // Only the first APP0 that parses as JFIF is used, so later ones do not change its
            // values. Other segments, tables included, are skipped unread, because the header does
            // not depend on them.
            if (marker == kOvkBHJAPP0 && !jfif) {
                OvkBHJSegment segment(MarkerReader());
                jfif = ParseJfifSegment(segment);
                continue;
            }
            if (!OvkBHJSkipSegment(MarkerReader()))
                return false;
        }
    } catch (const OvkBHError&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool OvkBHJpegXferBase::ComputeOutputFrame(int32_t kind)
{
    const OvkBHJFrameInfo& f = Frame();
    m_out = f;
    // The output is written without restart markers whatever the source had, so its interval is 0.
    m_out.restartInterval = 0;
    const int32_t stepH = 8 * f.maxH;
    const int32_t stepV = 8 * f.maxV;
    const bool quarter = kind == kOvkBHJXferRotate90 || kind == kOvkBHJXferRotate270;
    // Turning a block by a quarter swaps its axes, so each component's sampling factors change
    // places too. A 4:2:2 source with factors 2 x 1 becomes 1 x 2, and its MCU of 16 x 8 pixels
    // becomes one of 8 x 16.
    if (quarter) {
        for (int32_t c = 0; c < f.componentCount; ++c) {
            m_out.h[c] = f.v[c];
            m_out.v[c] = f.h[c];
            m_out.components[c].hUpsample = f.components[c].vUpsample;
            m_out.components[c].vUpsample = f.components[c].hUpsample;
        }
        m_out.maxH = f.maxV;
        m_out.maxV = f.maxH;
    }
    // A dimension is trimmed to whole MCUs where the turn would bring the
    // source's partial MCUs to the left or top edge.
    switch (kind) {
    // Take 1000 x 750 with MCUs of 16 x 16. Turning by 90 brings the bottom edge to the left, so
    // 750 is cut to 46 x 16 = 736 and the result is 736 x 1000. A half turn cuts both sides to 992
    // x 736. Turning by 270 brings the right edge to the top and gives 750 x 992.
    case kOvkBHJXferRotate90:
        m_out.width = f.height / stepV * stepV;
        m_out.height = f.width;
        break;
    case kOvkBHJXferRotate180:
        m_out.width = f.width / stepH * stepH;
        m_out.height = f.height / stepV * stepV;
        break;
    case kOvkBHJXferRotate270:
        m_out.width = f.height;
        m_out.height = f.width / stepH * stepH;
        break;
    default:
        break;
    }
    if (m_out.width < 1 || m_out.height < 1)
        return false;
    // Rounded up, because partial MCUs are still allowed at the right and bottom edges: a height
    // of 1000 with 16-pixel MCUs needs 63 rows.
    m_out.mcusPerRow = (m_out.width + 8 * m_out.maxH - 1) / (8 * m_out.maxH);
    m_out.mcuRows = (m_out.height + 8 * m_out.maxV - 1) / (8 * m_out.maxV);
    return true;
}

// ---------------------------------------------------------------- output

void OvkBHJpegXferBase::Put(const uint8_t* data, int32_t count)
{
    // Without an output there is no chunk and the bytes are dropped. This lets the same marker
    // code serve a plain decode, which writes nothing.
    if (m_chunk)
        m_chunk->PutBytes(data, count);
}

void OvkBHJpegXferBase::PutMarker(int32_t marker)
{
    const uint8_t bytes[2] = {0xFF, static_cast<uint8_t>(marker)};
    Put(bytes, 2);
}

void OvkBHJpegXferBase::PutSegment(int32_t marker, const uint8_t* data, int32_t count)
{
    if (count < 0 || count > kOvkJpegSegmentMaxPayload) {
        // The error code thrown here is not among those IsFatal knows, so the flag is what ends
        // the transfer. Without it the loop would go on to the next marker and the output would
        // lack a segment.
        m_fatal = true;
        OvkBHThrow(OvkBHJXERR(kOvkBHErrShortSegment));
    }
    // The length field is big-endian and counts its own two bytes but not the marker: 14 bytes of
    // data give 00 10.
    const uint8_t head[4] = {0xFF, static_cast<uint8_t>(marker), static_cast<uint8_t>((count + 2) >> 8),
                             static_cast<uint8_t>(count + 2)};
    Put(head, 4);
    Put(data, count);
}

bool OvkBHJpegXferBase::StartOutput()
{
    m_chunk.reset();
    // A decode has no output, and that counts as success. Only a failed allocation of the chunk
    // gives false.
    if (!m_output)
        return true;
    m_chunk.reset(new (std::nothrow) OvkBHJWriteChunk(m_output.get()));
    return m_chunk != nullptr;
}

OvkBHJWriteBuffer* OvkBHJpegXferBase::OutputSink()
{
    return m_chunk.get();
}

void OvkBHJpegXferBase::FlushOutput()
{
    if (m_chunk)
        m_chunk->Flush();
}

bool OvkBHJpegXferBase::EndOutput(bool ok)
{
    if (m_output) {
        // The order matters. The chunk is flushed first, the output is marked as written only if
        // that worked, and the source is let go before the output closes. After a failure the
        // output is neither flushed nor marked, but it is still closed and released, so the next
        // transfer starts without it.
        if (ok) {
            try {
                FlushOutput();
            } catch (const OvkBHError&) {
                ok = false;
            }
        }
        if (ok) {
            m_output->MarkWritten();
            BeforeOutputClose();
        }
        if (!m_output->Close())
            ok = false;
        m_output.reset();
    }
    m_chunk.reset();
    return ok;
}

void OvkBHJpegXferBase::CopyRest()
{
    OvkBHJReadBuffer* markers = MarkerReader();
    // The marker reader has already taken these bytes from the source, so Read would not give them
    // again. They have to be written first, or the copy would have a gap.
    const int32_t held = markers->Available();
    if (held > 0) {
        Put(markers->Position(), held);
        markers->Advance(held);
    }
    std::unique_ptr<uint8_t[]> piece(new uint8_t[65536]);
    for (;;) {
        const int32_t n = Read(piece.get(), 65536);
        if (n <= 0)
            break;
        Put(piece.get(), n);
    }
}

// ---------------------------------------------------------------- transfer

bool OvkBHJpegXferBase::Transfer(OvkBHJImageWriter* writer, const char* key, bool reencode, int32_t kind,
                                 const OvkBHJThumbnailBlock* thumbnail, bool replaceThumbnail)
{
    AddProgressUnits(0);
    // One object can run several transfers, so what the previous one left behind is cleared before
    // anything can fail.
    m_exifWritten = false;
    m_frameWritten = false;
    m_jfifSeen = false;
    m_fatal = false;
    m_coefs = nullptr;
    transformKind = kind;
    m_thumbnail = thumbnail;
    m_replaceThumbnail = replaceThumbnail;
    // Asking for a re-encode is not enough; an output must be attached as well. Without one the
    // run is a decode, and at the end the blocks go to the image writer.
    m_reencode = reencode && m_output != nullptr;
    m_keyTable.reset();
    m_key = key != nullptr ? key : "";
    m_turned = false;
    if (!StartOutput())
        return EndOutput(false);
    // The Exif segment normally stands before the frame header, yet its rewrite has to state the
    // turned size. So the headers are read once in advance, which fills m_out, and the source is
    // rewound for the real pass.
    if (reencode && (kind == kOvkBHJXferRotate90 || kind == kOvkBHJXferRotate180 || kind == kOvkBHJXferRotate270)) {
        OvkBHJHeaderInfo header, turned;
        if (!ReadHeader(&header, &turned, kind))
            return EndOutput(false);
        m_turned = true;
        Rewind();
    }
    try {
        // This has to be repeated after the pre-read, which set the decoder up with the dummy
        // writer and left it in the middle of the stream.
        if (!StartWholePicture(writer != nullptr ? writer : &m_dummy, 96) || !FindStartOfImage())
            return EndOutput(false);
        PutMarker(kOvkBHJSOI);
    } catch (const OvkBHError&) {
        return EndOutput(false);
    } catch (const std::bad_alloc&) {
        return EndOutput(false);
    }
    bool afterData = false;
    for (;;) {
        try {
            // After a scan the next marker may lie behind any amount of leftover coded data, so
            // the search has no limit. Elsewhere a marker should follow closely, and the limit
            // stops a long search through bytes that are not a JPEG.
            const int32_t marker = MarkerReader()->NextMarker(afterData ? OvkBHJReadBuffer::kNoSearchLimit
                                                                        : OvkBHJReadBuffer::kMarkerSearchLimit);
            afterData = false;
            if (HandleMarker(marker, &afterData))
                return EndOutput(true);
        } catch (const OvkBHError& e) {
            // The loop has three ways out: the end-of-image marker, a fatal error and lack of
            // memory. Any other error gives up one marker only, so a damaged segment does not cost
            // the whole picture. A stream that breaks off runs out of data and ends here with
            // false.
            if (ovkbh_jpeg_xfer::IsFatal(e) || m_fatal) {
                // What the sink holds still goes to the writer of a decode.
                if (!m_reencode && m_coefs != nullptr)
                    m_coefs->Flush(nullptr);
                return EndOutput(false);
            }
            // Any other fault abandons this marker: the loop goes on.
        } catch (const std::bad_alloc&) {
            return EndOutput(false);
        }
    }
}

bool OvkBHJpegXferBase::HandleMarker(int32_t marker, bool* afterData)
{
    const bool writing = m_output != nullptr;
    switch (marker) {
    case kOvkBHJSOF0:
        HandleFrame();
        return false;
    case kOvkBHJDHT:
        ReadHuffmanTables();
        return false;
    case kOvkBHJDQT:
        HandleQuantTables();
        return false;
    case kOvkBHJDRI:
        ReadRestartInterval();
        return false;
    case kOvkBHJSOS:
        *afterData = true;
        // The flag is set before anything can throw, so that after a scan that is refused or
        // breaks off, the next search still passes over all of its coded data.
        if (m_coefs == nullptr)
            OvkBHThrow(OvkBHJXPROBLEM(kOvkBHProbNoFrame));
        DecodeScanMarker();
        return false;
    case kOvkBHJAPP0: {
        OvkBHJSegment segment(MarkerReader());
        HandleApp0(segment);
        return false;
    }
    case kOvkBHJAPP1: {
        OvkBHJSegment segment(MarkerReader());
        HandleApp1(segment);
        return false;
    }
    case kOvkBHJEOI:
        // A stream without a decoded frame has no picture to write or give.
        if (m_coefs == nullptr) {
            // A missing frame is not fatal for a scan, which is merely passed over, but at the end
            // there is nothing left to wait for. The flag turns the error into the end of the
            // transfer.
            m_fatal = true;
            OvkBHThrow(OvkBHJXPROBLEM(kOvkBHProbNoFrame));
        }
        // Until now the blocks have only been collected. A turn moves blocks across the whole
        // picture, so the new scan can be written only when the last source scan has been read.
        if (m_reencode) {
            WriteReencoded();
        } else {
            m_coefs->Flush(m_key.IsEmpty() ? nullptr : static_cast<const char*>(m_key));
            if (writing)
                PutMarker(kOvkBHJEOI);
        }
        AddProgressUnits(25600);
        return true;
    default:
        break;
    }
    // A restart marker met outside a scan is left over from damaged data. It has no length and is
    // dropped, not copied.
    if (OvkBHJIsRestartMarker(marker))
        return false;
    // The segment is skipped before the throw, so the loop resumes at the next marker. For a
    // progressive file no frame is then created, each scan is refused, and the end-of-image marker
    // ends the transfer with false.
    if (ovkbh_jpeg_xfer::IsOtherFrame(marker) || marker == 0xC8) {
        (void)OvkBHJSkipSegment(MarkerReader());
        OvkBHThrow(OvkBHJXERR(kOvkBHErrUnsupported));
    }
    if (marker == kOvkBHJSOI || marker == 0x01) {
        if (writing)
            PutMarker(marker);
        return false;
    }
    // What is left, such as comments and the higher APP segments, is copied unchanged and in its
    // place in the stream.
    CopySegment(marker);
    return false;
}

void OvkBHJpegXferBase::CopySegment(int32_t marker)
{
    OvkBHJSegment segment(MarkerReader());
    if (m_output)
        PutSegment(marker, segment.Data(), segment.Length());
}

void OvkBHJpegXferBase::HandleFrame()
{
    if (m_coefs != nullptr)
        OvkBHThrow(OvkBHJXERR(kOvkBHErrUnsupported));  // one frame per stream
    ReadFrameHeader(false);
    Frame().frameMarker = kOvkBHJSOF0;
    m_coefs = CreateWholePictureSink();
    // The sink needs the frame's MCU grid before the first scan, because it keeps the blocks of
    // the whole picture. The grid is known only once the frame header has been read.
    m_coefs->GetWriter()->SetMcuGrid(Frame().mcusPerRow, Frame().mcuRows, Frame().maxH, Frame().maxV);
    if (transformKind == kOvkBHJXferScramble && !m_key.IsEmpty()) {
        m_keyTable.reset(new OvkBHXferTable);
        // The table depends on the number of MCUs, so it cannot be built before the frame is
        // known. Failing to build it has to end the transfer, since the picture would otherwise be
        // written without the change asked for.
        if (!m_keyTable->Build(static_cast<const char*>(m_key), m_coefs->FrameGeometry().TotalMcus())) {
            m_fatal = true;
            OvkBHThrow(OvkBHJXERR(kOvkBHErrNoMemory));
        }
    }
    if (m_output && m_reencode) {
        if (m_turned) {
            // The pre-read frame must be this one.
            const OvkBHJFrameInfo turned = m_out;
            if (!ComputeOutputFrame(transformKind) || turned.width != m_out.width || turned.height != m_out.height) {
                m_fatal = true;
                OvkBHThrow(OvkBHJXERR(kOvkBHErrUnsupported));
            }
        } else {
            m_out = Frame();
            m_out.restartInterval = 0;
        }
        // With no Exif segment so far the frame header goes out at once. Otherwise it is left for
        // a later call, and m_frameWritten keeps a second one from being written.
        if (!m_exifWritten)
            WriteFrameHeader();
    }
}

void OvkBHJpegXferBase::WriteFrameHeader()
{
    if (m_frameWritten)
        return;
    // Six bytes for the precision, height, width and component count, then three for each
    // component: a YCbCr frame takes 15.
    uint8_t data[6 + 3 * kOvkBHJMaxComponents];
    PutSegment(kOvkBHJSOF0, data, OvkBHJFrameHeaderData(m_out, data));
    m_frameWritten = true;
}

void OvkBHJpegXferBase::HandleQuantTables()
{
    OvkBHJSegment segment(MarkerReader());
    const bool quarter = transformKind == kOvkBHJXferRotate90 || transformKind == kOvkBHJXferRotate270;
    if (m_output && m_reencode && quarter) {
        // The coefficients are transposed, so are their tables; a table of
        // 16-bit entries stays one.
        const uint8_t* p = segment.Data();
        const int32_t n = segment.Length();
        std::unique_ptr<uint8_t[]> out(new uint8_t[static_cast<size_t>(n)]);
        int32_t at = 0;
        while (at < n) {
            const int32_t wide = p[at] >> 4;
            const int32_t size = wide != 0 ? 2 : 1;
            out[at] = p[at];
            // The test comes before the table is read or written: a table takes 65 bytes with
            // 8-bit entries and 129 with 16-bit ones, its leading byte included. Nothing has been
            // put out yet, so a bad segment is left out whole and the loop goes on.
            if (wide > 1 || at + 1 + 64 * size > n) {
                OvkBHThrow(OvkBHJXERR(kOvkBHErrShortSegment));
            }
            const uint8_t* in = p + at + 1;
            uint8_t* dst = out.get() + at + 1;
            uint16_t natural[64];
            // The entries are stored in zigzag order. They are first spread out into rows and
            // columns, because transposing is simple only there.
            for (int32_t k = 0; k < 64; ++k)
                natural[kOvkBHJNaturalOrder[k]] = static_cast<uint16_t>(size == 2 ? (in[2 * k] << 8) | in[2 * k + 1]
                                                                                  : in[k]);
            for (int32_t k = 0; k < 64; ++k) {
                const int32_t pos = kOvkBHJNaturalOrder[k];
                // The row and column of the position are swapped: position 1 takes the value from
                // position 8, and position 8 the one from position 1. The values go back in zigzag
                // order, so the segment keeps its layout and length.
                const uint16_t v = natural[(pos & 7) * 8 + (pos >> 3)];
                if (size == 2) {
                    dst[2 * k] = static_cast<uint8_t>(v >> 8);
                    dst[2 * k + 1] = static_cast<uint8_t>(v);
                } else {
                    dst[k] = static_cast<uint8_t>(v);
                }
            }
            at += 1 + 64 * size;
        }
        PutSegment(kOvkBHJDQT, out.get(), n);
    } else if (m_output) {
        PutSegment(kOvkBHJDQT, segment.Data(), segment.Length());
    }
    // The decoder is given the source's own table, not the transposed one, because the blocks it
    // reads are still unturned. Parsing comes after the output, so an error in it leaves the
    // copied segment in place.
    ParseQuantTables(segment);
}

void OvkBHJpegXferBase::HandleApp0(OvkBHJSegment& segment)
{
    if (!m_jfifSeen && ovkbh_jpeg_xfer::StartsWith(segment, "JFIF\0", 5) && segment.Length() >= 6 &&
        segment.Data()[5] == 1) {
        // Only the first JFIF segment is rewritten; a later one falls through to the plain copy
        // below. The flag is set even without an output.
        m_jfifSeen = true;
        (void)ParseJfifSegment(segment);
        if (!m_output)
            return;
        // Units 0 (an aspect ratio only) stay 0; dots per centimetre were
        // turned into dots per inch.
        const int32_t units = segment.Length() >= 8 && segment.Data()[7] == 0 ? 0 : 1;
        const int32_t x = Frame().xDensity;
        const int32_t y = Frame().yDensity;
        // The segment is built afresh: the identifier, version 1.1, the units, two big-endian
        // densities and a thumbnail of 0 x 0. A density of 300 is written as 01 2C. A small
        // picture stored inside the old segment is thus not carried over.
        const uint8_t app0[14] = {'J',
                                  'F',
                                  'I',
                                  'F',
                                  0,
                                  1,
                                  1,
                                  static_cast<uint8_t>(units),
                                  static_cast<uint8_t>(x >> 8),
                                  static_cast<uint8_t>(x),
                                  static_cast<uint8_t>(y >> 8),
                                  static_cast<uint8_t>(y),
                                  0,
                                  0};
        PutSegment(kOvkBHJAPP0, app0, 14);
        return;
    }
    if (!m_output)
        return;
    if (m_jfifSeen && m_replaceThumbnail && ovkbh_jpeg_xfer::StartsWith(segment, "JFXX\0", 5)) {
        if (m_thumbnail == nullptr || m_thumbnail->data == nullptr || m_thumbnail->length <= 0)
            return;  // dropped
        // The identifier and the extension code take six bytes of the payload, so the stream has
        // to fit in what remains. One that is too long ends the transfer.
        if (m_thumbnail->length > kOvkJpegSegmentMaxPayload - 6) {
            m_fatal = true;
            OvkBHThrow(OvkBHJXERR(kOvkBHErrShortSegment));
        }
        // The head is written by hand, so the length must count its own two bytes and the six of
        // the JFXX header: a thumbnail of 5,000 bytes gives 5,008, or 13 90.
        const uint8_t head[10] = {0xFF,
                                  kOvkBHJAPP0,
                                  static_cast<uint8_t>((m_thumbnail->length + 8) >> 8),
                                  static_cast<uint8_t>(m_thumbnail->length + 8),
                                  'J',
                                  'F',
                                  'X',
                                  'X',
                                  0,
                                  0x10};
        Put(head, 10);
        Put(m_thumbnail->data, m_thumbnail->length);
        return;
    }
    PutSegment(kOvkBHJAPP0, segment.Data(), segment.Length());
}

void OvkBHJpegXferBase::HandleApp1(OvkBHJSegment& segment)
{
    // Only the first Exif segment is rewritten. Other APP1 data, such as XMP, has a different
    // identifier and is copied unchanged below.
    if (!m_exifWritten && segment.Length() > 5 && ovkbh_jpeg_xfer::StartsWith(segment, "Exif\0", 5)) {
        m_exifWritten = true;
        if (!m_output)
            return;
        // A rewrite that fails ends the transfer: the Exif is never dropped
        // without a word.
        if (!RewriteExif(segment)) {
            m_fatal = true;
            OvkBHThrow(OvkBHJXERR(kOvkBHErrUnsupported));
        }
        return;
    }
    if (m_output)
        PutSegment(kOvkBHJAPP1, segment.Data(), segment.Length());
}

bool OvkBHJpegXferBase::RewriteExif(const OvkBHJSegment& segment)
{
    const int32_t headerBytes = segment.Length() >= 6 ? 6 : segment.Length();
    OvkZStorageMemBrowse browse(segment.Data() + headerBytes, segment.Length() - headerBytes);
    OvkZTiffExif exif;
    (void)exif.SetReadThumbnail(1);
    if (exif.Read(&browse) != kOvkOk)
        return false;
    // The stored resolution, sample positioning and colour space are kept;
    // the thumbnail is kept unless it is replaced below.
    double xr = exif.GetXResolution(0);
    double yr = exif.GetYResolution(0);
    // A resolution that is absent or out of range becomes 72, and others are rounded to whole
    // numbers: 299.7 gives 300.
    const int32_t xRes = xr > 0 && xr < 65536 ? static_cast<int32_t>(xr + 0.5) : 72;
    const int32_t yRes = yr > 0 && yr < 65536 ? static_cast<int32_t>(yr + 0.5) : 72;
    const bool adobe = exif.GetColorSpace() == 0xFFFF && exif.GetColorSpaceKind() != 1;
    // The picture's new size is passed only when it is turned; -1 stands in its place otherwise.
    // The size comes from the header pre-read, because the frame header has normally not been
    // reached yet.
    std::unique_ptr<OvkZTiffExif> built(exif.BuildStandardIfds(m_turned ? m_out.width : -1,
                                                               m_turned ? m_out.height : -1, xRes, yRes, 1, 1, nullptr,
                                                               1, 1, adobe ? 1 : 0, 1, 0x220));
    if (!built)
        return false;
    // Orientation 1 means the picture is stored upright. After a turn the old value would make
    // viewers turn it once more.
    if (built->SetOrientation(1, 0) < 0)
        return false;
    // For a turned picture the thumbnail is touched only when the caller asked for a replacement.
    // If the replacement is empty, nullptr is passed, so the old unturned thumbnail is not
    // supplied again.
    if (built->GetIfdCount() >= 1 && ((m_replaceThumbnail && m_turned) || !m_turned)) {
        OvkZTypedBuffer<uint8_t> bytes;
        if (m_thumbnail != nullptr && m_thumbnail->data != nullptr && m_thumbnail->length > 0) {
            if (bytes.SetSize(m_thumbnail->length, 1) == nullptr)
                return false;
            memcpy(bytes.GetData(), m_thumbnail->data, static_cast<size_t>(m_thumbnail->length));
        }
        if (built->SetJpegThumbnail(bytes.GetCount() > 0 ? &bytes : nullptr, 72, 72) != kOvkOk)
            return false;
    }
    OvkZStorageMemoryWrite memory;
    if (built->Write(&memory) != kOvkOk)
        return false;
    const int32_t n = memory.GetLength();
    // An APP1 segment's 16-bit length counts itself and the six-byte header.
    if (n <= 0 || n + 8 > 0xFFFF)
        return false;
    // The Exif data goes behind its six-byte identifier in one block, because PutSegment writes a
    // segment from a single piece of memory. The largest n that passes the test above is 65,527.
    std::unique_ptr<uint8_t[]> data(new uint8_t[static_cast<size_t>(n) + 6]);
    memcpy(data.get(), "Exif\0\0", 6);
    int got = n;
    if (memory.Seek(0, kOvkSeekStart) != kOvkOk || memory.Read(data.get() + 6, &got) != kOvkOk || got != n)
        return false;
    PutSegment(kOvkBHJAPP1, data.get(), n + 6);
    return true;
}

// ---------------------------------------------------------------- file

OvkBHJpegXfer::~OvkBHJpegXfer()
{
    (void)Close();
}

bool OvkBHJpegXfer::Open(const char* path)
{
    if (m_file != nullptr || path == nullptr)
        return false;
    m_file = new (std::nothrow) OvkBGFioMemMap;
    if (m_file == nullptr)
        return false;
    if (m_file->Open(path) != 0) {
        // A failed open removes the object again, so that Open can be tried with another path; a
        // pointer left behind would make it refuse.
        delete m_file;
        m_file = nullptr;
        return false;
    }
    return true;
}

bool OvkBHJpegXfer::Close()
{
    if (m_file == nullptr)
        return false;
    // BeforeOutputClose may have closed the file already while the object still exists, hence the
    // test. The object itself is freed only here, and until then Open refuses a new path.
    if (m_file->IsOpen())
        (void)m_file->Close();
    delete m_file;
    m_file = nullptr;
    return true;
}

void OvkBHJpegXfer::Rewind()
{
    if (m_file != nullptr)
        (void)m_file->Seek(0, kOvkBGFioStart);
}

bool OvkBHJpegXfer::Progress(int32_t percent)
{
    return progressFunc != nullptr ? progressFunc(progressUser, percent) : true;
}

int32_t OvkBHJpegXfer::Read(void* destination, int32_t count)
{
    if (m_file == nullptr || !m_file->IsOpen() || count <= 0)
        return 0;
    return static_cast<int32_t>(m_file->Read(destination, static_cast<unsigned int>(count), nullptr));
}

void OvkBHJpegXfer::BeforeOutputClose()
{
    // The new file may take the place of the one being read: a mapped file
    // cannot be replaced, and everything needed has been read.
    if (m_file != nullptr && m_file->IsOpen())
        (void)m_file->Close();
}

bool OvkBHJpegXfer::TransferToFile(OvkBHJImageWriter* writer, const char* key, bool reencode, const char* path,
                                   int32_t kind, const OvkBHJThumbnailBlock* thumbnail, bool replaceThumbnail)
{
    if (reencode) {
        if (path == nullptr || m_file == nullptr)
            return false;
        std::unique_ptr<OvkBHJpegWrite> output(new (std::nothrow) OvkBHJpegWrite(this));
        if (!output)
            return false;
        // The output is attached only after it has opened. From then on the base owns it, and
        // EndOutput closes and releases it on success and on failure alike.
        if (!output->Open(path)) {
            (void)output->Close();
            return false;
        }
        m_output = std::move(output);
    }
    return OvkBHJpegXferBase::Transfer(writer, key, reencode, kind, thumbnail, replaceThumbnail);
}

// ---------------------------------------------------------------- storage

bool OvkBHJpegXferStorage::Open(OvkZStorage* source)
{
    if (source == nullptr || m_open)
        return false;
    m_source = source;
    // The JPEG may start in the middle of a larger stream. Rewind comes back to this position, not
    // to 0, so the caller has to place the source before calling Open.
    m_start = source->Tell();
    m_open = true;
    return true;
}

bool OvkBHJpegXferStorage::Close()
{
    if (!m_open)
        return false;
    m_open = false;
    // The source belongs to the caller and is merely let go, neither closed nor moved back. Open
    // may then attach another one.
    m_source = nullptr;
    return true;
}

void OvkBHJpegXferStorage::Rewind()
{
    if (m_source != nullptr)
        (void)m_source->SeekTo(m_start, kOvkSeekStart);
}

bool OvkBHJpegXferStorage::Progress(int32_t percent)
{
    return progressFunc != nullptr ? progressFunc(progressUser, percent) : true;
}

int32_t OvkBHJpegXferStorage::Read(void* destination, int32_t count)
{
    if (!m_open || m_source == nullptr || count <= 0)
        return 0;
    int n = count;
    // An error code is ignored when some bytes arrived, so a short last piece is still used. A
    // result of 0 tells the marker reader that the source is exhausted.
    if (m_source->Read(destination, &n) != kOvkOk && n <= 0)
        return 0;
    return n > 0 ? n : 0;
}

bool OvkBHJpegXferStorage::AttachOutput(OvkZStorage* output)
{
    if (output == nullptr)
        return false;
    std::unique_ptr<OvkBHJpegWriteStorage> out(new (std::nothrow) OvkBHJpegWriteStorage(this));
    if (!out || !out->Open(output))
        return false;
    // An output attached earlier is replaced only once the new one has opened. If anything above
    // fails, out frees its object and m_output stays as it was.
    m_output = std::move(out);
    return true;
}

bool OvkBHJpegXferStorage::Transfer(OvkBHJImageWriter* writer, const char* key, bool reencode, OvkZStorage* output,
                                    int32_t kind, const OvkBHJThumbnailBlock* thumbnail, bool replaceThumbnail)
{
    // Without reencode the output argument is ignored and no output is attached by this call. With
    // it, a null output fails before the source is read.
    if (reencode && !AttachOutput(output))
        return false;
    return OvkBHJpegXferBase::Transfer(writer, key, reencode, kind, thumbnail, replaceThumbnail);
}
