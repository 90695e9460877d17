#ifndef CORVANE_BASERES_H
#define CORVANE_BASERES_H
// Resource ids of the framework base: the progress dialog, the tool bar's
// Customize lists, the menu bar's strip and document icon, the font combo's type images and the owner-drawn
// menu's tick and command icons.

#define IDD_BCT_PROGRESS 860
#define IDC_BCT_PROGRESS_MESSAGE 2022
#define IDC_BCT_PROGRESS_BAR 2557
#define IDC_BCT_PROGRESS_COUNT 2558
#define IDC_BCT_PROGRESS_FOLDER 1175

// The two lists that the tool bar adds to the system's Customize dialog.
#define IDC_BCT_TOOLCUSTOM_TEXT 1000
#define IDC_BCT_TOOLCUSTOM_ICON 1001

#define IDB_BCT_MENUBAR_STRIP 1030
#define IDB_BCT_FONT_TYPES 753
#define IDI_BCT_CHILD_DOC 1042
#define IDI_BCT_MENU_CHECK 524

#endif
