/*
 * Turns raw messages into typed member calls by way of constant tables that macros write. A row
 * joins what to match with an AFX_DISPATCH pointer to a template instance; that instance casts the
 * target to the class owning the map, unpacks wParam, lParam or the extra pointer from an
 * AfxMsgCall, and calls the handler. The record carries answers back as well: the function result
 * is the message result, while handled and notifyResult are written through it. Row macros rely on
 * the name ThisClass, which BEGIN_MESSAGE_MAP defines, so they compile only inside a map. Each map
 * is a static inside its class's GetThisMessageMap and is shared by all objects of that class.
 */
#ifndef CORVANE_AFXMSG_H
#define CORVANE_AFXMSG_H
// Message maps. A class that handles messages declares DECLARE_MESSAGE_MAP()
// and lists its handlers between BEGIN_MESSAGE_MAP(Class, Base) and
// END_MESSAGE_MAP(). Each entry names the message (or command, control
// notification, WM_NOTIFY code) and a dispatcher instantiated for the
// handler: the handler's signature is checked when the map is compiled, and
// the handler may be protected, since its address is taken inside the class.
// Lookup walks the class's map, then its base's, up to CCmdTarget.
#include "afxcore.h"

// Declarations are enough here, because the templates only pass pointers to these classes around;
// a handler's own source brings in the full definitions it needs.
class CCmdTarget;
class CCmdUI;
class CDC;
class CWnd;
class CScrollBar;

// What an entry matches.
enum AfxEntryKind : UINT {
    // Closes each entry table. END_MESSAGE_MAP writes this row, and no length is stored anywhere,
    // so a scan has to stop here.
    AfxEntryEnd = 0,
    AfxEntryMessage,          // a window or thread message
    // Such a number is known only at run time, so the row carries the variable's address and
    // leaves nMessage at 0.
    AfxEntryRegistered,       // a message number held in a variable (RegisterWindowMessage)
    // One row stands for the whole family of messages; the dispatcher works out which one arrived
    // from the message number.
    AfxEntryCtlColor,         // any WM_CTLCOLOR... message
    AfxEntryCommand,          // WM_COMMAND from a menu, accelerator or control (code, id range)
    // Shares WM_COMMAND and the id range with command rows, so the kind alone tells the two apart.
    AfxEntryUpdateUI,         // command user-interface update (id range)
    AfxEntryNotify,           // WM_NOTIFY (code, id range)
    AfxEntryReflectCommand,   // a control's own WM_COMMAND notification sent back to it (code)
    AfxEntryReflectNotify,    // a control's own WM_NOTIFY sent back to it (code)
    AfxEntryReflectCtlColor,  // a control's own WM_CTLCOLOR... sent back to it
    AfxEntryReflectMessage,   // a control's own WM_DRAWITEM / WM_MEASUREITEM sent back to it
};

// The message as a dispatcher sees it.
struct AfxMsgCall {  // notifyResult is never null for WM_NOTIFY entries
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // Read by the dispatchers of range, _EX command and _EX notify rows, which hand it to the
    // handler as its first argument.
    UINT id;                // command or control id
    // Cast back without a check, so what is stored must fit the kind of row: a CCmdUI for
    // AfxEntryUpdateUI, an NMHDR for the two notify kinds.
    void* extra;            // CCmdUI* or NMHDR*
    // The notify dispatchers read it after the handler returns. A handler that writes nothing
    // therefore yields whatever was stored before the call.
    LRESULT* notifyResult;  // WM_NOTIFY result
    // Written only by CmdEx, NotifyEx, NotifyReflectEx and CmdReflectEx. The other dispatchers
    // leave it alone, so the value it had before the call stands for them.
    BOOL handled;           // _EX handlers may answer FALSE to pass the message on
};

// One plain function type for all handler signatures. The class and the member are baked into the
// template instance, so a table can hold rows for handlers of quite different shapes.
typedef LRESULT (*AFX_DISPATCH)(CCmdTarget* target, AfxMsgCall& call);

// One row of a map. The macros fill it by position, so adding, removing or moving a field means
// changing each macro that spells out a row, as well as the closing row in END_MESSAGE_MAP.
struct AFX_MSGMAP_ENTRY {
    // An AfxEntryKind value; it decides which of the following fields have a meaning.
    UINT nKind;
    // 0 for registered and colour rows, which are not matched by one fixed number.
    UINT nMessage;
    // Notification code, cast to UINT because WM_NOTIFY codes are negative numbers: -2 is stored
    // as 0xFFFFFFFE. Plain command rows hold 0.
    UINT nCode;
    // First id of the range. Reflected rows leave both ids at 0, since the control is handling its
    // own notification.
    UINT nID;
    // Last id of the range; a row for a single id repeats nID here, so one id is simply a range of
    // length one.
    UINT nLastID;
    // Points to the variable rather than holding its value, so the number may be registered after
    // the table has been built.
    const UINT* pnRegistered;  // for AfxEntryRegistered
    AFX_DISPATCH pfnDispatch;
};

// Links a class's rows to those of its base, forming the chain that a lookup follows.
struct AFX_MSGMAP {
    // A function instead of a pointer to the base's map: its address is known without running
    // anything, so no map depends on another one having been initialized first.
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    // First row of the table that ends with AfxEntryEnd.
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Leaves the class in a protected section, so members declared after it need their own access
// specifier. The static function returns the map of one named class, which derived maps link to;
// the virtual one returns the map of the object's actual class. Because of override, the class
// must descend from one that already declares GetMessageMap.
#define DECLARE_MESSAGE_MAP()                                                                                          \
protected:                                                                                                             \
    static const AFX_MSGMAP* GetThisMessageMap();                                                                      \
    const AFX_MSGMAP* GetMessageMap() const override;

// Opens the function body and the array and leaves both unclosed, so it must be followed by rows
// and END_MESSAGE_MAP. Rows name handlers as ThisClass::fn; going through the derived class is
// also what allows a protected handler inherited from a base to be used. The sizeof expression
// merely uses the typedef, for the case of a map without rows.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                                         \
    const AFX_MSGMAP* theClass::GetMessageMap() const                                                                  \
    {                                                                                                                  \
        return GetThisMessageMap();                                                                                    \
    }                                                                                                                  \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                                                    \
    {                                                                                                                  \
        typedef theClass ThisClass;                                                                                    \
        typedef baseClass TheBaseClass;                                                                                \
        (void)sizeof(ThisClass);                                                                                       \
        static const AFX_MSGMAP_ENTRY entries[] = {
// Adds the closing row, then ends the array and the function. Each row macro ends with its own
// comma, so this row fits after any number of them, including none. Entries and map are static, so
// the returned address stays valid after the call, and the base's function is stored here, not
// called.
#define END_MESSAGE_MAP()                                                                                              \
    {                                                                                                                  \
        AfxEntryEnd, 0, 0, 0, 0, nullptr, nullptr                                                                      \
    }                                                                                                                  \
    }                                                                                                                  \
    ;                                                                                                                  \
    static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries};                                         \
    return &map;                                                                                                       \
    }

// The dispatchers: crack the message and call the handler.
namespace AfxMsg {

// Plain functions defined elsewhere, so the templates can turn handles into wrappers while CWnd
// and CDC are still incomplete types.
CWnd* Wnd(HWND h);  // CWnd::FromHandle
CDC* DC(HDC h);     // CDC::FromHandle

// Converts to a pointer of any window class (CScrollBar*, CWnd* ...).
struct AnyWnd {
    CWnd* p;
    // U is deduced from the handler's parameter, so one dispatcher serves handlers that take CWnd*
    // or CScrollBar*. The cast leaves the address unchanged and does not look at the object's real
    // class, so the CWnd part must lie at the start of U.
    template <class U> operator U*() const { return reinterpret_cast<U*>(p); }
};
inline AnyWnd WndArg(HWND h)
{
    return AnyWnd{Wnd(h)};
}
// Unpacks x from the low word and y from the high word with their signs. Coordinates go negative
// on a monitor left of or above the primary one: 0xFFF6 becomes -10, not 65526.
inline POINT Pt(LPARAM l)
{
    POINT p = {static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
    return p;
}

// A static_cast checks nothing at run time. T is the class whose map holds the row, so the target
// must be an object of that class or of one derived from it.
template <class T> inline T* Self(CCmdTarget* t)
{
    return static_cast<T*>(t);
}

// F is the member pointer itself, passed as a template argument; each handler thus gets its own
// function, and a handler that does not accept the arguments fails to compile. The record is
// unused here. Serves plain commands and control notifications as well as messages without
// arguments.
template <class T, auto F> LRESULT Void(CCmdTarget* t, AfxMsgCall&)
{
    (Self<T>(t)->*F)();
    return 0;
}
// For handlers that take nothing but whose return value is the answer to the message, as with
// WM_GETDLGCODE.
template <class T, auto F> LRESULT Result(CCmdTarget* t, AfxMsgCall&)
{
    return static_cast<LRESULT>((Self<T>(t)->*F)());
}
// Passes both parameters on raw; the handler does its own unpacking, and its return value becomes
// the message result.
template <class T, auto F> LRESULT Lresult(CCmdTarget* t, AfxMsgCall& c)
{
    return (Self<T>(t)->*F)(c.wParam, c.lParam);
}
// Same arguments as Lresult but no answer: a message posted to a thread has no sender waiting for
// one.
template <class T, auto F> LRESULT VoidWL(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(c.wParam, c.lParam);
    return 0;
}
// The return value matters: for WM_CREATE, 0 lets creation go on and -1 makes Windows destroy the
// window.
template <class T, auto F> LRESULT Create(CCmdTarget* t, AfxMsgCall& c)
{
    return static_cast<LRESULT>((Self<T>(t)->*F)(reinterpret_cast<LPCREATESTRUCTA>(c.lParam)));
}
// wParam holds the device context, handed over as a CDC wrapper. A nonzero answer tells Windows
// that the background has been erased.
template <class T, auto F> LRESULT EraseBkgnd(CCmdTarget* t, AfxMsgCall& c)
{
    return static_cast<LRESULT>((Self<T>(t)->*F)(DC(reinterpret_cast<HDC>(c.wParam))));
}
// The handler gets the kind of resize first, then the new client width and height from the low and
// high words of lParam.
template <class T, auto F> LRESULT Size(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(static_cast<UINT>(c.wParam), static_cast<short>(LOWORD(c.lParam)),
                     static_cast<short>(HIWORD(c.lParam)));
    return 0;
}
// Signed halves, since a window may lie at negative positions: 0xFFEC0064 gives x = 100 and y =
// -20.
template <class T, auto F> LRESULT Move(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(static_cast<short>(LOWORD(c.lParam)), static_cast<short>(HIWORD(c.lParam)));
    return 0;
}
// UINT_PTR keeps the whole timer id in a 64-bit build, where an id may be a pointer-sized value.
template <class T, auto F> LRESULT Timer(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(static_cast<UINT_PTR>(c.wParam));
    return 0;
}
// wParam holds the button and modifier key flags; the point is in client coordinates.
template <class T, auto F> LRESULT Mouse(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(static_cast<UINT>(c.wParam), Pt(c.lParam));
    return 0;
}
// Same unpacking as Mouse with another meaning: wParam is a hit-test code and the point is in
// screen coordinates.
template <class T, auto F> LRESULT NcMouse(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(static_cast<UINT>(c.wParam), Pt(c.lParam));
    return 0;
}
// The wheel movement is the signed high word of wParam: 0xFF880000 gives flags 0 and a movement of
// -120, one notch toward the user. The point is in screen coordinates, unlike that of the button
// messages.
template <class T, auto F> LRESULT Wheel(CCmdTarget* t, AfxMsgCall& c)
{
    return static_cast<LRESULT>(
        (Self<T>(t)->*F)(static_cast<UINT>(LOWORD(c.wParam)), static_cast<short>(HIWORD(c.wParam)), Pt(c.lParam)));
}
// Splits lParam into the repeat count and the word with the scan code and state bits. Bit 30, the
// previous key state, thus shows up as 0x4000 in the third argument: 0x40000001 gives count 1 and
// flags 0x4000.
template <class T, auto F> LRESULT Key(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(static_cast<UINT>(c.wParam), static_cast<UINT>(LOWORD(c.lParam)),
                     static_cast<UINT>(HIWORD(c.lParam)));
    return 0;
}
// wParam names the other window of the change: the one losing focus for WM_SETFOCUS, the one
// gaining it for WM_KILLFOCUS. Windows may send a null handle there.
template <class T, auto F> LRESULT Focus(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(WndArg(reinterpret_cast<HWND>(c.wParam)));
    return 0;
}
// The handler receives the window under the cursor, the hit-test code and the mouse message that
// led here. A nonzero answer stops further processing, so the cursor it has set stays.
template <class T, auto F> LRESULT SetCursor(CCmdTarget* t, AfxMsgCall& c)
{
    return static_cast<LRESULT>((Self<T>(t)->*F)(WndArg(reinterpret_cast<HWND>(c.wParam)),
                                                 static_cast<UINT>(LOWORD(c.lParam)),
                                                 static_cast<UINT>(HIWORD(c.lParam))));
}
// The position has only 16 bits in this message, so 70000 arrives as 4464. lParam is the scroll
// bar control, or null when the bar belongs to the window itself.
template <class T, auto F> LRESULT Scroll(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(static_cast<UINT>(LOWORD(c.wParam)), static_cast<UINT>(HIWORD(c.wParam)),
                     WndArg(reinterpret_cast<HWND>(c.lParam)));
    return 0;
}
template <class T, auto F> LRESULT CtlColor(CCmdTarget* t, AfxMsgCall& c)
{
    // The WM_CTLCOLOR numbers are consecutive, so the subtraction yields the CTLCOLOR_ index:
    // WM_CTLCOLORSTATIC, 0x0138, less 0x0132 gives 6. The returned brush handle travels back as
    // the message result.
    return reinterpret_cast<LRESULT>((Self<T>(t)->*F)(
        DC(reinterpret_cast<HDC>(c.wParam)), WndArg(reinterpret_cast<HWND>(c.lParam)), c.message - WM_CTLCOLORMSGBOX));
}
// P is the pointer type expected in lParam. The handler works on the sender's own structure, so
// its edits, such as new limits in a MINMAXINFO, take effect without a return value.
template <class T, class P, auto F> LRESULT PtrL(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(reinterpret_cast<P>(c.lParam));
    return 0;
}
// Like PtrL, but the handler's return value is the answer.
template <class T, class P, auto F> LRESULT ResultPtrL(CCmdTarget* t, AfxMsgCall& c)
{
    return static_cast<LRESULT>((Self<T>(t)->*F)(reinterpret_cast<P>(c.lParam)));
}
// lParam tells why the window is shown or hidden; it is 0 when a ShowWindow call was the cause.
template <class T, auto F> LRESULT ShowWindow(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(static_cast<BOOL>(c.wParam), static_cast<UINT>(c.lParam));
    return 0;
}
// The handler's order differs from the packing: state from the low word, then the other window,
// then the minimized flag from the high word. That flag is any nonzero value, so test it for zero
// instead of comparing it with TRUE.
template <class T, auto F> LRESULT Activate(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(static_cast<UINT>(LOWORD(c.wParam)), WndArg(reinterpret_cast<HWND>(c.lParam)),
                     static_cast<BOOL>(HIWORD(c.wParam)));
    return 0;
}
// lParam is the id of the thread owning the other window, which fits in a DWORD.
template <class T, auto F> LRESULT ActivateApp(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(static_cast<BOOL>(c.wParam), static_cast<DWORD>(c.lParam));
    return 0;
}
// Takes a screen point and returns an HT code. The cast keeps the sign of a signed return type, so
// HTTRANSPARENT (-1) arrives intact.
template <class T, auto F> LRESULT HitTest(CCmdTarget* t, AfxMsgCall& c)
{
    return static_cast<LRESULT>((Self<T>(t)->*F)(Pt(c.lParam)));
}
// For messages that name the other window in lParam, such as the one gaining the mouse capture.
template <class T, auto F> LRESULT WndL(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(WndArg(reinterpret_cast<HWND>(c.lParam)));
    return 0;
}
// The counterpart of WndL for messages that put the window handle in wParam.
template <class T, auto F> LRESULT WndW(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(WndArg(reinterpret_cast<HWND>(c.wParam)));
    return 0;
}
// When the menu is asked for by keyboard, lParam is -1 and Pt yields (-1, -1), so a handler has to
// choose a position itself before showing a menu there.
template <class T, auto F> LRESULT ContextMenu(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(WndArg(reinterpret_cast<HWND>(c.wParam)), Pt(c.lParam));
    return 0;
}
// The drop handle is passed on as it is; releasing it with DragFinish is up to the handler.
template <class T, auto F> LRESULT DropFiles(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(reinterpret_cast<HDROP>(c.wParam));
    return 0;
}
// Windows uses the low four bits of wParam internally and they are not removed here, so a handler
// compares the value masked with 0xFFF0 against the SC_ constants. lParam stays raw because its
// meaning depends on the command.
template <class T, auto F> LRESULT SysCommand(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(static_cast<UINT>(c.wParam), c.lParam);
    return 0;
}
// Passes the top-level parent, the hit-test code and the mouse message; the MA_ code returned
// decides on activation and on whether the click is discarded.
template <class T, auto F> LRESULT MouseActivate(CCmdTarget* t, AfxMsgCall& c)
{
    return static_cast<LRESULT>((Self<T>(t)->*F)(WndArg(reinterpret_cast<HWND>(c.wParam)),
                                                 static_cast<UINT>(LOWORD(c.lParam)),
                                                 static_cast<UINT>(HIWORD(c.lParam))));
}
template <class T, auto F> LRESULT BoolW(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(static_cast<BOOL>(c.wParam));
    return 0;
}
// The string names the changed area and may be null, so a handler must test it before reading.
template <class T, auto F> LRESULT SettingChange(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(static_cast<UINT>(c.wParam), reinterpret_cast<const char*>(c.lParam));
    return 0;
}
// The first argument is the control's id, and 0 when the item belongs to a menu.
template <class T, auto F> LRESULT DrawItem(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(static_cast<int>(c.wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(c.lParam));
    return 0;
}
// The handler reports the size by filling in the structure, which belongs to the sender.
template <class T, auto F> LRESULT MeasureItem(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(static_cast<int>(c.wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(c.lParam));
    return 0;
}
// A closing menu is announced by flags 0xFFFF together with a null menu handle. The high word is
// kept unsigned, so the test is against 0xFFFF and not -1.
template <class T, auto F> LRESULT MenuSelect(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(static_cast<UINT>(LOWORD(c.wParam)), static_cast<UINT>(HIWORD(c.wParam)),
                     reinterpret_cast<HMENU>(c.lParam));
    return 0;
}
// With a FALSE first argument lParam points to a single RECT. The structure begins with its
// rectangle array, so only rgrc[0] may be touched in that case.
template <class T, auto F> LRESULT NcCalcSize(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(static_cast<BOOL>(c.wParam), reinterpret_cast<NCCALCSIZE_PARAMS*>(c.lParam));
    return 0;
}
// The handler may adjust the drag rectangle in place, in screen coordinates; TRUE tells Windows
// that the message was processed.
template <class T, auto F> LRESULT Sizing(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(static_cast<UINT>(c.wParam), reinterpret_cast<LPRECT>(c.lParam));
    return TRUE;
}
// The data behind the pointer is valid only during the call, so a handler that needs it later must
// copy it.
template <class T, auto F> LRESULT CopyData(CCmdTarget* t, AfxMsgCall& c)
{
    return static_cast<LRESULT>(
        (Self<T>(t)->*F)(WndArg(reinterpret_cast<HWND>(c.wParam)), reinterpret_cast<COPYDATASTRUCT*>(c.lParam)));
}
// DWORD_PTR, because for several events lParam is a pointer to a device structure and would be cut
// off in a 64-bit build.
template <class T, auto F> LRESULT DeviceChange(CCmdTarget* t, AfxMsgCall& c)
{
    return static_cast<LRESULT>((Self<T>(t)->*F)(static_cast<UINT>(c.wParam), static_cast<DWORD_PTR>(c.lParam)));
}
// Character messages pack lParam just as key messages do; only wParam differs, holding a character
// code in place of a virtual key.
template <class T, auto F> LRESULT Char(CCmdTarget* t, AfxMsgCall& c)
{
    return Key<T, F>(t, c);
}

// Commands, notifications and reflections
template <class T, auto F> LRESULT CmdEx(CCmdTarget* t, AfxMsgCall& c)
{
    // The handler's answer goes into the record and not into the result: FALSE lets the search go
    // on to another handler.
    c.handled = (Self<T>(t)->*F)(c.id);
    return 0;
}
// Hands over the id, since one handler serves a whole range and could not otherwise tell which
// command came.
template <class T, auto F> LRESULT CmdId(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(c.id);
    return 0;
}
// The handler answers by calling the CCmdUI object, so there is no result to pass back.
template <class T, auto F> LRESULT UpdateUI(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(static_cast<CCmdUI*>(c.extra));
    return 0;
}
// The handler writes the result through its second argument, and that same value is then returned,
// so both ways of reading the answer agree.
template <class T, auto F> LRESULT Notify(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(static_cast<NMHDR*>(c.extra), c.notifyResult);
    return *c.notifyResult;
}
// As Notify, with the control id in front for handlers that serve a range.
template <class T, auto F> LRESULT NotifyId(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(c.id, static_cast<NMHDR*>(c.extra), c.notifyResult);
    return *c.notifyResult;
}
// Two separate answers: the return value says whether the notification is finished, the last
// argument sets what the control gets back.
template <class T, auto F> LRESULT NotifyEx(CCmdTarget* t, AfxMsgCall& c)
{
    c.handled = (Self<T>(t)->*F)(c.id, static_cast<NMHDR*>(c.extra), c.notifyResult);
    return *c.notifyResult;
}
// No id is passed, since the control handling the notification is also its sender.
template <class T, auto F> LRESULT NotifyReflectEx(CCmdTarget* t, AfxMsgCall& c)
{
    c.handled = (Self<T>(t)->*F)(static_cast<NMHDR*>(c.extra), c.notifyResult);
    return *c.notifyResult;
}
// The reflected form of CmdEx, without an id because only this control can be meant.
template <class T, auto F> LRESULT CmdReflectEx(CCmdTarget* t, AfxMsgCall& c)
{
    c.handled = (Self<T>(t)->*F)();
    return 0;
}
// No window argument as in CtlColor: the handler is a member of the control being coloured. The
// index comes from the same subtraction.
template <class T, auto F> LRESULT CtlColorReflect(CCmdTarget* t, AfxMsgCall& c)
{
    return static_cast<LRESULT>((Self<T>(t)->*F)(DC(reinterpret_cast<HDC>(c.wParam)), c.message - WM_CTLCOLORMSGBOX));
}
// Drops the id in wParam, as the control knows itself, and reports the item as drawn with TRUE.
template <class T, auto F> LRESULT DrawItemReflect(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(reinterpret_cast<LPDRAWITEMSTRUCT>(c.lParam));
    return TRUE;
}
// TRUE reports that the handler has filled in the item's size.
template <class T, auto F> LRESULT MeasureItemReflect(CCmdTarget* t, AfxMsgCall& c)
{
    (Self<T>(t)->*F)(reinterpret_cast<LPMEASUREITEMSTRUCT>(c.lParam));
    return TRUE;
}

}  // namespace AfxMsg

// The dispatcher is given by its bare name and looked up in AfxMsg. ON_WM_TIMER() thus becomes a
// row with WM_TIMER and &AfxMsg::Timer<ThisClass, &ThisClass::OnTimer>. fn must name a member that
// is not overloaded, since an auto template parameter cannot choose among overloads.
#define AFX_MSG_ENTRY(msg, dispatcher, fn)                                                                             \
    {AfxEntryMessage, msg, 0, 0, 0, nullptr, &AfxMsg::dispatcher<ThisClass, &ThisClass::fn>},
// For the dispatchers that also need the pointer type expected in lParam.
#define AFX_MSG_ENTRY_P(msg, dispatcher, type, fn)                                                                     \
    {AfxEntryMessage, msg, 0, 0, 0, nullptr, &AfxMsg::dispatcher<ThisClass, type, &ThisClass::fn>},

// Window messages
#define ON_WM_CREATE() AFX_MSG_ENTRY(WM_CREATE, Create, OnCreate)
#define ON_WM_DESTROY() AFX_MSG_ENTRY(WM_DESTROY, Void, OnDestroy)
// The last message a window receives, after WM_DESTROY and after its children are gone.
#define ON_WM_NCDESTROY() AFX_MSG_ENTRY(WM_NCDESTROY, Void, OnNcDestroy)
#define ON_WM_CLOSE() AFX_MSG_ENTRY(WM_CLOSE, Void, OnClose)
// The handler gets no device context and must validate the window itself, normally through
// BeginPaint; otherwise Windows keeps sending WM_PAINT.
#define ON_WM_PAINT() AFX_MSG_ENTRY(WM_PAINT, Void, OnPaint)
#define ON_WM_NCPAINT() AFX_MSG_ENTRY(WM_NCPAINT, Void, OnNcPaint)
#define ON_WM_ERASEBKGND() AFX_MSG_ENTRY(WM_ERASEBKGND, EraseBkgnd, OnEraseBkgnd)
#define ON_WM_SIZE() AFX_MSG_ENTRY(WM_SIZE, Size, OnSize)
#define ON_WM_SIZING() AFX_MSG_ENTRY(WM_SIZING, Sizing, OnSizing)
#define ON_WM_MOVE() AFX_MSG_ENTRY(WM_MOVE, Move, OnMove)
#define ON_WM_TIMER() AFX_MSG_ENTRY(WM_TIMER, Timer, OnTimer)
#define ON_WM_LBUTTONDOWN() AFX_MSG_ENTRY(WM_LBUTTONDOWN, Mouse, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MSG_ENTRY(WM_LBUTTONUP, Mouse, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MSG_ENTRY(WM_LBUTTONDBLCLK, Mouse, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MSG_ENTRY(WM_RBUTTONDOWN, Mouse, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_MSG_ENTRY(WM_RBUTTONUP, Mouse, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() AFX_MSG_ENTRY(WM_RBUTTONDBLCLK, Mouse, OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() AFX_MSG_ENTRY(WM_MBUTTONDOWN, Mouse, OnMButtonDown)
#define ON_WM_MBUTTONUP() AFX_MSG_ENTRY(WM_MBUTTONUP, Mouse, OnMButtonUp)
#define ON_WM_MOUSEMOVE() AFX_MSG_ENTRY(WM_MOUSEMOVE, Mouse, OnMouseMove)
#define ON_WM_MOUSEWHEEL() AFX_MSG_ENTRY(WM_MOUSEWHEEL, Wheel, OnMouseWheel)
// Its first argument is a hit-test code such as HTCAPTION, not key flags.
#define ON_WM_NCLBUTTONDOWN() AFX_MSG_ENTRY(WM_NCLBUTTONDOWN, NcMouse, OnNcLButtonDown)
#define ON_WM_NCLBUTTONDBLCLK() AFX_MSG_ENTRY(WM_NCLBUTTONDBLCLK, NcMouse, OnNcLButtonDblClk)
#define ON_WM_NCMOUSEMOVE() AFX_MSG_ENTRY(WM_NCMOUSEMOVE, NcMouse, OnNcMouseMove)
#define ON_WM_KEYDOWN() AFX_MSG_ENTRY(WM_KEYDOWN, Key, OnKeyDown)
#define ON_WM_KEYUP() AFX_MSG_ENTRY(WM_KEYUP, Key, OnKeyUp)
#define ON_WM_SYSKEYDOWN() AFX_MSG_ENTRY(WM_SYSKEYDOWN, Key, OnSysKeyDown)
#define ON_WM_SYSKEYUP() AFX_MSG_ENTRY(WM_SYSKEYUP, Key, OnSysKeyUp)
#define ON_WM_CHAR() AFX_MSG_ENTRY(WM_CHAR, Char, OnChar)
#define ON_WM_SYSCHAR() AFX_MSG_ENTRY(WM_SYSCHAR, Char, OnSysChar)
#define ON_WM_SETFOCUS() AFX_MSG_ENTRY(WM_SETFOCUS, Focus, OnSetFocus)
#define ON_WM_KILLFOCUS() AFX_MSG_ENTRY(WM_KILLFOCUS, Focus, OnKillFocus)
#define ON_WM_SETCURSOR() AFX_MSG_ENTRY(WM_SETCURSOR, SetCursor, OnSetCursor)
#define ON_WM_HSCROLL() AFX_MSG_ENTRY(WM_HSCROLL, Scroll, OnHScroll)
#define ON_WM_VSCROLL() AFX_MSG_ENTRY(WM_VSCROLL, Scroll, OnVScroll)
// Written out by hand because it needs a kind of its own; the message field stays 0, as the row
// covers the whole WM_CTLCOLOR family.
#define ON_WM_CTLCOLOR() {AfxEntryCtlColor, 0, 0, 0, 0, nullptr, &AfxMsg::CtlColor<ThisClass, &ThisClass::OnCtlColor>},
#define ON_WM_GETMINMAXINFO() AFX_MSG_ENTRY_P(WM_GETMINMAXINFO, PtrL, MINMAXINFO*, OnGetMinMaxInfo)
#define ON_WM_WINDOWPOSCHANGING() AFX_MSG_ENTRY_P(WM_WINDOWPOSCHANGING, PtrL, WINDOWPOS*, OnWindowPosChanging)
#define ON_WM_WINDOWPOSCHANGED() AFX_MSG_ENTRY_P(WM_WINDOWPOSCHANGED, PtrL, WINDOWPOS*, OnWindowPosChanged)
#define ON_WM_HELPINFO() AFX_MSG_ENTRY_P(WM_HELP, ResultPtrL, HELPINFO*, OnHelpInfo)
#define ON_WM_SHOWWINDOW() AFX_MSG_ENTRY(WM_SHOWWINDOW, ShowWindow, OnShowWindow)
#define ON_WM_ACTIVATE() AFX_MSG_ENTRY(WM_ACTIVATE, Activate, OnActivate)
#define ON_WM_ACTIVATEAPP() AFX_MSG_ENTRY(WM_ACTIVATEAPP, ActivateApp, OnActivateApp)
#define ON_WM_NCHITTEST() AFX_MSG_ENTRY(WM_NCHITTEST, HitTest, OnNcHitTest)
#define ON_WM_NCCALCSIZE() AFX_MSG_ENTRY(WM_NCCALCSIZE, NcCalcSize, OnNcCalcSize)
#define ON_WM_CAPTURECHANGED() AFX_MSG_ENTRY(WM_CAPTURECHANGED, WndL, OnCaptureChanged)
#define ON_WM_CONTEXTMENU() AFX_MSG_ENTRY(WM_CONTEXTMENU, ContextMenu, OnContextMenu)
#define ON_WM_DROPFILES() AFX_MSG_ENTRY(WM_DROPFILES, DropFiles, OnDropFiles)
#define ON_WM_SYSCOMMAND() AFX_MSG_ENTRY(WM_SYSCOMMAND, SysCommand, OnSysCommand)
#define ON_WM_GETDLGCODE() AFX_MSG_ENTRY(WM_GETDLGCODE, Result, OnGetDlgCode)
#define ON_WM_MOUSEACTIVATE() AFX_MSG_ENTRY(WM_MOUSEACTIVATE, MouseActivate, OnMouseActivate)
#define ON_WM_ENABLE() AFX_MSG_ENTRY(WM_ENABLE, BoolW, OnEnable)
#define ON_WM_SETTINGCHANGE() AFX_MSG_ENTRY(WM_SETTINGCHANGE, SettingChange, OnSettingChange)
#define ON_WM_SYSCOLORCHANGE() AFX_MSG_ENTRY(WM_SYSCOLORCHANGE, Void, OnSysColorChange)
#define ON_WM_DRAWITEM() AFX_MSG_ENTRY(WM_DRAWITEM, DrawItem, OnDrawItem)
#define ON_WM_MEASUREITEM() AFX_MSG_ENTRY(WM_MEASUREITEM, MeasureItem, OnMeasureItem)
#define ON_WM_MENUSELECT() AFX_MSG_ENTRY(WM_MENUSELECT, MenuSelect, OnMenuSelect)
#define ON_WM_CANCELMODE() AFX_MSG_ENTRY(WM_CANCELMODE, Void, OnCancelMode)
#define ON_WM_MOUSELEAVE() AFX_MSG_ENTRY(WM_MOUSELEAVE, Void, OnMouseLeave)
#define ON_WM_ENTERSIZEMOVE() AFX_MSG_ENTRY(WM_ENTERSIZEMOVE, Void, OnEnterSizeMove)
#define ON_WM_EXITSIZEMOVE() AFX_MSG_ENTRY(WM_EXITSIZEMOVE, Void, OnExitSizeMove)
#define ON_WM_QUERYNEWPALETTE() AFX_MSG_ENTRY(WM_QUERYNEWPALETTE, Result, OnQueryNewPalette)
#define ON_WM_PALETTECHANGED() AFX_MSG_ENTRY(WM_PALETTECHANGED, WndW, OnPaletteChanged)
#define ON_WM_COPYDATA() AFX_MSG_ENTRY(WM_COPYDATA, CopyData, OnCopyData)
#define ON_WM_DEVICECHANGE() AFX_MSG_ENTRY(WM_DEVICECHANGE, DeviceChange, OnDeviceChange)

// Any message: LRESULT fn(WPARAM, LPARAM)
#define ON_MESSAGE(msg, fn) AFX_MSG_ENTRY(msg, Lresult, fn)
// Stores the address of var, so it must be a UINT variable that lives as long as the static table,
// not a constant or an expression.
#define ON_REGISTERED_MESSAGE(var, fn)                                                                                 \
    {AfxEntryRegistered, 0, 0, 0, 0, &var, &AfxMsg::Lresult<ThisClass, &ThisClass::fn>},
// Thread messages (posted to a thread, no window): void fn(WPARAM, LPARAM)
#define ON_THREAD_MESSAGE(msg, fn) AFX_MSG_ENTRY(msg, VoidWL, fn)
// The same rule for var as in ON_REGISTERED_MESSAGE; the handler returns nothing.
#define ON_REGISTERED_THREAD_MESSAGE(var, fn)                                                                          \
    {AfxEntryRegistered, 0, 0, 0, 0, &var, &AfxMsg::VoidWL<ThisClass, &ThisClass::fn>},

// Commands (menus, accelerators, buttons): void fn()
#define ON_COMMAND(id, fn)                                                                                             \
    {AfxEntryCommand,                                                                                                  \
     WM_COMMAND,                                                                                                       \
     0,                                                                                                                \
     static_cast<UINT>(id),                                                                                            \
     static_cast<UINT>(id),                                                                                            \
     nullptr,                                                                                                          \
     &AfxMsg::Void<ThisClass, &ThisClass::fn>},
// Takes BOOL fn(UINT id); FALSE passes the command on.
#define ON_COMMAND_EX(id, fn)                                                                                          \
    {AfxEntryCommand,                                                                                                  \
     WM_COMMAND,                                                                                                       \
     0,                                                                                                                \
     static_cast<UINT>(id),                                                                                            \
     static_cast<UINT>(id),                                                                                            \
     nullptr,                                                                                                          \
     &AfxMsg::CmdEx<ThisClass, &ThisClass::fn>},
// Takes void fn(UINT id). With the ids 100 and 104, command 102 calls fn(102). Both ends belong to
// the range, and the ids must be consecutive numbers for it to make sense.
#define ON_COMMAND_RANGE(id, last, fn)                                                                                 \
    {AfxEntryCommand,                                                                                                  \
     WM_COMMAND,                                                                                                       \
     0,                                                                                                                \
     static_cast<UINT>(id),                                                                                            \
     static_cast<UINT>(last),                                                                                          \
     nullptr,                                                                                                          \
     &AfxMsg::CmdId<ThisClass, &ThisClass::fn>},
// Takes void fn(CCmdUI*). It is separate from the command row, so a command that can be both run
// and updated needs one of each.
#define ON_UPDATE_COMMAND_UI(id, fn)                                                                                   \
    {AfxEntryUpdateUI,                                                                                                 \
     WM_COMMAND,                                                                                                       \
     0,                                                                                                                \
     static_cast<UINT>(id),                                                                                            \
     static_cast<UINT>(id),                                                                                            \
     nullptr,                                                                                                          \
     &AfxMsg::UpdateUI<ThisClass, &ThisClass::fn>},
// The handler has the same shape as for a single id, so it learns which item is meant from the
// CCmdUI it receives.
#define ON_UPDATE_COMMAND_UI_RANGE(id, last, fn)                                                                       \
    {AfxEntryUpdateUI,                                                                                                 \
     WM_COMMAND,                                                                                                       \
     0,                                                                                                                \
     static_cast<UINT>(id),                                                                                            \
     static_cast<UINT>(last),                                                                                          \
     nullptr,                                                                                                          \
     &AfxMsg::UpdateUI<ThisClass, &ThisClass::fn>},
// Takes void fn() and matches on the notification code as well as the id, so one control may have
// several rows.
#define ON_CONTROL(code, id, fn)                                                                                       \
    {AfxEntryCommand,                                                                                                  \
     WM_COMMAND,                                                                                                       \
     static_cast<UINT>(code),                                                                                          \
     static_cast<UINT>(id),                                                                                            \
     static_cast<UINT>(id),                                                                                            \
     nullptr,                                                                                                          \
     &AfxMsg::Void<ThisClass, &ThisClass::fn>},
// Takes void fn(UINT id), the id telling which control of the range sent the notification.
#define ON_CONTROL_RANGE(code, id, last, fn)                                                                           \
    {AfxEntryCommand,                                                                                                  \
     WM_COMMAND,                                                                                                       \
     static_cast<UINT>(code),                                                                                          \
     static_cast<UINT>(id),                                                                                            \
     static_cast<UINT>(last),                                                                                          \
     nullptr,                                                                                                          \
     &AfxMsg::CmdId<ThisClass, &ThisClass::fn>},
// BN_CLICKED is 0, so this writes the very row that ON_COMMAND writes for the same id; using both
// for one button only duplicates it.
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
// EN_UPDATE is sent before the edit control shows the altered text, EN_CHANGE after it.
#define ON_EN_UPDATE(id, fn) ON_CONTROL(EN_UPDATE, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_SELENDOK(id, fn) ON_CONTROL(CBN_SELENDOK, id, fn)
#define ON_CBN_DROPDOWN(id, fn) ON_CONTROL(CBN_DROPDOWN, id, fn)
#define ON_CBN_CLOSEUP(id, fn) ON_CONTROL(CBN_CLOSEUP, id, fn)
#define ON_CBN_EDITCHANGE(id, fn) ON_CONTROL(CBN_EDITCHANGE, id, fn)
#define ON_CBN_KILLFOCUS(id, fn) ON_CONTROL(CBN_KILLFOCUS, id, fn)
// A list box sends this and LBN_DBLCLK only when it has the LBS_NOTIFY style.
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
// Static controls report clicks only with the SS_NOTIFY style.
#define ON_STN_CLICKED(id, fn) ON_CONTROL(STN_CLICKED, id, fn)

// WM_NOTIFY: void fn(NMHDR*, LRESULT*)
#define ON_NOTIFY(code, id, fn)                                                                                        \
    {AfxEntryNotify,                                                                                                   \
     WM_NOTIFY,                                                                                                        \
     static_cast<UINT>(code),                                                                                          \
     static_cast<UINT>(id),                                                                                            \
     static_cast<UINT>(id),                                                                                            \
     nullptr,                                                                                                          \
     &AfxMsg::Notify<ThisClass, &ThisClass::fn>},
// Takes void fn(UINT id, NMHDR*, LRESULT*).
#define ON_NOTIFY_RANGE(code, id, last, fn)                                                                            \
    {AfxEntryNotify,                                                                                                   \
     WM_NOTIFY,                                                                                                        \
     static_cast<UINT>(code),                                                                                          \
     static_cast<UINT>(id),                                                                                            \
     static_cast<UINT>(last),                                                                                          \
     nullptr,                                                                                                          \
     &AfxMsg::NotifyId<ThisClass, &ThisClass::fn>},
// Takes BOOL fn(UINT id, NMHDR*, LRESULT*), the id coming first even though the row names a single
// one.
#define ON_NOTIFY_EX(code, id, fn)                                                                                     \
    {AfxEntryNotify,                                                                                                   \
     WM_NOTIFY,                                                                                                        \
     static_cast<UINT>(code),                                                                                          \
     static_cast<UINT>(id),                                                                                            \
     static_cast<UINT>(id),                                                                                            \
     nullptr,                                                                                                          \
     &AfxMsg::NotifyEx<ThisClass, &ThisClass::fn>},

// Notifications a control handles itself (its parent passes them back first)
#define ON_NOTIFY_REFLECT(code, fn)                                                                                    \
    {AfxEntryReflectNotify,                                                                                            \
     WM_NOTIFY,                                                                                                        \
     static_cast<UINT>(code),                                                                                          \
     0,                                                                                                                \
     0,                                                                                                                \
     nullptr,                                                                                                          \
     &AfxMsg::Notify<ThisClass, &ThisClass::fn>},
// Takes BOOL fn(NMHDR*, LRESULT*); with FALSE the control looks at the notification and still lets
// it travel on.
#define ON_NOTIFY_REFLECT_EX(code, fn)                                                                                 \
    {AfxEntryReflectNotify,                                                                                            \
     WM_NOTIFY,                                                                                                        \
     static_cast<UINT>(code),                                                                                          \
     0,                                                                                                                \
     0,                                                                                                                \
     nullptr,                                                                                                          \
     &AfxMsg::NotifyReflectEx<ThisClass, &ThisClass::fn>},
// Takes void fn(). The code alone is matched, and the ids stay 0.
#define ON_CONTROL_REFLECT(code, fn)                                                                                   \
    {AfxEntryReflectCommand,                                                                                           \
     WM_COMMAND,                                                                                                       \
     static_cast<UINT>(code),                                                                                          \
     0,                                                                                                                \
     0,                                                                                                                \
     nullptr,                                                                                                          \
     &AfxMsg::Void<ThisClass, &ThisClass::fn>},
// Takes BOOL fn(), where FALSE leaves the notification open for others.
#define ON_CONTROL_REFLECT_EX(code, fn)                                                                                \
    {AfxEntryReflectCommand,                                                                                           \
     WM_COMMAND,                                                                                                       \
     static_cast<UINT>(code),                                                                                          \
     0,                                                                                                                \
     0,                                                                                                                \
     nullptr,                                                                                                          \
     &AfxMsg::CmdReflectEx<ThisClass, &ThisClass::fn>},
// The handler's name is fixed as CtlColor, without the On prefix used by ON_WM_CTLCOLOR, so a
// class can have both: one for itself and one for its children.
#define ON_WM_CTLCOLOR_REFLECT()                                                                                       \
    {AfxEntryReflectCtlColor, 0, 0, 0, 0, nullptr, &AfxMsg::CtlColorReflect<ThisClass, &ThisClass::CtlColor>},
// Calls the member DrawItem with the structure only; OnDrawItem remains free for items of child
// controls.
#define ON_WM_DRAWITEM_REFLECT()                                                                                       \
    {AfxEntryReflectMessage, WM_DRAWITEM, 0, 0, 0, nullptr, &AfxMsg::DrawItemReflect<ThisClass, &ThisClass::DrawItem>},
// Calls MeasureItem in the same way; the class must have a member of exactly this name.
#define ON_WM_MEASUREITEM_REFLECT()                                                                                    \
    {AfxEntryReflectMessage,                                                                                           \
     WM_MEASUREITEM,                                                                                                   \
     0,                                                                                                                \
     0,                                                                                                                \
     0,                                                                                                                \
     nullptr,                                                                                                          \
     &AfxMsg::MeasureItemReflect<ThisClass, &ThisClass::MeasureItem>},

// The command code of a user-interface update (OnCmdMsg's code argument).
#define CN_COMMAND 0
// Equals 0xFFFFFFFF, which no WM_COMMAND notification can have, as those codes are only 16 bits
// wide.
#define CN_UPDATE_COMMAND_UI (static_cast<UINT>(-1))

#endif
