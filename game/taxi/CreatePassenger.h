#pragma once
// kxCreatePassenger: the mission node that puts a passenger on the street. Placed at a pickup point and
// linked to a destination (a drop-off, or a node that hands drop-offs out), each trigger chooses the
// destination (a second choice while it lies within 100 m, up to ten tries), takes a new handle and makes
// the passenger under it on every machine (kxCreatePassengerMessage to itself and, from the host, to the
// peers): the figure (its pedestrian type, or a random ambient "Ped" type), the fare and time limits (fixed,
// or per kilometre of road to the destination; fixed, with a log line, where that road cannot be measured),
// its lines and voices, and the taxi-event nodes linked from this node, sorted by their kind. Asked for
// targets it answers the passengers it made.
//
// Stored after the class: pickup position, orientation, pedestrian type, colour (the skin seed; data
// version 39 on), auto calculate, min time, max time, min fare, max fare, the event records (an object of
// their own), happiness, happiness scale, the destination, then the node base.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/maths/Maths.h"
#include "game/mission/core/Trigger.h"
#include "game/taxi/TaxiMessages.h"

class kxMeshInstance;
class kxPathGraph;
class kxSkeleton;

// The road distance from one point to another over the graph: from the start to the graph node nearest it,
// along the path an A* search finds to the node nearest the end (edges ordered by their length less 10,
// ties in arrival order), and on to the end; the straight distance when both points are nearest the same
// node or no road joins them.
float RoadDistance(const kxPathGraph& graph, const Vec3& from, const Vec3& to);

class kxCreatePassenger : public kxTrigger
{
    KX_DECLARE_TYPE(kxCreatePassenger)
    KX_DECLARE_HANDLERS(kxCreatePassenger, kxTrigger, kxOn<kxTriggerMessage, &kxCreatePassenger::OnTrigger>,
                        kxOn<kxCreatePassengerMessage, &kxCreatePassenger::OnCreatePassenger>,
                        kxOn<kxGetTriggerTarget, &kxCreatePassenger::GetTargets>,
                        kxOn<kxTriggerRender, &kxCreatePassenger::OnTriggerRender>,
                        kxOn<kxSerializeLoad, &kxCreatePassenger::Load>,
                        kxOn<kxSerializeSave, &kxCreatePassenger::Save>)

public:
    // The first data version whose files hold the colour.
    static constexpr std::int32_t kColourVersion = 39;
    // Attempts at a destination farther than kNearDestination from the pickup.
    static constexpr int kDestinationAttempts = 10;
    static constexpr float kNearDestinationSquared = 1000000.0f;

    // Only the host's creation messages reach a peer's node: a client never makes passengers on its own.
    static bool AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                   std::int32_t sender);

    // The events' captions, lines (one of ten per kind, at random) and voices take their defaults.
    kxCreatePassenger();
    ~kxCreatePassenger() override;

    void OnTrigger(const std::int32_t* subject);
    void OnCreatePassenger(void* payload, std::int32_t size, std::int32_t sender);
    void GetTargets(kxTriggerTargets* targets);
    void OnTriggerRender(const kxTriggerRenderPayload* payload);
    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;

    // The road distance from the pickup point to the point, over car graph A.
    float RoadDistanceTo(const Vec3& target) const;
    // The dialog's button: the minimum and maximum time for the destination, n / 70 and n / 40 with n the
    // road distance in km/h terms; false when the destination does not answer where it is, or (with a log
    // line) when the distance cannot be measured.
    bool CalculateTimes(std::int32_t& minSeconds, std::int32_t& maxSeconds) const;

    std::unique_ptr<kxMeshInstance> previewBody;
    std::unique_ptr<kxSkeleton> previewSkeleton;
    std::vector<std::int32_t> createdPassengers;
    Vec3 pickupPosition;
    Quaternion orientation = IdentityQuaternion;
    // A pedestrian type; empty: a random ambient one.
    std::u16string meshName;
    std::int32_t colour = 0;
    std::uint8_t autoCalculate = 0;
    float minTime = 60.0f;
    float maxTime = 90.0f;
    float minFare = 100.0f;
    float maxFare = 150.0f;
    kxPassengerEvents events;
    float happiness = 2.0f;
    float happinessScale = 1.0f;
    std::int32_t destination = 0;

private:
    // A route the roads could not measure has been told in the log.
    bool unmeasuredRouteTold = false;
    // The pedestrian type and the seed of the passenger's skin; false, with a log line, when there is none.
    bool ChooseBody(std::u16string& type, std::int32_t& seed) const;
};
