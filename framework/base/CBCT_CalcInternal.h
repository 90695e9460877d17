#ifndef CORVANE_CBCT_CALCINTERNAL_H
#define CORVANE_CBCT_CALCINTERNAL_H
// Inside the framework base only: helpers shared by the CBCT_Calc source
// files (and reached by their tests).
#include "CBCT_Calc.h"

namespace CBCT_CalcInternal {

// The date text with the year shown in four digits: a text that neither
// begins nor ends with the four-digit year gets it in place of its first two
// characters, or of its last two when it ends with the year's last two digits.
CString ApplyFourDigitYear(const CString& date, int year);

// Replaces the first "%d" of a text from the text library with the number
// and "%%" with "%"; any other '%' stays as it is. The text is never used as
// a printf format.
CString FormatNumberText(const CString& text, int number);

// One level of the modal lock for a window (may be null) for the length of a
// scope. A window object that is only a temporary wrapper (which an inner
// message loop's idle turn may free) is replaced by a holder of the scope's
// own, so the lock never points at a freed object.
class ModalLockScope {
public:
    explicit ModalLockScope(CWnd* window);
    ~ModalLockScope();
    ModalLockScope(const ModalLockScope&) = delete;
    ModalLockScope& operator=(const ModalLockScope&) = delete;

private:
    CWnd m_holder;  // not mapped to its handle: never owns the window
    CWnd* m_previous = nullptr;
};

}  // namespace CBCT_CalcInternal

#endif
