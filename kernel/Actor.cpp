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

// Restores a subject's current message when a signal returns or throws, unless a receiver freed
// the subject.
class TMessageKeeper {
public:
    explicit TMessageKeeper(TActor& ASubject)
        : Subject(ASubject), Watch(&ASubject), Sender(ASubject.MessageSender),
          Event(ASubject.MessageEvent) {}
    TMessageKeeper(const TMessageKeeper&) = delete;
    TMessageKeeper& operator=(const TMessageKeeper&) = delete;
    ~TMessageKeeper() {
        if (!Watch.Gone()) Subject.SetMessage(Sender, Event);
    }

private:
    TActor& Subject;
    TActorWatch Watch;
    TActor* Sender;
    TActorEvent Event;
};

} // namespace

TActorWatch::TActorWatch(TActor* AActor) : Actor(AActor) {
    if (Actor) {
        Next = Actor->Watches;
        Actor->Watches = this;
    }
}

TActorWatch::~TActorWatch() {
    if (Actor && !Freed) Actor->Watches = Next;
}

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
    // A walk over this actor's own subscribers is over, and must not keep Death from the tree;
    // Death goes out also without a handler, since the sources hold this actor either way.
    Busy = false;
    if (InMask(AcceptMask, evDeath) && Root) {
        TMessageKeeper keeper(*this);
        Root->Update(this, evDeath);
    }
    for (TActor* dispatcher : {Handler, static_cast<TActor*>(Director)})
        if (auto* director = dynamic_cast<TDirector*>(dispatcher)) director->Script.Forget(this);
    // Nothing goes out from a dying actor after its Death, but its own deactivation runs (a
    // widget unhooks its control there); a whole tree going down this way queues nothing.
    Handler = nullptr;
    Deactivate();
    Subscribers.reset();
    HasSubscribers = false;
    for (TActorWatch* watch = Watches; watch; watch = watch->Next)
        watch->Freed = true;
    Watches = nullptr;
}

void TActor::SetEnabled(bool Value) {
    Enabled = Value;
    Signal(evEnable, true);
}

void TActor::Activate() {
    if (Active) return;
    Active = true;
    if (!Started) {
        // Outside a delivery the Reset is delivered at once, and a receiver may free this actor.
        const TActorWatch self(this);
        Start();
        if (self.Gone()) return;
    }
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
    // A subscriber that frees the source ends the walk.
    class TBusy {
    public:
        explicit TBusy(TActor& ASource) : Source(ASource), Watch(&ASource), WasBusy(ASource.Busy) {
            Source.Busy = true;
        }
        TBusy(const TBusy&) = delete;
        TBusy& operator=(const TBusy&) = delete;
        ~TBusy() {
            if (Watch.Gone()) return;
            Source.Busy = WasBusy;
            if (!WasBusy && Source.Subscribers) Source.PruneSubscribers();
        }
        bool Gone() const { return Watch.Gone(); }

    private:
        TActor& Source;
        TActorWatch Watch;
        bool WasBusy;
    } busy(*this);
    const bool always = InMask(AlwaysDelivered, Event);
    const size_t count = Subscribers->size();
    for (size_t i = 0; i < count; ++i) {
        TActor* subscriber = (*Subscribers)[i];
        if (subscriber && (subscriber->Active || always)) subscriber->Update(this, Event);
        if (busy.Gone()) break;
    }
    return true;
}

// A receiver may free this actor or the sender: the walk ends there, with no dangling sender
// handed on. The watches are set only where receivers run, which leaves pass by.
void TActor::Update(TActor* Sender, TActorEvent Event) {
    if (Event == evIdle) {
        if (Pending && Sender == Director && Active) {
            const TActorWatch self(this);
            const TEventMask events = Pending;
            Pending = 0;
            for (int event = 0; event < ActorEventCount; ++event)
                if (InMask(events, static_cast<TActorEvent>(event))) {
                    Notify(this, static_cast<TActorEvent>(event));
                    if (self.Gone()) return;
                }
        }
        if (Sender == Root) ErrorCode = 0;
    } else if (Event == evDeath) {
        Subscribe(Sender, false);
    }
    if (Event == evActivate && Sender && Sender == OwnerActor()) {
        const TActorWatch self(this);
        if (Sender->Active)
            Activate();
        else
            Deactivate();
        if (self.Gone()) return;
    } else if ((Active || InMask(AlwaysDelivered, Event)) && !(Sender && Sender->Busy) &&
               !GetComponents().empty()) {
        const TActorWatch self(this);
        const TActorWatch sender(Sender);
        // By position, found again when the list changed under the walk.
        const std::vector<TComponent*>& children = GetComponents();
        for (size_t i = 0; i < children.size(); ++i) {
            auto* child = dynamic_cast<TActor*>(children[i]);
            if (!child) continue;
            child->SetMessage(Sender, Event);
            child->Update(Sender, Event);
            if (self.Gone()) return;
            if (sender.Gone()) {
                Sender = nullptr;
                break;
            }
            if (i < children.size() && children[i] == child) continue;
            const auto at = std::find(children.begin(), children.end(), child);
            if (at != children.end())
                i = static_cast<size_t>(at - children.begin());
            else
                --i; // its follower took its place; for 0 this wraps and the loop's ++ undoes it
        }
    }
    SetMessage(Sender, Event);
}
