/*
 * Checks a pool that builds objects through a factory, hands them out by type and takes them back
 * for reuse. A fetch takes the oldest free object and calls the factory when there is none; giving
 * an object back resets it and puts it at the end of the queue. The test objects write their
 * resets and disposals to a shared journal, so the tests can compare the exact order of calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/core/ObjectPool.h"
#include "support/EngineFixture.h"

using namespace KX;
using Engine::LogType;

namespace {

struct Journal {
    std::vector<std::string> lines;
    int made = 0;
};

class Bullet : public IPoolObject {
public:
    Bullet(Journal& owner, std::string bulletName) : journal(owner), name(std::move(bulletName)) {}
    void Reset() override {
        journal.lines.push_back("reset " + name);
        speed = 0;
    }
    void Dispose() override {
        // Written before the throw, so a failed disposal still appears in the journal.
        journal.lines.push_back("dispose " + name);
        if (failDispose) throw std::runtime_error("cannot dispose " + name);
    }

    Journal& journal;
    std::string name;
    int speed = 0;
    bool failDispose = false;
};

// A type the fixture's factory does not make, used to ask the pool for something it cannot give.
class Shell : public IPoolObject {
public:
    void Reset() override {}
    void Dispose() override {}
};

class ObjectPoolTest : public KXTest::EngineFixture {
protected:
    // Must stay above the pool: members are destroyed in reverse order, and both the factory and
    // the bullets refer to the journal.
    Journal journal;
    // Names follow the order of creation, b1, b2 and so on, so a name tells whether an object is
    // new or reused.
    ObjectPool pool{
        [this] { return std::make_unique<Bullet>(journal, "b" + std::to_string(++journal.made)); }};
};

TEST_F(ObjectPoolTest, GivenBackObjectsComeOutOldestFirstAndResetOnTheWayIn) {
    Bullet* first = pool.Fetch<Bullet>();
    Bullet* second = pool.Fetch<Bullet>();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    first->speed = 5;
    second->speed = 6;
    // Given back in the opposite order to the fetches, so that the queue order can be told apart
    // from the order of creation.
    pool.Free(second);
    pool.Free(first);
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"reset b2", "reset b1"}));
    EXPECT_EQ(second->speed, 0);

    journal.lines.clear();
    EXPECT_EQ(pool.Fetch<Bullet>(), second);
    EXPECT_EQ(pool.Fetch<Bullet>(), first);
    EXPECT_TRUE(journal.lines.empty()) << "nothing is reset on the way out";
    EXPECT_EQ(pool.Fetch<Bullet>()->name, "b3");
    EXPECT_EQ(journal.made, 3);
}

TEST_F(ObjectPoolTest, AnObjectOfTheWrongTypeIsNoneAndLeavesThePool) {
    pool.Free(pool.Fetch<Bullet>());
    // The fetch takes b1 off the queue before its type is found not to match, and b1 is not put
    // back. The next fetch therefore has to make b2, and the final disposal no longer reaches b1.
    EXPECT_EQ(pool.Fetch<Shell>(), nullptr);
    EXPECT_EQ(pool.Fetch<Bullet>()->name, "b2");
    pool.Dispose();
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"reset b1", "dispose b2"}));
}

TEST_F(ObjectPoolTest, OnlyObjectsInUseCanBeGivenBack) {
    Bullet* bullet = pool.Fetch<Bullet>();
    pool.Free(bullet);
    // By now the bullet is free, not in use, so this call must neither reset it nor queue it a
    // second time.
    pool.Free(bullet);
    Bullet stranger(journal, "stranger");
    pool.Free(&stranger);
    pool.Free(nullptr);
    EXPECT_EQ(journal.lines, std::vector<std::string>{"reset b1"});
    // Given back twice, it must still come out only once.
    EXPECT_EQ(pool.Fetch<Bullet>(), bullet);
    EXPECT_NE(pool.Fetch<Bullet>(), bullet);
}

TEST_F(ObjectPoolTest, DisposeGoesThroughObjectsInUseThenFreeOnes) {
    Bullet* a = pool.Fetch<Bullet>();
    Bullet* b = pool.Fetch<Bullet>();
    Bullet* c = pool.Fetch<Bullet>();
    Bullet* d = pool.Fetch<Bullet>();
    // Leaves b1 and b3 in use and queues b4 ahead of b2, which gives the disposal order b1, b3,
    // b4, b2.
    pool.Free(d);
    pool.Free(b);
    c->failDispose = false;
    // b2 is free when it fails, so its exception is logged and does not leave the call. Compare
    // the next test, where the failing object is in use.
    b->failDispose = true;
    journal.lines.clear();
    pool.Dispose();
    EXPECT_EQ(journal.lines,
              (std::vector<std::string>{"dispose b1", "dispose b3", "dispose b4", "dispose b2"}));
    EXPECT_EQ(log().Messages(LogType::Error),
              std::vector<std::string>{"std::runtime_error: cannot dispose b2"});

    // The free ones are gone; the ones in use stay in use.
    EXPECT_EQ(pool.Fetch<Bullet>()->name, "b5");
    pool.Free(a);
    EXPECT_EQ(pool.Fetch<Bullet>(), a);
}

TEST_F(ObjectPoolTest, AFailingDisposeOfAnObjectInUseReachesTheCaller) {
    Bullet* a = pool.Fetch<Bullet>();
    Bullet* b = pool.Fetch<Bullet>();
    pool.Free(pool.Fetch<Bullet>());
    a->failDispose = true;
    journal.lines.clear();
    // The exception from b1 ends the pass at once: b2, also in use, and b3, which is free, are not
    // disposed.
    EXPECT_THROW(pool.Dispose(), std::runtime_error);
    EXPECT_EQ(journal.lines, std::vector<std::string>{"dispose b1"});
    // Queues b2 behind b3, so getting b3 next shows that it kept its place through the failed
    // disposal.
    pool.Free(b);
    EXPECT_EQ(pool.Fetch<Bullet>()->name, "b3") << "the free queue is untouched";
}

TEST_F(ObjectPoolTest, ManyObjectsCycleThroughTheQueueInOrder) {
    std::vector<Bullet*> out;
    for (int i = 0; i < 37; ++i)
        out.push_back(pool.Fetch<Bullet>());
    for (int round = 0; round < 3; ++round) {
        for (Bullet* bullet : out)
            pool.Free(bullet);
        std::vector<Bullet*> again;
        for (int i = 0; i < 37; ++i)
            again.push_back(pool.Fetch<Bullet>());
        EXPECT_EQ(again, out);
        // Give back from the middle outwards, so the order differs each round.
        std::rotate(out.begin(), out.begin() + 11, out.end());
    }
    // Still 37 after three rounds, so every later fetch was served from the queue.
    EXPECT_EQ(journal.made, 37);
}

TEST(ObjectPool, AFactoryThatYieldsNothingGivesNone) {
    ObjectPool empty([] { return std::unique_ptr<IPoolObject>(); });
    // A null from the factory comes back as a null result, and the disposal after it must cope
    // with having no object.
    EXPECT_EQ(empty.Fetch<Shell>(), nullptr);
    empty.Dispose();
}

} // namespace
