#pragma once
// The actor events, their names and the event masks of the kernel.

#include <cstdint>
#include <initializer_list>

enum TActorEvent : uint8_t {
    evDefault,
    evReset,
    evDeath,
    evSignal,
    evTrace,
    evError,
    evTimeOut,
    evActivate,
    evIdle,
    evChange,
    evUpdate,
    evSelect,
    evEnable,
    evActive,
    evConfig,
    evMode,
    evState,
    evStatus,
    evValue,
    evRefresh,
    evScale,
    evSource,
    evRange,
    evPoint,
    evSign,
    evSize,
    evRate
};

constexpr int ActorEventCount = 27;

// The event names in event order; ActorEventName gives "" for a number outside the table.
extern const char* const ActorEventNames[ActorEventCount];
const char* ActorEventName(TActorEvent Event);

// Bit n stands for event n.
using TEventMask = uint32_t;

constexpr TEventMask EventBit(TActorEvent Event) {
    return Event < 32 ? TEventMask{1} << Event : TEventMask{0};
}
constexpr bool InMask(TEventMask Mask, TActorEvent Event) {
    return (Mask & EventBit(Event)) != 0;
}
constexpr TEventMask EventMask(std::initializer_list<TActorEvent> Events) {
    TEventMask mask = 0;
    for (TActorEvent event : Events)
        mask |= EventBit(event);
    return mask;
}

// Reset, Death, Signal, Activate: always sent down the whole tree.
constexpr TEventMask DefaultBroadcastMask = 0x8E;
// Every event except Default, Change, Update, Active, State, Status and Refresh: these reach
// owned actors and subscribers also when those are not Active.
constexpr TEventMask AlwaysDelivered = 0x7F4D9FE;
// Reset, Signal, Trace, Error, Activate, Idle, Change, Update, State.
constexpr TEventMask DefaultAcceptMask = 0x107BA;
