#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogScript.h"
#include "editor/graph/Document.h"
#include "editor/graph/TaxiEditors.h"
#include "engine/net/NetNode.h"

namespace
{

template <class Node> Node* Registered(CLinkweaveDoc& doc)
{
    auto* node = new Node();
    doc.AppendNode(node);
    doc.Registry()->Add(node->GetRuntimeObject());
    return node;
}

} // namespace

// The button works the limits out from the road to the destination (no road graph here: the straight
// 10,000 units, 3600 in km/h terms, 3600 / 70 and 3600 / 40) and shows every member again, so a mesh
// typed before it is replaced by the name the dialog opened with; Cancel then leaves the node as it was,
// OK keeps what the button worked out.
TEST(CreatePassengerDialog, CalculateFillsTheTimesAndOnlyOkKeepsThem)
{
    CLinkweaveDoc doc;
    auto* maker = Registered<kxEditCreatePassenger>(doc);
    auto* dropoff = Registered<kxEditDropoff>(doc);
    maker->meshName = u"PedMan";
    maker->pickupPosition = Vec3{0.0f, 0.0f, 0.0f};
    dropoff->position = Vec3{0.0f, 0.0f, 10000.0f};
    maker->destination = dropoff->NodeHandle();
    DialogScript user;
    for (const int button : {IDCANCEL, IDOK})
    {
        user.Then([button](wxDialog& dialog) {
            EXPECT_EQ(TextOf(dialog, 1139), "PedMan");
            EXPECT_EQ(TextOf(dialog, 1141), "60");
            EXPECT_EQ(TextOf(dialog, 1146), "90000") << "the Start line";
            EXPECT_EQ(TextOf(dialog, 1190), "Passenger_FailedMad*.WAV") << "the Failed mad voice";
            Type(dialog, 1139, "PedWoman");
            Type(dialog, 1143, "7");
            Click(dialog, 1080);
            EXPECT_EQ(TextOf(dialog, 1141), "51");
            EXPECT_EQ(TextOf(dialog, 1142), "90");
            EXPECT_EQ(TextOf(dialog, 1139), "PedMan");
            EXPECT_EQ(TextOf(dialog, 1143), "100");
            Type(dialog, 1144, "250");
            Type(dialog, 1161, "4242");
            Click(dialog, button);
        });
    }
    maker->events.records[kEventStart].messageId = 90000;
    EXPECT_FALSE(maker->EditSettings(nullptr));
    EXPECT_EQ(maker->minTime, 60.0f);
    EXPECT_EQ(maker->maxTime, 90.0f);
    EXPECT_EQ(maker->maxFare, 150.0f);
    EXPECT_TRUE(maker->EditSettings(nullptr));
    EXPECT_EQ(maker->minTime, 51.0f);
    EXPECT_EQ(maker->maxTime, 90.0f);
    EXPECT_EQ(maker->maxFare, 250.0f);
    EXPECT_EQ(maker->events.records[kEventWinPassenger].messageId, 4242);
    EXPECT_EQ(maker->Lines().Line(0), u"PedMan");
    EXPECT_EQ(user.captions, (std::vector<std::string>{"Create passenger", "Create passenger"}));
}

// The "HUD" edit opens empty and changes nothing; the name id, mesh and fare scale are the node's.
TEST(DropoffDialog, TheHudEditIsNotTheNodes)
{
    kxEditDropoff node;
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(TextOf(dialog, 1102), "");
        EXPECT_EQ(TextOf(dialog, 1101), "Models\\Droppoint.KXM");
        Type(dialog, 1102, "Other.KXT");
        Type(dialog, 1097, "99310");
        Type(dialog, 1142, "1.5");
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_EQ(node.hudName, u"HUD_Droppoint.KXT");
    EXPECT_EQ(node.nameId, 99310);
    EXPECT_FLOAT_EQ(node.fareScale, 1.5f);
    EXPECT_EQ(node.Lines().Line(0), u"Name = 99310");
}

// Kind 6 shows as a number on the node and opens selected by its name in the list of the twelve.
TEST(TaxiEventDialog, TheKindByItsName)
{
    kxEditTaxiEvent node;
    node.kind = 6;
    node.Describe();
    EXPECT_EQ(node.Lines().Line(0), u"Type = 6");
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        const std::vector<std::string> names = ComboEntries(dialog, 1033);
        ASSERT_EQ(names.size(), 12u);
        EXPECT_EQ(names.front(), "Start");
        EXPECT_EQ(names.back(), "FailedMad");
        EXPECT_EQ(ComboSelection(dialog, 1033), 6);
        EXPECT_EQ(ComboText(dialog, 1033), "PlayerDeliver Average");
        Pick(dialog, 1033, 11);
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_EQ(node.kind, 11);
    EXPECT_EQ(node.Lines().Line(0), u"Type = 11");
}

// A new node's values: pursuit on, passengers taken, full throttle, 500 km/h.
TEST(CreateTaxiDriverDialog, ANewNodesValues)
{
    kxEditCreateTaxiDriver node;
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_TRUE(Checked(dialog, 1033));
        EXPECT_FALSE(Checked(dialog, 1034));
        EXPECT_EQ(TextOf(dialog, 1100), "1");
        EXPECT_EQ(TextOf(dialog, 1101), "500");
        EXPECT_EQ(TextOf(dialog, 1102), "1");
        SetCheck(dialog, 1033, false);
        SetCheck(dialog, 1034, true);
        Type(dialog, 1101, "90");
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_EQ(node.pursuit, 0);
    EXPECT_EQ(node.noPassengers, 1);
    EXPECT_EQ(node.maxVelocity, 90.0f);
    EXPECT_EQ(node.Lines().Line(0), u"");
}

TEST(TaxiManagerAndCharacterDialogs, TheTargetAndTheName)
{
    kxEditTaxiManager manager;
    kxEditTaxiCharacter character;
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(TextOf(dialog, 1143), "-1");
        EXPECT_TRUE(Checked(dialog, 1033));
        Type(dialog, 1143, "750");
        SetCheck(dialog, 1033, false);
        Click(dialog, IDOK);
    });
    user.Then([](wxDialog& dialog) {
        Type(dialog, 1097, "Night Driver");
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(manager.EditSettings(nullptr));
    EXPECT_TRUE(character.EditSettings(nullptr));
    EXPECT_EQ(manager.targetCash, 750);
    EXPECT_EQ(manager.autoFinish, 0);
    EXPECT_EQ(manager.Lines().Line(0), u"TargetCash = 750");
    EXPECT_EQ(character.name, u"Night Driver");
    EXPECT_EQ(character.Lines().Line(0), u"Night Driver");
    EXPECT_EQ(user.captions, (std::vector<std::string>{"Taxi Event", "Taxi Character"}));
}
