// The built Corvane.dll loaded as the framework loads it, its entries
// called by their exported names: the output colour-profile method, the
// start-up pair, text objects, picture views, the display object, and an
// engine image deleted as soon as it is answered.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "OvkEExport.h"
#include "OvkEStartup.h"
#include "OvkXTccbPicView.h"
#include "OvkZBSStyledText.h"
#include "OvkZLookUpTable.h"
#include "TestSupport.h"
#include "readers/ReaderTestSupport.h"

namespace {
namespace ovke_entries_test {

// Looks up an export by its undecorated name and types it as F, which callers take from decltype
// of the header's declaration, so the pointer keeps the declared signature. decltype does not
// evaluate its operand, so naming a function there does not call it. A name the module does not
// export gives a null pointer, which has to be tested before the call.
template <class F> F Entry(HMODULE module, const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

TEST(CorvaneEntries, CalledByTheirExportedNames)
{
    const std::string dll = corvane_test::BuildFolder() + "\\Corvane.dll";
    // The handle stays open to the end of the test because each pointer fetched below points into
    // this module.
    HMODULE module = LoadLibraryA(dll.c_str());
    ASSERT_NE(module, nullptr) << dll;
    auto getIcc = Entry<decltype(&Tal_GetOutputICCMethod)>(module, "Tal_GetOutputICCMethod");
    auto setIcc = Entry<decltype(&Tal_SetOutputICCMethod)>(module, "Tal_SetOutputICCMethod");
    auto startup = Entry<decltype(&OvkETalvorn_Startup)>(module, "OvkETalvorn_Startup");
    auto shutdown = Entry<decltype(&OvkETalvorn_Shutdown)>(module, "OvkETalvorn_Shutdown");
    auto createText = Entry<decltype(&Tal_OvkE_CreateBSText)>(module, "Tal_OvkE_CreateBSText");
    auto newView = Entry<decltype(&Tal_New_OvkXTccbPicView)>(module, "Tal_New_OvkXTccbPicView");
    auto deleteView = Entry<decltype(&Tal_Delete_OvkXTccbPicView)>(module, "Tal_Delete_OvkXTccbPicView");
    auto display = Entry<decltype(&Tal_OvkXTccbHost_GetDisplayObject)>(module, "Tal_OvkXTccbHost_GetDisplayObject");
    auto createTccb = Entry<decltype(&Tal_OvkXTccbHost_CreateTccb)>(module, "Tal_OvkXTccbHost_CreateTccb");
    auto read = Entry<decltype(&Tal_OvkETalvorn_Read)>(module, "Tal_OvkETalvorn_Read");
    // Ends the test before a null pointer can be called; every entry used further down is in this
    // condition.
    ASSERT_TRUE(getIcc && setIcc && startup && shutdown && createText && newView && deleteView && display &&
                createTccb && read);
    // These entries are only looked up, never called, so this loop proves the names and nothing
    // about their behaviour. The name is streamed to tell which one is absent.
    for (const char* name : {"Tal_OvkETalvorn_ReadTRF", "Tal_OvkETalvorn_ReadTEF", "Tal_OvkETalvorn_Filter",
                             "Tal_OvkE_FixLayer", "Tal_OvkE_FixText", "Tal_OvkETalvorn_Convert08Channel"})
        EXPECT_NE(GetProcAddress(module, name), nullptr) << name;

    // The output method: 1 before any call, then 1 for any non-zero value.
    EXPECT_EQ(getIcc(), 1);
    // 2 reads back as 1, so the method behaves as a switch and the number passed in is not kept.
    setIcc(2);
    EXPECT_EQ(getIcc(), 1);
    setIcc(0);
    EXPECT_EQ(getIcc(), 0);
    // Puts the method back to the 1 found at the start, so that the steps below run with the
    // initial setting.
    setIcc(1);
    // Before the start-up call the entries must still answer: deleting null does nothing, and the
    // display object and a new buffer are null. The same display call gives an object once the
    // library has started.
    deleteView(nullptr);
    EXPECT_EQ(display(), nullptr);
    EXPECT_EQ(createTccb(4, nullptr, 0, 0, nullptr), nullptr);

    // The library's own start, with its swap files in a folder of the test.
    corvane_test::TempFolder folder;
    // The current directory belongs to the whole process, so it is saved here and set back in the
    // last line. That happens before the folder object is destroyed, since Windows does not remove
    // a directory that is a process's current one.
    char previous[MAX_PATH] = {0};
    ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, previous), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(folder.Path().c_str()));
    ASSERT_EQ(startup(1, "TALVORN Studio", nullptr, nullptr, nullptr), kOvkOk);
    EXPECT_NE(display(), nullptr);

    OvkZStringList lines;
    lines.AddTail("Entry");
    OvkZTextStyle style;
    style.SetFaceName("Arial");
    style.SetSize(30);
    // The third argument is the opacity. 255 leaves the text without a table set, while 128 below
    // must create one and read back as 128.
    OvkZBSStyledText* opaque = createText(lines, style, 255);
    ASSERT_NE(opaque, nullptr);
    EXPECT_EQ(opaque->GetOpacity()->PeekSet(), nullptr);
    delete opaque;
    OvkZBSStyledText* half = createText(lines, style, 128);
    ASSERT_NE(half, nullptr);
    ASSERT_NE(half->GetOpacity()->PeekSet(), nullptr);
    EXPECT_EQ(half->GetOpacity()->PeekSet()->GetMode(), static_cast<uint32_t>(OvkZBSOpacity::kModeOpacity));
    EXPECT_EQ(half->GetOpacity()->GetOpacity(), 128);
    delete half;

    OvkXTccbPicView* view = newView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->displaySetting, 50);
    EXPECT_EQ(view->displayMode, 2);
    EXPECT_EQ(view->displayCount, 256);
    deleteView(view);

    // A picture read and deleted at once: its reference count is 0.
    ASSERT_TRUE(reader_test::WritePpm(folder.File("a.ppm"), reader_test::RgbPattern(24, 16), 24, 16));
    // Making the JPEG needs cjpeg on the host; without it only this read is skipped and the
    // remaining checks still run.
    if (corvane_test::HostToolAvailable("cjpeg")) {
        ASSERT_EQ(reader_test::RunTool(folder, "cjpeg a.ppm > a.jpg"), 0);
        const std::string jpg = folder.File("a.jpg");
        OvkEImageServerTccb* image = read(jpg.c_str(), nullptr, 0, 0, -2, 0, nullptr);
        ASSERT_NE(image, nullptr);
        delete image;
    }
    // A null path is answered with null, and the library is still able to shut down afterwards.
    EXPECT_EQ(read(nullptr, nullptr, 0, 0, -2, 0, nullptr), nullptr);

    // Shut down comes last, after the texts, the view and the image have been deleted, so no
    // object of the library outlives it.
    EXPECT_EQ(shutdown(), kOvkOk);
    EXPECT_TRUE(SetCurrentDirectoryA(previous));
}

}  // namespace ovke_entries_test
}  // namespace
