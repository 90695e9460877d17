#include "CBCT_ApplicationApp.h"

namespace {
namespace print_test_app_test {

class PrintTestApp : public CBCT_ApplicationApp {
public:
    int GetEditionType() override { return 2; }
    int PreInitInstance() override { return 1; }
};

// Constructed before main, on the thread that runs the tests.
PrintTestApp g_app;

}  // namespace print_test_app_test
}  // namespace
