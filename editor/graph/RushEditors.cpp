/*
 * Gives four mission nodes their editor side: the colour and empty lines of the node box, the
 * lists that take links and, for two of them, a settings dialog. A dialog works on copies: Read
 * takes the values from a node, DoDataExchange moves them between members and controls by control
 * number, and Write puts them back. The numbers in the templates must therefore match those in
 * DoDataExchange and in the button handlers. The end-game dialog holds each car list twice, as a
 * vector and as a combo box in the same order.
 */
#include "editor/graph/RushEditors.h"

#include "editor/graph/NodeDialogs.h"

namespace
{

using namespace kxdlg;

const kxDialogTemplate& RushCreatePlayerResource()
{
    // Built on the first call and kept until the program ends, so the reference handed to the
    // CDialog base stays valid. Control numbers count within one dialog only: 1033 and 1034 are
    // other check boxes in the next template.
    static const kxDialogTemplate resource{
        296,
        u"Create Rush Player",
        {Edit(1097, u"Name"), Check(1033, u"Allow AI"), Check(1034, u"Allow Carselect"), Edit(1098, u"AI Name"),
         OkCancel()}};
    return resource;
}

const kxDialogTemplate& RushEndGameResource()
{
    // The numbers of the two columns do not run in step: 1103, 1145, 1144 and 1146 serve the
    // earned cars, 1104, 1148, 1149 and 1147 the lost ones.
    static const kxDialogTemplate resource{
        297,
        u"Rush end game",
        {Edit(1100, u"Respect"), Edit(1101, u"Money"), Edit(1102, u"Contacts"), Check(1033, u"Show highscores"),
         Check(1034, u"End game"),
         Row({Column({Edit(1103, u"Earn car"), Button(1145, u"Add selected"),
                      Combo(kxControlKind::SimpleCombo, 1144), Button(1146, u"Delete selected")}),
              Column({Edit(1104, u"Lose car"), Button(1148, u"Add selected"),
                      Combo(kxControlKind::SimpleCombo, 1149), Button(1147, u"Delete selected")})}),
         OkCancel()}};
    return resource;
}

} // namespace

kxEditRushCreatePlayer::kxEditRushCreatePlayer()
{
    lines.SetCount(2);
    Describe();
    linksToAny = true;
}

void kxEditRushCreatePlayer::Describe()
{
    SetBluePair(*this);
}

bool kxEditRushCreatePlayer::EditSettings(CWnd*)
{
    return RunSettingsDialog<CRushCreatePlayerDialog>(*this);
}

kxEditRushEndGame::kxEditRushEndGame()
{
    lines.SetCount(2);
    Describe();
    linksToAny = true;
}

void kxEditRushEndGame::Describe()
{
    SetBluePair(*this);
}

bool kxEditRushEndGame::EditSettings(CWnd*)
{
    return RunSettingsDialog<CRushEndGameDialog>(*this);
}

kxEditRushStart::kxEditRushStart()
{
    lines.SetCount(3);
    Describe();
    BindLinkList(&carSources, kxLinkKind::Target);
}

void kxEditRushStart::Describe()
{
    SetBluePair(*this);
}

bool kxEditRushStart::EditSettings(CWnd*)
{
    return false;
}

kxEditCreateDriverTrigger::kxEditCreateDriverTrigger()
{
    SetTitle(u"Create Driver Trigger");
    lines.SetCount(1);
    Describe();
    BindLinkList(&sources, kxLinkKind::Subject);
}

void kxEditCreateDriverTrigger::Describe()
{
    SetBluePair(*this);
}

CRushCreatePlayerDialog::CRushCreatePlayerDialog() : CDialog(RushCreatePlayerResource())
{
}

void CRushCreatePlayerDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Text(exchange, 1097, name);
    DDX_Check(exchange, 1033, allowAI);
    DDX_Check(exchange, 1034, allowCarSelect);
    DDX_Text(exchange, 1098, aiName);
}

void CRushCreatePlayerDialog::Read(const kxEditRushCreatePlayer& node)
{
    name = node.name;
    allowAI = CheckOf(node.allowAI);
    allowCarSelect = CheckOf(node.allowCarSelect);
    aiName = node.aiName;
}

void CRushCreatePlayerDialog::Write(kxEditRushCreatePlayer& node) const
{
    node.name = name;
    node.allowAI = FlagOf(allowAI);
    node.allowCarSelect = FlagOf(allowCarSelect);
    node.aiName = aiName;
}

CRushEndGameDialog::CRushEndGameDialog() : CDialog(RushEndGameResource())
{
    OnClicked(1145, [this] { AddName(earnCar, earnCars, earnList); });
    OnClicked(1148, [this] { AddName(loseCar, loseCars, loseList); });
    OnClicked(1146, [this] { DeleteSelected(earnCars, earnList); });
    OnClicked(1147, [this] { DeleteSelected(loseCars, loseList); });
}

bool CRushEndGameDialog::OnInitDialog()
{
    // The base call comes first because its exchange ties earnList and loseList to their controls
    // through DDX_Control. The names then go in by vector order, which DeleteSelected relies on.
    CDialog::OnInitDialog();
    for (const std::u16string& name : earnCars)
    {
        earnList.AddString(name);
    }
    for (const std::u16string& name : loseCars)
    {
        loseList.AddString(name);
    }
    return true;
}

void CRushEndGameDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Text(exchange, 1100, respect);
    DDX_Text(exchange, 1101, money);
    DDX_Text(exchange, 1102, contacts);
    DDX_Check(exchange, 1033, showHighScores);
    DDX_Check(exchange, 1034, endGame);
    DDX_Text(exchange, 1103, earnCar);
    DDX_Text(exchange, 1104, loseCar);
    DDX_Control(exchange, 1144, earnList);
    DDX_Control(exchange, 1149, loseList);
}

void CRushEndGameDialog::Read(const kxEditRushEndGame& node)
{
    respect = node.respect;
    money = node.money;
    contacts = node.contacts;
    showHighScores = CheckOf(node.showHighScores);
    endGame = CheckOf(node.endGame);
    earnCars = node.earnCars;
    loseCars = node.loseCars;
}

void CRushEndGameDialog::Write(kxEditRushEndGame& node) const
{
    node.respect = respect;
    node.money = money;
    node.contacts = contacts;
    node.showHighScores = FlagOf(showHighScores);
    node.endGame = FlagOf(endGame);
    node.earnCars = earnCars;
    node.loseCars = loseCars;
}

// The text parameter refers to earnCar or loseCar, so UpdateData(true) refreshes it with what was
// typed; passed by value, it would still hold the text from before the click. An empty or repeated
// name is added like any other.
void CRushEndGameDialog::AddName(const std::u16string& text, std::vector<std::u16string>& names, CComboBox& list)
{
    // A refused number adds nothing; its message has been shown.
    if (!UpdateData(true))
    {
        return;
    }
    names.push_back(text);
    list.AddString(text);
    UpdateData(false);
}

void CRushEndGameDialog::DeleteSelected(std::vector<std::u16string>& names, CComboBox& list)
{
    // One index serves both box and vector: with three names and the second selected, it is 1 and
    // the middle name leaves both. CB_ERR means that nothing is selected, and the size test keeps
    // erase inside the vector.
    const int selected = list.GetCurSel();
    if (selected == CB_ERR || selected >= static_cast<int>(names.size()))
    {
        return;
    }
    names.erase(names.begin() + selected);
    list.DeleteString(selected);
    UpdateData(false);
}
