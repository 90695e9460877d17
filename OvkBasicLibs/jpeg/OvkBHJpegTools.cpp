// The JPEG tools: each builds the decoder, encoder or transcoder objects,
// runs them in a fixed order and turns the outcome into a 16-bit code.
//
// RotateLossless codes: 2 angle 0 (nothing to do), 1 edge blocks would be
// trimmed (sizes reported), 0 done, -1 angle not a quarter turn or the
// target is the source itself, -5 the check before turning could not read
// the headers or the picture is not YCbCr, -6 that check could not attach
// the source, -7 headers not read, not YCbCr, a frame larger than its data
// can hold or the transfer failed, -8
// source not attached, -9 transcoder not created, -100 a new thumbnail
// asked without an image buffer.
#include "OvkBHJpegTools.h"

#include <memory>
#include <new>
#include <string.h>

#include "OvkBHJImageReader.h"
#include "OvkBHJImageWriter.h"
#include "OvkBHJPEGDecoder.h"
#include "OvkBHJpegXfer.h"
#include "OvkFRotate.h"
#include "OvkFZoom.h"
#include "OvkZGeometry.h"
#include "OvkZStorage.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "OvkZTiffExif.h"

namespace {
namespace ovkbh_jpeg_tools {

const int32_t kCopyPiece = 65536;
const int32_t kDefaultQuality = 75;

// A working buffer deleted from its section on every path.
class WorkBuffer {
public:
    WorkBuffer() { }
    ~WorkBuffer() { Reset(nullptr); }
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;
    // Deletes the buffer held so far and takes over the new one, so it must not be given the
    // pointer it already holds. Reset(nullptr) just deletes, which is how the destructor uses it.
    void Reset(OvkZTccb* buffer)
    {
        if (m_buffer != nullptr && m_buffer->GetSection() != nullptr)
            (void)m_buffer->GetSection()->DeleteTccb(m_buffer);
        m_buffer = buffer;
    }
    OvkZTccb* Get() const { return m_buffer; }
    // Hands the buffer out without deleting it. The caller becomes its owner and has to pass it to
    // another WorkBuffer or delete it from its section.
    OvkZTccb* Release()
    {
        OvkZTccb* buffer = m_buffer;
        m_buffer = nullptr;
        return buffer;
    }

private:
    OvkZTccb* m_buffer = nullptr;  // owned through its section
};

int16_t EncoderCode(int32_t code)
{
    // A failed encoding never answers 0.
    return static_cast<int16_t>(code != 0 ? code : -1);
}

// Encodes the image through a pixel source over it and an output over the
// storage; with segments the APP set, else the Exif object.
int16_t EncodeImage(OvkZTccb* image, OvkZStorage* storage, const OvkBHJQuantTables& request, int32_t scanMode,
                    int32_t restartRows, int32_t sampling, OvkZTiffExif* exif, const OvkZJpegAppSegments* segments,
                    bool withSegments, const OvkBHJThumbnailBlock* jfxx, bool average, bool standardTables)
{
    if (image == nullptr || storage == nullptr)
        return -1;
    // The output below is built on this reader's raw pointer. Declaring the reader first makes it
    // outlive the output, since locals are destroyed in reverse order.
    std::unique_ptr<OvkBHJTccbReader> reader;
    try {
        reader.reset(new OvkBHJTccbReader(image));
    } catch (const OvkBHError&) {
        return -1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
    OvkBHJpegWriteStorage output(reader.get());
    if (!output.Open(storage))
        return -1;
    // Exactly one source of application data goes to the encoder: the segment set or the Exif
    // object. The other argument is ignored, so a caller passes nullptr for it.
    const bool ok = withSegments ? output.EncodeWithApp(request, scanMode, true, restartRows, sampling, segments, jfxx,
                                                        average, standardTables)
                                 : output.Encode(request, scanMode, true, restartRows, sampling, exif, jfxx, average,
                                                 standardTables);
    (void)reader->Finish();
    (void)output.Close();
    return ok ? 0 : EncoderCode(output.errorCode);
}

// Header and, with a target, the whole (or one-eighth) picture of the JPEG
// at the storage's position; size out when asked. With largestSide above 0
// a picture wider or taller than it is refused before its decode.
int16_t DecodeInto(OvkZStorage* storage, OvkZTccb* target, bool eighth, OvkBHJSize* size, int32_t largestSide = 0)
{
    if (storage == nullptr)
        return -1;
    OvkBHJpegReadStorage reader;
    if (!reader.Open(storage))
        return -1;
    OvkBHJHeaderInfo header;
    if (!reader.ReadHeader(&header, false) || header.colourKind != kOvkBHJColourYCbCr)
        return -1;
    // The size is reported before the limit is tested, so a picture refused for being too large
    // still tells its caller how large it is.
    if (size != nullptr) {
        size->width = header.width;
        size->height = header.height;
    }
    if (largestSide > 0 && (header.width > largestSide || header.height > largestSide))
        return -1;
    // Without a target the call is a check of the header and a query for the size: it answers 0
    // without decoding a pixel.
    if (target == nullptr)
        return 0;
    // ReadHeader has used up the bytes as far as the frame header. Decode parses the stream from
    // its first marker, so the reader has to go back to where the storage stood at Open.
    reader.Rewind();
    try {
        // The writer is set up from the header just read, which is why the header pass has to come
        // first. Its constructor and the decode may throw; both kinds of exception end here as -1
        // and do not reach the callers, which know only codes.
        OvkBHJTccbWriter writer(&header, target, nullptr);
        const bool ok = reader.Decode(&writer, eighth, false);
        (void)writer.Finish();
        return ok ? 0 : -1;
    } catch (const OvkBHError&) {
        return -1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int16_t DecodeBytes(const uint8_t* data, int32_t length, OvkZTccb* target, OvkBHJSize* size, int32_t largestSide)
{
    if (data == nullptr || length <= 0)
        return -1;
    OvkZStorageMemBrowse memory(data, length);
    return DecodeInto(&memory, target, false, size, largestSide);
}

// Copies the stream from its start into the byte buffer; false (the buffer
// emptied) when it cannot.
bool CopyToBytes(OvkZStorageMemoryWrite* stream, OvkZTypedBuffer<uint8_t>* out)
{
    const int n = stream->GetLength();
    if (n <= 0 || out->SetSize(n, 1) == nullptr) {
        out->Free();
        return false;
    }
    // The stream was just written, so its position is at the end and it has to be rewound before
    // reading. The read length is passed in and out through got, and a short read counts as a
    // failure, so the caller gets either the whole stream or an empty buffer.
    int got = n;
    if (stream->Seek(0, kOvkSeekStart) != kOvkOk || stream->Read(out->GetData(), &got) != kOvkOk || got != n) {
        out->Free();
        return false;
    }
    return true;
}

int32_t TransformKind(int32_t angle)
{
    switch (angle) {
    case 90:
        return kOvkBHJXferRotate90;
    case 180:
        return kOvkBHJXferRotate180;
    case 270:
        return kOvkBHJXferRotate270;
    default:
        return -1;
    }
}

}  // namespace ovkbh_jpeg_tools
}  // namespace

// ---------------------------------------------------------------- thumbnails

int16_t OvkBHJpegTools::MakeThumbnailToStorage(OvkZTccb* source, OvkZStorage* target, int32_t angle,
                                               const OvkBHJSize* box, int32_t budget, int32_t lowest, int32_t highest,
                                               bool average, bool standardTables)
{
    using namespace ovkbh_jpeg_tools;
    if (source == nullptr || target == nullptr || source->GetSection() == nullptr)
        return -1;
    if (angle != 0 && angle != 90 && angle != 180 && angle != 270)
        return -1;
    // An empty quality range has no stream to give.
    if (budget > 0 && lowest >= highest)
        return -2;
    // The box is applied to the picture as it stands before the turn. A landscape source gets 200
    // x 150 by default, and after a quarter turn the result lies within 150 x 200.
    const OvkZRect rect = source->GetRect();
    OvkBHJSize frame;
    if (box != nullptr) {
        frame = *box;
    } else if (rect.Width() < rect.Height()) {
        frame.width = 150;
        frame.height = 200;
    } else {
        frame.width = 200;
        frame.height = 150;
    }
    // The smaller of the two ratios keeps the proportions and fits both sides: 4000 x 3000 in a
    // box of 200 x 150 gives 0.05 twice, while 4000 x 2000 gives 0.05 and 0.075 and takes 0.05, so
    // 200 x 100. An empty picture or box leaves the scale at 1.0, which leads to the plain
    // duplicate below.
    double scale = 1.0;
    if (!rect.IsEmpty() && frame.width > 0 && frame.height > 0) {
        const double sx = static_cast<double>(frame.width) / rect.Width();
        const double sy = static_cast<double>(frame.height) / rect.Height();
        scale = sx < sy ? sx : sy;
        scale = scale > 16.0 ? 16.0 : scale;
    }
    WorkBuffer working;
    if (scale >= 1.0 || scale <= 0.0) {
        // Thumbnails are never enlarged.
        working.Reset(source->GetSection()->DuplicateTccb(source));
        if (working.Get() == nullptr)
            return -1;
    } else {
        OvkZZoomTransform transform;
        if (transform.SetScaleW(scale, 0.0, 0.0) != kOvkOk)
            return -1;
        const OvkZRect scaled = transform.InverseMapRect(rect);
        working.Reset(source->Duplicate());
        if (working.Get() == nullptr)
            return -1;
        const OvkZResult r = OvkFZoom::ZoomTccb(source, working.Get(), scaled, &transform, 0, 2, nullptr);
        if (r != kOvkOk)
            return static_cast<int16_t>(r);
    }
    if (angle != 0) {
        // A quarter turn swaps the sides, so a 200 x 150 picture is turned into a rectangle of 150
        // x 200 placed at the origin. A half turn keeps the rectangle as it is.
        const OvkZRect w = working.Get()->GetRect();
        const OvkZRect turnedRect = angle == 180 ? w : OvkZRect(0, 0, w.Height(), w.Width());
        WorkBuffer turned;
        turned.Reset(working.Get()->Duplicate());
        // The rotation's angles run anticlockwise.
        if (turned.Get() == nullptr ||
            !OvkFRotate::RotateTccb(working.Get(), nullptr, 0.0, 0.0, turned.Get(), &turnedRect, 0, 0,
                                    static_cast<double>(360 - angle), kOvkRotateNearest, nullptr, nullptr, nullptr))
            return -1;
        // Release empties the inner holder before the outer one takes the buffer, so it has one
        // owner at any time. Reset also deletes the unturned picture, which is no longer needed.
        working.Reset(turned.Release());
    }
    // Without a budget the quality range is not looked at, so callers may pass zeros for it, as
    // MakeRotatedThumbnail does.
    if (budget <= 0)
        return EncodeAtQuality(working.Get(), target, kDefaultQuality, average, standardTables);

    // Bisection over lowest .. highest - 1: the best quality whose stream
    // fits the budget.
    int32_t lo = lowest;
    // The upper bound is exclusive. With lowest 10 and highest 14 the qualities 10 to 13 can be
    // tried. The early check guarantees lowest < highest, so the loop runs at least once and
    // leaves a stream behind.
    int32_t hi = highest;
    std::unique_ptr<OvkZStorageMemoryWrite> stream;
    bool over = false;
    while (lo < hi) {
        // Trace for 10 to 14: quality 12 is encoded first. If it is too large, hi becomes 12 and
        // 11 is tried; if 11 fits, lo becomes 12 and the loop ends with the stream of 11 in hand.
        // The method relies on the stream growing with the quality.
        const int32_t q = lo + (hi - lo) / 2;
        stream.reset(new (std::nothrow) OvkZStorageMemoryWrite);
        if (!stream)
            return -1;
        const int16_t r = EncodeAtQuality(working.Get(), stream.get(), q, average, standardTables);
        if (r != 0)
            return r;
        const int32_t d = stream->GetLength() - budget;
        // Only the last trial counts here, because each pass replaces the stream. An exact hit
        // leaves the flag false and ends the search at once.
        over = d > 0;
        if (d == 0)
            break;
        if (d > 0)
            hi = q;
        else
            lo = q + 1;
    }
    // When the last trial was too large, the stream in hand is the wrong one. If lo has moved, lo
    // - 1 was tried earlier and did fit, so that quality is encoded again, straight into the
    // target. If lo never moved, not even the lowest quality fits and the answer is -2.
    if (over) {
        if (lo > lowest)
            return EncodeAtQuality(working.Get(), target, lo - 1, average, standardTables);
        return -2;
    }
    // The last trial fits and is the best one found, so it is copied from its start and need not
    // be encoded a second time. The target receives nothing until this point, and a failed search
    // leaves it untouched.
    if (stream->Seek(0, kOvkSeekStart) != kOvkOk)
        return -1;
    return static_cast<int16_t>(target->CopyFrom(stream.get(), kCopyPiece));
}

int16_t OvkBHJpegTools::MakeThumbnailBlock(OvkZTccb* source, OvkZTypedBuffer<uint8_t>* out, int32_t angle,
                                           const OvkBHJSize* box, int32_t budget, int32_t lowest, int32_t highest,
                                           bool average, bool standardTables)
{
    using namespace ovkbh_jpeg_tools;
    if (out == nullptr)
        return -1;
    OvkZStorageMemoryWrite stream;
    stream.SetInitialSize(kCopyPiece);
    // The thumbnail goes to a memory stream first, so the caller's buffer is touched only after
    // the encoding has succeeded. Codes such as -2 for a budget that cannot be met are passed on
    // as they are.
    const int16_t r = MakeThumbnailToStorage(source, &stream, angle, box, budget, lowest, highest, average,
                                             standardTables);
    if (r != 0)
        return r;
    return CopyToBytes(&stream, out) ? 0 : -1;
}

int16_t OvkBHJpegTools::EncodeAtQuality(OvkZTccb* image, OvkZStorage* storage, int32_t quality, bool average,
                                        bool standardTables)
{
    OvkBHJQuantTables request;
    if (!request.Init(quality))
        return -1;
    // This goes straight to EncodeImage, because GoodEncodeArguments refuses the bare 4:2:2
    // sampling that thumbnails use. No Exif, segment set or inner thumbnail is handed over.
    return ovkbh_jpeg_tools::EncodeImage(image, storage, request, kOvkBHJScanSequential, 0, kOvkBHJSamplingBare422,
                                         nullptr, nullptr, false, nullptr, average, standardTables);
}

// ---------------------------------------------------------------- decoding

int16_t OvkBHJpegTools::DecodeStorageToTccb(OvkZStorage* storage, OvkZTccb* target, bool eighth)
{
    if (target == nullptr)
        return -1;
    return ovkbh_jpeg_tools::DecodeInto(storage, target, eighth, nullptr);
}

int16_t OvkBHJpegTools::DecodeMemoryToTccb(const void* data, int32_t length, OvkZTccb* target, bool eighth)
{
    if (data == nullptr || length <= 0 || target == nullptr)
        return -1;
    OvkZStorageMemBrowse memory(data, length);
    return ovkbh_jpeg_tools::DecodeInto(&memory, target, eighth, nullptr);
}

int16_t OvkBHJpegTools::DecodeExifThumbnail(OvkZStorage* storage, OvkZTccb* target, OvkBHJSize* size,
                                            int32_t largestSide)
{
    if (storage == nullptr)
        return -1;
    // Both attempts have to start at the same place. Reading the Exif moves the storage, so its
    // position is kept for the second attempt.
    const int position = storage->Tell();
    {
        // The Exif thumbnail comes first. One that is absent, damaged, not YCbCr or above
        // largestSide does not end the search: the JFXX segment is tried next. The inner block
        // frees the Exif object and its bytes before that.
        OvkZTiffExif exif;
        (void)exif.SetReadThumbnail(1);
        OvkZTypedBuffer<uint8_t> bytes;
        if (exif.Read(storage) == kOvkOk && exif.GetThumbnail(&bytes) == kOvkOk &&
            ovkbh_jpeg_tools::DecodeBytes(bytes.GetData(), bytes.GetCount(), target, size, largestSide) == 0)
            return 0;
    }
    if (storage->SeekTo(position, kOvkSeekStart) != kOvkOk)
        return -1;
    OvkBHJpegReadStorage reader;
    if (!reader.Open(storage))
        return -1;
    OvkZTypedBuffer<uint8_t> segment;
    // "JFXX", a zero byte, the extension code (0x10: a JPEG stream), the stream.
    if (!reader.FindSegment(kOvkBHJAPP0, &segment, "JFXX") || segment.GetCount() < 7 || segment.GetData()[5] != 0x10)
        return -1;
    // The stream starts after six bytes: four letters, the zero and the extension code. The
    // minimum count of 7 above ensures that at least one byte of it is there.
    return ovkbh_jpeg_tools::DecodeBytes(segment.GetData() + 6, segment.GetCount() - 6, target, size, largestSide);
}

// ---------------------------------------------------------------- lossless turn

int16_t OvkBHJpegTools::RotateLossless(OvkZStorage* source, OvkZStorage* target, int32_t angle, OvkZTccb* image,
                                       bool allowTrim, OvkBHJSize* turned, OvkBHJSize* unturned,
                                       bool useExifOrientation, bool newThumbnail, int32_t thumbnailFlags)
{
    if (source == nullptr)
        return -8;
    const int position = source->Tell();
    if (useExifOrientation) {
        OvkZTiffExif exif;
        int extra = 0;
        uint8_t mirror = 0;
        // The stored orientation is added to the angle asked for, and the sum is brought into 0 to
        // 359: 270 plus 180 is 450, which becomes 90. If the two cancel out, as 90 and 270 do, the
        // answer is 2 and nothing is written. A mirrored orientation leaves the angle as given.
        // Without useExifOrientation there is no such reduction, so -90 or 450 answers -1.
        if (exif.Read(source) == kOvkOk && exif.GetRotation(&extra, &mirror, 0) == kOvkOk && mirror == 0) {
            angle += extra;
            angle %= 360;
            if (angle < 0)
                angle += 360;
        }
        (void)source->SeekTo(position, kOvkSeekStart);
    }
    if (angle == 0)
        return 2;
    const int32_t kind = ovkbh_jpeg_tools::TransformKind(angle);
    if (kind < 0)
        return -1;
    // The stream being read cannot take the turned picture.
    if (target == nullptr || target == source)
        return -1;

    // The trial runs on a transcoder of its own that reads headers and has no output. The caller
    // therefore learns of lost edges before the target is touched, and can call again with
    // allowTrim set.
    if (!allowTrim) {
        OvkBHJpegXferStorage check;
        if (!check.Open(source))
            return -6;
        OvkBHJHeaderInfo before, after;
        const bool read = check.ReadHeader(&before, &after, kind);
        (void)check.Close();
        (void)source->SeekTo(position, kOvkSeekStart);
        if (!read || before.colourKind != kOvkBHJColourYCbCr)
            return -5;
        // A quarter turn swaps the sides, so the new width is compared with the old height. With
        // MCUs of 16 x 16, a picture of 1000 x 750 turned by 90 comes out as 736 x 1000; 736
        // differs from 750, so 14 rows would be lost and the answer is 1.
        const bool trimmed = kind == kOvkBHJXferRotate180
                                 ? after.width != before.width || after.height != before.height
                                 : after.width != before.height || after.height != before.width;
        if (trimmed) {
            if (turned != nullptr) {
                turned->width = after.width;
                turned->height = after.height;
            }
            if (unturned != nullptr) {
                unturned->width = before.width;
                unturned->height = before.height;
            }
            return 1;
        }
    }

    OvkZTypedBuffer<uint8_t> thumbnail;
    if (newThumbnail) {
        if (image == nullptr)
            return -100;
        // An empty result with code 0 means the source has no usable thumbnail. The transfer then
        // runs with replaceThumbnail set and no block, which drops a JFXX thumbnail segment
        // instead of leaving one that shows the picture unturned.
        const int16_t r = MakeRotatedThumbnail(source, &thumbnail, angle, thumbnailFlags, image);
        if (r != 0)
            return r;
    }

    std::unique_ptr<OvkBHJpegXferStorage> xfer(new (std::nothrow) OvkBHJpegXferStorage);
    if (!xfer)
        return -9;
    (void)source->SeekTo(position, kOvkSeekStart);
    // Open records the storage's current position as the start that Rewind returns to. The seek
    // before it is therefore needed after the check and the thumbnail work have moved the source.
    if (!xfer->Open(source))
        return -8;
    OvkBHJHeaderInfo before, after;
    if (!xfer->ReadHeader(&before, &after, kind) || before.colourKind != kOvkBHJColourYCbCr)
        return -7;
    // Every 8 x 8 luminance block is coded with at least one bit, its DC
    // difference, in any scan order. A frame claiming more blocks than the
    // stream has bits is damaged or hostile: its coefficients would be read
    // and turned as gigapixels of empty blocks.
    const int64_t blocks = (static_cast<int64_t>(before.width) + 7) / 8 *
                           ((static_cast<int64_t>(before.height) + 7) / 8);
    const int length = source->GetLength();
    // The comparison is in bytes. A frame of 4000 x 3000 has 500 x 375 = 187,500 blocks and needs
    // at least 23,437 bytes from the start position on. The blocks are counted in 64 bits, because
    // the product of two large sides could overflow 32. A storage that reports no length skips the
    // test.
    if (length > 0 && blocks / 8 > length - position)
        return -7;
    xfer->Rewind();
    OvkBHJThumbnailBlock block;
    // The block only points into the thumbnail buffer, and the transcoder keeps a pointer to the
    // block. Both have to stay alive and unchanged until Transfer returns.
    block.data = thumbnail.GetData();
    block.length = thumbnail.GetCount();
    OvkBHJDummyWriter dummy;
    const bool ok = xfer->Transfer(&dummy, nullptr, true, target, kind, block.length > 0 ? &block : nullptr,
                                   newThumbnail);
    (void)xfer->Close();
    if (!ok)
        return -7;
    if (turned != nullptr) {
        turned->width = after.width;
        turned->height = after.height;
    }
    if (unturned != nullptr) {
        unturned->width = before.width;
        unturned->height = before.height;
    }
    return 0;
}

int16_t OvkBHJpegTools::MakeRotatedThumbnail(OvkZStorage* source, OvkZTypedBuffer<uint8_t>* out, int32_t angle,
                                             int32_t flags, OvkZTccb* image)
{
    using namespace ovkbh_jpeg_tools;
    if (source == nullptr || out == nullptr || image == nullptr)
        return -1;
    // The buffer is emptied first, so that an early return with 0 reliably means no thumbnail and
    // never leaves old bytes behind.
    out->Free();
    const int position = source->Tell();
    const bool fromPicture = (flags & kOvkBHJThumbFromPicture) != 0;
    WorkBuffer working;
    // When the thumbnail is to be made from the old one, a target for its pixels is needed now.
    // When it is made from the main picture, working stays empty and the call below decodes no
    // pixels; it only checks that a thumbnail exists and learns its size.
    if (!fromPicture) {
        working.Reset(image->Duplicate());
        if (working.Get() == nullptr)
            return -1;
    }
    OvkBHJSize old;
    if (DecodeExifThumbnail(source, working.Get(), &old) != 0) {
        (void)source->SeekTo(position, kOvkSeekStart);
        return 0;  // no usable thumbnail
    }
    (void)source->SeekTo(position, kOvkSeekStart);
    if (fromPicture) {
        // The main picture's header is needed to choose between the full and the one-eighth
        // decode. Each step starts reading at the storage's current position, so the source is put
        // back after the header, and again after the decode for the caller's sake.
        OvkBHJpegReadStorage reader;
        OvkBHJHeaderInfo header;
        if (!reader.Open(source) || !reader.ReadHeader(&header, false) || header.colourKind != kOvkBHJColourYCbCr)
            return -1;
        (void)source->SeekTo(position, kOvkSeekStart);
        working.Reset(image->Duplicate());
        if (working.Get() == nullptr)
            return -1;
        const bool eighth = header.width >= old.width && header.height >= old.height;
        const int16_t r = DecodeInto(source, working.Get(), eighth, nullptr);
        (void)source->SeekTo(position, kOvkSeekStart);
        if (r != 0)
            return -1;
    }
    if (working.Get() == nullptr)
        return 0;
    OvkBHJSize box = old;
    if ((angle == 90 || angle == 270) && (flags & kOvkBHJThumbKeepBox) == 0) {
        box.width = old.height;
        box.height = old.width;
    }
    OvkZStorageMemoryWrite stream;
    // The scaled and turned picture is encoded without a budget, at the default quality. A failure
    // here gives -3 and a failed copy -2, so the caller can tell them apart from the -1 of
    // unusable input.
    if (MakeThumbnailToStorage(working.Get(), &stream, angle, &box, 0, 0, 0, true, false) != 0)
        return -3;
    return CopyToBytes(&stream, out) ? 0 : -2;
}

// ---------------------------------------------------------------- encoding

int16_t OvkBHJpegTools::EncodeTccbToStorage(OvkZTccb* image, OvkZStorage* storage, int32_t quality, int32_t sampling,
                                            OvkZTiffExif* exif, const OvkBHJThumbnailBlock* jfxx, int32_t scanMode,
                                            int32_t restartRows, bool average, bool standardTables)
{
    OvkBHJQuantTables request;
    request.Clear();
    if (!request.Init(quality))
        return -1;
    return EncodeTccbWithTables(image, storage, request, sampling, exif, jfxx, scanMode, restartRows, average,
                                standardTables);
}

namespace {
namespace ovkbh_jpeg_tools {

// Guards the two public encoders that take tables. The two refused samplings are no choice for a
// caller here: the bare 4:2:2 one is used by EncodeAtQuality, which does not pass through this
// check. A negative number of restart rows is refused, while 0 is accepted.
bool GoodEncodeArguments(int32_t sampling, int32_t scanMode, int32_t restartRows)
{
    return sampling != kOvkBHJSamplingSource && sampling != kOvkBHJSamplingBare422 &&
           (scanMode == kOvkBHJScanSequential || scanMode == kOvkBHJScanSpectral ||
            scanMode == kOvkBHJScanSuccessive) &&
           restartRows >= 0;
}

}  // namespace ovkbh_jpeg_tools
}  // namespace

int16_t OvkBHJpegTools::EncodeTccbWithTables(OvkZTccb* image, OvkZStorage* storage, const OvkBHJQuantTables& request,
                                             int32_t sampling, OvkZTiffExif* exif, const OvkBHJThumbnailBlock* jfxx,
                                             int32_t scanMode, int32_t restartRows, bool average, bool standardTables)
{
    if (!ovkbh_jpeg_tools::GoodEncodeArguments(sampling, scanMode, restartRows))
        return -2;
    return ovkbh_jpeg_tools::EncodeImage(image, storage, request, scanMode, restartRows, sampling, exif, nullptr, false,
                                         jfxx, average, standardTables);
}

int16_t OvkBHJpegTools::EncodeTccbWithAppData(OvkZTccb* image, OvkZStorage* storage, const OvkBHJQuantTables& request,
                                              int32_t sampling, const OvkZJpegAppSegments* segments,
                                              const OvkBHJThumbnailBlock* jfxx, int32_t scanMode, int32_t restartRows,
                                              bool average, bool standardTables)
{
    if (!ovkbh_jpeg_tools::GoodEncodeArguments(sampling, scanMode, restartRows))
        return -2;
    return ovkbh_jpeg_tools::EncodeImage(image, storage, request, scanMode, restartRows, sampling, nullptr, segments,
                                         true, jfxx, average, standardTables);
}
