// The editor's interface tests run inside a wxWidgets application on an X display (xvfb-run in CTest), with
// the editor's backend installed. A failed wx assertion fails the test that made it instead of opening a
// message box. The server's keys do not repeat while the tests type.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>

#include "XServer.h"
#include "editor/EditorInterface.h"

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
