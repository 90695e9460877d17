#include "DialogsTestApp.h"

// Constructed before main, on the thread that runs the tests.
static DialogsTestApp g_app;

DialogsTestApp& TestApp()
{
    return g_app;
}
