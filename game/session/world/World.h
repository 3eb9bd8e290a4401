#pragma once
// kxWorld: the loaded city as one object, embedded in the game state. It is the root parameter set of
// every world shader ("World", "View", "Proj" and the shared textures), owns the physics world and the
// world's render, collision and visibility objects, is the target of the nine loader steps, and turns the
// game state's frame into world work: the fixed-step update and the three view passes (cull, pre-render,
// draw) through which every camera view of the city is produced.
//
//     world.Update(camera, frameTime);              // whole steps of 1 / WorldStepRate
//     world.CullView(camera, 0, 32, world.mainRenderSet);
//     world.PreRender();
//     world.DrawPasses(camera, 0, 32, world.mainRenderSet); // kxRender once per layer
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/common/DamageScale.h"
#include "engine/core/Array.h"
#include "engine/maths/Maths.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/formats/ParameterSet.h"
#include "engine/render/mesh/Marker.h"
#include "game/session/world/WorldRender.h"

class kxCamera;
class kxDecalRenderer;
class kxDynamicObject;
class kxMessageHandler;
class kxSky;
class kxStream;
class kxVisManager;
class kxWorldGeometry;
class kxWorldObject;
struct kxWorldModel;
struct kxRenderPayload;


// The fixed step: the time not yet stepped (zero or below after a frame), the test session's pause and the
// steps per second ("SETSTEPSIZE"). Kept across sessions.
extern float WorldStepAccumulator;
extern bool WorldStepPaused;
extern float WorldStepRate;

// Parameter identifiers of the world's three matrices.
extern std::int32_t WorldParameterId;
extern std::int32_t ViewParameterId;
extern std::int32_t ProjParameterId;

class kxWorld : public kxParameterSet
{
public:
    kxWorld();
    // The entities the world made (visibility manager, world render, collision geometry and the loaded
    // objects) belong to the entity manager that holds them, not to the world.
    ~kxWorld() override;

    // Whole fixed steps for the frame time (at most one second's worth), then the collision geometry's
    // update.
    void Update(kxCamera* viewCamera, float frameTime);
    // Input once per step; then, unless paused, physics and kxUpdate; always kxFinalUpdate.
    void Step(float stepLength);
    // The visibility pass of one view; the two view words are not used by the world.
    void CullView(kxCamera* viewCamera, std::int32_t first, std::int32_t count, kxRenderSet& set);
    // Once per frame before drawing, for the active camera.
    void PreRender();
    void DrawView(kxRenderPayload& payload, kxRenderSet& set);
    // DrawView once per layer from `first`, each with its own payload.
    void DrawPasses(kxCamera* viewCamera, std::int32_t first, std::int32_t count, kxRenderSet& set);
    // The car path graphs, while showNodes is on.
    void DrawPathGraphs();
    // One empty batch per material, each with its material's shader.
    void InitRenderSet(kxBatchList& batches);
    // "View" and "Proj" from the camera, transposed.
    void SetViewParameters(const kxCamera& viewCamera);
    // "World", transposed.
    void SetWorldMatrix(const Matrix4& matrix);

    // The loader steps: each takes the cursor (0 on its first call) and returns its progress; 1.0 ends it.
    // A file that turns out bad ends the load with a log line: what was loaded goes, the city stays empty
    // and the later steps return 1.0 at once.
    float LoadHeader(std::int32_t& cursor);
    float LoadCollisionMesh(std::int32_t& cursor);
    float LoadPathGraphs(std::int32_t& cursor);
    float LoadRenderGeometry(std::int32_t& cursor);
    float LoadMaterials(std::int32_t& cursor);
    float LoadModels(std::int32_t& cursor);
    float LoadStaticObjects(std::int32_t& cursor);
    float LoadDynamicObjects(std::int32_t& cursor);
    float LoadMarkers(std::int32_t& cursor);
    // Takes away everything a load made: the entities it registered, the render data, the collision mesh,
    // the path graphs and the markers. The world can then be loaded again.
    void DiscardCity();

    // The camera of the pre-render pass; the session object sets it.
    kxCamera* camera = nullptr;
    std::u16string fileName;
    Box worldBox;
    float timeScale = 1.0f;
    std::unique_ptr<kxVisManager> visManager;
    kxPhysicsWorld physics;
    kxRenderSet mainRenderSet;
    kxWorldRender* worldRender = nullptr;
    kxWorldGeometry* geometry = nullptr;
    kxArray<kxMarker> markers;
    // Open only while loading.
    std::unique_ptr<kxStream> stream;
    // The identifiers of the entities this load registered.
    std::vector<std::int32_t> loadedEntities;
    // Dynamic objects of this load whose collision kind is none of the four the file format has.
    std::int32_t unknownCollisionKinds = 0;
    bool showNodes = false;
    kxSky* sky = nullptr;
    // Made by the game state and kept here for the world's decals.
    kxDecalRenderer* decalRenderer = nullptr;
    // The matrices the parameters point at.
    Matrix4 worldMatrix = IdentityMatrix;
    Matrix4 viewMatrix = IdentityMatrix;
    Matrix4 projMatrix = IdentityMatrix;

private:
    // What static and dynamic object records begin with.
    struct ObjectRecord
    {
        std::u16string name;
        std::u16string properties;
        Vec3 position;
        Quaternion rotation = IdentityQuaternion;
        std::int32_t model = 0;
    };

    // Cursor 0 of a step that reads a list: the count, checked, and the list sized to it; the cursor moves on
    // to the first record. Returns the step's progress: 0, or 1.0 when the file was rejected.
    template <class List>
    float StartList(std::int32_t& cursor, List& list, std::int64_t recordBytes, const char* what);
    // One model and its subsets; false once the file was rejected.
    bool ReadModel(kxWorldModel& model);
    // One dynamic object with what its name and properties ask for; false once the file was rejected.
    bool ReadDynamicObject(std::size_t index);
    // Name, properties, position, rotation (the third vector dropped) and model index.
    void ReadObjectStart(ObjectRecord& record);
    // After the whole record: it was read, names a model of the list and has a place the physics can take
    // (the rotation normalised). Rejects the file otherwise.
    bool CheckObjectRecord(ObjectRecord& record, const char* what);
    // The object at the record's place, drawn with its model.
    void PlaceObject(kxWorldObject& object, const ObjectRecord& record);
    // Logs why the file is no world and discards what it made.
    void RejectFile(const char* reason);
    // Registers a loaded entity in the game's registry and remembers it.
    void AddLoaded(kxMessageHandler* entity);
    // The count is not negative and the file has at least `recordBytes` for each record; else rejects.
    bool CheckCount(std::int32_t count, std::int64_t recordBytes, const char* what);
    // After a record: rejects a file that ended inside it.
    bool CheckRead(const char* what);
    // Attaches what a dynamic object's name and properties ask for (pickup, light, traffic lamp).
    void PlaceLight(kxDynamicObject& object, bool decal, bool flare);
    void BindTrafficLight(kxDynamicObject& object, const std::u16string& properties);
    // Casts the lights' downward probe from the point onto the collision mesh; true on a hit, with where
    // a light map goes and how it is turned.
    bool ProbeGround(const Vec3& from, Vec3& point, Matrix4& matrix);
    // The hooker markers' type picks.
    std::uint32_t markerSeed = 0;
};
