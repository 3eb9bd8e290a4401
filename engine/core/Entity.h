#pragma once
// Entities: the objects that take part in messaging (cars, triggers, effects, world objects, screens). An
// entity is its own message receiver; it names its class through a type-name object and is deleted through
// its manager, which defers the deletion while it is dispatching.
//
//     class kxCar : public kxVehicle
//     {
//         KX_DECLARE_TYPE(kxCar)
//         KX_DECLARE_HANDLERS(kxCar, kxVehicle,
//                             kxOn<kxUpdate, &kxCar::OnUpdate>,
//                             kxOn<kxGameReset, &kxEntity::Destroy>)
//     public:
//         void OnUpdate(const float* dt);
//     };
#include "engine/core/MessageHandler.h"

class kxEntity : public kxMessageHandler
{
public:
    // Deletes the entity through its receiver (Delete). The argument lets it stand in a handler table.
    virtual void Destroy(void* unused);

    // The root of every handler chain: no table, nothing handled.
    bool CanHandle(std::int32_t messageId) const override;
    int Handle(std::int32_t messageId, void* payload, std::int32_t size, std::int32_t sender) override;
};

// Declares the class's type-name object (built on first use, so it is ready even for code that runs
// before main) and its GetTypeName and GetTypeId. Leaves the access at public.
#define KX_DECLARE_TYPE(Class)                                                                               \
public:                                                                                                      \
    static const kxTypeName& StaticTypeName()                                                                \
    {                                                                                                        \
        static const kxTypeName typeName(#Class);                                                            \
        return typeName;                                                                                     \
    }                                                                                                        \
    std::u16string& GetTypeName(std::u16string& out) const override                                          \
    {                                                                                                        \
        out = StaticTypeName().name;                                                                         \
        return out;                                                                                          \
    }                                                                                                        \
    std::uint32_t GetTypeId() const override { return StaticTypeName().id; }
