#ifndef CORVANE_PRINTBENCHSUPPORT_H
#define CORVANE_PRINTBENCHSUPPORT_H
// What the print benchmarks share: the index sheet of camera pictures on a
// file printer that the job and driver benchmarks print.
#include <memory>
#include <string>

#include "CDlgAppPrint.h"

#include "../../tests/common/FilePrinter.h"
#include "TestSupport.h"

namespace bench {

// A temporary folder with `count` camera JPEGs of 4000 x 3000 (8 distinct
// pictures, each with a 160 x 120 Exif thumbnail, smaller than a cell) in
// "photos", the image engine started, a file printer on Wine's PostScript
// driver printing into the folder's `printedName` (the default printer
// while this lives), and the 12 x 12 index sheet (portrait) laid out on it:
// its record, its layout engine with the 144 cells and its printer
// context. Fails the benchmark when any of it cannot be made. The engine
// is left started: a benchmark shuts it down before it reports.
class PrintIndexSheet {
public:
    PrintIndexSheet(int count, const std::string& printedName);
    PrintIndexSheet(const PrintIndexSheet&) = delete;
    PrintIndexSheet& operator=(const PrintIndexSheet&) = delete;

    // The path of picture i ("photos\IMG_<i>.JPG" in the folder).
    std::string Picture(int i) const;

    corvane_test::TempFolder folder;
    const std::string printed;  // the file printer's output
    std::unique_ptr<corvane_test::FilePrinter> filePrinter;
    CBCT_PrintLayoutData record;
    std::unique_ptr<CDlgAppPrint> engine;  // over `record`
    CDC printer;                           // the file printer's context the layout measured on
};

}  // namespace bench

#endif
