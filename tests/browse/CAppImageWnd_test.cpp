// The image window: fitting, zoom steps, painting and the background.
#include "BrowseTestSupport.h"

#include "OvkZTccb.h"

namespace {
namespace capp_image_wnd_test {

// The colour expected of picture pixel (x, y), with x in the low byte, y in the next and their sum
// in the third: (10, 5) gives 0x0F050A. Neighbouring pixels differ, so a shift by one pixel shows
// up.
unsigned PictureColour(int x, int y)
{
    return unsigned((x + y) & 255) << 16 | unsigned(y & 255) << 8 | unsigned(x & 255);
}

class ImageWndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_DISPLAY();
        TestApp().SetStatusForTest(0x201);
        // These settings belong to the application object and not to a window, so a test would
        // otherwise start with what an earlier one left.
        TestApp().SetVLBGearCheck(0);
        TestApp().SetVLBOneCheck(0);
        TestApp().m_nDragSource = -1;
    }
    void TearDown() override
    {
        parent.reset();
        for (OvkYTccb* b : pictures)
            DeletePicture(b);
    }
    OvkYTccb* Picture(int w, int h)
    {
        pictures.push_back(MakePicture(w, h));
        return pictures.back();
    }
    // Replaces any earlier parent, so the reference returned is good only until the next call or
    // TearDown.
    PaneParent& Parent(int w = 400, int h = 400)
    {
        parent.reset(new PaneParent(w, h));
        return *parent;
    }
    static corvane_test::WindowPicture Shot(CWnd* w)
    {
        // The pending paint and the batched drawing calls must be finished before the window is
        // captured.
        w->UpdateWindow();
        GdiFlush();
        return corvane_test::CaptureWindow(w->GetSafeHwnd());
    }
    std::unique_ptr<PaneParent> parent;
    std::vector<OvkYTccb*> pictures;
};

TEST(ImageWndSteps, NearestStepTable)
{
    struct Case {
        double zoom;
        int step;
    };
    // Zooms outside the table are held at its ends: 0.0001 gives step 0 and 40 gives 22. Pairs
    // such as 0.85 and 0.86, 1.2 and 1.21, or 14.0 and 14.1 lie on either side of a change of
    // step, and the lower value still belongs to the lower step.
    const Case kCases[] = {{0.9, 14},  {0.8, 13},  {2.5, 16},  {1.0, 14},   {0.0001, 0}, {0.01, 0},
                           {16.0, 22}, {40.0, 22}, {4.0, 18},  {0.85, 13},  {0.015, 0},  {14.0, 21},
                           {13.9, 21}, {1.2, 14},  {1.21, 15}, {0.335, 10}, {0.86, 14},  {14.1, 22}};
    for (const Case& c : kCases)
        EXPECT_EQ(CAppImageWnd::NearestStep(c.zoom), c.step) << c.zoom;
    EXPECT_DOUBLE_EQ(CAppImageWnd::StepZoom(14), 1.0);
    EXPECT_DOUBLE_EQ(CAppImageWnd::StepZoom(22), 16.0);
    EXPECT_DOUBLE_EQ(CAppImageWnd::StepZoom(0), 0.01);
}

TEST_F(ImageWndTest, FitsAndDrawsCentred)
{
    PaneParent& p = Parent();
    ExposedPane* w = p.AddPane(-1, CRect(0, 0, 400, 400));
    w->ChangeBKColor(0);
    w->LoadTccbImage(Picture(100, 50), 1.0);
    // The width limits the fit: 400 / 100 = 4 against 400 / 50 = 8. The picture is then 200 high,
    // which leaves (400 - 200) / 2 = 100 above and below.
    EXPECT_DOUBLE_EQ(w->GetDispZoom(), 4.0);
    // GetZoomStep answers with the step nearest to the fitted zoom, while the message checked
    // further down carries -1 for the fit itself.
    EXPECT_EQ(w->GetZoomStep(), 18);
    EXPECT_TRUE(w->IsFitting());
    const OvkZRect r = w->GetLayerTotalRect();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 100);
    EXPECT_EQ(r.right, 400);
    EXPECT_EQ(r.bottom, 300);
    // Zoom changes are posted to the parent, so the queue has to be pumped before its list is
    // read.
    p.Pump();
    const corvane_test::WindowPicture shot = Shot(w);
    ASSERT_EQ(shot.width, 400);
    EXPECT_EQ(shot.At(200, 50), 0u);                    // above: the black background
    EXPECT_EQ(shot.At(200, 350), 0u);                   // below
    // (42 - 0) / 4 = 10 and (122 - 100) / 4 = 5, both rounded down.
    EXPECT_EQ(shot.At(42, 122), PictureColour(10, 5));  // 4 x 4 per pixel
    EXPECT_EQ(shot.At(399, 299), PictureColour(99, 49));
    // Fitting is reported as step -1.
    ASSERT_GE(p.Count(WM_BCT_IMAGEWND_ZOOMCHANGE), 1);
    EXPECT_EQ(static_cast<int>(p.posted.back().wParam), -1);

    // 10 x 10 asks 40 but the picture view draws at 16: 160 pixels centred.
    w->LoadTccbImage(Picture(10, 10), 1.0);
    EXPECT_DOUBLE_EQ(w->GetDispZoom(), 40.0);
    EXPECT_EQ(w->GetZoomStep(), 22);
    const OvkZRect s = w->GetLayerTotalRect();
    EXPECT_EQ(s.left, 120);
    EXPECT_EQ(s.top, 120);
    EXPECT_EQ(s.right, 280);
    EXPECT_EQ(s.bottom, 280);
    const corvane_test::WindowPicture small = Shot(w);
    EXPECT_EQ(small.At(119, 200), 0u);
    // The added 1 puts the sample inside the 16 x 16 block of pixel (3, 2) and off its edge.
    EXPECT_EQ(small.At(120 + 16 * 3 + 1, 120 + 16 * 2 + 1), PictureColour(3, 2));
}

TEST_F(ImageWndTest, ZoomStepsLimitsAndPoints)
{
    PaneParent& p = Parent();
    ExposedPane* w = p.AddPane(-1, CRect(0, 0, 400, 400));
    w->LoadTccbImage(Picture(100, 50), 1.0);

    // Real size centres.
    w->ZoomPicture(14, CPoint(-1, -1), 0);
    EXPECT_DOUBLE_EQ(w->GetDispZoom(), 1.0);
    EXPECT_FALSE(w->IsFitting());
    OvkZRect r = w->GetLayerTotalRect();
    EXPECT_EQ(r.left, 150);
    EXPECT_EQ(r.top, 175);
    p.Pump();
    EXPECT_EQ(static_cast<int>(p.posted.back().wParam), 14);

    // Step 21 to 22, then nothing; step 0 out does nothing.
    w->ZoomPicture(21, CPoint(-1, -1), 0);
    w->ZoomInPicture(CPoint(-1, -1));
    EXPECT_EQ(w->GetZoomStep(), 22);
    EXPECT_DOUBLE_EQ(w->GetDispZoom(), 16.0);
    p.Pump();
    // Messages from the earlier zooms are dropped, so the count of 0 below speaks only for the
    // refused step.
    p.posted.clear();
    w->ZoomInPicture(CPoint(-1, -1));
    EXPECT_EQ(w->GetZoomStep(), 22);
    p.Pump();
    EXPECT_EQ(p.Count(WM_BCT_IMAGEWND_ZOOMCHANGE), 0);
    w->ZoomPicture(0, CPoint(-1, -1), 0);
    p.Pump();
    p.posted.clear();
    w->ZoomOutPicture(CPoint(-1, -1));
    EXPECT_EQ(w->GetZoomStep(), 0);
    p.Pump();
    EXPECT_EQ(p.Count(WM_BCT_IMAGEWND_ZOOMCHANGE), 0);

    // A picture larger than the window both ways zooms about the point:
    // fitted at 0.4 with origin (0, 40), picture point (25, -75) stays under
    // (10, 10).
    w->LoadTccbImage(Picture(1000, 800), 1.0);
    EXPECT_DOUBLE_EQ(w->GetDispZoom(), 0.4);
    // The point lies above the picture, so its picture row is negative: (10 - 40) / 0.4 = -75. At
    // real size the origin becomes 10 - 25 = -15 and 10 + 75 = 85, and the gap at the top is kept.
    w->ZoomPicture(14, CPoint(10, 10), 0);
    r = w->GetLayerTotalRect();
    EXPECT_EQ(r.left, -15);
    EXPECT_EQ(r.top, 85);
    EXPECT_EQ(r.right - r.left, 1000);

    // Wider but not higher than the window: centred, not zoomed about the point.
    w->LoadTccbImage(Picture(1000, 100), 1.0);
    w->ZoomPicture(14, CPoint(10, 10), 0);
    r = w->GetLayerTotalRect();
    EXPECT_EQ(r.left, 200 - 500);
    EXPECT_EQ(r.top, 200 - 50);
}

TEST_F(ImageWndTest, NullAndHugeBuffersAndEmptyClient)
{
    PaneParent& p = Parent();
    ExposedPane* w = p.AddPane(-1, CRect(0, 0, 400, 400));
    // Each way of loading or zooming is tried without a picture; none may fail or leave the pane
    // claiming to have one.
    w->LoadTccbImage(nullptr, 1.0);
    EXPECT_FALSE(w->IsHaveImage());
    w->ZoomPicture(22, CPoint(-1, -1), 1);
    w->ZoomDispArea(CRect(0, 0, 50, 50));
    w->LoadTccbZoomImageW(nullptr, 2.0, 1, OvkZRectW());
    w->LoadTccbBeforePosition(nullptr);
    w->LoadOverTccbImage(nullptr);
    EXPECT_FALSE(w->IsHaveImage());

    w->LoadTccbImage(Picture(1, 1), 1.0);
    EXPECT_EQ(w->GetZoomStep(), 22);
    w->ZoomPicture(22, CPoint(0, 0), 0);
    w->ZoomPicture(0, CPoint(-1, -1), 0);

    pictures.push_back(MakeSizedPicture(20000, 20000));
    w->LoadTccbImage(pictures.back(), 1.0);
    EXPECT_EQ(w->GetZoomStep(), 1);  // fitted at 0.02
    // At 16 the picture is 320000 pixels wide, far beyond what 16-bit coordinates can hold.
    w->ZoomPicture(22, CPoint(-1, -1), 0);
    EXPECT_DOUBLE_EQ(w->GetDispZoom(), 16.0);
    p.Pump();

    // A client of 0 x 0: fits, steps and area zooms change nothing harmful.
    w->MoveWindow(0, 0, 0, 0);
    w->DisplayFit();
    w->ZoomPicture(15, CPoint(-1, -1), 0);
    w->ZoomDispArea(CRect(0, 0, 20, 20));
    // This band has no width, so a zoom worked out from it would divide by zero.
    w->ZoomDispArea(CRect(5, 5, 5, 40));
    p.Pump();
}

TEST_F(ImageWndTest, BackgroundsAndEmptyLightBoxPane)
{
    PaneParent& p = Parent(600, 200);
    ExposedPane* plain = p.AddPane(-1, CRect(0, 0, 200, 200));
    ExposedPane* lightBox = p.AddPane(2, CRect(200, 0, 400, 200));
    ExposedPane* small = p.AddPane(7, CRect(400, 0, 600, 200));
    struct Case {
        int colour;
        unsigned rgb;
    };
    const Case kCases[] = {{0, 0x000000}, {1, 0x696969}, {2, 0xFFFFFF}};
    for (const Case& c : kCases) {
        plain->ChangeBKColor(c.colour);
        plain->LoadTccbImage(Picture(20, 20), 1.0);
        plain->DisplayReal();
        p.Pump();
        const corvane_test::WindowPicture shot = Shot(plain);
        // The 20 x 20 picture covers 90 to 110 both ways, so (5, 5) is background and (100, 100)
        // is its pixel (10, 10).
        EXPECT_EQ(shot.At(5, 5), c.rgb) << c.colour;
        EXPECT_EQ(shot.At(100, 100), PictureColour(10, 10)) << c.colour;
    }
    // Beside a zoomed picture, on its own rows, the window's colour shows
    // (not the library display's).
    plain->ChangeBKColor(2);
    // At 1.5 the picture is 150 wide and covers 25 to 175, so columns 10 and 190 lie beside it on
    // the same row.
    plain->LoadTccbZoomImageW(Picture(100, 100), 1.5, 1, OvkZRectW());
    p.Pump();
    const corvane_test::WindowPicture zoomed = Shot(plain);
    EXPECT_EQ(zoomed.At(10, 100), 0xFFFFFFu);
    EXPECT_EQ(zoomed.At(190, 100), 0xFFFFFFu);
    const unsigned centre = zoomed.At(100, 100);  // picture (50, 50), give or take the resampling
    EXPECT_TRUE(centre == PictureColour(50, 50) || centre == PictureColour(49, 49)) << std::hex << centre;

    // Empty light-box panes: grey with white ink near the centre.
    p.Pump();
    for (ExposedPane* pane : {lightBox, small}) {
        const corvane_test::WindowPicture shot = Shot(pane);
        EXPECT_EQ(shot.At(2, 2), 0x696969u);
        // White pixels are counted, not compared with fixed places, because the exact shapes
        // depend on the font and its smoothing.
        int white = 0;
        for (int y = 70; y < 140; ++y)
            for (int x = 70; x < 140; ++x)
                white += shot.At(x, y) == 0xFFFFFFu;
        EXPECT_GT(white, 20) << pane->GetImageNum();
    }
    corvane_test::SaveWindowPng(p.GetSafeHwnd(), "image_window_panes");
}

TEST_F(ImageWndTest, GearSynchronisesZoomSteps)
{
    PaneParent& p = Parent(800, 400);
    ExposedPane* a = p.AddPane(0, CRect(0, 0, 400, 400));
    ExposedPane* b = p.AddPane(1, CRect(400, 0, 800, 400));
    a->LoadTccbImage(Picture(100, 100), 1.0);
    b->LoadTccbImage(Picture(300, 200), 1.0);
    // The panes start on different steps, 14 and 10, to tell a relative change from a copied step:
    // when the first goes to 15 the second must go to 11. Fit and real size are taken over as they
    // are.
    b->ZoomPicture(10, CPoint(-1, -1), 0);
    a->DisplayReal();
    TestApp().SetVLBGearCheck(1);
    a->ZoomPicture(15, CPoint(-1, -1), 1);
    EXPECT_EQ(a->GetZoomStep(), 15);
    EXPECT_EQ(b->GetZoomStep(), 11);  // one up from its own step
    a->ZoomPicture(-1, CPoint(-1, -1), 1);
    EXPECT_TRUE(b->IsFitting());
    a->ZoomPicture(14, CPoint(-1, -1), 1);
    EXPECT_DOUBLE_EQ(b->GetDispZoom(), 1.0);
    a->ZoomPicture(13, CPoint(-1, -1), 1);
    EXPECT_EQ(b->GetZoomStep(), 13);
    TestApp().SetVLBGearCheck(0);
    // The same last argument as before no longer reaches the other pane once the gear is off.
    a->ZoomPicture(20, CPoint(-1, -1), 1);
    EXPECT_EQ(b->GetZoomStep(), 13);
}

TEST_F(ImageWndTest, ZoomDispAreaFillsTheWindowAndRefusesBeyondTheLastStep)
{
    PaneParent& p = Parent();
    ExposedPane* w = p.AddPane(-1, CRect(0, 0, 400, 400), true);
    w->LoadTccbImage(Picture(800, 800), 1.0);  // fitted at 0.5
    ASSERT_DOUBLE_EQ(w->GetDispZoom(), 0.5);
    p.Pump();
    p.posted.clear();
    w->ZoomDispArea(CRect(100, 100, 200, 200));  // picture (200, 200)-(400, 400)
    // The band is 100 pixels wide at zoom 0.5, so it covers 200 picture pixels, and 400 / 200 = 2.
    EXPECT_DOUBLE_EQ(w->GetDispZoom(), 2.0);
    const OvkZRectW v = w->GetDispRealAreaW();
    EXPECT_NEAR(v.left, 200.0, 0.5);
    EXPECT_NEAR(v.top, 200.0, 0.5);
    // With a 17 pixel bar, 383 client pixels at zoom 2 show 191.5 picture pixels, ending at 391.5.
    // The tolerance of 9 also accepts 400, the end without a bar.
    EXPECT_NEAR(v.right, 400.0 - 17 / 2.0, 9.0);
    p.Pump();
    EXPECT_EQ(p.Count(WM_BCT_IMAGEWND_ZOOMCHANGE), 1);

    // A band that would need more than 16 changes nothing.
    const double before = w->GetDispZoom();
    const OvkZRect r = w->GetLayerTotalRect();
    // Three pixels at zoom 2 are 1.5 picture pixels, which would need a zoom of about 267. The
    // request is refused outright and not cut down to 16.
    w->ZoomDispArea(CRect(10, 10, 13, 13));
    EXPECT_DOUBLE_EQ(w->GetDispZoom(), before);
    EXPECT_EQ(w->GetLayerTotalRect().left, r.left);
}

}  // namespace capp_image_wnd_test
}  // namespace
