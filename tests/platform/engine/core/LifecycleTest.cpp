/*
 * Exercises the engine's object lifecycle by having a probe component append its object's name and
 * the callback to one shared list, which tests compare with an expected sequence. Adding a
 * component or changing activation calls some callbacks at once, while start, update and deferred
 * destruction show only after a Step, which stands for one frame. The list outlives single tests,
 * so the fixture empties it before each body, and tests clear it again to isolate a phase. Further
 * cases cover scene replacement, an exception thrown in a callback, and path lookup in the
 * hierarchy.
 */
#include <string>
#include <vector>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/Scene.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/engine/core/Transform.h"
#include "support/EngineFixture.h"

using namespace Engine;

namespace {

// Kept outside the probes so that what OnDisable and OnDestroy record can still be read once the
// component is gone.
std::vector<std::string> gEvents;

class Probe : public Behaviour {
public:
    void Awake() override { gEvents.push_back(name() + ".Awake"); }
    void OnEnable() override { gEvents.push_back(name() + ".OnEnable"); }
    void Start() override { gEvents.push_back(name() + ".Start"); }
    void Update() override { gEvents.push_back(name() + ".Update"); }
    void LateUpdate() override { gEvents.push_back(name() + ".LateUpdate"); }
    void OnDisable() override { gEvents.push_back(name() + ".OnDisable"); }
    void OnDestroy() override { gEvents.push_back(name() + ".OnDestroy"); }
};

class Thrower : public Behaviour {
public:
    void Update() override { throw std::runtime_error("boom"); }
};

class LifecycleTest : public KXTest::EngineFixture {
protected:
    // GoogleTest builds a new fixture object for each test, so clearing in the constructor is
    // enough to drop the previous test's events.
    LifecycleTest() { gEvents.clear(); }
};

} // namespace

TEST_F(LifecycleTest, MomentsComeInEngineOrder) {
    auto* go = GameObject::Create("a");
    go->AddComponent<Probe>();
    // No Step has run yet: both callbacks happen inside AddComponent because the object is active.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
    gEvents.clear();
    Step();
    EXPECT_EQ(gEvents, (std::vector<std::string>{"a.Start", "a.Update", "a.LateUpdate"}));
    gEvents.clear();
    // The Step while inactive must add nothing, and switching back on gives OnEnable without a
    // second Awake.
    go->SetActive(false);
    Step();
    go->SetActive(true);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"a.OnDisable", "a.OnEnable"}));
}

TEST_F(LifecycleTest, InactiveObjectAwakesWhenActivatedAndStartsOnce) {
    auto* parent = GameObject::Create("p");
    parent->SetActive(false);
    // The child is itself active but inherits the parent's inactive state, so AddComponent below
    // must not call Awake yet.
    auto* child = GameObject::Create("c", parent->transform());
    child->AddComponent<Probe>();
    Step();
    EXPECT_TRUE(gEvents.empty());
    parent->SetActive(true);
    Step();
    // Off and on again between two frames still yields an OnDisable/OnEnable pair. The next frame
    // then goes straight to Update, since Start has already run.
    parent->SetActive(false);
    parent->SetActive(true);
    Step();
    EXPECT_EQ(gEvents,
              (std::vector<std::string>{"c.Awake", "c.OnEnable", "c.Start", "c.Update", "c.LateUpdate",
                                        "c.OnDisable", "c.OnEnable", "c.Update", "c.LateUpdate"}));
}

TEST_F(LifecycleTest, DestroyTakesEffectAtEndOfFrameAndRefsReadAbsent) {
    auto* go = GameObject::Create("a");
    auto* probe = go->AddComponent<Probe>();
    Ref<GameObject> ref(go);
    Ref<Probe> probeRef(probe);
    Step();
    gEvents.clear();
    Object::Destroy(go);
    // Destroy only schedules the removal, so references and lookup by name keep working until the
    // Step ends.
    EXPECT_TRUE(ref);
    EXPECT_EQ(GameObject::Find("a"), go);
    Step();
    EXPECT_FALSE(ref);
    EXPECT_TRUE(ref == nullptr);
    EXPECT_TRUE(probeRef == nullptr);
    EXPECT_EQ(GameObject::Find("a"), nullptr);
    // The object lives through the frame in which it was destroyed.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"a.Update", "a.LateUpdate", "a.OnDisable", "a.OnDestroy"}));
}

TEST_F(LifecycleTest, DestroyingAComponentKeepsTheObject) {
    auto* go = GameObject::Create("a");
    // Handing over the component instead of its object limits the destruction to it, which is why
    // go is still usable after the Step.
    Object::Destroy(go->AddComponent<Probe>());
    Step();
    EXPECT_EQ(go->GetComponent<Probe>(), nullptr);
    EXPECT_EQ(go->components().size(), 1u); // the transform
}

TEST_F(LifecycleTest, SceneLoadReplacesSceneAtEndOfFrameKeepingSurvivors) {
    // The callback fills the new scene, and it runs when the scene is loaded, not here.
    SceneManager::RegisterScene("Next", [](Scene&) { GameObject::Create("fresh")->AddComponent<Probe>(); });
    auto* stays = GameObject::Create("stays");
    Object::DontDestroyOnLoad(stays);
    Ref<GameObject> goes(GameObject::Create("goes"));
    goes->AddComponent<Probe>();
    SceneManager::LoadScene("Next");
    EXPECT_TRUE(goes);
    Step();
    EXPECT_FALSE(goes);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Next");
    EXPECT_NE(GameObject::Find("stays"), nullptr);
    EXPECT_NE(GameObject::Find("fresh"), nullptr);
    // "fresh" came into being at the end of the previous frame, so its Start needs one more.
    Step();
    EXPECT_NE(std::find(gEvents.begin(), gEvents.end(), "fresh.Start"), gEvents.end());
}

TEST_F(LifecycleTest, ExceptionInAMomentIsLoggedAndTheFrameGoesOn) {
    GameObject::Create("t")->AddComponent<Thrower>();
    GameObject::Create("p")->AddComponent<Probe>();
    Step();
    EXPECT_TRUE(log().Contains("std::runtime_error: boom"));
    // LateUpdate is the last callback of a frame, so finding it shows that the probe's whole
    // sequence survived the other object's throw.
    EXPECT_NE(std::find(gEvents.begin(), gEvents.end(), "p.LateUpdate"), gEvents.end());
}

TEST_F(LifecycleTest, HierarchyFindAndReparenting) {
    auto* root = GameObject::Create("Canvas");
    auto* dialog = GameObject::Create("Dialog", root->transform());
    GameObject::Create("Label", dialog->transform());
    // A transform's path starts below that transform, whereas GameObject::Find takes a path that
    // starts with the root's own name.
    EXPECT_EQ(root->transform()->Find("Dialog/Label")->name(), "Label");
    EXPECT_EQ(GameObject::Find("Canvas/Dialog/Label")->name(), "Label");
    dialog->transform()->SetParent(nullptr);
    EXPECT_EQ(root->transform()->childCount(), 0u);
    EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 2u);
    // Without a parent, the index counts among the scene's roots: Canvas is 0, so Dialog, added
    // last, is 1.
    EXPECT_EQ(dialog->transform()->GetSiblingIndex(), 1u);
}
