// The panels' icons and the image windows' cursors, loaded once a process:
// every panel shows the same handle, and a panel that goes leaves it valid
// for the others.
#include "BrowseTestSupport.h"

#include "BrowsePanelIcons.h"
#include "CDlgVLBMode.h"

namespace {
namespace browse_panel_icons_test {

// The icon's size when the handle is a live icon; 0 x 0 otherwise.
CSize IconSize(HICON icon)
{
    ICONINFO info = {};
    if (icon == nullptr || !::GetIconInfo(icon, &info))
        return CSize(0, 0);
    BITMAP bitmap = {};
    ::GetObjectA(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    const int height = info.hbmColor != nullptr ? bitmap.bmHeight : bitmap.bmHeight / 2;
    if (info.hbmColor != nullptr)
        ::DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr)
        ::DeleteObject(info.hbmMask);
    return CSize(bitmap.bmWidth, height);
}

TEST(BrowsePanelIcons, OneHandlePerIconAndSizeSizedAsAsked)
{
    struct Case {
        UINT id;
        int size;
    };
    const Case cases[] = {{955, 16}, {886, 16}, {1003, 24}, {913, 16}, {913, 24}};
    for (const Case& c : cases) {
        HICON first = browse_panel::SharedIcon(c.id, c.size);
        ASSERT_NE(first, nullptr) << c.id;
        EXPECT_EQ(browse_panel::SharedIcon(c.id, c.size), first) << c.id;
        EXPECT_EQ(IconSize(first), CSize(c.size, c.size)) << c.id;
    }
    EXPECT_NE(browse_panel::SharedIcon(913, 16), browse_panel::SharedIcon(913, 24));
    EXPECT_NE(browse_panel::SharedIcon(955, 16), browse_panel::SharedIcon(886, 16));
    // A resource that is not there: null each time, nothing kept.
    EXPECT_EQ(browse_panel::SharedIcon(64999, 16), nullptr);
    EXPECT_EQ(browse_panel::SharedIcon(64999, 16), nullptr);
    HCURSOR cursor = browse_panel::SharedCursor(1039);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(browse_panel::SharedCursor(1039), cursor);
    EXPECT_EQ(browse_panel::SharedCursor(64999), nullptr);
}

TEST(BrowsePanelIcons, APanelThatGoesLeavesItsIconsToTheOthers)
{
    CORVANE_REQUIRE_DISPLAY();
    TestApp().SetStatusForTest(0x404);
    PaneParent parent(700, 200);
    auto first = std::make_unique<CDlgVLBMode>();
    ASSERT_TRUE(first->CreatePanel(&parent));
    CDlgVLBMode second;
    ASSERT_TRUE(second.CreatePanel(&parent));
    // Both bars, and the zoom palettes inside them, show the same handles.
    const HICON pin = first->m_BtnPin.m_hDisabledIcon;
    const HICON fitHot = first->m_ViewZoom.m_BtnFit.m_hHotIcon;
    ASSERT_NE(pin, nullptr);
    ASSERT_NE(fitHot, nullptr);
    EXPECT_EQ(pin, browse_panel::SharedIcon(1067, 16));
    EXPECT_EQ(fitHot, browse_panel::SharedIcon(886, 16));
    EXPECT_EQ(second.m_BtnPin.m_hDisabledIcon, pin);
    EXPECT_EQ(second.m_ViewZoom.m_BtnFit.m_hHotIcon, fitHot);
    first.reset();
    // The first bar is gone; the second one's icons still draw.
    EXPECT_EQ(IconSize(pin), CSize(16, 16));
    EXPECT_EQ(IconSize(fitHot), CSize(16, 16));
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 16, 16);
    ::ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    EXPECT_TRUE(::DrawIconEx(dc, 0, 0, fitHot, 16, 16, 0, nullptr, DI_NORMAL));
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
}

}  // namespace browse_panel_icons_test
}  // namespace
