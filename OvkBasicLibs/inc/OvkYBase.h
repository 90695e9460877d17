#ifndef OVKYBASE_H
#define OVKYBASE_H
// Static helpers of the imaging library's Windows layer: the Windows version,
// input discarding, Shift-JIS aware case changes, integer lists in text,
// fitting and covering rectangles, text drawn with a font made for the call,
// and the bounds of an enhanced metafile.
#include <windows.h>

#include "afxstring.h"

class OvkYBase {
public:
    // True on Windows NT (the top bit of the version word clear); cached.
    static bool IsWindowsNT();
    // Removes the window's pending mouse-move messages, then its pending
    // keyboard messages.
    static void DiscardInput(HWND window);

    // Copies with single-byte letters lower- or upper-cased; double-byte
    // characters stay whole.
    static CString MakeLower(const char* text);
    static CString MakeUpper(const char* text);

    // Reads up to count comma-separated decimal integers (atoi each, so a
    // non-number reads as 0); answers how many it read.
    static int ParseIntList(const char* text, int* values, int count);
    // The first two integers of such a list; missing ones are 0.
    static POINT StringToPoint(const char* text);

    // The largest rectangle with the source's aspect ratio centred in the
    // destination; (0, 0, 0, 0) for a source without area.
    static RECT GetFitRect(const RECT& source, const RECT& dest);
    static RECT GetFitRect(int srcW, int srcH, int left, int top, int right, int bottom);
    static RECT GetFitRect(int srcW, int srcH, int destW, int destH);
    // The smallest rectangle with the source's aspect ratio that covers the
    // destination, centred on it (it may reach beyond it).
    static RECT GetCoverRect(const RECT& dest, const RECT& source);

    // Text drawn with a copy of the context's font given face, height and
    // weight (and character set unless it is -1). A background colour of
    // 0xFF000000 is the system's button-face colour. Everything selected or
    // set is restored.
    static void DrawTextAt(HDC dc, int x, int y, const char* text, COLORREF textColor, int height, int weight,
                           int bkMode, const char* faceName, COLORREF bkColor, int charSet);
    static void DrawTextInRect(HDC dc, const RECT& rect, const char* text, COLORREF textColor, int height, int weight,
                               int bkMode, UINT format, const char* faceName, COLORREF bkColor, int charSet);
    // Width in pixels of a one-line text in that face and height (weight 400).
    static int GetTextWidth(HDC dc, const char* text, int height, const char* faceName);

    // The bounds rectangle of the metafile's header; false for a null handle,
    // a null output or an unreadable header.
    static bool GetMetafileBounds(HENHMETAFILE metafile, RECT* bounds);
};

#endif
