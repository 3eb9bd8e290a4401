#include "editor/CarSettingsDialog.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "game/vehicles/cartypes/CarType.h"
#include "platform/core/CodePage.h"

namespace
{

using namespace kxdlg;

// Reverse and neutral come before the forward gears.
constexpr std::size_t kFixedRatios = 2;

kxControlTemplate TorqueColumn()
{
    std::vector<kxControlTemplate> labels;
    for (int rpm = 1000; rpm <= 9000; rpm += 1000)
    {
        labels.push_back(Label(platform::Utf16FromUtf8(std::to_string(rpm))));
    }
    return Row({MultiLineEdit(CCarSettingsDialog::kTorque, u"Torque:"), Column(std::move(labels))});
}

const kxDialogTemplate& Resource()
{
    static const kxDialogTemplate resource{
        298,
        u"Car settings",
        {Row({Column({Combo(kxControlKind::ComboBox, CCarSettingsDialog::kCarList),
                      Edit(CCarSettingsDialog::kName, u"Name:"),
                      MultiLineEdit(CCarSettingsDialog::kGears, u"Gears:"),
                      Edit(1098, u"Differential ratio:"), Edit(1099, u"Transmission efficiency:"),
                      TorqueColumn(), Edit(1101, u"Torque scale:")}),
              Column({Edit(1100, u"Roll friction:"), Edit(1123, u"Aero Friction:"),
                      Edit(1125, u"Rotational friction:"), Edit(1126, u"Mass:"), Edit(1129, u"Brake Power:"),
                      Edit(1130, u"Suspension ERP:"), Edit(1131, u"Suspension CFM:"),
                      Edit(1127, u"Traffic mult:"), Edit(1128, u"Parked mult:"),
                      Edit(1132, u"Steering angle:")}),
              Column({Edit(1133, u"Accel1 pitch RPM"), Edit(1134, u"Accel2 Pitch RPM"),
                      Edit(1135, u"Accel2 Min RPM"), Edit(1136, u"Accel2 Max RPM"),
                      Edit(1137, u"Accel2 Min Volume:"), Edit(1138, u"Accel2 Max Volume:"),
                      Edit(1139, u"Collision ERP:"), Edit(1140, u"Collision CFM:"), Edit(1105, u"0-100:"),
                      Edit(1106, u"0-160:"), Edit(1109, u"Top Speed:"), Edit(1107, u"Weight:"),
                      Edit(1104, u"Class:")})}),
         Row({Button(CCarSettingsDialog::kSave, u"Save"), Button(CCarSettingsDialog::kClose, u"Close")})},
        -1,
        -1,
        true};
    return resource;
}

void DDX_ValueLines(CDataExchange* exchange, int id, std::vector<float>& values, const char* format)
{
    if (exchange == nullptr || exchange->failed)
    {
        return;
    }
    kxControlPeer* control = exchange->dialog->GetDlgItem(id);
    if (control == nullptr)
    {
        return;
    }
    if (exchange->saveAndValidate)
    {
        values = ReadValueLines(control->GetText());
    }
    else
    {
        control->SetText(FormatValueLines(values, format));
    }
}

// The longest start of the text (after blanks) that a decimal number can begin with, read; 0 without one.
float ReadLeadingNumber(const std::u16string& piece)
{
    std::string digits;
    std::size_t i = 0;
    while (i < piece.size() && (piece[i] == u' ' || piece[i] == u'\t'))
    {
        ++i;
    }
    const auto take = [&](auto accept)
    {
        bool any = false;
        while (i < piece.size() && accept(piece[i]))
        {
            digits += static_cast<char>(piece[i++]);
            any = true;
        }
        return any;
    };
    const auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    take([first = true](char16_t c) mutable
         { return std::exchange(first, false) && (c == u'+' || c == u'-'); });
    const bool whole = take(isDigit);
    bool fraction = false;
    if (i < piece.size() && piece[i] == u'.')
    {
        digits += '.';
        ++i;
        fraction = take(isDigit);
    }
    if (!whole && !fraction)
    {
        return 0.0f;
    }
    // An exponent counts only when digits follow it.
    if (i + 1 < piece.size() && (piece[i] == u'e' || piece[i] == u'E'))
    {
        std::size_t at = i + 1;
        std::string exponent = "e";
        if (piece[at] == u'+' || piece[at] == u'-')
        {
            exponent += static_cast<char>(piece[at++]);
        }
        if (at < piece.size() && isDigit(piece[at]))
        {
            while (at < piece.size() && isDigit(piece[at]))
            {
                exponent += static_cast<char>(piece[at++]);
            }
            digits += exponent;
        }
    }
    return std::strtof(digits.c_str(), nullptr);
}

} // namespace

std::u16string FormatValueLines(const std::vector<float>& values, const char* format)
{
    std::u16string text;
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, format, static_cast<double>(values[i]));
        if (i > 0)
        {
            text += u"\r\n";
        }
        text += platform::Utf16FromUtf8(buffer);
    }
    return text;
}

std::vector<float> ReadValueLines(const std::u16string& text)
{
    std::vector<float> values;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = text.find(u"\r\n", start);
        values.push_back(ReadLeadingNumber(
            text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start)));
        if (end == std::u16string::npos)
        {
            return values;
        }
        start = end + 2;
    }
}

CCarSettingsDialog::CCarSettingsDialog() : CDialog(Resource())
{
    MapCommand(kCarList, CBN_SELCHANGE,
               [this]
               {
                   UpdateData(true);
                   currentCar = carList.GetCurSel();
                   UpdateData(false);
               });
    OnClicked(kSave,
              [this]
              {
                  UpdateData(true);
                  if (currentCar >= 0 && currentCar < static_cast<std::int32_t>(CarTypes.size()))
                  {
                      CarTypes[static_cast<std::size_t>(currentCar)]->Save();
                  }
              });
    OnClicked(kClose, [this] { Close(); });
}

bool CCarSettingsDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    for (const auto& type : CarTypes)
    {
        carList.AddString(type->name);
    }
    carList.SetCurSel(0);
    UpdateData(false);
    return true;
}

void CCarSettingsDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Control(exchange, kCarList, carList);
    // Without a car type there is nothing to show or to take.
    if (currentCar < 0 || currentCar >= static_cast<std::int32_t>(CarTypes.size()))
    {
        return;
    }
    kxCarType& car = *CarTypes[static_cast<std::size_t>(currentCar)];
    DDX_Text(exchange, kName, car.displayNameText);
    DDX_ValueLines(exchange, kGears, car.gearRatios, "%.3f");
    if (exchange->saveAndValidate && !exchange->failed)
    {
        // Fewer than two lines leave no reverse or neutral ratio, which every car indexes.
        if (car.gearRatios.size() < kFixedRatios)
        {
            car.gearRatios.resize(kFixedRatios, 0.0f);
        }
        car.gearCount = static_cast<std::int32_t>(car.gearRatios.size() - kFixedRatios);
    }
    DDX_Text(exchange, 1098, car.differentialRatio);
    DDX_Text(exchange, 1099, car.transmissionEfficiency);
    DDX_ValueLines(exchange, kTorque, car.torque, "%.0f");
    DDX_Text(exchange, 1101, car.torqueScale);
    DDX_Text(exchange, 1100, car.rollFriction);
    DDX_Text(exchange, 1123, car.aeroFriction);
    DDX_Text(exchange, 1125, car.rotationalFriction);
    DDX_Text(exchange, 1126, car.mass);
    DDX_Text(exchange, 1129, car.brakePower);
    DDX_Text(exchange, 1130, car.suspensionErp);
    DDX_Text(exchange, 1131, car.suspensionCfm);
    DDX_Text(exchange, 1127, car.trafficMultiplier);
    DDX_Text(exchange, 1128, car.parkedMultiplier);
    DDX_Text(exchange, 1132, car.steeringAngle);
    DDX_Text(exchange, 1133, car.accel1PitchRpm);
    DDX_Text(exchange, 1134, car.accel2PitchRpm);
    DDX_Text(exchange, 1135, car.accel2MinRpm);
    DDX_Text(exchange, 1136, car.accel2MaxRpm);
    DDX_Text(exchange, 1137, car.accel2MinVolume);
    DDX_Text(exchange, 1138, car.accel2MaxVolume);
    DDX_Text(exchange, 1139, car.collisionErp);
    DDX_Text(exchange, 1140, car.collisionCfm);
    DDX_Text(exchange, 1105, car.time0To100);
    DDX_Text(exchange, 1106, car.time0To160);
    DDX_Text(exchange, 1109, car.topSpeed);
    DDX_Text(exchange, 1107, car.weight);
    DDX_Text(exchange, 1104, car.carClass);
}

void CCarSettingsDialog::OnCancel()
{
    Close();
}

void CCarSettingsDialog::PostNcDestroy()
{
    delete this;
}

void CCarSettingsDialog::Close()
{
    UpdateData(true);
    DestroyWindow();
}
