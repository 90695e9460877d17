#ifndef CORVANE_AFX_H
#define CORVANE_AFX_H
// The class layer in one include: core objects, texts, collections, times,
// files and archives, geometry, GDI and device contexts, windows with
// message maps, threads and synchronisation, the application object,
// dialogs and static controls.
#include "afxcore.h"
#include "afxstring.h"
#include "afxcoll.h"
#include "afxtime.h"
#include "afxfile.h"
#include "afxarchive.h"
#include "afxgeom.h"
#include "afxgdi.h"
#include "afxwin.h"
#include "afxcmn.h"
#include "afxmt.h"
#include "afxapp.h"
#include "afxdialog.h"
#include "afxstatic.h"
#include "afxframe.h"

#endif
