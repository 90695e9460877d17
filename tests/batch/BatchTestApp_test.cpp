#include "BatchTestApp.h"

// Constructed before main, on the thread that runs the tests.
static BatchTestApp g_app;

BatchTestApp& TestApp()
{
    return g_app;
}
