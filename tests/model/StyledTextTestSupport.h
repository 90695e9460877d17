#ifndef CORVANE_STYLEDTEXTTESTSUPPORT_H
#define CORVANE_STYLEDTEXTTESTSUPPORT_H
// Helpers of the styled-text tests: styles named by one letter, a readable
// dump of lines and runs, and a run with made-up extents that logs where it
// is asked to draw.
#include <stdio.h>

#include <string>
#include <vector>

#include "OvkZStyledText.h"

namespace styled_text_test {

// A style whose face name is the given text (size 10 unless given).
inline OvkZTextStyle Style(const char* face, int size = 10)
{
    OvkZTextStyle s;
    s.SetFaceName(face);
    s.SetSize(size);
    return s;
}

// Text with bytes outside printable ASCII as \xNN.
inline std::string Escaped(const char* text)
{
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (*p >= 0x20 && *p < 0x7F) {
            out += static_cast<char>(*p);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", *p);
            out += hex;
        }
    }
    return out;
}

// "A:ab|B:cd": each run as face name (or - for none), colon and text.
inline std::string DumpLine(OvkZStyledTextLine& line)
{
    std::string out;
    for (int i = 0; i < line.GetRunCount(); ++i) {
        OvkZStyledText* run = line.GetRun(i);
        if (i > 0)
            out += "|";
        const char* face = run->GetStyle().GetFaceName();
        out += face[0] != 0 ? face : "-";
        out += ":";
        out += Escaped(run->GetText());
    }
    return out;
}

// Lines joined by " / ", then " @line,index" of the caret.
inline std::string Dump(OvkZStyledTextDocument& doc)
{
    std::string out;
    for (int i = 0; i < doc.GetLineCount(); ++i) {
        if (i > 0)
            out += " / ";
        out += DumpLine(*doc.GetLine(i));
    }
    char caret[40];
    snprintf(caret, sizeof caret, " @%d,%d", doc.GetCaret().line, doc.GetCaret().CharIndex());
    return out + caret;
}

// A run whose extents follow from its style size s and character count n:
// horizontal n*s by 2s (ascent 3s/2), vertical 2s by n*s (ascent n*s).
// Draws are logged in order.
class FakeRun : public OvkZStyledText {
public:
    struct Drawn {
        std::string text;
        OvkZRect rect;
        bool toBuffer;
    };
    static std::vector<Drawn>& Log()
    {
        static std::vector<Drawn> log;
        return log;
    }

    FakeRun() = default;
    explicit FakeRun(const OvkZStyledText& other) : OvkZStyledText(other) { }

    void GetExtent(int* width, int* height, bool vertical, bool fullHeight, double scale) override
    {
        const int s = GetStyle().GetSize();
        const int n = GetCharCount();
        int w = vertical ? 2 * s : n * s;
        int h = vertical ? n * s : (fullHeight ? 2 * s : 3 * s / 2);
        if (width != nullptr)
            *width = static_cast<int>(w * scale);
        if (height != nullptr)
            *height = static_cast<int>(h * scale);
    }
    void RenderToTccb(const OvkZRect& rect, bool, double, OvkZTccb*) override
    {
        Log().push_back({GetText().operator const char*(), rect, true});
    }
    void Draw(const OvkZRect& rect, bool, double, HDC) override
    {
        Log().push_back({GetText().operator const char*(), rect, false});
    }

    static OvkZStyledText* New() { return new FakeRun(); }
    static OvkZStyledText* NewCopy(const OvkZStyledText& other) { return new FakeRun(other); }
};

}  // namespace styled_text_test

#endif
