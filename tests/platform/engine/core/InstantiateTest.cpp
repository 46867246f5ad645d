/*
 * Checks what Object::Instantiate copies from a tree of game objects: names, states, component
 * fields, references and placement. The Linker component carries the fields to be copied and
 * writes its lifecycle calls to the shared gEvents list, from which the tests read the order of
 * waking. Component types have to be registered before they can be cloned, which the fixture does
 * for the engine's types and for Linker; Unregistered is left out to make cloning fail.
 */
#include <string>
#include <vector>

#include "platform/base/Errors.h"
#include "platform/engine/core/ComponentRegistry.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/scenefile/SceneFields.h"
#include "platform/engine/scenefile/SceneFile.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/ScrollRect.h"
#include "support/EngineFixture.h"
#include "support/ExpectNear.h"

using namespace Engine;

namespace {

std::vector<std::string> gEvents;

// A component with a reference into its own tree, one out of it, and a plain value.
class Linker : public Behaviour {
public:
    GameObject* inner = nullptr;
    Ref<Transform> outer;
    int count = 0;
    // The count is written into the event, which shows whether the fields were already set when
    // Awake ran.
    void Awake() override { gEvents.push_back(gameObject()->name() + ".Awake:" + std::to_string(count)); }
    void OnEnable() override { gEvents.push_back(gameObject()->name() + ".OnEnable"); }
    void Start() override { gEvents.push_back(gameObject()->name() + ".Start"); }
};

class Unregistered : public Behaviour {};

class InstantiateTest : public KXTest::EngineFixture {
protected:
    InstantiateTest() {
        SceneFile::RegisterEngineTypes();
        ComponentRegistry::Register<Linker>("Linker");
        SceneFieldTable<Linker>("Linker")
            .Field("inner", &Linker::inner)
            .Field("outer", &Linker::outer)
            .Field("count", &Linker::count);
        // The list is global and would otherwise still hold the events of an earlier test.
        gEvents.clear();
    }

    // The cast is unchecked, so it may be used only on objects created with a RectTransform.
    static RectTransform* Rect(GameObject* go) { return static_cast<RectTransform*>(go->transform()); }
};

} // namespace

TEST_F(InstantiateTest, CopiesTheTreeWithItsFieldsAndPointsInnerReferencesAtTheCopies) {
    // Stands outside the tree that is copied, so a reference to it must still lead to the same
    // object afterwards.
    auto* outside = GameObject::Create("Outside");
    auto* cell = GameObject::Create<RectTransform>("Cell");
    cell->SetLayer(5);
    auto* icon = GameObject::Create<RectTransform>("Icon", cell->transform());
    icon->SetActive(false);
    auto* image = icon->AddComponent<Image>();
    image->SetColor({0.25f, 0.5f, 0.75f, 1.0f});
    image->SetRaycastTarget(false);
    auto* linker = cell->AddComponent<Linker>();
    linker->inner = icon;
    linker->outer = outside->transform();
    linker->count = 7;
    linker->SetEnabled(false);

    GameObject* copy = Object::Instantiate(cell);

    // Only the root of the copy gets the suffix; the child below keeps the plain name "Icon".
    EXPECT_EQ(copy->name(), "Cell(Clone)");
    EXPECT_EQ(copy->layer(), 5);
    ASSERT_EQ(copy->children().size(), 1u);
    GameObject* copyIcon = copy->children()[0].get();
    EXPECT_EQ(copyIcon->name(), "Icon");
    EXPECT_FALSE(copyIcon->activeSelf());
    auto* copyImage = copyIcon->GetComponent<Image>();
    ASSERT_NE(copyImage, nullptr);
    EXPECT_NE(copyImage, image);
    KXTest::ExpectNear(copyImage->color(), Color(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_FALSE(copyImage->raycastTarget());
    auto* copyLinker = copy->GetComponent<Linker>();
    ASSERT_NE(copyLinker, nullptr);
    // The inner reference moves to the copied icon, while the outer one goes on pointing at the
    // original's target.
    EXPECT_EQ(copyLinker->inner, copyIcon);
    EXPECT_EQ(copyLinker->outer.get(), outside->transform());
    EXPECT_EQ(copyLinker->count, 7);
    EXPECT_FALSE(copyLinker->enabled());
    // The original is untouched.
    EXPECT_EQ(linker->inner, icon);
    EXPECT_EQ(cell->name(), "Cell");
}

TEST_F(InstantiateTest, ReferencesOfEngineComponentsFollowTheCopy) {
    auto* view = GameObject::Create<RectTransform>("View");
    auto* content = GameObject::Create<RectTransform>("Content", view->transform());
    view->AddComponent<ScrollRect>()->SetContent(Rect(content));
    GameObject* copy = Object::Instantiate(view);
    // The content lies inside the copied tree, so the copy must scroll its own child and not that
    // of the original.
    EXPECT_EQ(copy->GetComponent<ScrollRect>()->content(), copy->children()[0]->transform());
}

TEST_F(InstantiateTest, CopyWakesWithItsFieldsBeforeReturningAndStartsNextFrame) {
    auto* original = GameObject::Create("A");
    // The original is inactive while the component is added and filled, so it does not wake before
    // count is set. Its own events are cleared before the copy is made.
    original->SetActive(false);
    original->AddComponent<Linker>()->count = 3;
    original->SetActive(true);
    gEvents.clear();

    Object::Instantiate(original);
    // Awake already sees count 3, and both calls have happened by the time Instantiate returns.
    // Start is missing until the next Step.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"A(Clone).Awake:3", "A(Clone).OnEnable"}));
    Step();
    EXPECT_EQ(gEvents.back(), "A(Clone).Start");
}

TEST_F(InstantiateTest, InactiveOriginalGivesASleepingCopy) {
    auto* original = GameObject::Create("B");
    original->SetActive(false);
    original->AddComponent<Linker>();
    GameObject* copy = Object::Instantiate(original);
    Step();
    // Even after a frame, neither the original nor the copy has woken, because both are inactive.
    EXPECT_TRUE(gEvents.empty());
    EXPECT_FALSE(copy->activeSelf());
    // The first activation makes up for the Awake that was held back, and OnEnable follows it.
    copy->SetActive(true);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"B(Clone).Awake:0", "B(Clone).OnEnable"}));
}

TEST_F(InstantiateTest, RectTransformsKeepLocalValuesUnderAParentAndWorldPlacementAtTheRoot) {
    auto* canvas = GameObject::Create<RectTransform>("Canvas");
    Rect(canvas)->SetSizeDelta({800, 600});
    auto* panel = GameObject::Create<RectTransform>("Panel", canvas->transform());
    Rect(panel)->SetAnchoredPosition({100, 50});
    auto* item = GameObject::Create<RectTransform>("Item", panel->transform());
    RectTransform* rect = Rect(item);
    rect->SetAnchorMin({0, 1});
    rect->SetAnchorMax({0, 1});
    rect->SetPivot({0, 1});
    rect->SetSizeDelta({120, 40});
    rect->SetAnchoredPosition({10, -20});

    // Under the same parent the local values are taken over unchanged, so the copy lies exactly on
    // the original.
    RectTransform* local = Rect(Object::Instantiate(item, panel->transform()));
    EXPECT_EQ(local->parent(), panel->transform());
    KXTest::ExpectNear(local->anchoredPosition(), Vector2(10, -20));
    KXTest::ExpectNear(local->sizeDelta(), Vector2(120, 40));
    KXTest::ExpectNear(local->pivot(), Vector2(0, 1));
    KXTest::ExpectNear(local->position(), rect->position());

    // The third argument keeps the world position. The canvas is not the item's parent, and the
    // panel between them is offset by (100, 50), so copied local values alone would put the item
    // elsewhere.
    RectTransform* worldKept = Rect(Object::Instantiate(item, canvas->transform(), true));
    KXTest::ExpectNear(worldKept->position(), rect->position());

    // Without a parent argument the copy goes to the root and not under the panel, yet it stays at
    // the same place in the world.
    RectTransform* atRoot = Rect(Object::Instantiate(item));
    EXPECT_EQ(atRoot->parent(), nullptr);
    KXTest::ExpectNear(atRoot->position(), rect->position());
    KXTest::ExpectNear(atRoot->sizeDelta(), Vector2(120, 40));
}

TEST_F(InstantiateTest, ComponentFormReturnsTheCopysComponent) {
    auto* original = GameObject::Create("C");
    GameObject::Create("Child", original->transform())->AddComponent<Linker>()->count = 9;
    auto* child = original->children()[0]->GetComponent<Linker>();
    // Only the game object that holds the component is cloned, not its parent C, as the name
    // "Child(Clone)" shows.
    Linker* copy = Object::Instantiate(child);
    EXPECT_NE(copy, child);
    EXPECT_EQ(copy->count, 9);
    EXPECT_EQ(copy->gameObject()->name(), "Child(Clone)");
}

TEST_F(InstantiateTest, UnregisteredComponentMakesCloningFailWithoutLeavingACopy) {
    auto* original = GameObject::Create("D");
    // The component sits on a child, so cloning has to fail for a fault below the root as well.
    GameObject::Create("Inner", original->transform())->AddComponent<Unregistered>();
    const auto before = Runtime::Instance().activeScene().rootCount();
    EXPECT_THROW(Object::Instantiate(original), Base::InvalidOperationException);
    // Gives any destruction that waits for the end of a frame time to finish before the roots are
    // counted again.
    Step();
    EXPECT_EQ(Runtime::Instance().activeScene().rootCount(), before);
    // The cast gives the null pointer a type, which selects the game object form of Instantiate.
    EXPECT_THROW(Object::Instantiate(static_cast<GameObject*>(nullptr)), Base::ArgumentException);
}
