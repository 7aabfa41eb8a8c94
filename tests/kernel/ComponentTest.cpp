/*
 * Checks the lifetime of owned components through a journal that TTraced writes in its
 * construction and destruction hooks. Make runs AfterConstruction once the object is complete, and
 * Free runs BeforeDestruction on an owner before its children go, last created first.
 */
#include "kernel/Component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> journal;

// Records its phases; BeforeDestruction runs while the object and its children are whole.
class TTraced : public TComponent {
public:
    TTraced(TComponent* Owner, std::string Name) : TComponent(Owner), Label(std::move(Name)) {}
    ~TTraced() override { journal.push_back("~" + Label); }

protected:
    // Kind is virtual: "(derived)" in the journal proves that this runs after the most derived
    // constructor, not from within the base one.
    void AfterConstruction() override { journal.push_back("made " + Label + Kind()); }
    void BeforeDestruction() override {
        journal.push_back("free " + Label + " with " + std::to_string(ComponentCount()));
    }
    virtual std::string Kind() const { return ""; }

private:
    std::string Label;
};

class TDerived : public TTraced {
public:
    using TTraced::TTraced;

protected:
    std::string Kind() const override { return " (derived)"; }
};

} // namespace

TEST(Component, TwoPhaseLifetimeAndLastCreatedFirst) {
    journal.clear();
    auto* root = Make<TTraced>(nullptr, "root");
    Make<TDerived>(root, "a");
    auto* b = Make<TTraced>(root, "b");
    Make<TTraced>(b, "b1");
    // Counts direct children only; b1 belongs to b.
    EXPECT_EQ(root->ComponentCount(), 2);
    // The root reports both children, then b goes with its own child b1 inside it, then a, and the
    // root's destructor body runs last.
    TComponent::Free(root);
    const std::vector<std::string> expected = {"made root",
                                               "made a (derived)",
                                               "made b",
                                               "made b1",
                                               "free root with 2",
                                               "free b with 1",
                                               "free b1 with 0",
                                               "~b1",
                                               "~b",
                                               "free a with 0",
                                               "~a",
                                               "~root"};
    EXPECT_EQ(journal, expected);
}

TEST(Component, InsertMovesBetweenOwnersAndDeleteDetaches) {
    TComponent a, b;
    auto* child = new TComponent(&a);
    b.InsertComponent(child);
    EXPECT_EQ(a.ComponentCount(), 0);
    ASSERT_EQ(b.ComponentCount(), 1);
    EXPECT_EQ(child->GetOwner(), &b);
    // The destructor has to take the child out of b's list, or b would destroy it again at the end
    // of the scope.
    delete child;
    EXPECT_EQ(b.ComponentCount(), 0);
}
