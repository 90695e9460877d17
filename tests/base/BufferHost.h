#ifndef CORVANE_BUFFERHOST_H
#define CORVANE_BUFFERHOST_H
// The buffer host for one test of the framework base (edit layers, pictures
// the engine reads), started when nothing else did.
#include <memory>

#include "OvkEImageServer.h"
#include "OvkXTccbHost.h"
#include "OvkZTccbSection.h"
#include "TestSupport.h"

// Starts the buffer host for one test when nothing else did.
class BufferHost {
public:
    BufferHost()
    {
        if (!OvkXTccbHost::IsStarted()) {
            m_folder.reset(new corvane_test::TempFolder);
            m_started = OvkXTccbHost::Init(32 << 20, 32 << 20, 0, m_folder->Path().c_str(), 0, true, 1u << 30) ==
                        kOvkOk;
        }
    }
    ~BufferHost()
    {
        if (m_started)
            (void)OvkXTccbHost::Exit();
    }
    bool Ready() const { return OvkEGetDefaultSection() != nullptr; }

private:
    std::unique_ptr<corvane_test::TempFolder> m_folder;
    bool m_started = false;
};

#endif
