// The histogram graph drawn into a memory DC: scale against a sixteenth of
// the samples, a dominant level cut at the top, narrow windows, a wide
// window's markers, and points set before a point count.
#include "CBCT_PropertyControls.h"
#include "DialogsTestApp.h"
#include "WindowTestSupport.h"

#include <memory>

namespace {
namespace cbct_graph_static_test {

// A graph control of w x h pixels on a hidden window, drawn into a DIB.
class GraphBench {
public:
    GraphBench(int w, int h) : m_w(w), m_h(h)
    {
        m_host = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, w + 20, h + 20, nullptr, nullptr, nullptr, nullptr);
        graph.Create("", SS_LEFT, CRect(0, 0, w, h), CWnd::FromHandle(m_host), 1695);
    }
    ~GraphBench()
    {
        graph.DestroyWindow();
        DestroyWindow(m_host);
    }
    // The drawn picture (0x00RRGGBB, top-down).
    corvane_test::WindowPicture Draw()
    {
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        ReleaseDC(nullptr, screen);
        unsigned* bits = nullptr;
        HBITMAP dib = corvane_test::CreateTopDownDib(memory, m_w, m_h, &bits);
        HGDIOBJ old = SelectObject(memory, dib);
        CDC dc;
        dc.Attach(memory);
        graph.Draw(&dc);
        dc.Detach();
        const RECT r = {0, 0, m_w, m_h};
        corvane_test::WindowPicture p = corvane_test::CaptureDC(memory, r);
        SelectObject(memory, old);
        DeleteObject(dib);
        DeleteDC(memory);
        return p;
    }
    // White pixels of column x inside the frame (rows 1 .. h-2): a bar of b
    // runs from row h-1 up to row h-b+1, so b - 2 of them.
    int Bar(const corvane_test::WindowPicture& p, int x) const
    {
        int n = 0;
        for (int y = 1; y < m_h - 1; ++y)
            n += p.At(x, y) == 0xFFFFFF;
        return n;
    }

    CBCT_GraphStatic graph;

private:
    int m_w, m_h;
    HWND m_host = nullptr;
};

void Histogram(CBCT_GraphStatic& g)
{
    g.SetPointCount(256);
    g.SetColors(RGB(0, 0, 0), RGB(255, 255, 255), RGB(0, 0, 0));
    g.SetMarkers(15, 240, RGB(255, 0, 0));
    g.SetMarkerSwitch(1);
}

}  // namespace cbct_graph_static_test
}  // namespace

TEST(CBCT_GraphStatic, FewSamplesScaleOnePixelPerCount)
{
    using namespace cbct_graph_static_test;
    CORVANE_REQUIRE_DISPLAY();
    GraphBench b(258, 100);
    Histogram(b.graph);
    b.graph.SetMarkerSwitch(0);
    unsigned v[256] = {};
    v[10] = 5;
    v[20] = 7;
    b.graph.SetPoints(v, 7, 12);  // total below 16: q = 0, k = 1
    const auto p = b.Draw();
    EXPECT_EQ(p.At(0, 0), 0x000000u);  // frame
    EXPECT_EQ(b.Bar(p, 11), 5 - 2);
    EXPECT_EQ(b.Bar(p, 21), 7 - 2);
    EXPECT_EQ(p.At(11, 99), 0xFFFFFFu);  // the bar starts on the frame's bottom row
    EXPECT_EQ(b.Bar(p, 12), 0);
}

TEST(CBCT_GraphStatic, DominantLevelIsCutAtTheTop)
{
    using namespace cbct_graph_static_test;
    CORVANE_REQUIRE_DISPLAY();
    GraphBench b(258, 100);
    Histogram(b.graph);
    b.graph.SetMarkerSwitch(0);
    unsigned v[256] = {};
    v[0] = 9000;
    v[100] = 50;  // total / 16 = 625: k = 98 / 625
    b.graph.SetPoints(v, 9000, 10000);
    const auto p = b.Draw();
    EXPECT_EQ(b.Bar(p, 1), 99 - 2);  // cut at H - 1
    EXPECT_EQ(b.Bar(p, 101), static_cast<int>(50 * 98.0 / 625) - 2);
}

TEST(CBCT_GraphStatic, NarrowGraphDrawsNoColumn)
{
    using namespace cbct_graph_static_test;
    CORVANE_REQUIRE_DISPLAY();
    for (int w : {1, 2}) {
        GraphBench b(w, 50);
        Histogram(b.graph);
        unsigned v[256];
        for (unsigned& x : v)
            x = 1000;
        b.graph.SetPoints(v, 1000, 256000);
        const auto p = b.Draw();
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_NE(p.At(x, y), 0xFFFFFFu) << x << "," << y;
    }
}

TEST(CBCT_GraphStatic, WideGraphDrawsEveryColumnAndMarkersWhereTheLevelsFall)
{
    using namespace cbct_graph_static_test;
    CORVANE_REQUIRE_DISPLAY();
    GraphBench b(400, 100);
    Histogram(b.graph);
    unsigned v[256];
    for (unsigned& x : v)
        x = 100;
    b.graph.SetPoints(v, 100, 25600);  // q = 100, k = 0.98: bars of 98
    const auto p = b.Draw();
    const double s = 256.0 / 398;
    const int c1 = static_cast<int>(15 / s), c2 = static_cast<int>(240 / s);
    EXPECT_EQ(c1, 23);
    EXPECT_EQ(c2, 373);
    EXPECT_EQ(p.At(c1, 50), 0xFF0000u);
    EXPECT_EQ(p.At(c2, 50), 0xFF0000u);
    EXPECT_EQ(p.At(c1 + 1, 50), 0xFFFFFFu);
    for (int x = 1; x <= 398; ++x)
        if (x != c1 && x != c2) {
            ASSERT_EQ(p.At(x, 50), 0xFFFFFFu) << x;
        }
}

TEST(CBCT_GraphStatic, ManyValuesPerColumnStillDrawBars)
{
    using namespace cbct_graph_static_test;
    CORVANE_REQUIRE_DISPLAY();
    GraphBench b(66, 40);
    b.graph.SetPointCount(100000);
    b.graph.SetColors(RGB(0, 0, 0), RGB(255, 255, 255), RGB(0, 0, 0));
    std::unique_ptr<unsigned[]> v(new unsigned[100000]);
    for (int i = 0; i < 100000; ++i)
        v[i] = 10;
    b.graph.SetPoints(v.get(), 10, 1000000);
    const auto p = b.Draw();
    EXPECT_EQ(b.Bar(p, 1), 38 - 2);  // k = 38 / 10
    EXPECT_EQ(b.Bar(p, 64), 38 - 2);
}

TEST(CBCT_GraphStatic, PointsBeforeACountDrawOnlyBackgroundAndFrame)
{
    using namespace cbct_graph_static_test;
    CORVANE_REQUIRE_DISPLAY();
    GraphBench b(50, 30);
    unsigned v[4] = {1, 2, 3, 4};
    b.graph.SetPoints(v, 4, 10);
    EXPECT_EQ(b.graph.GetPoints(), nullptr);
    const auto p = b.Draw();
    EXPECT_EQ(p.At(10, 10), 0xFFFFFFu);  // white background
    EXPECT_EQ(p.At(0, 10), 0x000000u);   // black frame
    b.graph.SetPointCount(4);
    b.graph.SetPoints(v, 4, 10);
    ASSERT_NE(b.graph.GetPoints(), nullptr);
    EXPECT_EQ(b.graph.GetPoints()[3], 4u);
}
