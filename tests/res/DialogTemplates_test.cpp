// Every dialog template the framework's resources hold has a text walk: the
// table of walked templates (tests/common/WindowTextCheck.cpp) names it and
// the program whose walk opens it, and names no template that is gone.
#include "WindowTextCheck.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <set>

namespace {
namespace dialog_templates_test {

BOOL CALLBACK AddTemplate(HMODULE, LPCSTR, LPSTR name, LONG_PTR param)
{
    if (IS_INTRESOURCE(name))
        reinterpret_cast<std::set<int>*>(param)->insert(static_cast<int>(reinterpret_cast<ULONG_PTR>(name)));
    return TRUE;
}

}  // namespace dialog_templates_test
}  // namespace

TEST(DialogTemplates, EveryTemplateHasATextWalk)
{
    // The framework's resources are linked into every test program.
    std::set<int> templates;
    ASSERT_TRUE(EnumResourceNamesA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(5), &dialog_templates_test::AddTemplate,
                                   reinterpret_cast<LONG_PTR>(&templates)));  // RT_DIALOG
    ASSERT_GT(templates.size(), 40u);
    std::set<int> walked;
    for (size_t i = 0; i < corvane_test::kWalkedTemplateCount; ++i)
        walked.insert(corvane_test::kWalkedTemplates[i].id);
    for (int id : templates)
        EXPECT_EQ(walked.count(id), 1u) << "dialog template " << id << " is walked by no test program";
    for (int id : walked)
        EXPECT_EQ(templates.count(id), 1u) << "the walk table names template " << id << ", which is gone";
}
