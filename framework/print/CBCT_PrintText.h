#ifndef CORVANE_CBCT_PRINTTEXT_H
#define CORVANE_CBCT_PRINTTEXT_H
// Texts shared by the printed page and its preview: text measurement with
// the overhangs of the first and last characters, the header and footer
// item texts, the picture record the preview and the page draw from, and
// the drag block that carries a picture from one preview cell to another.
#include "CBCT_PrintLayoutData.h"

#include "afx.h"

#include <shlobj.h>

#include <vector>

// The box a text takes in the DC's selected font: DrawText's measured box
// widened by the overhangs of the lines' first and last characters and
// lowered by the font's line gap. An empty text measures as an empty
// rectangle.
CRect g_fnCalcTextRect(CDC* dc, CString text);

// A DROPFILES block (movable, zero-filled) carrying the text as its single
// ANSI file name; null when it cannot be allocated. The caller frees it.
HGLOBAL g_fnCreateDropFiles(CString text);

// The first file name of a DROPFILES block, read only within the block's
// size; FALSE for a block too small, wide names, or a name that runs past
// the end.
BOOL ReadDropFilesName(HGLOBAL block, CString* name);

// The source cell and picture of a drag text "RectIndex:<s>\PictIndex:<S>";
// FALSE when either key is missing.
BOOL ParsePictureDragText(const CString& text, int* cell, int* picture);

// One picture as the page and the preview draw it: a 32-bit DIB and what
// its texts need.
struct CBCT_PrintPicture {
    BITMAPINFO info{};  // 32-bit header; height negative for top-down rows
    std::vector<BYTE> pixels;
    CString fileName;    // file name with extension
    CTime shootingDate;  // valid only when hasShootingDate
    bool hasShootingDate = false;
    std::vector<CString> infoLines;  // the 25 information items ("---" when none)

    int Width() const { return info.bmiHeader.biWidth; }
    int Height() const { return info.bmiHeader.biHeight < 0 ? -info.bmiHeader.biHeight : info.bmiHeader.biHeight; }
    // The information lines the contact item mask selects, "---" as a blank.
    std::vector<CString> ContactLines(DWORD mask) const;
};

// The text of header or footer slot `slot` of the kind for page `page` of
// `pages`; empty when the slot's code selects nothing (0, or a text the
// slot's list does not have).
CString HeaderFooterText(const CBCT_PrintLayoutData& record, int kind, int slot, int page, int pages);

// The photo date's box in the drawn rectangle: the rectangle cut to f of its
// width and height (0.95 on precut paper, 0.98 on plain), its left edge
// moved so that a text of the width ends at the cut.
CRect PhotoDateBox(CRect drawn, int textWidth, bool precut);

// A quarter turn of a 32-bit picture: 90 degrees clockwise, or 270 with
// `back`; the rows come out top-down.
void PrintTurnPicture(CBCT_PrintPicture* picture, bool back);

// Nearest-pixel copy of a 32-bit picture at nw x nh; the rows come out
// top-down.
void PrintResamplePicture(CBCT_PrintPicture* picture, int nw, int nh);

// Stretches the whole picture onto `drawn` (logical units of the DC) with
// StretchDIBits (DIB_RGB_COLORS, SRCCOPY). A picture larger than the
// rectangle's size in device pixels is first sampled down to that size
// (nearest pixel, as PrintResamplePicture) into 24-bit rows, so that the
// device gets each pixel it prints once, in the format a printer driver
// takes as it is; a picture no larger goes as it is, for the device to
// enlarge. Answers StretchDIBits' result.
int DrawPrintPicture(CDC* dc, CRect drawn, const CBCT_PrintPicture& picture);

// Turns a 32-bit picture into the rows DrawPrintPicture would send for a
// rectangle of w x h device pixels: sampled down to that size when larger
// (as DrawPrintPicture samples), in 24-bit top-down rows (each padded to 4
// bytes). Drawn onto that rectangle, the result reaches the device as those
// very rows, with nothing left to sample or convert on the drawing thread.
// False, the picture unchanged, when it is not a whole 32-bit picture or
// the size is empty.
bool PrintPrepareForDrawing(CBCT_PrintPicture* picture, int w, int h);

// Whether a picture goes into a band as it is: 24-bit top-down rows of
// exactly the rectangle's size (PrintPrepareForDrawing's), the rectangle
// in device pixels (a context in MM_TEXT).
bool PrintPictureFitsBand(const CBCT_PrintPicture& picture, CRect drawn);

// Pictures of one row of a page sent to the device in one call: the
// bounding box of their rectangles in 24-bit top-down rows, white where no
// picture is, and the rectangles (the clip when it is drawn).
struct CBCT_PrintBand {
    CRect area;
    BITMAPINFO info{};
    std::vector<BYTE> rows;
    std::vector<CRect> pictures;
};

// Composes the band of the pictures (each PrintPictureFitsBand with its
// rectangle; the rectangles do not overlap). False, the band empty, with
// no picture or a picture that does not fit.
bool PrintComposeBand(const std::vector<const CBCT_PrintPicture*>& pictures, const std::vector<CRect>& drawn,
                      CBCT_PrintBand* band);

// Draws the band with one StretchDIBits at its own size, the context
// clipped to its pictures' rectangles (within any clip it had, which comes
// back after), so that only the pictures' pixels reach the page, as
// DrawPrintPicture would put them. A printer driver then handles the row's
// pictures in one call: Wine's PostScript driver commits and frees its
// buffers and writes its headers and clip once for the band, not once a
// picture, which under load costs it several milliseconds a call. False,
// nothing drawn, when the context does not map the band's logical units to
// device pixels one to one (the caller draws its pictures one by one) or
// the call fails.
bool DrawPrintBand(CDC* dc, const CBCT_PrintBand& band);

// Reads a picture for a cell of cell.cx x cell.cy printer pixels, upright
// as its Exif orientation says: with
// turnMode 1 (2) a picture whose orientation differs from the cell's is
// turned by 90 (270) degrees, and the picture is reduced as PrintReducedSize
// says for the cell. A JPEG is decoded at the smallest libjpeg scale that
// still covers that size. FALSE when the file cannot be read.
bool ReadPrintPictureForCell(const CString& path, CSize cell, int turnMode, CBCT_PrintPicture* out);

// A JPEG larger than maxSide x maxSide (upright) decoded at the smallest
// libjpeg scale that still covers the fitted size, sampled down to it and
// turned upright by its Exif orientation (1, 3, 6 or 8). FALSE, out left
// alone, for anything else (another format, a mirrored orientation, a
// picture within maxSide, a broken file): the caller then reads it the
// general way. Safe on several threads.
bool ReadPrintJpegFitted(const CString& path, int maxSide, CBCT_PrintPicture* out);

// Selects a font (its height already in the unit the DC's font creation
// takes), a text colour and a transparent background; puts the previous
// ones back when it goes.
class CBCT_PrintTextScope {
public:
    CBCT_PrintTextScope(CDC* dc, const LOGFONTA& font, COLORREF colour);
    ~CBCT_PrintTextScope();
    CBCT_PrintTextScope(const CBCT_PrintTextScope&) = delete;
    CBCT_PrintTextScope& operator=(const CBCT_PrintTextScope&) = delete;

private:
    HDC m_dc;
    CFont m_font;
    HGDIOBJ m_previousFont = nullptr;
    COLORREF m_previousColour = 0;
    int m_previousMode = 0;
};

// The photo date at the lower right of the drawn rectangle: a black shadow
// first when asked (then the box moves up-left by shadowStep), then the
// text in its colour. The DC's font is the date font.
void DrawPhotoDate(CDC* dc, const CString& text, CRect drawn, bool precut, bool shadow, int shadowStep,
                   COLORREF colour);
// Information lines of a contact cell at pitch h: centred vertically and
// left-aligned right of the picture, from the top and centred below it.
void DrawContactLines(CDC* dc, const std::vector<CString>& lines, CRect box, int h, bool below);
// The six header and footer items of the kind in the box.
void DrawHeaderFooterItems(CDC* dc, const CBCT_PrintLayoutData& record, int kind, CRect box, int page, int pages);

#endif
