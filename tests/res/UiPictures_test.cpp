// The generated pictures as the windows load them: every bitmap, cursor and
// icon id the framework asks for is in the resources of the test program
// and of the built Corvane.dll, at the size the window asks (an image made
// for that size, not one the loader would have to scale), and the tool bar
// and preset strips hold one distinct picture per slot on their mask colour.
#include "TestSupport.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {
namespace ui_pictures_test {

enum Kind { Bitmap, Cursor, Icon };

struct Picture {
    Kind kind;
    UINT id;
    int width, height;  // of the bitmap, or of the cursor or icon image asked for
    int hotX, hotY;     // cursors
};

const Picture kPictures[] = {
    // Browse window tool bar: editions 1 and 2 (19 images), viewer (16),
    // 24 and 16 pixels, normal and hot.
    {Bitmap, 1006, 19 * 24, 24},
    {Bitmap, 1009, 19 * 24, 24},
    {Bitmap, 1008, 19 * 16, 16},
    {Bitmap, 1007, 19 * 16, 16},
    {Bitmap, 1061, 16 * 24, 24},
    {Bitmap, 1064, 16 * 24, 24},
    {Bitmap, 1063, 16 * 16, 16},
    {Bitmap, 1062, 16 * 16, 16},
    // Raw development presets; the menu bar's strip and the font types.
    {Bitmap, 26004, 160, 16},
    {Bitmap, 1030, 200, 18},
    {Bitmap, 753, 30, 15},
    // Image window mouse modes.
    {Cursor, 1039, 32, 32, 12, 12},
    {Cursor, 1036, 32, 32, 12, 12},
    {Cursor, 1037, 32, 32, 16, 16},
    {Cursor, 1038, 32, 32, 2, 29},
    // Application icons (frames, raw and card import dialogs).
    {Icon, 128, 24, 24},
    {Icon, 128, 32, 32},
    {Icon, 143, 24, 24},
    // Image window pin; zoom panel; mode bar; display pane.
    {Icon, 903, 16, 16},
    {Icon, 972, 16, 16},
    {Icon, 1067, 16, 16},
    {Icon, 955, 16, 16},
    {Icon, 886, 16, 16},
    {Icon, 978, 16, 16},
    {Icon, 909, 16, 16},
    {Icon, 993, 16, 16},
    {Icon, 922, 16, 16},
    {Icon, 1001, 16, 16},
    {Icon, 933, 16, 16},
    {Icon, 985, 16, 16},
    {Icon, 916, 16, 16},
    {Icon, 1015, 16, 16},
    {Icon, 866, 16, 16},
    {Icon, 1000, 16, 16},
    {Icon, 932, 16, 16},
    {Icon, 999, 16, 16},
    {Icon, 931, 16, 16},
    {Icon, 998, 16, 16},
    {Icon, 930, 16, 16},
    {Icon, 983, 16, 16},
    {Icon, 982, 16, 16},
    {Icon, 914, 16, 16},
    {Icon, 913, 16, 16},
    {Icon, 1003, 24, 24},
    {Icon, 1004, 24, 24},
    {Icon, 1005, 24, 24},
    {Icon, 1002, 24, 24},
    // Property headers (12) and the card import's picture (32).
    {Icon, 813, 12, 12},
    {Icon, 813, 32, 32},
    // Stepping buttons of the strip, the raw and the print dialogs.
    {Icon, 940, 16, 16},
    {Icon, 870, 16, 16},
    {Icon, 966, 16, 16},
    {Icon, 897, 16, 16},
    {Icon, 995, 16, 16},
    {Icon, 927, 16, 16},
    {Icon, 798, 16, 16},
    // Raw development: the grey-point picker.
    {Icon, 973, 16, 16},
    {Icon, 904, 16, 16},
    // Print dialog: cell shapes and page orientations.
    {Icon, 1026, 16, 16},
    {Icon, 1027, 16, 16},
    {Icon, 1028, 16, 16},
    {Icon, 1044, 32, 32},
    {Icon, 1045, 32, 32},
    // Folder tree's search root; the names arrow; the rename picture.
    {Icon, 917, 16, 16},
    {Icon, 830, 24, 32},
    {Icon, 862, 32, 32},
    {Icon, 852, 16, 16},
    // Full-screen palette.
    {Icon, 950, 16, 16},
    {Icon, 881, 16, 16},
    {Icon, 1049, 16, 16},
    {Icon, 981, 16, 16},
    {Icon, 925, 16, 16},
    {Icon, 1046, 16, 16},
    {Icon, 1047, 16, 16},
    {Icon, 941, 16, 16},
    {Icon, 871, 16, 16},
    {Icon, 1048, 16, 16},
    {Icon, 1051, 16, 16},
    {Icon, 953, 16, 16},
    {Icon, 884, 16, 16},
    {Icon, 971, 16, 16},
    {Icon, 974, 16, 16},
    {Icon, 902, 16, 16},
    {Icon, 905, 16, 16},
    {Icon, 1052, 16, 16},
    {Icon, 1054, 24, 24},
    {Icon, 1055, 24, 24},
    {Icon, 1053, 24, 24},
    {Icon, 1056, 24, 24},
    {Icon, 812, 12, 12},
    // Collections' class filter, the menu bar's document icon.
    {Icon, 935, 16, 16},
    {Icon, 863, 16, 16},
    {Icon, 1042, 16, 16},
};

std::string Describe(const Picture& p)
{
    static const char* const kKinds[] = {"bitmap", "cursor", "icon"};
    return std::string(kKinds[p.kind]) + " " + std::to_string(p.id) + " at " + std::to_string(p.width) + " x " +
           std::to_string(p.height);
}

const BYTE* ResourceBytes(HMODULE module, UINT id, LPCSTR type, DWORD* size = nullptr)
{
    HRSRC info = ::FindResourceA(module, MAKEINTRESOURCEA(id), type);
    if (info == nullptr)
        return nullptr;
    if (size != nullptr)
        *size = ::SizeofResource(module, info);
    HGLOBAL data = ::LoadResource(module, info);
    return data != nullptr ? static_cast<const BYTE*>(::LockResource(data)) : nullptr;
}

// The header of the icon or cursor image the loader picks for the size from
// the group; null when the group is missing. A cursor image starts with its
// hot spot (two 16-bit words).
const BITMAPINFOHEADER* PickedImage(HMODULE module, const Picture& p, POINT* hotSpot)
{
    const bool icon = p.kind == Icon;
    const BYTE* group = ResourceBytes(module, p.id, icon ? RT_GROUP_ICON : RT_GROUP_CURSOR);
    if (group == nullptr)
        return nullptr;
    const int image = ::LookupIconIdFromDirectoryEx(const_cast<BYTE*>(group), icon ? TRUE : FALSE, p.width, p.height,
                                                    LR_DEFAULTCOLOR);
    const BYTE* bytes = ResourceBytes(module, image, icon ? RT_ICON : RT_CURSOR);
    if (bytes == nullptr)
        return nullptr;
    if (!icon) {
        const WORD* spot = reinterpret_cast<const WORD*>(bytes);
        hotSpot->x = spot[0];
        hotSpot->y = spot[1];
        bytes += 4;
    }
    return reinterpret_cast<const BITMAPINFOHEADER*>(bytes);
}

// The 24-bit rows of a bitmap resource, top row first, as 0xRRGGBB.
std::vector<unsigned> BitmapPixels(const BITMAPINFOHEADER* header)
{
    std::vector<unsigned> pixels;
    if (header->biBitCount != 24 || header->biCompression != BI_RGB)
        return pixels;
    const int w = header->biWidth, h = std::abs(header->biHeight);
    const int stride = (w * 3 + 3) & ~3;
    const BYTE* bits = reinterpret_cast<const BYTE*>(header) + header->biSize;
    for (int y = 0; y < h; ++y) {
        const BYTE* row = bits + static_cast<size_t>(header->biHeight > 0 ? h - 1 - y : y) * stride;
        for (int x = 0; x < w; ++x)
            pixels.push_back(row[x * 3 + 2] << 16 | row[x * 3 + 1] << 8 | row[x * 3]);
    }
    return pixels;
}

// Checks one module's pictures against the table.
void CheckModule(HMODULE module, const char* name)
{
    SCOPED_TRACE(name);
    for (const Picture& p : kPictures) {
        SCOPED_TRACE(Describe(p));
        if (p.kind == Bitmap) {
            const BYTE* bytes = ResourceBytes(module, p.id, RT_BITMAP);
            ASSERT_NE(bytes, nullptr);
            const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(bytes);
            EXPECT_EQ(header->biWidth, p.width);
            EXPECT_EQ(std::abs(header->biHeight), p.height);
            EXPECT_EQ(header->biBitCount, 24);
            continue;
        }
        POINT hot = {-1, -1};
        const BITMAPINFOHEADER* header = PickedImage(module, p, &hot);
        ASSERT_NE(header, nullptr);
        // An icon or cursor image keeps the colour and mask halves in one
        // height.
        EXPECT_EQ(header->biWidth, p.width);
        EXPECT_EQ(header->biHeight, 2 * p.height);
        if (p.kind == Cursor) {
            EXPECT_EQ(hot.x, p.hotX);
            EXPECT_EQ(hot.y, p.hotY);
        }
    }
}

TEST(UiPictures, EveryIdLoadsFromTheTestProgramAtItsSize)
{
    HMODULE self = ::GetModuleHandleA(nullptr);
    CheckModule(self, "test program");
    // And through the loader, as the windows do.
    for (const Picture& p : kPictures) {
        SCOPED_TRACE(Describe(p));
        const UINT type = p.kind == Bitmap ? IMAGE_BITMAP : p.kind == Cursor ? IMAGE_CURSOR : IMAGE_ICON;
        const int cx = p.kind == Bitmap ? 0 : p.width, cy = p.kind == Bitmap ? 0 : p.height;
        HANDLE image = ::LoadImageA(self, MAKEINTRESOURCEA(p.id), type, cx, cy,
                                    type == IMAGE_BITMAP ? LR_CREATEDIBSECTION : 0);
        ASSERT_NE(image, nullptr);
        if (type == IMAGE_BITMAP) {
            BITMAP info = {};
            ASSERT_NE(::GetObjectA(image, sizeof(info), &info), 0);
            EXPECT_EQ(info.bmWidth, p.width);
            EXPECT_EQ(info.bmHeight, p.height);
            ::DeleteObject(image);
            continue;
        }
        ICONINFO info = {};
        ASSERT_TRUE(::GetIconInfo(static_cast<HICON>(image), &info));
        BITMAP mask = {};
        ::GetObjectA(info.hbmMask, sizeof(mask), &mask);
        EXPECT_EQ(mask.bmWidth, p.width);
        if (type == IMAGE_CURSOR) {
            EXPECT_EQ(static_cast<int>(info.xHotspot), p.hotX);
            EXPECT_EQ(static_cast<int>(info.yHotspot), p.hotY);
        }
        if (info.hbmColor != nullptr)
            ::DeleteObject(info.hbmColor);
        ::DeleteObject(info.hbmMask);
        if (type == IMAGE_CURSOR)
            ::DestroyCursor(static_cast<HCURSOR>(image));
        else
            ::DestroyIcon(static_cast<HICON>(image));
    }
}

TEST(UiPictures, EveryIdIsInTheBuiltLibrary)
{
    const std::string path = corvane_test::BuildFolder() + "\\Corvane.dll";
    HMODULE library = ::LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(library, nullptr) << path;
    CheckModule(library, "Corvane.dll");
    ::FreeLibrary(library);
}

// Each slot of a strip holds a picture of its own on the mask colour: the
// corners are the mask, a good part of the slot is not, no two slots are the
// same, and a hot row differs from its normal row in every slot.
TEST(UiPictures, StripsHoldOneDistinctPicturePerSlot)
{
    struct Strip {
        UINT id, pairedWith;  // a hot row and its normal row (0: none)
        int side, slots;
        unsigned mask;
    };
    const Strip kStrips[] = {
        {1006, 0, 24, 19, 0xFFFFFF},    {1009, 1006, 24, 19, 0xFFFFFF}, {1008, 0, 16, 19, 0xFFFFFF},
        {1007, 1008, 16, 19, 0xFFFFFF}, {1061, 0, 24, 16, 0xFFFFFF},    {1064, 1061, 24, 16, 0xFFFFFF},
        {1063, 0, 16, 16, 0xFFFFFF},    {1062, 1063, 16, 16, 0xFFFFFF}, {26004, 0, 16, 10, 0xFF00FF},
    };
    HMODULE self = ::GetModuleHandleA(nullptr);
    auto pixels = [self](UINT id) {
        const BYTE* bytes = ResourceBytes(self, id, RT_BITMAP);
        return bytes ? BitmapPixels(reinterpret_cast<const BITMAPINFOHEADER*>(bytes)) : std::vector<unsigned>();
    };
    for (const Strip& s : kStrips) {
        SCOPED_TRACE(s.id);
        const std::vector<unsigned> row = pixels(s.id);
        const int width = s.side * s.slots;
        ASSERT_EQ(row.size(), static_cast<size_t>(width * s.side));
        const std::vector<unsigned> normal = s.pairedWith ? pixels(s.pairedWith) : std::vector<unsigned>();
        std::set<std::vector<unsigned>> seen;
        for (int slot = 0; slot < s.slots; ++slot) {
            std::vector<unsigned> picture;
            int drawn = 0, changed = 0;
            for (int y = 0; y < s.side; ++y)
                for (int x = slot * s.side; x < (slot + 1) * s.side; ++x) {
                    const unsigned p = row[static_cast<size_t>(y) * width + x];
                    picture.push_back(p);
                    drawn += p != s.mask;
                    if (!normal.empty())
                        changed += p != normal[static_cast<size_t>(y) * width + x];
                }
            EXPECT_EQ(picture.front(), s.mask) << "slot " << slot;
            EXPECT_EQ(picture.back(), s.mask) << "slot " << slot;
            EXPECT_GT(drawn, s.side * s.side / 8) << "slot " << slot;
            EXPECT_TRUE(seen.insert(picture).second) << "slot " << slot << " repeats another";
            if (!normal.empty()) {
                EXPECT_GT(changed, 0) << "slot " << slot << " has no hot form";
            }
        }
    }
}

}  // namespace ui_pictures_test
}  // namespace
