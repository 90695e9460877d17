#ifndef CORVANE_ENGINEHOST_H
#define CORVANE_ENGINEHOST_H
// The image engine for one test of the framework base that reads or writes
// picture files: the maker's start-up with the buffer system and the codec
// layer's default accesses, when nothing else started the buffers; ended
// again with the test. A program whose application object keeps buffers of
// the engine across tests (the class icons) names what releases them in
// BeforeEnd: an engine's end leaves such a buffer pointing into freed
// memory, where a later test's paint of it reads garbage or waits for ever
// on a lock byte that is not one.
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
        if (!m_started)
            return;
        if (BeforeEnd() != nullptr)
            BeforeEnd()();
        (void)OvkETalvorn_Shutdown();
    }
    // Called before an engine a host started ends; null for nothing.
    static void (*&BeforeEnd())()
    {
        static void (*before)() = nullptr;
        return before;
    }
    EngineHost(const EngineHost&) = delete;
    EngineHost& operator=(const EngineHost&) = delete;
    bool Ready() const { return OvkEGetDefaultSection() != nullptr; }
    // Whether this host started the engine (and so ends it).
    bool Started() const { return m_started; }

private:
    bool m_started = false;
};

#endif
