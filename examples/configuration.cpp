// Sessions from an XML configuration file: write one, load it, log through a named session.
#include <vantrel/Vantrel.h>

#include <cstdio>

int main(int argc, char** argv) {
    using namespace vantrel;
    // The first argument names the file; without one, a relative name is used.
    const UnicodeString file = argc > 1 ? argv[1] : "vantrel-example.xml";
    KXRLogManager->AddSession("Database|kxr_general_session|kxr_wmcopydata_log|WindowClass="
                              "TKXRLogHelperWindow;WindowName=KXRLogHelper");
    if (!KXRLogManager->SaveConfig(file)) {
        std::fprintf(stderr, "cannot write %s\n", file.ToUtf8().c_str());
        return 1;
    }
    // Loading replaces the sessions with those just saved, so Database comes back from the file.
    if (!KXRLogManager->LoadConfig(file)) {
        std::fprintf(stderr, "cannot load %s\n", file.ToUtf8().c_str());
        return 1;
    }
    // GetSession returns null for an unknown name, hence the check before sending.
    auto* session = static_cast<TKXRLogSession*>(KXRLogManager->GetSession("Database"));
    if (session != nullptr) session->SendString("Query", "SELECT 1");
}
