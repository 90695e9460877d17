// What Wine's PostScript driver's time on an index page depends on: the
// page of 144 camera pictures (12 x 12, each read for its cell as the job
// reads it) printed to a file printer in several forms of the same
// drawing, the forms run in turn (five rounds; median and range of the
// drawing calls' time and of the document's): one StretchDIBits a picture
// in 24-bit top-down rows at the size drawn, in 32-bit rows, in bottom-up
// rows, in 32-bit rows at the size read (stretched by the device), with
// SetStretchBltMode's COLORONCOLOR and HALFTONE, and the page's pictures
// composed into bands (one a row of cells, two rows, three bands, one;
// PrintComposeBand)
// sent in one call each, the rows also clipped to their pictures
// (DrawPrintBand, the job's form on index and contact sheets). Before
// timing, every form's page is rendered by Ghostscript at the printer's
// resolution and compared pixel for pixel with the first form's; the
// printed file's size is shown beside each form.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CBCT_Calc.h"
#include "CBCT_View.h"
#include "CDlgAppPrint.h"
#include "OvkEStartup.h"

#include "BenchPeer.h"
#include "BenchSupport.h"
#include "PrintBenchSupport.h"
#include "TestSupport.h"

using bench::Now;

namespace {
namespace print_driver_forms_bench {

struct Form {
    const char* name;
    int bits;         // 24 or 32
    bool bottomUp;    // rows bottom-up
    bool asRead;      // 32-bit at the size read, stretched onto the rectangle
    int stretchMode;  // SetStretchBltMode, 0 to leave the context's
    int bands;        // 0: a call a picture; else the page's pictures in so many bands
    bool clipped;     // bands: the context clipped to the pictures (the white between them not painted)
};

const Form kForms[] = {
    {"a call a picture, 24-bit top-down, size drawn", 24, false, false, 0, 0, false},
    {"a call a picture, 32-bit top-down", 32, false, false, 0, 0, false},
    {"a call a picture, 24-bit bottom-up", 24, true, false, 0, 0, false},
    {"a call a picture, 32-bit at the size read (stretched)", 32, false, true, 0, 0, false},
    {"a call a picture, 24-bit, COLORONCOLOR", 24, false, false, COLORONCOLOR, 0, false},
    {"a call a picture, 24-bit, HALFTONE", 24, false, false, HALFTONE, 0, false},
    {"12 bands (a row of cells each), 24-bit top-down", 24, false, false, 0, 12, false},
    {"12 bands clipped to the pictures (the job's index sheets)", 24, false, false, 0, 12, true},
    {"6 bands clipped (two rows of cells each)", 24, false, false, 0, 6, true},
    {"3 bands, 24-bit top-down", 24, false, false, 0, 3, false},
    {"1 band (the page's pictures), 24-bit top-down", 24, false, false, 0, 1, false},
};

// One picture ready for a form: its header and rows.
struct Dib {
    BITMAPINFO info{};
    std::vector<BYTE> rows;
};

size_t Stride(int w, int bits)
{
    return (static_cast<size_t>(w) * bits / 8 + 3) & ~static_cast<size_t>(3);
}

// The 24-bit top-down rows (as PrintPrepareForDrawing leaves them) in the
// form's rows.
Dib MakeDib(const CBCT_PrintPicture& prepared, const CBCT_PrintPicture& read, const Form& form)
{
    Dib d;
    if (form.asRead) {
        d.info = read.info;
        d.rows = read.pixels;
        return d;
    }
    const int w = prepared.Width(), h = prepared.Height();
    d.info = prepared.info;
    d.info.bmiHeader.biBitCount = static_cast<WORD>(form.bits);
    d.info.bmiHeader.biHeight = form.bottomUp ? h : -h;
    const size_t from = Stride(w, 24), to = Stride(w, form.bits);
    d.rows.assign(to * h, 0);
    for (int y = 0; y < h; ++y) {
        const BYTE* s = &prepared.pixels[from * y];
        BYTE* t = &d.rows[to * (form.bottomUp ? h - 1 - y : y)];
        for (int x = 0; x < w; ++x)
            memcpy(t + x * form.bits / 8, s + x * 3, 3);
    }
    return d;
}

// The page's pictures in `count` bands (PrintComposeBand): a picture goes
// to the band holding its top.
std::vector<CBCT_PrintBand> MakeBands(const std::vector<CBCT_PrintPicture>& prepared, const std::vector<CRect>& drawn,
                                      int count)
{
    CRect all = drawn[0];
    for (const CRect& r : drawn)
        all.UnionRect(all, r);
    std::vector<CBCT_PrintBand> bands;
    for (int b = 0; b < count; ++b) {
        const int top = all.top + static_cast<int>(static_cast<long long>(all.Height()) * b / count);
        const int limit = all.top + static_cast<int>(static_cast<long long>(all.Height()) * (b + 1) / count);
        std::vector<const CBCT_PrintPicture*> pictures;
        std::vector<CRect> rects;
        for (size_t i = 0; i < drawn.size(); ++i)
            if (drawn[i].top >= top && drawn[i].top < limit) {
                pictures.push_back(&prepared[i]);
                rects.push_back(drawn[i]);
            }
        if (pictures.empty())
            continue;
        CBCT_PrintBand band;
        if (!PrintComposeBand(pictures, rects, &band))
            bench::Fail("composing a band");
        bands.push_back(std::move(band));
    }
    return bands;
}

}  // namespace print_driver_forms_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace print_driver_forms_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    bench::PeerHelper helper;  // runs every Linux command below (BenchPeer.h)
    // Arguments (for profiling one form): the form's index and the rounds;
    // the check against the job's form is then left out.
    const int only = argc > 1 ? atoi(argv[1]) : -1;
    const int rounds = argc > 2 ? std::max(atoi(argv[2]), 1) : bench::kPairs;
    bench::PrintIndexSheet sheet(144, "forms.ps");
    const corvane_test::TempFolder& folder = sheet.folder;
    const std::string& printed = sheet.printed;
    CDlgAppPrint& engine = *sheet.engine;
    CDC& printer = sheet.printer;
    const int cells = static_cast<int>(engine.m_aPictureCells.GetSize());
    const CPoint origin(-printer.GetDeviceCaps(PHYSICALOFFSETX), -printer.GetDeviceCaps(PHYSICALOFFSETY));

    // Each picture read for its cell as the job reads it, and as the job's
    // workers leave it (24-bit rows of the fitted rectangle).
    std::vector<CBCT_PrintPicture> read(cells), prepared(cells);
    std::vector<CRect> drawn(cells);
    for (int i = 0; i < cells; ++i) {
        CRect cell = engine.m_aPictureCells[i];
        if (!ReadPrintPictureForCell(sheet.Picture(i).c_str(), cell.Size(), 0, &read[i]))
            bench::Fail("reading a picture");
        cell.OffsetRect(origin);
        drawn[i] = CBCT_Calc::CalcFittingRect(cell, CRect(0, 0, read[i].Width(), read[i].Height()));
        prepared[i] = read[i];
        if (!PrintPrepareForDrawing(&prepared[i], drawn[i].Width(), drawn[i].Height()) ||
            prepared[i].Width() != drawn[i].Width() || prepared[i].Height() != drawn[i].Height())
            bench::Fail("the picture's rows are not the size drawn");
    }

    // The forms' drawings, made before timing.
    struct Made {
        std::vector<Dib> pictures;
        std::vector<CBCT_PrintBand> bands;
    };
    std::vector<Made> made;
    for (const Form& form : kForms) {
        Made m;
        if (form.bands > 0) {
            m.bands = MakeBands(prepared, drawn, form.bands);
        } else {
            for (int i = 0; i < cells; ++i)
                m.pictures.push_back(MakeDib(prepared[i], read[i], form));
        }
        made.push_back(std::move(m));
    }

    // One page in a form: the drawing calls' seconds and the document's.
    const auto printPage = [&](size_t f, double* drawing) {
        const Form& form = kForms[f];
        DeleteFileA(printed.c_str());
        const double start = Now();
        HDC dc = printer.GetSafeHdc();
        DOCINFOA info{};
        info.cbSize = sizeof info;
        info.lpszDocName = "forms";
        if (StartDocA(dc, &info) <= 0 || StartPage(dc) <= 0)
            bench::Fail("starting the document");
        const int previousMode = form.stretchMode != 0 ? SetStretchBltMode(dc, form.stretchMode) : 0;
        const double drawStart = Now();
        if (form.bands > 0) {
            for (const CBCT_PrintBand& b : made[f].bands) {
                const bool drawnBand = form.clipped
                                           ? DrawPrintBand(&printer, b)
                                           : StretchDIBits(dc, b.area.left, b.area.top, b.area.Width(), b.area.Height(),
                                                           0, 0, b.area.Width(), b.area.Height(), b.rows.data(),
                                                           &b.info, DIB_RGB_COLORS, SRCCOPY) > 0;
                if (!drawnBand)
                    bench::Fail("a band not drawn");
            }
        } else {
            for (int i = 0; i < cells; ++i) {
                const Dib& d = made[f].pictures[i];
                const int h = std::abs(static_cast<int>(d.info.bmiHeader.biHeight));
                if (StretchDIBits(dc, drawn[i].left, drawn[i].top, drawn[i].Width(), drawn[i].Height(), 0, 0,
                                  d.info.bmiHeader.biWidth, h, d.rows.data(), &d.info, DIB_RGB_COLORS, SRCCOPY) <= 0)
                    bench::Fail("a picture not drawn");
            }
        }
        *drawing = Now() - drawStart;
        if (form.stretchMode != 0)
            SetStretchBltMode(dc, previousMode);
        if (EndPage(dc) <= 0 || EndDoc(dc) <= 0)
            bench::Fail("ending the document");
        for (int wait = 0; wait < 500 && !corvane_test::PathExists(printed); ++wait)
            Sleep(10);
        if (!corvane_test::PathExists(printed))
            bench::Fail("the document was not printed");
        return Now() - start;
    };

    // Every form's page against the first form's, rendered at the printer's
    // resolution.
    const int dpi = printer.GetDeviceCaps(LOGPIXELSX);
    std::vector<uint8_t> reference;
    std::vector<double> fileSizes;
    for (size_t f = 0; f < std::size(kForms) && only < 0; ++f) {
        double drawing = 0;
        printPage(f, &drawing);
        std::vector<uint8_t> bytes;
        if (!corvane_test::ReadWholeFile(printed, &bytes))
            bench::Fail("reading the printed file");
        fileSizes.push_back(static_cast<double>(bytes.size()));
        const std::string ppm = folder.File("form.ppm");
        std::string log;
        if (bench::RunCommand("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=ppmraw -r" + std::to_string(dpi) +
                                  " -sOutputFile='" + corvane_test::UnixPath(ppm) + "' '" +
                                  corvane_test::UnixPath(printed) + "'",
                              &log) != 0)
            bench::Fail(("ghostscript: " + log).c_str());
        std::vector<uint8_t> page;
        if (!corvane_test::ReadWholeFile(ppm, &page))
            bench::Fail("reading the rendered page");
        if (f == 0)
            reference = std::move(page);
        else if (page != reference) {
            fprintf(stderr, "form: %s\n", kForms[f].name);
            bench::Fail("a form printed another page than a call a picture");
        }
    }

    std::vector<bench::Series> drawings(std::size(kForms)), documents(std::size(kForms));
    fileSizes.resize(std::size(kForms));
    for (int round = 0; round < rounds; ++round)
        for (size_t f = 0; f < std::size(kForms); ++f) {
            if (only >= 0 && static_cast<size_t>(only) != f)
                continue;
            double drawing = 0;
            documents[f].Add(printPage(f, &drawing));
            drawings[f].Add(drawing);
        }
    (void)OvkETalvorn_Shutdown();

    printf("index page, 144 camera pictures of 4000 x 3000 read for cells of %d x %d at %d dpi, to the file "
           "printer; every form's page rendered equal to the first's; load %s\n",
           engine.m_aPictureCells[0].Width(), engine.m_aPictureCells[0].Height(), dpi, bench::Load().c_str());
    for (size_t f = 0; f < std::size(kForms); ++f)
        if (!drawings[f].runs.empty())
            printf("  %-58s drawing median %6.3f s (%.3f-%.3f)  document %6.3f s (%.3f-%.3f)  file %.2f MB\n",
                   kForms[f].name, drawings[f].Median(), drawings[f].Low(), drawings[f].High(), documents[f].Median(),
                   documents[f].Low(), documents[f].High(), fileSizes[f] / 1e6);
    return 0;
}
