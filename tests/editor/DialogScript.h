#pragma once
// Plays the user in the editor's modal dialogs: each dialog that opens runs the next step of the script
// once its modal loop runs (the step types into edits, picks entries and clicks buttons), and every message
// box is recorded and answered without being shown: with the next answer given, else with OK. A step that leaves its dialog open fails the
// test and the dialog is cancelled, so a test never hangs on a dialog.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

struct ShownBox
{
    std::string text;
    std::string caption;
    long style;
};

class DialogScript final : public wxModalDialogHook
{
public:
    using Step = std::function<void(wxDialog&)>;

    DialogScript() { Register(); }
    ~DialogScript() override { Unregister(); }

    void Then(Step step) { steps.push_back(std::move(step)); }
    // The button (wxID_YES, wxID_NO, wxID_CANCEL...) the next message box is answered with.
    void Answer(int button) { answers.push_back(button); }

    std::vector<ShownBox> boxes;
    std::vector<std::string> captions;
    // Runs as each message box comes, to look at what stands on the screen meanwhile.
    std::function<void()> whenBoxShown;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
        {
            boxes.push_back({box->GetMessage().utf8_string(), box->GetCaption().utf8_string(),
                             box->GetMessageDialogStyle()});
            if (whenBoxShown)
            {
                whenBoxShown();
            }
            if (answers.empty())
            {
                return wxID_OK;
            }
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        }
        captions.push_back(dialog->GetTitle().utf8_string());
        Step step;
        if (!steps.empty())
        {
            step = std::move(steps.front());
            steps.pop_front();
        }
        dialog->CallAfter([dialog, step] {
            if (step)
            {
                step(*dialog);
            }
            if (dialog->IsModal())
            {
                ADD_FAILURE() << "dialog \"" << dialog->GetTitle().utf8_string() << "\" stayed open";
                dialog->EndModal(wxID_CANCEL);
            }
        });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::deque<Step> steps;
    std::deque<int> answers;
};

// The control of a template identifier (OK and Cancel are wx's own).
template <typename Control>
Control* Find(wxDialog& dialog, int id)
{
    const int wxId = id == 1 ? wxID_OK : id == 2 ? wxID_CANCEL : id;
    auto* control = dynamic_cast<Control*>(dialog.FindWindow(wxId));
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
}

inline void Type(wxDialog& dialog, int id, const char* text)
{
    if (auto* edit = Find<wxTextCtrl>(dialog, id))
    {
        edit->ChangeValue(wxString::FromUTF8(text));
    }
}

inline std::string TextOf(wxDialog& dialog, int id)
{
    auto* edit = Find<wxTextCtrl>(dialog, id);
    return edit != nullptr ? edit->GetValue().utf8_string() : std::string();
}

inline void Click(wxDialog& dialog, int id)
{
    if (auto* button = Find<wxButton>(dialog, id))
    {
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }
}

inline void SetCheck(wxDialog& dialog, int id, bool checked)
{
    if (auto* check = Find<wxCheckBox>(dialog, id))
    {
        check->SetValue(checked);
    }
}

inline std::vector<std::string> Entries(wxDialog& dialog, int id)
{
    std::vector<std::string> entries;
    if (auto* list = Find<wxListBox>(dialog, id))
    {
        for (unsigned i = 0; i < list->GetCount(); ++i)
        {
            entries.push_back(list->GetString(i).utf8_string());
        }
    }
    return entries;
}

inline std::vector<std::string> SelectedEntries(wxDialog& dialog, int id)
{
    std::vector<std::string> entries;
    if (auto* list = Find<wxListBox>(dialog, id))
    {
        for (unsigned i = 0; i < list->GetCount(); ++i)
        {
            if (list->IsSelected(static_cast<int>(i)))
            {
                entries.push_back(list->GetString(i).utf8_string());
            }
        }
    }
    return entries;
}

inline bool Checked(wxDialog& dialog, int id)
{
    auto* check = Find<wxCheckBox>(dialog, id);
    return check != nullptr && check->GetValue();
}

// A combo box's list, its selected entry (-1 none) and the text of its edit field.
inline std::vector<std::string> ComboEntries(wxDialog& dialog, int id)
{
    std::vector<std::string> entries;
    if (auto* combo = Find<wxComboBox>(dialog, id))
    {
        for (unsigned i = 0; i < combo->GetCount(); ++i)
        {
            entries.push_back(combo->GetString(i).utf8_string());
        }
    }
    return entries;
}

inline int ComboSelection(wxDialog& dialog, int id)
{
    auto* combo = Find<wxComboBox>(dialog, id);
    return combo != nullptr ? combo->GetSelection() : -2;
}

inline std::string ComboText(wxDialog& dialog, int id)
{
    auto* combo = Find<wxComboBox>(dialog, id);
    return combo != nullptr ? combo->GetValue().utf8_string() : std::string();
}

inline void Pick(wxDialog& dialog, int id, int index)
{
    if (auto* combo = Find<wxComboBox>(dialog, id))
    {
        combo->SetSelection(index);
    }
}

inline void TypeInCombo(wxDialog& dialog, int id, const char* text)
{
    if (auto* combo = Find<wxComboBox>(dialog, id))
    {
        combo->SetSelection(wxNOT_FOUND);
        combo->ChangeValue(wxString::FromUTF8(text));
    }
}
