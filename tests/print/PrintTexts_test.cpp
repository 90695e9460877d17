// The print dialog with each of its pages and the header and footer dialog,
// opened as the program opens them: each label that belongs has words from
// the text library (no placeholder "Text <number>") and each text fits its
// control at the dialog's font. Pictures go to shots/texts_print_*.png.
#include "CBCT_ApplicationApp.h"
#include "CDlgAppPrint.h"
#include "CDlgPrintPages.h"
#include "PrintDialogTestSupport.h"
#include "PrintRes.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"
#include "WindowTextCheck.h"

#include <gtest/gtest.h>

TEST(PrintTexts, PrintDialogWithEveryPageAndTheHeaderAndFooter)
{
    CORVANE_REQUIRE_DISPLAY();
    print_test::EngineScope engine;
    print_test::FakePrinter printer;
    corvane_test::TempFolder folder;
    CBCT_ApplicationApp::GetApp()->m_PrintLayoutData.SetDefault();
    const std::string picture = folder.File("p.bmp");
    ASSERT_TRUE(print_test::WriteBmp(picture, 400, 300, 0x2060C0));
    {
        CDlgAppPrint dialog(static_cast<CWnd*>(nullptr));
        dialog.m_aSelectedPaths.Add(picture.c_str());
        dialog.m_fnHandOver = [](CDlgAppPrint*) {};
        ASSERT_TRUE(dialog.Create(IDD_APP_PRINT, nullptr));
        const int pages[3] = {IDD_PRINT_PHOTO, IDD_PRINT_INDEX, IDD_PRINT_CONTACT};
        const char* names[3] = {"print_photo", "print_index", "print_contact"};
        for (int tab = 0; tab < 3; ++tab) {
            dialog.ChangeTabSheet(tab);
            corvane_test::TextWalk::Look(dialog.GetSafeHwnd(), pages[tab], names[tab]);
        }
        corvane_test::TextWalk::Seen(IDD_APP_PRINT);
        dialog.DestroyWindow();
    }
    for (int kind : {kPrintKindIndex, kPrintKindContact}) {
        CDlgPrintHeaderFooter items;
        items.m_nKind = kind;
        ASSERT_TRUE(items.Create(IDD_PRINT_HEADER_FOOTER, nullptr));
        corvane_test::TextWalk::Look(items.GetSafeHwnd(), IDD_PRINT_HEADER_FOOTER, "print_header_footer");
        items.DestroyWindow();
    }
}

TEST(PrintTexts, ZEveryTemplateOfThisProgramWasOpened)
{
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TextWalk::ExpectEveryTemplateOf("print");
}
