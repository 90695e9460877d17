#ifndef CORVANE_TESTS_REMOTEBUFFER_H
#define CORVANE_TESTS_REMOTEBUFFER_H
// A few bytes in the memory of the process that owns a window, for the
// common controls' messages that answer through a pointer: the pointer a
// control writes through must lie in its own process (the window system
// carries no such record from one process to another). For a window of
// this process the bytes lie in this process, and the same code serves.
#include <windows.h>

#include <stddef.h>

namespace corvane_test {

class RemoteBuffer {
public:
    RemoteBuffer(HWND owner, size_t size) : m_size(size)
    {
        DWORD process = 0;
        GetWindowThreadProcessId(owner, &process);
        m_process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process);
        if (m_process != nullptr)
            m_remote = VirtualAllocEx(m_process, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
    }
    ~RemoteBuffer()
    {
        if (m_remote != nullptr)
            VirtualFreeEx(m_process, m_remote, 0, MEM_RELEASE);
        if (m_process != nullptr)
            CloseHandle(m_process);
    }
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;

    bool ok() const { return m_remote != nullptr; }
    size_t size() const { return m_size; }
    LPARAM Address() const { return reinterpret_cast<LPARAM>(m_remote); }
    LPARAM AddressAt(size_t offset) const { return reinterpret_cast<LPARAM>(static_cast<char*>(m_remote) + offset); }
    bool Write(const void* data, size_t size, size_t offset = 0)
    {
        SIZE_T done = 0;
        return ok() && offset + size <= m_size &&
               WriteProcessMemory(m_process, static_cast<char*>(m_remote) + offset, data, size, &done) && done == size;
    }
    bool Read(void* data, size_t size, size_t offset = 0) const
    {
        SIZE_T done = 0;
        return ok() && offset + size <= m_size &&
               ReadProcessMemory(m_process, static_cast<char*>(m_remote) + offset, data, size, &done) && done == size;
    }

private:
    HANDLE m_process = nullptr;
    void* m_remote = nullptr;
    size_t m_size = 0;
};

}  // namespace corvane_test

#endif
