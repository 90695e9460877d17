#ifndef CORVANE_CBCT_CAMERALIBRARY_H
#define CORVANE_CBCT_CAMERALIBRARY_H
// The maker's camera-detection module TalCamDetect.dll, loaded from the
// program folder for one scan and freed with the object. Its last argument
// selects the caller's use: 1 the folder chooser's drive refusal, 0 the card
// import's camera list. Interface thread only.
#include "CBCT_ApplicationApp.h"

#include <windows.h>

// The camera-detection module's four entries, imported by name.
struct CBCT_CameraLibrary {
    typedef int (*InitProc)();
    typedef int (*CountProc)(int);
    typedef int (*VolumeProc)(int, WORD*, int);
    typedef void (*CloseProc)();

    CBCT_CameraLibrary()
    {
        module = CBCT_ApplicationApp::LoadProgramModule("TalCamDetect.dll");
        if (module == nullptr)
            return;
        init = reinterpret_cast<InitProc>(reinterpret_cast<void*>(GetProcAddress(module, "TalInitDetectLib")));
        count = reinterpret_cast<CountProc>(reinterpret_cast<void*>(GetProcAddress(module, "TalGetCameraCount")));
        volume = reinterpret_cast<VolumeProc>(reinterpret_cast<void*>(GetProcAddress(module, "TalGetCamVolNum")));
        close = reinterpret_cast<CloseProc>(reinterpret_cast<void*>(GetProcAddress(module, "TalCloseDetectLib")));
    }
    ~CBCT_CameraLibrary()
    {
        if (module != nullptr)
            FreeLibrary(module);
    }
    CBCT_CameraLibrary(const CBCT_CameraLibrary&) = delete;
    CBCT_CameraLibrary& operator=(const CBCT_CameraLibrary&) = delete;
    bool Complete() const { return init && count && volume && close; }

    HMODULE module = nullptr;
    InitProc init = nullptr;
    CountProc count = nullptr;
    VolumeProc volume = nullptr;
    CloseProc close = nullptr;
};

#endif
