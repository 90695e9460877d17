/*
 * Takes the mask and colour bitmaps GetIconInfo creates for an icon, deletes them before attaching
 * another, and measures them.
 */
#include "OvkYToolTip.h"

OvkYIconInfo::OvkYIconInfo(HICON icon) : m_info()
{
    if (icon)
        (void)Attach(icon);
}

void OvkYIconInfo::Clear()
{
    if (m_info.hbmMask)
        ::DeleteObject(m_info.hbmMask);
    if (m_info.hbmColor)
        ::DeleteObject(m_info.hbmColor);
    // Zeroed handles keep a repeated Clear from deleting the same bitmaps twice.
    m_info = ICONINFO();
}

BOOL OvkYIconInfo::Attach(HICON icon)
{
    Clear();
    if (!icon)
        return FALSE;
    const BOOL ok = ::GetIconInfo(icon, &m_info);
    if (!ok)
        m_info = ICONINFO();
    return ok;
}

SIZE OvkYIconInfo::GetSize(bool colour) const
{
    SIZE size = {0, 0};
    // A black-and-white icon has no colour bitmap, giving 0 x 0, and its mask stacks two images:
    // 32 x 32 reads as 32 x 64.
    const HBITMAP bitmap = colour ? m_info.hbmColor : m_info.hbmMask;
    BITMAP b;
    if (bitmap && ::GetObjectA(bitmap, sizeof b, &b) == static_cast<int>(sizeof b)) {
        size.cx = b.bmWidth < 0 ? -b.bmWidth : b.bmWidth;
        size.cy = b.bmHeight < 0 ? -b.bmHeight : b.bmHeight;
    }
    return size;
}
