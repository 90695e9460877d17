/*
 * Builds a ready-to-print index sheet in one constructor: pictures, image engine, file printer,
 * record, then the layout drawn against that printer's context.
 */
#include "PrintBenchSupport.h"

#include <stdio.h>

#include "OvkEStartup.h"

#include "BenchSupport.h"
#include "PictureBenchSupport.h"

namespace bench {

// The folder member is declared before printed, so it already exists when this initializer asks it
// for the path.
PrintIndexSheet::PrintIndexSheet(int count, const std::string& printedName) : printed(folder.File(printedName))
{
    MakeCameraPictures(folder.Path(), count, 8, true);
    if (OvkETalvorn_Startup(1, nullptr, nullptr, nullptr, nullptr) != kOvkOk)
        Fail("starting the image engine");
    filePrinter = std::make_unique<corvane_test::FilePrinter>(printed);
    if (!filePrinter->ready)
        Fail(("adding the file printer: " + filePrinter->why).c_str());
    record.SetDefault();
    record.m_nOrientation = 0;
    record.m_nPrintKind = kPrintKindIndex;
    record.m_nIndexRows = record.m_nIndexColumns = 12;
    engine = std::make_unique<CDlgAppPrint>(&record);
    // Opens whichever printer is the default, so filePrinter must be set up first.
    if (!CreateDefaultPrinterDC(&printer, 0))
        Fail("no context for the file printer");
    engine->DrawPrintLayout(&printer, TRUE);
    // 12 rows of 12 columns give 144.
    if (engine->m_aPictureCells.GetSize() != 144)
        Fail("the layout does not give 144 cells");
}

std::string PrintIndexSheet::Picture(int i) const
{
    char name[64];
    snprintf(name, sizeof name, "photos\\IMG_%d.JPG", i);
    return folder.File(name);
}

}  // namespace bench
