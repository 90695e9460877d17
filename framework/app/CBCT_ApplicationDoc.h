#ifndef CORVANE_CBCT_APPLICATIONDOC_H
#define CORVANE_CBCT_APPLICATIONDOC_H
// The browse window's document: it carries no pictures and no files (the
// panes and grids hold them), only the rectangle tracker the views share.
// Made from its run-time class by the document machinery.
#include "afxdoc.h"
#include "afxext.h"

class CBCT_ApplicationDoc : public CDocument {
    DECLARE_DYNCREATE(CBCT_ApplicationDoc)
public:
    CBCT_ApplicationDoc() = default;
    ~CBCT_ApplicationDoc() override = default;

    CRectTracker m_Tracker;

protected:
    DECLARE_MESSAGE_MAP()
};

#endif
