// The six class icons the grids draw as colour-class marks: 16 x 16 buffers
// of 4-byte pixels (blue, green, red, alpha), built from the option
// record's colours or bitmaps.
#include "CBCT_ApplicationApp.h"

#include "OvkXTccbFile.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"

#include <vector>

namespace {
namespace cbct_app_class_icons {

const int kIconSide = 16;

// A buffer is deleted through the section that holds it; null, or a buffer without a section, is
// left alone.
void DeleteTccb(OvkZTccb* tccb)
{
    if (tccb != nullptr && tccb->GetSection() != nullptr)
        (void)tccb->GetSection()->DeleteTccb(tccb);
}

// A new 16 x 16 buffer holding the pixels, or null.
OvkZTccb* MakeIcon(const std::vector<uint32_t>& px)
{
    OvkZTccb* icon = OvkXCreateImageBuffer(kIconSide, kIconSide);
    if (icon == nullptr)
        return nullptr;
    const OvkZRect r(0, 0, kIconSide, kIconSide);
    // WriteRect returns 0 on success. After a failure the new buffer is released here, since the
    // caller only sees null.
    if (icon->WriteRect(r, r, px.data(), OvkZArraySize(kIconSide, kIconSide)) != 0) {
        DeleteTccb(icon);
        return nullptr;
    }
    return icon;
}

}  // namespace cbct_app_class_icons
}  // namespace

void CBCT_ApplicationApp::DeleteClassIcons()
{
    using namespace cbct_app_class_icons;
    for (OvkZTccb*& icon : m_pClassIcon) {
        DeleteTccb(icon);
        icon = nullptr;
    }
}

// Takes ownership of the buffer in every case: a bad index deletes it at once. The old icon goes
// before the new one is stored, so the buffer passed must not be the one already in the slot.
void CBCT_ApplicationApp::SetClassIcon(int icon, OvkZTccb* buffer)
{
    using namespace cbct_app_class_icons;
    if (icon < 0 || icon >= 6) {
        DeleteTccb(buffer);
        return;
    }
    DeleteTccb(m_pClassIcon[icon]);
    m_pClassIcon[icon] = buffer;
}

void CBCT_ApplicationApp::SetClassIcon(int icon, COLORREF colour)
{
    using namespace cbct_app_class_icons;
    if (icon < 0 || icon >= 6)
        return;
    // The cast picks the buffer overload, which empties the slot; if anything fails later the icon
    // is null, not the old one.
    SetClassIcon(icon, static_cast<OvkZTccb*>(nullptr));
    // COLORREF has red in its lowest byte, the pixel has blue there. RGB(255, 128, 0) becomes
    // 0xFFFF8000.
    const uint32_t pixel = 0xFF000000u | (uint32_t(GetRValue(colour)) << 16) | (uint32_t(GetGValue(colour)) << 8) |
                           GetBValue(colour);
    std::vector<uint32_t> px(kIconSide * kIconSide, 0xFFFFFFFFu);
    // Icons 0 to 2 are filled completely; icons 3 to 5 get a bar in rows 0 to 3 and are fully
    // transparent below it.
    for (int y = 0; y < kIconSide; ++y)
        for (int x = 0; x < kIconSide; ++x)
            px[y * kIconSide + x] = y < 4 || icon < 3 ? pixel : 0u;
    m_pClassIcon[icon] = MakeIcon(px);
}

void CBCT_ApplicationApp::SetClassIcon(int icon, CString bitmapPath)
{
    using namespace cbct_app_class_icons;
    if (icon < 0 || icon >= 6)
        return;
    SetClassIcon(icon, static_cast<OvkZTccb*>(nullptr));
    OvkZTccb* picture = OvkXLoadTccbFile(bitmapPath, 1, 255, 4, nullptr, 0, 0, nullptr, 0, 0, nullptr);
    if (picture == nullptr)
        return;
    // The pixels are copied out first, so the loaded picture can be deleted before any of the
    // later returns.
    const OvkZRect r = picture->GetRect();
    const int w = r.Width(), h = r.Height();
    std::vector<uint32_t> source(static_cast<size_t>(w > 0 ? w : 0) * (h > 0 ? h : 0));
    const bool read = w > 0 && h > 0 &&
                      picture->ReadRect(r, OvkZRect(0, 0, w, h), source.data(), OvkZArraySize(w, h)) == 0;
    DeleteTccb(picture);
    if (!read)
        return;
    // Rows 3..13 take the picture's rows 0..10 from column 2 on.
    std::vector<uint32_t> composed(kIconSide * kIconSide, 0xFFFFFFFFu);
    // A smaller picture leaves white around it, a larger one is cut at 14 by 11. Source pixel (0,
    // 0) lands at index 50, which is row 3, column 2.
    for (int y = 0; y < 11 && y < h; ++y)
        for (int x = 0; x < 14 && x < w; ++x)
            composed[(y + 3) * kIconSide + x + 2] = source[static_cast<size_t>(y) * w + x];
    // The white border is recoloured together with the picture's own white. For icons 3 to 5 white
    // gets alpha 0 and the other colours stay.
    for (uint32_t& p : composed) {
        const uint32_t rgb = p & 0xFFFFFF, alpha = p & 0xFF000000u;
        if (icon < 3) {
            // White becomes the mark colour, black becomes white.
            if (rgb == 0xFFFFFF)
                p = alpha | 0x0A246A;
            else if (rgb == 0)
                p = alpha | 0xFFFFFF;
        } else if (rgb == 0xFFFFFF) {
            p = 0x00FFFFFF;
        }
    }
    m_pClassIcon[icon] = MakeIcon(composed);
}

void CBCT_ApplicationApp::ChangeClassIcon()
{
    const int type = m_OptionData.m_nClassType;
    for (int i = 0; i < 6; ++i) {
        // Two icons share each setting: icons 1 and 4 both use entry 1, drawn in their different
        // styles. A type other than 0 or 1 clears all the slots.
        if (type == 0) {
            COLORREF colour = 0;
            if (m_OptionData.GetClassColor(i % 3, &colour))
                SetClassIcon(i, colour);
            else
                SetClassIcon(i, static_cast<OvkZTccb*>(nullptr));
        } else if (type == 1) {
            SetClassIcon(i, m_OptionData.GetClassIconFile(i % 3));
        } else {
            SetClassIcon(i, static_cast<OvkZTccb*>(nullptr));
        }
    }
}
