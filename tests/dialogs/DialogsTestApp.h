#ifndef CORVANE_DIALOGSTESTAPP_H
#define CORVANE_DIALOGSTESTAPP_H
// The application object of the dialog tests: help requests are recorded
// and the browse status can be set by a test.
#include "CBCT_ApplicationApp.h"

#include <vector>

class DialogsTestApp : public CBCT_ApplicationApp {
public:
    int GetEditionType() override { return edition; }
    int PreInitInstance() override { return 1; }
    void m_fnHelp(CWnd*, int topic) override { helpTopics.push_back(topic); }

    std::vector<int> helpTopics;
    // 0 the viewer, 2 the studio: the text walks look at both editions'
    // texts where they differ.
    int edition = 2;
};

DialogsTestApp& TestApp();

#endif
