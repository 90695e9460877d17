// The engine image: a picture held in an image buffer, served row by row
// straight from the tiles, and built from any other server.
#include "OvkEImageServer.h"

#include "OvkEImageSettings.h"
#include "OvkFBSBitmap.h"
#include "OvkTccbScanAccess.h"
#include "OvkXTccbFile.h"
#include "OvkZConvertParam64to32.h"
#include "OvkZTccbConvert.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "OvkZTiffExif.h"

#include <memory>
#include <new>

namespace {
namespace ovke_image_server_tccb {

// Deletes a buffer through its section when the scope ends.
class BufferHolder {
public:
    // Takes over the buffer. Null is allowed, and copying is deleted because two holders would
    // delete the same buffer twice.
    explicit BufferHolder(OvkZTccb* buffer) : m_buffer(buffer) { }
    ~BufferHolder() { OvkEFreeBuffer(m_buffer); }
    BufferHolder(const BufferHolder&) = delete;
    BufferHolder& operator=(const BufferHolder&) = delete;
    OvkZTccb* get() const { return m_buffer; }

private:
    OvkZTccb* m_buffer;  // owned
};

}  // namespace ovke_image_server_tccb
}  // namespace

OvkEImageServerTccb::OvkEImageServerTccb() { }

OvkEImageServerTccb::~OvkEImageServerTccb()
{
    // The reader works on m_picture, so it goes first.
    CloseReader();
    OvkEFreeBuffer(m_picture);
}

void OvkEImageServerTccb::CloseReader()
{
    delete m_reader;
    m_reader = nullptr;
}

// Opens a reader on the stored picture for the rectangle, or for the full bounds when it is null.
// The rectangle is not clipped here.
OvkZResult OvkEImageServerTccb::BeginRows(const OvkZRect* rect, OvkZProgress* progress)
{
    if (m_picture == nullptr)
        return kOvkFailed;
    const OvkZRect area = rect != nullptr ? *rect : m_bounds;
    // A reader left over from a run that was never ended is dropped, so rows can be restarted at
    // will.
    CloseReader();
    m_reader = new (std::nothrow) OvkTccbScanAccess;
    if (m_reader == nullptr)
        return kOvkFailed;
    const OvkZResult status = m_reader->Open(m_picture, 1, false, &area);
    if (status != kOvkOk) {
        CloseReader();
        return status;
    }
    // Begun only once the reader is open, so a failed start leaves no progress running. The range
    // is the row count: top 10 and bottom 250 give 240.
    BeginProgress(progress, area.bottom - area.top);
    m_rowCounter = 0;
    return kOvkOk;
}

OvkZResult OvkEImageServerTccb::NextRow(void* row)
{
    // A null row reads nothing and leaves the reader where it is; only the counter and the
    // progress move on.
    if (row != nullptr) {
        if (m_reader == nullptr)
            return kOvkFailed;
        const OvkZResult status = m_reader->ReadLine(row);
        if (status != kOvkOk)
            return status;
    }
    // The first row reports position 0. On a cancel the row has been filled already, yet the code
    // 1 is returned.
    const OvkZResult step = StepProgress(m_rowCounter);
    ++m_rowCounter;
    return step;
}

OvkZResult OvkEImageServerTccb::EndRows()
{
    OvkZResult status = kOvkOk;
    // The reader's own error takes precedence over the result of ending the progress, which is
    // ended in either case.
    if (m_reader != nullptr)
        status = m_reader->Flush();
    CloseReader();
    const OvkZResult ended = EndProgress();
    return status != kOvkOk ? status : ended;
}

// The picture is already in a buffer, so there is nothing to render, and the rectangle is ignored:
// a caller who wants a part must cut it out, as CreateBitmapObject does. FreeResult likewise keeps
// the picture, which lives until SetBuffer, a failed Build or the destructor.
OvkZResult OvkEImageServerTccb::Render(const OvkZRect*, OvkZProgress*)
{
    return kOvkOk;
}

OvkZResult OvkEImageServerTccb::FreeResult()
{
    return kOvkOk;
}

// Stores a copy of the buffer, or of the rectangle in it, and leaves the caller's buffer alone. A
// null buffer empties the server without counting as a failure.
OvkZResult OvkEImageServerTccb::SetBuffer(OvkZTccb* buffer, const OvkZRect* rect, const OvkELevels* black,
                                          const OvkELevels* white)
{
    // An open reader would still point into the picture that is about to be deleted.
    CloseReader();
    // The copy is made before the old picture goes: the buffer may be it.
    OvkZTccb* copy = nullptr;
    OvkZResult status = kOvkOk;
    if (buffer != nullptr) {
        OvkZTccbSection* section = buffer->GetSection();
        if (section != nullptr)
            copy = rect != nullptr ? section->CopyTccbRect(*rect, buffer, false) : section->DuplicateTccb(buffer);
        if (copy == nullptr)
            status = kOvkFailed;
    }
    OvkEFreeBuffer(m_picture);
    m_picture = copy;
    // The asked rectangle becomes the bounds as it stands, even where the buffer has no content.
    // Build uses this to make a blank picture of a given size.
    if (rect != nullptr)
        m_bounds = *rect;
    else if (m_picture != nullptr)
        m_bounds = m_picture->GetRect();
    else
        m_bounds = OvkZRect();
    const int32_t pixelSize = m_picture != nullptr ? m_picture->GetPixelSize() : 0;
    m_black = black != nullptr ? *black : OvkELevels();
    // Without given levels white is the largest value of a channel: 255 for 4-byte pixels, 65,535
    // for 8-byte ones.
    if (white != nullptr)
        m_white = *white;
    else
        m_white = OvkELevels::All(pixelSize == 4 ? 255 : pixelSize == 8 ? 65535 : 0);
    m_format = pixelSize == 4 ? 32 : pixelSize == 8 ? 64 : 0;
    return status;
}

namespace {
namespace ovke_image_server_tccb {

// The picture of a 64-bit copy mapped to 8 bits per channel: the colour
// channels linearly from [black, white] to [0, 255], the fourth from its own
// levels. Null when the levels are unusable or memory is short.
OvkZTccb* ConvertTo32(OvkZTccb* copy, const OvkELevels& black, const OvkELevels& white)
{
    // Testing channel 0 is enough for the colours, because the caller has checked that the three
    // share their levels. Equal or reversed levels leave no range to map.
    if (black.c[0] >= white.c[0] || black.c[3] >= white.c[3])
        return nullptr;
    OvkZConvertParam64to32 param;
    // With black 1,000 and white 5,000 a value of 3,000 lies halfway and maps to 127.5 before it
    // is stored as a whole number.
    if (param.SetInputCurve(1.0, black.c[0], white.c[0], 0.0, 255.0) != kOvkOk ||
        param.SetAlphaCurve(black.c[3], white.c[3], 0.0, 255.0) != kOvkOk)
        return nullptr;
    OvkZTccbConvert64to32 converter;
    if (converter.SetParam(&param) != kOvkOk)
        return nullptr;
    OvkZTccb* converted = converter.CreateDestination(copy);
    if (converted == nullptr)
        return nullptr;
    OvkZRect done;
    const OvkZRect area = copy->GetRect();
    // An empty picture skips the conversion and gives an empty result instead of a failure.
    if (!area.IsEmpty() && converter.ConvertRect(converted, copy, area, &done) != kOvkOk) {
        OvkEFreeBuffer(converted);
        return nullptr;
    }
    // Emptied first, so that the extension starts from nothing and the rectangle ends up as that
    // of the source copy.
    converted->SetRectEmpty();
    if (!area.IsEmpty())
        converted->ExtendRect(area);
    return converted;
}

}  // namespace ovke_image_server_tccb
}  // namespace

// Makes a bitmap object with 8 bits per channel, which the caller must delete, or returns null. An
// 8-byte picture is converted on the way; a 4-byte one is taken as it is.
OvkFBSBitmap* OvkEImageServerTccb::CreateBitmapObject(const OvkZRect* rect)
{
    if (Render(rect, nullptr) != kOvkOk)
        return nullptr;
    OvkZTccb* result = GetResultBuffer();
    OvkZTccbSection* section = result != nullptr ? result->GetSection() : nullptr;
    if (section == nullptr)
        return nullptr;
    // The result stays with the server, so the object is given a copy of its own.
    OvkZTccb* copy = rect != nullptr ? section->CopyTccbRect(*rect, result, true) : section->DuplicateTccb(result);
    if (copy == nullptr)
        return nullptr;
    OvkFBSBitmap* object = OvkXCreateBSBitmap(copy, copy->GetPixelSize(), nullptr, 0, 0, nullptr);
    if (object == nullptr) {
        OvkEFreeBuffer(copy);
        return nullptr;
    }
    // From here on the object owns the copy: every failure deletes it.
    OvkELevels black, white;
    GetBlackLevels(&black);
    GetWhiteLevels(&white);
    bool usable = false;
    if (copy->GetPixelSize() == 4) {
        // No conversion follows for 4-byte pixels, so their colours must already span 0 to 255.
        usable = black.c[0] == 0 && black.c[1] == 0 && black.c[2] == 0 && white.c[0] == 255 && white.c[1] == 255 &&
                 white.c[2] == 255;
    } else if (copy->GetPixelSize() == 8 && black.c[0] == black.c[1] && black.c[0] == black.c[2] &&
               white.c[0] == white.c[1] && white.c[0] == white.c[2]) {
        // One curve serves the three colours, which is why this branch requires equal levels in
        // them.
        OvkZTccb* converted = ovke_image_server_tccb::ConvertTo32(copy, black, white);
        usable = converted != nullptr && object->SetTccb(converted, 0) == kOvkOk;
        // A converted buffer that the object did not accept is still ours to delete; a null one is
        // skipped.
        if (!usable)
            OvkEFreeBuffer(converted);
    }
    const OvkZRect placed = object->GetSourceRect();
    // The shift moves the top left corner to the origin: a picture at left 100, top 40 is placed
    // with -100, -40.
    OvkZZoomTransform at;
    if (!usable || at.SetScaleW(1.0, -placed.left, -placed.top) != kOvkOk) {
        delete object;
        static_cast<void>(FreeResult());
        return nullptr;
    }
    object->SetPlacement(at, nullptr);
    static_cast<void>(FreeResult());
    return object;
}

// Fills this server from another in one of three ways: a blank picture, a copy of the source's
// rendered result, or rows turned while they are stored. Only the last two read pixels.
OvkZResult OvkEImageServerTccb::Build(OvkEImageServer* source, const OvkZRect* rect, bool renderRows,
                                      OvkZProgress* progress, bool composeOrientation, int32_t orientation,
                                      bool keepOrigin)
{
    using namespace ovke_image_server_tccb;
    if (source == nullptr || source->GetSettings() == nullptr)
        return kOvkFailed;
    OvkELevels black, white;
    source->GetBlackLevels(&black);
    source->GetWhiteLevels(&white);
    OvkZRect area;
    if (rect != nullptr)
        area = *rect;
    else
        source->GetBounds(&area);
    OvkZResult status = kOvkOk;
    OvkZTccbSection* section = OvkEGetDefaultSection();

    // An empty rectangle takes the blank path even when rows are asked for.
    if (area.left >= area.right || area.top >= area.bottom || !renderRows) {
        // A blank picture over the rectangle with the source's levels; no
        // row of the source is read.
        BufferHolder empty(section != nullptr ? section->CreateTccb(4, nullptr, 0) : nullptr);
        if (empty.get() == nullptr)
            return kOvkFailed;
        (void)SetSettings(source->GetSettings());
        status = SetBuffer(empty.get(), &area, &black, &white);
    } else {
        // A rectangle that starts at 0, 0 has no offset to keep. Clearing the flag lets
        // orientation 1 take the plain path through Render.
        if (keepOrigin && area.left == 0 && area.top == 0)
            keepOrigin = false;
        if (composeOrientation) {
            const int composed = OvkZTiffExif::ComposeOrientation(source->GetSettings()->GetOrientation(), orientation);
            // An unknown orientation in the settings leaves the asked one.
            if (composed > 0)
                orientation = composed;
        }
        // Checked after the composition, since this is the value that gets used. 1 to 8 are the
        // orientations Exif defines.
        if (orientation < 1 || orientation > 8)
            return kOvkFailed;
        if (orientation == 1 && !keepOrigin) {
            status = source->Render(&area, progress);
            if (status == kOvkOk) {
                OvkZTccb* result = source->GetResultBuffer();
                if (result == nullptr) {
                    status = kOvkFailed;
                } else {
                    (void)SetSettings(source->GetSettings());
                    // SetBuffer copies, so the source may free its result right after this.
                    status = SetBuffer(result, &area, &black, &white);
                }
            }
            (void)source->FreeResult();
        } else {
            status = BuildTurned(source, area, progress, orientation, keepOrigin, black, white);
        }
    }
    // After a failure no picture is left and the format is -1, unlike the 0 that SetBuffer gives
    // an empty server. The settings may have been replaced by then.
    if (status != kOvkOk) {
        CloseReader();
        OvkEFreeBuffer(m_picture);
        m_format = -1;
        return status;
    }
    OvkZZoomTransform placement;
    source->GetPlacement(&placement);
    // This marks the placement as set, so the scale factor of this server no longer affects it.
    SetPlacement(placement);
    return kOvkOk;
}

// Reads the source row by row and stores it upright. It expects a non-empty area and an
// orientation from 1 to 8, both checked by Build.
OvkZResult OvkEImageServerTccb::BuildTurned(OvkEImageServer* source, const OvkZRect& area, OvkZProgress* progress,
                                            int32_t orientation, bool keepOrigin, const OvkELevels& black,
                                            const OvkELevels& white)
{
    using namespace ovke_image_server_tccb;
    (void)SetSettings(source->GetSettings());
    // Left at 6, for instance, the settings would have the upright picture turned a second time.
    if (m_settings != nullptr)
        m_settings->SetOrientation(1);  // the picture is stored upright
    // The rows are written as they come, without the widening that Render does, so 6-byte pixels
    // are refused.
    const int32_t pixelSize = source->GetBytesPerPixel();
    if (pixelSize != 4 && pixelSize != 8)
        return kOvkFailed;
    OvkZTccbSection* section = OvkEGetDefaultSection();
    const int32_t width = area.right - area.left;
    std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[static_cast<size_t>(width) * pixelSize]);
    BufferHolder target(section != nullptr ? section->CreateTccb(pixelSize, nullptr, 0) : nullptr);
    if (row == nullptr || target.get() == nullptr)
        return kOvkFailed;
    OvkZResult status = source->BeginRows(&area, progress);
    if (status != kOvkOk)
        return status;
    // Orientations 5 to 8 swap the sides: an area of 600 x 400 becomes 400 x 600.
    const OvkZRect turned = OvkTccbScanAccess::TransformRect(area, orientation, !keepOrigin);
    // The rows are turned while they are written into the tiles: the
    // writer walks the target in the orientation, one source row a line.
    OvkTccbScanAccess writer;
    status = writer.Open(target.get(), orientation, true, &turned);
    for (int32_t y = area.top; y < area.bottom && status == kOvkOk; ++y) {
        status = source->NextRow(row.get());
        if (status == kOvkOk)
            status = writer.WriteLine(row.get());
    }
    // Flushed before SetBuffer copies the target, so that the copy has the last rows too.
    const OvkZResult flushed = writer.Flush();
    if (status == kOvkOk)
        status = flushed;
    (void)source->EndRows();
    // The target itself is deleted when its holder leaves the scope; the server keeps the copy.
    if (status == kOvkOk)
        status = SetBuffer(target.get(), &turned, &black, &white);
    return status;
}
