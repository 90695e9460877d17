// The photo page's size arithmetic without a window: units, steps, the
// conversions and the digit the display keeps.
#include "CDlgPrintPages.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

TEST(PrintPhotoSize, StepsAndConversionsAt600)
{
    // One millimetre is 600 / 25.4 = 23.62 pixels, rounded to 24; the inch step is a tenth, 60
    // pixels.
    EXPECT_EQ(PrintUnitStep(kPrintUnitMillimetre, 600), 24);
    EXPECT_EQ(PrintUnitStep(kPrintUnitInch, 600), 60);
    struct Case {
        int pixels;
        int unit;
        const char* shown;
    } cases[] = {{2126, kPrintUnitMillimetre, "90.0"},
                 {1417, kPrintUnitMillimetre, "60.0"},
                 {2126, kPrintUnitInch, "3.54"},
                 {1417, kPrintUnitInch, "2.36"},
                 {1, kPrintUnitInch, "0.01"}};
    // 2126 pixels are 90.0007 mm, shown as 90.0. One pixel is 0.0017 inch, which plain rounding
    // would show as 0.00, yet 0.01 is expected.
    for (const Case& c : cases)
        EXPECT_STREQ(FormatPrintSize(PrintPixelsToSize(c.pixels, c.unit, 600), c.unit), c.shown) << c.pixels;
    EXPECT_EQ(PrintSizeToPixels(90.0, kPrintUnitMillimetre, 600), 2126);
    // The display's two decimals lose pixels: 2126 shows as 3.54, which converts back to 2124.
    EXPECT_EQ(PrintSizeToPixels(3.54, kPrintUnitInch, 600), 2124);
}

TEST(PrintPhotoSize, TypedValuesThatAreNoSize)
{
    // atof accepts all of these; none may reach an integer conversion.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        int expected;
    } cases[] = {{inf, INT_MAX}, {-inf, 0}, {nan, 0}, {-5.0, 0}, {0.0, 0}, {1e300, INT_MAX}};
    // Converting NaN or an out-of-range double to int is undefined in C++, so the limits must
    // apply first, in both units.
    for (int unit : {kPrintUnitMillimetre, kPrintUnitInch})
        for (const Case& c : cases)
            EXPECT_EQ(PrintSizeToPixels(c.value, unit, 600), c.expected) << c.value << " unit " << unit;
}

TEST(PrintPhotoSize, KeepStepFraction)
{
    // Each result is last plus the whole steps in v - last, cut toward zero, with steps of 1 mm or
    // 0.1 inch. For 88.2 after 90.5 the difference is -2.3, so two steps down give 88.5; rounding
    // down would give 87.5.
    struct Case {
        double v, last;
        int unit;
        double expected;
    } cases[] = {
        {91.3, 90.0, kPrintUnitMillimetre, 91.0}, {60.7, 60.0, kPrintUnitMillimetre, 60.0},
        {91.0, 90.0, kPrintUnitMillimetre, 91.0}, {88.2, 90.5, kPrintUnitMillimetre, 88.5},
        {3.64, 3.54, kPrintUnitInch, 3.64},       {2.40, 2.36, kPrintUnitInch, 2.36},
        {3.51, 3.54, kPrintUnitInch, 3.54},
    };
    // Decimal fractions such as 3.64 have no exact binary form, hence the tolerance.
    for (const Case& c : cases)
        EXPECT_NEAR(KeepStepFraction(c.v, c.last, c.unit), c.expected, 1e-9) << c.v << " after " << c.last;
}
