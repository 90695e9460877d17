#include "WindowTextCheck.h"

#include "CBCT_Menu.h"
#include "CMenuBarEx.h"
#include "RemoteBuffer.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <ctype.h>
#include <psapi.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <tuple>

namespace corvane_test {
namespace {
namespace window_text_check {

// Whether the window belongs to another process: its handles of fonts and
// its memory are not this process's, so its font is made here afresh and
// the controls answer through a buffer in their own memory.
bool OfAnotherProcess(HWND hwnd)
{
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    return process != 0 && process != GetCurrentProcessId();
}

// The font a dialog template gives its dialog and controls (DS_SETFONT).
struct TemplateFont {
    std::wstring face;
    int points = 0;
    int weight = FW_DONTCARE;
    bool italic = false;
    bool operator<(const TemplateFont& o) const
    {
        return std::tie(face, points, weight, italic) < std::tie(o.face, o.points, o.weight, o.italic);
    }
    bool operator==(const TemplateFont& o) const { return !(*this < o) && !(o < *this); }
};

struct DialogTemplate {
    int id = 0;
    bool hasFont = false;
    TemplateFont font;
    std::vector<int> items;  // the numbers of its controls (not 0 or -1)
};

// Reads a name or number of a template (0, 0xFFFF and a number, or a
// string); at: the offset in words, moved past it.
std::wstring TemplateString(const WORD* words, size_t count, size_t* at)
{
    std::wstring text;
    if (*at >= count)
        return text;
    if (words[*at] == 0xFFFF) {
        *at += 2;
        return text;
    }
    while (*at < count && words[*at] != 0)
        text += static_cast<wchar_t>(words[(*at)++]);
    ++*at;
    return text;
}

// A dialog template as the dialog manager reads it (DIALOG and DIALOGEX).
bool ParseTemplate(const void* data, size_t bytes, DialogTemplate* out)
{
    const WORD* words = static_cast<const WORD*>(data);
    const size_t count = bytes / 2;
    if (count < 13)
        return false;
    const bool extended = words[0] == 1 && words[1] == 0xFFFF;
    size_t at = 0;
    DWORD style = 0;
    int items = 0;
    if (extended) {
        style = words[6] | (static_cast<DWORD>(words[7]) << 16);
        items = words[8];
        at = 13;
    } else {
        style = words[0] | (static_cast<DWORD>(words[1]) << 16);
        items = words[4];
        at = 9;
    }
    TemplateString(words, count, &at);  // menu
    TemplateString(words, count, &at);  // class
    TemplateString(words, count, &at);  // caption
    if ((style & DS_SETFONT) != 0 && at < count) {
        out->hasFont = true;
        out->font.points = words[at++];
        if (extended && at + 1 < count) {
            out->font.weight = words[at++];
            out->font.italic = (words[at] & 0xFF) != 0;
            ++at;
        }
        out->font.face = TemplateString(words, count, &at);
    }
    for (int i = 0; i < items; ++i) {
        at = (at + 1) & ~static_cast<size_t>(1);  // DWORD aligned
        int id = 0;
        if (extended) {
            if (at + 12 > count)
                return false;
            id = static_cast<int>(words[at + 10] | (static_cast<DWORD>(words[at + 11]) << 16));
            at += 12;
        } else {
            if (at + 9 > count)
                return false;
            id = static_cast<short>(words[at + 8]);
            at += 9;
        }
        TemplateString(words, count, &at);  // class
        TemplateString(words, count, &at);  // title
        if (at >= count)
            return false;
        at += 1 + (words[at] + 1) / 2;  // creation data
        if (id != 0 && id != -1 && id != 0xFFFF)
            out->items.push_back(id);
    }
    return true;
}

// The dialog templates of the module that holds the program's resources,
// found by the instance handle its dialogs carry (another process's module
// is read from its file, as data); this program's own otherwise: the test
// programs carry the same templates.
const std::vector<DialogTemplate>& TemplatesOf(HWND dialog)
{
    static std::map<std::string, std::vector<DialogTemplate>> read;
    std::string path;
    DWORD process = 0;
    GetWindowThreadProcessId(dialog, &process);
    HANDLE handle = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process);
    if (handle != nullptr) {
        char file[MAX_PATH] = "";
        const HMODULE instance = reinterpret_cast<HMODULE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
        if (K32GetModuleFileNameExA(handle, instance, file, sizeof(file)) > 0)
            path = file;
        CloseHandle(handle);
    }
    auto found = read.find(path);
    if (found != read.end())
        return found->second;
    std::vector<DialogTemplate>& templates = read[path];
    HMODULE module = path.empty() ? GetModuleHandleA(nullptr)
                                  : LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr)
        module = GetModuleHandleA(nullptr);
    EnumResourceNamesA(
        module, RT_DIALOG,
        [](HMODULE from, LPCSTR, LPSTR name, LONG_PTR list) -> BOOL {
            if (!IS_INTRESOURCE(name))
                return TRUE;
            HRSRC resource = FindResourceA(from, name, RT_DIALOG);
            HGLOBAL loaded = resource != nullptr ? LoadResource(from, resource) : nullptr;
            const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
            DialogTemplate t;
            t.id = static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
            if (data != nullptr && ParseTemplate(data, SizeofResource(from, resource), &t))
                reinterpret_cast<std::vector<DialogTemplate>*>(list)->push_back(t);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&templates));
    return templates;
}

// The font of the template a dialog was made from: the template with a font
// whose controls are all among the dialog's children by number (the one
// with the most of them); false when none or two with different fonts fit.
bool TemplateFontOf(HWND dialog, TemplateFont* font)
{
    std::set<int> children;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        children.insert(GetDlgCtrlID(child));
    size_t best = 0;
    bool found = false, ambiguous = false;
    for (const DialogTemplate& t : TemplatesOf(dialog)) {
        if (!t.hasFont || t.items.empty() || t.items.size() < best)
            continue;
        if (!std::all_of(t.items.begin(), t.items.end(), [&](int id) { return children.count(id) != 0; }))
            continue;
        if (t.items.size() > best || !found) {
            best = t.items.size();
            *font = t.font;
            found = true;
            ambiguous = false;
        } else if (!(t.font == *font)) {
            ambiguous = true;
        }
    }
    return found && !ambiguous;
}

// The font the dialog manager makes for a template: its points at the
// screen's dots per inch, its weight, slant and face (or the message font
// for the points 0x7FFF).
HFONT MadeFont(const TemplateFont& font)
{
    static std::map<TemplateFont, HFONT> made;
    auto found = made.find(font);
    if (found != made.end())
        return found->second;
    if (font.points == 0x7FFF) {
        // The template asks for the message font of the window metrics.
        NONCLIENTMETRICSW metrics = {};
        metrics.cbSize = sizeof(metrics);
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
        return made[font] = CreateFontIndirectW(&metrics.lfMessageFont);
    }
    HDC screen = GetDC(nullptr);
    const int pixels = MulDiv(font.points, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    HFONT handle = CreateFontW(-pixels, 0, 0, 0, font.weight, font.italic, FALSE, FALSE, DEFAULT_CHARSET, 0, 0,
                               PROOF_QUALITY, FF_DONTCARE, font.face.c_str());
    made[font] = handle;
    return handle;
}

// The fonts a control of another process may draw with, made in this
// process. When it tells its font (WM_GETFONT): none given is the system
// font, a stock font has the same handle in every process, any other is the
// font of the dialog whose template made it (the control itself or the
// nearest window above it that has it); none when it is none of these (a
// font the program made itself). Wine answers WM_GETFONT from another
// process with nothing: then the candidates are the template font of the
// nearest dialog above it made from a template and the stock GUI font the
// framework gives the controls it makes or subclasses.
std::vector<HGDIOBJ> ForeignFontsOf(HWND control)
{
    const HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0));
    std::vector<HGDIOBJ> fonts;
    for (int stock : {DEFAULT_GUI_FONT, SYSTEM_FONT, ANSI_VAR_FONT, ANSI_FIXED_FONT, OEM_FIXED_FONT,
                      SYSTEM_FIXED_FONT, DEVICE_DEFAULT_FONT})
        if (font != nullptr && font == GetStockObject(stock))
            return {font};
    for (HWND above = control; above != nullptr; above = GetParent(above)) {
        TemplateFont made;
        const HGDIOBJ own = reinterpret_cast<HGDIOBJ>(SendMessageA(above, WM_GETFONT, 0, 0));
        if (own == font && TemplateFontOf(above, &made)) {
            fonts.push_back(MadeFont(made));
            break;
        }
        if ((GetWindowLongA(above, GWL_STYLE) & WS_CHILD) == 0)
            break;
    }
    if (font == nullptr)
        fonts.push_back(GetStockObject(DEFAULT_GUI_FONT));
    return fonts;
}

// A rectangle a control writes through the message's pointer (a tab's, a
// status-bar field's); fallback when it does not answer.
RECT AnsweredRect(HWND hwnd, UINT message, WPARAM wParam, RECT fallback)
{
    RemoteBuffer buffer(hwnd, sizeof(RECT));
    RECT r = {};
    if (buffer.Write(&r, sizeof(r)) && SendMessageA(hwnd, message, wParam, buffer.Address()) &&
        buffer.Read(&r, sizeof(r)))
        return r;
    return fallback;
}

// A record that points at a text, sent in the control's memory: the record
// first, its text after it; the text read back.
template <class Record>
std::string AnsweredText(HWND hwnd, UINT message, WPARAM wParam, Record record, char* Record::*text,
                         int Record::*room, Record* answered = nullptr)
{
    const size_t kText = 1024;
    RemoteBuffer buffer(hwnd, sizeof(Record) + kText);
    record.*text = reinterpret_cast<char*>(buffer.AddressAt(sizeof(Record)));
    record.*room = static_cast<int>(kText - 1);
    char read[kText] = "";
    if (!buffer.Write(read, sizeof(read), sizeof(Record)) || !buffer.Write(&record, sizeof(record)) ||
        SendMessageA(hwnd, message, wParam, buffer.Address()) < 0)
        return std::string();
    buffer.Read(read, kText - 1, sizeof(Record));
    if (answered != nullptr)
        buffer.Read(answered, sizeof(Record));
    return read;
}

std::string TabText(HWND tabs, int index)
{
    TCITEMA item = {};
    item.mask = TCIF_TEXT;
    return AnsweredText(tabs, TCM_GETITEMA, static_cast<WPARAM>(index), item, &TCITEMA::pszText,
                        &TCITEMA::cchTextMax);
}

std::string HeaderText(HWND header, int index, int* width)
{
    HDITEMA item = {};
    item.mask = HDI_TEXT | HDI_WIDTH;
    HDITEMA answered = {};
    const std::string text = AnsweredText(header, HDM_GETITEMA, static_cast<WPARAM>(index), item, &HDITEMA::pszText,
                                          &HDITEMA::cchTextMax, &answered);
    *width = answered.cxy;
    return text;
}

// What a report list adds to the width of a cell's text when it sizes the
// column to its texts (LVSCW_AUTOSIZE): found once on a list of this
// process with the stock GUI font.
int ListCellPadding(int column)
{
    static int padding[2] = {-1, -1};
    const int slot = column == 0 ? 0 : 1;
    if (padding[slot] >= 0)
        return padding[slot];
    INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&classes);
    HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_POPUP | LVS_REPORT, 0, 0, 400, 200, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    char head[] = "";
    char text[] = "Sample text 1/250";
    for (int i = 0; i < 2; ++i) {
        LVCOLUMNA c = {};
        c.mask = LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        c.cx = 50;
        c.pszText = head;
        c.iSubItem = i;
        SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c));
    }
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    item.pszText = text;
    SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    item.iSubItem = 1;
    SendMessageA(list, LVM_SETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&item));
    const int width = static_cast<int>(SendMessageA(list, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(text)));
    for (int i = 0; i < 2; ++i) {
        SendMessageA(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i), MAKELPARAM(LVSCW_AUTOSIZE, 0));
        padding[i] = std::max(0, static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, i, 0)) - width);
    }
    DestroyWindow(list);
    return padding[slot];
}

std::string ClassOf(HWND hwnd)
{
    char name[64] = "";
    GetClassNameA(hwnd, name, sizeof(name));
    return name;
}

// The text as the window gives it (WM_GETTEXT, which the window system
// carries from another process too).
std::string TextOf(HWND hwnd)
{
    const int length = static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
    if (length <= 0)
        return std::string();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(length + 1), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(strlen(text.c_str()));
    return text;
}

std::string Describe(HWND hwnd)
{
    char line[160];
    snprintf(line, sizeof(line), "%s %d", ClassOf(hwnd).c_str(), GetDlgCtrlID(hwnd));
    return line;
}

// The font a control draws its text with: the one it was given (a dialog's
// controls get the dialog's font once the template's font is made), else
// the DC's own, the system font: a control nobody gave a font draws in that,
// wider and bold, not in the GUI font.
HGDIOBJ FontOf(HWND control)
{
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    return font != nullptr ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT);
}

// The fonts to measure a control's texts in: its own; for a control of
// another process those it may draw with (ForeignFontsOf), of which a text
// is measured in the one that makes it narrowest (a text that does not fit
// even so is cut whichever it is).
std::vector<HGDIOBJ> FontsOf(HWND control)
{
    if (!window_text_check::OfAnotherProcess(control))
        return {FontOf(control)};
    return window_text_check::ForeignFontsOf(control);
}

// The extent of a text drawn as the control draws it: at its font, "&"
// prefixes taken unless noPrefix; with a width, words wrapped into it.
SIZE Extent(HWND control, const std::string& text, bool noPrefix, int wrapWidth = 0, HGDIOBJ font = nullptr)
{
    const std::vector<HGDIOBJ> fonts = font != nullptr ? std::vector<HGDIOBJ>{font} : FontsOf(control);
    const HWND owner = window_text_check::OfAnotherProcess(control) ? nullptr : control;
    HDC dc = GetDC(owner);
    SIZE size = {0, 0};
    bool first = true;
    for (HGDIOBJ each : fonts) {
        HGDIOBJ old = SelectObject(dc, each);
        RECT r = {0, 0, wrapWidth > 0 ? wrapWidth : 0, 0};
        UINT flags = DT_CALCRECT | (noPrefix ? DT_NOPREFIX : 0) | (wrapWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE);
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, flags);
        SelectObject(dc, old);
        if (first || r.right - r.left < size.cx || (r.right - r.left == size.cx && r.bottom - r.top < size.cy))
            size = {r.right - r.left, r.bottom - r.top};
        first = false;
    }
    ReleaseDC(owner, dc);
    return size;
}

// The part of a control's client area that shows: its own client area,
// cut where its parent's client area ends (a control that reaches past its
// page or dialog shows only up to there).
RECT ClientOf(HWND hwnd)
{
    RECT r = {};
    GetClientRect(hwnd, &r);
    HWND parent = GetParent(hwnd);
    if (parent != nullptr && (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) != 0) {
        RECT inParent = r, outer = {};
        MapWindowPoints(hwnd, parent, reinterpret_cast<POINT*>(&inParent), 2);
        GetClientRect(parent, &outer);
        if (inParent.right > outer.right)
            r.right -= inParent.right - outer.right;
        if (inParent.bottom > outer.bottom)
            r.bottom -= inParent.bottom - outer.bottom;
        // Inside a group box a text ends before the box's right edge.
        RECT mine = {};
        GetWindowRect(hwnd, &mine);
        for (HWND sibling = GetWindow(parent, GW_CHILD); sibling != nullptr;
             sibling = GetWindow(sibling, GW_HWNDNEXT)) {
            if (sibling == hwnd || !IsWindowVisible(sibling) || ClassOf(sibling) != "Button" ||
                (GetWindowLongA(sibling, GWL_STYLE) & BS_TYPEMASK) != BS_GROUPBOX)
                continue;
            RECT box = {};
            GetWindowRect(sibling, &box);
            const POINT corner = {mine.left, mine.top};
            if (!PtInRect(&box, corner) || mine.left <= box.left)
                continue;
            const LONG inside = box.right - 4 - mine.left;
            if (inside < r.right)
                r.right = inside;
        }
    }
    return r;
}

// The room a check box or radio button keeps before its text: the box and
// the gap after it, as the common controls lay them out.
int CheckBoxLead(HWND hwnd)
{
    const HWND owner = window_text_check::OfAnotherProcess(hwnd) ? nullptr : hwnd;
    HDC dc = GetDC(owner);
    INT digit = 0;
    for (HGDIOBJ font : FontsOf(hwnd)) {
        HGDIOBJ old = SelectObject(dc, font);
        INT width = 0;
        GetCharWidth32A(dc, '0', '0', &width);
        digit = digit == 0 ? width : std::min(digit, width);
        SelectObject(dc, old);
    }
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(owner, dc);
    return 12 * dpi / 96 + 1 + digit / 2;
}

// Whether anything is drawn in the last two columns of the control's
// visible client area (r), other than its background (its top-right pixel).
bool InkAtRightEdge(HWND hwnd, const RECT& r)
{
    const WindowPicture picture = CaptureWindow(hwnd);
    const int width = std::min<int>(r.right, picture.width);
    const int height = std::min<int>(r.bottom, picture.height);
    if (width < 3 || height < 3)
        return true;
    const unsigned ground = picture.At(width - 1, 0);
    for (int y = 1; y < height - 1; ++y)
        for (int x = width - 2; x < width; ++x)
            if (picture.At(x, y) != ground)
                return true;
    return false;
}

struct Checker {
    std::string name;
    std::vector<std::string> problems;

    void Add(HWND hwnd, const std::string& what, const std::string& text)
    {
        problems.push_back(name + ": " + Describe(hwnd) + " " + what + " \"" + text + "\"");
    }

    void Words(HWND hwnd, const std::string& text, bool required, const char* part = "text")
    {
        if (IsTextPlaceholder(text))
            Add(hwnd, std::string(part) + " is a placeholder", text);
        else if (required && text.empty())
            Add(hwnd, std::string(part) + " is empty", text);
    }

    void Fits(HWND hwnd, const std::string& text, int needWidth, int needHeight, int width, int height)
    {
        // A control wholly outside its parent's client area is not shown
        // at all (a form scrolled away from it), so nothing of it is cut.
        if (width <= 0 || height < 0)
            return;
        if (needWidth > width || needHeight > height) {
            char sizes[96];
            snprintf(sizes, sizeof(sizes), "(needs %d x %d, has %d x %d)", needWidth, needHeight, width, height);
            Add(hwnd, std::string("is cut ") + sizes, text);
        }
    }

    // A text that starts at the control's left edge must not run under
    // another control beside it (group boxes and the windows around the
    // control do not count).
    void Clear(HWND hwnd, const std::string& text, int needWidth, int needHeight, bool centred)
    {
        HWND parent = GetParent(hwnd);
        if (parent == nullptr || (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) == 0)
            return;
        RECT mine = {};
        GetWindowRect(hwnd, &mine);
        POINT origin = {0, 0};
        ClientToScreen(hwnd, &origin);
        RECT client = {};
        GetClientRect(hwnd, &client);
        const int top = origin.y + (centred ? (client.bottom - needHeight) / 2 : 0);
        RECT used = {origin.x, top, origin.x + needWidth, top + needHeight};
        for (HWND sibling = GetWindow(parent, GW_CHILD); sibling != nullptr;
             sibling = GetWindow(sibling, GW_HWNDNEXT)) {
            if (sibling == hwnd || !IsWindowVisible(sibling))
                continue;
            const std::string kind = ClassOf(sibling);
            const LONG style = GetWindowLongA(sibling, GWL_STYLE);
            if ((kind == "Button" && (style & BS_TYPEMASK) == BS_GROUPBOX) || kind == WC_TABCONTROLA)
                continue;
            RECT other = {}, both = {};
            GetWindowRect(sibling, &other);
            const bool around = other.left <= mine.left && other.top <= mine.top && other.right >= mine.right &&
                                other.bottom >= mine.bottom;
            if (around || !IntersectRect(&both, &used, &other))
                continue;
            Add(hwnd, "runs under " + Describe(sibling), text);
            return;
        }
    }

    void Button(HWND hwnd)
    {
        const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
        const std::string text = TextOf(hwnd);
        const LONG type = style & BS_TYPEMASK;
        const RECT r = ClientOf(hwnd);
        const bool noPrefix = false;
        if ((style & (BS_ICON | BS_BITMAP)) != 0) {
            Words(hwnd, text, false);
            return;
        }
        if (type == BS_OWNERDRAW) {
            // Drawn by the control itself: a picture, or a text at its font.
            Words(hwnd, text, false);
            if (!text.empty()) {
                const SIZE s = Extent(hwnd, text, noPrefix);
                Fits(hwnd, text, s.cx + 4, s.cy, r.right, r.bottom);
            }
            return;
        }
        if (type == BS_GROUPBOX) {
            Words(hwnd, text, false);
            if (!text.empty()) {
                const SIZE s = Extent(hwnd, text, noPrefix);
                Fits(hwnd, text, s.cx + 16, 0, r.right, r.bottom);
            }
            return;
        }
        Words(hwnd, text, true);
        if (text.empty())
            return;
        const bool box = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
                         type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
        const bool multiLine = (style & BS_MULTILINE) != 0;
        if (box && (style & BS_PUSHLIKE) == 0) {
            // The box (12 pixels and one at 96 dots per inch), a gap of half
            // a digit's width of the font and the label's margin of a pixel
            // at each side come first; a disabled text is drawn embossed, one
            // pixel further right and down.
            const int lead = CheckBoxLead(hwnd) + 1;
            const int emboss = (IsWindowEnabled(hwnd) ? 0 : 1) + 1;
            const int room = r.right - lead - emboss;
            const SIZE s = Extent(hwnd, text, noPrefix, multiLine ? room : 0);
            // The measure can be a pixel or two off the control's own layout:
            // a text measured too wide counts as cut only when its ink
            // reaches the control's right edge, as a cut text's does.
            if (s.cx + lead + emboss <= r.right || InkAtRightEdge(hwnd, r))
                Fits(hwnd, text, s.cx + lead + emboss, s.cy + emboss, r.right, r.bottom);
            Clear(hwnd, text, s.cx + lead, s.cy, !multiLine);
            return;
        }
        const int room = r.right - 8;
        const SIZE s = Extent(hwnd, text, noPrefix, multiLine ? room : 0);
        Fits(hwnd, text, s.cx + 8, s.cy + 2, r.right, r.bottom);
    }

    void Static(HWND hwnd)
    {
        const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
        const std::string text = TextOf(hwnd);
        Words(hwnd, text, false);
        const LONG type = style & SS_TYPEMASK;
        if (text.empty() || (style & SS_ELLIPSISMASK) != 0)
            return;
        if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_SIMPLE && type != SS_LEFTNOWORDWRAP)
            return;
        const RECT r = ClientOf(hwnd);
        const bool noPrefix = (style & SS_NOPREFIX) != 0;
        const bool wraps = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
        const SIZE s = Extent(hwnd, text, noPrefix, wraps ? r.right : 0);
        Fits(hwnd, text, s.cx, s.cy, r.right, r.bottom);
        if (type == SS_LEFT || type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP)
            Clear(hwnd, text, s.cx, s.cy, false);
    }

    // A one-line edit field that does not scroll sideways shows its text
    // from its left margin to its right one and no further: a longer text
    // is cut at the field's right edge.
    void Edit(HWND hwnd)
    {
        const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
        if ((style & (ES_MULTILINE | ES_AUTOHSCROLL | ES_PASSWORD)) != 0)
            return;
        const std::string text = TextOf(hwnd);
        if (text.empty())
            return;
        const RECT r = ClientOf(hwnd);
        const DWORD margins = static_cast<DWORD>(SendMessageA(hwnd, EM_GETMARGINS, 0, 0));
        const SIZE s = Extent(hwnd, text, true);
        Fits(hwnd, text, s.cx + LOWORD(margins) + HIWORD(margins) + 1, s.cy, r.right, r.bottom);
    }

    // The entries of a list or combo box (asked with its own messages); with
    // a width, each must fit it (an entry is drawn one pixel in).
    void Entries(HWND hwnd, int count, UINT lengthMessage, UINT textMessage, int width = 0)
    {
        for (int i = 0; i < count && i < 500; ++i) {
            const int length = static_cast<int>(SendMessageA(hwnd, lengthMessage, i, 0));
            if (length <= 0 || length > 4096)
                continue;
            std::string item(static_cast<size_t>(length) + 1, '\0');
            SendMessageA(hwnd, textMessage, i, reinterpret_cast<LPARAM>(&item[0]));
            item.resize(strlen(item.c_str()));
            Words(hwnd, item, false, "entry");
            if (width > 0 && !item.empty()) {
                const SIZE s = Extent(hwnd, item, true);
                if (s.cx + 2 > width) {
                    char sizes[96];
                    snprintf(sizes, sizeof(sizes), "(needs %d, has %d)", static_cast<int>(s.cx + 2), width);
                    Add(hwnd, std::string("entry is cut in the drop-down list ") + sizes, item);
                }
            }
        }
    }

    void Combo(HWND hwnd)
    {
        const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
        const int count = static_cast<int>(SendMessageA(hwnd, CB_GETCOUNT, 0, 0));
        const bool strings = (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) == 0 || (style & CBS_HASSTRINGS);
        const bool ownerDrawn = (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0;
        COMBOBOXINFO info = {};
        info.cbSize = sizeof(info);
        const bool haveInfo = GetComboBoxInfo(hwnd, &info) != FALSE;
        // The dropped list: its own width less its frame, and less its scroll
        // bar when it holds more entries than it shows at once.
        int listWidth = 0;
        if (strings && !ownerDrawn && (style & 3) != CBS_SIMPLE) {
            listWidth = static_cast<int>(SendMessageA(hwnd, CB_GETDROPPEDWIDTH, 0, 0)) - 2;
            const int shown = static_cast<int>(SendMessageA(hwnd, CB_GETMINVISIBLE, 0, 0));
            if (count > (shown > 0 ? shown : 30))
                listWidth -= GetSystemMetrics(SM_CXVSCROLL);
        }
        if (strings)
            Entries(hwnd, count, CB_GETLBTEXTLEN, CB_GETLBTEXT, listWidth);
        // The field shows the chosen entry (or the edit's text) beside the
        // drop-down button.
        std::string shown = TextOf(hwnd);
        if (shown.empty()) {
            const int selected = static_cast<int>(SendMessageA(hwnd, CB_GETCURSEL, 0, 0));
            const int length = selected >= 0 ? static_cast<int>(SendMessageA(hwnd, CB_GETLBTEXTLEN, selected, 0)) : 0;
            if (strings && length > 0 && length < 4096) {
                shown.assign(static_cast<size_t>(length) + 1, '\0');
                SendMessageA(hwnd, CB_GETLBTEXT, selected, reinterpret_cast<LPARAM>(&shown[0]));
                shown.resize(strlen(shown.c_str()));
            }
        }
        Words(hwnd, shown, false);
        if (shown.empty() || !strings || !haveInfo || ownerDrawn)
            return;
        if (info.hwndItem != nullptr && info.hwndItem != hwnd) {
            // An edit field: its client area less its margins.
            RECT field = {};
            GetClientRect(info.hwndItem, &field);
            const DWORD margins = static_cast<DWORD>(SendMessageA(info.hwndItem, EM_GETMARGINS, 0, 0));
            const int width = field.right - LOWORD(margins) - HIWORD(margins);
            const SIZE s = Extent(info.hwndItem, shown, true);
            Fits(hwnd, shown, s.cx + 1, 0, width, 0);
            return;
        }
        // A drop-down list's field: the text starts two pixels in and ends a
        // pixel before the arrow.
        const int width = info.rcItem.right - info.rcItem.left;
        const SIZE s = Extent(hwnd, shown, true);
        Fits(hwnd, shown, s.cx + 3, 0, width, 0);
    }

    // A tree shows its names from their start: one scrolled sideways cuts
    // every name and the expand boxes at its left.
    void Tree(HWND hwnd)
    {
        SCROLLINFO scroll = {};
        scroll.cbSize = sizeof(scroll);
        scroll.fMask = SIF_POS;
        if ((GetWindowLongA(hwnd, GWL_STYLE) & WS_HSCROLL) != 0 && GetScrollInfo(hwnd, SB_HORZ, &scroll) &&
            scroll.nPos > 0) {
            char line[64];
            snprintf(line, sizeof(line), "is scrolled %d pixels sideways", scroll.nPos);
            Add(hwnd, line, "its names cut at their left");
        }
    }

    void Tabs(HWND hwnd)
    {
        const int count = TabCtrl_GetItemCount(hwnd);
        for (int i = 0; i < count; ++i) {
            const std::string text = window_text_check::TabText(hwnd, i);
            Words(hwnd, text, true, "tab");
            const RECT r = window_text_check::AnsweredRect(hwnd, TCM_GETITEMRECT, static_cast<WPARAM>(i), RECT{});
            const SIZE s = Extent(hwnd, text, false);
            Fits(hwnd, text, s.cx + 6, 0, r.right - r.left, 0);
        }
    }

    void Header(HWND list, HWND header)
    {
        const int count = Header_GetItemCount(header);
        for (int i = 0; i < count; ++i) {
            int width = 0;
            const std::string text = window_text_check::HeaderText(header, i, &width);
            Words(list, text, true, "column head");
            const SIZE s = Extent(header, text, true);
            Fits(list, text, s.cx + 12, 0, width, 0);
        }
    }

    void List(HWND hwnd)
    {
        const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
        HWND header = ListView_GetHeader(hwnd);
        if ((style & LVS_TYPEMASK) == LVS_REPORT && (style & LVS_NOCOLUMNHEADER) == 0 && header != nullptr)
            Header(hwnd, header);
        const int count = ListView_GetItemCount(hwnd);
        for (int i = 0; i < count && i < 500; ++i)
            Words(hwnd, ListItemText(hwnd, i, 0), false, "item");
    }

    void StatusBar(HWND hwnd)
    {
        const int parts = static_cast<int>(SendMessageA(hwnd, SB_GETPARTS, 0, 0));
        for (int i = 0; i < parts; ++i) {
            const int length = LOWORD(SendMessageA(hwnd, SB_GETTEXTLENGTHA, i, 0));
            RemoteBuffer buffer(hwnd, static_cast<size_t>(length) + 1);
            std::string text(static_cast<size_t>(length) + 1, '\0');
            if (SendMessageA(hwnd, SB_GETTEXTA, i, buffer.Address()) >= 0)
                buffer.Read(&text[0], text.size());
            text.resize(strlen(text.c_str()));
            Words(hwnd, text, false, "field");
            const RECT r = window_text_check::AnsweredRect(hwnd, SB_GETRECT, static_cast<WPARAM>(i), RECT{});
            if (!text.empty()) {
                const SIZE s = Extent(hwnd, text, true);
                Fits(hwnd, text, s.cx + 6, 0, r.right - r.left, 0);
            }
        }
    }

    // The frame's own menu bar draws each top-level entry as a button in
    // the menu font, centred in the button's rectangle (less its 2-pixel
    // edge); rotated when the bar is docked at a side. Each must show whole,
    // inside the bar and clear of the picture the bar draws at its right end.
    void MenuBar(HWND hwnd, CMenuBarEx* bar)
    {
        RECT client = {};
        GetClientRect(hwnd, &client);
        LONG end = client.right;
        if (bar->m_bmpBack.GetSafeHandle() != nullptr) {
            BITMAP picture = {};
            ::GetObjectA(bar->m_bmpBack.GetSafeHandle(), sizeof(picture), &picture);
            end -= picture.bmWidth;
        }
        for (int i = 0; i < bar->GetItemCount(); ++i) {
            const CMenuBarButton* button = dynamic_cast<const CMenuBarButton*>(bar->GetItem(i));
            if (button == nullptr || button->IsHidden())
                continue;
            const std::string text = static_cast<const char*>(button->m_strBtn);
            Words(hwnd, text, true, "menu-bar item");
            if (text.empty())
                continue;
            const SIZE s = Extent(hwnd, text, false, 0, CMenuBarEx::HorzFont());
            const CRect& r = button->m_rcItem;
            const bool horizontal = (button->m_fsState & MISTATE_HORZ) != 0;
            if (horizontal)
                Fits(hwnd, text, s.cx + 4, s.cy, r.Width(), r.Height());
            else
                Fits(hwnd, text, s.cy, s.cx + 5, r.Width(), r.Height());
            if (r.right > client.right || r.bottom > client.bottom)
                Add(hwnd, "menu-bar item reaches past the bar", text);
            else if (horizontal && r.right > end)
                Add(hwnd, "menu-bar item runs under the bar's picture", text);
        }
    }

    void Any(HWND hwnd)
    {
        if (!IsWindowVisible(hwnd))
            return;
        const std::string kind = ClassOf(hwnd);
        if (window_text_check::OfAnotherProcess(hwnd) && window_text_check::ForeignFontsOf(hwnd).empty())
            Add(hwnd, "draws in a font of its program's own that this check cannot make", TextOf(hwnd));
        if (CMenuBarEx* bar = dynamic_cast<CMenuBarEx*>(CWnd::FromHandlePermanent(hwnd)))
            MenuBar(hwnd, bar);
        else if (_stricmp(kind.c_str(), "Button") == 0)
            Button(hwnd);
        else if (_stricmp(kind.c_str(), "Static") == 0)
            Static(hwnd);
        else if (_stricmp(kind.c_str(), "ComboBox") == 0)
            Combo(hwnd);
        else if (_stricmp(kind.c_str(), "Edit") == 0)
            Edit(hwnd);
        else if (_stricmp(kind.c_str(), WC_TABCONTROLA) == 0)
            Tabs(hwnd);
        else if (_stricmp(kind.c_str(), WC_LISTVIEWA) == 0)
            List(hwnd);
        else if (_stricmp(kind.c_str(), STATUSCLASSNAMEA) == 0)
            StatusBar(hwnd);
        else if (_stricmp(kind.c_str(), WC_TREEVIEWA) == 0)
            Tree(hwnd);
        else if (_stricmp(kind.c_str(), "ListBox") == 0) {
            const int count = static_cast<int>(SendMessageA(hwnd, LB_GETCOUNT, 0, 0));
            const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
            const bool strings = (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) == 0 ||
                                 (style & LBS_HASSTRINGS);
            if (strings)
                Entries(hwnd, count, LB_GETTEXTLEN, LB_GETTEXT);
        } else {
            Words(hwnd, TextOf(hwnd), false);
        }
        for (HWND child = GetWindow(hwnd, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
            Any(child);
    }
};

// The tool tips of the window and its descendants (pop-ups of their own,
// owned by the control or window they explain): each tip has words.
void CheckToolTips(HWND window, Checker* checker)
{
    struct Search {
        HWND window;
        std::vector<HWND> tips;
    } search = {window, {}};
    EnumThreadWindows(
        GetWindowThreadProcessId(window, nullptr),
        [](HWND hwnd, LPARAM data) -> BOOL {
            Search* s = reinterpret_cast<Search*>(data);
            HWND owner = GetWindow(hwnd, GW_OWNER);
            if (owner != nullptr && (owner == s->window || IsChild(s->window, owner)) &&
                _stricmp(ClassOf(hwnd).c_str(), TOOLTIPS_CLASSA) == 0)
                s->tips.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    for (HWND tip : search.tips) {
        const int count = static_cast<int>(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0));
        for (int i = 0; i < count && i < 500; ++i) {
            std::string text;
            if (ToolTipText(tip, i, &text, nullptr))
                checker->Words(tip, text, false, "tip");
        }
    }
}

void CheckMenu(HMENU menu, const std::string& path, std::vector<std::string>* problems)
{
    std::map<char, std::string> keys;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char text[512] = "";
        MENUITEMINFOA info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_SUBMENU | MIIM_ID;
        info.dwTypeData = text;
        info.cch = sizeof(text);
        if (!GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info))
            continue;
        if (info.fType & MFT_SEPARATOR)
            continue;
        char where[64];
        snprintf(where, sizeof(where), " item %d (id %u)", i, info.wID);
        const std::string line = path + where + " \"" + text + "\"";
        if (info.fType & MFT_OWNERDRAW) {
            // Texts are set before the popup is made owner-drawn; a menu
            // walked after it shows its items itself.
        } else if (text[0] == 0) {
            problems->push_back(line + " has no text");
        } else if (IsTextPlaceholder(text)) {
            problems->push_back(line + " is a placeholder");
        }
        const char key = Accelerator(text);
        if (key != 0) {
            auto found = keys.find(key);
            if (found != keys.end())
                problems->push_back(line + " takes the accelerator '" + std::string(1, key) + "' of \"" +
                                    found->second + "\"");
            else
                keys[key] = text;
        }
        if (info.hSubMenu != nullptr)
            CheckMenu(info.hSubMenu, path + " > " + text, problems);
    }
}

// The font a menu draws an entry in: the menu font, bold for the default
// entry.
HFONT MenuFont(bool bold)
{
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    if (bold)
        metrics.lfMenuFont.lfWeight = FW_BOLD;
    return CreateFontIndirectA(&metrics.lfMenuFont);
}

// The entries of a pop-up menu on screen, each measured in the font it is
// drawn in against the room the menu gave it: the system's entries after
// the check-mark column, the default one in bold; an owner-drawn entry of
// the frames' menus (drawer) after its icon box, its shortcut right-aligned
// before the right gap, a space at least between text and shortcut.
void CheckOpenMenu(HMENU menu, const std::string& path, const CBCT_Menu* drawer, std::vector<std::string>* problems)
{
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char buffer[512] = "";
        MENUITEMINFOA info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING | MIIM_DATA | MIIM_SUBMENU;
        info.dwTypeData = buffer;
        info.cch = sizeof(buffer);
        if (!GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info) || (info.fType & MFT_SEPARATOR))
            continue;
        RECT r = {};
        if (!GetMenuItemRect(nullptr, menu, static_cast<UINT>(i), &r))
            continue;
        std::string text = buffer;
        const bool ownerDrawn = (info.fType & MFT_OWNERDRAW) != 0;
        if (ownerDrawn) {
            const INT_PTR index = static_cast<INT_PTR>(info.dwItemData);
            if (drawer == nullptr || index < 0 || index >= static_cast<INT_PTR>(drawer->Texts().size()))
                continue;
            text = static_cast<const char*>(drawer->Texts()[static_cast<size_t>(index)]);
        }
        if (text.empty() || info.hSubMenu != nullptr)
            continue;
        const size_t tab = text.find('\t');
        const std::string label = text.substr(0, tab);
        const std::string keys = tab == std::string::npos ? std::string() : text.substr(tab + 1);
        const bool bold = (info.fState & MFS_DEFAULT) != 0;
        HFONT font = MenuFont(bold && !ownerDrawn);
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        auto width = [dc](const std::string& part, UINT flags) {
            RECT box = {0, 0, 0, 0};
            DrawTextA(dc, part.c_str(), static_cast<int>(part.size()), &box, DT_CALCRECT | DT_SINGLELINE | flags);
            return static_cast<int>(box.right - box.left);
        };
        int need = width(label, 0);
        if (!keys.empty())
            need += width(" ", DT_NOPREFIX) + width(keys, DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        DeleteObject(font);
        need += ownerDrawn ? drawer->TextLeft() + drawer->TextRightGap() : GetSystemMetrics(SM_CXMENUCHECK);
        const int has = r.right - r.left;
        if (need > has) {
            char sizes[96];
            snprintf(sizes, sizeof(sizes), " is cut%s (needs %d, has %d)", bold ? " in bold" : "", need, has);
            problems->push_back(path + " item \"" + text + "\"" + sizes);
        }
    }
}

// Faults the check sees today whose mend belongs to work under way on
// another branch: reported as known (not as failures) until that branch
// lands and the line goes. window is the name of the picture or walk, text a
// part of the problem's line.
struct KnownTextFault {
    const char* window;
    const char* text;
    const char* branch;
};
// A window "*" stands for every window. None today.
const std::array<KnownTextFault, 0> kKnownTextFaults{};

}  // namespace window_text_check
}  // namespace

std::string ListItemText(HWND list, int item, int column)
{
    LVITEMA record = {};
    record.iSubItem = column;
    return window_text_check::AnsweredText(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(item), record,
                                           &LVITEMA::pszText, &LVITEMA::cchTextMax);
}

bool ToolTipText(HWND tip, int index, std::string* text, HWND* tool)
{
    // The wide message: the narrow one gives at most 80 characters.
    const size_t kChars = 4096;
    RemoteBuffer buffer(tip, sizeof(TTTOOLINFOW) + kChars * sizeof(wchar_t));
    TTTOOLINFOW record = {};
    record.cbSize = sizeof(record);
    record.lpszText = reinterpret_cast<wchar_t*>(buffer.AddressAt(sizeof(TTTOOLINFOW)));
    const wchar_t* const sent = record.lpszText;
    std::vector<wchar_t> wide(kChars, L'\0');
    if (!buffer.Write(wide.data(), wide.size() * sizeof(wchar_t), sizeof(TTTOOLINFOW)) ||
        !buffer.Write(&record, sizeof(record)) || !SendMessageW(tip, TTM_ENUMTOOLSW, index, buffer.Address()) ||
        !buffer.Read(&record, sizeof(record)))
        return false;
    // A tool whose text comes by callback or from a resource has none here.
    if (record.lpszText != sent)
        return false;
    buffer.Read(wide.data(), (kChars - 1) * sizeof(wchar_t), sizeof(TTTOOLINFOW));
    // A tool tip that gives no text while it enumerates gives it when asked
    // for the tool's text.
    if (wide[0] == L'\0' && buffer.Write(&record, sizeof(record))) {
        SendMessageW(tip, TTM_GETTEXTW, kChars, buffer.Address());
        buffer.Read(wide.data(), (kChars - 1) * sizeof(wchar_t), sizeof(TTTOOLINFOW));
    }
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(bytes > 0 ? static_cast<size_t>(bytes) : 1, '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, &narrow[0], bytes, nullptr, nullptr);
    narrow.resize(strlen(narrow.c_str()));
    *text = narrow;
    if (tool != nullptr)
        *tool = (record.uFlags & TTF_IDISHWND) != 0 ? reinterpret_cast<HWND>(record.uId) : record.hwnd;
    return true;
}

std::vector<HGDIOBJ> ControlFonts(HWND control)
{
    return window_text_check::FontsOf(control);
}

std::vector<std::string> ListRowProblems(HWND list, const std::string& name)
{
    std::vector<std::string> problems;
    if ((GetWindowLongA(list, GWL_STYLE) & LVS_TYPEMASK) != LVS_REPORT)
        return problems;
    HWND header = ListView_GetHeader(list);
    const int columns = header != nullptr ? Header_GetItemCount(header) : 0;
    const int count = ListView_GetItemCount(list);
    for (int column = 0; column < columns; ++column) {
        const int width = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
        for (int item = 0; item < count && item < 500; ++item) {
            const std::string text = ListItemText(list, item, column);
            if (text.empty())
                continue;
            // Measured by the list itself, in its own font, against the
            // width it would give the column for this text.
            RemoteBuffer buffer(list, text.size() + 1);
            if (!buffer.Write(text.c_str(), text.size() + 1))
                continue;
            const int need = static_cast<int>(SendMessageA(list, LVM_GETSTRINGWIDTHA, 0, buffer.Address())) +
                             window_text_check::ListCellPadding(column);
            if (need > width) {
                char line[160];
                snprintf(line, sizeof(line), ": ListView %d row %d column %d is cut (needs %d, has %d) \"",
                         GetDlgCtrlID(list), item, column, need, width);
                problems.push_back(name + line + text + "\"");
            }
        }
    }
    return problems;
}

std::vector<std::string> KnownFaultsTakenOut(const std::vector<std::string>& problems)
{
    using namespace window_text_check;
    std::vector<std::string> left;
    for (const std::string& p : problems) {
        const KnownTextFault* known = nullptr;
        for (const KnownTextFault& k : kKnownTextFaults) {
            const bool window = strcmp(k.window, "*") == 0 ||
                                p.compare(0, strlen(k.window) + 2, std::string(k.window) + ": ") == 0;
            if (window && p.find(k.text) != std::string::npos)
                known = &k;
        }
        if (known != nullptr)
            printf("[ known    ] %s (mended on branch %s)\n", p.c_str(), known->branch);
        else
            left.push_back(p);
    }
    return left;
}

void ExpectTextsRead(HWND window, const std::string& name)
{
    for (const std::string& p : WindowTextProblems(window, name))
        ADD_FAILURE() << p;
}

const WalkedTemplate kWalkedTemplates[] = {
    // framework/app
    {100, "app"},  // about
    {858, "app"},  // splash
    {101, "app"},  // application view
    // framework/base
    {860, "base"},  // progress
    // framework/browse
    {160, "browse"},  // zoom palette
    {132, "browse"},  // thumbnail strip
    {133, "browse"},  // light-box mode bar
    {525, "browse"},  // display pane
    {524, "browse"},  // control view
    {526, "browse"},  // property pane
    {527, "browse"},  // collection A pane
    {528, "browse"},  // collection B pane
    {753, "browse"},  // browse form view
    // framework/dialogs
    {290, "dialogs"},        // comment
    {291, "dialogs"},        // shooting date
    {293, "dialogs"},        // property window
    {295, "dialogs"},        // its Exif page
    {812, "dialogs"},        // its general page
    {853, "dialogs"},        // rotation question
    {134, "dialogs"},        // collection A
    {135, "dialogs"},        // collection B
    {161, "dialogs"},        // collection-add bar
    {162, "dialogs"},        // class filter bar
    {1025, "dialogs"},       // folder chooser
    {171, "dialogs"},        // search
    {26004, "dialogs"},      // wait message
    {854, "dialogs"},        // same-file message
    {746, "dialogs"},        // rename
    {172, "dialogs"},        // save as
    {164, "dialogs"},        // camera import
    {170, "dialogs child"},  // e-mail (MailDlgChild.TextsHaveWordsAndFit: it needs a mail program)
    {747, "dialogs"},        // options
    {748, "dialogs"},        // options: color management
    {749, "dialogs"},        // options: browse
    {750, "dialogs"},        // options: full screen
    {751, "dialogs"},        // options: color classes
    {861, "dialogs"},        // options: general
    {386, "dialogs"},        // full screen
    {804, "dialogs"},        // full-screen palette
    // framework/batch
    {856, "batch"},   // file-naming rule
    {163, "batch"},   // rename by rule
    {806, "batch"},   // custom file dialog's part
    {289, "batch"},   // batch processing
    {1023, "batch"},  // raw development
    {1024, "batch"},  // raw save
    // framework/print
    {165, "print"},  // print
    {166, "print"},  // photo page
    {167, "print"},  // index page
    {168, "print"},  // contact page
    {296, "print"},  // header and footer
};
const size_t kWalkedTemplateCount = sizeof(kWalkedTemplates) / sizeof(kWalkedTemplates[0]);

std::vector<int> TemplatesWalkedBy(const std::string& program)
{
    std::vector<int> ids;
    for (const WalkedTemplate& t : kWalkedTemplates)
        if (program == t.program)
            ids.push_back(t.id);
    return ids;
}

bool IsTextPlaceholder(const std::string& text)
{
    for (size_t at = text.find("Text "); at != std::string::npos; at = text.find("Text ", at + 1)) {
        if (at + 5 < text.size() && isdigit(static_cast<unsigned char>(text[at + 5])))
            return true;
    }
    return false;
}

char Accelerator(const std::string& text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return static_cast<char>(tolower(static_cast<unsigned char>(text[i + 1])));
    }
    return 0;
}

std::vector<std::string> WindowTextProblems(HWND window, const std::string& name)
{
    using namespace window_text_check;
    Checker checker;
    checker.name = name;
    if (window == nullptr || !IsWindow(window)) {
        checker.problems.push_back(name + ": no window");
        return checker.problems;
    }
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    if ((style & WS_CAPTION) == WS_CAPTION)
        checker.Words(window, TextOf(window), true, "caption");
    checker.Any(window);
    CheckToolTips(window, &checker);
    return KnownFaultsTakenOut(checker.problems);
}

std::vector<std::string> MenuTextProblems(HMENU menu, const std::string& name)
{
    std::vector<std::string> problems;
    if (menu == nullptr || !IsMenu(menu))
        problems.push_back(name + ": no menu");
    else
        window_text_check::CheckMenu(menu, name, &problems);
    return problems;
}

std::vector<std::string> ContextMenuProblems(const std::function<void()>& action, const std::string& name, bool* opened,
                                             const CBCT_Menu* drawer)
{
    // The check runs from a thread timer inside the menu's own loop.
    struct State {
        bool done = false, found = false;
        int tries = 0;
        std::vector<std::string> problems;
    };
    auto state = std::make_shared<State>();
    auto lookRef = std::make_shared<std::function<void()>>();
    *lookRef = [state, lookRef, name, drawer]() {
        if (state->done)
            return;
        HWND popup = FindWindowA("#32768", nullptr);
        if (popup != nullptr && IsWindowVisible(popup)) {
            HMENU menu = reinterpret_cast<HMENU>(SendMessageA(popup, MN_GETHMENU, 0, 0));
            state->problems = MenuTextProblems(menu, name);
            window_text_check::CheckOpenMenu(menu, name, drawer, &state->problems);
            state->found = true;
            state->done = true;
            EndMenu();
            return;
        }
        if (++state->tries < 100)
            RunLater(20, *lookRef);
    };
    RunLater(20, *lookRef);
    action();
    state->done = true;
    *lookRef = nullptr;
    if (opened != nullptr)
        *opened = state->found;
    return state->problems;
}

std::set<int>& TextWalk::Store()
{
    static std::set<int> walked;
    return walked;
}

void TextWalk::Look(HWND window, int templateId, const std::string& name)
{
    Seen(templateId);
    if (window == nullptr) {
        ADD_FAILURE() << name << ": no window";
        return;
    }
    ShowWindow(window, SW_SHOWNA);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpUntil([] { return false; }, 100);
    SaveWindowPng(window, "texts_" + name);  // checks the texts too
}

void TextWalk::ExpectEveryTemplateOf(const std::string& program)
{
    for (int id : TemplatesWalkedBy(program))
        EXPECT_EQ(Store().count(id), 1u) << "template " << id << " has no text walk";
}

}  // namespace corvane_test
