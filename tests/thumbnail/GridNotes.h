#ifndef CORVANE_GRIDNOTES_H
#define CORVANE_GRIDNOTES_H
// Records the notifications ("OVKNM_RDM_NOTIFY_MESSAGE", sent and posted)
// a grid's parent window receives, by subclassing the parent while it
// lives. Interface thread only; one recorder at a time.
#include <windows.h>

#include <utility>
#include <vector>

#include "OvkNThread.h"

class GridNotes {
public:
    explicit GridNotes(HWND parent) : m_parent(parent)
    {
        Current() = this;
        m_old = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&GridNotes::Proc)));
    }
    ~GridNotes()
    {
        SetWindowLongPtrA(m_parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_old));
        Current() = nullptr;
    }
    GridNotes(const GridNotes&) = delete;
    GridNotes& operator=(const GridNotes&) = delete;

    // Delivers what was posted, then answers the codes with their data.
    const std::vector<std::pair<int, LPARAM>>& Notes()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        return m_notes;
    }
    void Clear()
    {
        (void)Notes();
        m_notes.clear();
    }
    // The data of the last note of the code; -1 when none came.
    LPARAM Last(int code)
    {
        LPARAM data = -1;
        for (const auto& n : Notes())
            if (n.first == code)
                data = n.second;
        return data;
    }
    int Count(int code)
    {
        int count = 0;
        for (const auto& n : Notes())
            count += n.first == code ? 1 : 0;
        return count;
    }

private:
    static GridNotes*& Current()
    {
        static GridNotes* current = nullptr;
        return current;
    }
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        GridNotes* self = Current();
        if (self != nullptr && message == OvkNGetNotifyMessage())
            self->m_notes.emplace_back(static_cast<int>(wParam), lParam);
        return CallWindowProcA(self != nullptr ? self->m_old : DefWindowProcA, hwnd, message, wParam, lParam);
    }

    HWND m_parent;
    WNDPROC m_old = nullptr;
    std::vector<std::pair<int, LPARAM>> m_notes;
};

#endif
