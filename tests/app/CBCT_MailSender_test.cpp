// Mail through the tests' stand-in MAPI32.DLL (loaded by its full path, so
// that the sender's load by name finds it), the availability cache, senders
// that each hold the library, and the document made from its run-time
// class.
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "AppTestApp.h"
#include "CBCT_ApplicationDoc.h"
#include "CBCT_MailSender.h"
#include "TestSupport.h"

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stand-in library, held for the test; null when it is not built or
// the system's own would answer instead.
class StandInMapi {
public:
    StandInMapi()
    {
        const std::string path = BesideTests("mapi32.dll");
        if (!corvane_test::PathExists(path))
            return;
        m_module = LoadLibraryA(path.c_str());
        SetEnvironmentVariableA("CORVANE_MAPI_LOG", m_log.File("mapi.log").c_str());
        SetEnvironmentVariableA("CORVANE_MAPI_CODES", "0");
    }
    ~StandInMapi()
    {
        SetEnvironmentVariableA("CORVANE_MAPI_LOG", nullptr);
        SetEnvironmentVariableA("CORVANE_MAPI_CODES", nullptr);
        Release();
    }
    // Lets the senders hold the only references.
    void Release()
    {
        if (m_module != nullptr)
            FreeLibrary(m_module);
        m_module = nullptr;
    }
    bool Loaded() const { return m_module != nullptr; }
    HMODULE Module() const { return m_module; }
    std::string Log() const { return ReadText(m_log.File("mapi.log")); }

private:
    HMODULE m_module = nullptr;
    corvane_test::TempFolder m_log;
};

}  // namespace

TEST(CBCT_MailSender, AttachmentsOnAnEmptyNote)
{
    StandInMapi mapi;
    if (!mapi.Loaded())
        GTEST_SKIP() << "the stand-in mapi32.dll is not built";
    CBCT_MailSender sender;
    ASSERT_EQ(sender.GetLastStatus(), 0);
    if (GetModuleHandleA("MAPI32.DLL") != mapi.Module())
        GTEST_SKIP() << "the system's mail library answers the load by name";
    corvane_test::TempFolder files;
    EXPECT_EQ(sender.AddAttachment(files.File("one.jpg").c_str(), nullptr), 1);
    EXPECT_EQ(sender.AddAttachment(files.File("two.jpg").c_str(), "Two"), 1);
    EXPECT_EQ(sender.GetAttachmentCount(), 2);
    EXPECT_EQ(sender.Send(nullptr, 0), 0u);
    EXPECT_STREQ(sender.GetNoteText(), "  ");
    EXPECT_EQ(sender.GetAttachmentPosition(0), 0u);
    EXPECT_EQ(sender.GetAttachmentPosition(1), 1u);
    const std::string log = mapi.Log();
    if (log.empty())
        GTEST_SKIP() << "the load by name reached the system's mail library";
    EXPECT_NE(log.find("flags 8 "), std::string::npos) << log;  // MAPI_DIALOG
    EXPECT_NE(log.find("0||" + files.File("one.jpg")), std::string::npos) << log;
    EXPECT_NE(log.find("1|Two|" + files.File("two.jpg")), std::string::npos) << log;
}

TEST(CBCT_MailSender, EachSenderHoldsTheLibrary)
{
    StandInMapi mapi;
    if (!mapi.Loaded())
        GTEST_SKIP() << "the stand-in mapi32.dll is not built";
    CBCT_MailSender* first = new CBCT_MailSender;
    CBCT_MailSender second;
    if (GetModuleHandleA("MAPI32.DLL") != mapi.Module()) {
        delete first;
        GTEST_SKIP() << "the system's mail library answers the load by name";
    }
    mapi.Release();
    delete first;  // must not unload MAPISendMail from under the second
    ASSERT_NE(GetModuleHandleA("MAPI32.DLL"), nullptr);
    corvane_test::TempFolder files;
    EXPECT_EQ(second.AddAttachment(files.File("x.jpg").c_str(), nullptr), 1);
    EXPECT_EQ(second.Send(nullptr, 0), 0u);
    if (mapi.Log().empty())
        GTEST_SKIP() << "the load by name reached the system's mail library";
    EXPECT_NE(mapi.Log().find("x.jpg"), std::string::npos);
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
    EXPECT_FALSE(doc->OnCmdMsg(32907, 0, nullptr, nullptr));
    delete object;
}
