#ifndef CORVANE_RAWDEVELOPTESTSUPPORT_H
#define CORVANE_RAWDEVELOPTESTSUPPORT_H
// The raw development tests' helpers: raw fixtures (the maker's .trf built
// by the raw-reader tests' builder), the engine started for one test, a
// development parameter object that logs every setter and passes it on,
// and an engine seam that records each development with the parameters it
// was given and forwards to the real engine unless a test scripts it.
#include "../base/EngineHost.h"
#include "../engine/readers/RawReaderTestSupport.h"
#include "CBCT_EditData.h"
#include "CBCT_RawEngine.h"
#include "OvkEImageServer.h"
#include "OvkETalvornParams.h"
#include "RawDevelopFields.h"
#include "TestSupport.h"

#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

namespace raw_test {

// A raw file of the maker (64 x 48 samples, developed to 58 x 44), with the
// camera tags of tests/common/CameraFiles.h when asked.
inline bool WriteTrf(const std::string& path, const std::string& model = std::string(), bool cameraTags = false)
{
    raw_reader_test::TrfPlan plan;
    plan.model = model;
    plan.cameraTags = cameraTags;
    return corvane_test::WriteWholeFile(path, raw_reader_test::TrfFile(plan));
}

// Every development setting as one text, to compare what two developments
// were given.
inline std::string Signature(const OvkETalvornDevelopParameter& d, int engine)
{
    int exposureMode = 0, wbMode = 0, step = 0, saturation = 0, cMode = 0, c = 0, sMode = 0, s = 0, space = 0,
        noise = 0;
    double ev = 0, r = 0, b = 0, t = 0;
    (void)d.GetExposure(&exposureMode, &ev);
    (void)d.GetWhiteBalance(&wbMode, &r, &b, &t, &step);
    (void)d.GetSaturation(&saturation);
    (void)d.GetContrast(&cMode, &c);
    (void)d.GetSharpness(&sMode, &s);
    (void)d.GetColorSpace(&space);
    (void)d.GetNoiseReduction(&noise);
    char text[256];
    snprintf(text, sizeof(text), "ev%d:%.3f wb%d:%.4f:%.4f:%.0f:%d sat%d c%d:%d s%d:%d cs%d nr%d eng%d", exposureMode,
             ev, wbMode, r, b, t, step, saturation, cMode, c, sMode, s, space, noise, engine);
    return text;
}

// Logs every setter the dialog calls ("SetContrast(1,2)") and passes it on
// to the settings record's own parameters, so the development sees it.
class RecordingDevelop : public OvkETalvornDevelopParameter {
public:
    explicit RecordingDevelop(OvkETalvornDevelopParameter* target) : m_target(target) { }
    std::vector<std::string> log;

    OvkZResult SetExposure(int mode, double bias) override
    {
        return Log(Fmt("SetExposure(%d,%.2f)", mode, bias), m_target->SetExposure(mode, bias));
    }
    OvkZResult GetExposure(int* mode, double* bias) const override { return m_target->GetExposure(mode, bias); }
    OvkZResult ResetWhiteBalance() override { return Log("ResetWhiteBalance()", m_target->ResetWhiteBalance()); }
    OvkZResult SetWhiteBalanceGains(double red, double blue) override
    {
        return Log(Fmt("SetWhiteBalanceGray(%.3f,%.3f)", red, blue), m_target->SetWhiteBalanceGains(red, blue));
    }
    OvkZResult SetWhiteBalanceTemperature(double t, int step) override
    {
        return Log(Fmt("SetWhiteBalanceTemperature(%.1f,%d)", t, step), m_target->SetWhiteBalanceTemperature(t, step));
    }
    OvkZResult GetWhiteBalance(int* mode, double* r, double* b, double* t, int* step) const override
    {
        return m_target->GetWhiteBalance(mode, r, b, t, step);
    }
    OvkZResult SetSaturation(int v) override { return Log(Fmt("SetSaturation(%d)", v), m_target->SetSaturation(v)); }
    OvkZResult GetSaturation(int* v) const override { return m_target->GetSaturation(v); }
    OvkZResult SetContrast(int m, int v) override
    {
        return Log(Fmt("SetContrast(%d,%d)", m, v), m_target->SetContrast(m, v));
    }
    OvkZResult GetContrast(int* m, int* v) const override { return m_target->GetContrast(m, v); }
    OvkZResult SetSharpness(int m, int v) override
    {
        return Log(Fmt("SetSharpness(%d,%d)", m, v), m_target->SetSharpness(m, v));
    }
    OvkZResult GetSharpness(int* m, int* v) const override { return m_target->GetSharpness(m, v); }
    OvkZResult SetColorSpace(int v) override { return Log(Fmt("SetColorSpace(%d)", v), m_target->SetColorSpace(v)); }
    OvkZResult GetColorSpace(int* v) const override { return m_target->GetColorSpace(v); }
    OvkZResult SetNoiseReduction(int v) override
    {
        return Log(Fmt("SetNoiseCancel(%d)", v), m_target->SetNoiseReduction(v));
    }
    OvkZResult GetNoiseReduction(int* v) const override { return m_target->GetNoiseReduction(v); }
    OvkZResult SetOutputMode(int v) override { return Log(Fmt("SetOutputMode(%d)", v), m_target->SetOutputMode(v)); }
    OvkZResult GetOutputMode(int* v) const override { return m_target->GetOutputMode(v); }

private:
    static std::string Fmt(const char* format, ...)
    {
        char text[128];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        return text;
    }
    OvkZResult Log(const std::string& call, OvkZResult result)
    {
        log.push_back(call);
        return result;
    }
    OvkETalvornDevelopParameter* m_target;  // not owned
};

// The engine seam of a test: records developments (path and the
// parameters' signature) and saves; scripted answers where set.
class RecordingEngine : public CBCT_RawEngine {
public:
    RecordingEngine() { CBCT_SetRawEngine(this); }
    ~RecordingEngine() override { CBCT_SetRawEngine(nullptr); }
    RecordingEngine(const RecordingEngine&) = delete;
    RecordingEngine& operator=(const RecordingEngine&) = delete;

    struct Development {
        std::string path;
        std::string signature;
        bool withProgress;
    };
    std::vector<Development> developments;
    std::vector<std::string> saves;        // paths asked to be saved
    std::vector<std::string> editorFiles;  // handed to the editor
    int editorCalls = 0;
    int modelFlag = 0;                                             // answered for every file
    std::function<void(const CString&, CBCT_EditData*)> defaults;  // null: the file's own
    std::function<bool(const CString&)> failSave;                  // true: the save fails
    int pixelAnswer = 0;                                           // non-zero: the query fails
    uint16_t pixel[3] = {0, 0, 0};
    bool scriptedPixel = false;

    int ModelFlag(const CString& path) override { return modelFlag != 0 ? modelFlag : CBCT_RawEngine::ModelFlag(path); }
    void ReadPictureDefaults(const CString& path, CBCT_EditData* d) override
    {
        if (defaults)
            defaults(path, d);
        else
            CBCT_RawEngine::ReadPictureDefaults(path, d);
    }
    OvkEImageServerTccb* DevelopRaw(const CString& path, const CBCT_EditData& settings, bool withProgress) override
    {
        CBCT_EditData& s = const_cast<CBCT_EditData&>(settings);
        developments.push_back(
            {static_cast<const char*>(path), Signature(s.m_Develop, raw_fields::DevelopEngine(s)), withProgress});
        return CBCT_RawEngine::DevelopRaw(path, settings, withProgress);
    }
    int QueryRawPixel(const CString& path, int x, int y, uint16_t* c1, uint16_t* c2, uint16_t* c3) override
    {
        if (!scriptedPixel)
            return CBCT_RawEngine::QueryRawPixel(path, x, y, c1, c2, c3);
        if (pixelAnswer != 0)
            return pixelAnswer;
        *c1 = pixel[0];
        *c2 = pixel[1];
        *c3 = pixel[2];
        return 0;
    }
    bool SaveFile(const CString& path, OvkEImageServerTccb* image, int writeFormat, int quality) override
    {
        saves.push_back(static_cast<const char*>(path));
        if (failSave && failSave(path))
            return false;
        return CBCT_RawEngine::SaveFile(path, image, writeFormat, quality);
    }
    void SendToEditor(const CStringArray& paths) override
    {
        ++editorCalls;
        for (INT_PTR i = 0; i < paths.GetSize(); ++i)
            editorFiles.push_back(static_cast<const char*>(paths[i]));
    }
};

}  // namespace raw_test

#endif
