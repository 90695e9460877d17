#ifndef OVKZPROGRESS_H
#define OVKZPROGRESS_H
// Progress and cancel object handed to long operations as an optional
// pointer (a null pointer means nobody is watching). The caller owns it.
#include <stdint.h>

// Turns a position within a total into a whole percentage and tells the
// overridable handler only when it changes. Never stops work by itself:
// workers ask IsCancelled and stop on their own. Not thread-safe: one
// object is driven by the one thread running the operation.
class OvkZProgress {
public:
    OvkZProgress() = default;
    OvkZProgress(const OvkZProgress&) = delete;
    OvkZProgress& operator=(const OvkZProgress&) = delete;
    // An active range is closed at 100 without calling a subclass's handler.
    virtual ~OvkZProgress();

    // True when the work is to stop. Base: the cancelled flag.
    virtual bool IsCancelled() { return m_cancelled; }
    // Told each new percentage: 0 by Begin, 1..99 while running, 100 by End.
    virtual void OnProgress(int32_t percent) { (void)percent; }

    // Open a range of the given total (0 lets workers grow it); an active
    // range is ended first. Reports 0. Answers 0.
    int16_t Begin(int32_t total);
    // Close the range, reporting 100. Answers -1 when no range is active.
    int16_t End();
    // Set or grow the total; answers -1 when no range is active.
    int16_t SetRange(int32_t value, bool relative);
    // Set or advance the position; answers -1 when no range is active.
    int16_t SetPos(int32_t value, bool relative);

    int32_t GetTotal() const { return m_total; }
    int32_t GetPos() const { return m_position; }
    int32_t GetPercent() const { return m_percent; }
    bool IsActive() const { return m_active; }

protected:
    void SetCancelled(bool cancelled) { m_cancelled = cancelled; }

private:
    void Update();

    int32_t m_total = 0;
    int32_t m_position = 0;
    int32_t m_percent = 0;     // last percentage handed to OnProgress
    bool m_active = false;     // between Begin and End
    bool m_cancelled = false;  // answer of the base IsCancelled
};

#endif
