#pragma once
// Message receivers. A message is a type identifier plus a payload passed by pointer and size, delivered
// synchronously through kxMessageHandler::Handle. Each class maps message identifiers to its handlers in a
// static table of its own, filled the first time an object of the class is built; a message the class
// does not handle falls through to its handler base.
//
// A class declares its table with KX_DECLARE_HANDLERS (see Entity.h for the whole pattern):
//
//     KX_DECLARE_HANDLERS(kxCar, kxVehicle,
//                         kxOn<kxUpdate, &kxCar::OnUpdate>,
//                         kxOn<kxRender, &kxCar::OnRender>)
//
// A handler is a member function of the class or of one of its bases, in one of these shapes (any return
// type; the result is dropped):
//     void F();                                        the payload is not needed
//     void F(void* payload);                           raw payload
//     void F(void* payload, int32 size, int32 sender); raw payload, its size, the sender value
//     void F(const T* payload);                        typed: runs only when size >= sizeof(T)
// Payloads that arrive from the network are raw bytes: read them with the size, never as a typed record.
//
// Frames from the network are refused unless the receiving class declares them: it hides AcceptsPeerMessage
// with its own, usually a table of kxPeerMessage (which message, from whom, at what size) passed to
// AdmitsPeerMessage. A refused frame runs nothing; it is counted and logged as a line of its sender's, at
// most one a second whatever message it names.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine/core/TypeName.h"

class kxEntityManager;
class kxMessageHandler;

// The sender values Handle receives: 0 for a local send; on the host, the id of the peer whose frame it is
// (3 and up); on a client, kHostSender for a frame from the host.
constexpr std::int32_t kHostSender = -1;

// Who may send a class one message over the network.
enum class kxPeerFrom : std::uint8_t
{
    // The host, to a receiver on a client.
    Host,
    // The peer that owns the receiver (the class names it), to a receiver on the host.
    Owner,
    // Any peer, to a receiver on the host that checks for itself what that peer may ask.
    AnyPeer,
};

// One message a class takes from the network: which, from whom, and the payload sizes it reads.
struct kxPeerMessage
{
    const kxTypeName* message;
    kxPeerFrom from;
    std::int32_t minSize;
    std::int32_t maxSize;
};

// Whether one of the declared messages admits the frame. `ownerPeer` is the peer that owns the receiver,
// 0 when none does.
bool AdmitsPeerMessage(std::span<const kxPeerMessage> declared, std::int32_t messageId, std::int32_t size,
                       std::int32_t sender, std::int32_t ownerPeer = 0);

// The receiver's entry for one message: (receiver, payload, size in bytes, sender value).
using kxHandlerFunction = void (*)(kxMessageHandler* receiver, void* payload, std::int32_t size,
                                   std::int32_t sender);

struct kxHandlerEntry
{
    std::int32_t messageId;
    kxHandlerFunction handler;
};

class kxMessageHandler
{
public:
    kxMessageHandler() = default;
    // Registration belongs to the object, never to its copy.
    kxMessageHandler(const kxMessageHandler&) noexcept {}
    kxMessageHandler& operator=(const kxMessageHandler&) noexcept { return *this; }
    // A registered receiver leaves its manager: the listeners forget it and its identifier is erased
    // (no kxSceneDel is sent).
    virtual ~kxMessageHandler();

    // Copies the class's type name into `out` and returns it.
    virtual std::u16string& GetTypeName(std::u16string& out) const = 0;
    virtual std::uint32_t GetTypeId() const = 0;
    // Whether the class or one of its handler bases has an entry for the message.
    virtual bool CanHandle(std::int32_t messageId) const = 0;
    // 1 when an entry ran, 0 when neither the class nor a handler base has one, or the frame was refused.
    // `sender` is 0 for local sends, else where the frame came from (see kHostSender).
    virtual int Handle(std::int32_t messageId, void* payload, std::int32_t size, std::int32_t sender) = 0;

    // Deletes the object: through its manager when registered (deferred while the manager dispatches),
    // otherwise at once.
    void Delete();

    // Whether a frame from the network (sender not 0) may reach the class's handlers: never, unless a class
    // hides this with its own answer (see kxPeerMessage). Derived classes inherit the nearest answer.
    static bool AcceptsPeerMessage(kxMessageHandler* /*receiver*/, std::int32_t /*messageId*/, std::int32_t /*size*/,
                                   std::int32_t /*sender*/)
    {
        return false;
    }
    // The end of every chain of handler tables (see KX_DECLARE_HANDLERS): nothing handled.
    static int HandleByTables(kxMessageHandler* /*receiver*/, std::int32_t /*messageId*/, void* /*payload*/,
                              std::int32_t /*size*/, std::int32_t /*sender*/)
    {
        return 0;
    }

    // The manager this receiver is registered with, and its identifier there; null and 0 when unregistered.
    kxEntityManager* owner = nullptr;
    std::int32_t id = 0;
};

// Sends a declared message straight to a receiver: the identifier comes from the message and the size from
// the payload's type. Payloads of network frames are raw bytes and keep the raw Handle.
template <typename Payload>
int kxSend(kxMessageHandler* receiver, const kxTypeName& message, Payload& payload, std::int32_t sender = 0)
{
    return receiver->Handle(message.Id(), &payload, static_cast<std::int32_t>(sizeof(Payload)), sender);
}

// Appends {messageId, handler} at entries[count] unless `registered` is set, under the one lock that
// serialises registration across every class. The flag is tested before the lock so that every
// construction after the first costs one load per message, and again under it so that two first
// constructions racing on two threads append the entry once.
void RegisterHandlerEntry(std::atomic<bool>& registered, kxHandlerEntry* entries, std::atomic<std::size_t>& count,
                          std::uint32_t messageId, kxHandlerFunction handler);

// Every message identifier that some class built so far has a handler for, in ascending order (a copy, for
// diagnostics and tests).
std::vector<std::int32_t> HandledMessageIds();

// A typed handler whose payload was too short or missing: logged, and the handler does not run.
void ReportShortPayload(const kxMessageHandler* receiver, std::int32_t size, std::size_t expected);

// A frame from the network that the receiving class does not take: counted and logged as a line of the
// sender's (see kxLogSource), so a sender that varies the message still writes a line a second at most;
// returns 0, Handle's answer for it.
int RefusePeerMessage(const kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                      std::int32_t sender);
// Frames refused so far in this run.
std::int64_t RefusedPeerMessages();

// The log source a sender value stands for: the host for kHostSender, else the peer.
struct kxLogSource;
kxLogSource SenderLogSource(std::int32_t sender);

// One table entry in a class's declaration: message type object and member function.
namespace kxhandlers
{
template <const kxTypeName& Message>
struct MessageTag
{
};
} // namespace kxhandlers

template <const kxTypeName& Message, auto Member>
struct kxOn
{
    static constexpr const kxTypeName* message = &Message;
    static constexpr auto member = Member;
    using Tag = kxhandlers::MessageTag<Message>;
};

namespace kxhandlers
{

template <typename T>
struct MemberTraits;

#define KX_MEMBER_TRAITS(qualifiers)                                                                         \
    template <typename R, typename C, typename... Args>                                                      \
    struct MemberTraits<R (C::*)(Args...) qualifiers>                                                        \
    {                                                                                                        \
        using Class = C;                                                                                     \
        static constexpr std::size_t arity = sizeof...(Args);                                                \
        template <std::size_t I>                                                                             \
        using Arg = std::tuple_element_t<I, std::tuple<Args...>>;                                            \
    };
KX_MEMBER_TRAITS()
KX_MEMBER_TRAITS(const)
KX_MEMBER_TRAITS(noexcept)
KX_MEMBER_TRAITS(const noexcept)
#undef KX_MEMBER_TRAITS

template <typename T>
inline constexpr bool kIsRawPayload = std::is_same_v<T, void*> || std::is_same_v<T, const void*>;

// The table's function for one member: casts the receiver to the declaring class and calls the member in
// the shape it was written in.
template <typename Class, auto Member>
void Call(kxMessageHandler* receiver, void* payload, std::int32_t size, std::int32_t sender)
{
    using Traits = MemberTraits<decltype(Member)>;
    static_assert(std::is_base_of_v<typename Traits::Class, Class>,
                  "a handler must be a member of the class or of one of its bases");
    Class* self = static_cast<Class*>(receiver);
    if constexpr (Traits::arity == 0)
    {
        (self->*Member)();
    }
    else if constexpr (Traits::arity == 1)
    {
        using P = typename Traits::template Arg<0>;
        static_assert(std::is_pointer_v<P>, "a one-argument handler takes the payload pointer");
        if constexpr (kIsRawPayload<P>)
        {
            (self->*Member)(payload);
        }
        else
        {
            using T = std::remove_cv_t<std::remove_pointer_t<P>>;
            if (payload == nullptr || size < 0 || static_cast<std::size_t>(size) < sizeof(T))
            {
                ReportShortPayload(receiver, size, sizeof(T));
                return;
            }
            (self->*Member)(static_cast<P>(payload));
        }
    }
    else
    {
        static_assert(Traits::arity == 3, "handlers take (), (payload), or (payload, size, sender)");
        static_assert(kIsRawPayload<typename Traits::template Arg<0>>,
                      "a three-argument handler takes the raw payload");
        (self->*Member)(payload, size, sender);
    }
}

// Distinct message objects give distinct tag types; comparing types, unlike comparing addresses, stays a
// constant expression in every build (sanitizers included).
template <typename First, typename... Rest>
constexpr bool DistinctMessages()
{
    if constexpr (sizeof...(Rest) == 0)
    {
        return true;
    }
    else
    {
        return (!std::is_same_v<typename First::Tag, typename Rest::Tag> && ...) && DistinctMessages<Rest...>();
    }
}

// Matches no message: the cache starts here, and 0 is never a type identifier.
inline constexpr kxHandlerEntry kNoEntry{0, nullptr};

} // namespace kxhandlers

// The static handler table of one class. Entries live in a fixed array sized by the declaration, so the
// table never moves while other threads read it; the count, the registered flags and the one-entry cache
// are atomics because lookups take no lock.
template <typename Class, typename... Ons>
class kxHandlerTable
{
public:
    static_assert(sizeof...(Ons) > 0, "a handler table needs at least one entry");
    static_assert(kxhandlers::DistinctMessages<Ons...>(), "a message appears twice in one handler table");
    static constexpr std::size_t kCapacity = sizeof...(Ons);

    // Called from every construction: appends each message the first time, under the global lock.
    static void Register()
    {
        std::size_t slot = 0;
        ((registered[slot].load(std::memory_order_acquire)
              ? void()
              : RegisterHandlerEntry(registered[slot], entries, count, Ons::message->id,
                                     &kxhandlers::Call<Class, Ons::member>),
          ++slot),
         ...);
    }

    // The class's own entry for the message, or null: the cached entry first, then a scan from the start.
    static const kxHandlerEntry* Find(std::int32_t messageId)
    {
        const kxHandlerEntry* cached = cache.load(std::memory_order_acquire);
        if (cached->messageId == messageId && cached->handler != nullptr)
        {
            return cached;
        }
        const std::size_t n = count.load(std::memory_order_acquire);
        for (std::size_t i = 0; i < n; ++i)
        {
            if (entries[i].messageId == messageId)
            {
                cache.store(&entries[i], std::memory_order_release);
                return &entries[i];
            }
        }
        return nullptr;
    }

    static std::size_t Count() { return count.load(std::memory_order_acquire); }
    static const kxHandlerEntry& Entry(std::size_t index) { return entries[index]; }
    static const kxHandlerEntry* Cached() { return cache.load(std::memory_order_acquire); }

private:
    static inline kxHandlerEntry entries[kCapacity] = {};
    static inline std::atomic<std::size_t> count{0};
    static inline std::atomic<bool> registered[kCapacity] = {};
    static inline std::atomic<const kxHandlerEntry*> cache{&kxhandlers::kNoEntry};
};

// Builds a class's table when an object of it is constructed (also by copy); takes no space.
template <typename Class>
struct kxHandlerRegistration
{
    kxHandlerRegistration() { Class::RegisterClassHandlers(); }
    kxHandlerRegistration(const kxHandlerRegistration&) { Class::RegisterClassHandlers(); }
    kxHandlerRegistration& operator=(const kxHandlerRegistration&) { return *this; }
};

// Declares the class's handler table (a list of kxOn entries) and its CanHandle and Handle. `Base` is the
// class whose handlers answer what this table lacks: the direct base as a rule; kxEntity (or
// kxMessageHandler) for a class that wants no fallback. A frame from a network peer reaches the tables
// only when the AcceptsPeerMessage that the receiver's own class sees lets it; the bases' tables are then
// searched without asking again. Leaves the access at public.
// The table type is only named inside member function bodies, so the macro may stand anywhere in the
// class, before or after the handlers it names.
#define KX_DECLARE_HANDLERS(Class, Base, ...)                                                                \
public:                                                                                                      \
    static auto HandlerTableType() { return std::type_identity<kxHandlerTable<Class, __VA_ARGS__>>{}; }      \
    static void RegisterClassHandlers() { decltype(HandlerTableType())::type::Register(); }                  \
    bool CanHandle(std::int32_t messageId) const override                                                    \
    {                                                                                                        \
        static_assert(std::is_base_of_v<Base, Class>, "the handler base must be a base of the class");      \
        return decltype(HandlerTableType())::type::Find(messageId) != nullptr || Base::CanHandle(messageId); \
    }                                                                                                        \
    int Handle(std::int32_t messageId, void* payload, std::int32_t size, std::int32_t sender) override       \
    {                                                                                                        \
        if (sender != 0 && !Class::AcceptsPeerMessage(this, messageId, size, sender))                        \
        {                                                                                                    \
            return RefusePeerMessage(this, messageId, size, sender);                                         \
        }                                                                                                    \
        return Class::HandleByTables(this, messageId, payload, size, sender);                                \
    }                                                                                                        \
    static int HandleByTables(Class* self, std::int32_t messageId, void* payload, std::int32_t size,         \
                              std::int32_t sender)                                                           \
    {                                                                                                        \
        if (const kxHandlerEntry* entry = decltype(HandlerTableType())::type::Find(messageId))               \
        {                                                                                                    \
            entry->handler(self, payload, size, sender);                                                     \
            return 1;                                                                                        \
        }                                                                                                    \
        return Base::HandleByTables(self, messageId, payload, size, sender);                                 \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    [[no_unique_address]] kxHandlerRegistration<Class> handlerRegistration;                                  \
                                                                                                             \
public:

// The table a class declared with KX_DECLARE_HANDLERS.
template <typename Class>
using kxHandlerTableOf = typename decltype(Class::HandlerTableType())::type;
