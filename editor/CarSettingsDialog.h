#pragma once
// The car settings dialog: the handling values of the loaded car types, edited in memory (the running game
// shares them, so cars made afterwards drive with the edits) and written back to a type's ".KXC" file with
// "Save". Modeless: each "Car Settings" command makes one more, each with its own current car, and a dialog
// deletes itself when its window has gone. With no car type loaded it shows nothing and edits nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/mfc/Dialog.h"

class CCarSettingsDialog final : public CDialog
{
public:
    static constexpr int kCarList = 1033;
    static constexpr int kName = 1097;
    static constexpr int kGears = 1122;
    static constexpr int kTorque = 1102;
    static constexpr int kSave = 1080;
    static constexpr int kClose = 1081;

    CCarSettingsDialog();

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* exchange) override;
    // The system menu's close is "Close": the edits are kept and the dialog goes.
    void OnCancel() override;
    void PostNcDestroy() override;

    std::int32_t CurrentCar() const { return currentCar; }

private:
    void Close();

    CComboBox carList;
    std::int32_t currentCar = 0;
};

// The list exchanges of the dialog: one value per line, "\r\n" between lines. Reading cuts at every "\r\n"
// and reads each piece, the last one too when empty, as a float (leading blanks, then as much of a number as
// there is, 0 when there is none).
std::u16string FormatValueLines(const std::vector<float>& values, const char* format);
std::vector<float> ReadValueLines(const std::u16string& text);
