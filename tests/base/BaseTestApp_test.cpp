#include "BaseTestApp.h"

BEGIN_MESSAGE_MAP(EnableLogFrame, CWnd)
ON_WM_ENABLE()
END_MESSAGE_MAP()

// Constructed before main, on the thread that runs the tests: it stands for
// the program's main interface thread.
static BaseTestApp g_app;

BaseTestApp& TestApp()
{
    return g_app;
}
