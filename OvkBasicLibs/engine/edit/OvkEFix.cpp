// Fixing layers and texts into engine images. The caller's layer is cloned
// and the clone drawn; 8-bit pictures go into the clone as its bottom
// object and the whole layer is drawn into a new 4-byte buffer, 16-bit
// pictures keep their tiles and only the layer's area is blended from the
// layer drawn alone (its colour in the first three bytes of each drawn
// pixel, its coverage in the fourth).
#include "OvkEFix.h"

#include "OvkEExport.h"
#include "OvkEImageServer.h"
#include "OvkFBSBitmap.h"
#include "OvkYStyledText.h"
#include "OvkYStyledTextCache.h"
#include "OvkZBSStyledText.h"
#include "OvkZLayer.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "OvkZTccbSequential.h"

#include <string.h>

#include <memory>
#include <new>

namespace {
namespace ovke_fix {

// A buffer of the default section freed through it at the end of a scope.
class BufferHolder {
public:
    explicit BufferHolder(OvkZTccb* buffer = nullptr) : m_buffer(buffer) { }
    ~BufferHolder() { OvkEFreeBuffer(m_buffer); }
    BufferHolder(const BufferHolder&) = delete;
    BufferHolder& operator=(const BufferHolder&) = delete;
    OvkZTccb* get() const { return m_buffer; }
    // Gives the buffer away.
    OvkZTccb* release()
    {
        OvkZTccb* b = m_buffer;
        m_buffer = nullptr;
        return b;
    }

private:
    OvkZTccb* m_buffer;
};

OvkZTccb* NewDrawBuffer()
{
    OvkZTccbSection* section = OvkEGetDefaultSection();
    return section != nullptr ? section->CreateTccb(4, nullptr, 0) : nullptr;
}

// The 8-bit picture with the layer over it, in a new 4-byte buffer.
OvkZTccb* Compose8(OvkEImageServerTccb* image, OvkZLayer* clone, bool keepOffsets)
{
    OvkFBSBitmap* bitmap = image->CreateBitmapObject(nullptr);
    if (bitmap == nullptr)
        return nullptr;
    OvkZRect area;
    bitmap->GetRect(&area, nullptr);
    if (keepOffsets) {
        OvkZZoomTransform placement;
        bitmap->GetPlacement(&placement, nullptr);
        OvkZZoomTransform moved;
        if (moved.SetScale(placement.scale, 0, 0) == kOvkOk)
            bitmap->SetPlacement(moved, nullptr);
        bitmap->GetRect(&area, nullptr);
    }
    // The layer owns the bitmap once it is inserted, at the bottom.
    if (clone->InsertObject(bitmap, 0, nullptr, nullptr, false, nullptr) != kOvkOk) {
        delete bitmap;
        return nullptr;
    }
    BufferHolder drawn(NewDrawBuffer());
    if (drawn.get() == nullptr || area.IsEmpty())
        return nullptr;
    if (OvkZLayer::RenderToTccb(drawn.get(), area, clone, nullptr, false, 0) != kOvkOk)
        return nullptr;
    return drawn.release();
}

// The layer blended over the 16-bit picture; a tile-sharing copy of the
// picture with the layer's area rewritten.
OvkZTccb* Compose16(OvkEImageServerTccb* image, OvkZLayer* clone)
{
    OvkZTccb* picture = image->GetPicture();
    OvkZTccbSection* section = picture != nullptr ? picture->GetSection() : nullptr;
    if (section == nullptr)
        return nullptr;
    BufferHolder output(section->DuplicateTccb(picture));
    if (output.get() == nullptr)
        return nullptr;
    OvkELevels white;
    image->GetWhiteLevels(&white);
    OvkZRect bounds;
    image->GetBounds(&bounds);
    OvkZRect area = clone->GetTotalRect(nullptr);
    area.Intersect(bounds);
    if (area.IsEmpty()) {
        return output.release();
    }
    BufferHolder drawn(NewDrawBuffer());
    if (drawn.get() == nullptr)
        return nullptr;
    if (OvkZLayer::RenderToTccb(drawn.get(), area, clone, nullptr, true, 0) != kOvkOk)
        return nullptr;
    OvkZTccbSequentialHolder layerRows(drawn.get(),
                                       drawn.get()->CreateSequential(area, false, 0, false, 17, nullptr, nullptr));
    OvkZTccbSequentialHolder sourceRows(picture,
                                        picture->CreateSequential(area, false, 0, false, 17, nullptr, nullptr));
    OvkZTccbSequentialHolder outputRows(output.get(),
                                        output.get()->CreateSequential(area, true, 0, false, 17, nullptr, nullptr));
    // Without any of the three accesses no pixel changes.
    if (layerRows && sourceRows && outputRows) {
        const int32_t width = area.right - area.left;
        std::unique_ptr<uint16_t[]> row(new (std::nothrow) uint16_t[static_cast<size_t>(width) * 4]);
        if (row == nullptr)
            return nullptr;
        const uint16_t levels[3] = {white.c[0], white.c[1], white.c[2]};
        for (int32_t y = area.top; y < area.bottom; ++y) {
            const uint8_t* l = layerRows->ReadLine();
            const uint8_t* s = sourceRows->ReadLine();
            if (l == nullptr || s == nullptr)
                return nullptr;
            for (int32_t x = 0; x < width; ++x) {
                uint16_t in[4];
                memcpy(in, s + static_cast<size_t>(x) * 8, sizeof in);
                OvkEBlendPixel16(l + static_cast<size_t>(x) * 4, in, levels, &row[static_cast<size_t>(x) * 4]);
            }
            if (outputRows->WriteLine(row.get()) != kOvkOk)
                return nullptr;
        }
    }
    outputRows.Reset();
    return output.release();
}

}  // namespace ovke_fix
}  // namespace

void OvkEBlendPixel16(const uint8_t drawn[4], const uint16_t source[4], const uint16_t white[3], uint16_t out[4])
{
    const int32_t a = drawn[3];
    out[3] = source[3];
    for (int k = 0; k < 3; ++k) {
        const int32_t s = source[k];
        if (a == 0) {
            out[k] = source[k];
            continue;
        }
        const int32_t l = drawn[k] * white[k] / 255;
        int32_t v = s;
        if (a == 255)
            v = l;
        else if (l > s)
            v = s + (a * (l - s) + 254) / 255;
        else if (l < s)
            v = s - (a * (s - l) + 254) / 255;
        out[k] = static_cast<uint16_t>(v);
    }
}

OvkEImageServerTccb* OvkEFixLayer(OvkEImageServerTccb* image, const OvkZLayer* layer, uint8_t keepOffsets)
{
    using namespace ovke_fix;
    if (image == nullptr || layer == nullptr)
        return nullptr;
    const int32_t bytes = image->GetBytesPerPixel();
    if (bytes != 4 && bytes != 8)
        return nullptr;
    std::unique_ptr<OvkZLayer> clone(layer->Clone());
    if (clone == nullptr)
        return nullptr;
    BufferHolder picture(bytes == 4 ? Compose8(image, clone.get(), keepOffsets != 0) : Compose16(image, clone.get()));
    if (picture.get() == nullptr)
        return nullptr;
    std::unique_ptr<OvkEImageServerTccb> result(new (std::nothrow) OvkEImageServerTccb);
    if (result == nullptr)
        return nullptr;
    // Build takes over the source's settings, levels and placement; the new
    // picture then replaces its pixels, with the default levels of its size.
    if (result->Build(image, nullptr, true, nullptr, false, 1, false) != kOvkOk)
        return nullptr;
    if (result->SetBuffer(picture.get(), nullptr, nullptr, nullptr) != kOvkOk)
        return nullptr;
    return result.release();
}

OvkEImageServerTccb* OvkEFixText(OvkEImageServerTccb* image, const OvkZPoint& position, const OvkZStringList& lines,
                                 const OvkZTextStyle& style, uint8_t textFlag, uint8_t shadowOn,
                                 const OvkZPixel24& shadowColour, const OvkZPoint& shadowOffset, uint8_t keepOffsets)
{
    if (image == nullptr)
        return nullptr;
    // Process-wide, and never reset: texts measured through their own
    // metafiles, font heights as given.
    OvkYSetStyledTextMetafileCache(true);
    OvkYSetStyledTextSizeAsGiven();
    OvkZLayer layer;
    OvkZTextStyle big(style);
    big.SetSize(style.GetSize() * 10);
    const unsigned char flag = textFlag;
    std::unique_ptr<OvkZBSStyledText> text(Tal_OvkE_CreateBSText(lines, big, flag));
    if (text == nullptr)
        return nullptr;
    std::unique_ptr<OvkZBSStyledText> shadow;
    if (shadowOn != 0) {
        OvkZTextStyle dark(big);
        dark.SetValue1(shadowColour.Red());
        dark.SetValue2(shadowColour.Green());
        dark.SetValue3(shadowColour.Blue());
        shadow.reset(Tal_OvkE_CreateBSText(lines, dark, flag));
    }
    OvkZZoomTransform placement;
    if (placement.SetScale(0.1, position) != kOvkOk)
        placement = OvkZZoomTransform();
    text->SetPlacement(placement, nullptr);
    if (shadow != nullptr) {
        OvkZZoomTransform shadowPlacement;
        if (shadowPlacement.SetScale(0.1, OvkZPoint(position.x + shadowOffset.x, position.y + shadowOffset.y)) !=
            kOvkOk)
            shadowPlacement = OvkZZoomTransform();
        shadow->SetPlacement(shadowPlacement, nullptr);
        // The shadow first, so that the text is drawn over it.
        if (layer.InsertObject(shadow.get(), OvkZLayer::kLast, nullptr, nullptr, false, nullptr) == kOvkOk)
            (void)shadow.release();
    }
    if (layer.InsertObject(text.get(), OvkZLayer::kLast, nullptr, nullptr, false, nullptr) != kOvkOk)
        return nullptr;
    (void)text.release();
    return OvkEFixLayer(image, &layer, keepOffsets);
}
