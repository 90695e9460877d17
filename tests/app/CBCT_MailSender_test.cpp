// Mail through the tests' stand-in mail library (installed as the default
// mail program, which the system's MAPI32 hands the sending to), the
// availability cache, senders that each hold the library, and the document
// made from its run-time class.
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "AppTestApp.h"
#include "CBCT_ApplicationDoc.h"
#include "CBCT_MailSender.h"
#include "CommandRes.h"
#include "TestSupport.h"

namespace {
namespace cbct_mail_sender_test {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stand-in library, reached the way the system's MAPI32 finds the
// user's mail program: the default client under HKLM\Software\Clients\Mail
// names the library in its "DLLPath" value, and MAPI32 hands MAPISendMail on
// to it. The system's MAPI32 reads that key when it is loaded, so the key is
// written before any sender loads the library and removed afterwards. The
// stand-in goes in under a name of its own: a second module called mapi32
// would be taken for the system's. Loaded() is false when the stand-in is
// not built.
class StandInMapi {
public:
    StandInMapi()
    {
        const std::string built = BesideTests("mapi32.dll");
        if (!corvane_test::PathExists(built) || GetModuleHandleA("MAPI32.DLL") != nullptr)
            return;
        const std::string copy = m_folder.File("corvmail.dll");
        if (!CopyFileA(built.c_str(), copy.c_str(), FALSE))
            return;
        HKEY mail = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kClient, 0, nullptr, 0, KEY_WRITE, nullptr, &mail, nullptr) !=
            ERROR_SUCCESS)
            return;
        RegSetValueExA(mail, "DLLPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(copy.c_str()),
                       static_cast<DWORD>(copy.size() + 1));
        RegCloseKey(mail);
        HKEY clients = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kClients, 0, KEY_READ | KEY_WRITE, &clients) == ERROR_SUCCESS) {
            char before[256] = "";
            DWORD size = sizeof before;
            m_hadDefault = RegQueryValueExA(clients, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(before),
                                            &size) == ERROR_SUCCESS;
            m_before = m_hadDefault ? before : "";
            RegSetValueExA(clients, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(kName), sizeof kName);
            RegCloseKey(clients);
        }
        m_ready = true;
        SetEnvironmentVariableA("CORVANE_MAPI_LOG", m_folder.File("mapi.log").c_str());
        SetEnvironmentVariableA("CORVANE_MAPI_CODES", "0");
    }
    ~StandInMapi()
    {
        SetEnvironmentVariableA("CORVANE_MAPI_LOG", nullptr);
        SetEnvironmentVariableA("CORVANE_MAPI_CODES", nullptr);
        if (!m_ready)
            return;
        HKEY clients = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kClients, 0, KEY_WRITE, &clients) == ERROR_SUCCESS) {
            if (m_hadDefault)
                RegSetValueExA(clients, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(m_before.c_str()),
                               static_cast<DWORD>(m_before.size() + 1));
            else
                RegDeleteValueA(clients, nullptr);
            RegCloseKey(clients);
        }
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kClient);
    }
    bool Loaded() const { return m_ready; }
    // Whether the stand-in is in the process (the system's MAPI32 loaded
    // it as the mail program).
    static bool Reached() { return GetModuleHandleA("corvmail.dll") != nullptr; }
    std::string Log() const { return ReadText(m_folder.File("mapi.log")); }

private:
    static constexpr char kClients[] = "Software\\Clients\\Mail";
    static constexpr char kClient[] = "Software\\Clients\\Mail\\Corvane Test Mail";
    static constexpr char kName[] = "Corvane Test Mail";
    corvane_test::TempFolder m_folder;
    bool m_ready = false;
    bool m_hadDefault = false;
    std::string m_before;
};

}  // namespace cbct_mail_sender_test
}  // namespace

TEST(CBCT_MailSender, AttachmentsOnAnEmptyNote)
{
    using namespace cbct_mail_sender_test;
    StandInMapi mapi;
    if (!mapi.Loaded())
        GTEST_SKIP() << "the stand-in mapi32.dll is not built";
    CBCT_MailSender sender;
    ASSERT_EQ(sender.GetLastStatus(), 0);
    ASSERT_TRUE(StandInMapi::Reached()) << "the system's MAPI32 did not load the mail program's library";
    corvane_test::TempFolder files;
    EXPECT_EQ(sender.AddAttachment(files.File("one.jpg").c_str(), nullptr), 1);
    EXPECT_EQ(sender.AddAttachment(files.File("two.jpg").c_str(), "Two"), 1);
    EXPECT_EQ(sender.GetAttachmentCount(), 2);
    EXPECT_EQ(sender.Send(nullptr, 0), 0u);
    EXPECT_STREQ(sender.GetNoteText(), "  ");
    EXPECT_EQ(sender.GetAttachmentPosition(0), 0u);
    EXPECT_EQ(sender.GetAttachmentPosition(1), 1u);
    const std::string log = mapi.Log();
    EXPECT_NE(log.find("flags 8 "), std::string::npos) << log;  // MAPI_DIALOG
    EXPECT_NE(log.find("files 2"), std::string::npos) << log;
    EXPECT_NE(log.find("0||" + files.File("one.jpg")), std::string::npos) << log;
    EXPECT_NE(log.find("1|Two|" + files.File("two.jpg")), std::string::npos) << log;
}

TEST(CBCT_MailSender, EachSenderHoldsTheLibrary)
{
    using namespace cbct_mail_sender_test;
    StandInMapi mapi;
    if (!mapi.Loaded())
        GTEST_SKIP() << "the stand-in mapi32.dll is not built";
    CBCT_MailSender* first = new CBCT_MailSender;
    CBCT_MailSender second;
    ASSERT_TRUE(StandInMapi::Reached());
    delete first;  // must not unload MAPISendMail from under the second
    ASSERT_NE(GetModuleHandleA("MAPI32.DLL"), nullptr);
    ASSERT_TRUE(StandInMapi::Reached());
    corvane_test::TempFolder files;
    EXPECT_EQ(second.AddAttachment(files.File("x.jpg").c_str(), nullptr), 1);
    EXPECT_EQ(second.Send(nullptr, 0), 0u);
    EXPECT_NE(mapi.Log().find("x.jpg"), std::string::npos) << mapi.Log();
}

TEST(CBCT_MailSender, AvailabilityIsAskedOnce)
{
    const BOOL first = CBCT_MailSender::IsMailAvailable();
    WriteProfileStringA("MAIL", "MAPI", first ? "0" : "1");
    EXPECT_EQ(CBCT_MailSender::IsMailAvailable(), first);
    WriteProfileStringA("MAIL", "MAPI", first ? "1" : "0");
    EXPECT_EQ(CBCT_MailSender::IsMailAvailable(), first);
    WriteProfileStringA("MAIL", "MAPI", nullptr);
}

TEST(CBCT_ApplicationDoc, MadeFromItsRuntimeClass)
{
    CObject* object = RUNTIME_CLASS(CBCT_ApplicationDoc)->CreateObject();
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(CDocument)));
    CBCT_ApplicationDoc* doc = dynamic_cast<CBCT_ApplicationDoc*>(object);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->OnNewDocument());
    EXPECT_TRUE(doc->m_Tracker.m_rect.IsRectEmpty());
    EXPECT_EQ(CRuntimeClass::FromName("CBCT_ApplicationDoc"), RUNTIME_CLASS(CBCT_ApplicationDoc));
    // The document's map adds no command of its own.
    EXPECT_FALSE(doc->OnCmdMsg(ID_VIEW_REFRESH, 0, nullptr, nullptr));
    delete object;
}
