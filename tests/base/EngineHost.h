#ifndef CORVANE_ENGINEHOST_H
#define CORVANE_ENGINEHOST_H
// The image engine for one test of the framework base that reads or writes
// picture files: the maker's start-up with the buffer system and the codec
// layer's default accesses, when nothing else started the buffers; ended
// again with the test.
#include "OvkEImageServer.h"
#include "OvkEStartup.h"
#include "OvkXTccbHost.h"

class EngineHost {
public:
    EngineHost()
    {
        if (!OvkXTccbHost::IsStarted())
            m_started = OvkETalvorn_Startup(1, nullptr, nullptr, nullptr, nullptr) == kOvkOk;
    }
    ~EngineHost()
    {
        if (m_started)
            (void)OvkETalvorn_Shutdown();
    }
    EngineHost(const EngineHost&) = delete;
    EngineHost& operator=(const EngineHost&) = delete;
    bool Ready() const { return OvkEGetDefaultSection() != nullptr; }

private:
    bool m_started = false;
};

#endif
