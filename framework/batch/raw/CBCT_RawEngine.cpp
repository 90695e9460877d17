/*
 * Forwards the raw dialog's requests to the image, metadata and raw libraries and turns their
 * results into plain values. Callers reach the object through CBCT_GetRawEngine, which prefers a
 * replacement set by CBCT_SetRawEngine. The engine itself holds no state between calls: file
 * records, progress objects and raw interfaces last for one call, while images and blanks are
 * handed to the caller.
 */
#include "CBCT_RawEngine.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_EditData.h"
#include "CBCT_FileData.h"
#include "CBCT_FileDataInternal.h"
#include "OvkEExport.h"
#include "OvkEImageServer.h"
#include "OvkETalExifLib.h"
#include "OvkETalRawLib.h"
#include "OvkZProgress.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"

namespace {
namespace cbct_raw_engine {

CBCT_RawEngine* g_testEngine = nullptr;  // not owned

}  // namespace cbct_raw_engine
}  // namespace

CBCT_RawEngine* CBCT_GetRawEngine()
{
    using namespace cbct_raw_engine;
    // Built on the first call, even when a replacement is set, and kept until the process ends, so
    // callers must not delete what they get.
    static CBCT_RawEngine real;
    return g_testEngine != nullptr ? g_testEngine : &real;
}

void CBCT_SetRawEngine(CBCT_RawEngine* engine)
{
    using namespace cbct_raw_engine;
    g_testEngine = engine;
}

bool CBCT_IsRawExtension(const CString& path)
{
    CString extension = CBCT_Calc::GetEXT(path);
    return extension.CompareNoCase("TRF") == 0 || extension.CompareNoCase("TEF") == 0;
}

int CBCT_RawEngine::ModelFlag(const CString& path)
{
    // A result of 0 does not tell an unreadable file from one whose reported flag is 0.
    CBCT_FileData record(path);
    if (!record.ReadExifData(0))
        return 0;
    return record.GetModelVersion();
}

void CBCT_RawEngine::ReadPictureDefaults(const CString& path, CBCT_EditData* defaults)
{
    (void)CBCT_Calc::GetRawTagParam(path, defaults);
}

OvkEImageServerTccb* CBCT_RawEngine::DevelopRaw(const CString& path, const CBCT_EditData& settings, bool withProgress)
{
    // The save run's progress object has no callback: nothing is shown and
    // the development cannot be cancelled.
    OvkZProgress progress;
    return Tal_OvkETalvorn_ReadTRF(static_cast<const char*>(path), &settings.m_Develop, 0, 1, -2, 0,
                                   withProgress ? &progress : nullptr);
}

OvkEImageServerTccb* CBCT_RawEngine::ReadPicture(const CString& path)
{
    OvkZProgress progress;
    return Tal_OvkETalvorn_Read(static_cast<const char*>(path), nullptr, 0, 1, -2, 0, &progress);
}

int CBCT_RawEngine::QueryRawPixel(const CString& path, int x, int y, uint16_t* c1, uint16_t* c2, uint16_t* c3)
{
    CBCT_FileDataInternal::Opened opened;
    // The output channels are untouched when the file cannot be opened or gives no raw interface,
    // so callers must test the result before using them.
    if (!opened.Open(path, 7))
        return -1;
    int result = -1;
    ITalRawImage* raw = nullptr;
    OvkETalRawOpen open = OvkEGetTalRawOpen();
    if (open != nullptr && open(&raw, opened.p, 0) == 0 && raw != nullptr)
        result = raw->GetPixel(x, y, c1, c2, c3) == 0 ? 0 : -1;
    // Reached on each path after a successful open, also with a null pointer. The raw interface is
    // released before the opened file it came from goes out of scope.
    OvkETalRelease(raw);
    return result;
}

OvkZTccb* CBCT_RawEngine::CreateBlank()
{
    // The preview reads the first three bytes as blue, green and red, which gives white; it does
    // not use the fourth.
    static const unsigned char kWhite[4] = {255, 255, 255, 0};
    return Tal_OvkXTccbHost_CreateTccb(4, kWhite, 4, 0, nullptr);
}

void CBCT_RawEngine::DeleteBlank(OvkZTccb* blank)
{
    // The section owns the buffer, so deletion goes through it. A null buffer, or one without a
    // section, is left alone.
    if (blank != nullptr && blank->GetSection() != nullptr)
        (void)blank->GetSection()->DeleteTccb(blank);
}

bool CBCT_RawEngine::SaveFile(const CString& path, OvkEImageServerTccb* image, int writeFormat, int quality)
{
    return g_fnSaveFile(path, image, writeFormat, 0, 1, quality);
}

void CBCT_RawEngine::CopyRawWithTags(const CString& source, const CString& destination, CBCT_EditData* settings)
{
    // The settings must not be null: the address of their development part is passed along with
    // the whole record.
    CBCT_Calc::ChangeRowTag(source, destination, &settings->m_Develop, settings, 0);
}

bool CBCT_RawEngine::WriteComment(const CString& path, const CString& comment)
{
    CBCT_FileData record(path);
    // The Exif data has to be read into the record before its comment can be changed.
    if (!record.ReadExifData(1))
        return false;
    return record.ChangeExifComment(comment) != FALSE;
}

void CBCT_RawEngine::SendToEditor(const CStringArray& paths)
{
    // The saved files are finished pictures: no development settings go
    // with them. Without an application object nothing is opened.
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    if (app == nullptr || paths.GetSize() == 0)
        return;
    // SendApplication takes a pointer to a modifiable array, so it gets a copy and the caller's
    // list stays unchanged.
    CStringArray handed;
    handed.Copy(paths);
    app->SendApplication(&handed);
}
