// Events posted and delivered through a director's tree of 1,000 actors with subscribers.

#include "kernel/Director.h"
#include "support/TestDirector.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

class TCounter : public TActor {
public:
    using TActor::TActor;
    long Received = 0;
    void Update(TActor* Sender, TActorEvent Event) override {
        TActor::Update(Sender, Event);
        ++Received;
    }
};

// On Change, posts a burst of Values from the sources; they queue behind the Change.
class TBurst : public TActor {
public:
    using TActor::TActor;
    std::vector<TActor*> Sources;
    int PerSource = 0;
    void Update(TActor* Sender, TActorEvent Event) override {
        TActor::Update(Sender, Event);
        if (Sender == this && Event == evChange)
            for (int i = 0; i < PerSource; ++i)
                for (TActor* source : Sources)
                    source->Signal(evValue, false);
    }
};

// 10 branches of 10 twigs of 9 leaves (1,000 actors with the branches and twigs); every twig
// is a source with its 9 leaves subscribed.
struct TTree {
    TTestDirector* Root = Make<TTestDirector>(nullptr, 0);
    std::vector<TActor*> Sources;
    TBurst* Burst = nullptr;
    TTree() {
        for (int b = 0; b < 10; ++b) {
            auto* branch = Make<TCounter>(Root, b);
            for (int t = 0; t < 10; ++t) {
                auto* twig = Make<TCounter>(branch, t);
                Sources.push_back(twig);
                for (int l = 0; l < 9; ++l)
                    twig->Subscribe(Make<TCounter>(twig, l), true);
            }
        }
        Burst = Make<TBurst>(Root, 0);
        Burst->Sources = Sources;
        // Branch by branch: one activation of the whole tree would queue more than the ring holds.
        for (TComponent* branch : Root->GetComponents())
            static_cast<TActor*>(branch)->Activate();
        Root->Activate();
    }
    ~TTree() { TComponent::Free(Root); }
};

void SubscriberDelivery(benchmark::State& state) {
    TTree tree;
    for (auto _ : state)
        for (TActor* source : tree.Sources)
            source->Signal(evValue, false);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tree.Sources.size()));
}
BENCHMARK(SubscriberDelivery);

void QueuedBurst(benchmark::State& state) {
    TTree tree;
    tree.Burst->PerSource = 10;
    for (auto _ : state)
        tree.Burst->Signal(evChange, false);
    state.SetItemsProcessed(state.iterations() *
                            static_cast<int64_t>(tree.Sources.size() * 10 + 1));
}
BENCHMARK(QueuedBurst);

void TreeWalk(benchmark::State& state) {
    TTree tree;
    for (auto _ : state)
        tree.Burst->Signal(evUpdate, false);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(TreeWalk);

} // namespace

BENCHMARK_MAIN();
