#ifndef CORVANE_BROWSERES_H
#define CORVANE_BROWSERES_H
// Resource ids of the browse window's panels and panes.

#define IDD_VLB_MODE 133    // the light-box mode bar
#define IDD_VIEW_ZOOM 160   // the zoom palette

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

#endif
