/*
 * Checks how events travel between actors: the walk down the tree, delivery to subscribers,
 * queueing of nested signals, idle rounds for pending events, and actors that are freed in the
 * middle of a delivery. Probes write what they receive to one shared journal and may then run a
 * handler that signals, subscribes or frees. A typical test builds a small tree, activates it,
 * clears the journal, sends a signal and compares the exact order of the records. Handlers refer
 * to locals of the test, so the fixture removes them before it frees the tree.
 */
#include "kernel/Actor.h"
#include "kernel/Director.h"
#include "support/TestDirector.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Shared by all probes, so its order is the delivery order across the whole tree. Tests clear it
// after Activate to leave out what the setup caused.
std::vector<std::string> journal;

// Records what it receives as "receiver<sender:Event"; OnUpdate reacts after the record.
class TProbe : public TActor {
public:
    TProbe(TComponent* Owner, int Index, std::string Label)
        : TActor(Owner, Index), Tag(std::move(Label)) {}
    std::string Tag;
    std::function<void(TActor*, TActorEvent)> OnUpdate;
    bool Log = true;

    void Update(TActor* Sender, TActorEvent Event) override {
        TActor::Update(Sender, Event);
        // Reset and activation events are left out, which keeps them from cluttering the expected
        // lists.
        if (Log && Event != evReset && Event != evActivate)
            journal.push_back(Tag + "<" + (Sender ? Sender->Name : "?") + ":" +
                              ActorEventName(Event));
        // Has to stay the last statement: a handler may free the whole tree, this probe included,
        // and no member may be touched after that.
        if (OnUpdate) OnUpdate(Sender, Event);
    }

protected:
    // The journal prints a sender by its Name, so the name is set to the tag. This works here
    // because a virtual call reaches this override only once the object is constructed, when Tag
    // is already filled.
    void Create(TComponent* Owner, int32_t AIndex) override {
        TActor::Create(Owner, AIndex);
        Name = Tag;
    }
};

struct ActorFixture : ::testing::Test {
    TTestDirector* D = Make<TTestDirector>(nullptr, 0);
    ActorFixture() { journal.clear(); }
    // The handlers capture the test's locals, which are gone by now.
    ~ActorFixture() override {
        Silence(D);
        TComponent::Free(D);
    }
    // Walks the whole tree, since probes can sit below other probes. An event delivered during
    // Free then finds no handler to run.
    static void Silence(TComponent* Node) {
        if (auto* probe = dynamic_cast<TProbe*>(Node)) probe->OnUpdate = nullptr;
        for (TComponent* child : Node->GetComponents())
            Silence(child);
    }
    // Without an owner the probe goes directly under D. Siblings are visited in the order of
    // creation, so the order of Probe calls in a test decides the order of its expected records.
    TProbe* Probe(std::string Tag, TComponent* Owner = nullptr, int Index = 0) {
        return Make<TProbe>(Owner ? Owner : D, Index, std::move(Tag));
    }
};

using Journal = std::vector<std::string>;

} // namespace

TEST(ActorEvent, NamesAndMasks) {
    EXPECT_STREQ(ActorEventName(evDefault), "Default");
    EXPECT_STREQ(ActorEventName(evIdle), "Idle");
    EXPECT_STREQ(ActorEventName(evRefresh), "Refresh");
    EXPECT_STREQ(ActorEventName(evRate), "Rate");
    // A number without a name gives an empty string and not a null pointer, so the result can be
    // appended to a std::string.
    EXPECT_STREQ(ActorEventName(static_cast<TActorEvent>(27)), "");
    EXPECT_EQ(DefaultBroadcastMask, EventMask({evReset, evDeath, evSignal, evActivate}));
    EXPECT_EQ(DefaultAcceptMask, EventMask({evReset, evSignal, evTrace, evError, evActivate, evIdle,
                                            evChange, evUpdate, evState}));
    const TEventMask never =
        EventMask({evDefault, evChange, evUpdate, evActive, evState, evStatus, evRefresh});
    // Builds a mask with one bit for each event number below ActorEventCount and removes the seven
    // listed ones. Those seven are what an inactive actor can miss.
    EXPECT_EQ(AlwaysDelivered, ((TEventMask{1} << ActorEventCount) - 1) & ~never);
}

TEST_F(ActorFixture, CreationTakesOwnersSettings) {
    auto* a = Probe("a", D, 7);
    // Index -1 asks for the owner's index, here 7; c below gives its own 3 and keeps it.
    auto* b = Probe("b", a, -1);
    auto* c = Probe("c", a, 3);
    EXPECT_EQ(D->Serial, 4);
    EXPECT_EQ((std::vector{a->Serial, b->Serial, c->Serial}), (std::vector{1, 2, 3}));
    EXPECT_EQ(b->Index, 7);
    EXPECT_EQ(c->Index, 3);
    EXPECT_EQ(b->Director, D);
    EXPECT_EQ(b->Root, D);
    EXPECT_EQ(b->Handler, D);
    EXPECT_EQ(b->DefaultEvent, evUpdate);
    EXPECT_EQ(b->AcceptMask, DefaultAcceptMask);
    EXPECT_EQ(D->AcceptMask, DefaultAcceptMask | EventBit(evEnable));
    EXPECT_FALSE(b->Active);
    EXPECT_FALSE(b->Started);
    // Without an owner the 5 is not taken over: Index ends up as 0. Serial is 1, the same number
    // the first actor under D gets.
    auto* plain = Make<TActor>(nullptr, 5);
    EXPECT_EQ(plain->Name, "TActor");
    EXPECT_EQ(plain->Index, 0);
    EXPECT_EQ(plain->Serial, 1);
    TComponent::Free(plain);
}

TEST_F(ActorFixture, EventZeroSendsTheDefaultEvent) {
    auto* a = Probe("a");
    Probe("b");
    // Replaces the inherited evUpdate, so the evDefault below goes out as evValue. The walk
    // includes the sender itself, hence the record "a<a:Value".
    a->DefaultEvent = evValue;
    D->Activate();
    journal.clear();
    a->Signal(evDefault, false);
    EXPECT_EQ(journal, (Journal{"a<a:Value", "b<a:Value"}));
}

TEST_F(ActorFixture, NestedSignalsAreQueuedInOrder) {
    auto* a = Probe("a");
    auto* b = Probe("b");
    // Both signals are sent while evChange is still being delivered, so they wait in the queue. "b
    // done" is written before either arrives, and they then go out in the order they were made.
    b->OnUpdate = [&](TActor* Sender, TActorEvent Event) {
        if (Sender == a && Event == evChange) {
            b->Signal(evUpdate, false);
            a->Signal(evValue, false);
            journal.push_back("b done");
        }
    };
    D->Activate();
    journal.clear();
    a->Signal(evChange, false);
    EXPECT_EQ(journal, (Journal{"a<a:Change", "b<a:Change", "b done", "a<b:Update", "b<b:Update",
                                "a<a:Value", "b<a:Value"}));
    EXPECT_EQ(D->Script.GetDepth(), 0);
}

TEST_F(ActorFixture, DeathAndSignalAreNeverQueued) {
    auto* a = Probe("a");
    auto* b = Probe("b");
    b->OnUpdate = [&](TActor* Sender, TActorEvent Event) {
        if (Sender == a && Event == evChange) {
            // Unlike the signals in the previous test, evSignal is delivered inside the running
            // delivery, so both its records come before "b done". The handler reacts to evChange
            // alone and does not recurse.
            a->Signal(evSignal, false);
            journal.push_back("b done");
        }
    };
    D->Activate();
    journal.clear();
    a->Signal(evChange, false);
    EXPECT_EQ(journal, (Journal{"a<a:Change", "b<a:Change", "a<a:Signal", "b<a:Signal", "b done"}));
}

TEST_F(ActorFixture, SubscribedSenderIsNotBroadcast) {
    auto* source = Probe("s");
    auto* listener = Probe("l");
    Probe("other");
    source->Subscribe(listener, true);
    // DefaultAcceptMask has no evDeath; subscribing adds it, so the listener can hear of the end
    // of its source.
    EXPECT_TRUE(InMask(listener->AcceptMask, evDeath));
    D->Activate();
    journal.clear();
    source->Signal(evChange, false);
    source->Signal(evReset, false);
    // With a subscriber, the event goes to the listener alone. Neither the source itself nor
    // "other" in the tree gets it.
    EXPECT_EQ(journal, (Journal{"l<s:Change"}));
}

TEST_F(ActorFixture, PendingEventsGoOutInEventOrderOnIdle) {
    auto* a = Probe("a");
    auto* idle = Probe("idle");
    Probe("b");
    D->Activate();
    // Marked in the order evValue, evUpdate, but sent as evUpdate, evValue: the order of the
    // events counts, not that of the marks.
    a->SetPending(evValue, false);
    a->SetPending(evUpdate, false);
    a->SetPending(evTrace, false);
    // Passing true takes the mark back, so no evTrace from a appears in the journal.
    a->SetPending(evTrace, true);
    EXPECT_TRUE(D->IdlePending);
    journal.clear();
    // The signal of an unrelated actor is enough to start the idle round. Its own event is
    // delivered first, then evIdle from the director, then the pending events of a.
    idle->Signal(evChange, false);
    EXPECT_EQ(journal, (Journal{"a<idle:Change", "idle<idle:Change", "b<idle:Change", "a<D:Idle",
                                "idle<D:Idle", "b<D:Idle", "a<a:Update", "idle<a:Update",
                                "b<a:Update", "a<a:Value", "idle<a:Value", "b<a:Value"}));
    EXPECT_EQ(a->Pending, 0u);
    EXPECT_FALSE(D->IdlePending);
}

TEST_F(ActorFixture, InactiveActorKeepsPendingEventsUntilActive) {
    auto* a = Probe("a");
    a->Log = false;
    auto* watcher = Probe("w");
    D->Activate();
    a->Deactivate();
    a->SetPending(evValue, false);
    journal.clear();
    watcher->Signal(evTrace, false);
    // The idle round has passed, but a is inactive, so its mark is kept rather than sent or
    // dropped.
    EXPECT_EQ(a->Pending, EventBit(evValue));
    EXPECT_EQ(journal, (Journal{"w<w:Trace", "w<D:Idle"}));
    a->Activate();
    // Raised by hand so that the next signal runs an idle round. The mark itself has been waiting
    // in a since before that actor was activated again.
    D->IdlePending = true;
    journal.clear();
    watcher->Signal(evTrace, false);
    EXPECT_EQ(journal, (Journal{"w<w:Trace", "w<D:Idle", "w<a:Value"}));
}

TEST_F(ActorFixture, InactiveActorsGetOnlyAlwaysDeliveredEvents) {
    // An inactive subscriber, and the inactive subtree of a tree walk.
    auto* source = Probe("s");
    auto* parent = Probe("p");
    auto* listener = Probe("l", parent);
    Probe("c", parent);
    source->Subscribe(listener, true);
    auto* sender = Probe("x");
    D->Activate();
    parent->Deactivate();
    EXPECT_FALSE(listener->Active);
    for (TProbe* quiet : {source, parent, sender})
        quiet->Log = false;
    // Covers both routes with each event: source has a subscriber and reaches the listener
    // directly, while sender has none and reaches listener and "c" by the tree walk. Of the seven
    // events, evSelect and evValue are in AlwaysDelivered and get through.
    for (TActorEvent event :
         {evChange, evUpdate, evState, evStatus, evRefresh, evSelect, evValue}) {
        journal.clear();
        source->Signal(event, false);
        sender->Signal(event, false);
        const bool delivered = event == evSelect || event == evValue;
        const std::string name = ActorEventName(event);
        const Journal expected =
            delivered ? Journal{"l<s:" + name, "l<x:" + name, "c<x:" + name} : Journal{};
        EXPECT_EQ(journal, expected) << name;
    }
}

TEST_F(ActorFixture, ActivationFollowsTheOwnerAndStartsOnce) {
    auto* parent = Probe("p");
    auto* child = Probe("c", parent);
    int resets = 0;
    child->OnUpdate = [&](TActor* Sender, TActorEvent Event) {
        // Counts the child's own evReset. The child becomes active twice, once with D and once
        // with its parent, but resets just the first time.
        resets += Sender == child && Event == evReset;
    };
    D->Activate();
    EXPECT_TRUE(parent->Active);
    EXPECT_TRUE(child->Active);
    parent->Deactivate();
    EXPECT_FALSE(child->Active);
    parent->Activate();
    EXPECT_TRUE(child->Active);
    EXPECT_EQ(resets, 1);
}

TEST_F(ActorFixture, IsMessageTestsClassEventsIndexAndCondition) {
    class TOther : public TProbe {
    public:
        using TProbe::TProbe;
    };
    auto* receiver = Probe("r");
    auto* other = Make<TOther>(D, 2, "o");
    // Sets the sender and event that the checks below look at, without any delivery. A match needs
    // the class, an event in the mask, a true condition and the index, where -1 accepts any index.
    // TOther derives from TProbe and so matches both.
    receiver->SetMessage(other, evValue);
    const TEventMask value = EventBit(evValue);
    EXPECT_EQ(receiver->IsMessage<TOther>(value, true, 2), other);
    EXPECT_EQ(receiver->IsMessage<TProbe>(value, true, -1), other);
    EXPECT_FALSE(receiver->IsMessage<TOther>(value, true, 3));
    EXPECT_FALSE(receiver->IsMessage<TOther>(value, false, 2));
    EXPECT_FALSE(receiver->IsClassMessage<TOther>(EventBit(evState), true));
    EXPECT_FALSE(receiver->IsClassMessage<TDirector>(value, true));
    EXPECT_TRUE(receiver->IsMessageWhere<TOther>(
        value, [](TOther* Sender, TActorEvent) { return Sender->Index == 2; }));
}

TEST_F(ActorFixture, QueueHolds1023PairsAtMost) {
    auto* a = Probe("a");
    a->Log = false;
    auto* b = Probe("b");
    b->Log = false;
    D->Activate();
    for (int shift : {0, 5}) {
        // Deliveries before move the read index away from 0.
        int posted = 0;
        std::string error;
        b->OnUpdate = [&](TActor* Sender, TActorEvent Event) {
            if (Sender != a || Event != evChange) return;
            for (int i = 0; i < shift; ++i)
                b->Signal(evTrace, false);
        };
        a->Signal(evChange, false);
        // Fills the queue from inside a delivery, where nothing is taken out. 1022 calls return
        // and the next one throws, with 1023 pairs then in the queue. One more signal on the full
        // queue neither throws nor adds a pair.
        b->OnUpdate = [&](TActor* Sender, TActorEvent Event) {
            if (Sender != a || Event != evChange) return;
            try {
                for (posted = 0; posted < 2000; ++posted)
                    b->Signal(evTrace, false);
            } catch (const std::runtime_error& e) {
                error = e.what();
            }
            EXPECT_EQ(D->Script.Count(), 1023);
            b->Signal(evTrace, false);
            EXPECT_EQ(D->Script.Count(), 1023);
            // Destroys the lambda that is running, so nothing that uses its captures may follow.
            b->OnUpdate = nullptr;
        };
        a->Signal(evChange, false);
        EXPECT_EQ(error, "SNAFU | event queue overflow") << shift;
        EXPECT_EQ(posted, 1022) << shift;
        EXPECT_TRUE(D->Script.IsEmpty());
        EXPECT_EQ(D->Script.GetDepth(), 0);
    }
}

TEST_F(ActorFixture, DirectorWorksOnAfterAnEscapedOverflow) {
    auto* a = Probe("a");
    a->Log = false;
    auto* b = Probe("b");
    b->OnUpdate = [&](TActor* Sender, TActorEvent Event) {
        if (Sender == a && Event == evChange)
            for (;;)
                a->Signal(evTrace, false);
    };
    D->Activate();
    EXPECT_THROW(a->Signal(evChange, false), std::runtime_error);
    // Depth and queue must both be back at rest after the exception. A depth left above 0 would
    // make later signals look nested, and left-over evTrace pairs would show up in the journal
    // before the evValue below.
    EXPECT_EQ(D->Script.GetDepth(), 0);
    EXPECT_TRUE(D->Script.IsEmpty());
    b->OnUpdate = nullptr;
    journal.clear();
    a->Signal(evValue, false);
    EXPECT_EQ(journal, (Journal{"b<a:Value"}));
}

TEST(Script, RingLimitsAndOverrun) {
    // A size of 4 holds three pairs, so the third push already makes the ring full.
    TScript script(4);
    TActor* sender = nullptr;
    TActorEvent event = evDefault;
    EXPECT_FALSE(script.Pop(sender, event));
    script.Push(nullptr, evValue);
    script.Push(nullptr, evState);
    script.Push(nullptr, evRate);
    EXPECT_TRUE(script.IsFull());
    // Peek leaves the pair in place: the first Pop takes the same evValue, and the second returns
    // evState.
    ASSERT_TRUE(script.Peek(sender, event));
    EXPECT_EQ(event, evValue);
    ASSERT_TRUE(script.Pop(sender, event));
    ASSERT_TRUE(script.Pop(sender, event));
    EXPECT_EQ(event, evState);
    // One pair, evRate, is left after the two pops. These two pushes fill the ring again past its
    // end, and the next one has to throw.
    script.Push(nullptr, evSize);
    script.Push(nullptr, evSign);
    EXPECT_THROW(script.Push(nullptr, evSign), std::runtime_error);
}

TEST_F(ActorFixture, MarksMadeDuringIdleGetTheirOwnRound) {
    auto* a = Probe("a");
    a->Log = false;
    auto* b = Probe("b");
    b->Log = false;
    int rounds = 0;
    b->OnUpdate = [&](TActor* Sender, TActorEvent Event) {
        // The first two evIdle deliveries mark evValue again and the third does not. That makes
        // three rounds and two values, with nothing left pending.
        if (Sender == D && Event == evIdle && ++rounds < 3) a->SetPending(evValue, false);
        if (Sender == a && Event == evValue) journal.push_back("value");
    };
    D->Activate();
    a->SetPending(evUpdate, false);
    journal.clear();
    a->Signal(evTrace, false);
    EXPECT_EQ(rounds, 3);
    EXPECT_EQ(journal, (Journal{"value", "value"}));
    EXPECT_FALSE(D->IdlePending);

    // An actor that marks itself on every round does not hold the dispatch forever.
    rounds = 0;
    b->OnUpdate = [&](TActor* Sender, TActorEvent Event) {
        if (Sender == D && Event == evIdle) ++rounds;
        // Each delivery of evValue makes the next mark, so the work would not end by itself. The
        // director stops at IdleRoundLimit and leaves IdlePending set.
        if (Sender == a && Event == evValue) a->SetPending(evValue, false);
    };
    a->SetPending(evValue, false);
    a->Signal(evTrace, false);
    EXPECT_EQ(rounds, TDirector::IdleRoundLimit);
    EXPECT_TRUE(D->IdlePending);
}

TEST_F(ActorFixture, SubscribersMayChangeDuringTheirWalk) {
    auto* source = Probe("s");
    auto* first = Probe("1");
    auto* second = Probe("2");
    auto* late = Probe("late");
    source->Subscribe(first, true);
    source->Subscribe(second, true);
    // The first subscriber removes itself and the second and adds a new one while the source walks
    // its list. The second is no longer called, and the newcomer hears nothing until the next
    // event, evValue.
    first->OnUpdate = [&](TActor* Sender, TActorEvent Event) {
        if (Sender == source && Event == evChange) {
            source->Subscribe(first, false);
            source->Subscribe(second, false);
            source->Subscribe(late, true);
        }
    };
    D->Activate();
    journal.clear();
    source->Signal(evChange, false);
    source->Signal(evValue, false);
    EXPECT_EQ(journal, (Journal{"1<s:Change", "late<s:Value"}));
    EXPECT_EQ(source->SubscriberCount(), 1);
    // Now the last subscriber removes itself during its own call, which empties the list under the
    // walk.
    late->OnUpdate = [&](TActor*, TActorEvent) { source->Subscribe(late, false); };
    source->Signal(evValue, false);
    EXPECT_FALSE(source->HasSubscribers);
}

TEST_F(ActorFixture, DyingSubscriberIsDroppedEverywhere) {
    auto* source = Probe("s");
    auto* listener = Probe("l");
    source->Subscribe(listener, true);
    D->Activate();
    TComponent::Free(listener);
    EXPECT_FALSE(source->HasSubscribers);
    journal.clear();
    source->Signal(evValue, false);
    // With its one subscriber gone, the source is back to the tree walk and hears itself again.
    EXPECT_EQ(journal, (Journal{"s<s:Value"}));
}

TEST_F(ActorFixture, QueuedEventsOfAFreedActorAreSkipped) {
    auto* a = Probe("a");
    auto* doomed = Probe("x");
    a->OnUpdate = [&](TActor* Sender, TActorEvent Event) {
        if (Sender == a && Event == evChange) {
            // This evValue is still queued when its sender is freed. Its pair has to be skipped
            // without touching the dead actor, while the evState queued after it still goes out.
            doomed->Signal(evValue, false);
            TComponent::Free(doomed);
            a->Signal(evState, false);
        }
    };
    D->Activate();
    journal.clear();
    a->Signal(evChange, false);
    EXPECT_EQ(journal, (Journal{"a<a:Change", "a<a:State"}));
}

TEST_F(ActorFixture, ReceiversMayFreeActorsOfTheDelivery) {
    // A subscriber frees the source: the walk over its subscribers ends there.
    auto* source = Probe("s");
    auto* first = Probe("1");
    auto* second = Probe("2");
    source->Subscribe(first, true);
    source->Subscribe(second, true);
    first->OnUpdate = [&](TActor* Sender, TActorEvent Event) {
        if (Sender == source && Event == evValue) TComponent::Free(source);
    };
    // A receiver of a tree walk frees the sender: nobody after it gets a freed sender.
    auto* killer = Probe("k");
    auto* sender = Probe("x");
    Probe("late");
    // The killer stands before the sender and "late" in the tree. After it frees the sender, the
    // walk ends: "late" does not get this evValue.
    killer->OnUpdate = [&](TActor* Sender, TActorEvent Event) {
        if (Sender == sender && Event == evValue) TComponent::Free(sender);
    };
    D->Activate();
    journal.clear();
    source->Signal(evValue, false);
    sender->Signal(evValue, false);
    EXPECT_EQ(journal, (Journal{"1<s:Value", "1<x:Value", "2<x:Value", "k<x:Value"}));
    journal.clear();
    // A later signal from a living actor reaches all four remaining probes, so the cut-off walks
    // left the tree usable.
    second->Signal(evValue, false);
    EXPECT_EQ(journal, (Journal{"1<2:Value", "2<2:Value", "k<2:Value", "late<2:Value"}));
}

TEST_F(ActorFixture, WalkGoesOnWhenAnEarlierSiblingIsFreed) {
    auto* doomed = Probe("a");
    auto* killer = Probe("b");
    Probe("c");
    killer->OnUpdate = [&](TActor* Sender, TActorEvent Event) {
        // Freeing "a" moves "b" from position 1 to 0 and "c" from 2 to 1. A walk that simply went
        // on to position 2 would miss "c", which still has to get the event once.
        if (Sender == killer && Event == evChange) TComponent::Free(doomed);
    };
    D->Activate();
    journal.clear();
    killer->Signal(evChange, false);
    EXPECT_EQ(journal, (Journal{"a<b:Change", "b<b:Change", "c<b:Change"}));
}

TEST(Director, ReceiverMayFreeTheDirector) {
    // On an event of its own, with more queued and pending; and on the director's Idle.
    for (TActorEvent fatal : {evChange, evIdle}) {
        // Created outside the fixture because the handler frees the director itself; a second Free
        // at the end would hit a dead object.
        auto* d = Make<TTestDirector>(nullptr, 0);
        auto* a = Make<TProbe>(d, 0, "a");
        Make<TProbe>(d, 0, "b");
        a->OnUpdate = [&](TActor*, TActorEvent Event) {
            if (Event == evChange) {
                a->Signal(evValue, false);
                a->SetPending(evUpdate, false);
            }
            if (Event != fatal) return;
            // Frees this handler too: nothing of it is touched afterwards.
            TComponent* doomed = d;
            TComponent::Free(doomed);
        };
        d->Activate();
        journal.clear();
        a->Signal(evChange, false);
        // With evChange as the fatal event, "b" hears nothing, and the queued evValue and pending
        // evUpdate vanish with the director. With evIdle, the queued evValue still reaches both
        // probes; then "a" frees the director, so "b" gets no evIdle.
        const Journal expected = fatal == evChange ? Journal{"a<a:Change"}
                                                   : Journal{"a<a:Change", "b<a:Change",
                                                             "a<a:Value", "b<a:Value", "a<D:Idle"};
        EXPECT_EQ(journal, expected);
    }
}

TEST(Director, SubscriberWithoutHandlerIsDroppedWhenFreed) {
    auto* d = Make<TDirector>(nullptr, 0);
    auto* source = Make<TActor>(d, 0);
    auto* listener = Make<TActor>(d, 0);
    // Under a plain TDirector an actor has no Handler, whereas under the test director it has one.
    // Dropping a freed subscriber must therefore not depend on it.
    ASSERT_EQ(listener->Handler, nullptr);
    source->Subscribe(listener, true);
    TComponent::Free(listener);
    EXPECT_FALSE(source->HasSubscribers);
    TComponent::Free(d);
}

namespace {

// Signals on its way out, as widgets and clocks do when they deactivate.
class TLoud : public TActor {
public:
    using TActor::TActor;

protected:
    // The signal goes out after deactivation but before the base Destroy, while the actor is still
    // whole and in the tree.
    void Destroy() override {
        Deactivate();
        Signal(evValue, false);
        TActor::Destroy();
    }
};

} // namespace

TEST_F(ActorFixture, FreedActiveActorDeactivatesQuietly) {
    class TTracked : public TProbe {
    public:
        using TProbe::TProbe;
        void Deactivate() override {
            journal.push_back("deactivate " + Tag);
            TProbe::Deactivate();
        }
    };
    auto* doomed = Make<TTracked>(D, 0, "x");
    Make<TTracked>(doomed, 0, "child");
    Probe("watcher");
    D->Activate();
    journal.clear();
    TComponent::Free(doomed);
    // The freed actor is deactivated before its child, each once. The watcher would record any
    // other event that reached it, so its silence shows that nothing it logs was sent.
    EXPECT_EQ(journal, (Journal{"deactivate x", "deactivate child"}));
}

TEST(Director, ChildrenSignalWhileTheDirectorIsFreed) {
    auto* d = Make<TTestDirector>(nullptr, 0);
    // A director owned by another is not a root: its Director and Root both lead to d. The loud
    // actors under each of the two then signal while their tree is being taken apart, which has to
    // end without touching a freed actor.
    auto* inner = Make<TDirector>(d, 0);
    for (int i = 0; i < 5; ++i) {
        Make<TLoud>(d, i);
        Make<TLoud>(inner, i);
    }
    d->Activate();
    EXPECT_EQ(inner->Director, d);
    EXPECT_EQ(inner->Root, d);
    TComponent::Free(d);
}

TEST(Director, UnderAComponentIsARoot) {
    TComponent window;
    // The owner is a plain component and no actor, so the director takes itself as Director and
    // Root, as it would without an owner.
    auto* d = Make<TTestDirector>(&window, 0);
    EXPECT_EQ(d->Director, d);
    EXPECT_EQ(d->Root, d);
    auto* child = Make<TActor>(d, 0);
    EXPECT_EQ(child->Director, d);
}
