// The develop-and-save run of the raw save dialog on temporary folders,
// with the real engine behind a recording seam: names (own, numbered,
// rule-made), formats and comments judged by ImageMagick and exiftool, the
// parameters every development was given, and the faults it must not
// make: replacing a file, leaving a partial file, failing silently.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BatchDialogSupport.h"
#include "CameraFiles.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_OptionData.h"
#include "CBCT_RawEngine.h"
#include "CBCT_NameRule.h"
#include "CDlgRawDevelopSave.h"
#include "OvkEExport.h"
#include "OvkEImageServer.h"
#include "OvkZTccb.h"
#include "RawDevelopTestSupport.h"

using batch_test::Host;
using batch_test::Listing;

namespace {
namespace cdlg_raw_develop_save_run_test {

// Pictures in a source folder, outputs in a save folder.
struct SaveRun {
    // The pictures a.trf and b.trf are written before the dialog object is pointed at them, and
    // format 0 gives ".jpg" outputs. The checks here are EXPECT because a fatal ASSERT returns
    // from its function and cannot be used in a constructor. A modelFlag of -1 marks pictures
    // without a restriction; RawCopiesAreNotOpenedInTheEditor sets 1 to get the refusal.
    SaveRun()
    {
        for (const char* name : {"a.trf", "b.trf"}) {
            EXPECT_TRUE(raw_test::WriteTrf(sources.File(name)));
            save.m_Files.Add(sources.File(name).c_str());
        }
        save.m_strFolder = target.Path().c_str();
        save.m_nFormat = 0;
        save.m_nQuality = 0;
        engine.modelFlag = -1;
    }
    // Only builds the path inside the save folder. Nothing is created, so a test can ask for a
    // name that must not exist.
    std::string Out(const std::string& name) const { return target.File(name); }

    // Members are destroyed from the last to the first: the dialog goes while the engine, the host
    // and the message answerer still live, and the folders are removed at the very end.
    corvane_test::TempFolder sources;
    corvane_test::TempFolder target;
    EngineHost host;
    raw_test::RecordingEngine engine;
    batch_test::MessageBoxAnswerer answerer;
    CDlgRawDevelopSave save;
};

// The name "a" is taken, so the first picture moves on to "a_1", while "b" is free and keeps its
// own name. The three bytes in a.jpg are no picture at all, which makes any overwriting show at
// once. Numbering is an ordinary outcome, so no message may appear.
TEST(CDlgRawDevelopSaveRun, OwnNamesAreNumberedBesideExistingFiles)
{
    SaveRun run;
    ASSERT_TRUE(corvane_test::WriteWholeFile(run.Out("a.jpg"), std::vector<uint8_t>{1, 2, 3}));
    ASSERT_TRUE(run.save.SaveRawFiles());
    EXPECT_EQ(Listing(run.target), (std::vector<std::string>{"a.jpg", "a_1.jpg", "b.jpg"}));
    std::vector<uint8_t> kept;
    ASSERT_TRUE(corvane_test::ReadWholeFile(run.Out("a.jpg"), &kept));
    EXPECT_EQ(kept, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(run.answerer.Texts().empty());
    // Both are real JPEG pictures of the developed size.
    for (const char* name : {"a_1.jpg", "b.jpg"})
        EXPECT_EQ(Host("identify -format '%m %w %h' '" + corvane_test::UnixPath(run.Out(name)) + "'"), "JPEG 58 44");
}

// Names are built from numbered item slots, each followed by its separator. Slot 0 is the date,
// then "_", then slot 1 counts from 1 with three figures, which gives 8 + 1 + 3 characters and 4
// more for ".jpg", hence 16.
TEST(CDlgRawDevelopSaveRun, RuleNames)
{
    SaveRun run;
    run.save.m_nSaveNameMode = 1;
    NameConvertionRule& rule = run.save.m_rule;
    rule.m_nEffectiveKind[0] = kNameItemDate;
    rule.m_nSelect[0] = 0;  // YYYYMMDD
    rule.m_strSeparator[0] = "_";
    rule.m_nEffectiveKind[1] = kNameItemNumber;
    rule.m_nStartNumber[1] = 1;
    rule.m_nFigures[1] = 3;
    ASSERT_TRUE(run.save.SaveRawFiles());
    const std::vector<std::string> names = Listing(run.target);
    ASSERT_EQ(names.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const std::string& n = names[i];
        ASSERT_EQ(n.size(), 16u) << n;  // YYYYMMDD_00N.jpg
        // Position 8 being the first non-digit proves an eight-digit date without fixing its
        // value. The ending then follows the picture's place in the list: index 0 gives "_001.jpg"
        // and index 1 gives "_002.jpg".
        EXPECT_EQ(n.find_first_not_of("0123456789"), 8u) << n;
        EXPECT_EQ(n.substr(8), "_00" + std::to_string(i + 1) + ".jpg");
    }

    // The picture's name between two items.
    SaveRun second;
    second.save.m_nSaveNameMode = 1;
    NameConvertionRule& r2 = second.save.m_rule;
    r2.m_nEffectiveKind[0] = kNameItemNumber;
    r2.m_nStartNumber[0] = 1;
    r2.m_nFigures[0] = 2;
    // A token in the separator slot is replaced by the picture's own name without its extension.
    // Both number items advance with the picture, each from its own start: 01, a, 7 for the first
    // and 02, b, 8 for the second.
    r2.m_strSeparator[0] = "<ORIGINAL_FILENAME>";
    r2.m_nEffectiveKind[1] = kNameItemNumber;
    r2.m_nStartNumber[1] = 7;
    r2.m_nFigures[1] = 1;
    ASSERT_TRUE(second.save.SaveRawFiles());
    EXPECT_EQ(Listing(second.target), (std::vector<std::string>{"01a7.jpg", "02b8.jpg"}));
}

// Format 6 copies the raw file under its own extension, so the engine has nothing to develop. The
// editor is asked for on purpose: the wish must be ignored for raw copies, which is why both the
// call counter and the development list have to stay empty.
TEST(CDlgRawDevelopSaveRun, RawCopiesAreNotOpenedInTheEditor)
{
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    SaveRun run;
    run.save.m_nFormat = 6;
    run.save.m_bOpenEditor = TRUE;
    ASSERT_TRUE(run.save.SaveRawFiles());
    EXPECT_EQ(Listing(run.target), (std::vector<std::string>{"a.trf", "b.trf"}));
    EXPECT_EQ(run.engine.editorCalls, 0);
    EXPECT_TRUE(run.engine.developments.empty());
    // A restricted picture refuses the raw copy before anything is written.
    SaveRun refused;
    refused.save.m_nFormat = 6;
    refused.engine.modelFlag = 1;
    // The refusal stops the whole run and returns FALSE. That differs from a single picture that
    // fails to save, where the run goes on and still returns TRUE.
    EXPECT_FALSE(refused.save.SaveRawFiles());
    EXPECT_TRUE(Listing(refused.target).empty());
    EXPECT_EQ(refused.answerer.Texts(), (std::vector<std::string>{"Text 40095"}));
}

TEST(CDlgRawDevelopSaveRun, CommentsByFormat)
{
    // One format and comment with the expected outcome. The last field says whether the
    // UserComment tag must exist at all, not whether it holds text: format 0 with an empty comment
    // still writes the tag, with an empty value.
    struct Case {
        int format;
        const char* comment;
        const char* extension;
        const char* magick;
        bool commented;
    };
    const Case kCases[] = {
        {0, "A raw day", ".jpg", "JPEG", true},  {0, "", ".jpg", "JPEG", true},
        {1, "A raw day", ".jpg", "JPEG", false}, {2, "A raw day", ".tif", "TIFF", true},
        {5, "A raw day", ".bmp", "BMP3", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.format);
        SaveRun run;
        // With b.trf taken off the list only a.trf is left, so the single output is "a" plus the
        // extension and the editor's list can be compared with exactly one path.
        run.save.m_Files.RemoveAt(1);
        run.save.m_nFormat = c.format;
        run.save.m_strComment = c.comment;
        run.save.m_bOpenEditor = TRUE;
        ASSERT_TRUE(run.save.SaveRawFiles());
        const std::string out = run.Out(std::string("a") + c.extension);
        ASSERT_TRUE(corvane_test::PathExists(out));
        EXPECT_EQ(Host("identify -format '%m %w %h' '" + corvane_test::UnixPath(out) + "[0]' 2>/dev/null; true"),
                  std::string(c.magick) + " 58 44");
        const std::string unix = corvane_test::UnixPath(out);
        // With -s the tag's name is printed along with its value, so a tag that is present but
        // empty can be told from one that is absent. The -s3 call below prints the bare value and
        // could not show that difference.
        const std::string tags = Host("exiftool -s -UserComment '" + unix + "'");
        if (c.commented) {
            EXPECT_NE(tags.find("UserComment"), std::string::npos) << tags;
            EXPECT_EQ(Host("exiftool -s3 -UserComment '" + unix + "'"), c.comment);
        } else {
            EXPECT_EQ(tags.find("UserComment"), std::string::npos) << tags;
        }
        EXPECT_EQ(run.engine.editorFiles, std::vector<std::string>{out});
    }
}

// Settings away from the defaults are put into the dialog, and their signature is taken before the
// run, so a run that altered or dropped a setting would no longer match. Both developments must
// carry the same signature and must be made with progress shown.
TEST(CDlgRawDevelopSaveRun, EveryPictureIsDevelopedAsThePreviewWas)
{
    SaveRun run;
    CBCT_EditData& settings = run.save.m_EditData;
    (void)settings.m_Develop.SetExposure(1, 0.7);
    (void)settings.m_Develop.SetWhiteBalanceTemperature(5300.0, 2);
    (void)settings.m_Develop.SetContrast(1, -1);
    raw_fields::DevelopEngine(settings) = 2;
    const std::string expected = raw_test::Signature(settings.m_Develop, 2);
    // The format must be one that keeps pixels exactly, because the comparison below allows no
    // difference. A lossy JPEG could not pass it.
    run.save.m_nFormat = 2;
    ASSERT_TRUE(run.save.SaveRawFiles());
    ASSERT_EQ(run.engine.developments.size(), 2u);
    for (const auto& d : run.engine.developments) {
        EXPECT_EQ(d.signature, expected);
        EXPECT_TRUE(d.withProgress);
    }

    // The saved TIFF holds the very pixels of the development the preview
    // makes with those settings.
    std::unique_ptr<OvkEImageServerTccb> preview(
        run.engine.CBCT_RawEngine::DevelopRaw(run.save.m_Files[0], settings, false));
    // The preview above is made through the base class by a qualified call, which runs the real
    // engine's code directly, whatever the recording engine overrides. The saved side is read back
    // from disk, so writing and reading are both part of what is compared.
    std::unique_ptr<OvkEImageServerTccb> saved(
        Tal_OvkETalvorn_Read(run.Out("a.tif").c_str(), nullptr, 0, 1, -2, 0, nullptr));
    ASSERT_TRUE(preview && saved);
    BITMAPINFO* i1 = CBCT_Calc::GetBMPInfo(preview->GetResultBuffer(), 1);
    BITMAPINFO* i2 = CBCT_Calc::GetBMPInfo(saved->GetResultBuffer(), 1);
    BYTE* p1 = CBCT_Calc::GetDIBData(preview->GetResultBuffer(), 1);
    BYTE* p2 = CBCT_Calc::GetDIBData(saved->GetResultBuffer(), 1);
    ASSERT_TRUE(i1 && i2 && p1 && p2);
    ASSERT_EQ(i1->bmiHeader.biWidth, i2->bmiHeader.biWidth);
    // The heights are compared with their signs, since the sign of biHeight gives the row order.
    // Equal signs mean that the same index addresses the same pixel in both buffers; the pixel
    // count then needs the absolute value.
    ASSERT_EQ(i1->bmiHeader.biHeight, i2->bmiHeader.biHeight);
    const int pixels = i1->bmiHeader.biWidth * std::abs(i1->bmiHeader.biHeight);
    int differences = 0;
    // Each pixel takes four bytes, of which the first three are colour and are compared; the
    // fourth is passed over. A picture of 58 by 44 has 2552 pixels, so 7656 bytes are checked.
    for (int k = 0; k < pixels; ++k)
        for (int c = 0; c < 3; ++c)
            differences += p1[k * 4 + c] != p2[k * 4 + c];
    EXPECT_EQ(differences, 0);
    // The four buffers belong to the caller. The headers are released through a BYTE pointer
    // because they are byte arrays seen as BITMAPINFO.
    delete[] reinterpret_cast<BYTE*>(i1);
    delete[] reinterpret_cast<BYTE*>(i2);
    delete[] p1;
    delete[] p2;
}

// Two obstacles meet in one picture: the read-only a.jpg pushes the output to a_1.jpg, and saving
// under that name is then made to fail. The filter compares the name without folder and extension,
// so b.jpg is saved as usual.
TEST(CDlgRawDevelopSaveRun, ReadOnlyFileStaysAndFailuresAreReported)
{
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    SaveRun run;
    const std::vector<uint8_t> original = {9, 8, 7, 6};
    ASSERT_TRUE(corvane_test::WriteWholeFile(run.Out("a.jpg"), original));
    SetFileAttributesA(run.Out("a.jpg").c_str(), FILE_ATTRIBUTE_READONLY);
    // A full disk for the first picture: its save fails.
    run.engine.failSave = [](const CString& path) { return CBCT_Calc::GetFileName(path) == "a_1"; };
    ASSERT_TRUE(run.save.SaveRawFiles());
    std::vector<uint8_t> kept;
    ASSERT_TRUE(corvane_test::ReadWholeFile(run.Out("a.jpg"), &kept));
    EXPECT_EQ(kept, original);
    // No partial file where the failed picture was to go; the run went on.
    EXPECT_EQ(Listing(run.target), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    ASSERT_EQ(run.answerer.Texts().size(), 1u);
    // The report has three parts: the chosen text, the number of failed pictures and the path of
    // the first one. It names the raw source, not the output that could not be written.
    EXPECT_EQ(run.answerer.Texts()[0], "Text 40016\n1\n" + run.sources.File("a.trf"));
    EXPECT_EQ(run.save.FailedFiles().GetSize(), 1);
    // Windows does not delete a read-only file, so the attribute has to go before the temporary
    // folder is removed.
    SetFileAttributesA(run.Out("a.jpg").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A folder whose every numbered name of "a.jpg" is taken.
class FullSave : public CDlgRawDevelopSave {
protected:
    // Fills the list of known names instead of the disk: a.jpg and a_1.jpg to a_9998.jpg, 9999
    // names in all, while the real folder stays empty. The list is allocated here and handed to
    // the caller, this class keeps no pointer to it. A run that went on to a_9999 would find a
    // free name and break the test below.
    CBCT_FolderNames* CreateFolderNames(const CString& folder) override
    {
        CBCT_FolderNames* names = new CBCT_FolderNames(folder);
        names->Add("a.jpg");
        for (int k = 1; k <= 9998; ++k) {
            CString name;
            name.Format("a_%d.jpg", k);
            names->Add(name);
        }
        return names;
    }
};

TEST(CDlgRawDevelopSaveRun, EveryNumberTakenSkipsThePicture)
{
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    corvane_test::TempFolder sources, target;
    EngineHost host;
    raw_test::RecordingEngine engine;
    engine.modelFlag = -1;
    batch_test::MessageBoxAnswerer answerer;
    // SaveRun holds a plain CDlgRawDevelopSave by value and cannot carry the derived dialog, so
    // its setup is repeated here. The format is left at the dialog's default, which yields ".jpg".
    FullSave save;
    for (const char* name : {"a.trf", "b.trf"}) {
        ASSERT_TRUE(raw_test::WriteTrf(sources.File(name)));
        save.m_Files.Add(sources.File(name).c_str());
    }
    save.m_strFolder = target.Path().c_str();
    ASSERT_TRUE(save.SaveRawFiles());
    // Running out of numbers costs only the picture concerned: "b" has no taken name and is saved,
    // and "a" is reported like any other failure.
    EXPECT_EQ(Listing(target), std::vector<std::string>{"b.jpg"});
    EXPECT_EQ(answerer.Texts(), (std::vector<std::string>{"Text 40016\n1\n" + sources.File("a.trf")}));
}

// The list becomes a, b, c with damaged files at both ends, so the good picture in the middle
// shows that the run goes on after a failure. One message covers both: it counts 2 but names only
// a.trf, the first.
TEST(CDlgRawDevelopSaveRun, HostileRawFileIsSkippedAndReported)
{
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    SaveRun run;
    // A truncated raw file and a file of noise under the raw extension.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(corvane_test::ReadWholeFile(run.sources.File("a.trf"), &bytes));
    bytes.resize(bytes.size() / 3);
    ASSERT_TRUE(corvane_test::WriteWholeFile(run.sources.File("a.trf"), bytes));
    ASSERT_TRUE(corvane_test::WriteWholeFile(run.sources.File("c.trf"), std::vector<uint8_t>(300, 0x4D)));
    run.save.m_Files.Add(run.sources.File("c.trf").c_str());
    ASSERT_TRUE(run.save.SaveRawFiles());
    EXPECT_EQ(Listing(run.target), std::vector<std::string>{"b.jpg"});
    ASSERT_EQ(run.answerer.Texts().size(), 1u);
    EXPECT_EQ(run.answerer.Texts()[0], "Text 40016\n2\n" + run.sources.File("a.trf"));
}

// Uses the plain engine, since the recording one only notes what it was given. The options belong
// to the application and are held by reference, so their old values are copied first and put back
// at the end for the tests that follow.
TEST(CDlgRawDevelopSaveRun, TheEngineHandsSavedFilesToTheEditor)
{
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    ASSERT_NE(app, nullptr);
    CBCT_OptionData& options = app->GetOptionData();
    const int savedChoice = options.m_nExtApp;
    const CString savedEditor = options.m_strOtherApp;
    // An editor that is not there: the application's hand-over says so.
    options.m_nExtApp = 1;
    options.m_strOtherApp = "C:\\no-such-folder\\editor.exe";
    CBCT_RawEngine engine;
    {
        batch_test::MessageBoxAnswerer answerer;
        CStringArray none;
        // An empty list must return without trying the editor; otherwise the missing program would
        // raise its message here too.
        engine.SendToEditor(none);
        EXPECT_TRUE(answerer.Texts().empty());
        CStringArray paths;
        paths.Add("C:\\pictures\\a.jpg");
        engine.SendToEditor(paths);
        EXPECT_EQ(answerer.Texts(), std::vector<std::string>{"Text 40010"});
    }
    options.m_nExtApp = savedChoice;
    options.m_strOtherApp = savedEditor;
}

// Checks the helpers without a run. Formats outside the known ones give an empty extension, and a
// pattern of date letters becomes the date token, or the time token when hours are in it. Text
// that is no such pattern comes back unchanged.
TEST(CDlgRawDevelopSaveRun, NameParts)
{
    CDlgRawDevelopSave save;
    EXPECT_EQ(std::string(CDlgRawDevelopSave::GetFormatStyle(0)), ".jpg");
    EXPECT_EQ(std::string(CDlgRawDevelopSave::GetFormatStyle(1)), ".jpg");
    EXPECT_EQ(std::string(CDlgRawDevelopSave::GetFormatStyle(3)), ".tif");
    EXPECT_EQ(std::string(CDlgRawDevelopSave::GetFormatStyle(5)), ".bmp");
    EXPECT_EQ(std::string(CDlgRawDevelopSave::GetFormatStyle(6)), ".trf");
    EXPECT_EQ(std::string(CDlgRawDevelopSave::GetFormatStyle(7)), ".tef");
    EXPECT_EQ(std::string(CDlgRawDevelopSave::GetFormatStyle(8)), "");
    EXPECT_EQ(std::string(CDlgRawDevelopSave::CheckDataString("yymmdd")), "<PHOTO_DATE>");
    EXPECT_EQ(std::string(CDlgRawDevelopSave::CheckDataString("DDMMYYYY_HHMMSS")), "<PHOTO_TIME>");
    EXPECT_EQ(std::string(CDlgRawDevelopSave::CheckDataString("x")), "x");
    // An empty list: the original-name token reads "ORIGINAL", a refused
    // character gives nothing, a date item nothing.
    EXPECT_EQ(std::string(save.GetConvertFileName("<original_filename>", 0, 0)), "ORIGINAL");
    EXPECT_EQ(std::string(save.GetConvertFileName("<FILENAME_NONE>", 0, 0)), "");
    EXPECT_EQ(std::string(save.GetConvertFileName("?", 0, 0)), "");
    EXPECT_EQ(std::string(save.GetConvertFileName("-", 0, 0)), "-");
    EXPECT_EQ(std::string(save.GetConvertFileName_Ex(kNameItemDate, 0, 0)), "");
    // The number is the item's start plus the picture's index, padded to the item's figures: 5 + 3
    // = 8, written with two figures as "08". The last argument selects the item, so slot 1 is set
    // up here and not slot 0. The token and the item kind must lead to the same text.
    save.m_rule.m_nStartNumber[1] = 5;
    save.m_rule.m_nFigures[1] = 2;
    EXPECT_EQ(std::string(save.GetConvertFileName("<NUMBER_DIGIT>", 3, 1)), "08");
    EXPECT_EQ(std::string(save.GetConvertFileName_Ex(kNameItemNumber, 3, 1)), "08");
}

}  // namespace cdlg_raw_develop_save_run_test
}  // namespace

// A raw file with a camera's tags developed and saved: the formats written
// with Exif keep every camera tag and both shooting dates (after the comment
// went in) and set DateTime to the time of writing; the others carry none.
TEST(CDlgRawDevelopSaveRun, FormatsWithExifKeepTheCamerasTags)
{
    using namespace cdlg_raw_develop_save_run_test;
    if (!corvane_test::HostToolAvailable("exiftool"))
        GTEST_SKIP() << "exiftool missing";
    std::vector<std::string> names = corvane_test::CameraTagNames();
    // ModifyDate is read together with the camera's tags but judged apart from them, because it is
    // the one value that saving must change.
    names.push_back("ModifyDate");
    struct Case {
        int format;
        const char* output;
        bool exif;
    };
    const Case kCases[] = {{0, "a.jpg", true},  {1, "a.jpg", false}, {2, "a.tif", true},
                           {3, "a.tif", false}, {4, "a.tif", false}, {5, "a.bmp", false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.format);
        SaveRun run;
        run.save.m_Files.RemoveAt(1);
        const std::string raw = run.sources.File("a.trf");
        // Replaces the plain a.trf from the fixture with one that carries camera tags. The path
        // stays the same, so the dialog's list needs no change.
        ASSERT_TRUE(raw_test::WriteTrf(raw, std::string(), true));
        const std::map<std::string, std::string> source = corvane_test::ExifToolTags(raw, names);
        // Guards the comparison below: a tag that is absent reads "-", and if the source had no
        // tags, a lost tag would look the same as a kept one.
        ASSERT_EQ(source.at("Artist"), "Ana Lopes");
        run.save.m_nFormat = c.format;
        run.save.m_strComment = "A raw day";
        ASSERT_TRUE(run.save.SaveRawFiles());
        const std::map<std::string, std::string> tags = corvane_test::ExifToolTags(run.Out(c.output), names);
        ASSERT_EQ(tags.size(), names.size());
        for (const std::string& n : corvane_test::CameraTagNames())
            EXPECT_EQ(tags.at(n), c.exif ? source.at(n) : std::string("-")) << n;
        // Only a difference from the source date is asked for, since the time of writing cannot be
        // known beforehand. Formats without Exif are left out of this check.
        if (c.exif) {
            EXPECT_NE(tags.at("ModifyDate"), source.at("ModifyDate"));
        }
    }
}
