#ifndef CORVANE_CAPPPRINTPREVIEWWND_H
#define CORVANE_CAPPPRINTPREVIEWWND_H
// The picture of the sheet in the print dialog: one page of the current
// layout at screen scale (paper, printable area, cells, pictures and the
// texts that will be printed), drawn from rectangles the layout engine
// hands over and from the print layout record at each paint. Pictures are
// exchanged by dragging one onto another cell.
#include "CBCT_DropTarget.h"
#include "CBCT_PrintLayoutData.h"
#include "CBCT_PrintText.h"

#include "afx.h"

#include <functional>
#include <memory>
#include <vector>

class CDlgAppPrint;

// The clipboard format of a picture dragged inside the preview.
#define PRINT_PREVIEW_CLIPBOARD_FORMAT "TALVORN Studio Print Preview"
// The drop effect of a move (OLE's DROPEFFECT_MOVE).
constexpr DWORD kPreviewDropMove = 2;

class CAppPrintPreviewWnd : public CWnd {
public:
    explicit CAppPrintPreviewWnd(CBCT_PrintLayoutData* record) : m_pRecord(record) { }
    ~CAppPrintPreviewWnd() override;
    CAppPrintPreviewWnd(const CAppPrintPreviewWnd&) = delete;
    CAppPrintPreviewWnd& operator=(const CAppPrintPreviewWnd&) = delete;

    // scale = view width / page width (preview pixels per printer pixel).
    void SetScale(CRect page, CRect view);
    // The printable area in printer pixels, stored scaled.
    void SetPrintArea(int left, int top, int right, int bottom);
    void SetPictureRects(CArray<CRect>* cells);
    void SetTextRects(CArray<CRect>* cells);
    // The distinct pictures of the shown page (CBCT_PrintPicture*, copied;
    // the file records are the dialog's and may be null), the page and the
    // page count.
    void SetPictures(CPtrArray* pictures, CPtrArray* records, int page, int pages);
    void ClearPictures();

    // Registers the window as an OLE drop target whose drag-over and drop
    // come to the two static handlers below; FALSE when OLE refuses.
    BOOL RegisterDropTarget();
    // The drop target's callbacks (owner: the preview). Drag-over answers
    // DROPEFFECT_MOVE for the private format over a picture cell, else
    // DROPEFFECT_NONE; drop takes the format's block to OnDrop below.
    static DROPEFFECT CALLBACK OnDragOver(COleDataObject* data, DWORD keyState, CPoint point, CWnd* owner);
    static BOOL CALLBACK OnDrop(COleDataObject* data, DROPEFFECT dropEffect, DWORD keyState, CPoint point, CWnd* owner);

    // TRUE when the client point lies in a picture cell.
    bool HitTestPicture(int x, int y) const;
    // The drop of a drag block on the point: exchanges the dragged picture
    // with the one under the point through the dialog.
    void OnDropPicture(HGLOBAL data, int x, int y);
    // A drop of data in `format` with the effect: refused (FALSE) unless it
    // is the private format moved onto a picture cell of a live window.
    BOOL OnDrop(UINT format, HGLOBAL data, DWORD effect, CPoint point);
    // The drag block WM_LBUTTONDOWN starts a drag with at the point (an OLE
    // drag, move only, in the private format); null when no loaded picture
    // lies there. The caller frees it.
    HGLOBAL MakeDragBlock(CPoint point) const;

    // The drawing steps of a paint, on any DC (the window's or a memory DC).
    void DrawPage(CDC* dc);

    double m_dFontFactor[5] = {1.0, 1.0, 1.0, 1.0, 1.0};  // the record's font order
    int m_nContactLineHeight = 0;                         // printer pixels
    CDlgAppPrint* m_pPrintDlg = nullptr;                  // not owned

    double Scale() const { return m_dScale; }
    int PictureCount() const { return static_cast<int>(m_aPictures.size()); }
    const CRect& PictureCell(int i) const { return m_aPictureCells[static_cast<size_t>(i)]; }
    int PictureCellCount() const { return static_cast<int>(m_aPictureCells.size()); }
    // The height (tenths of a point) a font of the stored height gets at the
    // factor: at least 8.
    int PreviewFontHeight(int stored, int factorIndex) const;

    static UINT ClipboardFormat();

protected:
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    CRect Cell(int i) const;
    CPoint Origin() const;
    // The list entry of cell i on the shown page, or -1 beyond the loaded
    // pictures; *global gets the picture's index in the whole job.
    int CellEntry(int i, int* global) const;
    int Copies() const;
    void DrawPaper(CDC* dc);
    void DrawPicture(CDC* dc, int entry, CRect cell, bool trim, CRect* drawn);
    // Draws the page's cells in order up to the first one without a loaded
    // picture: the picture (trimmed to the cell or fitted into it), what
    // the page kind adds (given the cell, the picture and the rectangle the
    // picture took), and the cell's red outline.
    void
    DrawPageCells(CDC* dc, bool trim,
                  const std::function<void(int cell, const CBCT_PrintPicture& picture, const CRect& drawn)>& extra);
    // The text rectangle of cell i on the window (raised by 2 when flatter
    // than 2, so that a line still shows).
    CRect TextBox(int i) const;
    void DrawPhotoPage(CDC* dc);
    void DrawIndexPage(CDC* dc);
    void DrawContactPage(CDC* dc);
    void DrawHeaderFooter(CDC* dc);

    CBCT_PrintLayoutData* m_pRecord;  // not owned (the application's)
    double m_dScale = 0.0;
    CRect m_rcPage;
    CRect m_rcPrintArea;
    std::vector<CRect> m_aPictureCells;
    std::vector<CRect> m_aTextCells;
    int m_nPage = 0;
    int m_nPageCount = 0;
    std::vector<std::unique_ptr<CBCT_PrintPicture>> m_aPictures;
    CBCT_DropTarget m_dropTarget;  // registered on this window
};

#endif
