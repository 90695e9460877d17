// The development settings of the raw dialog as a table of events: from a
// given state, each event gives the calls made on the development
// parameters and whether the preview was developed again. The dialog runs
// modeless over a real raw fixture; the engine seam records developments.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BatchDialogSupport.h"
#include "CBCT_ApplicationApp.h"
#include "CDlgRawDevelop.h"
#include "RawDevelopTestSupport.h"
#include "RawRes.h"

namespace {
namespace cdlg_raw_develop_settings_test {

using batch_test::Command;
using batch_test::Text;

// What the engine reports as the picture's own settings. A default Given has contrast 0, noise off
// and a saturation range of -2 to 2, and a test overrides just the fields its case depends on.
struct Given {
    int pictureContrast = 0;
    int pictureNoise = 0;  // 0 off, 1 on
    int saturationMax = 2, saturationMin = -2;
    // 0 stands for an ordinary picture and is turned into -1 by the Dialog constructor. Other
    // values reach the engine as they are, such as the 1 of the restricted mode test.
    int modelFlag = 0;
};

// Runs the dialog over one raw fixture and drives its controls from outside. Check, Slider and the
// combo messages set a control's state. Click, Release and Select then deliver the notification a
// user's action would cause. What the dialog does in response is read from recording->log and from
// the engine's list of developments.
class Dialog {
public:
    explicit Dialog(const Given& given = Given())
    {
        path = folder.File("a.trf");
        EXPECT_TRUE(raw_test::WriteTrf(path));
        engine.modelFlag = given.modelFlag == 0 ? -1 : given.modelFlag;
        // The lambda copies given, because the engine calls it later, when the reference, perhaps
        // to the temporary default argument, may no longer be valid.
        engine.defaults = [given](const CString&, CBCT_EditData* d) {
            d->SetDefaultContrast(given.pictureContrast);
            d->SetDefaultContrastRange(3, -3);
            d->SetDefaultSharp(0);
            d->SetDefaultSharpRange(3, -3);
            d->SetDefaultNoiseCancel(given.pictureNoise);
            d->SetDefaultSaturationRange(given.saturationMax, given.saturationMin);
        };
        CStringArray files;
        files.Add(path.c_str());
        dialog.SetRawFileList(files);
        // The recorder wraps the dialog's own m_Develop and is put in place before Create, so
        // parameter calls made while the window is set up go through it as well.
        recording.reset(new raw_test::RecordingDevelop(&dialog.Settings().m_Develop));
        dialog.SetDevelopParameter(recording.get());
        // Must exist before Create, because in restricted mode a message box comes up while the
        // dialog is being created, and nobody would close it.
        answerer.reset(new batch_test::MessageBoxAnswerer);
        EXPECT_TRUE(dialog.Create(CDlgRawDevelop::IDD, nullptr));
        hwnd = dialog.GetSafeHwnd();
        // Drops what was recorded during creation, so a test counts from a clean start.
        Reset();
    }
    ~Dialog()
    {
        // The window goes while the recorder, the engine and the host still exist. The members
        // themselves are destroyed in reverse order of declaration after this body.
        if (dialog.GetSafeHwnd() != nullptr)
            dialog.DestroyWindow();
    }
    void Reset()
    {
        // Both records are cleared together, so the calls and the development count cover the same
        // stretch of time.
        recording->log.clear();
        engine.developments.clear();
    }
    int Redevelops() const { return static_cast<int>(engine.developments.size()); }
    // Sets the tick without telling the dialog: CheckDlgButton sends no BN_CLICKED. Follow it with
    // Click when the dialog should react.
    void Check(int id, bool on) { CheckDlgButton(hwnd, id, on ? BST_CHECKED : BST_UNCHECKED); }
    // Only reports a click. The new state of the box or radio button has to be set beforehand,
    // since the dialog reads it while handling the click.
    void Click(int id) { Command(hwnd, id, BN_CLICKED); }
    // TBM_SETPOS moves the thumb without notifying the parent, so the dialog learns of the new
    // position through Release.
    void Slider(int id, int position) { SendDlgItemMessageA(hwnd, id, TBM_SETPOS, TRUE, position); }
    void Release(int id)
    {
        // NM_RELEASEDCAPTURE is what a trackbar sends when the user lets go of the thumb. Window,
        // id and code are filled in as the control would do it.
        NMHDR header = {GetDlgItem(hwnd, id), static_cast<UINT_PTR>(id), static_cast<UINT>(NM_RELEASEDCAPTURE)};
        SendMessageA(hwnd, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&header));
    }
    void Select(int id, int entry)
    {
        // CB_SETCURSEL does not raise CBN_SELCHANGE, so the notification is sent by hand. Entries
        // count from 0.
        SendDlgItemMessageA(hwnd, id, CB_SETCURSEL, entry, 0);
        Command(hwnd, id, CBN_SELCHANGE);
    }
    bool Enter()
    {
        SetFocus(GetDlgItem(hwnd, IDC_RAW_ED_EXPOSURE));
        // No message loop runs here, so the key message is built by hand and given straight to
        // PreTranslateMessage. The result tells whether the dialog consumed the key.
        MSG msg = {GetDlgItem(hwnd, IDC_RAW_ED_EXPOSURE), WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
        return dialog.PreTranslateMessage(&msg) != FALSE;
    }
    bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(hwnd, id)) != FALSE; }

    corvane_test::TempFolder folder;
    EngineHost host;
    raw_test::RecordingEngine engine;
    std::string path;
    // Declared after folder, host and engine, and so destroyed before them.
    CDlgRawDevelop dialog;
    // Points into the dialog's settings, so it is declared after the dialog and released before
    // it.
    std::unique_ptr<raw_test::RecordingDevelop> recording;
    std::unique_ptr<batch_test::MessageBoxAnswerer> answerer;
    HWND hwnd = nullptr;
};

// One row of the table: starting state, one event, and the exact effect expected from it.
struct Case {
    const char* name;
    Given given;
    std::function<void(Dialog&)> before;  // the state, set up without recording
    std::function<void(Dialog&)> event;
    // The complete log in order. An empty list means that no parameter call may be made at all.
    std::vector<std::string> calls;
    // How often the preview is developed again, counted apart from the calls: a row can have a
    // call without a development, or a development without a call.
    int redevelops;
};

TEST(CDlgRawDevelopSettings, EventsAsATable)
{
    Given contrastOne;
    contrastOne.pictureContrast = 1;
    Given noiseOn;
    noiseOn.pictureNoise = 1;
    Given wideSaturation;
    wideSaturation.saturationMax = 4;
    wideSaturation.saturationMin = -4;
    const Case kCases[] = {
        {"contrast Default ticked at the picture's contrast",
         contrastOne,
         [](Dialog& d) {
             // The slider is put at 1, the picture's own contrast, so going back to Default
             // changes nothing visible.
             d.Check(IDC_RAW_CHK_CONTRAST_DEFAULT, false);
             d.Slider(IDC_RAW_SLD_CONTRAST, 1);
         },
         [](Dialog& d) {
             // Slider and picture both stand at 1, so neither a call nor a development is
             // expected.
             d.Check(IDC_RAW_CHK_CONTRAST_DEFAULT, true);
             d.Click(IDC_RAW_CHK_CONTRAST_DEFAULT);
         },
         {},
         0},
        {"contrast slider released away from the picture's contrast",
         contrastOne,
         [](Dialog& d) { d.Check(IDC_RAW_CHK_CONTRAST_DEFAULT, false); },
         [](Dialog& d) {
             // -2 lies inside the range of -3 to 3 and differs from the picture's 1, so the value
             // is set and the preview developed once.
             d.Slider(IDC_RAW_SLD_CONTRAST, -2);
             d.Release(IDC_RAW_SLD_CONTRAST);
         },
         {"SetContrast(1,-2)"},
         1},
        {"noise Default cleared at the picture's setting on",
         noiseOn,
         [](Dialog& d) { CheckRadioButton(d.hwnd, IDC_RAW_RD_NOISE_ON, IDC_RAW_RD_NOISE_OFF, IDC_RAW_RD_NOISE_ON); },
         [](Dialog& d) {
             // The setting is now given explicitly as 1, but the result equals the picture's own,
             // so the preview is not developed again.
             d.Check(IDC_RAW_CHK_NOISE_DEFAULT, false);
             d.Click(IDC_RAW_CHK_NOISE_DEFAULT);
         },
         {"SetNoiseCancel(1)"},
         0},
        {"noise Default cleared at the picture's setting off",
         Given(),
         [](Dialog& d) { CheckRadioButton(d.hwnd, IDC_RAW_RD_NOISE_ON, IDC_RAW_RD_NOISE_OFF, IDC_RAW_RD_NOISE_OFF); },
         [](Dialog& d) {
             // Off is 0 in the picture's defaults but 2 in the call. As above, the call is made
             // without a development.
             d.Check(IDC_RAW_CHK_NOISE_DEFAULT, false);
             d.Click(IDC_RAW_CHK_NOISE_DEFAULT);
         },
         {"SetNoiseCancel(2)"},
         0},
        {"noise radio switched away from the picture's setting",
         Given(),
         [](Dialog& d) {
             d.Check(IDC_RAW_CHK_NOISE_DEFAULT, false);
             CheckRadioButton(d.hwnd, IDC_RAW_RD_NOISE_ON, IDC_RAW_RD_NOISE_OFF, IDC_RAW_RD_NOISE_OFF);
             // Leaves the dialog at an explicit off. The SetNoiseCancel(2) this causes is removed
             // by the Reset between before and event.
             d.Click(IDC_RAW_CHK_NOISE_DEFAULT);
         },
         [](Dialog& d) {
             // On differs from the picture's off, so this time the call is followed by a
             // development.
             CheckRadioButton(d.hwnd, IDC_RAW_RD_NOISE_ON, IDC_RAW_RD_NOISE_OFF, IDC_RAW_RD_NOISE_ON);
             d.Click(IDC_RAW_RD_NOISE_ON);
         },
         {"SetNoiseCancel(1)"},
         1},
        {"saturation slider beyond 6",
         wideSaturation,
         [](Dialog& d) {
             d.Check(IDC_RAW_CHK_SAT_DEFAULT, false);
             d.Click(IDC_RAW_CHK_SAT_DEFAULT);
         },
         [](Dialog& d) {
             // At 7 the release makes no saturation call, yet the preview is still developed once.
             d.Slider(IDC_RAW_SLD_SAT, 7);
             d.Release(IDC_RAW_SLD_SAT);
         },
         {},
         1},
        {"saturation slider at 3",
         wideSaturation,
         [](Dialog& d) {
             d.Check(IDC_RAW_CHK_SAT_DEFAULT, false);
             d.Click(IDC_RAW_CHK_SAT_DEFAULT);
         },
         [](Dialog& d) {
             // The slider's 3 arrives in the call as 13, not as the bare position.
             d.Slider(IDC_RAW_SLD_SAT, 3);
             d.Release(IDC_RAW_SLD_SAT);
         },
         {"SetSaturation(13)"},
         1},
        {"saturation preset 3",
         Given(),
         [](Dialog& d) {
             // With Default cleared, the event chooses the third preset, entry 2 counted from 0,
             // which arrives in the call as 22.
             d.Check(IDC_RAW_CHK_SAT_DEFAULT, false);
             d.Click(IDC_RAW_CHK_SAT_DEFAULT);
         },
         [](Dialog& d) { d.Select(IDC_RAW_CMB_SAT_PRESET, 2); },
         {"SetSaturation(22)"},
         1},
        {"5300K with step +2",
         Given(),
         [](Dialog& d) {
             d.Slider(IDC_RAW_SLD_STEP, 2);
             // Entry 8 is 5300 K in the table that PresetKelvin checks. The message is sent
             // directly rather than through Select, so the dialog is not notified yet.
             SendDlgItemMessageA(d.hwnd, IDC_RAW_CMB_WB_PRESET, CB_SETCURSEL, 8, 0);
         },
         [](Dialog& d) {
             // Clearing Default takes up preset and step together: one call with 5300.0 and 2, and
             // one development.
             d.Check(IDC_RAW_CHK_WB_DEFAULT, false);
             d.Click(IDC_RAW_CHK_WB_DEFAULT);
         },
         {"SetWhiteBalanceTemperature(5300.0,2)"},
         1},
        {"5300K with step +2 chosen again",
         Given(),
         [](Dialog& d) {
             d.Slider(IDC_RAW_SLD_STEP, 2);
             SendDlgItemMessageA(d.hwnd, IDC_RAW_CMB_WB_PRESET, CB_SETCURSEL, 8, 0);
             d.Check(IDC_RAW_CHK_WB_DEFAULT, false);
             // Applies 5300 K with step +2 already in the setup, so the event chooses a value that
             // is in force and must have no effect.
             d.Click(IDC_RAW_CHK_WB_DEFAULT);
         },
         [](Dialog& d) { d.Select(IDC_RAW_CMB_WB_PRESET, 8); },
         {},
         0},
        {"grey-point radio only switches the controls",
         Given(),
         [](Dialog& d) {
             d.Check(IDC_RAW_CHK_WB_DEFAULT, false);
             d.Click(IDC_RAW_CHK_WB_DEFAULT);
         },
         [](Dialog& d) {
             // Switching to the grey point sets no white balance by itself; a ratio exists only
             // once a point has been picked.
             CheckRadioButton(d.hwnd, IDC_RAW_RD_WB_PRESET, IDC_RAW_RD_WB_GRAY, IDC_RAW_RD_WB_GRAY);
             d.Click(IDC_RAW_RD_WB_GRAY);
         },
         {},
         0},
        {"colour space chosen",
         Given(),
         [](Dialog& d) {
             // With Default cleared, entry 2 of the list is passed on unchanged as
             // SetColorSpace(2).
             d.Check(IDC_RAW_CHK_COLORSPACE_DEFAULT, false);
             d.Click(IDC_RAW_CHK_COLORSPACE_DEFAULT);
         },
         [](Dialog& d) { d.Select(IDC_RAW_CMB_COLORSPACE, 2); },
         {"SetColorSpace(2)"},
         1},
        {"engine 2",
         Given(),
         [](Dialog&) {},
         [](Dialog& d) {
             // The first radio button is unchecked along with this. The mode in the call is 2, the
             // number of the engine.
             CheckRadioButton(d.hwnd, IDC_RAW_RD_ENGINE1, IDC_RAW_RD_ENGINE2, IDC_RAW_RD_ENGINE2);
             d.Click(IDC_RAW_RD_ENGINE2);
         },
         {"SetOutputMode(2)"},
         1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each row, so no setting carries over and the rows can be reordered or
        // extended freely.
        Dialog d(c.given);
        c.before(d);
        // Has to stand between before and event, otherwise the calls of the setup would count as
        // effects of the event.
        d.Reset();
        c.event(d);
        // The whole log is compared, so an extra call or a changed order fails the row too.
        EXPECT_EQ(d.recording->log, c.calls);
        EXPECT_EQ(d.Redevelops(), c.redevelops);
    }
}

TEST(CDlgRawDevelopSettings, TypedExposure)
{
    Dialog d;
    // While typing the slider follows the whole number; Enter takes the
    // value unrounded.
    SetDlgItemTextA(d.hwnd, IDC_RAW_ED_EXPOSURE, "1.5");
    // The slider counts tenths of an EV. Typing 1.5 uses the whole number 1, which is position 10.
    EXPECT_EQ(SendDlgItemMessageA(d.hwnd, IDC_RAW_SLD_EXPOSURE, TBM_GETPOS, 0, 0), 10);
    // Cleared after the typing, so the expectations below cover Enter alone.
    d.Reset();
    EXPECT_TRUE(d.Enter());
    // Enter takes the full 1.5, which is position 15, and the parameter receives 1.50.
    EXPECT_EQ(SendDlgItemMessageA(d.hwnd, IDC_RAW_SLD_EXPOSURE, TBM_GETPOS, 0, 0), 15);
    EXPECT_EQ(d.recording->log, std::vector<std::string>({"SetExposure(1,1.50)"}));
    EXPECT_EQ(d.Redevelops(), 1);
    EXPECT_TRUE(IsWindow(d.hwnd));

    // 3 is above the limit: the call gets 2.00 and the box is rewritten as "2.0 EV".
    SetDlgItemTextA(d.hwnd, IDC_RAW_ED_EXPOSURE, "3");
    d.Reset();
    EXPECT_TRUE(d.Enter());
    EXPECT_EQ(d.recording->log, std::vector<std::string>({"SetExposure(1,2.00)"}));
    EXPECT_EQ(Text(d.hwnd, IDC_RAW_ED_EXPOSURE), "2.0 EV");

    // Not a finite number: the slider's value stays.
    for (const char* typed : {"nan", "inf", "-inf"}) {
        SCOPED_TRACE(typed);
        SetDlgItemTextA(d.hwnd, IDC_RAW_ED_EXPOSURE, typed);
        d.Reset();
        EXPECT_TRUE(d.Enter());
        // 20 is the 2.0 EV left by the step before, so this loop depends on running after it.
        // Enter still sends the call, with the slider's value.
        EXPECT_EQ(SendDlgItemMessageA(d.hwnd, IDC_RAW_SLD_EXPOSURE, TBM_GETPOS, 0, 0), 20);
        EXPECT_EQ(d.recording->log, std::vector<std::string>({"SetExposure(1,2.00)"}));
    }
}

TEST(CDlgRawDevelopSettings, RestrictedModeLeavesExposureNoiseEngineAndWhiteBalance)
{
    // Created before the dialog, because the message text is chosen while the dialog is being
    // created.
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    Given restricted;
    restricted.modelFlag = 1;
    Dialog d(restricted);
    EXPECT_EQ(d.dialog.IsRestricted(), 1);
    // An assertion that stops the test, since the next line reads the first element.
    ASSERT_EQ(d.answerer->Texts().size(), 1u);
    EXPECT_EQ(d.answerer->Texts()[0], "Text 40062");
    for (int id : {IDC_RAW_SLD_EXPOSURE, IDC_RAW_ED_EXPOSURE, IDC_RAW_CHK_NOISE_DEFAULT, IDC_RAW_RD_ENGINE1,
                   IDC_RAW_RD_ENGINE2, IDC_RAW_CHK_WB_DEFAULT})
        EXPECT_TRUE(d.Enabled(id)) << id;
    for (int id : {IDC_RAW_CHK_SAT_DEFAULT, IDC_RAW_CHK_CONTRAST_DEFAULT, IDC_RAW_CHK_SHARP_DEFAULT,
                   IDC_RAW_CHK_COLORSPACE_DEFAULT, IDC_RAW_RD_WB_PRESET, IDC_RAW_CMB_WB_PRESET, IDC_RAW_SLD_STEP,
                   IDC_RAW_SLD_SAT, IDC_RAW_SLD_CONTRAST, IDC_RAW_SLD_SHARP})
        EXPECT_FALSE(d.Enabled(id)) << id;
    // White balance: as shot or by grey point only.
    d.Check(IDC_RAW_CHK_WB_DEFAULT, false);
    // The click makes the dialog switch its white balance controls: the grey point becomes
    // available and is chosen, while the temperature presets stay disabled.
    d.Click(IDC_RAW_CHK_WB_DEFAULT);
    EXPECT_TRUE(d.Enabled(IDC_RAW_RD_WB_GRAY));
    EXPECT_TRUE(d.Enabled(IDC_RAW_BTN_GRAYPOINT));
    EXPECT_FALSE(d.Enabled(IDC_RAW_RD_WB_PRESET));
    EXPECT_FALSE(d.Enabled(IDC_RAW_CMB_WB_PRESET));
    EXPECT_EQ(IsDlgButtonChecked(d.hwnd, IDC_RAW_RD_WB_GRAY), BST_CHECKED);
}

TEST(CDlgRawDevelopSettings, DefaultLabels)
{
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    Dialog d;
    // One row: eight picture defaults going in, then the six label texts they must produce.
    struct Label {
        long temperature, step, mode, saturation, contrast, sharp, noise, space;
        const char* wb;
        const char* sat;
        const char* con;
        const char* sha;
        const char* noi;
        const char* cs;
    };
    // In the white balance text a positive temperature wins over the mode: 5300 gives "5300 K"
    // whatever the mode, 0 gives the mode's name, or "---" for mode 7, and -1 gives an empty text.
    // A step of 0 is left out and a positive one carries a plus sign. Saturations 0 and 15 and
    // colour space 5 show what appears for values without a name.
    const Label kLabels[] = {
        {0, 0, 0, 12, 0, 1, 0, 0, "Text 10506   ", "Text 20017 (Text 202292)", "Text 20017 (0)", "Text 20017 (+1)",
         "Text 20017 (Text 20237)", "Text 20017 (Text 20041)"},
        {0, 2, 256, 21, -1, 2, 1, 2, "Text 30132   +2Text 20187", "Text 20017 (Text 202302)", "Text 20017 (-1)",
         "Text 20017 (+2)", "Text 20017 (Text 20236)", "Text 20017 (Text 20043)"},
        {0, -1, 7, 0, 3, -2, 1, 5, "---   -1Text 20187", "Text 20017", "Text 20017 (+3)", "Text 20017 (-2)",
         "Text 20017 (Text 20236)", "Text 20017 ()"},
        {5300, 2, 11, 15, 0, 0, 0, 1, "5300 K    +2 Text 20187", "Text 20017", "Text 20017 (0)", "Text 20017 (0)",
         "Text 20017 (Text 20237)", "Text 20017 (Text 20042)"},
        {4000, -3, 11, 20, 0, 0, 0, 1, "4000 K    -3 Text 20187", "Text 20017 (Text 202301)", "Text 20017 (0)",
         "Text 20017 (0)", "Text 20017 (Text 20237)", "Text 20017 (Text 20042)"},
        {-1, 0, 0, 0, 0, 0, 0, 0, "", "Text 20017", "Text 20017 (0)", "Text 20017 (0)", "Text 20017 (Text 20237)",
         "Text 20017 (Text 20041)"},
    };
    // The step unit is a real text of the library.
    const std::string unit = static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(20187));
    // The placeholder "Text 20187" is 10 characters long, which is the length replaced. Rows
    // without a step do not contain it and come back unchanged.
    auto withUnit = [&](std::string text) {
        const size_t at = text.find("Text 20187");
        return at == std::string::npos ? text : text.replace(at, 10, unit);
    };
    for (const Label& l : kLabels) {
        SCOPED_TRACE(l.wb);
        // A reference to the dialog's own defaults. Each row sets all eight values, so nothing
        // remains from the row before although the dialog is shared.
        CBCT_EditData& p = d.dialog.PictureDefaults();
        p.SetDefaultRawWhiteTemperature(l.temperature);
        p.SetDefaultRawWhiteStep(l.step);
        p.SetDefaultRawWhiteBalance(l.mode);
        p.SetDefaultSaturation(l.saturation);
        p.SetDefaultContrast(l.contrast);
        p.SetDefaultSharp(l.sharp);
        p.SetDefaultNoiseCancel(static_cast<int>(l.noise));
        p.SetDefaultColorSpace(l.space);
        // Builds the labels from the defaults just set, so it has to come after all the setters.
        d.dialog.SetDefaultLabels();
        EXPECT_EQ(Text(d.hwnd, IDC_RAW_ST_PICTURE_WB), withUnit(l.wb));
        EXPECT_EQ(Text(d.hwnd, IDC_RAW_CHK_SAT_DEFAULT), l.sat);
        EXPECT_EQ(Text(d.hwnd, IDC_RAW_CHK_CONTRAST_DEFAULT), l.con);
        EXPECT_EQ(Text(d.hwnd, IDC_RAW_CHK_SHARP_DEFAULT), l.sha);
        EXPECT_EQ(Text(d.hwnd, IDC_RAW_CHK_NOISE_DEFAULT), l.noi);
        EXPECT_EQ(Text(d.hwnd, IDC_RAW_CHK_COLORSPACE_DEFAULT), l.cs);
    }
}

TEST(CDlgRawDevelopSettings, PresetKelvin)
{
    // In the order of the preset list, so the index is the combo box entry: entry 8 is 5300.
    const int kKelvin[12] = {3000, 3300, 3600, 3900, 4000, 4300, 4500, 4800, 5300, 6000, 6600, 7500};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(CDlgRawDevelop::GetPresetKelvin(i), kKelvin[i]);
    // An index just outside either end, -1 or 12, gives 3000, the same as entry 0.
    EXPECT_EQ(CDlgRawDevelop::GetPresetKelvin(-1), 3000);
    EXPECT_EQ(CDlgRawDevelop::GetPresetKelvin(12), 3000);
}

}  // namespace cdlg_raw_develop_settings_test
}  // namespace
