#pragma once
// The visibility manager decides, per rendered view, which entities are worth drawing. It follows the
// game's entity manager as a listener and keeps three lists: the occluders (the city's objects, filled by
// the loader when there is no visibility file), the entities that answer kxVisTest, and those that only
// render. Over the city lies a grid of blocks; for each block the compiler (VisCompiler.cpp) works out
// offline which occluders can be seen from inside it, and the ".KXV" file keeps that, so a frame asks only
// what the camera's block lists instead of every object in the city.
//
//     manager.GatherVisible(camera, 1, 31, set);   // the cull pass: fills set.visible and set.draw
//     manager.RenderVisible(payload, set);         // the draw pass: kxRender to set.draw, then render-only
//
// File ".KXV" (little-endian): "KX2", int32 version (3 written; 0 to 3 read), int32 split count and six
// floats of world box (version 1 on), int32 smallest occluder identifier (version 2 on), int32 block count,
// then per block six floats of box, int32 entity count and the entities' identifiers, and (version 3) an
// int32 node count and the indices of the car path nodes seen from the block.
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/EntityManager.h"
#include "engine/maths/Maths.h"

class kxCamera;
class kxOutputStream;
class kxRenderSet;
class kxStream;
class kxVisQuery;
struct kxOccluderRecord;
struct kxRenderPayload;

// What steers grid building and compiling; the test-mode commands "SPLITCOUNT", "VIEWDISTANCE", "VISFOV"
// and "OFFSETSCALE" set them, and they take effect at the next grid build or compile.
// Blocks along the shorter side of the world box.
extern std::int32_t VisSplitCount;
// Far distance of the compile views.
extern float VisViewDistance;
// How far towards its corners a block's compile cameras stand.
extern float VisOffsetScale;
// Field of view of the compile views, in degrees.
extern float VisCompileFov;

class kxVisBlock
{
public:
    // Finds what is visible from this block: the occluders it encloses directly, the others by occlusion
    // queries from four cameras standing towards its corners. A block over none of the city's collision
    // geometry stays empty.
    void Compile(std::vector<kxOccluderRecord>& records, std::int32_t blockIndex, std::int32_t blockCount);
    void RenderView(kxCamera& camera, std::vector<kxOccluderRecord*>& candidates,
                    std::deque<kxVisQuery>& queries, std::int32_t view, std::int32_t viewCount,
                    std::int32_t blockIndex, std::int32_t blockCount);
    // Pass 0 lays down the candidates' depth; pass 1 asks a query of each, and of each car path node at a
    // distance between 1000 and 4000.
    void OcclusionPass(kxCamera& camera, std::vector<kxOccluderRecord*>& candidates,
                       std::deque<kxVisQuery>& queries, std::int32_t pass);

    Box box;
    // May hold empty entries: identifiers that named no entity when the file was read, entities gone since.
    std::vector<kxMessageHandler*> entities;
    // Car path graph A nodes seen from the block.
    std::vector<std::int32_t> nodes;
};

class kxVisManager : public kxEntityListener
{
public:
    static constexpr std::uint32_t kNoOccluder = 10000000;
    // A grid larger than this is refused: a mistyped "SPLITCOUNT" must not take all memory.
    static constexpr std::int64_t kMaxBlocks = 262144;

    kxVisManager();

    // By what the entity accepts: occluders join only through AddOccluder; an entity answering kxVisTest
    // joins the vis-test list; one that only renders joins the render-only list.
    void EntityAdded(kxMessageHandler* entity) override;
    // Leaves its list, and no block or occluder list keeps it: it may be destroyed without a word later.
    void EntityRemoved(kxMessageHandler* entity) override;
    void Forget(kxMessageHandler* entity) override;
    void Clear() override {}
    // Delivers nothing.
    int Broadcast(std::int32_t messageId, void* payload, std::int32_t size, std::int32_t sender) override;

    // Also lowers the smallest occluder identifier to the entity's.
    void AddOccluder(kxMessageHandler* entity);
    void AddVisTestEntity(kxMessageHandler* entity);
    void RemoveVisTestEntity(kxMessageHandler* entity);

    // The grid's columns along x and z for a split count and box; false when they make no grid (no split,
    // an empty or broken box, too many blocks).
    static bool GridSize(std::int32_t split, const Box& box, std::int32_t& nx, std::int32_t& nz);
    // Fresh empty blocks over the box from the current "SPLITCOUNT"; in a test session the first build of a
    // run adds the visibility commands to the game state.
    void BuildGrid(const Box& box);
    // A ".KXV" file into the grid. Missing, short or wrongly tagged files change nothing; a file that ends
    // inside its records or holds counts beyond its bytes is logged and changes nothing either.
    void ReadVisibility(const std::u16string& fileName);
    // Stored identifiers are shifted by the difference of smallest occluder identifiers and looked up in
    // the registry (null: every entry empty).
    bool ReadVisibility(kxStream& stream, const kxEntityManager* registry);
    // Version 3; with `widen`, each block first takes its eight neighbours' entities. False, logged, when
    // the file cannot be written.
    bool WriteVisibility(const std::u16string& fileName, bool widen);
    void WriteVisibility(kxOutputStream& out, bool widen);
    void Widen();
    // The block index of a point; -1 outside the grid.
    std::int32_t BlockAt(const Vec3& point) const;

    // Fills the render set: the camera's block (or the last non-empty one the set used) supplies the
    // entities compiled as visible from it, then the vis-test and occluder lists are asked. `first` and
    // `second` go into each kxVisTest.
    void GatherVisible(kxCamera* camera, std::int32_t first, std::int32_t second, kxRenderSet& set);
    // kxRender to the set's draw list, then to the render-only list.
    void RenderVisible(kxRenderPayload& payload, kxRenderSet& set);
    void PreRender() {}
    // The blocks in view as boxes: white with entities, red without.
    void DrawBlocks(kxCamera* camera);
    // The grid rebuilt and compiled on the loaded world ("VISCOMPILE").
    void Compile();
    // The city goes: the occluders and every block's lists with it, before its entities are deleted.
    void ForgetCity();

    std::vector<kxVisBlock> blocks;
    std::vector<kxMessageHandler*> occluders;
    std::vector<kxMessageHandler*> visTest;
    std::vector<kxMessageHandler*> renderOnly;
    Box worldBox;
    std::int32_t splitCount = 0;
    // Stored identifiers are relative to it.
    std::uint32_t smallestOccluderId = kNoOccluder;
    // Entities asked kxVisTest by the last gather.
    std::int32_t lastTested = 0;

private:
    // Empties the block entries of an entity that goes.
    void Unlist(kxMessageHandler* entity);
    // Notes every entity the blocks list.
    void Relist();

    std::unordered_set<kxMessageHandler*> listed;
};

// Adds the test-mode visibility commands to the game state, once per run.
void AddVisCommands();
