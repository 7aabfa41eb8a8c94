#pragma once
// The actor: the base of every GUI-side model and widget. Actors form a tree by ownership under a
// director and talk by signalling events, which the director delivers to the sender's subscribers
// or down the whole tree.
//
// Make<T>(Owner, Index, ...) constructs an actor and then runs its virtual Create(Owner, Index);
// TComponent::Free runs the virtual Destroy() while the actor and its children are whole.
// The data fields are public for receivers to read; change them through the Set operations
// where one exists, since those signal.

#include "kernel/ActorEvent.h"
#include "kernel/Component.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TDirector;
class TActorWatch;

class TActor : public TComponent {
public:
    explicit TActor(TComponent* Owner, int Index = 0);

    int32_t Serial = 0;
    int32_t Index = 0;
    int32_t ErrorCode = 0;
    TActorEvent DefaultEvent = evDefault;
    TActorEvent Kind = evDefault;
    TEventMask Pending = 0;
    TEventMask AcceptMask = 0;
    TActor* MessageSender = nullptr;
    TActorEvent MessageEvent = evDefault;
    bool Flag = false;
    bool Enabled = false;
    bool Active = false;
    // Where this actor's events go: normally its director.
    TActor* Handler = nullptr;
    bool Started = false;
    TDirector* Director = nullptr;
    TActor* Root = nullptr;
    bool HasSubscribers = false;
    bool Busy = false;
    std::string Name;

    virtual void SetIndex(int32_t Value) { Index = Value; }
    virtual void SetFlag(bool Value) { Flag = Value; }
    virtual bool GetEnabled() const { return Enabled; }
    virtual void SetEnabled(bool Value);
    virtual std::string GetName() const { return Name; }
    virtual void SetName(const std::string& Text) { Name = Text; }
    virtual void Activate();
    virtual void Deactivate();
    virtual void Start();
    // Notification from a bound control, timer or idle hook; Sender is opaque to the kernel.
    virtual void Changed(void* Sender);
    virtual void Notify(TActor* Subject, TActorEvent Event);
    virtual void Refresh() {}
    // The receiver; the base walks the event down the owned actors.
    virtual void Update(TActor* Sender, TActorEvent Event);

    void Signal(TActorEvent Event, bool Filtered);
    void SetPending(TActorEvent Event, bool Clear);
    void SetKind(TActorEvent Value);
    void SetError(int32_t Code);
    void SetMessage(TActor* Sender, TActorEvent Event) {
        MessageSender = Sender;
        MessageEvent = Event;
    }

    // The current message's sender when it is a C with an event in Events, Index -1 or equal to
    // the sender's, and Condition true; else none.
    template <class C> C* IsMessage(TEventMask Events, bool Condition, int32_t AIndex) const {
        if (!Condition || !InMask(Events, MessageEvent)) return nullptr;
        C* sender = dynamic_cast<C*>(MessageSender);
        return sender && (AIndex == -1 || AIndex == sender->Index) ? sender : nullptr;
    }
    template <class C> C* IsClassMessage(TEventMask Events, bool Condition) const {
        return IsMessage<C>(Events, Condition, -1);
    }
    // Test(C* Sender, TActorEvent Event) -> bool replaces condition and index.
    template <class C, class F> C* IsMessageWhere(TEventMask Events, F&& Test) const {
        C* sender = IsMessage<C>(Events, true, -1);
        return sender && Test(sender, MessageEvent) ? sender : nullptr;
    }

    TActor* OwnerActor() const;
    template <class T> T* Adopt(T* Child) {
        AdoptComponent(Child);
        return Child;
    }

    void Subscribe(TActor* Listener, bool On);
    // Returns whether there were subscribers to deliver to.
    bool DeliverToSubscribers(TActorEvent Event);
    int SubscriberCount() const;

    // True while the director of this actor, or the one its events go to, is delivering: what
    // is signalled now gets queued.
    bool IsDelivering() const;

    void TraceText(std::string_view) {}

protected:
    // The creation step, after the C++ constructors; overrides call the inherited one first.
    virtual void Create(TComponent* Owner, int32_t AIndex);
    // The destruction step, before any C++ destructor and the owned actors' steps: signals
    // Death when subscribed, then deactivates without signalling. Overrides call the inherited
    // one last.
    virtual void Destroy();

private:
    friend class TActorWatch;
    void AfterConstruction() final { Create(GetOwner(), CreationIndex); }
    void BeforeDestruction() final { Destroy(); }
    void AdoptComponent(TActor* Child);
    void PruneSubscribers();

    int32_t CreationIndex;
    // Created on the first subscription, freed when emptied. Entries removed during a delivery
    // are blanked and pruned afterwards, so that the walk stays valid and nothing is freed under
    // it.
    std::unique_ptr<std::vector<TActor*>> Subscribers;
    bool SubscribersBlanked = false;
    // The deliveries in progress that watch this actor, innermost first.
    TActorWatch* Watches = nullptr;
};

// Watches an actor for the length of a delivery: a receiver may free it, and Destroy marks the
// watch, so that the delivery stops touching the freed actor.
class TActorWatch {
public:
    // Out of line: inlined, the compiler takes the link for one that outlives the watch.
    explicit TActorWatch(TActor* AActor);
    TActorWatch(const TActorWatch&) = delete;
    TActorWatch& operator=(const TActorWatch&) = delete;
    // Watches of one actor nest, so this one is the innermost.
    ~TActorWatch();
    bool Gone() const { return Freed; }

private:
    friend class TActor;
    TActor* Actor;
    TActorWatch* Next = nullptr;
    bool Freed = false;
};

// Class test for tables of classes (the class a group follows).
using TActorClass = bool (*)(const TActor*);
template <class C> bool IsInstanceOf(const TActor* Actor) {
    return dynamic_cast<const C*>(Actor) != nullptr;
}
