#include "platform/mfc/wx/WinApp.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <utility>
#include <vector>

#include <wx/app.h>
#include <wx/aui/tabmdi.h>
#include <wx/fileconf.h>
#include <wx/filehistory.h>
#include <wx/filename.h>
#include <wx/gdicmn.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/prntbase.h>
#include <wx/timer.h>

#include "platform/core/CodePage.h"
#include "platform/mfc/wx/Frame.h"
#include "platform/mfc/wx/ScrollView.h"
#include "platform/mfc/wx/WxBackend.h"
#include "platform/mfc/wx/WxText.h"

namespace
{

CWinApp* theApp = nullptr;

// The recent-file list in its menus at the place of the greyed "Recent File" item, as MFC shows it, rather
// than appended at the menu's end.
class RecentFileList final : public wxFileHistory
{
public:
    explicit RecentFileList(unsigned maxFiles) : wxFileHistory(maxFiles, wxID_FILE1) {}

    void UseMenu(wxMenu* menu) override
    {
        if (wxMenuItem* item = menu->FindItem(wxID_FILE1); item != nullptr && GetCount() == 0)
        {
            placeholder = item->GetItemLabel();
        }
        menus.push_back(menu);
        Refresh(menu);
    }
    void RemoveMenu(wxMenu* menu) override { std::erase(menus, menu); }
    void AddFileToHistory(const wxString& file) override
    {
        wxFileHistory::AddFileToHistory(file);
        AddFilesToMenu();
    }
    void RemoveFileFromHistory(size_t i) override
    {
        wxFileHistory::RemoveFileFromHistory(i);
        AddFilesToMenu();
    }
    void AddFilesToMenu() override
    {
        for (wxMenu* menu : menus)
        {
            Refresh(menu);
        }
    }
    void AddFilesToMenu(wxMenu* menu) override { Refresh(menu); }

private:
    void Refresh(wxMenu* menu)
    {
        int position = -1;
        for (int id = wxID_FILE1; id < wxID_FILE1 + kMaxRecentFiles; ++id)
        {
            std::size_t at = 0;
            if (wxMenuItem* item = menu->FindChildItem(id, &at))
            {
                position = position < 0 ? static_cast<int>(at) : std::min(position, static_cast<int>(at));
                menu->Destroy(item);
            }
        }
        if (position < 0)
        {
            return;
        }
        if (GetCount() == 0)
        {
            menu->Insert(static_cast<std::size_t>(position), wxID_FILE1, placeholder);
            return;
        }
        for (std::size_t i = 0; i < GetCount(); ++i)
        {
            menu->Insert(static_cast<std::size_t>(position) + i, wxID_FILE1 + static_cast<int>(i),
                         wxString::Format("&%d %s", static_cast<int>(i + 1), GetHistoryFile(i)));
        }
    }

    std::vector<wxMenu*> menus;
    wxString placeholder = "Recent File";
};

// The preview of the printed page within the screen's work area, its buttons in view: the toolkit sizes it
// for the whole page, and without a window manager nothing keeps it on the screen. The main frame's tool
// windows go over the frame again once it closes.
class PreviewFrame final : public wxPreviewFrame
{
public:
    PreviewFrame(wxPrintPreviewBase* preview, wxWindow* parent, const wxString& title)
        : wxPreviewFrame(preview, parent, title)
    {
        Bind(wxEVT_CLOSE_WINDOW,
             [](wxCloseEvent& event)
             {
                 event.Skip();
                 wxTheApp->CallAfter(&KeepToolWindowsOnTop);
             });
    }

    void Initialize() override
    {
        wxPreviewFrame::Initialize();
        const wxRect work = wxGetClientDisplayRect();
        const wxSize size = GetSize();
        SetSize(std::min(size.x, work.width), std::min(size.y, work.height));
        Centre(wxBOTH);
    }
};

class RecentDocManager final : public wxDocManager
{
public:
    explicit RecentDocManager(unsigned maxFiles) : wxDocManager(0, false), recentFiles(maxFiles)
    {
        Initialize();
        // Save writes whenever there is a document, modified or not, as MFC's does; the greyed "Recent File"
        // item stands for an empty list.
        Bind(
            wxEVT_UPDATE_UI,
            [this](wxUpdateUIEvent& event) { event.Enable(GetCurrentDocument() != nullptr); }, wxID_SAVE);
        Bind(
            wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(GetHistoryFilesCount() > 0); },
            wxID_FILE1);
    }

    wxFileHistory* OnCreateFileHistory() override { return new RecentFileList(recentFiles); }

    wxPreviewFrame* CreatePreviewFrame(wxPrintPreviewBase* preview, wxWindow* parent, const wxString& title) override
    {
        return new PreviewFrame(preview, parent, title);
    }

    // A listed file that has gone is refused by the document as any other file it cannot open, with its box
    // and its log line, rather than by the toolkit's own message; the list then lets it go, as MFC's does.
    void OnMRUFileNotExist(unsigned n, const wxString& file) override
    {
        if (CreateDocument(file, 0) == nullptr && n < GetHistoryFilesCount() && GetHistoryFile(n) == file)
        {
            RemoveFileFromHistory(n);
        }
    }

    // The template's new-file name and a number: "Mission1", "Mission2", ...
    wxString MakeNewDocumentName() override
    {
        std::u16string base = u"Untitled";
        if (!m_templates.empty())
        {
            if (auto* first =
                    dynamic_cast<CMultiDocTemplate*>(static_cast<wxDocTemplate*>(m_templates.front())))
            {
                base = first->NewFileName();
            }
        }
        return WxText(base) + wxString::Format("%d", m_defaultDocumentNameCounter++);
    }

    // A child frame is titled with its document alone.
    wxString MakeFrameTitle(wxDocument* document) override
    {
        return document != nullptr ? document->GetUserReadableName() : wxTheApp->GetAppDisplayName();
    }

private:
    unsigned recentFiles;
};

class WxApplication final : public wxApp
{
public:
    explicit WxApplication(CWinApp& application) : app(application)
    {
        Bind(wxEVT_IDLE,
             [this](wxIdleEvent& event)
             {
                 if (app.IdleStep())
                 {
                     event.RequestMore();
                 }
                 event.Skip();
             });
    }

    bool OnInit() override
    {
        if (!wxApp::OnInit())
        {
            return false;
        }
        // GTK takes the user's locale: numbers in texts and files keep the C library's form.
        std::setlocale(LC_NUMERIC, "C");
        SetAppName(WxText(app.m_pszAppName));
        if (!app.InitInstance())
        {
            app.ExitInstance();
            return false;
        }
        return true;
    }

    int OnRun() override
    {
        wxApp::OnRun();
        return app.ExitInstance();
    }

private:
    CWinApp& app;
};

std::string ConfigFolder()
{
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
    {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : ".") + "/.config";
}

} // namespace

void ParseCommandLineText(const std::u16string& commandLine, CCommandLineInfo& info)
{
    info = CCommandLineInfo();
    std::vector<std::u16string> words;
    std::u16string word;
    bool inWord = false;
    bool quoted = false;
    for (const char16_t c : commandLine)
    {
        if (c == u'"')
        {
            quoted = !quoted;
            inWord = true;
        }
        else if ((c == u' ' || c == u'\t') && !quoted)
        {
            if (inWord)
            {
                words.push_back(word);
            }
            word.clear();
            inWord = false;
        }
        else
        {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
    {
        words.push_back(word);
    }
    for (const std::u16string& each : words)
    {
        if (!each.empty() && (each[0] == u'-' || each[0] == u'/'))
        {
            continue;
        }
        if (info.shellCommand == CCommandLineInfo::FileNew)
        {
            info.shellCommand = CCommandLineInfo::FileOpen;
            info.fileName = each;
        }
    }
}

CMultiDocTemplate::CMultiDocTemplate(wxDocManager* manager, int id, DocumentMaker document, FrameMaker frame,
                                     ViewMaker view)
    : wxDocTemplate(manager, wxString(), wxString(), wxString(), wxString(), wxString(), wxString()),
      resourceId(id), makeDocument(std::move(document)), makeFrame(std::move(frame)),
      makeView(std::move(view))
{
    // Window title, document name, new-file name, filter name, extension, file-type identifier and name.
    std::vector<std::u16string> fields;
    const std::u16string text = LoadString(id);
    std::size_t start = 0;
    while (start <= text.size())
    {
        const std::size_t feed = text.find(u'\n', start);
        fields.push_back(
            text.substr(start, feed == std::u16string::npos ? std::u16string::npos : feed - start));
        if (feed == std::u16string::npos)
        {
            break;
        }
        start = feed + 1;
    }
    fields.resize(7);
    newFileName = fields[2].empty() ? u"Untitled" : fields[2];
    const std::u16string extension =
        !fields[4].empty() && fields[4][0] == u'.' ? fields[4].substr(1) : fields[4];
    m_docTypeName = WxText(fields[1]);
    m_viewTypeName = WxText(fields[1]);
    m_defaultExt = WxText(extension);
    m_fileFilter = WxText(u"*." + extension);
    // wxWidgets adds the filter to the description itself.
    m_description = WxText(fields[6].empty() ? fields[3] : fields[6]);
}

CMultiDocTemplate::ChildFrame* CMultiDocTemplate::CreateFrame(wxDocument* document, wxView* view)
{
    CWinApp* app = AfxGetApp();
    auto* parent = app != nullptr ? dynamic_cast<wxAuiMDIParentFrame*>(app->m_pMainWnd) : nullptr;
    if (parent == nullptr || !makeFrame)
    {
        return nullptr;
    }
    return makeFrame(document, view, parent, resourceId);
}

wxDocument* CMultiDocTemplate::DoCreateDocument()
{
    return makeDocument ? new kxWxDocument(makeDocument()) : nullptr;
}

wxView* CMultiDocTemplate::DoCreateView()
{
    return makeView ? makeView() : nullptr;
}

kxWxDocument::kxWxDocument(std::unique_ptr<CDocument> held) : document(std::move(held)) {}

bool kxWxDocument::OnCreate(const wxString& path, long flags)
{
    // As MFC shows a child frame only once its document is read: a refused file's message stands alone.
    if ((flags & wxDOC_NEW) == 0 && !path.empty())
    {
        if (document == nullptr || !document->OnOpenDocument(TextOf(path)))
        {
            return false;
        }
        readOnCreate = true;
    }
    return wxDocument::OnCreate(path, flags);
}

bool kxWxDocument::OnNewDocument()
{
    if (document == nullptr || !wxDocument::OnNewDocument() || !document->OnNewDocument())
    {
        return false;
    }
    document->SetTitle(TextOf(GetTitle()));
    InitialUpdate();
    return true;
}

bool kxWxDocument::OnOpenDocument(const wxString& file)
{
    const std::u16string path = TextOf(file);
    const bool read = std::exchange(readOnCreate, false);
    if (document == nullptr || (!read && !document->OnOpenDocument(path)))
    {
        return false;
    }
    document->SetPathName(path);
    SetFilename(file, true);
    SetTitle(WxText(document->GetTitle()));
    Modify(false);
    SetDocumentSaved(true);
    UpdateAllViews();
    InitialUpdate();
    return true;
}

bool kxWxDocument::OnSaveDocument(const wxString& file)
{
    const std::u16string path = TextOf(file);
    if (document == nullptr || !document->OnSaveDocument(path))
    {
        return false;
    }
    document->SetPathName(path);
    Modify(false);
    SetFilename(file, true);
    SetDocumentSaved(true);
    return true;
}

bool kxWxDocument::Save()
{
    if (GetFilename().empty() || !GetDocumentSaved())
    {
        return SaveAs();
    }
    return OnSaveDocument(GetFilename());
}

bool kxWxDocument::OnSaveModified()
{
    // Don't Save answered in a quit that goes ahead: the close that follows asks no more. Closing the document
    // forgets its changes itself (OnCloseDocument).
    return discardAnswered || AskToSave(true);
}

bool kxWxDocument::AskToSave(bool closing)
{
    if (!IsModified())
    {
        return true;
    }
    wxMessageDialog question(GetDocumentWindow(),
                             wxString::Format("Save changes to %s?", GetUserReadableName()),
                             wxTheApp->GetAppDisplayName(), wxYES_NO | wxCANCEL | wxICON_QUESTION);
    question.SetYesNoLabels(wxID_SAVE, "Do&n't Save");
    switch (question.ShowModal())
    {
    case wxID_YES:
        return Save();
    case wxID_NO:
        // The changes stay until the document closes: a quit cancelled at a later document keeps them.
        discardAnswered = !closing;
        return true;
    default:
        return false;
    }
}

bool kxWxDocument::IsModified() const
{
    return document != nullptr && document->IsModified();
}

void kxWxDocument::Modify(bool modified)
{
    if (document != nullptr)
    {
        document->SetModifiedFlag(modified);
    }
    wxDocument::Modify(modified);
}

void kxWxDocument::InitialUpdate()
{
    for (wxView* view : GetViewsVector())
    {
        if (auto* scrolling = dynamic_cast<CScrollView*>(view))
        {
            scrolling->OnInitialUpdate();
        }
    }
}

CWinApp::CWinApp()
{
    theApp = this;
}

CWinApp::~CWinApp()
{
    if (theApp == this)
    {
        theApp = nullptr;
    }
}

int CWinApp::ExitInstance()
{
    wakeTimer.reset();
    if (docManager != nullptr)
    {
        if (!profilePath.empty())
        {
            // Quietly, as the start reads it (LoadStdProfileSettings).
            const wxLogNull quiet;
            wxFileConfig profile(WxText(m_pszAppName), WxText(registryKey), WxText(profilePath), wxString(),
                                 wxCONFIG_USE_LOCAL_FILE);
            profile.SetPath("/Recent File List");
            docManager->FileHistorySave(profile);
            profile.Flush();
        }
        docManager->Clear(true);
        delete docManager;
        docManager = nullptr;
    }
    return 0;
}

bool CWinApp::OnIdle(long count)
{
    return count < 1;
}

void CWinApp::SetRegistryKey(const std::u16string& key)
{
    registryKey = key;
    profilePath = platform::Utf16FromUtf8(ConfigFolder() + "/" + platform::Utf8FromUtf16(key) + "/" +
                                          platform::Utf8FromUtf16(m_pszAppName) + ".conf");
}

void CWinApp::LoadStdProfileSettings(unsigned maxRecentFiles)
{
    recentFiles = maxRecentFiles;
    wxDocManager* manager = DocManager();
    if (profilePath.empty())
    {
        return;
    }
    // The recent-file list is a convenience, as MFC's registry is: a profile that cannot be made, read or
    // written costs the list, never an error box in front of the frame (another start may have made the folder
    // a moment before this one's own try).
    const wxLogNull quiet;
    wxFileName::Mkdir(wxFileName(WxText(profilePath)).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    wxFileConfig profile(WxText(m_pszAppName), WxText(registryKey), WxText(profilePath), wxString(),
                         wxCONFIG_USE_LOCAL_FILE);
    profile.SetPath("/Recent File List");
    manager->FileHistoryLoad(profile);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) const
{
    ParseCommandLineText(m_lpCmdLine != nullptr ? m_lpCmdLine : u"", info);
}

bool CWinApp::ProcessShellCommand(const CCommandLineInfo& info)
{
    if (info.shellCommand == CCommandLineInfo::FileOpen)
    {
        return OpenDocumentFile(info.fileName) != nullptr;
    }
    return DocManager()->CreateNewDocument() != nullptr;
}

wxDocument* CWinApp::OpenDocumentFile(const std::u16string& path)
{
    // The recent-file list keeps whole paths, so that it opens the same files from another folder.
    wxFileName name(WxText(path));
    name.MakeAbsolute();
    return DocManager()->CreateDocument(name.GetFullPath(), 0);
}

void CWinApp::OnFileNew()
{
    DocManager()->CreateNewDocument();
}

void CWinApp::SetMainWnd(wxFrame* frame)
{
    m_pMainWnd = frame;
    if (frame == nullptr)
    {
        return;
    }
    if (wxTheApp != nullptr)
    {
        wxTheApp->SetTopWindow(frame);
    }
    // Closing the main window ends the run, whatever other windows (the tool windows) remain.
    frame->Bind(wxEVT_DESTROY,
                [this, frame](wxWindowDestroyEvent& event)
                {
                    if (event.GetEventObject() == frame && m_pMainWnd == frame)
                    {
                        m_pMainWnd = nullptr;
                        if (wxTheApp != nullptr)
                        {
                            wxTheApp->ExitMainLoop();
                        }
                    }
                    event.Skip();
                });
}

void CWinApp::WakeIdle(int afterMilliseconds)
{
    if (afterMilliseconds <= 0)
    {
        wakeNow = true;
        return;
    }
    if (wakeTimer == nullptr)
    {
        wakeTimer = std::make_unique<wxTimer>();
        wakeTimer->Bind(wxEVT_TIMER, [](wxTimerEvent&) { wxWakeUpIdle(); });
    }
    if (!wakeTimer->IsRunning())
    {
        wakeTimer->StartOnce(afterMilliseconds);
    }
}

wxDocManager* CWinApp::DocManager()
{
    if (docManager == nullptr)
    {
        docManager = new RecentDocManager(recentFiles);
    }
    return docManager;
}

bool CWinApp::SaveAllModified()
{
    const wxDocVector documents = DocManager()->GetDocumentsVector();
    for (wxDocument* document : documents)
    {
        auto* held = dynamic_cast<kxWxDocument*>(document);
        if (!(held != nullptr ? held->AskToSave(false) : document->OnSaveModified()))
        {
            // Nothing closes: every document is asked again next time.
            for (wxDocument* asked : documents)
            {
                if (auto* answered = dynamic_cast<kxWxDocument*>(asked))
                {
                    answered->ForgetAnswer();
                }
            }
            return false;
        }
    }
    return true;
}

bool CWinApp::IdleStep()
{
    wakeNow = false;
    const bool more = OnIdle(idleCount);
    idleCount = more ? idleCount + 1 : 0;
    return more || wakeNow;
}

CWinApp* AfxGetApp()
{
    return theApp;
}

int AfxWinMain(void*, void*, const char16_t* commandLine, int showCommand)
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
    {
        return -1;
    }
    app->m_lpCmdLine = commandLine != nullptr ? commandLine : u"";
    app->m_nCmdShow = showCommand;
    auto* application = new WxApplication(*app);
    wxApp::SetInstance(application);
    // The command line is the application object's; wxWidgets and GTK are given none of it.
    int argc = 1;
    char name[] = "velvet-run";
    char* argv[] = {name, nullptr};
    const int result = wxEntry(argc, argv);
    return result;
}
