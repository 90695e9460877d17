// Default behaviour of the decoder and encoder bases: image and level counts,
// the bitmap information built from GetImageInfo and the palette, and the
// encoder's SetBitmapInfo.
#include "OvkBGCodec.h"

#include "OvkBGBitmap.h"
#include "OvkZDIB.h"

#include <new>
#include <string.h>

namespace {
namespace ovkbg_codec {

// Upper limit for a codec's palette count in SaneCount. It keeps the temporary palette block in
// FillInfo to at most 65536 * 4 = 262144 bytes.
const int kMostPaletteEntries = 65536;

// The entries a header of at most 8 bits declares and carries: the codec's
// count when it is one the depth allows, else the depth's default (the
// entries the codec does not give stay zero). A header never promises more
// entries than it carries, whatever the codec's count.
int DeclaredEntries(int bitCount, int count)
{
    const int byDefault = OvkZDIB::DefaultPaletteCount(bitCount);
    // A count of 16 is kept when the depth's default is 256, while 0, a negative error code or 300
    // gives the default. InfoBytes and InfoByDepth both go through here, so the size announced and
    // the entries written agree.
    return count >= 1 && count <= byDefault ? count : byDefault;
}

// A codec's palette count as a number of entries (error answers count none).
int SaneCount(int count)
{
    return count >= 0 && count <= kMostPaletteEntries ? count : 0;
}

// The geometry a codec reports, in the shape the header needs.
struct Shape {
    int width = 0;
    int height = 0;
    int rowBytes = 0;
    int bits = 0;
    int kind = 0;
};

// Fills the header and what follows it. paletteAt: bytes from the header's
// start to the palette; entries: palette entries to copy (declared as the
// colours used at 8 bits and below); masks: write the masks at 40.
template <class Codec>
int FillInfo(Codec* codec, BITMAPINFOHEADER* h, const Shape& s, int image, int xPerMetre, int yPerMetre, bool masks,
             int paletteAt, int entries, DWORD coloursUsed, DWORD compression)
{
    memset(h, 0, 40);
    h->biSize = 40;
    h->biWidth = s.width;
    // The negated height marks the rows as top row first.
    h->biHeight = -s.height;
    h->biPlanes = 1;
    h->biBitCount = static_cast<WORD>(s.bits);
    h->biCompression = compression;
    h->biXPelsPerMeter = xPerMetre;
    h->biYPelsPerMeter = yPerMetre;
    h->biClrUsed = coloursUsed;
    h->biClrImportant = 0;
    // Widened to 64 bits before the negation, so that even INT_MIN has a positive counterpart.
    const long long rows = static_cast<long long>(s.height < 0 ? -static_cast<long long>(s.height) : s.height);
    switch (s.bits) {
    case 1:
    case 4:
        h->biSizeImage = 0;
        break;
    case 8:
        // Rows are padded to a multiple of four bytes: a width of 5 takes 8 bytes, and 3 rows take
        // 24.
        h->biSizeImage = static_cast<DWORD>(((static_cast<long long>(s.width) + 3) & ~3LL) * rows);
        break;
    case 24:
        // Three bytes a pixel, then the same padding: a width of 5 is 15 bytes and is stored as
        // 16.
        h->biSizeImage = static_cast<DWORD>(((3LL * s.width + 3) & ~3LL) * rows);
        break;
    default:
        // 16 and 32 bits: the rows as the codec delivers them.
        h->biSizeImage = static_cast<DWORD>(static_cast<long long>(s.rowBytes) * rows);
        break;
    }
    unsigned char* after = reinterpret_cast<unsigned char*>(h) + 40;
    if (masks) {
        OvkBGColorMasks m;
        m.Set(s.bits);
        DWORD given[3];
        // The standard masks for the depth are set first and stay in place unless the codec
        // answers this attribute with 0.
        if (codec->GetAttribute(kOvkBGCodecMasks, given, 0, image, -1) == 0) {
            m.red = given[0];
            m.green = given[1];
            m.blue = given[2];
        }
        m.Write(after);
    }
    if (entries <= 0)
        return 0;
    unsigned char* palette = reinterpret_cast<unsigned char*>(h) + paletteAt;
    // Cleared before the codec is asked, so entries it does not supply read as black rather than
    // as old memory, also when it has no palette at all.
    memset(palette, 0, static_cast<size_t>(entries) * 4);
    // The codec copies all of its entries: take them into a block of their
    // own size and keep the ones the header carries.
    const int count = SaneCount(codec->GetPaletteCount(image, -1));
    if (count == 0)
        return 0;
    unsigned char* all = new (std::nothrow) unsigned char[static_cast<size_t>(count) * 4];
    if (!all)
        return kOvkBGNoMemory;
    const int r = codec->GetPalette(all, image, -1);
    // Copies the smaller of the two counts. A codec with 300 entries and a header with 256 gives
    // 256 entries, 1024 bytes, and the rest is discarded with the block.
    memcpy(palette, all, static_cast<size_t>(count < entries ? count : entries) * 4);
    delete[] all;
    return r;
}

// Bytes of the bitmap information: the header, the masks (always at 16 and
// 32 bits for an encoder, for bit-field pixels only for a decoder) and the
// palette.
template <class Codec> int InfoBytes(Codec* codec, int image, int level, bool encoder)
{
    // The answer is 0 when the codec refuses the image or level, or when the depth is not one
    // handled here. The error code itself comes only from InfoByDepth. The level reaches
    // GetImageInfo alone; the palette count is asked with level -1.
    Shape s;
    if (codec->GetImageInfo(&s.width, &s.height, &s.rowBytes, &s.bits, &s.kind, image, level) != 0)
        return 0;
    switch (s.bits) {
    case 1:
    case 4:
    case 8:
        // With 16 declared entries this is 40 + 64 = 104 bytes. InfoByDepth must take its entry
        // count from the same function, or it would write past a buffer of this size.
        return 40 + 4 * DeclaredEntries(s.bits, codec->GetPaletteCount(image, -1));
    case 16:
    case 32:
        // 52 is the 40 header bytes plus three masks of 4 bytes each.
        return (encoder || s.kind == kOvkBGBitFieldPixels ? 52 : 40) + 4 * SaneCount(codec->GetPaletteCount(image, -1));
    case 24:
        return 40;
    default:
        return 0;
    }
}

// The bitmap information by depth (the layout InfoBytes counts).
template <class Codec>
int InfoByDepth(Codec* codec, void* header, int image, int level, int xPerMetre, int yPerMetre, bool encoder)
{
    // The codec's own methods run inside this block, so an exception from one of them becomes a
    // result code and does not reach the caller of GetBitmapInfo.
    try {
        if (!header)
            return kOvkBGBadArgument;
        Shape s;
        const int r = codec->GetImageInfo(&s.width, &s.height, &s.rowBytes, &s.bits, &s.kind, image, level);
        if (r != 0)
            return r;
        BITMAPINFOHEADER* h = static_cast<BITMAPINFOHEADER*>(header);
        switch (s.bits) {
        case 1:
        case 4:
        case 8: {
            const int entries = DeclaredEntries(s.bits, codec->GetPaletteCount(image, -1));
            // At 1 and 4 bits the pixel kind goes into biCompression unchanged, so a codec must
            // report kinds there that are valid compression values. At 8 bits the kind is ignored
            // and BI_RGB written.
            const DWORD compression = s.bits == 8 ? BI_RGB : static_cast<DWORD>(s.kind);
            return FillInfo(codec, h, s, image, xPerMetre, yPerMetre, false, 40, entries, static_cast<DWORD>(entries),
                            compression);
        }
        case 16:
        case 32:
            // For an encoder the palette, if there is one, starts after the masks at byte 52.
            // biClrUsed stays 0 and no resolution is written.
            if (encoder)  // the masks always follow: the header says so
                return FillInfo(codec, h, s, image, 0, 0, true, 52, SaneCount(codec->GetPaletteCount(image, -1)), 0,
                                BI_BITFIELDS);
            // For a decoder the masks are written only when the pixel kind is bit fields, and that
            // kind also becomes biCompression. A reader of the header therefore knows from
            // biCompression whether masks follow.
            return FillInfo(codec, h, s, image, xPerMetre, yPerMetre, s.kind == kOvkBGBitFieldPixels, 0, 0, 0,
                            static_cast<DWORD>(s.kind));
        case 24:
            return FillInfo(codec, h, s, image, xPerMetre, yPerMetre, false, 0, 0, 0, BI_RGB);
        default:
            return kOvkBGUnsupported;
        }
    } catch (...) {
        return kOvkBGException;
    }
}

}  // namespace ovkbg_codec
}  // namespace

// The texts are string literals, so the caller must not free or change them. A code without a case
// still gets a text, never null.
const char* OvkBGCodecResultText(int result)
{
    switch (result) {
    case kOvkBGOk:
        return "success";
    case -1:
        return "failure";
    case kOvkBGException:
        return "an exception was caught inside the codec";
    case kOvkBGBadArgument:
        return "bad argument";
    case kOvkBGNoSource:
        return "no source, or a library the codec needs is missing";
    case kOvkBGNotOpen:
        return "not open";
    case kOvkBGNotReading:
        return "not reading";
    case kOvkBGNotWriting:
        return "not writing";
    case kOvkBGAlreadyOpen:
        return "already open";
    case kOvkBGAlreadyReading:
        return "already reading";
    case kOvkBGAlreadyWriting:
        return "already writing";
    case kOvkBGCannotOpen:
        return "the file cannot be opened or created";
    case kOvkBGUnsupported:
        return "unsupported format or data";
    case kOvkBGLibraryFailure:
        return "failure inside a library or stream";
    case kOvkBGPastLastRow:
        return "row past the last row";
    case kOvkBGNoMemory:
        return "out of memory";
    case kOvkBGCannotRead:
        return "the file cannot be opened or read";
    default:
        return "unknown codec result";
    }
}

// Rounds each row up to whole 32-bit units before multiplying by the height. Width 10 at 24 bits
// is 240 bits, 8 units, 32 bytes; 3 rows make 96. Negative sizes, sizes above 2^40 and depths
// below 1 answer -1, so a caller must test for that before using the result as a size.
long long OvkBGImageBytes64(long long width, long long height, int bitCount)
{
    if (width < 0 || height < 0 || bitCount < 1 || width > (1LL << 40) || height > (1LL << 40))
        return -1;
    return (width * bitCount + 31) / 32 * 4 * height;
}

// No length is passed, so destination must have room for the whole text and its closing zero.
int OvkBGCopyAttributeText(void* destination, const char* text)
{
    if (!destination)
        return kOvkBGBadArgument;
    strcpy(static_cast<char*>(destination), text);
    return kOvkBGOk;
}

// Answers the three attributes that depend only on the codec's name. Any other type gives
// kOvkBGNotAName before data is looked at, which lets the caller tell "not handled here" from a
// bad argument. The count is written as an int, the other two as text, and only index 0 exists.
int OvkBGNameAttribute(int type, void* data, int index, const char* extension, const char* filterText)
{
    if (type != kOvkBGCodecExtensionCount && type != kOvkBGCodecExtension && type != kOvkBGCodecFilterText)
        return kOvkBGNotAName;
    if (!data || index != 0)
        return kOvkBGBadArgument;
    if (type == kOvkBGCodecExtensionCount) {
        *static_cast<int*>(data) = 1;
        return kOvkBGOk;
    }
    return OvkBGCopyAttributeText(data, type == kOvkBGCodecExtension ? extension : filterText);
}

// Turns a level request into an index into widths, or -1 if there is no such level. -1 asks for
// the current level, -2 for the narrowest and -3 for the widest. With widths 1000, 500, 250, a
// request of -2 gives 2 and -3 gives 0. The comparisons are strict, so the first of several equal
// widths wins.
int OvkBGPickLevel(int level, const int* widths, int count, int current)
{
    if (count < 1 || !widths)
        return -1;
    if (level == -1)
        return current >= 0 && current < count ? current : -1;
    if (level == -2 || level == -3) {
        int best = 0;
        for (int i = 1; i < count; ++i)
            if (level == -2 ? widths[i] < widths[best] : widths[i] > widths[best])
                best = i;
        return best;
    }
    return level >= 0 && level < count ? level : -1;
}

// Each output is optional: a null pointer is skipped, so callers can ask for just the values they
// need.
void OvkBGFillImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int w, int h, int r,
                        int b, int k)
{
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (rowBytes)
        *rowBytes = r;
    if (bitCount)
        *bitCount = b;
    if (pixelKind)
        *pixelKind = k;
}

// ---------------------------------------------------------------------------
// Decoder base

int OvkBGDecodeBase::SetAttribute(int, const void*, int, int, int)
{
    // The base has no attribute that can be set, so every request fails until a decoder overrides
    // this.
    return -1;
}

int OvkBGDecodeBase::GetImageCount()
{
    return IsOpen() ? 1 : kOvkBGNotOpen;
}

int OvkBGDecodeBase::GetLevelCount(int image)
{
    // The open test must come first: GetImageCount answers a closed decoder with a result code,
    // not a count.
    if (!IsOpen())
        return kOvkBGNotOpen;
    if (image < 0 || image >= GetImageCount())
        return kOvkBGBadArgument;
    return 1;
}

int OvkBGDecodeBase::GetBitmapInfoSize(int image, int level)
{
    return IsOpen() ? ovkbg_codec::InfoBytes(this, image, level, false) : 0;
}

// The resolution is read first because FillInfo needs it per metre, whatever unit the decoder
// reports. If the decoder does not answer that attribute, both values stay 0. A null header skips
// the question and is refused in InfoByDepth.
int OvkBGDecodeBase::GetBitmapInfo(void* header, int image, int level)
{
    if (!IsOpen())
        return kOvkBGNotOpen;
    OvkBGResolution res;
    int x = 0, y = 0;
    if (header && GetAttribute(kOvkBGCodecResolution, &res, 0, 0, -1) == 0) {
        x = res.Horizontal(OvkBGResolution::kPerMetre);
        y = res.Vertical(OvkBGResolution::kPerMetre);
    }
    return ovkbg_codec::InfoByDepth(this, header, image, level, x, y, false);
}

int OvkBGDecodeBase::GetPaletteCount(int, int)
{
    return 0;
}

// For decoders without a palette: an open decoder and a valid image succeed, and nothing is
// written.
int OvkBGDecodeBase::GetPalette(void*, int image, int level)
{
    if (!IsOpen())
        return kOvkBGNotOpen;
    return ValidImageLevel(image, level) ? kOvkBGOk : kOvkBGBadArgument;
}

// Error codes from GetPaletteCount do not count as a palette as long as they are not positive; the
// count is asked for image 0 at level -1.
bool OvkBGDecodeBase::HasPalette(int image, int level)
{
    return IsOpen() && ValidImageLevel(image, level) && GetPaletteCount(0, -1) > 0;
}

// ---------------------------------------------------------------------------
// One-picture decoders

int OvkBGDecodeCommon::Open()
{
    // Opening is all or nothing. State is cleared, the derived class parses its header, and m_open
    // is set last, so a decoder is never marked open with a header that failed to load.
    if (m_open)
        return kOvkBGAlreadyOpen;
    Reset();
    const int r = ReadHeader();
    if (r != 0) {
        // Releases whatever ReadHeader had built before it failed, so that Open can be tried
        // again.
        Reset();
        return r;
    }
    m_open = true;
    return kOvkBGOk;
}

int OvkBGDecodeCommon::Close()
{
    if (!m_open)
        return kOvkBGNotOpen;
    Reset();
    return kOvkBGOk;
}

// Starts a pass over the rows. ResetRead puts the row back to 0 before StartRows, and m_reading is
// set only after StartRows succeeds, so the row calls are refused until then. A second call
// without EndRead gives kOvkBGAlreadyReading.
int OvkBGDecodeCommon::BeginRead(int image, int level)
{
    if (!m_open)
        return kOvkBGNotOpen;
    if (m_reading)
        return kOvkBGAlreadyReading;
    if (!ValidImageLevel(image, level))
        return kOvkBGBadArgument;
    ResetRead();
    const int r = StartRows();
    if (r != 0) {
        ResetRead();  // frees what StartRows built before it failed
        return r;
    }
    m_reading = true;
    return kOvkBGOk;
}

// Clears only the reading flag. The row number, and anything StartRows built, stay until the next
// ResetRead, which BeginRead performs.
int OvkBGDecodeCommon::EndRead()
{
    const int r = ReadingState();
    if (r == 0)
        m_reading = false;
    return r;
}

int OvkBGDecodeCommon::GetAttribute(int type, void* data, int index, int image, int level)
{
    if (!data || !ValidImageLevel(image, level))
        return kOvkBGBadArgument;
    const int r = OvkBGNameAttribute(type, data, index, m_extension, m_filterText);
    // kOvkBGNotAName is a signal between these functions and is turned into an ordinary error
    // before it reaches the caller.
    return r == kOvkBGNotAName ? kOvkBGBadArgument : r;
}

int OvkBGDecodeCommon::GetPaletteCount(int, int)
{
    return m_palette.Count();
}

int OvkBGDecodeCommon::GetPalette(void* destination, int image, int level)
{
    if (!m_open)
        return kOvkBGNotOpen;
    // A null destination is accepted when the palette is empty, since CopyOut then has nothing to
    // write.
    if (!ValidImageLevel(image, level) || (!destination && m_palette.Count() > 0))
        return kOvkBGBadArgument;
    m_palette.CopyOut(destination);
    return kOvkBGOk;
}

int OvkBGDecodeCommon::ResetRead()
{
    m_reading = false;
    m_row = 0;
    return kOvkBGOk;
}

// Tests open before reading, so a closed decoder is reported as not open even though it is not
// reading either.
int OvkBGDecodeCommon::ReadingState() const
{
    return !m_open ? kOvkBGNotOpen : !m_reading ? kOvkBGNotReading : kOvkBGOk;
}

int OvkBGDecodeCommon::RowReadState(const void* destination, int height) const
{
    const int r = ReadingState();
    if (r != 0)
        return r;
    if (!destination)
        return kOvkBGBadArgument;
    // The lower bound matters as well, because a SetLine may store a negative row without checking
    // it.
    return m_row < 0 || m_row >= height ? kOvkBGPastLastRow : kOvkBGOk;
}

int OvkBGDecodeCommon::AnswerImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                                       int level, int w, int h, int r, int b, int k) const
{
    if (!m_open)
        return kOvkBGNotOpen;
    if (!ValidImageLevel(image, level))
        return kOvkBGBadArgument;
    OvkBGFillImageInfo(width, height, rowBytes, bitCount, pixelKind, w, h, r, b, k);
    return kOvkBGOk;
}

// ---------------------------------------------------------------------------
// Encoder base

int OvkBGEncodeBase::SetBitmapInfo(const void* header, int size, int image)
{
    // A size of 0 means that the caller does not know how many bytes there are; the header's own
    // fields then decide how much is read. Any other size must cover the 40 header bytes.
    if (!header || (size != 0 && size < 40))
        return -1;
    const BITMAPINFOHEADER* h = static_cast<const BITMAPINFOHEADER*>(header);
    const int height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
    // The geometry is set before the palette, masks and resolution, and an encoder that refuses it
    // stops the whole call.
    int r = SetImageInfo(h->biWidth, height, h->biBitCount, image);
    if (r != 0)
        return r;
    const unsigned char* after = static_cast<const unsigned char*>(header) + 40;
    switch (h->biBitCount) {
    case 1:
    case 4:
    case 8: {
        // The colours used, when the header names them, are all that follow;
        // with a size given, no byte past it is read.
        const int byDefault = 1 << h->biBitCount;
        int entries = h->biClrUsed >= 1 && h->biClrUsed <= static_cast<DWORD>(byDefault)
                          ? static_cast<int>(h->biClrUsed)
                          : byDefault;
        // With a size of 104 there is room for (104 - 40) / 4 = 16 entries, so an 8-bit header
        // that implies 256 is cut to 16.
        if (size != 0 && entries > (size - 40) / 4)
            entries = (size - 40) / 4;
        r = SetPalette(after, entries * 4);
        if (r != 0)
            return r;
        break;
    }
    case 16:
    case 32: {
        DWORD masks[3];
        // The masks are read only if the header declares them and the given size, when there is
        // one, reaches byte 52. Otherwise the defaults below apply.
        if (h->biCompression == BI_BITFIELDS && (size == 0 || size >= 52)) {
            memcpy(masks, after, 12);
        } else if (h->biBitCount == 16) {
            // A plain 16-bit bitmap is 5-5-5 and carries no masks.
            masks[0] = 0x7C00;
            masks[1] = 0x03E0;
            masks[2] = 0x001F;
        } else {
            masks[0] = 0xFF0000;
            masks[1] = 0x00FF00;
            masks[2] = 0x0000FF;
        }
        // The result is ignored, as it is for the resolution below, so an encoder that supports
        // neither attribute still accepts the header.
        SetAttribute(kOvkBGCodecMasks, masks, 0, image, -1);
        break;
    }
    case 24:
        break;
    default:
        return -1;
    }
    OvkBGResolution res;
    res.unit = OvkBGResolution::kPerMetre;
    res.horizontal = h->biXPelsPerMeter;
    res.vertical = h->biYPelsPerMeter;
    SetAttribute(kOvkBGCodecResolution, &res, 0, image, -1);
    return 0;
}

int OvkBGEncodeBase::GetBitmapInfoSize(int image, int level)
{
    return ovkbg_codec::InfoBytes(this, image, level, true);
}

int OvkBGEncodeBase::GetBitmapInfo(void* header, int image, int level)
{
    // Passes zero for both resolution values, so the header leaves the resolution unstated.
    return ovkbg_codec::InfoByDepth(this, header, image, level, 0, 0, true);
}

int OvkBGEncodeBase::AnswerImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                                     int level, int w, int h, int r, int b, int k)
{
    if (!ValidImageLevel(image, level))
        return kOvkBGBadArgument;
    OvkBGFillImageInfo(width, height, rowBytes, bitCount, pixelKind, w, h, r, b, k);
    return kOvkBGOk;
}

int OvkBGEncodeBase::AnswerNameAttribute(int type, void* data, int index, const char* extension, const char* filterText)
{
    const int r = OvkBGNameAttribute(type, data, index, extension, filterText);
    return r == kOvkBGNotAName ? kOvkBGBadArgument : r;
}

// The first failing test decides the answer: not open, then already writing, then an image other
// than 0.
int OvkBGEncodeBase::BeginWriteState(bool open, bool writing, int image)
{
    return !open ? kOvkBGNotOpen : writing ? kOvkBGAlreadyWriting : image != 0 ? kOvkBGBadArgument : kOvkBGOk;
}

int OvkBGEncodeBase::WriteLineState(bool open, bool writing, int row, int height, const void* data)
{
    if (!open)
        return kOvkBGNotOpen;
    if (!writing)
        return kOvkBGNotReading;
    // Rows count from 0, so with a height of 100 the last accepted row is 99.
    if (row >= height)
        return kOvkBGPastLastRow;
    return data ? kOvkBGOk : kOvkBGBadArgument;
}

// Ending is accepted only for an encoder that is both open and writing.
int OvkBGEncodeBase::EndWriteState(bool open, bool writing)
{
    return !open ? kOvkBGNotOpen : !writing ? kOvkBGNotWriting : kOvkBGOk;
}

bool OvkBGEncodeBase::HasPalette(int, int)
{
    return GetPaletteCount(0, -1) > 0;
}
