#ifndef CORVANE_AFXTEMPL_H
#define CORVANE_AFXTEMPL_H
// The collection templates (CArray, CList, CMap) live with the collections.
#include "afxcoll.h"

#endif
