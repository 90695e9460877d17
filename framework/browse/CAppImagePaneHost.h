#ifndef CORVANE_CAPPIMAGEPANEHOST_H
#define CORVANE_CAPPIMAGEPANEHOST_H
// What the image windows ask of the panes that hold them: the application
// view's four light-box panes with their files and pins, and the display
// pane's two small panes that mirror light-box panes 0 and 1. The
// application view and the display pane implement it; an image window finds
// them through the application's pane getters, and failing that (no browse
// frame) through its own parent window, so that a window under a plain
// parent that implements this answers the same questions. Every default
// answers "none". Interface thread only.
#include "afx.h"

class CAppImageWnd;
class CBCT_FileData;
class CDlgVLBMode;
class CBCT_ThumbnailWnd;

class CAppImagePaneHost {
public:
    virtual ~CAppImagePaneHost() = default;

    // ---- the application view's side (light-box panes 0 to 3)
    // Light-box pane 0..3, or null.
    virtual CAppImageWnd* GetLightBoxPane(int) { return nullptr; }
    // The pane now current (0 to 3, 4 the view image), -1 for none.
    virtual int GetCurrentImage() { return -1; }
    virtual BOOL IsPinned(int) { return FALSE; }
    // Whether pane 0..3 holds a picture (its has-picture mark).
    virtual BOOL HasPicture(int) { return FALSE; }
    // The file path of pane 0..4's record; empty for none.
    virtual CString GetPanePath(int) { return CString(); }
    virtual void SwapImages(int, int) { }
    // Reads the file in the background and shows it in the pane.
    virtual void DisplayImage(int, const char*, CBCT_FileData*) { }
    // The files of the application's default grid, in its order (0 when it
    // has none), and the record of one of them (FALSE when not listed).
    virtual int GetGridFiles(CStringArray*) { return 0; }
    virtual BOOL GetGridFileData(const char*, CBCT_FileData*) { return FALSE; }
    // The strip shows its selection from a pane on.
    virtual void DisplayStripSelection(int) { }
    // A pin changed: the controls that depend on the pins follow.
    virtual void OnPinChanged() { }
    // The view's main grid (read-only folders refuse class changes), null
    // when none.
    virtual CBCT_ThumbnailWnd* GetMainGrid() { return nullptr; }
    virtual void SetCurrentImage(int) { }
    virtual void ClearImage(int, int) { }
    virtual void ShowFullscreen(int) { }
    virtual void ReloadImage(int) { }
    // Step the pictures; 1 when the position moved, else 0.
    virtual int SelectPrevPicture() { return 0; }
    virtual int SelectNextPicture(int) { return 0; }
    // The browse status kept for collection A (0) or B (1); 0 for none.
    virtual int GetCollectionStatus(int) { return 0; }
    // Frees the view image (pane 4) and resets its record.
    virtual void ResetViewImage() { }
    // Writes a record into every grid that lists its file.
    virtual void ChangeThumbData(const char*, CBCT_FileData*) { }
    // Adds a file to collection A (0) or B (1), or removes it.
    virtual void SetInCollection(int, const char*, BOOL) { }

    // ---- the display pane's side (small panes 6 and 7, main pane 4)
    // Small pane 0 (pane 6) or 1 (pane 7), or null.
    virtual CAppImageWnd* GetSmallPane(int) { return nullptr; }
    // The single picture's image window (pane 4), or null.
    virtual CAppImageWnd* GetMainPane() { return nullptr; }

    // Both sides: the light-box mode bar of the pane, or null.
    virtual CDlgVLBMode* GetVLBModeBar() { return nullptr; }
};

#endif
