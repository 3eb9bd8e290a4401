// The editor's interface tests run inside a wxWidgets application on an X display (xvfb-run in CTest), with
// the editor's backend installed. A failed wx assertion fails the test that made it instead of opening a
// message box; a test's first failure says what the X server shows and where the program waits. The server's
// keys do not repeat while the tests type. With "--window-manager=PROGRAM" the tests run under that window
// manager, started here and waited for until it has taken the display.
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <memory>

#include <wx/app.h>
#include <wx/init.h>

#include "XServer.h"
#include "editor/EditorInterface.h"
#include "support/SayWhy.h"

namespace
{

void FailOnAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                  const wxString& message)
{
    ADD_FAILURE() << "wx assertion at " << file.utf8_string() << ":" << line << " in " << function.utf8_string()
                  << ": " << condition.utf8_string() << " " << message.utf8_string();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    SayWhyAtEachTestsFirstFailure();
    std::unique_ptr<WindowManager> windowManager;
    constexpr const char* kWindowManagerFlag = "--window-manager=";
    if (argc > 1 && std::strncmp(argv[1], kWindowManagerFlag, std::strlen(kWindowManagerFlag)) == 0)
    {
        windowManager = std::make_unique<WindowManager>(argv[1] + std::strlen(kWindowManagerFlag));
        if (!windowManager->failure.empty())
        {
            std::cerr << "editor_tests: " << windowManager->failure << "\n";
            return 1;
        }
        std::cerr << "editor_tests: the window manager took the display\n";
        --argc;
        std::memmove(argv + 1, argv + 2, sizeof(char*) * static_cast<std::size_t>(argc));
    }
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
    {
        return 1;
    }
    wxSetAssertHandler(&FailOnAssert);
    InstallEditorInterface();
    const KeysDoNotRepeat oneKeyOnePress;
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
