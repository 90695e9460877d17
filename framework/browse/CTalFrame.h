#ifndef CORVANE_CTALFRAME_H
#define CORVANE_CTALFRAME_H
// The frame interface: the browse frame and the frames of the edit and
// capture modules take keyboard messages through it before translation.
#include "afx.h"

class CTalFrame {
public:
    CTalFrame() = default;
    CTalFrame(const CTalFrame&) { }
    CTalFrame& operator=(const CTalFrame&) { return *this; }
    // TRUE when the message was consumed. *handled left TRUE makes the
    // answer final; set to FALSE it lets the next frame be asked. The base
    // consumes everything.
    virtual BOOL PrePreTranslateMessage(MSG* msg, BOOL* handled)
    {
        (void)msg;
        *handled = TRUE;
        return TRUE;
    }
    virtual ~CTalFrame() = default;
};

#endif
