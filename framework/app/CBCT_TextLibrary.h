#ifndef CORVANE_CBCT_TEXTLIBRARY_H
#define CORVANE_CBCT_TEXTLIBRARY_H
// The outside text library (TalGloss.dll): user-interface texts by number.
// It is loaded once, by full path, from the program's folder (else from the
// folder of the module holding the framework), never through the search
// path. Every member may be called from any thread.
#include "afx.h"

namespace CBCT_TextLibrary {

// Loads the library when needed and starts it with the language text
// (ordinal 1); FALSE when the library or the entry is missing.
BOOL Start(const char* language);
// Shuts the library down (ordinal 2) when it was started.
void Stop();
// Fills the buffer (size bytes, first byte zeroed first) through
// TalGetString; FALSE when the library or the entry is missing. The buffer
// always ends in a zero byte.
BOOL GetText(UINT number, char* buffer, int size);

}  // namespace CBCT_TextLibrary

#endif
