// Journeys of sorting: View > Sort By orders the thumbnails by each key and
// in both directions.
#include <gtest/gtest.h>

#include "JourneyTestSupport.h"

using namespace journeys_test;

namespace {
namespace sort_test {

// The range constructor turns each literal into a std::string, so an expected order can be
// compared element by element with the lists that Order and WaitOrder give.
std::vector<std::string> Names(std::initializer_list<const char*> names)
{
    return std::vector<std::string>(names.begin(), names.end());
}

}  // namespace sort_test
}  // namespace

using SortJourney = BrowseJourney;

// One run of the program serves the whole journey, and each step starts from the order and
// direction the step before it left, so the steps cannot be rearranged freely. Menu choices and
// selections are asserted because later steps depend on them; a wrong order is only an
// expectation, so the remaining keys are still tried.
TEST_F(SortJourney, ViewSortByOrdersByEachKeyAndDirection)
{
    using namespace sort_test;
    std::vector<const Picture*> chosen = CameraJpegs(6);
    for (const Picture* p : Exports())
        chosen.push_back(p);
    // A fatal failure inside Start would only leave Start itself; the macro ends the test here as
    // well.
    ASSERT_NO_FATAL_FAILURE(Start(chosen));
    const std::vector<std::string> byName = Names({"DSC_0001.JPG", "DSC_0002.JPG", "DSC_0003.JPG", "DSC_0004.JPG",
                                                   "DSC_0005.JPG", "DSC_0006.JPG", "export_0001.png",
                                                   "export_0002.bmp"});
    ASSERT_EQ(Order(), byName) << "sorted by name at the start";

    // Shooting times 09:14, 09:28, 09:02, 09:16, 09:30, 09:04; the pictures
    // without one come after those with one.
    const std::vector<std::string> byDate = Names({"DSC_0003.JPG", "DSC_0006.JPG", "DSC_0001.JPG", "DSC_0004.JPG",
                                                   "DSC_0002.JPG", "DSC_0005.JPG", "export_0001.png",
                                                   "export_0002.bmp"});
    ASSERT_TRUE(m_bar->Choose(ID_VIEW_SORT_DATE)) << "View > Sort By > Shooting Date by mouse";
    EXPECT_EQ(WaitOrder(byDate), byDate) << "sorted by shooting date";
    SaveShot(TakeShot(), "sort_by_date", RectOf(m_browse));

    ASSERT_TRUE(m_bar->ChooseByKeys(ID_VIEW_SORT_DESCENDING, false)) << "View > Sort By > Descending by keys";
    // The whole list is reversed, not just the dated part: export_0002.bmp and export_0001.png now
    // lead, then DSC_0005.JPG, down to DSC_0003.JPG.
    const std::vector<std::string> byDateDown(byDate.rbegin(), byDate.rend());
    EXPECT_EQ(WaitOrder(byDateDown), byDateDown) << "sorted by shooting date, descending";
    // Ascending has to be back before the other keys are tried, as their expected lists are all
    // ascending.
    ASSERT_TRUE(m_bar->ChooseByKeys(ID_VIEW_SORT_ASCENDING, true)) << "View > Sort By > Ascending by Alt+V";
    EXPECT_EQ(WaitOrder(byDate), byDate) << "ascending again";

    // Formats: JPEG, then BMP, then PNG.
    const std::vector<std::string> byFormat = Names({"DSC_0001.JPG", "DSC_0002.JPG", "DSC_0003.JPG", "DSC_0004.JPG",
                                                     "DSC_0005.JPG", "DSC_0006.JPG", "export_0002.bmp",
                                                     "export_0001.png"});
    // This order differs from the one by name only in its last two entries, so the two exports
    // alone tell the keys apart.
    ASSERT_TRUE(m_bar->Choose(ID_VIEW_SORT_FORMAT)) << "View > Sort By > Format by mouse";
    EXPECT_EQ(WaitOrder(byFormat), byFormat) << "sorted by format";

    // Class 1 on picture 3 and class 2 on picture 2 (the keys 1 and 2 on
    // the selected thumbnail, third and second in the grid's first row
    // now); the pictures without a class come last.
    const Picture& third = *FindPicture("DSC_0003.JPG");
    const Picture& second = *FindPicture("DSC_0002.JPG");
    // The index counts from 0: in the order by format, 2 is DSC_0003.JPG.
    ASSERT_TRUE(SelectByKeys(2));
    ASSERT_TRUE(LooksSelected(WaitShot([&](const Shot& s) { return LooksSelected(s, m_browse, third); }, 10000),
                              m_browse, third))
        << "DSC_0003.JPG selected by Tab and three times Right; selected: " << Selected();
    // The mark must come before the move: 1 goes to DSC_0003.JPG, then Left selects DSC_0002.JPG.
    ASSERT_TRUE(Keys("1 Left"));
    ASSERT_TRUE(LooksSelected(WaitShot([&](const Shot& s) { return LooksSelected(s, m_browse, second); }, 10000),
                              m_browse, second))
        << "DSC_0002.JPG selected by Left; selected: " << Selected();
    ASSERT_TRUE(Keys("2"));
    const std::vector<std::string> byClass = Names({"DSC_0003.JPG", "DSC_0002.JPG", "DSC_0001.JPG", "DSC_0004.JPG",
                                                    "DSC_0005.JPG", "DSC_0006.JPG", "export_0001.png",
                                                    "export_0002.bmp"});
    // The marks run against the names, so DSC_0003.JPG ahead of DSC_0002.JPG can't come from an
    // order by name.
    ASSERT_TRUE(m_bar->ChooseByKeys(ID_VIEW_SORT_CLASS, false)) << "View > Sort By > Class Mark by keys";
    EXPECT_EQ(WaitOrder(byClass), byClass) << "sorted by class";
    SaveShot(TakeShot(), "sort_by_class", RectOf(m_browse));

    ASSERT_TRUE(m_bar->Choose(ID_VIEW_SORT_NAME)) << "View > Sort By > File Name by mouse";
    EXPECT_EQ(WaitOrder(byName), byName) << "sorted by name again";
}
