// The car settings dialog over two car types read from ".KXC" bytes: the gear and torque lists as lines,
// edits kept in memory across a switch of car, several dialogs each on its own car, "Save" writing a file
// that reads back equal, and a dialog over no car type that edits nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "DialogScript.h"
#include "EditorFixture.h"
#include "editor/CarSettingsDialog.h"
#include "engine/core/Stream.h"
#include "game/vehicles/cartypes/CarType.h"
#include "tools/cartype/CarFiles.h"

namespace
{

// Builds a car type by the same road as a real one: the data is encoded to file bytes and loaded
// from a memory stream. The spare and fuel divisor values are the ones the save test looks for in
// the written file.
std::unique_ptr<kxCarType> CarType(const std::u16string& file, float mass)
{
    KxcData data;
    data.gearCount = 2;
    data.gearRatios = {-3.2f, 0.0f, 3.1f, 1.9f};
    data.torque = {100.0f, 123.6f, 180.25f};
    data.mass = mass;
    data.spare = 7.5f;
    data.fuelDivisor = 12.5f;
    kxMemoryStream stream(u"Vehicles\\" + file, EncodeKxc(data));
    auto type = std::make_unique<kxCarType>();
    EXPECT_TRUE(type->Load(file, stream, true));
    return type;
}

class CarSettings : public ::testing::Test
{
protected:
    CarSettings() : inFolder(dir.Path())
    {
        std::filesystem::create_directories(dir.File("Vehicles"));
        CarTypes.push_back(CarType(u"Coupe.KXC", 1200.0f));
        CarTypes.push_back(CarType(u"Police.KXC", 1500.0f));
    }
    // The dialogs go before the car types they edit. wxWidgets can put off deleting a top-level
    // window until the event loop is idle, hence Settle in between. CarTypes outlives the fixture:
    // left filled, it would give the next test four cars instead of two.
    ~CarSettings() override
    {
        for (CCarSettingsDialog* dialog : dialogs)
        {
            dialog->DestroyWindow();
        }
        Settle();
        CarTypes.clear();
    }

    // The pointer is kept in dialogs so that the destructor can end the window and tests can call
    // UpdateData on it.
    wxDialog& Open()
    {
        auto* dialog = new CCarSettingsDialog();
        EXPECT_TRUE(dialog->Create(nullptr));
        dialog->ShowWindow(true);
        dialogs.push_back(dialog);
        return *static_cast<wxDialog*>(dialog->nativeWindow);
    }
    static void Choose(wxDialog& window, int index)
    {
        auto* list = Find<wxComboBox>(window, CCarSettingsDialog::kCarList);
        list->SetSelection(index);
        // SetSelection sends no event in wxWidgets, so the one a user's choice would cause is made
        // by hand; without it the dialog would not learn of the change.
        wxCommandEvent chosen(wxEVT_COMBOBOX, list->GetId());
        chosen.SetEventObject(list);
        chosen.SetInt(index);
        list->GetEventHandler()->ProcessEvent(chosen);
    }

    // The order matters: inFolder is built from dir's path, and on the way out it is destroyed
    // before the folder is.
    TempDir dir;
    CurrentDirectory inFolder;
    std::vector<CCarSettingsDialog*> dialogs;
};

TEST_F(CarSettings, TheListsShowOneValueALineAndReadBackEveryLine)
{
    wxDialog& window = Open();
    // Gears show three decimals, torque whole numbers: 123.6 becomes 124 and 180.25 becomes 180.
    EXPECT_EQ(TextOf(window, CCarSettingsDialog::kGears), "-3.200\n0.000\n3.100\n1.900");
    EXPECT_EQ(TextOf(window, CCarSettingsDialog::kTorque), "100\n124\n180");
    struct Case
    {
        const char* typed;
        std::vector<float> ratios;
        std::int32_t gears;
    };
    // The gear count is the number of ratios less two. A line break at the end opens one more
    // line, read as 0, so the second case has four ratios and 2 gears. Text after a number is
    // ignored, and a line without a number counts as 0. A single line is filled up to two ratios,
    // which gives 0 gears.
    const Case cases[] = {
        {"-3\n0\n2.5", {-3.0f, 0.0f, 2.5f}, 1},
        {"-3\n0\n2.5\n", {-3.0f, 0.0f, 2.5f, 0.0f}, 2},
        {"  -3.5x\n\nabc\n1e1", {-3.5f, 0.0f, 0.0f, 10.0f}, 2},
        {"4", {4.0f, 0.0f}, 0},
    };
    for (const Case& c : cases)
    {
        Type(window, CCarSettingsDialog::kGears, c.typed);
        EXPECT_TRUE(dialogs.back()->UpdateData(true)) << c.typed;
        EXPECT_EQ(CarTypes[0]->gearRatios, c.ratios) << c.typed;
        EXPECT_EQ(CarTypes[0]->gearCount, c.gears) << c.typed;
    }
}

TEST_F(CarSettings, EditsStayWithTheirCarAndEachDialogHasItsOwn)
{
    wxDialog& first = Open();
    wxDialog& second = Open();
    EXPECT_EQ(Find<wxComboBox>(first, CCarSettingsDialog::kCarList)->GetCount(), 2u);
    Type(first, 1126, "1234");
    // Leaving car 0 stores the typed 1234 in it before the fields are filled with car 1's 1500.
    Choose(first, 1);
    EXPECT_EQ(CarTypes[0]->mass, 1234.0f);
    EXPECT_EQ(TextOf(first, 1126), "1500");
    Choose(first, 0);
    EXPECT_EQ(TextOf(first, 1126), "1234");
    EXPECT_EQ(dialogs[0]->CurrentCar(), 0);

    Choose(second, 1);
    EXPECT_EQ(dialogs[1]->CurrentCar(), 1);
    EXPECT_EQ(dialogs[0]->CurrentCar(), 0);
}

TEST_F(CarSettings, SaveWritesAFileThatReadsBackEqualSpareAndFuelDivisorIncluded)
{
    wxDialog& window = Open();
    Choose(window, 1);
    Type(window, 1132, "0.5");
    Type(window, CCarSettingsDialog::kTorque, "90\n95.5");
    // No UpdateData comes first: Save itself has to take the typed values into the car before it
    // writes.
    Click(window, CCarSettingsDialog::kSave);

    const kxCarType& police = *CarTypes[1];
    EXPECT_EQ(police.steeringAngle, 0.5f);
    kxFileStream file(u"Vehicles/Police.KXC");
    kxCarSettings read;
    ASSERT_TRUE(ReadCarSettings(file, read));
    EXPECT_EQ(read, static_cast<const kxCarSettings&>(police));
    EXPECT_EQ(read.spare, 7.5f);
    EXPECT_EQ(read.fuelDivisor, 12.5f);
    EXPECT_EQ(read.torque, (std::vector<float>{90.0f, 95.5f}));
    // Only the chosen car is written, so the other one has no file.
    EXPECT_FALSE(std::filesystem::exists("Vehicles/Coupe.KXC"));

    // "Close" keeps the edits and lets the dialog go.
    Type(window, 1126, "999");
    Click(window, CCarSettingsDialog::kClose);
    // The closed dialog must leave the list, or the destructor would call DestroyWindow on it
    // again.
    dialogs.clear();
    Settle();
    EXPECT_EQ(police.mass, 999.0f);
}

TEST_F(CarSettings, WithNoCarTypeTheDialogIsEmptyAndEditsNothing)
{
    CarTypes.clear();
    wxDialog& window = Open();
    EXPECT_EQ(Find<wxComboBox>(window, CCarSettingsDialog::kCarList)->GetCount(), 0u);
    EXPECT_EQ(TextOf(window, 1126), "");
    // With no car to fill, even text that is not a number lets UpdateData succeed, and Save leaves
    // the folder empty.
    Type(window, 1126, "not a number");
    EXPECT_TRUE(dialogs.back()->UpdateData(true));
    Click(window, CCarSettingsDialog::kSave);
    EXPECT_TRUE(std::filesystem::is_empty("Vehicles"));
}

} // namespace
