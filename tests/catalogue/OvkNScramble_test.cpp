// The reader kind of scrambled pictures' packed files.
#include "OvkNScramble.h"

#include <gtest/gtest.h>

TEST(OvkNScramble, KindByInnerExtension)
{
    struct Case {
        const char* extension;
        int32_t kind;
    };
    const Case cases[] = {{"jpg", 1},  {"JPEG", 1}, {"jpe", 1},   {"JfIf", 1}, {"bmp", 0}, {"BMP", 0},
                          {"TIF", 18}, {"tif", 18}, {"tiff", -2}, {"png", -2}, {"", -2},   {"jpg ", -2}};
    for (const Case& c : cases)
        EXPECT_EQ(OvkNGetScrambledImageKind(c.extension), c.kind) << c.extension;
    EXPECT_EQ(OvkNGetScrambledImageKind(nullptr), -2);
}
