// JPEG streams and files as sources: the library's decoder over the stream in
// line mode, one MCU row kept by the row sink, one picture row copied out per
// call; and the helpers that turn embedded pictures into engine images.
//
// Stages: OvkBHJpegReadStorage (markers, entropy decoding, inverse DCT) ->
// the row sink (an OvkBHJDIBWriter: one band of 24-bit rows) -> the caller's
// row (4 bytes a column), each band row expanded where it lies by the
// readers' shared SSE2 expansion, not copied out first. A JPEG file's render
// locks one tile row of its result buffer at a time, and the sink converts
// each MCU the decoder puts straight into those tiles as 4-byte pixels (the
// same arithmetic as the 24-bit band's, alpha 255), no band row in between,
// stored past the caches (the tiles are new, and a picture's 96 MB are not
// read again soon: the processor then writes whole lines without reading
// them first, and the tiles need no clearing before);
// an MCU whose rows the tile row does not hold all (an MCU of 24 rows), or
// a picture of another colour kind, goes through the band and each of its
// rows is expanded into the tiles it crosses.
#include "OvkESourceReader.h"

#include "OvkBHJHeaderInfo.h"
#include "OvkBHJImageWriter.h"
#include "OvkBHJPEGDecoder.h"
#include "OvkBHJQuantTables.h"
#include "OvkEImageSettings.h"
#include "OvkEServices.h"
#include "OvkZStorage.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "OvkZTiffExif.h"
#include "ReaderShared.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {
namespace ovke_jpeg_stream_reader {

// The reader's row sink: the band row the decoder hands over is made 4-byte
// pixels (the window's columns) straight into the caller's row, or passed
// over for a row the caller skips. For a render it writes into one locked
// tile row of the result instead: each block the decoder puts whose needed
// rows all lie in that tile row is converted straight into the tiles as
// 4-byte pixels (no band row, no expansion); any other block goes through
// the band, and its rows are expanded into the tiles as GetLine takes them.
class RowExpandingWriter : public OvkBHJDIBWriter {
public:
    explicit RowExpandingWriter(OvkBHJHeaderInfo* header) : OvkBHJDIBWriter(header) { }

    // The locked tile row of a render: frames[i] is the tile at pixel column
    // originX + i x tileWidth, its first row at pixel row top; only pixels
    // inside clip are written.
    struct TileRow {
        uint8_t* const* frames = nullptr;  // not owned
        int32_t originX = 0;
        int32_t top = 0;
        int32_t tileWidth = 0;
        int32_t tileHeight = 0;
        OvkZRect clip;
        uint8_t fourth = 255;
        bool place = false;  // blocks placed by PutBlock (CanPlace(fourth) only)
    };

    // Whether blocks can be placed with a fourth byte of this value (the
    // colour conversion gives 255, and converts YCbCr pictures only).
    bool CanPlace(uint8_t fourth) const { return fourth == 255 && HasBGRARow(); }

    // The columns [left, left + count) of the next row into the caller's row,
    // then fourth.
    void SetWindow(int32_t left, int32_t count, uint8_t fourth)
    {
        m_left = left;
        m_count = count;
        m_fourth = fourth;
        m_tiles = nullptr;
    }
    // Rows into the tile row, the caller's row left alone, until SetWindow.
    // The rows of a block already put stay where they are.
    void SetTiles(const TileRow* tiles)  // not owned
    {
        SetWindow(0, 0, tiles->fourth);
        m_tiles = tiles;
    }
    // While on, the rows handed over are dropped (rows before the asked one).
    void PassOver(bool on) { m_passOver = on; }

    void PutBlock(int32_t x, int32_t y, int32_t w, int32_t h, const int32_t* const* rows) override
    {
        int32_t cw = 0, ch = 0;
        if (!ClipBlock(x, y, w, h, &cw, &ch))
            return;  // outside the picture: the band keeps nothing of it either
        m_placed = false;
        m_lineY = y;
        if (m_tiles == nullptr || !m_tiles->place) {
            OvkBHJDIBWriter::PutBlock(x, y, w, h, rows);
            return;
        }
        const TileRow& t = *m_tiles;
        // The rows the render needs from this block, which must all lie in
        // the tile row for the block to be placed now.
        const int32_t top = std::max(y, t.clip.top), bottom = std::min(y + ch, t.clip.bottom);
        if (top < bottom && (top < t.top || bottom > t.top + t.tileHeight)) {
            OvkBHJDIBWriter::PutBlock(x, y, w, h, rows);
            return;
        }
        const int32_t left = std::max(x, t.clip.left), right = std::min(x + cw, t.clip.right);
        if (top < bottom) {
            // The rows top..bottom of each tile the columns cross, in one call.
            const int64_t at = static_cast<int64_t>(top - y) * w - x;
            for (int32_t from = left; from < right;) {
                const int32_t column = (from - t.originX) / t.tileWidth;
                const int32_t inTile = from - t.originX - column * t.tileWidth;
                const int32_t n = std::min(right - from, t.tileWidth - inTile);
                uint8_t* out = t.frames[column] + 4 * (static_cast<size_t>(top - t.top) * t.tileWidth + inTile);
                BGRARowsStreaming(rows[0] + at + from, rows[1] + at + from, rows[2] + at + from, w, out,
                                  4 * t.tileWidth, n, bottom - top);
                from += n;
            }
        }
        CountRows(ch);
        m_placed = true;
    }

    bool GetLine(void* destination) override
    {
        const uint8_t* line = TakeLine();
        if (line == nullptr)
            return false;
        const int32_t y = m_lineY++;
        if (m_passOver || m_placed)
            return true;
        if (m_tiles != nullptr) {
            ExpandIntoTiles(line, y);
            return true;
        }
        line += static_cast<size_t>(m_left) * 3;
        if (m_count > 0)
            OvkEThreeToFourBytes(line, static_cast<uint8_t*>(destination), m_count, false, m_fourth);
        return true;
    }

private:
    // A band row (row y of the picture) into the tiles it crosses, inside
    // the clip and the tile row only.
    void ExpandIntoTiles(const uint8_t* line, int32_t y)
    {
        const TileRow& t = *m_tiles;
        if (y < t.clip.top || y >= t.clip.bottom || y < t.top || y >= t.top + t.tileHeight)
            return;
        for (int32_t from = t.clip.left; from < t.clip.right;) {
            const int32_t column = (from - t.originX) / t.tileWidth;
            const int32_t inTile = from - t.originX - column * t.tileWidth;
            const int32_t n = std::min(t.clip.right - from, t.tileWidth - inTile);
            uint8_t* out = t.frames[column] + 4 * (static_cast<size_t>(y - t.top) * t.tileWidth + inTile);
            OvkEThreeToFourBytes(line + static_cast<size_t>(from) * 3, out, n, false, t.fourth);
            from += n;
        }
    }

    int32_t m_left = 0;
    int32_t m_count = 0;
    uint8_t m_fourth = 255;
    const TileRow* m_tiles = nullptr;  // not owned
    bool m_passOver = false;
    bool m_placed = false;  // the band's rows were placed in the tiles by PutBlock
    int32_t m_lineY = 0;    // the picture row of the band's next row
};

int32_t FloorDivide(int32_t a, int32_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace ovke_jpeg_stream_reader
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
            // before anything is allocated. The picture's rows go into a
            // buffer of the default section (Render): a size it cannot hold
            // is refused now, not after a decode through every missing row.
            // Without a section nothing is made for the picture: a read of
            // the header alone (the size, the orientation, the metadata)
            // needs none, and a render then finds none and fails.
            const bool sized = h.width > 0 && h.height > 0 && h.width <= kOvkEMaxReaderSide &&
                               h.height <= kOvkEMaxReaderSide &&
                               (OvkEGetDefaultSection() == nullptr || OvkEPictureFits(h.width, h.height));
            const bool colour = h.colourKind == kOvkBHJColourYCbCr ||
                                (m_acceptAny != 0 &&
                                 (h.colourKind == kOvkBHJColourGrey || h.colourKind == kOvkBHJColourRGB));
            if (sized && colour) {
                m_sink = new (std::nothrow) ovke_jpeg_stream_reader::RowExpandingWriter(m_header);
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
    static_cast<ovke_jpeg_stream_reader::RowExpandingWriter*>(m_sink)->SetWindow(
        readRect.left, readRect.right - readRect.left, static_cast<uint8_t>(white.c[3]));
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
    ovke_jpeg_stream_reader::RowExpandingWriter* sink = static_cast<ovke_jpeg_stream_reader::RowExpandingWriter*>(
        m_sink);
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
    using namespace ovke_jpeg_stream_reader;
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
    // One tile row at a time: its tiles locked for writing at once (new
    // cells, so nothing to copy in: the parts of the border tiles outside the
    // rectangle stay zero, as the fill tile is), the sink told where they
    // are, the rows of the tile row asked for (the sink writes each MCU row
    // straight into the tiles as the decoder puts it), then the tiles let go.
    // A tile inside the rectangle comes uncleared: the sink writes every
    // pixel of the rectangle of each row the decoder gives (all four bytes),
    // and a row that fails, or a cancel, lets the tile row go unmodified,
    // which leaves its cells empty, before the whole result goes.
    const int32_t tw = m_result->GetTileWidth(), th = m_result->GetTileHeight();
    const int32_t firstColumn = FloorDivide(read.left, tw);
    const int32_t columns = FloorDivide(read.right - 1, tw) - firstColumn + 1;
    std::vector<OvkZTccbTileWrite> tiles(static_cast<size_t>(columns));
    std::vector<uint8_t*> frames(static_cast<size_t>(columns));
    RowExpandingWriter* sink = static_cast<RowExpandingWriter*>(m_sink);
    const uint8_t fourth = static_cast<uint8_t>(m_white.c[3]);
    RowExpandingWriter::TileRow tileRow;
    tileRow.frames = frames.data();
    tileRow.originX = firstColumn * tw;
    tileRow.tileWidth = tw;
    tileRow.tileHeight = th;
    tileRow.clip = read;
    tileRow.fourth = fourth;
    tileRow.place = sink->CanPlace(fourth);
    for (int32_t y = read.top; y < read.bottom && status == kOvkOk;) {
        const int32_t row = FloorDivide(y, th);
        const int32_t end = std::min(read.bottom, (row + 1) * th);
        int32_t locked = 0;
        if (m_result->LockTileRowWrite(firstColumn, row, columns, read, tiles.data()) == kOvkOk) {
            for (; locked < columns; ++locked)
                frames[static_cast<size_t>(locked)] = tiles[static_cast<size_t>(locked)].frame;
        } else {
            status = kOvkErrTccbLock;
        }
        tileRow.top = row * th;
        sink->SetTiles(&tileRow);
        for (; y < end && status == kOvkOk; ++y) {
            if (StepProgress(y - read.top) != kOvkOk) {
                status = 1;  // cancelled, as NextRow answers
                break;
            }
            // The row itself is in the tiles: the row argument is only
            // what the decoder insists on.
            status = DecodeStreamRow(frames[0], y);
            m_currentRow = y + 1;
        }
        // No write into these tiles after they are let go; the streamed
        // stores are ordered before the unlocks.
        sink->SetWindow(0, 0, fourth);
        OvkBHJConvert::EndStreaming();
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
