#pragma once
// The editors of the taxi mode's nodes: the passenger maker with its pickup placement, fare limits and event
// lines; the drop-off with its placement; the taxi manager with its cash target; the taxi event with its
// kind; the computer taxis' maker; and the taxi character's name. All six are blue.
//
// What each links to: the passenger maker's destination is its Normal link (one: a second replaces it) and
// its taxi events are its Subject links, stored in its own link list; the drop-off's failures and the
// manager's failures are Alternate links, the manager's and the taxi maker's cars Subject links, the taxi
// maker's passengers Target links. A taxi event takes only a Subject link, and only from a passenger maker.
#include <array>
#include <cstdint>
#include <string>

#include "editor/graph/EditBinding.h"
#include "game/common/GameMessages.h"
#include "game/taxi/CreatePassenger.h"
#include "game/taxi/Dropoff.h"
#include "game/taxi/TaxiDriver.h"
#include "game/taxi/TaxiManager.h"
#include "game/taxi/TaxiNodes.h"
#include "platform/mfc/Dialog.h"

class kxEditCreatePassenger final : public kxEditPlacedBinding<kxCreatePassenger, &kxEditCreatePassengerTypeName>
{
    using Placed = kxEditPlacedBinding<kxCreatePassenger, &kxEditCreatePassengerTypeName>;
    KX_DECLARE_HANDLERS(kxEditCreatePassenger, Placed, kxOn<kxOrientation, &kxEditCreatePassenger::GetPlacement>)

public:
    kxEditCreatePassenger();
    // The mesh name as it stands; blue.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
    // Answers where the passenger will wait.
    void GetPlacement(kxOrientationPayload* placement);
    void SetPlacement(const kxTriggerSendOrientationPayload& placement) override;
};

class kxEditDropoff final : public kxEditPlacedBinding<kxDropoff, &kxEditDropoffTypeName>
{
public:
    kxEditDropoff();
    // "Name = %d" of the name's language id; blue.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
    void SetPlacement(const kxTriggerSendOrientationPayload& placement) override;
};

class kxEditTaxiManager final : public kxEditBinding<kxTaxiManager, &kxEditTaxiManagerTypeName>
{
public:
    kxEditTaxiManager();
    // "TargetCash = %d"; blue.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
};

class kxEditTaxiEvent final : public kxEditBinding<kxTaxiEvent, &kxEditTaxiEventTypeName>
{
public:
    kxEditTaxiEvent();
    // "Type = %d" of the kind; blue.
    void Describe() override;
    // A Subject link from a passenger maker only.
    bool AcceptLink(kxEditNode* source, kxLinkKind kind) override;
    bool EditSettings(CWnd* parent) override;
};

class kxEditCreateTaxiDriver final : public kxEditBinding<kxCreateTaxiDriver, &kxEditCreateTaxiDriverTypeName>
{
public:
    kxEditCreateTaxiDriver();
    // One empty line; blue.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
};

class kxEditTaxiCharacter final : public kxEditBinding<kxTaxiCharacter, &kxEditTaxiCharacterTypeName>
{
public:
    kxEditTaxiCharacter();
    // The character's name as it stands; blue.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
};

// Dialog 299 "Create passenger": the figure, the fare and time limits, the happiness and the line and voice
// of each of the twelve passenger events. The button works out the limits from the road to the node's
// destination.
class CCreatePassengerDialog final : public CDialog
{
public:
    CCreatePassengerDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditCreatePassenger& node);
    void Write(kxEditCreatePassenger& node) const;
    // The button's work: when the destination says where it is, the limits for the road there go into the
    // members, and every control shows its member again.
    void OnCalculateTimes();

    // The node asked, through its registry, for where its destination stands.
    const kxEditCreatePassenger* node = nullptr;
    std::u16string mesh;
    std::int32_t colour = 0;
    int autoCalculate = 0;
    float minTime = 0.0f;
    float maxTime = 0.0f;
    float minFare = 0.0f;
    float maxFare = 0.0f;
    float happiness = 0.0f;
    float happinessScale = 0.0f;
    std::array<std::int32_t, kPassengerEventCount> lines{};
    std::array<std::u16string, kPassengerEventCount> sounds;
};

// Dialog 300 "Dropoff": the name's language id, the mesh and the fare scale; its "HUD" edit is not tied to
// the node and stays empty.
class CDropoffDialog final : public CDialog
{
public:
    CDropoffDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditDropoff& node);
    void Write(kxEditDropoff& node) const;

    std::int32_t nameId = 0;
    std::u16string mesh;
    float fareScale = 0.0f;
};

// Dialog 302 "Taxi Event" of the manager: the cash target (-1 for none) and Auto Finish.
class CTaxiManagerDialog final : public CDialog
{
public:
    CTaxiManagerDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditTaxiManager& node);
    void Write(kxEditTaxiManager& node) const;

    std::int32_t targetCash = 0;
    int autoFinish = 0;
};

// Dialog 301 "Taxi Event": the event's kind from the list of the twelve.
class CTaxiEventDialog final : public CDialog
{
public:
    CTaxiEventDialog();
    // Fills the list in kind order, then shows the member.
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditTaxiEvent& node);
    void Write(kxEditTaxiEvent& node) const;

    std::int32_t kind = 0;
};

// Dialog 304 "Create Taxi Driver".
class CCreateTaxiDriverDialog final : public CDialog
{
public:
    CCreateTaxiDriverDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditCreateTaxiDriver& node);
    void Write(kxEditCreateTaxiDriver& node) const;

    int pursuit = 0;
    float maxAcceleration = 0.0f;
    float maxVelocity = 0.0f;
    float aggressiveness = 0.0f;
    int noPassengers = 0;
};

// Dialog 303 "Taxi Character": the character's name.
class CTaxiCharacterDialog final : public CDialog
{
public:
    CTaxiCharacterDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditTaxiCharacter& node);
    void Write(kxEditTaxiCharacter& node) const;

    std::u16string name;
};
