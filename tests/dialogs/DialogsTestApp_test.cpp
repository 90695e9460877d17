#include "DialogsTestApp.h"

#include "../base/EngineHost.h"

// Constructed before main, on the thread that runs the tests.
static DialogsTestApp g_app;

namespace {
namespace dialogs_test_app_test {

// The class icons a test made (the options' OK makes them) are buffers of
// that test's engine: they go before it ends.
void DeleteClassIcons()
{
    g_app.DeleteClassIcons();
}
const bool g_iconsEndWithTheEngine = (EngineHost::BeforeEnd() = &DeleteClassIcons, true);

}  // namespace dialogs_test_app_test
}  // namespace

DialogsTestApp& TestApp()
{
    return g_app;
}
