#pragma once
// The working storage of the drivers' best-first route searches over a car path graph: the records made
// ({previous record, node, g, f}), the records waiting, taken smallest f first and, among equals, in the order
// they were put in (a record whose f improves is put in anew), and per node whether it was expanded and
// which record of it waits.
//
// The waiting records live in a four-way heap ordered by (f, order of putting in), which takes them in the
// order one sorted list would (no two records share a place in that order); a replaced record stays in the
// heap and is passed over when it comes up. Records are made in the order they are put in, so a record's
// index is its place among equal f; an entry is one 64-bit number, f's bits above the index, and entries
// compare as numbers. The per-node state is stamped with the search's number, so a search costs nothing
// for the nodes it does not reach and allocates nothing once the storage has grown.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

struct kxPathNode;

class kxRouteSearchState
{
public:
    struct Record
    {
        std::int32_t previous;
        std::int32_t node;
        float g;
        float f;
    };

    // A new search over a graph of `nodeCount` nodes: no records, nothing expanded.
    void Begin(std::size_t nodeCount);
    // Keeps the record and puts it in to wait, as its node's waiting record; its index.
    std::int32_t Open(const Record& record)
    {
        const std::int32_t index = Add(record);
        NodeState& node = nodes[static_cast<std::size_t>(record.node)];
        node.open = search;
        node.waiting = index;
        node.waitingF = record.f;
        Push(Key(record.f, index));
        return index;
    }
    // Opens the record unless its node already waits with an f no larger.
    void OpenIfBetter(const Record& record)
    {
        const NodeState& node = nodes[static_cast<std::size_t>(record.node)];
        if (node.open != search || record.f < node.waitingF)
        {
            Open(record);
        }
    }
    // Keeps the record without putting it in (the record that ends a search); its index.
    std::int32_t Add(const Record& record)
    {
        records.push_back(record);
        return static_cast<std::int32_t>(records.size()) - 1;
    }
    // Takes out the first waiting record that was not replaced and marks its node expanded; -1 when none
    // waits.
    std::int32_t Next();
    bool IsClosed(std::int32_t node) const { return nodes[static_cast<std::size_t>(node)].closed == search; }
    // The node's waiting record; -1 when none waits.
    std::int32_t Waiting(std::int32_t node) const
    {
        const NodeState& state = nodes[static_cast<std::size_t>(node)];
        return state.open == search ? state.waiting : -1;
    }
    const Record& At(std::int32_t record) const { return records[static_cast<std::size_t>(record)]; }
    // The nodes from the first record to `last` along the previous records, in driving order; with `last`
    // -1 (nothing reached) an empty route and false.
    bool Route(std::int32_t last, const std::vector<kxPathNode>& nodes, std::vector<const kxPathNode*>& route) const;

private:
    // f's bits made to sort as the float does (f is never NaN; -0 counts as +0), above the record's index.
    static std::uint64_t Key(float f, std::int32_t record)
    {
        std::uint32_t bits = std::bit_cast<std::uint32_t>(f + 0.0f);
        bits = (bits & 0x80000000u) != 0 ? ~bits : (bits | 0x80000000u);
        return (static_cast<std::uint64_t>(bits) << 32) | static_cast<std::uint32_t>(record);
    }
    static std::int32_t RecordOf(std::uint64_t key) { return static_cast<std::int32_t>(key & 0xFFFFFFFFu); }
    void Push(std::uint64_t key);
    // Takes out the heap's first entry; the heap is not empty.
    std::uint64_t Pop();

    // What a search knows of one node, together: the numbers of the searches that expanded it and that have
    // a record of it waiting, and that record with its f.
    struct NodeState
    {
        std::uint32_t closed;
        std::uint32_t open;
        std::int32_t waiting;
        float waitingF;
    };

    std::vector<Record> records;
    std::vector<std::uint64_t> heap;
    std::vector<NodeState> nodes;
    std::uint32_t search = 0;
};
