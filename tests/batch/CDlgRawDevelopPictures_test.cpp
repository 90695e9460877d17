// The raw development dialog's pictures: both preset lists take the strip
// of light sources and saturation pictures (the entries' images as the
// presets say), the tool buttons show their icons, and the dialog carries
// the small application icon.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include "BatchDialogSupport.h"
#include "CDlgRawDevelop.h"
#include "PictureColours.h"
#include "RawDevelopTestSupport.h"
#include "RawRes.h"
#include "WindowTestSupport.h"

namespace {
namespace cdlg_raw_develop_pictures_test {

int ItemImage(HWND combo, int index)
{
    COMBOBOXEXITEMA item = {};
    item.mask = CBEIF_IMAGE;
    item.iItem = index;
    if (!::SendMessageA(combo, CBEM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)))
        return -100;
    return item.iImage;
}

TEST(CDlgRawDevelopPictures, PresetListsAndButtonIcons)
{
    CORVANE_REQUIRE_DISPLAY();
    EngineHost host;
    CDlgRawDevelop dialog;
    ASSERT_TRUE(dialog.Create(CDlgRawDevelop::IDD, nullptr));
    HWND hwnd = dialog.GetSafeHwnd();
    ::ShowWindow(hwnd, SW_SHOW);
    corvane_test::PumpUntil([] { return false; }, 50);

    // Kelvin presets: images 0 (3000K) .. 4 (7500K), none for every other
    // entry; saturation presets 6 to 9.
    HWND kelvin = ::GetDlgItem(hwnd, IDC_RAW_CMB_WB_PRESET);
    HWND saturation = ::GetDlgItem(hwnd, IDC_RAW_CMB_SAT_PRESET);
    for (HWND combo : {kelvin, saturation}) {
        HIMAGELIST list = reinterpret_cast<HIMAGELIST>(::SendMessageA(combo, CBEM_GETIMAGELIST, 0, 0));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(ImageList_GetImageCount(list), 10);
        int cx = 0, cy = 0;
        ImageList_GetIconSize(list, &cx, &cy);
        EXPECT_EQ(cx, 16);
        EXPECT_EQ(cy, 16);
    }
    const int kKelvinImages[12] = {0, -1, 0, -1, 1, -1, 1, -1, 2, 3, 1, 4};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(ItemImage(kelvin, i), kKelvinImages[i]) << "entry " << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ItemImage(saturation, i), 6 + i) << "entry " << i;

    const int kButtons[] = {IDC_RAW_BTN_MODE_MOVE, IDC_RAW_BTN_MODE_ZOOMIN, IDC_RAW_BTN_MODE_ZOOMOUT, IDC_RAW_BTN_PREV,
                            IDC_RAW_BTN_NEXT,      IDC_RAW_BTN_ZOOM_REAL,   IDC_RAW_BTN_ZOOM_FIT};
    for (int id : kButtons)
        EXPECT_NE(::SendDlgItemMessageA(hwnd, id, BM_GETIMAGE, IMAGE_ICON, 0), 0) << "button " << id;
    EXPECT_NE(::SendMessageA(hwnd, WM_GETICON, ICON_SMALL, 0), 0);

    // An icon button draws its glyph: more than the face's colours.
    EXPECT_GE(corvane_test::DrawnColours(::GetDlgItem(hwnd, IDC_RAW_BTN_ZOOM_FIT)), 5u);
    EXPECT_FALSE(batch_test::Shot(hwnd, "raw_develop_pictures").empty());
    dialog.DestroyWindow();
}

}  // namespace cdlg_raw_develop_pictures_test
}  // namespace
