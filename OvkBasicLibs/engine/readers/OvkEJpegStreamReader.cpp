// JPEG streams and files as sources: the library's decoder over the stream in
// line mode, one MCU row kept by the row sink, one picture row copied out per
// call; and the helpers that turn embedded pictures into engine images.
//
// Stages: OvkBHJpegReadStorage (markers, entropy decoding, inverse DCT) ->
// the row sink (an OvkBHJDIBWriter: one band of 24-bit rows) -> the caller's
// row (4 bytes a column), each band row expanded where it lies by the
// readers' shared SSE2 expansion, not copied out first. A JPEG file's render
// has the sink expand each row into the tiles of the result buffer it
// crosses (one tile row locked at a time) instead of the caller's row.
#include "OvkESourceReader.h"

#include "OvkBHJHeaderInfo.h"
#include "OvkBHJImageWriter.h"
#include "OvkBHJPEGDecoder.h"
#include "OvkBHJQuantTables.h"
#include "OvkEImageSettings.h"
#include "OvkZStorage.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "OvkZTiffExif.h"
#include "ReaderShared.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

// The reader's row sink: the band row the decoder hands over is made 4-byte
// pixels (the window's columns) straight into the caller's row, or passed
// over for a row the caller skips.
class RowExpandingWriter : public OvkBHJDIBWriter {
public:
    explicit RowExpandingWriter(OvkBHJHeaderInfo* header) : OvkBHJDIBWriter(header) { }

    // One run of a row's columns and where its pixels go.
    struct Run {
        uint8_t* out;
        int32_t count;
    };

    // The columns [left, left + count) of the next row into the caller's row,
    // then fourth.
    void SetWindow(int32_t left, int32_t count, uint8_t fourth)
    {
        m_left = left;
        m_count = count;
        m_fourth = fourth;
        m_runs = nullptr;
        m_runCount = 0;
    }
    // The columns from left on into the runs one after the other (the row
    // of each tile the row crosses), the caller's row left alone.
    void SetRuns(int32_t left, const Run* runs, int32_t runCount, uint8_t fourth)  // runs not owned
    {
        SetWindow(left, 0, fourth);
        m_runs = runs;
        m_runCount = runCount;
    }
    // While on, the rows handed over are dropped (rows before the asked one).
    void PassOver(bool on) { m_passOver = on; }
    bool GetLine(void* destination) override
    {
        const uint8_t* line = TakeLine();
        if (line == nullptr)
            return false;
        if (m_passOver)
            return true;
        line += static_cast<size_t>(m_left) * 3;
        if (m_count > 0)
            OvkEThreeToFourBytes(line, static_cast<uint8_t*>(destination), m_count, false, m_fourth);
        for (int32_t i = 0; i < m_runCount; ++i) {
            OvkEThreeToFourBytes(line, m_runs[i].out, m_runs[i].count, false, m_fourth);
            line += static_cast<size_t>(m_runs[i].count) * 3;
        }
        return true;
    }

private:
    int32_t m_left = 0;
    int32_t m_count = 0;
    uint8_t m_fourth = 255;
    const Run* m_runs = nullptr;  // not owned
    int32_t m_runCount = 0;
    bool m_passOver = false;
};

int32_t FloorDivide(int32_t a, int32_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

// ---------------------------------------------------------------- shared helpers

OvkZTiffExif* OvkENewMetadata(const OvkZTiffExif* like)
{
    if (like != nullptr)
        return like->Clone();
    return new (std::nothrow) OvkZTiffExif;
}

OvkZResult OvkEReaderBuildImage(OvkZObjRef* holder, OvkEImageServer* source)
{
    holder->Release();
    if (source == nullptr)
        return kOvkFailed;
    OvkEImageServerTccb* image = new (std::nothrow) OvkEImageServerTccb;
    if (image == nullptr)
        return kOvkFailed;
    OvkZObjRef keep(image);
    const OvkZResult status = image->Build(source, nullptr, true, nullptr, false, 1, false);
    if (status != kOvkOk)
        return status;  // keep deletes the image
    *holder = keep;
    return kOvkOk;
}

OvkZResult OvkEDecodeJpegImage(OvkZObjRef* holder, const uint8_t* bytes, int32_t count, int32_t orientation)
{
    holder->Release();
    if (bytes == nullptr || count < 4)
        return kOvkFailed;
    OvkZStorageMemBrowse stream(bytes, count);
    OvkZObjRef readerRef(new (std::nothrow) OvkEJpegStreamReader);
    OvkEJpegStreamReader* reader = readerRef.GetAs<OvkEJpegStreamReader>();
    if (reader == nullptr || reader->OpenStorage(&stream, -2) != kOvkOk)
        return kOvkFailed;
    if (reader->GetSettings() != nullptr)
        reader->GetSettings()->SetOrientation(OvkZTiffExif::CheckOrientation(orientation, 1));
    const OvkZResult status = OvkEReaderBuildImage(holder, reader);
    (void)reader->CloseStorage();  // before the stream goes
    return status == kOvkOk ? kOvkOk : kOvkFailed;
}

OvkZResult OvkERgbImage(OvkZObjRef* holder, const OvkZTypedBuffer<uint8_t>& rgb, int32_t width, int32_t height,
                        int32_t orientation)
{
    holder->Release();
    if (width < 1 || height < 1 || width > kOvkEMaxReaderSide || height > kOvkEMaxReaderSide ||
        static_cast<int64_t>(width) * height * 3 > rgb.GetCount() || rgb.GetData() == nullptr)
        return kOvkFailed;
    OvkZTccbSection* section = OvkEGetDefaultSection();
    OvkZTccb* buffer = section != nullptr ? section->CreateTccb(4, nullptr, 0) : nullptr;
    if (buffer == nullptr)
        return kOvkFailed;
    OvkZTypedBuffer<uint8_t> pixels;
    OvkZResult status = kOvkFailed;
    if (pixels.SetSize(width * height * 4, 1) != nullptr) {
        OvkEThreeToFourBytes(rgb.GetData(), pixels.GetData(), static_cast<int64_t>(width) * height, true, 255);
        OvkZArraySize size;
        size.width = width;
        size.height = height;
        const OvkZRect rect(0, 0, width, height);
        status = buffer->WriteRect(rect, rect, pixels.GetData(), size);
    }
    OvkEImageServerTccb* image = status == kOvkOk ? new (std::nothrow) OvkEImageServerTccb : nullptr;
    OvkZObjRef keep(image);
    if (image != nullptr && image->SetBuffer(buffer, nullptr, nullptr, nullptr) == kOvkOk) {
        if (image->GetSettings() == nullptr)
            (void)image->OvkEImageServer::SetSettings(OvkEGetDefaultSettings());
        if (image->GetSettings() != nullptr)
            image->GetSettings()->SetOrientation(OvkZTiffExif::CheckOrientation(orientation, 1));
        *holder = keep;
        status = kOvkOk;
    } else {
        status = kOvkFailed;
    }
    OvkEFreeBuffer(buffer);
    return status;
}

bool OvkEStreamHolds(OvkZStorage* storage, int64_t offset, int64_t count)
{
    if (storage == nullptr || offset < 0 || count < 0)
        return false;
    const int64_t length = storage->GetLength();
    return offset <= length && count <= length - offset && offset + count <= INT32_MAX;
}

// ---------------------------------------------------------------- OvkEJpegStreamReader

OvkEJpegStreamReader::OvkEJpegStreamReader() { }

OvkEJpegStreamReader::~OvkEJpegStreamReader()
{
    (void)CloseStream();
    FreeDecoder();
}

OvkEPathSource* OvkEJpegStreamReader::NewInstance() const
{
    return new (std::nothrow) OvkEJpegStreamReader;
}

void OvkEJpegStreamReader::FreeDecoder()
{
    delete m_sink;
    m_sink = nullptr;
    delete m_decoder;
    m_decoder = nullptr;
    delete m_header;
    m_header = nullptr;
}

OvkZResult OvkEJpegStreamReader::ReadHeader(OvkZStorage* storage, int32_t format, int32_t* formatOut, OvkZRect* bounds,
                                            OvkELevels* black, OvkELevels* white, OvkEImageSettings* settings)
{
    return ReadStreamHeader(storage, format, formatOut, bounds, black, white, settings);
}

OvkZResult OvkEJpegStreamReader::ReadStreamHeader(OvkZStorage* storage, int32_t format, int32_t* formatOut,
                                                  OvkZRect* bounds, OvkELevels* black, OvkELevels* white,
                                                  OvkEImageSettings* settings)
{
    if (m_decoding != 0 || storage == nullptr || (format != -2 && format != 32))
        return kOvkFailed;
    FreeDecoder();
    bool good = false;
    try {
        m_decoder = new (std::nothrow) OvkBHJpegReadStorage;
        m_header = new (std::nothrow) OvkBHJHeaderInfo;
        if (m_decoder != nullptr && m_header != nullptr && m_decoder->Open(storage) &&
            m_decoder->ReadHeader(m_header, true)) {
            const OvkBHJHeaderInfo& h = *m_header;
            // The row buffer is sized from these values: they are checked
            // before anything is allocated.
            const bool sized = h.width > 0 && h.height > 0 && h.width <= kOvkEMaxReaderSide &&
                               h.height <= kOvkEMaxReaderSide;
            const bool colour = h.colourKind == kOvkBHJColourYCbCr ||
                                (m_acceptAny != 0 &&
                                 (h.colourKind == kOvkBHJColourGrey || h.colourKind == kOvkBHJColourRGB));
            if (sized && colour) {
                m_sink = new (std::nothrow) RowExpandingWriter(m_header);
                if (m_sink != nullptr) {
                    m_decoder->Rewind();
                    m_decoder->lineWriter = m_sink;
                    good = true;
                }
            }
        }
    } catch (...) {
        // The row sink throws when its band cannot be had.
        good = false;
    }
    if (!good) {
        if (m_decoder != nullptr)
            (void)m_decoder->Close();
        FreeDecoder();
        return kOvkFailed;
    }
    m_decoding = 1;
    m_nextRow = 0;
    *formatOut = 32;
    bounds->Set(0, 0, m_header->width, m_header->height);
    *black = OvkELevels::All(0);
    *white = OvkELevels::All(255);
    if (settings != nullptr) {
        OvkBHJQuantTables tables;
        tables.Clear();
        if (tables.CopyFrom(*m_header)) {
            tables.mode = 2;
            settings->SetOutputOptions(tables);
        }
    }
    return kOvkOk;
}

OvkZResult OvkEJpegStreamReader::ReadRow(OvkZStorage*, void* row, int32_t, const OvkZRect&, const OvkZRect& readRect,
                                         const OvkELevels&, const OvkELevels& white, int32_t rowIndex)
{
    return ReadStreamRow(row, readRect, white, rowIndex);
}

OvkZResult OvkEJpegStreamReader::ReadStreamRow(void* row, const OvkZRect& readRect, const OvkELevels& white,
                                               int32_t rowIndex)
{
    if (m_decoding == 0 || m_decoder == nullptr || m_header == nullptr)
        return kOvkFailed;
    if (rowIndex < m_nextRow || rowIndex >= m_header->height)
        return -2;
    const int32_t width = m_header->width;
    if (readRect.left < 0 || readRect.right > width || readRect.left >= readRect.right)
        return kOvkFailed;
    // The sink is the reader's own (made by ReadStreamHeader).
    static_cast<RowExpandingWriter*>(m_sink)->SetWindow(readRect.left, readRect.right - readRect.left,
                                                        static_cast<uint8_t>(white.c[3]));
    return DecodeStreamRow(row, rowIndex);
}

OvkZResult OvkEJpegStreamReader::DecodeStreamRow(void* row, int32_t rowIndex)
{
    if (m_decoding == 0 || m_decoder == nullptr || m_header == nullptr || m_sink == nullptr)
        return kOvkFailed;
    if (rowIndex < m_nextRow || rowIndex >= m_header->height)
        return -2;
    // Rows before the asked one are passed over; the asked one reaches the
    // sink only once it was decoded whole (a failed read writes nothing).
    RowExpandingWriter* sink = static_cast<RowExpandingWriter*>(m_sink);
    try {
        sink->PassOver(true);
        while (m_nextRow < rowIndex) {
            if (!m_decoder->ReadLine(row))
                return kOvkFailed;
            ++m_nextRow;
        }
        sink->PassOver(false);
        if (!m_decoder->ReadLine(row))
            return -3;
    } catch (...) {
        return -3;
    }
    ++m_nextRow;
    return kOvkOk;
}

OvkZResult OvkEJpegStreamReader::CloseFormat()
{
    return CloseStream();
}

OvkZResult OvkEJpegStreamReader::CloseStream()
{
    const bool was = m_decoding != 0;
    if (was) {
        if (m_decoder != nullptr)
            (void)m_decoder->Close();
        m_nextRow = -1;
        m_decoding = 0;
    }
    FreeDecoder();
    return was ? kOvkOk : kOvkFailed;
}

// ---------------------------------------------------------------- OvkEJpegReader

OvkEPathSource* OvkEJpegReader::NewInstance() const
{
    return new (std::nothrow) OvkEJpegReader;
}

OvkZResult OvkEJpegReader::ReadHeader(OvkZStorage* storage, int32_t format, int32_t* formatOut, OvkZRect* bounds,
                                      OvkELevels* black, OvkELevels* white, OvkEImageSettings* settings)
{
    if (storage == nullptr || (format != -2 && format != 32))
        return kOvkFailed;
    const int position = storage->GetPosition();
    std::unique_ptr<OvkZTiffExif> metadata(OvkENewMetadata(m_metadata));
    if (metadata != nullptr && metadata->SetReadThumbnail(1) == kOvkOk && metadata->Read(storage) == kOvkOk &&
        settings != nullptr)
        (void)settings->SetMetadata(metadata.get());
    if (storage->Seek(position, kOvkSeekStart) != kOvkOk)
        return kOvkFailed;
    return ReadStreamHeader(storage, format, formatOut, bounds, black, white, settings);
}

OvkZResult OvkEJpegReader::Render(const OvkZRect* rect, OvkZProgress* progress)
{
    if (m_open == 0 || m_decoding == 0 || m_sink == nullptr || m_format != 32)
        return OvkEJpegStreamReader::Render(rect, progress);
    OvkZRect area;
    GetBounds(&area);
    if (rect != nullptr)
        area.Intersect(*rect);
    OvkZResult status = BeginRows(&area, progress);
    if (status != kOvkOk)
        return status;
    const OvkZRect read = m_readRect;
    OvkZTccbSection* section = OvkEGetDefaultSection();
    if (section == nullptr || read.IsEmpty()) {
        (void)EndRows();
        return kOvkFailed;
    }
    OvkEFreeBuffer(m_result);
    m_result = section->CreateTccb(4, nullptr, 0);
    if (m_result == nullptr) {
        (void)EndRows();
        return kOvkFailed;
    }
    // One tile row at a time: its tiles locked for writing (new cells, so
    // nothing to copy in: the parts of the border tiles outside the
    // rectangle stay zero, as the fill tile is), each picture row expanded
    // by the row sink into the row of every tile it crosses, then the tiles
    // let go.
    const int32_t tw = m_result->GetTileWidth(), th = m_result->GetTileHeight();
    const int32_t firstColumn = FloorDivide(read.left, tw);
    const int32_t columns = FloorDivide(read.right - 1, tw) - firstColumn + 1;
    std::vector<OvkZTccbTileWrite> tiles(static_cast<size_t>(columns));
    std::vector<RowExpandingWriter::Run> runs(static_cast<size_t>(columns));
    RowExpandingWriter* sink = static_cast<RowExpandingWriter*>(m_sink);
    const uint8_t fourth = static_cast<uint8_t>(m_white.c[3]);
    for (int32_t y = read.top; y < read.bottom && status == kOvkOk;) {
        const int32_t tileRow = FloorDivide(y, th);
        const int32_t end = std::min(read.bottom, (tileRow + 1) * th);
        int32_t locked = 0;
        for (; locked < columns; ++locked)
            if (m_result->LockTileWrite(firstColumn + locked, tileRow, true, &tiles[static_cast<size_t>(locked)]) !=
                kOvkOk)
                break;
        if (locked < columns)
            status = kOvkErrTccbLock;
        for (; y < end && status == kOvkOk; ++y) {
            if (StepProgress(y - read.top) != kOvkOk) {
                status = 1;  // cancelled, as NextRow answers
                break;
            }
            const int32_t inTile = (y - tileRow * th) * tw;
            for (int32_t i = 0; i < columns; ++i) {
                const int32_t x0 = std::max(read.left, (firstColumn + i) * tw);
                const int32_t x1 = std::min(read.right, (firstColumn + i + 1) * tw);
                runs[static_cast<size_t>(i)].out = tiles[static_cast<size_t>(i)].frame +
                                                   4 * static_cast<size_t>(x0 - (firstColumn + i) * tw + inTile);
                runs[static_cast<size_t>(i)].count = x1 - x0;
            }
            sink->SetRuns(read.left, runs.data(), columns, fourth);
            status = DecodeStreamRow(runs[0].out, y);
            m_currentRow = y + 1;
        }
        for (int32_t i = locked - 1; i >= 0; --i) {
            const OvkZResult unlocked = m_result->UnlockTileWrite(&tiles[static_cast<size_t>(i)], status == kOvkOk);
            if (status == kOvkOk && unlocked != kOvkOk)
                status = unlocked;
        }
    }
    sink->SetWindow(0, 0, fourth);
    if (status == kOvkOk)
        m_result->ExtendRect(read);
    else
        OvkEFreeBuffer(m_result);
    (void)EndRows();
    return status;
}

// ---------------------------------------------------------------- embedded streams

OvkEJpegStreamReader* OpenJpegAtOffset(OvkZStorage* storage, int32_t orientation, int64_t offset)
{
    // The offset comes from the file: it must lie inside the stream.
    if (!OvkEStreamHolds(storage, offset, 2) || storage->Seek(static_cast<int>(offset), kOvkSeekStart) != kOvkOk)
        return nullptr;
    OvkEJpegStreamReader* reader = new (std::nothrow) OvkEJpegStreamReader;
    if (reader == nullptr)
        return nullptr;
    if (reader->OpenStorage(storage, -2) != kOvkOk) {
        delete reader;
        return nullptr;
    }
    if (reader->GetSettings() != nullptr)
        reader->GetSettings()->SetOrientation(OvkZTiffExif::CheckOrientation(orientation, 1));
    return reader;
}
