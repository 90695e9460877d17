#ifndef CORVANE_BROWSERES_H
#define CORVANE_BROWSERES_H
// Resource ids of the browse window's panels and panes.

#define IDD_VLB_THUMB 132   // the thumbnail strip
#define IDD_VLB_MODE 133    // the light-box mode bar
#define IDD_VIEW_ZOOM 160   // the zoom palette
#define IDD_APP_DISPLAY1 525  // the display pane

// The display pane's controls.
#define IDC_DISP_SMALL1 1210
#define IDC_DISP_SMALL2 1211
#define IDC_DISP_INFO 1234
#define IDC_DISP_CLASS_Y 2134
#define IDC_DISP_CLASS_R 2197
#define IDC_DISP_CLASS_B 2139
#define IDC_DISP_COL_B 2196
#define IDC_DISP_COL_A 2195
#define IDC_DISP_ROTATE 2194
#define IDC_DISP_GRID 4660
#define IDC_DISP_MAIN 39320

// The thumbnail strip's controls (its grid, 4661, is made in code).
#define IDC_STRIP_FOLDER 1817
#define IDC_STRIP_SELECT 1773
#define IDC_STRIP_ONE 1774
#define IDC_STRIP_FOLDERBTN 1002

// The zoom palette's buttons.
#define IDC_ZOOM_FIT 1175
#define IDC_ZOOM_REAL 1251
#define IDC_ZOOM_OUT 2218
#define IDC_ZOOM_IN 2219
#define IDC_ZOOM_SCROLL 2555
#define IDC_ZOOM_NORMAL 2134

// The light-box mode bar's controls.
#define IDC_VLB_SELECT 2198
#define IDC_VLB_ONE 2199
#define IDC_VLB_LAYOUT4 1997
#define IDC_VLB_LAYOUT2V 1996
#define IDC_VLB_LAYOUT2H 1995
#define IDC_VLB_GEAR 1443
#define IDC_VLB_PIN 1442
#define IDC_VLB_NEXT 1289

// The browse form view and the pane tree's form views.
#define IDD_BCT_VIEW 753      // the browse form view and its control bar
#define IDD_APP_CTRL 524      // the control view (holds the display split)
#define IDD_APP_PROPERTY 526  // the property pane
#define IDD_APP_COLA_VIEW 527 // collection A's pane
#define IDD_APP_COLB_VIEW 528 // collection B's pane
#define IDC_CTRL_COUNTER 1858

// The browse form view's bar.
#define IDC_VIEW_COUNTER 1298
#define IDC_VIEW_DATA 1234
#define IDC_VIEW_SHORTCUT 2192
#define IDC_VIEW_UPDATE 1853
#define IDC_VIEW_NEXT 1289
#define IDC_VIEW_NEWFOLDER 1175
#define IDC_VIEW_BEFORE 2193

#endif
