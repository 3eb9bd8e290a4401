#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/Dialog.h"
#include "platform/mfc/Prompt.h"

namespace
{

// The controls of a dialog on no screen: texts, checks and item lists the test reads and writes.
class FakeControl final : public kxControlPeer
{
public:
    std::u16string GetText() const override { return text; }
    void SetText(const std::u16string& value) override { text = value; }
    int GetCheck() const override { return check; }
    void SetCheck(int state) override { check = state; }
    int AddString(const std::u16string& item) override
    {
        items.push_back(item);
        return static_cast<int>(items.size()) - 1;
    }
    int DeleteString(int) override { return CB_ERR; }
    void ResetContent() override { items.clear(); }
    int GetCount() const override { return static_cast<int>(items.size()); }
    int GetCurSel() const override { return current; }
    int SetCurSel(int index) override { return current = index; }
    std::u16string GetItemText(int index) const override { return items[static_cast<std::size_t>(index)]; }
    int GetSel(int) const override { return 0; }
    int SetSel(int, bool) override { return 0; }
    void SetIcon(int, int, int) override {}
    void SetToolTip(const std::u16string&) override {}
    void SetFocus() override { ++focused; }

    std::u16string text;
    int check = 0;
    std::vector<std::u16string> items;
    int current = CB_ERR;
    int focused = 0;
};

class FakeWindow final : public kxDialogPeer
{
public:
    explicit FakeWindow(const kxDialogTemplate& resource) { Add(resource.controls); }
    kxControlPeer* Control(int id) override
    {
        const auto found = controls.find(id);
        return found != controls.end() ? &found->second : nullptr;
    }
    void EndModal(int code) override { result = code; }
    void Show(bool, bool) override {}

    std::map<int, FakeControl> controls;
    int result = 0;

private:
    void Add(const std::vector<kxControlTemplate>& items)
    {
        for (const kxControlTemplate& item : items)
        {
            if (item.id != IDC_STATIC)
            {
                controls[item.id];
            }
            Add(item.children);
        }
    }
};

// Shows each dialog on a FakeWindow and lets the test act on it as the user would; the dialog stays "open"
// until the actions end it.
class FakeBackend final : public kxDialogBackend
{
public:
    int RunModal(CDialog& dialog, CWnd*) override
    {
        FakeWindow window(dialog.Template());
        dialog.AttachPeer(&window);
        dialog.OnInitDialog();
        user(dialog, window);
        dialog.AttachPeer(nullptr);
        return window.result;
    }
    bool CreateModeless(CDialog&, CWnd*) override { return false; }
    void DestroyModeless(CDialog&) override {}
    void DestroyModelessLater(CDialog&) override {}

    std::function<void(CDialog&, FakeWindow&)> user;
};

std::vector<std::u16string> boxes;

int RecordBox(CWnd*, const std::u16string& text, const std::u16string&, std::uint32_t)
{
    boxes.push_back(text);
    return IDOK;
}

const kxDialogTemplate kResource{500, u"Values", {kxdlg::Edit(10, u"Seconds"), kxdlg::Edit(11, u"Count"),
                                                  kxdlg::Edit(12, u"Name"), kxdlg::OkCancel()}};

class ValuesDialog final : public CDialog
{
public:
    ValuesDialog() : CDialog(kResource) {}
    void DoDataExchange(CDataExchange* exchange) override
    {
        DDX_Text(exchange, 10, seconds);
        DDX_Text(exchange, 11, count);
        DDX_Text(exchange, 12, name);
    }

    float seconds = 2.5f;
    std::int32_t count = 7;
    std::u16string name = u"start";
};

class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        boxes.clear();
        previousBackend = SetDialogBackend(&backend);
        previousPrompts = SetPromptBackend(kxPromptBackend{&RecordBox, nullptr});
    }
    void TearDown() override
    {
        SetDialogBackend(previousBackend);
        SetPromptBackend(previousPrompts);
    }

    FakeBackend backend;
    kxDialogBackend* previousBackend = nullptr;
    kxPromptBackend previousPrompts;
};

} // namespace

TEST(DialogExchange, NumbersConvertAsTheFrameworkDoes)
{
    struct Case
    {
        const char16_t* text;
        bool isFloat;
        bool isInt;
        float value;
    };
    const Case cases[] = {
        {u"2.5", true, false, 2.5f},   {u"  -7 ", true, true, -7.0f}, {u"0", true, true, 0.0f},
        {u"0.0", true, false, 0.0f},   {u".5", true, false, 0.5f},    {u"1e3", true, false, 1000.0f},
        {u"", false, false, 0.0f},     {u"abc", false, false, 0.0f},  {u"12a", false, false, 0.0f},
        // A value of 0 whose text does not begin with "0" is refused.
        {u"-0", false, true, 0.0f},    {u"1,5", false, false, 0.0f},  {u"1e39", false, false, 0.0f},
        {u"2147483648", true, false, 2147483648.0f},
    };
    for (const Case& c : cases)
    {
        float f = -1.0f;
        std::int32_t i = -1;
        EXPECT_EQ(ParseDialogFloat(c.text, f), c.isFloat) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        EXPECT_EQ(ParseDialogInt(c.text, i), c.isInt);
        if (c.isFloat)
        {
            EXPECT_FLOAT_EQ(f, c.value);
        }
        if (c.isInt)
        {
            EXPECT_EQ(i, static_cast<std::int32_t>(c.value));
        }
    }
    // Six significant digits when shown.
    EXPECT_EQ(FormatDialogFloat(2.5f), u"2.5");
    EXPECT_EQ(FormatDialogFloat(1234567.0f), u"1.23457e+06");
    EXPECT_EQ(FormatDialogFloat(0.1f), u"0.1");
}

TEST_F(DialogTest, OkRefusesATextThatIsNoNumberAndStaysOpen)
{
    ValuesDialog dialog;
    std::vector<int> resultsAfterOk;
    backend.user = [&](CDialog& shown, FakeWindow& window) {
        EXPECT_EQ(window.controls[10].text, u"2.5");
        EXPECT_EQ(window.controls[11].text, u"7");
        window.controls[10].text = u"soon";
        window.controls[11].text = u"many";
        shown.OnCommand(IDOK, BN_CLICKED);
        resultsAfterOk.push_back(window.result);
        window.controls[10].text = u"4.25";
        window.controls[11].text = u" 12";
        window.controls[12].text = u"end";
        shown.OnCommand(IDOK, BN_CLICKED);
        resultsAfterOk.push_back(window.result);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The first refusal only: its message, the focus on its edit, and no end.
    EXPECT_EQ(boxes, std::vector<std::u16string>{u"Please enter a number."});
    EXPECT_EQ(resultsAfterOk, (std::vector<int>{0, IDOK}));
    EXPECT_FLOAT_EQ(dialog.seconds, 4.25f);
    EXPECT_EQ(dialog.count, 12);
    EXPECT_EQ(dialog.name, u"end");
}

TEST_F(DialogTest, CancelAndAMissingBackendLeaveTheMembers)
{
    ValuesDialog dialog;
    backend.user = [](CDialog& shown, FakeWindow& window) {
        window.controls[11].text = u"x";
        shown.OnCommand(IDCANCEL, BN_CLICKED);
    };
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    SetDialogBackend(nullptr);
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(dialog.count, 7);
    EXPECT_FLOAT_EQ(dialog.seconds, 2.5f);
}
