/*
 * Lets MFC create the document by run-time class; its empty message map passes every command on to
 * CDocument.
 */
#include "CBCT_ApplicationDoc.h"

IMPLEMENT_DYNCREATE(CBCT_ApplicationDoc, CDocument)

BEGIN_MESSAGE_MAP(CBCT_ApplicationDoc, CDocument)
END_MESSAGE_MAP()
