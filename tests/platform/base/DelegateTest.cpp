/*
 * Checks when two Delegates are equal and that a call reaches the target. Members compare by
 * object and method, free functions by the function, and lambdas by an identity given at
 * construction.
 */
#include "platform/base/Delegate.h"

#include <gtest/gtest.h>

using Base::Delegate;

namespace {
struct Counter {
    int hits = 0;
    void Hit() { ++hits; }
    void Other() {}
};
int gFree = 0;
void FreeHit() {
    ++gFree;
}
} // namespace

TEST(Delegate, MemberAndFreeFunctionsCompareByWhatTheyCall) {
    Counter a, b;
    EXPECT_EQ(Delegate<void()>(&a, &Counter::Hit), Delegate<void()>(&a, &Counter::Hit));
    EXPECT_FALSE(Delegate<void()>(&a, &Counter::Hit) == Delegate<void()>(&b, &Counter::Hit));
    EXPECT_FALSE(Delegate<void()>(&a, &Counter::Hit) == Delegate<void()>(&a, &Counter::Other));
    EXPECT_EQ(Delegate<void()>(&FreeHit), Delegate<void()>(&FreeHit));
    Delegate<void()> member(&a, &Counter::Hit);
    Delegate<void()> free(&FreeHit);
    member();
    free();
    EXPECT_EQ(a.hits, 1);
    EXPECT_EQ(gFree, 1);
}

TEST(Delegate, LambdasGetAnIdentityThatCopiesShare) {
    int n = 0;
    auto inc = [&n] { ++n; };
    Delegate<void()> first(inc);
    Delegate<void()> second(inc);
    Delegate<void()> copy = first;
    // Both wrap the same lambda object, yet each construction makes a new identity; only copying
    // the Delegate itself carries it over.
    EXPECT_FALSE(first == second);
    EXPECT_FALSE(Delegate<void()>([] {}) == Delegate<void()>([] {}));
    EXPECT_EQ(first, copy);
    copy();
    EXPECT_EQ(n, 1);
}
