// Plug-in libraries for the file layer's tests. One source, built once per
// library; the library's name (OVKB_TEST_PLUGIN_<name>) picks what it offers:
//   OvkBRTestA      readers "OvkBRTestBmp" (769, "bmp") and "OvkBRTestTpx"
//                   (769, "tpx"), and one object whose GetName fails;
//   OvkBRTestB      reader "OvkBRTestBmp" (770, "bmp");
//   OvkBRTestBadVer reader "OvkBRTestBad"; its interface version is 0x600;
//   OvkBWTest       writer "OvkBWTestBmp" (769, "bmp").
// The readers and the writer are the library's BMP reader and writer under
// another name, version and extension, so that a test can see which object
// the registry chose and still read real pixels through it. Each library
// notes in the process environment that its open function ran
// ("OVKB_TEST_PLUGIN_OPENED_<name>=1").
#include "OvkBDLLAccess.h"
#include "OvkBGAttr.h"
#include "OvkBGBmp.h"

#include <windows.h>
#include <string.h>

namespace {
namespace ovkb_test_plugin {

struct Offer {
    const char* name;  // null: GetName fails
    int version;
    const char* extension;
};

#if defined(OVKB_TEST_PLUGIN_OvkBRTestA)
const char kLibrary[] = "OvkBRTestA";
const bool kWriters = false;
const int kInterfaceVersion = 0x500;
const Offer kOffers[] = {{"OvkBRTestBmp", 769, "bmp"}, {"OvkBRTestTpx", 769, "tpx"}, {nullptr, 769, "nne"}};
#elif defined(OVKB_TEST_PLUGIN_OvkBRTestB)
const char kLibrary[] = "OvkBRTestB";
const bool kWriters = false;
const int kInterfaceVersion = 0x501;
const Offer kOffers[] = {{"OvkBRTestBmp", 770, "bmp"}};
#elif defined(OVKB_TEST_PLUGIN_OvkBRTestBadVer)
const char kLibrary[] = "OvkBRTestBadVer";
const bool kWriters = false;
const int kInterfaceVersion = 0x600;
const Offer kOffers[] = {{"OvkBRTestBad", 771, "bmp"}};
#elif defined(OVKB_TEST_PLUGIN_OvkBWTest)
const char kLibrary[] = "OvkBWTest";
const bool kWriters = true;
const int kInterfaceVersion = 0x500;
const Offer kOffers[] = {{"OvkBWTestBmp", 769, "bmp"}};
#else
#error "Build this source with OVKB_TEST_PLUGIN_<library name> defined"
#endif

const int kOfferCount = sizeof kOffers / sizeof kOffers[0];

OvkBResult AnswerName(const Offer& offer, char* buffer)
{
    if (!offer.name || !buffer)
        return kOvkBFailed;
    strcpy(buffer, offer.name);
    return kOvkBOk;
}

OvkBResult AnswerExtension(const Offer& offer, uint32_t key, OvkBGAttrValue* value)
{
    if (!value)
        return kOvkBBadArgument;
    return value->SetString(offer.extension, key) == 0 ? kOvkBOk : kOvkBNoMemory;
}

// The library's reader or writer under the offer's name, version and
// extension.
template <class Base> class TestObject : public Base {
public:
    explicit TestObject(const Offer& offer) : m_offer(offer) { }
    int GetVersion() override { return m_offer.version; }
    OvkBResult GetName(char* buffer) override { return AnswerName(m_offer, buffer); }
    OvkBResult GetAttribute(uint32_t key, OvkBGAttrValue* value) override
    {
        if (key == kOvkBGAttrExtension)
            return AnswerExtension(m_offer, key, value);
        return Base::GetAttribute(key, value);
    }

private:
    const Offer& m_offer;
};

HINSTANCE g_module = nullptr;

}  // namespace ovkb_test_plugin
}  // namespace

extern "C" {

__declspec(dllexport) int OvkBDLLAccess_ProcOpen(void)
{
    using namespace ovkb_test_plugin;
    char variable[64] = "OVKB_TEST_PLUGIN_OPENED_";
    strcat(variable, kLibrary);
    SetEnvironmentVariableA(variable, "1");
    return g_module ? 0 : -1;  // the registry hands over the module handle first
}

__declspec(dllexport) void OvkBDLLAccess_ProcClose(void) { }

__declspec(dllexport) int OvkBDLLAccess_ProcNum(void)
{
    using namespace ovkb_test_plugin;
    return kOfferCount;
}

__declspec(dllexport) OvkBDLL* OvkBDLLAccess_ProcNew(int index)
{
    using namespace ovkb_test_plugin;
    if (index < 0 || index >= kOfferCount)
        return nullptr;
    if (kWriters)
        return new TestObject<OvkBGIOW_BMP>(kOffers[index]);
    return new TestObject<OvkBGIOR_BMP>(kOffers[index]);
}

__declspec(dllexport) int OvkBDLLAccess_ProcDel(int index, OvkBDLL* object)
{
    using namespace ovkb_test_plugin;
    if (index < 0 || index >= kOfferCount || !object)
        return -1;
    delete object;
    return 0;
}

__declspec(dllexport) void OvkBDLLAccess_ProcSetHinstance(HINSTANCE module)
{
    using namespace ovkb_test_plugin;
    g_module = module;
}

__declspec(dllexport) int OvkBDLLAccess_ProcVer(void)
{
    using namespace ovkb_test_plugin;
    return kInterfaceVersion;
}

}  // extern "C"
