// The visibility manager's lists, its grid, the ".KXV" reader and writer, the cull and draw passes of a view
// and the visibility commands of test mode; the compiler is in VisCompiler.cpp.
#include "game/session/VisManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "engine/core/EngineMessages.h"
#include "engine/core/Log.h"
#include "engine/core/MLP.h"
#include "engine/core/Stream.h"
#include "engine/core/VectorHelpers.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "engine/maths/Camera.h"
#include "engine/maths/StreamValues.h"
#include "engine/net/NetNode.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/common/OcclusionMessages.h"
#include "game/session/GameState.h"
#include "game/session/ProgramEntry.h"
#include "game/session/world/WorldRender.h"

// Keeps the lists of entities a view may draw and a grid of blocks that narrows down which ones to
// ask. BuildGrid lays out empty blocks and ReadVisibility replaces them from a file; GridSize ties
// both to BlockAt, which turns a position into a block index. Per view, GatherVisible must run
// first to fill the render set from the camera's block and the lists, then RenderVisible sends
// kxRender to what it chose. The blocks hold plain entity pointers, and `listed` mirrors them so
// that Unlist can clear an entity that goes.
std::int32_t VisSplitCount = 80;
float VisViewDistance = 10000.0f;
float VisOffsetScale = 0.8f;
float VisCompileFov = 100.0f;

namespace
{

// The reader tests for at least 1, 2 and 3, so a new field needs a higher number here and its own
// test in ReadVisibility.
constexpr std::int32_t kVersion = 3;
// With the half height below, every block built here spans y from -5 to 155. BlockAt ignores
// height, so these two only matter to code that uses the box itself.
constexpr float kBlockCentreHeight = 75.0f;
constexpr float kBlockHalfHeight = 80.0f;
// A block's box and its entity count; version 3 adds the node count.
constexpr std::int64_t kBlockBytes = 28;
const Colour kRed{1.0f, 0.0f, 0.0f, 1.0f};

// Delivers kxRender to the entries as they are when the pass starts: a handler that removes or deletes
// an entity shortens the list at once, and the caller's dispatch keeps deleted entities alive meanwhile.
void SendRender(const std::vector<kxMessageHandler*>& list, kxRenderPayload& payload)
{
    const auto messageId = kxRender.Id();
    // The copy keeps the loop's iterators valid when a handler changes the list. The same payload
    // goes to each entity, so whatever one handler writes into it the next one sees.
    const std::vector<kxMessageHandler*> snapshot(list);
    for (kxMessageHandler* entity : snapshot)
    {
        if (entity == nullptr)
        {
            LogMessage(gLog, "Invalid entity in scene");
            continue;
        }
        entity->Handle(messageId, &payload, static_cast<std::int32_t>(sizeof(payload)), 0);
    }
}

// Asks the entity whether it is in view; true when it is, with `draw` still set when it wants kxRender.
bool AskVisible(kxMessageHandler* entity, kxCamera* camera, std::int32_t first, std::int32_t second,
                bool& draw)
{
    // A fresh payload per entity, so one entity's answer cannot leak into the next; a handler that
    // leaves `visible` or `draw` alone yields the payload's defaults.
    kxVisTestPayload payload;
    payload.camera = camera;
    payload.first = first;
    payload.second = second;
    kxSend(entity, kxVisTest, payload);
    draw = payload.draw;
    return payload.visible;
}

void WriteBox(kxOutputStream& out, const Box& box)
{
    // The order must match ReadBox: centre, then half extents. Six floats take 24 bytes, which
    // with the entity count make the 28 of kBlockBytes.
    for (const float value :
         {box.centre.x, box.centre.y, box.centre.z, box.halfExtents.x, box.halfExtents.y, box.halfExtents.z})
    {
        out.WriteFloat(value);
    }
}

// A setting command: parses its argument into the value.
template <class T> class SettingCommand final : public kxConsoleCommand
{
public:
    SettingCommand(const char16_t* word, T& target) : kxConsoleCommand(word), value(target) {}

    void Execute(const std::u16string& arguments) override
    {
        // Any type other than int32 goes through ToFloat, so a setting of a third type needs a
        // branch of its own.
        if constexpr (std::is_same_v<T, std::int32_t>)
        {
            value = ToInt(arguments);
        }
        else
        {
            value = ToFloat(arguments);
        }
    }

private:
    // A reference to the setting itself, so the target must live as long as the command; here both
    // last for the whole run.
    T& value;
};

class VisCompileCommand final : public kxConsoleCommand
{
public:
    VisCompileCommand() : kxConsoleCommand(u"VISCOMPILE") {}

    void Execute(const std::u16string&) override
    {
        if (GameState == nullptr)
        {
            return;
        }
        kxVisManager& manager = *GameState->world.visManager;
        manager.Compile();
        // The order matters: widening changes the blocks in place, so the plain result has to be
        // written before the widened one. The grid in memory stays widened afterwards, until the
        // next build, compile or read.
        manager.WriteVisibility(u"Maps\\PreFuckWorld.KXV", false);
        manager.WriteVisibility(u"Maps\\World.KXV", true);
    }
};

} // namespace

void AddVisCommands()
{
    // Static because the game state is handed bare pointers to these commands, which must outlive
    // this call. They are constructed on the first call, even outside test mode.
    static SettingCommand<std::int32_t> splitCount(u"SPLITCOUNT", VisSplitCount);
    static SettingCommand<float> viewDistance(u"VIEWDISTANCE", VisViewDistance);
    static SettingCommand<float> fov(u"VISFOV", VisCompileFov);
    static SettingCommand<float> offsetScale(u"OFFSETSCALE", VisOffsetScale);
    static VisCompileCommand compile;
    // Each game state of the run has its own table; one that has the commands keeps them as they are.
    if (TestMode == 0 || GameState == nullptr)
    {
        return;
    }
    for (kxConsoleCommand* command :
         std::initializer_list<kxConsoleCommand*>{&splitCount, &viewDistance, &fov, &offsetScale, &compile})
    {
        GameState->AddCommand(command);
    }
}

kxVisManager::kxVisManager() : splitCount(VisSplitCount) {}

void kxVisManager::EntityAdded(kxMessageHandler* entity)
{
    // Tested first because an entity that describes itself as an occluder may answer kxVisTest or
    // kxRender too; without this return it would also land in one of the lists below.
    if (entity->CanHandle(kxOcclusionData.Id()))
    {
        return;
    }
    if (entity->CanHandle(kxVisTest.Id()))
    {
        visTest.push_back(entity);
    }
    else if (entity->CanHandle(kxRender.Id()))
    {
        renderOnly.push_back(entity);
    }
}

void kxVisManager::EntityRemoved(kxMessageHandler* entity)
{
    // The tests run in the same order as in EntityAdded, so the entity is looked for in the list
    // it would have joined. An entity whose answers to CanHandle changed in between would be
    // missed here; Forget does not depend on them.
    if (entity->CanHandle(kxOcclusionData.Id()))
    {
        EraseFirstValue(occluders, entity);
    }
    else if (entity->CanHandle(kxVisTest.Id()))
    {
        EraseFirstValue(visTest, entity);
    }
    else if (entity->CanHandle(kxRender.Id()))
    {
        EraseFirstValue(renderOnly, entity);
    }
    Unlist(entity);
}

void kxVisManager::Forget(kxMessageHandler* entity)
{
    // Searches all three lists by pointer value and calls nothing on the entity, unlike
    // EntityRemoved, which asks it what it handles.
    EraseFirstValue(visTest, entity);
    EraseFirstValue(renderOnly, entity);
    EraseFirstValue(occluders, entity);
    Unlist(entity);
}

int kxVisManager::Broadcast(std::int32_t, void*, std::int32_t, std::int32_t)
{
    return 0;
}

void kxVisManager::AddOccluder(kxMessageHandler* entity)
{
    occluders.push_back(entity);
    // The comparison is unsigned and starts from kNoOccluder, so a negative identifier or one of
    // 10000000 and above never lowers the minimum.
    smallestOccluderId = std::min(smallestOccluderId, static_cast<std::uint32_t>(entity->id));
}

void kxVisManager::AddVisTestEntity(kxMessageHandler* entity)
{
    visTest.push_back(entity);
}

void kxVisManager::RemoveVisTestEntity(kxMessageHandler* entity)
{
    EraseFirstValue(visTest, entity);
}

void kxVisManager::ForgetCity()
{
    occluders.clear();
    // Back to the high start value, or the next city's minimum could stay at an identifier of this
    // one and shift a file's identifiers wrongly.
    smallestOccluderId = kNoOccluder;
    for (kxVisBlock& block : blocks)
    {
        // Only the entity lists go; the boxes, node lists and split count stay, so BlockAt keeps
        // working. `listed` has to be emptied along with them.
        block.entities.clear();
    }
    listed.clear();
}

void kxVisManager::Unlist(kxMessageHandler* entity)
{
    // The set spares a walk over all blocks for an entity none of them lists. This holds only
    // while `listed` contains every non-null block entry, so code that fills blocks must call
    // Relist or a stale pointer could remain.
    if (listed.erase(entity) == 0)
    {
        return;
    }
    for (kxVisBlock& block : blocks)
    {
        // Entries are nulled, not erased, so a block whose entities have all gone still counts as
        // non-empty in GatherVisible and DrawBlocks.
        std::replace(block.entities.begin(), block.entities.end(), entity,
                     static_cast<kxMessageHandler*>(nullptr));
    }
}

void kxVisManager::Relist()
{
    listed.clear();
    for (const kxVisBlock& block : blocks)
    {
        for (kxMessageHandler* entity : block.entities)
        {
            if (entity != nullptr)
            {
                listed.insert(entity);
            }
        }
    }
}

bool kxVisManager::GridSize(std::int32_t split, const Box& box, std::int32_t& nx, std::int32_t& nz)
{
    nx = nz = 0;
    const float hx = box.halfExtents.x;
    const float hz = box.halfExtents.z;
    // Written as negated comparisons so that NaN extents are refused as well.
    if (split < 1 || !(hx > 0.0f) || !(hz > 0.0f) || !std::isfinite(hx) || !std::isfinite(hz))
    {
        return false;
    }
    // The shorter side gets `split` blocks and the longer one more in proportion. Split 80 over
    // half extents 4000 by 2000 gives 160 by 80, or 12800 blocks.
    const float m = hx <= hz ? hx : hz;
    const float fx = static_cast<float>(split) * hx / m;
    const float fz = static_cast<float>(split) * hz / m;
    // Checked before the casts, since converting a float too large for the integer type is
    // undefined. It also keeps both factors small enough for the 64-bit product below.
    if (!(fx < static_cast<float>(kMaxBlocks)) || !(fz < static_cast<float>(kMaxBlocks)))
    {
        return false;
    }
    // The fraction is dropped, so blocks need not be square: half extents 2020 by 2000 at split 80
    // give 80.8, thus 80 columns, with block half widths of 25.25 and 25.
    const auto x = static_cast<std::int64_t>(fx);
    const auto z = static_cast<std::int64_t>(fz);
    if (x < 1 || z < 1 || x * z > kMaxBlocks)
    {
        return false;
    }
    nx = static_cast<std::int32_t>(x);
    nz = static_cast<std::int32_t>(z);
    return true;
}

void kxVisManager::BuildGrid(const Box& box)
{
    // Copied so that a later "SPLITCOUNT" cannot put BlockAt out of step with the blocks already
    // built.
    splitCount = VisSplitCount;
    worldBox = box;
    blocks.clear();
    listed.clear();
    std::int32_t nx = 0;
    std::int32_t nz = 0;
    if (GridSize(splitCount, worldBox, nx, nz))
    {
        blocks.resize(static_cast<std::size_t>(nx) * static_cast<std::size_t>(nz));
        const Vec3& c = worldBox.centre;
        const Vec3& h = worldBox.halfExtents;
        const float bhx = h.x / static_cast<float>(nx);
        const float bhz = h.z / static_cast<float>(nz);
        for (std::int32_t i = 0; i < nx; ++i)
        {
            for (std::int32_t j = 0; j < nz; ++j)
            {
                // Blocks run along z first, index = i * nz + j; BlockAt, Widen and the file's
                // block order rely on the same layout.
                Box& cell = blocks[static_cast<std::size_t>(i) * static_cast<std::size_t>(nz) +
                                   static_cast<std::size_t>(j)]
                                .box;
                // Centres lie at odd multiples of the block's half width from the low edge. With
                // centre 0, half extent 4000 and 160 columns the half width is 25, so the first
                // centres are at -3975 and -3925.
                cell.centre = Vec3{c.x - h.x + static_cast<float>(2 * i + 1) * bhx, kBlockCentreHeight,
                                   c.z - h.z + static_cast<float>(2 * j + 1) * bhz};
                cell.halfExtents = Vec3{bhx, kBlockHalfHeight, bhz};
            }
        }
    }
    else
    {
        LogMessage(gLog, "kxVisManager: split count %d makes no grid over this world", splitCount);
    }
    // Called even when no grid was made, so in test mode "SPLITCOUNT" can still be corrected from
    // the console.
    AddVisCommands();
}

std::int32_t kxVisManager::BlockAt(const Vec3& point) const
{
    std::int32_t nx = 0;
    std::int32_t nz = 0;
    if (!GridSize(splitCount, worldBox, nx, nz))
    {
        return -1;
    }
    const Vec3& c = worldBox.centre;
    const Vec3& h = worldBox.halfExtents;
    // Distance from the low edge in block widths. Over a box at the origin with half extents 4000
    // by 2000 and split 80, blocks are 50 wide; x -3900 and z -1930 give 2 and 1.4, hence index 2
    // * 80 + 1 = 161.
    const float u = (point.x - (c.x - h.x)) / (2.0f * h.x / static_cast<float>(nx));
    const float w = (point.z - (c.z - h.z)) / (2.0f * h.z / static_cast<float>(nz));
    // The low edge belongs to the grid and the high edge does not. NaN coordinates fail the first
    // comparison and are treated as outside.
    if (!(u >= 0.0f) || u >= static_cast<float>(nx) || !(w >= 0.0f) || w >= static_cast<float>(nz))
    {
        return -1;
    }
    const std::int64_t index = static_cast<std::int64_t>(u) * nz + static_cast<std::int64_t>(w);
    // A grid read from a file need not have as many blocks as its split count makes.
    return index < static_cast<std::int64_t>(blocks.size()) ? static_cast<std::int32_t>(index) : -1;
}

void kxVisManager::ReadVisibility(const std::u16string& fileName)
{
    const std::unique_ptr<kxStream> stream = kxFileSystem::OpenRead(fileName);
    ReadVisibility(*stream, GameState != nullptr ? GameState->entities : nullptr);
}

bool kxVisManager::ReadVisibility(kxStream& stream, const kxEntityManager* registry)
{
    if (stream.Size() < 10)
    {
        return false;
    }
    char tag[3] = {};
    stream.ReadBytes(tag, 3);
    if (std::memcmp(tag, "KX2", 3) != 0)
    {
        return false;
    }
    const std::int32_t version = stream.ReadInt32();
    // Split, box and blocks are read into locals and stored only at the end, which is what lets a
    // rejected file leave the grid untouched. A version 0 file keeps the current split and box.
    std::int32_t split = splitCount;
    Box box = worldBox;
    std::uint32_t offset = 0;
    if (version >= 1)
    {
        split = stream.ReadInt32();
        box = ReadBox(stream);
        if (version >= 2)
        {
            // Unsigned, so a negative difference wraps and still adds up right: stored minimum 700
            // and current 500 turn identifier 710 into 510. The current minimum must already be
            // that of the loaded world, since later changes do not shift entries again.
            offset = smallestOccluderId - stream.ReadUInt32();
        }
    }
    else
    {
        LogMessage(gLog, "%s is obsolete", stream.Path().c_str());
    }
    const bool withNodes = version >= 3;
    const auto rejected = [&]
    {
        LogMessage(gLog, "%s is not a valid visibility file, the grid stays as it was",
                   stream.Path().c_str());
        return false;
    };
    const std::int32_t count = stream.ReadInt32();
    // Checked before the vector is sized, so a corrupt count cannot ask for a huge allocation.
    if (!stream.CountFits(count, kBlockBytes + (withNodes ? 4 : 0)))
    {
        return rejected();
    }
    std::vector<kxVisBlock> read(static_cast<std::size_t>(count));
    for (kxVisBlock& block : read)
    {
        block.box = ReadBox(stream);
        const std::int32_t entities = stream.ReadInt32();
        if (!stream.CountFits(entities, 4))
        {
            return rejected();
        }
        block.entities.resize(static_cast<std::size_t>(entities));
        for (kxMessageHandler*& entity : block.entities)
        {
            const auto id = static_cast<std::int32_t>(stream.ReadUInt32() + offset);
            // An identifier without an entity still takes its place as a null entry, so every
            // reader of the list has to skip nulls.
            entity = id != 0 ? kxEntityManager::FindEntity(registry, id) : nullptr;
        }
        if (withNodes)
        {
            const std::int32_t nodes = stream.ReadInt32();
            if (!stream.CountFits(nodes, 4))
            {
                return rejected();
            }
            block.nodes.resize(static_cast<std::size_t>(nodes));
            for (std::int32_t& node : block.nodes)
            {
                node = stream.ReadInt32();
            }
        }
        if (stream.Failed())
        {
            return rejected();
        }
    }
    splitCount = split;
    worldBox = box;
    blocks = std::move(read);
    // The old blocks' entries are gone, so `listed` is rebuilt before any entity can be removed.
    Relist();
    return true;
}

void kxVisManager::Widen()
{
    std::int32_t nx = 0;
    std::int32_t nz = 0;
    if (!GridSize(splitCount, worldBox, nx, nz))
    {
        return;
    }
    const auto count = static_cast<std::int64_t>(blocks.size());
    // Neighbours are read from this copy. Reading the live lists would pass on entities a block
    // had just received and carry them across the grid in loop order, instead of one block far.
    std::vector<std::vector<kxMessageHandler*>> before;
    before.reserve(blocks.size());
    for (const kxVisBlock& block : blocks)
    {
        before.push_back(block.entities);
    }
    for (std::int32_t i = 0; i < nx; ++i)
    {
        for (std::int32_t j = 0; j < nz; ++j)
        {
            const std::int64_t index = static_cast<std::int64_t>(i) * nz + j;
            if (index >= count)
            {
                continue;
            }
            std::vector<kxMessageHandler*>& list = blocks[static_cast<std::size_t>(index)].entities;
            // Starts with the block's own entries, so an entity seen from several neighbours is
            // added once. Node lists are not widened.
            std::unordered_set<kxMessageHandler*> present(list.begin(), list.end());
            for (std::int32_t di = -1; di <= 1; ++di)
            {
                for (std::int32_t dj = -1; dj <= 1; ++dj)
                {
                    const std::int32_t ni = i + di;
                    const std::int32_t nj = j + dj;
                    const std::int64_t neighbour = static_cast<std::int64_t>(ni) * nz + nj;
                    if ((di == 0 && dj == 0) || ni < 0 || ni >= nx || nj < 0 || nj >= nz ||
                        neighbour >= count)
                    {
                        continue;
                    }
                    for (kxMessageHandler* entity : before[static_cast<std::size_t>(neighbour)])
                    {
                        if (entity != nullptr && present.insert(entity).second)
                        {
                            list.push_back(entity);
                        }
                    }
                }
            }
        }
    }
}

bool kxVisManager::WriteVisibility(const std::u16string& fileName, bool widen)
{
    kxOutputStream out(fileName);
    if (!out.IsOpen())
    {
        LogMessage(gLog, "%s could not be written", fileName.c_str());
        return false;
    }
    WriteVisibility(out, widen);
    return true;
}

void kxVisManager::WriteVisibility(kxOutputStream& out, bool widen)
{
    if (widen)
    {
        // Works on the manager's own blocks, not on a copy, so two widened writes in a row spread
        // the entities two blocks far.
        Widen();
    }
    out.Write("KX2", 3);
    out.WriteInt32(kVersion);
    out.WriteInt32(splitCount);
    WriteBox(out, worldBox);
    out.WriteUInt32(smallestOccluderId);
    out.WriteInt32(static_cast<std::int32_t>(blocks.size()));
    for (const kxVisBlock& block : blocks)
    {
        WriteBox(out, block.box);
        // An entry that lost its entity has no identifier to keep.
        const auto live = std::count_if(block.entities.begin(), block.entities.end(),
                                        [](const kxMessageHandler* entity) { return entity != nullptr; });
        // Must equal the number of identifiers written below, nulls left out, or the reader would
        // take an identifier for the node count.
        out.WriteInt32(static_cast<std::int32_t>(live));
        for (const kxMessageHandler* entity : block.entities)
        {
            if (entity != nullptr)
            {
                out.WriteInt32(entity->id);
            }
        }
        // Node indices are stored and read back as they are; the identifier shift does not apply
        // to them.
        out.WriteInt32(static_cast<std::int32_t>(block.nodes.size()));
        for (const std::int32_t node : block.nodes)
        {
            out.WriteInt32(node);
        }
    }
    out.Flush();
    Relist();
}

void kxVisManager::GatherVisible(kxCamera* camera, std::int32_t first, std::int32_t second, kxRenderSet& set)
{
    std::int32_t index = camera != nullptr ? BlockAt(camera->Position()) : -1;
    if (index >= 0)
    {
        // Over an empty block the set falls back on the last block it used that had entries. A
        // camera outside the grid gets no such fallback: the index stays -1 and only the two lists
        // below are asked.
        if (blocks[static_cast<std::size_t>(index)].entities.empty())
        {
            index = set.blockIndex;
        }
        else
        {
            set.blockIndex = index;
        }
    }
    set.visible.clear();
    set.draw.clear();
    lastTested = 0;
    bool draw = true;
    // Deletions a handler asks for wait until every entity has answered.
    if (owner != nullptr)
    {
        owner->BeginDispatch();
    }
    // Checked again because the remembered index comes from the render set and may be unset or
    // date from a larger grid.
    if (index >= 0 && index < static_cast<std::int32_t>(blocks.size()))
    {
        // A handler may change the lists; the block's list is taken as it stands now.
        const std::vector<kxMessageHandler*> listedHere = blocks[static_cast<std::size_t>(index)].entities;
        for (kxMessageHandler* entity : listedHere)
        {
            if (entity == nullptr)
            {
                continue;
            }
            ++lastTested;
            if (AskVisible(entity, camera, first, second, draw))
            {
                (draw ? set.draw : set.visible).push_back(entity);
            }
        }
    }
    for (const std::vector<kxMessageHandler*>* list : {&visTest, &occluders})
    {
        // Copied for the same reason as the block's list: a handler may add or remove entities
        // while the loop runs.
        const std::vector<kxMessageHandler*> asked = *list;
        for (kxMessageHandler* entity : asked)
        {
            ++lastTested;
            if (AskVisible(entity, camera, first, second, draw))
            {
                // Entities from these lists go into `visible` and, if they want kxRender, into
                // `draw` as well, while a block's entry goes into just one of the two.
                set.visible.push_back(entity);
                if (draw)
                {
                    set.draw.push_back(entity);
                }
            }
        }
    }
    if (owner != nullptr)
    {
        owner->EndDispatch();
    }
}

void kxVisManager::RenderVisible(kxRenderPayload& payload, kxRenderSet& set)
{
    if (owner != nullptr)
    {
        owner->BeginDispatch();
    }
    // The set must come from GatherVisible for this view. The render-only list is copied after
    // these handlers have run, so an entity they take off it gets no kxRender in this pass.
    SendRender(set.draw, payload);
    SendRender(renderOnly, payload);
    if (owner != nullptr)
    {
        owner->EndDispatch();
    }
}

void kxVisManager::DrawBlocks(kxCamera* camera)
{
    kxVideo* video = gEngine->video.get();
    if (camera == nullptr || video == nullptr)
    {
        return;
    }
    Vec3 corners[8];
    // Twelve edges, each a pair of indices into `corners`, hence the step of two below.
    int edges[24];
    for (const kxVisBlock& block : blocks)
    {
        if (!camera->frustum.IntersectsBox(block.box))
        {
            continue;
        }
        block.box.GetCornersAndEdges(corners, edges);
        const Colour& colour = block.entities.empty() ? kRed : kWhite;
        for (int e = 0; e < 24; e += 2)
        {
            video->DrawLine(corners[edges[e]], corners[edges[e + 1]], colour);
        }
    }
}
