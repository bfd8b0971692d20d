// The file transport's parameters: read from a connect string, written back, kept through the
// XML configuration; and what it does with the bytes of a session's messages.
#include <gtest/gtest.h>

#include <filesystem>

#include <vantrel/log/KXRLog.h>
#include <vantrel/log/transports/KXRLogFanOutTransport.h>
#include <vantrel/log/transports/KXRLogFileTransport.h>
#include <vantrel/log/transports/KXRLogStderrTransport.h>
#include <vantrel/log/transports/KXRLogWMCopyTransport.h>
#include "platform/system/FrameFile.h"
#include "support/TempDir.h"

using namespace vantrel;

namespace {

// Registers the general session and two transport classes before each test; the window transport
// is also needed for the fan-out destinations.
class FileTransportParameters : public testing::Test {
protected:
    void SetUp() override {
        Manager.RegisterSessionClass(SessionClassOf<TKXRLogSession>());
        Manager.RegisterTransportClass(TransportClassOf<TKXRFileTransport>());
        Manager.RegisterTransportClass(TransportClassOf<TKXRWMCopyDataTransport>());
    }
    TKXRLogManager Manager;
};

} // namespace

// Keys are read regardless of case, and Sync words are written back in one fixed form. Size
// suffixes multiply by powers of 1024: 1K is 1024, 3M is 3145728 and 2G is 2147483648. Keys that
// are absent read back as MaxSize=67108864, MaxFiles=5 and Sync=Error, always in the same order,
// joined by CRLF.
TEST_F(FileTransportParameters, ConnectStringsGiveTheseParameters) {
    struct Case {
        const char* Parameters;
        const char* Read;
    };
    const Case cases[] = {
        {"Path=/var/tmp/{app}.frames",
         "Path=/var/tmp/{app}.frames\r\nMaxSize=67108864\r\nMaxFiles=5\r\nSync=Error"},
        {"path=a.frames;maxsize=1K;maxfiles=0;sync=never",
         "Path=a.frames\r\nMaxSize=1024\r\nMaxFiles=0\r\nSync=Never"},
        {"Path=b;MaxSize=3M;MaxFiles=12;Sync=Always",
         "Path=b\r\nMaxSize=3145728\r\nMaxFiles=12\r\nSync=Always"},
        {"Path=c;MaxSize=2G;Sync=ERROR", "Path=c\r\nMaxSize=2147483648\r\nMaxFiles=5\r\nSync=Error"},
    };
    for (const auto& c : cases) {
        TKXRLogCustomSession* s =
            Manager.AddSession(UnicodeString("S|kxr_general_session|kxr_file_log|") + c.Parameters);
        EXPECT_EQ(s->Transport()->GetParameters().ToUtf8(), c.Read) << c.Parameters;
        EXPECT_EQ(s->Transport()->GetName().ToUtf8(), "kxr_file_log");
        // Deleting "S" lets the next case reuse the session name.
        Manager.DeleteSession("S");
    }
}

// The refused sets are: no Path, zero size, a non-numeric size, an unknown suffix, a negative
// count, a count with a suffix, a count above 1000 and an unknown Sync word.
TEST_F(FileTransportParameters, RefusesWhatItCannotUse) {
    for (const char* parameters :
         {"Sync=Never", "MaxSize=1M", "Path=a;MaxSize=0", "Path=a;MaxSize=lots", "Path=a;MaxSize=5T",
          "Path=a;MaxFiles=-1", "Path=a;MaxFiles=2K", "Path=a;MaxFiles=1001",
          "Path=a;Sync=sometimes"}) {
        try {
            Manager.AddSession(UnicodeString("S|kxr_general_session|kxr_file_log|") + parameters);
            ADD_FAILURE() << parameters << " was taken";
        } catch (const EKXRLogException& e) {
            // rfind with position 0 matches only at the start, so this is a starts-with check.
            EXPECT_EQ(std::string(e.what()).rfind("Parameters ", 0), 0u) << e.what();
        }
    }
    // No refused connect string leaves a session behind.
    EXPECT_EQ(Manager.Sessions().Count(), 0);
}

TEST_F(FileTransportParameters, TheConfigurationKeepsThem) {
    test::TempDir dir;
    const std::string file = dir.Path() + "/config.xml";
    Manager.AddSession("Files|kxr_general_session|kxr_file_log|Path=/var/tmp/{app}-{pid}.frames;"
                       "MaxSize=8M;MaxFiles=2;Sync=Always");
    // The parameters are read before saving, so the comparison after LoadConfig checks the full
    // round trip through the XML file.
    const UnicodeString saved = Manager.Sessions().Items(0)->Transport()->GetParameters();
    ASSERT_TRUE(Manager.SaveConfig(UnicodeString(file)));
    ASSERT_TRUE(Manager.LoadConfig(UnicodeString(file)));
    ASSERT_NE(Manager.GetSession("Files"), nullptr);
    EXPECT_EQ(Manager.GetSession("Files")->Transport()->GetParameters(), saved);
}

// The file holds each message's stream form, as the window transport sends it, in order.
TEST(FileTransportFrames, HoldTheStreamFormOfEachMessageInOrder) {
    test::TempDir dir;
    // The {pid} part of the path is checked below by looking for "-<pid>.frames" in the one file
    // written.
    const std::string path = dir.Path() + "/{app}-{pid}.frames";
    TKXRLogManager manager;
    manager.RegisterSessionClass(SessionClassOf<TKXRLogSession>());
    manager.RegisterTransportClass(TransportClassOf<TKXRFileTransport>());
    auto* session = static_cast<TKXRLogSession*>(
        manager.AddSession(UnicodeString("S|kxr_general_session|kxr_file_log|Path=" + path)));
    for (int i = 0; i < 50; ++i) session->SendInteger("I", i);
    // Flush must succeed within 5000 ms, so all 50 messages are on disk before the directory is
    // read.
    ASSERT_TRUE(session->Flush(5000));
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].filename().string().find("-" + std::to_string(::getpid()) + ".frames"),
              std::string::npos)
        << files[0];
    // Each frame is loaded as a message and saved again. Equal bytes show that the frame is the
    // message's stream form, unchanged.
    TFrameFileReader reader(files[0].string());
    std::vector<std::uint8_t> frame;
    int i = 0;
    for (; reader.Next(frame); ++i) {
        TKXRLogMessage m;
        TMemoryStream in;
        in.Write(frame.data(), static_cast<std::int64_t>(frame.size()));
        // Write leaves the position at the end, so the stream is rewound before loading.
        in.Seek(0, TSeekOrigin::soBeginning);
        m.LoadFromStream(in);
        EXPECT_EQ(m.Title().ToUtf8(), "I=" + std::to_string(i));
        TMemoryStream again;
        m.SaveToStream(again);
        EXPECT_EQ(again.Bytes(), frame);
    }
    // Exactly 50 frames and no reader error mean no message was lost or truncated.
    EXPECT_EQ(i, 50);
    EXPECT_EQ(reader.Error(), "");
    // The transport's own counts must agree: all 50 delivered, none dropped and no error.
    const TKXRTransportCounts counts = session->Transport()->Counts();
    EXPECT_EQ(counts.Delivered, 50u);
    EXPECT_EQ(counts.Dropped, 0u);
    EXPECT_EQ(counts.LastError, UnicodeString());
}

// Several destinations: their parameters, read back and kept through the configuration.
TEST_F(FileTransportParameters, FanOutDestinationsReadBackAndAreKept) {
    Manager.RegisterTransportClass(TransportClassOf<TKXRFanOutTransport>());
    TKXRLogCustomSession* s = Manager.AddSession(
        "Both|kxr_general_session|kxr_fanout_log|Destination1=kxr_wmcopydata_log;"
        "Destination1.WindowName=Viewer;destination2=kxr_file_log;Destination2.Path=/var/tmp/a;"
        "Destination2.Sync=Never");
    // Destinations are numbered from 1, and the lowercase "destination2" key is accepted. Each
    // destination's parameters read back with its prefix, including defaults it was not given,
    // such as an empty WindowClass and the file's MaxSize.
    const UnicodeString read = s->Transport()->GetParameters();
    EXPECT_EQ(read.ToUtf8(),
              "Destination1=kxr_wmcopydata_log\r\nDestination1.WindowClass=\r\n"
              "Destination1.WindowName=Viewer\r\nDestination2=kxr_file_log\r\n"
              "Destination2.Path=/var/tmp/a\r\nDestination2.MaxSize=67108864\r\n"
              "Destination2.MaxFiles=5\r\nDestination2.Sync=Never");
    test::TempDir dir;
    const std::string file = dir.Path() + "/config.xml";
    ASSERT_TRUE(Manager.SaveConfig(UnicodeString(file)));
    ASSERT_TRUE(Manager.LoadConfig(UnicodeString(file)));
    ASSERT_NE(Manager.GetSession("Both"), nullptr);
    EXPECT_EQ(Manager.GetSession("Both")->Transport()->GetParameters(), read);

    // Refused in order: a key without a destination prefix, a parameter for a destination that is
    // not named, a numbering that skips 1, an unknown class, a malformed number and a missing
    // number.
    for (const char* parameters :
         {"WindowName=x", "Destination1.Path=a", "Destination2=kxr_file_log;Destination2.Path=a",
          "Destination1=no_such_log", "Destination1x=kxr_file_log", "Destination=kxr_file_log"}) {
        EXPECT_THROW(Manager.AddSession(UnicodeString("F|kxr_general_session|kxr_fanout_log|") +
                                        parameters),
                     EKXRLogException)
            << parameters;
    }
    // A destination's own refusal passes.
    try {
        // The file destination has no Path. The exact text of the refusal is compared, to show
        // that the destination's own error reaches the caller.
        Manager.AddSession("F|kxr_general_session|kxr_fanout_log|Destination1=kxr_file_log");
        ADD_FAILURE() << "a file destination without a path was taken";
    } catch (const EKXRLogException& e) {
        EXPECT_STREQ(e.what(), "Parameters  are incorrect");
    }
}

// An empty value reads back as Auto, and words are matched regardless of case. Any word other than
// Auto, Never or Always is refused.
TEST_F(FileTransportParameters, StderrColourReadsBackAndRefusesOtherWords) {
    Manager.RegisterTransportClass(TransportClassOf<TKXRStderrTransport>());
    struct Case {
        const char* Given;
        const char* Read; // null: refused
    };
    const Case cases[] = {{"Colour=", "Colour=Auto"},          {"colour=never", "Colour=Never"},
                          {"Colour=ALWAYS", "Colour=Always"},   {"Colour=auto", "Colour=Auto"},
                          {"Colour=sometimes", nullptr},        {"Colour=yes", nullptr}};
    for (const auto& c : cases) {
        const UnicodeString connect = UnicodeString("E|kxr_general_session|kxr_stderr_log|") + c.Given;
        if (c.Read == nullptr) {
            EXPECT_THROW(Manager.AddSession(connect), EKXRLogException) << c.Given;
            continue;
        }
        EXPECT_EQ(Manager.AddSession(connect)->Transport()->GetParameters().ToUtf8(), c.Read)
            << c.Given;
        Manager.DeleteSession("E");
    }
}
