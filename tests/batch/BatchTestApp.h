#ifndef CORVANE_BATCHTESTAPP_H
#define CORVANE_BATCHTESTAPP_H
// The application object of the batch and rename tests: its settings
// folder is a folder the test chooses, and help requests are recorded.
#include "CBCT_ApplicationApp.h"

#include <vector>

class BatchTestApp : public CBCT_ApplicationApp {
public:
    int GetEditionType() override { return edition; }
    int PreInitInstance() override { return 1; }
    int GetCommonFolderPath(int kind, CString& path) override
    {
        // The temporary folder (kind 6), where saves are written first.
        if (kind == 6) {
            char folder[MAX_PATH] = "";
            if (GetTempPathA(sizeof(folder), folder) == 0)
                return 0;
            path = folder;
            return 1;
        }
        if (kind != 1 || settingsFolder.IsEmpty())
            return 0;
        path = settingsFolder;
        return 1;
    }
    void m_fnHelp(CWnd*, int topic) override { helpTopics.push_back(topic); }
    // A disk that fills: the check numbered failFreeSpaceAt (from 1) finds
    // no room.
    BOOL m_fnCheckFreeSpace(CString folder, CString source) override
    {
        if (++freeSpaceChecks == failFreeSpaceAt)
            return FALSE;
        return CBCT_ApplicationApp::m_fnCheckFreeSpace(folder, source);
    }

    CString settingsFolder;
    std::vector<int> helpTopics;
    int failFreeSpaceAt = -1;
    int freeSpaceChecks = 0;
    // 0 the viewer, 2 the studio: the text walks look at both editions'
    // texts where they differ.
    int edition = 2;
};

BatchTestApp& TestApp();

#endif
