// TIFF directories and files as sources: uncompressed strips read row by row
// at computed file offsets, or a JPEG stream inside the TIFF; and the maker's
// JPEG and TIFF readers, which ask the maker's metadata library for previews
// first.
//
// Every value of a directory comes from the file: sizes are bounded before a
// buffer is sized, file offsets are computed in 64 bits and checked against
// the stream, and a row whose strip is missing from the strip table is an
// error.
#include "OvkESourceReader.h"

#include "OvkEImageSettings.h"
#include "OvkETalvornEmbedded.h"
#include "OvkZStorage.h"
#include "OvkZTiffExif.h"
#include "OvkZTiffExifIFD.h"
#include "ReaderShared.h"

#include <emmintrin.h>
#include <string.h>

#include <new>

namespace {
namespace ovke_tiff_ifd_reader {

// Factors above 1 work for uncompressed 8-bit RGB alone: ReadHeader refuses them for a JPEG stream
// and ReadRow for the other kinds.
const int32_t kTiffScaleFactors[] = {1, 2, 3, 4, 5, 6, 7, 8, 0};
const uint16_t kTagPlanarConfiguration = 284;

// Saturates instead of cutting off the high byte, so a level of 256 becomes 255 and not 0.
uint8_t Clamp255(uint16_t v)
{
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

// Reference levels are 32-bit in the file; 70000 becomes 65535 here, where a plain cast would give
// 4464.
uint16_t Clamp16(uint32_t v)
{
    return static_cast<uint16_t>(v > 65535u ? 65535u : v);
}

// The tile tags serve the check of a JPEG stream below; uncompressed pictures are read from strips
// alone.
const uint16_t kTagTileOffsets = 324;
const uint16_t kTagTileByteCounts = 325;

// Every value of a SHORT or LONG tag; false for a missing tag or another
// type.
bool TagValues(const OvkZTiffExifTag* tag, OvkZTypedBuffer<uint32_t>* out)
{
    if (tag == nullptr)
        return false;
    if (tag->GetType() == OvkZTiffExifTypeDefine::kTypeLong)
        return tag->GetLongs(out) == kOvkOk;
    OvkZTypedBuffer<uint16_t> shorts;
    if (tag->GetType() != OvkZTiffExifTypeDefine::kTypeShort || tag->GetShorts(&shorts) != kOvkOk)
        return false;
    // SHORT values are widened into the caller's buffer, so callers handle one type whichever of
    // the two the file uses.
    if (out->SetSize(shorts.GetCount(), 1) == nullptr)
        return false;
    for (int i = 0; i < shorts.GetCount(); ++i)
        out->GetData()[i] = shorts.GetData()[i];
    return true;
}

// Whether the JPEG stream a directory points at (from start, as long as the
// directory says) holds its whole picture. A directory of one strip, or of
// none (a thumbnail), reads on from the stream. Several strips or tiles
// outside the stream are old-style JPEG data coded piece by piece (a reader
// of them puts restart markers between the pieces): read as one stream they
// give bands after the first piece.
bool StreamHoldsPicture(const OvkZTiffExifIFD* directory, uint32_t start)
{
    const OvkZTiffExifTag* pieces = directory->FindTagPointer(OvkZTiffExifTypeDefine::kTagStripOffsets);
    uint16_t countsTag = OvkZTiffExifTypeDefine::kTagStripByteCounts;
    // Tiles are looked at when there are no strips, and the byte counts must come from the same
    // family as the offsets, hence the switch of both together.
    if (pieces == nullptr) {
        pieces = directory->FindTagPointer(kTagTileOffsets);
        countsTag = kTagTileByteCounts;
    }
    if (pieces == nullptr || pieces->GetCount() <= 1)
        return true;
    OvkZTypedBuffer<uint32_t> offsets, counts;
    int length = 0;
    // Without a positive length, or with offsets and counts that do not pair up, nothing proves
    // the pieces lie inside the stream, so the answer is no.
    if (directory->GetTagInteger(&length, OvkZTiffExifTypeDefine::kTagJpegInterchangeFormatLength) != kOvkOk ||
        length <= 0 || !TagValues(pieces, &offsets) || !TagValues(directory->FindTagPointer(countsTag), &counts) ||
        counts.GetCount() != offsets.GetCount())
        return false;
    // Summed in 64 bits, since two 32-bit values near the top of their range would wrap to a small
    // end.
    const uint64_t end = static_cast<uint64_t>(start) + static_cast<uint32_t>(length);
    // Piece offsets and start are both taken as stored, before the base offset is added, so they
    // compare directly. With start 1000 and length 500, a piece at 1200 of 300 bytes ends at 1500
    // and passes; one of 301 bytes fails.
    for (int i = 0; i < offsets.GetCount(); ++i)
        if (offsets.GetData()[i] < start || static_cast<uint64_t>(offsets.GetData()[i]) + counts.GetData()[i] > end)
            return false;
    return true;
}

// Reads count bytes at a 64-bit file offset, checked against the stream.
OvkZResult ReadAt(OvkZStorage* storage, int64_t offset, void* out, int64_t count)
{
    if (!OvkEStreamHolds(storage, offset, count))
        return kOvkFailed;
    const OvkZResult moved = storage->Seek(static_cast<int>(offset), kOvkSeekStart);
    if (moved != kOvkOk)
        return moved;
    return storage->ReadExact(out, static_cast<int>(count));
}

}  // namespace ovke_tiff_ifd_reader
}  // namespace

// ---------------------------------------------------------------- row conversion

// The RGB forms are the readers' shared 3-to-4-byte expansion.
void OvkETiffIfdReader::RgbRowToBgraPortable(const uint8_t* in, uint8_t* out, int64_t n, uint8_t fourth)
{
    OvkEThreeToFourBytesPortable(in, out, n, true, fourth);
}

void OvkETiffIfdReader::RgbRowToBgra(const uint8_t* in, uint8_t* out, int64_t n, uint8_t fourth)
{
    OvkEThreeToFourBytes(in, out, n, true, fourth);
}

// A flip of 0xFF inverts the grey (0x20 becomes 0xDF) and 0 keeps it. The vector form below hands
// its last pixels to this one, so both must give the same bytes.
void OvkETiffIfdReader::GreyRowToBgraPortable(const uint8_t* in, uint8_t* out, int64_t n, uint8_t flip, uint8_t fourth)
{
    for (int64_t i = 0; i < n; ++i, out += 4) {
        const uint8_t v = static_cast<uint8_t>(in[i] ^ flip);
        out[0] = out[1] = out[2] = v;
        out[3] = fourth;
    }
}

void OvkETiffIfdReader::GreyRowToBgra(const uint8_t* in, uint8_t* out, int64_t n, uint8_t flip, uint8_t fourth)
{
    // Sixteen pixels a step: each byte doubled twice into a 32-bit lane.
    const __m128i flips = _mm_set1_epi8(static_cast<char>(flip));
    // Lanes are little-endian: the mask keeps the three low bytes, which are out[0] to out[2], and
    // clears the fourth for the alpha value to be merged in.
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    // Shifted as unsigned, because 0xFF moved up by 24 bits does not fit a signed int.
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(fourth) << 24));
    int64_t i = 0;
    // For 37 pixels this runs twice, covers 32 and leaves 5 to the portable form.
    for (; i + 16 <= n; i += 16, out += 64) {
        const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), flips);
        // Interleaving v with itself gives a a b b; doing the same with 16-bit units gives a a a
        // a, b b b b. The low half is expanded before the high one so that the four stores keep
        // pixel order.
        const __m128i lo = _mm_unpacklo_epi8(v, v);
        const __m128i hi = _mm_unpackhi_epi8(v, v);
        const __m128i quads[4] = {_mm_unpacklo_epi16(lo, lo), _mm_unpackhi_epi16(lo, lo), _mm_unpacklo_epi16(hi, hi),
                                  _mm_unpackhi_epi16(hi, hi)};
        for (int k = 0; k < 4; ++k)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k),
                             _mm_or_si128(_mm_and_si128(quads[k], colour), alpha));
    }
    // The loop has moved out along but not in, so only in needs i added.
    GreyRowToBgraPortable(in + i, out, n - i, flip, fourth);
}

// ---------------------------------------------------------------- OvkETiffIfdReader

OvkETiffIfdReader::~OvkETiffIfdReader() { }

OvkEPathSource* OvkETiffIfdReader::NewInstance() const
{
    return new (std::nothrow) OvkETiffIfdReader;
}

const int32_t* OvkETiffIfdReader::GetScaleFactors() const
{
    using namespace ovke_tiff_ifd_reader;
    return kTiffScaleFactors;
}

// An offset of zero or more switches ReadHeader, ReadRow and CloseFormat to the JPEG stream and
// makes them ignore the strip fields; SetStripLayout sets it back to -1.
OvkZResult OvkETiffIfdReader::SetJpegOffset(int32_t offset)
{
    if (offset < 0)
        return kOvkFailed;
    m_jpegOffset = offset;
    return kOvkOk;
}

// Turns a directory into one of two set-ups: a JPEG offset, or a strip layout for ReadRow.
// Combinations that ReadRow has no conversion for are refused here. baseOffset is added to the
// offsets the directory holds, and a nonzero byteSwap means 16-bit samples are stored high byte
// first.
OvkZResult OvkETiffIfdReader::SelectDirectory(const OvkZTiffExifIFD* directory, uint32_t baseOffset, uint8_t byteSwap)
{
    using namespace ovke_tiff_ifd_reader;
    if (directory == nullptr)
        return kOvkFailed;
    const int jpeg = directory->GetJpegInterchangeFormat();
    // A JPEG stream takes precedence over strips, and the size and sample tags are then not
    // consulted at all.
    if (jpeg != kOvkTiffExifMissing) {
        if (!StreamHoldsPicture(directory, static_cast<uint32_t>(jpeg)))
            return kOvkFailed;
        // The cast through uint32_t keeps an offset with its top bit set large and positive, so
        // the INT32_MAX test refuses it instead of seeing a negative number.
        const int64_t offset = static_cast<int64_t>(baseOffset) + static_cast<uint32_t>(jpeg);
        return offset > INT32_MAX ? kOvkFailed : SetJpegOffset(static_cast<int32_t>(offset));
    }
    const int width = directory->GetImageWidth();
    const int height = directory->GetImageLength();
    // Bounded before the row buffer is sized from them.
    if (width <= 0 || height <= 0 || width > kOvkEMaxReaderSide || height > kOvkEMaxReaderSide)
        return kOvkFailed;
    const int bits = directory->GetBitsPerSample();
    const int samples = directory->GetSamplesPerPixel();
    int photometric = directory->GetPhotometricInterpretation();
    const int compression = directory->GetCompression();
    // Row positions are computed from a fixed row length, which compressed strips do not have. A
    // missing tag, seen as -1, counts as uncompressed.
    if (compression != -1 && compression != 1)
        return kOvkFailed;
    // Samples stored plane by plane would be read as interleaved pixels.
    int planar = 1;
    // With one sample per pixel both arrangements are the same, so the tag is not asked for; a
    // missing tag passes as interleaved.
    if (samples > 1 && directory->GetTagInteger(&planar, kTagPlanarConfiguration) == kOvkOk && planar != 1)
        return kOvkFailed;

    // The format is the bits of an output pixel, four channels of 8 or 16 bits, while the kind
    // names how the source samples are stored. Grey and bilevel rows are therefore widened to 32
    // bits as well.
    int32_t format = -1, kind = -1;
    const bool absent = photometric == -1;
    if (bits == 8 && samples == 3 && (absent || photometric == 2)) {
        format = 32;
        kind = kOvkETiffKindRgb8;
    } else if (bits == 8 && samples == 1 && (absent || photometric == 0 || photometric == 1)) {
        format = 32;
        kind = kOvkETiffKindGrey;
    } else if (bits == 16 && samples == 3 && (absent || photometric == 2)) {
        format = 64;
        kind = kOvkETiffKindRgb16;
    } else if (bits == 1 && samples == 1 && (absent || photometric == 0 || photometric == 1)) {
        format = 32;
        kind = kOvkETiffKindBilevel;
    } else {
        return kOvkFailed;
    }
    // One sample without the tag is taken as 0, white at zero, so ReadRow will invert grey rows of
    // such a directory.
    if (absent)
        photometric = samples == 1 ? 0 : 2;

    // Levels follow the depth of the output channel, so bilevel pictures also use 255.
    const uint16_t top = kind == kOvkETiffKindRgb16 ? 65535 : 255;
    OvkELevels black = OvkELevels::All(0);
    OvkELevels white = OvkELevels::All(top);
    OvkZTypedBuffer<uint32_t> reference;
    OvkZTypedBuffer<uint16_t> minimum, maximum;
    // The values are black and white pairs, sample by sample, so the count must be twice the
    // samples. Otherwise the minimum and maximum tags are tried, and failing those the defaults
    // stay.
    if (directory->GetReferenceBlackWhite(&reference) == kOvkOk && reference.GetCount() == 2 * samples) {
        const uint32_t* r = reference.GetData();
        for (int level = 0; level < 3; ++level) {
            // Samples are stored red first and levels blue first: level 0 takes sample 2, that is
            // r[4] and r[5]. A single sample fills all three levels. c[3] is left at its default,
            // and ReadRow takes the fourth channel from white.c[3].
            const int sample = samples == 3 ? 2 - level : 0;
            black.c[level] = Clamp16(r[2 * sample]);
            white.c[level] = Clamp16(r[2 * sample + 1]);
        }
    } else if (directory->GetMinSampleValue(&minimum) == kOvkOk && minimum.GetCount() == samples &&
               directory->GetMaxSampleValue(&maximum) == kOvkOk && maximum.GetCount() == samples) {
        for (int level = 0; level < 3; ++level) {
            const int sample = samples == 3 ? 2 - level : 0;
            black.c[level] = minimum.GetData()[sample];
            white.c[level] = maximum.GetData()[sample];
        }
    }

    OvkZTypedBuffer<uint32_t> offsets;
    if (directory->GetStripOffsets(&offsets) != kOvkOk || offsets.GetCount() < 1)
        return kOvkFailed;  // a directory without strips has nothing to read
    for (int i = 0; i < offsets.GetCount(); ++i) {
        // An offset too high for the seek is marked and not refused at once, so the rows of the
        // other strips can still be read.
        const int64_t at = static_cast<int64_t>(offsets.GetData()[i]) + baseOffset;
        offsets.GetData()[i] = at > INT32_MAX ? 0xFFFFFFFFu : static_cast<uint32_t>(at);  // refused when read
    }
    const int strips = offsets.GetCount();
    int rowsPerStrip = directory->GetRowsPerStrip();
    // Without a usable value the rows are spread evenly, rounded up: 100 rows in 3 strips give 102
    // / 3 = 34 rows each. Rounding down would leave the last rows beyond the strip table.
    if (rowsPerStrip < 1)
        rowsPerStrip = static_cast<int>((static_cast<int64_t>(strips) + height - 1) / strips);
    return SetStripLayout(format, kind, OvkZRect(0, 0, width, height), black, white, rowsPerStrip, offsets, 1,
                          photometric, byteSwap);
}

OvkZResult OvkETiffIfdReader::SetStripLayout(int32_t format, int32_t kind, const OvkZRect& bounds,
                                             const OvkELevels& black, const OvkELevels& white, int32_t rowsPerStrip,
                                             const OvkZTypedBuffer<uint32_t>& stripOffsets, int32_t layout,
                                             int32_t photometric, uint8_t byteSwap)
{
    // Checked before a member changes. SourceRowOffset divides by rowsPerStrip and relies on it
    // being at least 1.
    if (rowsPerStrip < 1 || stripOffsets.GetCount() < 1 || bounds.IsEmpty())
        return kOvkFailed;
    m_tiffFormat = format;
    m_kind = kind;
    m_fullBounds = bounds;
    m_tiffBlack = black;
    m_tiffWhite = white;
    m_rowsPerStrip = rowsPerStrip;
    m_stripOffsets = stripOffsets;
    // The assignment gives no status, so comparing the counts is what reveals a copy that did not
    // succeed.
    if (m_stripOffsets.GetCount() != stripOffsets.GetCount())
        return kOvkFailed;
    m_layout = layout;
    m_photometric = photometric;
    m_byteSwap = byteSwap;
    // Leaves JPEG mode, and the rows kept from an earlier layout go too, since their numbers and
    // positions belong to that layout.
    m_jpegOffset = -1;
    DropRowRun();
    return kOvkOk;
}

// With no storage and zero rows recorded, the next SourceRowBytes call cannot match the run and
// has to read from the file.
void OvkETiffIfdReader::DropRowRun()
{
    (void)m_rowRun.SetSize(0, 1);
    m_runStorage = nullptr;
    m_runFirst = 0;
    m_runRows = 0;
    m_runRowBytes = 0;
}

OvkZResult OvkETiffIfdReader::ReadHeader(OvkZStorage* storage, int32_t format, int32_t* formatOut, OvkZRect* bounds,
                                         OvkELevels* black, OvkELevels* white, OvkEImageSettings* settings)
{
    if (storage == nullptr)
        return kOvkFailed;
    if (m_jpegOffset >= 0) {
        // The seek leaves the storage at the first byte of the stream, which is where
        // ReadStreamHeader starts.
        if (GetScaleFactor() != 1 || !OvkEStreamHolds(storage, m_jpegOffset, 2) ||
            storage->Seek(static_cast<int>(m_jpegOffset), kOvkSeekStart) != kOvkOk)
            return kOvkFailed;
        return ReadStreamHeader(storage, format, formatOut, bounds, black, white, settings);
    }
    // A format of -2 accepts whatever the directory gave; another value must match it, as no
    // conversion between formats is done here.
    if (m_tiffFormat < 0 || (format != -2 && format != m_tiffFormat))
        return kOvkFailed;
    const int32_t s = GetScaleFactor() < 1 ? 1 : GetScaleFactor();
    // Division drops the remainder: 1001 columns at factor 4 give 250, the last taken from source
    // column 996. A picture smaller than the factor comes out empty and is refused.
    m_scaledBounds.Set(m_fullBounds.left / s, m_fullBounds.top / s, m_fullBounds.right / s, m_fullBounds.bottom / s);
    if (m_scaledBounds.IsEmpty())
        return kOvkFailed;
    DropRowRun();
    // Also the fallback buffer of SourceRowBytes. An output pixel takes more bytes than a stored
    // one (4 against 3, or 8 against 6), so any part of a source row fits.
    if (m_stripRow.SetSize(OvkEBytesOfFormat(m_tiffFormat) * m_fullBounds.Width(), 1) == nullptr)
        return kOvkFailed;
    *formatOut = m_tiffFormat;
    *bounds = m_scaledBounds;
    *black = m_tiffBlack;
    *white = m_tiffWhite;
    if (settings != nullptr)
        settings->SetFormatRequest(m_kind);
    return kOvkOk;
}

// With 16 rows to a strip, row 35 lies in strip 2 as its row 3, at that strip's offset plus 3 *
// rowBytes.
int64_t OvkETiffIfdReader::SourceRowOffset(int64_t sourceRow, int64_t rowBytes) const
{
    const int64_t strip = sourceRow / m_rowsPerStrip;
    if (sourceRow < 0 || strip >= m_stripOffsets.GetCount())
        return -1;  // the strip table ends before this row
    return static_cast<int64_t>(m_stripOffsets.GetData()[strip]) + sourceRow % m_rowsPerStrip * rowBytes;
}

// Points *bytes at count bytes of a source row, starting first bytes into it. The memory belongs
// to the reader and may be overwritten by the next call, so the caller converts the row at once.
// Rows are fetched in runs, and a row inside the current run costs no file access.
OvkZResult OvkETiffIfdReader::SourceRowBytes(OvkZStorage* storage, int64_t sourceRow, int64_t rowBytes, int64_t first,
                                             int64_t count, const uint8_t** bytes)
{
    if (m_runStorage != storage || m_runRowBytes != rowBytes || sourceRow < m_runFirst ||
        sourceRow >= m_runFirst + m_runRows) {
        // Forgotten before reading: a read that fails halfway may have overwritten the buffer, and
        // the old row range must not vouch for it.
        m_runRows = 0;
        m_runStorage = nullptr;
        const int64_t at = SourceRowOffset(sourceRow, rowBytes);
        if (at < 0)
            return kOvkFailed;
        // The following rows lying right behind this one in the file (the
        // rows of its strip and, strips stored in order, of the next).
        const int64_t most = rowBytes > kRowRunBytes ? 1 : kRowRunBytes / rowBytes;
        // A run ends at the last whole row the file holds.
        const int64_t length = storage->GetLength();
        // Counts whole rows up to the end of the file: length 1000, at 400 and rowBytes 250 give
        // 2, and the last 100 bytes are left out.
        const int64_t held = length > at ? (length - at) / rowBytes : 0;
        int64_t rows = held > 0 ? 1 : 0;
        // Each further row must have its computed offset exactly where the run ends. A gap between
        // strips stops the run, and so does a row past the strip table, whose -1 cannot match.
        while (rows > 0 && rows < most && rows < held && sourceRow + rows < m_fullBounds.Height() &&
               SourceRowOffset(sourceRow + rows, rowBytes) == at + rows * rowBytes)
            ++rows;
        if (rows > 0 && OvkEStreamHolds(storage, at, rows * rowBytes)) {
            const int64_t size = rows * rowBytes;
            // Sized once for the most rows a run of this picture can hold.
            const int64_t capacity = (most < m_fullBounds.Height() ? most : m_fullBounds.Height()) * rowBytes;
            if (m_rowRun.GetCount() < size &&
                m_rowRun.SetSize(static_cast<int>(capacity > size ? capacity : size), 1) == nullptr)
                return kOvkFailed;
            const OvkZResult read = ovke_tiff_ifd_reader::ReadAt(storage, at, m_rowRun.GetData(), size);
            if (read != kOvkOk)
                return read;
            // Recorded only after the read has succeeded, so the fields describe bytes that are
            // really in the buffer.
            m_runStorage = storage;
            m_runFirst = sourceRow;
            m_runRows = rows;
            m_runRowBytes = rowBytes;
        } else {
            // The whole row is not in the file: only the asked bytes are
            // read, as far as the file holds them.
            const OvkZResult read = ovke_tiff_ifd_reader::ReadAt(storage, at + first, m_stripRow.GetData(), count);
            if (read != kOvkOk)
                return read;
            *bytes = m_stripRow.GetData();
            // The run fields stay cleared, so this partial row is not mistaken for a cached one
            // and the next call starts afresh.
            return kOvkOk;
        }
    }
    *bytes = m_rowRun.GetData() + (sourceRow - m_runFirst) * rowBytes + first;
    return kOvkOk;
}

// Converts one output row from readRect.left to readRect.right into row, blue first with a fourth
// channel. The strip path can take rows in any order, but ReadHeader must have sized the buffers
// first.
OvkZResult OvkETiffIfdReader::ReadRow(OvkZStorage* storage, void* row, int32_t format, const OvkZRect& bounds,
                                      const OvkZRect& readRect, const OvkELevels& black, const OvkELevels& white,
                                      int32_t rowIndex)
{
    using namespace ovke_tiff_ifd_reader;
    if (m_jpegOffset >= 0)
        return ReadStreamRow(row, readRect, white, rowIndex);
    const int32_t s = GetScaleFactor() < 1 ? 1 : GetScaleFactor();
    // Scaling is done by skipping pixels, and only the 8-bit RGB branch has a loop for that.
    if (s != 1 && !(format == 32 && m_kind == kOvkETiffKindRgb8))
        return kOvkFailed;
    // The strict test of left against right guarantees at least one pixel, on which the byte count
    // (n - 1) * s * 3 + 3 below depends.
    if (storage == nullptr || row == nullptr || m_stripRow.GetData() == nullptr || readRect.left < bounds.left ||
        readRect.right > bounds.right || readRect.left >= readRect.right)
        return kOvkFailed;
    const int64_t fullWidth = m_fullBounds.Width();
    // The first of each s source rows stands for the group; the others are skipped, not averaged.
    const int64_t sourceRow = static_cast<int64_t>(s) * rowIndex;
    if (rowIndex < 0 || sourceRow >= m_fullBounds.Height())
        return kOvkFailed;
    if (sourceRow / m_rowsPerStrip >= m_stripOffsets.GetCount())
        return kOvkFailed;  // the strip table ends before this row
    const int64_t n = readRect.right - readRect.left;
    const int64_t x0 = readRect.left - bounds.left;
    const uint8_t* in = nullptr;
    uint8_t* out = static_cast<uint8_t*>(row);
    // The fourth channel is the caller's white level, so the usual 255 or 65535 both give 0xFF.
    const uint8_t fourth = Clamp255(white.c[3]);
    OvkZResult status = kOvkOk;

    if (m_kind == kOvkETiffKindBilevel) {
        if (m_photometric != 0 && m_photometric != 1)
            return kOvkFailed;
        uint8_t set[4] = {Clamp255(black.c[0]), Clamp255(black.c[1]), Clamp255(black.c[2]), fourth};
        uint8_t clear[4] = {Clamp255(white.c[0]), Clamp255(white.c[1]), Clamp255(white.c[2]), fourth};
        // The colours above suit photometric 0, where a set bit is black; for 1 they change
        // places. The fourth byte is the same in both, so swapping it has no effect.
        if (m_photometric == 1)
            for (int k = 0; k < 4; ++k) {
                const uint8_t t = set[k];
                set[k] = clear[k];
                clear[k] = t;
            }
        // Whole bytes are fetched around the asked bits. For x0 = 10 and n = 20, first is 1 and
        // count is 37 / 8 - 1 = 3, covering bits 8 to 31.
        const int64_t first = x0 / 8;
        const int64_t count = (x0 + n + 7) / 8 - first;
        status = SourceRowBytes(storage, sourceRow, (fullWidth + 7) / 8, first, count, &in);
        if (status != kOvkOk)
            return status;
        for (int64_t i = 0; i < n; ++i) {
            // Bits are counted from the first fetched byte, with the leftmost pixel in the highest
            // bit: pixel 10 of the example is bit 2, found by shifting in[0] right by 5.
            const int64_t bit = x0 + i - first * 8;
            const bool on = (in[bit >> 3] >> (7 - (bit & 7))) & 1;
            memcpy(out + 4 * i, on ? set : clear, 4);
        }
    } else if (m_kind == kOvkETiffKindGrey) {
        if (m_photometric != 0 && m_photometric != 1)
            return kOvkFailed;
        status = SourceRowBytes(storage, sourceRow, fullWidth, x0, n, &in);
        if (status != kOvkOk)
            return status;
        // Photometric 0 stores white as zero, so the bytes are inverted: 0 becomes 255.
        GreyRowToBgra(in, out, n, m_photometric == 0 ? 0xFF : 0x00, fourth);
    } else if (m_kind == kOvkETiffKindRgb8) {
        // The count stops after the last pixel used: 250 pixels at factor 4 need 249 * 12 + 3 =
        // 2991 bytes, not 3000.
        status = SourceRowBytes(storage, sourceRow, fullWidth * 3, s * x0 * 3, (n - 1) * s * 3 + 3, &in);
        if (status != kOvkOk)
            return status;
        if (s == 1) {
            RgbRowToBgra(in, out, n, fourth);
        } else {
            for (int64_t i = 0; i < n; ++i, in += 3 * s) {
                out[4 * i] = in[2];
                out[4 * i + 1] = in[1];
                out[4 * i + 2] = in[0];
                out[4 * i + 3] = fourth;
            }
        }
    } else if (m_kind == kOvkETiffKindRgb16 && format == 64) {
        status = SourceRowBytes(storage, sourceRow, fullWidth * 6, x0 * 6, n * 6, &in);
        if (status != kOvkOk)
            return status;
        uint16_t* out16 = static_cast<uint16_t*>(row);
        for (int64_t i = 0; i < n; ++i) {
            uint16_t v[3];
            for (int k = 0; k < 3; ++k) {
                const uint8_t* p = in + 6 * i + 2 * k;
                // Built from single bytes, so neither the alignment of the row nor the byte order
                // of the machine matters. Bytes 12 34 (hex) give 0x1234 when byteSwap is set and
                // 0x3412 otherwise.
                v[k] = m_byteSwap != 0 ? static_cast<uint16_t>(p[0] << 8 | p[1])
                                       : static_cast<uint16_t>(p[1] << 8 | p[0]);
            }
            out16[4 * i] = v[2];
            out16[4 * i + 1] = v[1];
            out16[4 * i + 2] = v[0];
            // Kept at full 16 bits, unlike the clamped value the 8-bit kinds use.
            out16[4 * i + 3] = white.c[3];
        }
    } else {
        return kOvkFailed;
    }
    return kOvkOk;
}

// On the strip path only the buffers go; the layout stays set, so ReadHeader can size them again
// without another SelectDirectory.
OvkZResult OvkETiffIfdReader::CloseFormat()
{
    if (m_jpegOffset >= 0)
        return CloseStream();
    (void)m_stripRow.SetSize(0, 1);
    DropRowRun();
    return kOvkOk;
}

// ---------------------------------------------------------------- OvkETiffReader

OvkEPathSource* OvkETiffReader::NewInstance() const
{
    return new (std::nothrow) OvkETiffReader;
}

// Parses the metadata, lets SelectDirectory set up the first directory, and then runs the base's
// ReadHeader on that set-up. The layout is thus derived afresh from the storage each time.
OvkZResult OvkETiffReader::ReadHeader(OvkZStorage* storage, int32_t format, int32_t* formatOut, OvkZRect* bounds,
                                      OvkELevels* black, OvkELevels* white, OvkEImageSettings* settings)
{
    if (storage == nullptr)
        return kOvkFailed;
    // Owned here and freed on each return path, including the successful one.
    std::unique_ptr<OvkZTiffExif> metadata(OvkENewMetadata(m_metadata));
    if (metadata == nullptr)
        return kOvkFailed;
    (void)metadata->SetReadThumbnail(1);
    const OvkZResult read = metadata->Read(storage);
    if (read != kOvkOk)
        return read;
    if (metadata->IsTiffStream() == 0)
        return kOvkFailed;  // a JPEG file is not a TIFF
    int header = 0;
    // Directory 0 counts its offsets from the start of the file, hence the base of 0. A null
    // directory pointer is refused by SelectDirectory.
    const OvkZResult selected = SelectDirectory(metadata->GetIfdPointer(&header, 0), 0,
                                                metadata->GetByteOrder() == 1 ? 1 : 0);
    if (selected != kOvkOk)
        return selected;
    // The qualified name matters: a plain call would come back to this override.
    const OvkZResult status = OvkETiffIfdReader::ReadHeader(storage, format, formatOut, bounds, black, white, settings);
    if (status == kOvkOk && settings != nullptr)
        (void)settings->SetMetadata(metadata.get());
    return status;
}

// ---------------------------------------------------------------- embedded directories

OvkETiffIfdReader* OpenTiffDirectory(OvkZStorage* storage, int32_t orientation, const OvkZTiffExifIFD* directory,
                                     uint32_t baseOffset, uint8_t byteSwap)
{
    // Returns an opened reader that the caller must delete, or null on a failure, in which case
    // nothing is left allocated.
    if (storage == nullptr || directory == nullptr)
        return nullptr;
    OvkETiffIfdReader* reader = new (std::nothrow) OvkETiffIfdReader;
    if (reader == nullptr)
        return nullptr;
    // Comes before opening, because ReadHeader works from the fields this call fills.
    if (reader->SelectDirectory(directory, baseOffset, byteSwap) != kOvkOk) {
        delete reader;
        return nullptr;
    }
    reader->SetAcceptAnyColourSpace(1);
    // With -2 the picture opens in the format its directory calls for.
    if (reader->OpenStorage(storage, -2) != kOvkOk) {
        delete reader;
        return nullptr;
    }
    // The orientation comes from the caller; SelectDirectory does not read one from the directory.
    if (reader->GetSettings() != nullptr)
        reader->GetSettings()->SetOrientation(OvkZTiffExif::CheckOrientation(orientation, 1));
    return reader;
}

// ---------------------------------------------------------------- the maker's readers

namespace {
namespace ovke_tiff_ifd_reader {

// The maker library's embedded picture, else the base's search.
template <class Base> void MakerPreview(Base* self, OvkZObjRef* holder, const char* path, int32_t flags)
{
    if (holder == nullptr)
        return;
    // Emptied first, so that IsEmpty afterwards tells whether the library delivered a picture and
    // not whether the caller passed one in.
    holder->Release();
    OvkETalvorn_ReadEmbeddedImage(holder, path, flags);
    // Naming Base avoids virtual dispatch; the readers' overrides call this template, so a virtual
    // call would recurse without end.
    if (holder->IsEmpty())
        self->Base::ReadPreviewFile(holder, path, flags);
}

}  // namespace ovke_tiff_ifd_reader
}  // namespace

OvkEPathSource* OvkETalvornJpegReader::NewInstance() const
{
    return new (std::nothrow) OvkETalvornJpegReader;
}

OvkZResult OvkETalvornJpegReader::OpenPath(const char* path, int32_t format)
{
    const OvkZResult status = OvkEJpegReader::OpenPath(path, format);
    // The path is kept only while a file is open. GetPreview relies on this to tell an open reader
    // from a closed one.
    m_path = status == kOvkOk ? path : nullptr;
    return status;
}

OvkZResult OvkETalvornJpegReader::ClosePath()
{
    m_path = nullptr;
    return OvkEJpegReader::ClosePath();
}

void OvkETalvornJpegReader::ReadPreviewFile(OvkZObjRef* holder, const char* path, int32_t flags)
{
    ovke_tiff_ifd_reader::MakerPreview<OvkEJpegReader>(this, holder, path, flags);
}

// With no path open the holder comes back empty, even if it held a picture before.
void OvkETalvornJpegReader::GetPreview(OvkZObjRef* holder, int32_t flags)
{
    if (holder == nullptr)
        return;
    holder->Release();
    if (!m_path.IsEmpty()) {
        // A local copy keeps the characters valid for the whole call, even if m_path is changed
        // meanwhile.
        const OvkZString path = m_path;
        ReadPreviewFile(holder, path, flags);
    }
}

OvkEPathSource* OvkETalvornTiffReader::NewInstance() const
{
    return new (std::nothrow) OvkETalvornTiffReader;
}

// Opens like the base, then refuses a file whose metadata marks the picture as reduced resolution.
// Without settings or metadata there is nothing to judge by, and the file stays open.
OvkZResult OvkETalvornTiffReader::OpenPath(const char* path, int32_t format)
{
    const OvkZResult status = OvkETiffReader::OpenPath(path, format);
    m_path = status == kOvkOk ? path : nullptr;
    if (status != kOvkOk)
        return status;
    const OvkZTiffExif* metadata = m_settings != nullptr ? m_settings->GetMetadata() : nullptr;
    // The base has already opened the file, so it must be closed before failing; ClosePath also
    // clears the path stored above, and GetPreview then finds none.
    if (metadata != nullptr && metadata->IsReducedResolution(0) == 1) {
        (void)ClosePath();
        return kOvkFailed;
    }
    return kOvkOk;
}

OvkZResult OvkETalvornTiffReader::ClosePath()
{
    m_path = nullptr;
    return OvkETiffReader::ClosePath();
}

// Asks the maker's library first and falls back to the search of OvkETiffReader, where the JPEG
// reader falls back to OvkEJpegReader.
void OvkETalvornTiffReader::ReadPreviewFile(OvkZObjRef* holder, const char* path, int32_t flags)
{
    ovke_tiff_ifd_reader::MakerPreview<OvkETiffReader>(this, holder, path, flags);
}

void OvkETalvornTiffReader::GetPreview(OvkZObjRef* holder, int32_t flags)
{
    if (holder == nullptr)
        return;
    holder->Release();
    if (!m_path.IsEmpty()) {
        // Copied for the same reason as in the JPEG reader: the pointer handed on must outlast a
        // change of m_path.
        const OvkZString path = m_path;
        ReadPreviewFile(holder, path, flags);
    }
}
