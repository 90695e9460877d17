#ifndef CORVANE_APPRES_H
#define CORVANE_APPRES_H
// Resource ids of the application core's templates (app.rc).

// The About dialog: the OK button (IDOK) and the splash picture control.
#define IDD_BCT_ABOUT 100
#define IDC_BCT_ABOUT_PICTURE 2556

// The splash dialog: one picture control (2556) filling it.
#define IDD_BCT_SPLASH 858
// The frame resource of the hidden main frame and the browse frame; also
// the program icon of every edition but the viewer.
#define IDR_BCT_MAINFRAME 128
// The viewer's program icon. Both program icons live in base.rc with the
// other icons (icon images are numbered per resource file).
#define IDI_BCT_VIEWER 143

// The application view (the browse window's folder pane): the shortcut
// list, its two buttons and the four light-box image panes. The folder tree
// (4660) and the light-box strip (132) are made at run time.
#define IDD_BCT_APPVIEW 101
#define IDC_APPVIEW_SHORTCUTS 2215
#define IDC_APPVIEW_ADDSHORTCUT 1853
#define IDC_APPVIEW_FOLDERCMD 1175
#define IDC_APPVIEW_PANE0 1210
#define IDC_APPVIEW_PANE1 1211
#define IDC_APPVIEW_PANE2 1212
#define IDC_APPVIEW_PANE3 1213
#define IDC_APPVIEW_TREE 4660
#define IDC_APPVIEW_STRIP 132

#endif
