/*
 * Builds a reproducible mission graph from a few options. Every random choice comes from one
 * generator seeded once, so the order of the draws is part of the result: a draw added or moved
 * changes everything after it. Nodes and their tree links come first, then a walk records the
 * order in which the writer will meet them, and only then are the backward links added.
 */
#include "tools/script/ScriptGenerator.h"

#include <functional>

namespace
{

// A linear congruential generator on wrapping 32-bit arithmetic. The lowest eight bits of the
// state, which repeat soonest in such a generator, are dropped.
class Random
{
public:
    explicit Random(std::uint32_t seed) : state(seed) {}
    std::uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // n must be above zero; the result runs from 0 to n - 1.
    std::int32_t Below(std::int32_t n) { return static_cast<std::int32_t>(Next() % static_cast<std::uint32_t>(n)); }
    float Unit() { return static_cast<float>(Next() & 0xFFFF) / 65535.0f; }

private:
    std::uint32_t state;
};

kxScriptNode MakeNode(Random& random)
{
    static const char* const kClasses[] = {"kxDummyTrigger", "kxCountTrigger", "kxDelayTrigger", "kxTimeTrigger",
                                           "kxKeyTrigger",   "kxRandomTrigger", "kxEnableTrigger", "kxDisableTrigger"};
    kxScriptNode node;
    node.className = kClasses[random.Below(8)];
    const std::int32_t x = random.Below(4000);
    const std::int32_t y = random.Below(4000);
    node.box = {x, y, x + 120, y + 40};
    if (node.className == "kxCountTrigger")
    {
        node.values["start"] = random.Below(3);
        node.values["target"] = random.Below(10);
        node.values["operation"] = random.Below(7);
    }
    else if (node.className == "kxTimeTrigger")
    {
        node.values["duration"] = static_cast<float>(random.Below(600)) / 10.0f;
    }
    else if (node.className == "kxKeyTrigger")
    {
        node.values["mode"] = random.Below(3);
        std::vector<std::int32_t> keys(static_cast<std::size_t>(1 + random.Below(3)));
        for (std::int32_t& key : keys)
        {
            key = random.Below(255);
        }
        node.values["keys"] = keys;
    }
    else if (node.className == "kxRandomTrigger")
    {
        node.values["count"] = 1 + random.Below(3);
    }
    return node;
}

} // namespace

kxScript GenerateScriptTree(const kxScriptTreeOptions& options)
{
    Random random(options.seed);
    kxScript script;
    script.version = options.version;
    kxScriptNode& start = script.nodes.emplace_back();
    start.className = "kxStartTrigger";
    start.values["internalName"] = std::u16string(u"Generated");
    script.roots.push_back(0);
    for (std::int32_t i = 1; i < options.nodeCount; ++i)
    {
        script.nodes.push_back(MakeNode(random));
        // Node 1 under the start trigger, node i under node i / 2.
        const std::int32_t parent = i == 1 ? 0 : i / 2;
        script.nodes[static_cast<std::size_t>(parent)].links.push_back(i);
    }
    // Cross links only to nodes the writer has met before the linking node, so the tree keeps its depth.
    std::vector<std::int32_t> order;
    order.reserve(script.nodes.size());
    // Depth first in link order, as the writer goes. It has to finish before any cross link
    // exists, since a cycle would make the recursion endless.
    std::function<void(std::int32_t)> visit = [&](std::int32_t index) {
        order.push_back(index);
        for (const std::int32_t child : script.nodes[static_cast<std::size_t>(index)].links)
        {
            visit(child);
        }
    };
    if (!script.nodes.empty())
    {
        visit(0);
    }
    // Position 0 is the start trigger, which has nothing before it to link to. A target may be an
    // ancestor, and that is how cycles arise.
    for (std::size_t position = 1; position < order.size(); ++position)
    {
        if (random.Unit() < options.crossLinkShare)
        {
            const std::int32_t target = order[static_cast<std::size_t>(random.Below(static_cast<std::int32_t>(position)))];
            script.nodes[static_cast<std::size_t>(order[position])].links.push_back(target);
        }
    }
    return script;
}
