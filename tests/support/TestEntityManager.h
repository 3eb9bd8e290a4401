#pragma once
// A plain entity manager for tests and benchmarks: identifiers count up from a given start.
#include "engine/core/EntityManager.h"

class TestEntityManager : public kxEntityManager
{
public:
    explicit TestEntityManager(std::int32_t firstId = 1000) { nextId = firstId; }
    std::int32_t NewId() override { return nextId++; }
};
