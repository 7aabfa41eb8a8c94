#include "kernel/Actor.h"

#include "kernel/Director.h"

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace {

// The unqualified class name of an object, as the actor's default name.
std::string ClassNameOf(const TActor& Actor) {
    const char* mangled = typeid(Actor).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    if (name.find('<') == std::string::npos) {
        const size_t scope = name.rfind("::");
        if (scope != std::string::npos) name.erase(0, scope + 2);
    }
    return name;
}

// Restores a subject's current message when a signal returns or throws.
class TMessageKeeper {
public:
    explicit TMessageKeeper(TActor& ASubject)
        : Subject(ASubject), Sender(ASubject.MessageSender), Event(ASubject.MessageEvent) {}
    TMessageKeeper(const TMessageKeeper&) = delete;
    TMessageKeeper& operator=(const TMessageKeeper&) = delete;
    ~TMessageKeeper() { Subject.SetMessage(Sender, Event); }

private:
    TActor& Subject;
    TActor* Sender;
    TActorEvent Event;
};

} // namespace

TActor::TActor(TComponent* Owner, int AIndex) : TComponent(Owner), CreationIndex(AIndex) {}

void TActor::Create(TComponent*, int32_t AIndex) {
    Pending = 0;
    HasSubscribers = false;
    AcceptMask = DefaultAcceptMask;
    if (TActor* owner = OwnerActor()) {
        if (!Director) Director = owner->Director;
        if (!Root) Root = owner->Root;
        if (Root) {
            Serial = Root->Serial;
            ++Root->Serial;
        }
        Handler = owner->Handler;
        DefaultEvent = owner->DefaultEvent;
        SetKind(owner->Kind);
        SetIndex(AIndex == -1 ? owner->Index : AIndex);
    } else {
        Serial = 1;
        DefaultEvent = evUpdate;
        SetKind(evUpdate);
    }
    Name = ClassNameOf(*this);
}

void TActor::Destroy() {
    if (InMask(AcceptMask, evDeath)) Signal(evDeath, false);
    for (TActor* dispatcher : {Handler, static_cast<TActor*>(Director)})
        if (auto* director = dynamic_cast<TDirector*>(dispatcher)) director->Script.Forget(this);
    // Nothing goes out from a dying actor after its Death, but its own deactivation runs (a
    // widget unhooks its control there); a whole tree going down this way queues nothing.
    Handler = nullptr;
    Deactivate();
    Subscribers.reset();
    HasSubscribers = false;
}

void TActor::SetEnabled(bool Value) {
    Enabled = Value;
    Signal(evEnable, true);
}

void TActor::Activate() {
    if (Active) return;
    Active = true;
    if (!Started) Start();
    Signal(evActivate, true);
}

void TActor::Deactivate() {
    if (!Active) return;
    Active = false;
    Signal(evActivate, true);
}

void TActor::Start() {
    if (Started) return;
    Started = true;
    if (Director) Director->Update(this, evReset);
}

void TActor::Changed(void*) {
    Signal(Kind, true);
}

void TActor::Notify(TActor* Subject, TActorEvent Event) {
    if (!Subject) return;
    if (Event == evDefault) Event = Subject->DefaultEvent;
    if (Event == Subject->Kind || Event == evActivate || Event == evRefresh ||
        Event == Subject->DefaultEvent)
        Subject->Refresh();
    if (!Subject->Handler || Event == evDefault) return;
    TMessageKeeper keeper(*Subject);
    if (Event == evDeath || Event == evSignal) {
        if (Subject->Root) Subject->Root->Update(Subject, Event);
    } else {
        Subject->Handler->Update(Subject, Event);
    }
}

void TActor::Signal(TActorEvent Event, bool Filtered) {
    if (Filtered && !InMask(AcceptMask, Event)) return;
    Notify(this, Event);
}

void TActor::SetPending(TActorEvent Event, bool Clear) {
    if (Clear) {
        Pending &= ~EventBit(Event);
        return;
    }
    Pending |= EventBit(Event);
    if (Director) Director->IdlePending = true;
}

void TActor::SetKind(TActorEvent Value) {
    Kind = Value;
    AcceptMask |= EventBit(Value);
}

void TActor::SetError(int32_t Code) {
    ErrorCode = Code;
    Signal(evError, true);
}

bool TActor::IsDelivering() const {
    for (const TActor* dispatcher : {static_cast<TActor*>(Director), Handler})
        if (auto* director = dynamic_cast<const TDirector*>(dispatcher))
            if (director->Script.GetDepth() > 0) return true;
    return false;
}

TActor* TActor::OwnerActor() const {
    return dynamic_cast<TActor*>(GetOwner());
}

void TActor::AdoptComponent(TActor* Child) {
    if (Child && Child->OwnerActor() != this) InsertComponent(Child);
}

void TActor::Subscribe(TActor* Listener, bool On) {
    if (!Listener) return;
    if (On) {
        if (!Subscribers) Subscribers = std::make_unique<std::vector<TActor*>>();
        if (Director) Handler = Director;
        if (std::find(Subscribers->begin(), Subscribers->end(), Listener) == Subscribers->end()) {
            Listener->AcceptMask |= EventBit(evDeath);
            Subscribers->push_back(Listener);
            HasSubscribers = true;
        }
        return;
    }
    if (!Subscribers) return;
    if (Busy) {
        for (TActor*& entry : *Subscribers)
            if (entry == Listener) {
                entry = nullptr;
                SubscribersBlanked = true;
            }
        return;
    }
    std::erase(*Subscribers, Listener);
    PruneSubscribers();
}

void TActor::PruneSubscribers() {
    if (SubscribersBlanked) {
        std::erase(*Subscribers, nullptr);
        SubscribersBlanked = false;
    }
    if (Subscribers->empty()) {
        Subscribers.reset();
        HasSubscribers = false;
    }
}

int TActor::SubscriberCount() const {
    if (!Subscribers) return 0;
    return static_cast<int>(
        std::count_if(Subscribers->begin(), Subscribers->end(), [](TActor* a) { return a; }));
}

bool TActor::DeliverToSubscribers(TActorEvent Event) {
    if (!HasSubscribers || !Subscribers) return false;
    // Busy keeps the list alive; a subscriber added during the walk waits for the next event.
    class TBusy {
    public:
        explicit TBusy(TActor& ASource) : Source(ASource), WasBusy(ASource.Busy) {
            Source.Busy = true;
        }
        TBusy(const TBusy&) = delete;
        TBusy& operator=(const TBusy&) = delete;
        ~TBusy() {
            Source.Busy = WasBusy;
            if (!WasBusy && Source.Subscribers) Source.PruneSubscribers();
        }

    private:
        TActor& Source;
        bool WasBusy;
    } busy(*this);
    const bool always = InMask(AlwaysDelivered, Event);
    const size_t count = Subscribers->size();
    for (size_t i = 0; i < count; ++i) {
        TActor* subscriber = (*Subscribers)[i];
        if (subscriber && (subscriber->Active || always)) subscriber->Update(this, Event);
    }
    return true;
}

void TActor::Update(TActor* Sender, TActorEvent Event) {
    if (Event == evIdle) {
        if (Pending && Sender == Director && Active) {
            const TEventMask events = Pending;
            Pending = 0;
            for (int event = 0; event < ActorEventCount; ++event)
                if (InMask(events, static_cast<TActorEvent>(event)))
                    Notify(this, static_cast<TActorEvent>(event));
        }
        if (Sender == Root) ErrorCode = 0;
    } else if (Event == evDeath) {
        Subscribe(Sender, false);
    }
    if (Event == evActivate && Sender && Sender == OwnerActor()) {
        if (Sender->Active)
            Activate();
        else
            Deactivate();
    } else if ((Active || InMask(AlwaysDelivered, Event)) && !(Sender && Sender->Busy)) {
        // By position: a receiver may free actors of this list while it is walked.
        const std::vector<TComponent*>& children = GetComponents();
        for (size_t i = 0; i < children.size(); ++i)
            if (auto* child = dynamic_cast<TActor*>(children[i])) {
                child->SetMessage(Sender, Event);
                child->Update(Sender, Event);
            }
    }
    SetMessage(Sender, Event);
}
