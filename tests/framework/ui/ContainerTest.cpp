/*
 * Checks how a container indexes the controls beneath it, how a screen's fields are bound from
 * that index, how event listeners are kept and called, and how graying swaps and restores
 * materials. The container cases build an object tree first and call Init afterwards, because
 * lookups and binding work from what Init collected. Cases that compare messages clear the shared
 * log just before the step under test, so that setup output doesn't count. The listener cases need
 * no scene and record their calls in a local vector, whose order is part of what is checked.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include "UIScreen.h"
#include "framework/ui/Gray.h"
#include "framework/ui/UIBindTable.h"
#include "framework/ui/UIContainer.h"
#include "framework/ui/UIEventBase.h"
#include "framework/ui/UIImage.h"
#include "framework/ui/UILabel.h"
#include "framework/ui/UINode.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/Resources.h"
#include "platform/engine/ui/Image.h"

using namespace Engine;
using KX::UIContainer;
using KX::UINode;

namespace {

// A control that counts how often its container initialised it.
class CountingNode : public KX::UIControl {
public:
    // Goes up by one on each Init call, so a test can tell a control that was skipped from one
    // that was initialised twice.
    int inits = 0;
    void Init() override { ++inits; }
};

// A control whose own Init initialises another container, as a list does for its items.
class NestingNode : public KX::UIControl {
public:
    // Must be set before the outer container's Init runs, since Init below dereferences it without
    // a check.
    UIContainer* inner = nullptr;
    void Init() override { inner->Init(); }
};

class ContainerTest : public UITest::ScreenFixture {};

} // namespace

// The tree holds two "Item" controls and two "Panel" controls. The deeper, later "Item" replaces
// the first, but the "Panel" below "Group" must not replace the control on the container's own
// object, although it also comes later.
TEST_F(ContainerTest, ControlsAreIndexedByObjectNameLaterOnesAndTheContainersOwnWinning) {
    auto* root = Make("Panel");
    auto* container = root->AddComponent<UIContainer>();
    auto* own = root->AddComponent<UINode>();
    auto* first = MakeIn("Item", root)->AddComponent<UINode>();
    auto* inner = MakeIn("Group", root);
    auto* second = MakeIn("Item", inner)->AddComponent<UINode>();
    auto* namesake = MakeIn("Panel", inner)->AddComponent<UINode>();
    auto* hidden = MakeIn("Hidden", inner)->AddComponent<CountingNode>();
    root->SetActive(true);
    container->Init();

    EXPECT_EQ(container->GetControl("Item"), second);
    EXPECT_NE(container->GetControl("Item"), first);
    EXPECT_EQ(container->GetControl("Panel"), own);
    EXPECT_NE(container->GetControl("Panel"), namesake);
    // The object is still inactive, so the next two checks show that inactive controls are indexed
    // and initialised too.
    EXPECT_FALSE(hidden->gameObject()->activeSelf());
    EXPECT_EQ(container->GetControl("Hidden"), hidden);
    EXPECT_EQ(hidden->inits, 1);
    // Nothing in the test assigns rectTrans, so it has to be filled in by the time Init returns.
    EXPECT_EQ(own->rectTrans, root->transform());

    // A repeated Init initialises the controls again rather than skipping known ones, so a
    // control's own Init has to tolerate being run more than once.
    container->Init();
    EXPECT_EQ(hidden->inits, 2);
}

TEST_F(ContainerTest, ManyNamesOfEveryLengthAreFoundAfterTheIndexGrowsAndAgainAfterASecondInit) {
    // Names of 0 to 24 bytes sharing prefixes, and names that differ only in their last byte.
    std::vector<std::string> names{""};
    // Length 3, for example, gives "xxa", "xxb" and "xx~", so a comparison that ignored the last
    // byte or the length would return the wrong control.
    for (std::size_t length = 1; length <= 24; ++length)
        for (char last : {'a', 'b', '~'})
            names.push_back(std::string(length - 1, 'x') + last);
    for (int i = 0; i < 600; ++i)
        names.push_back("Item" + std::to_string(i));
    auto* root = Make("Screen");
    auto* container = root->AddComponent<UIContainer>();
    std::vector<KX::UIControl*> controls;
    // The list has 1 + 24 * 3 + 600 = 673 names, so the first half is 336 of them and ends with
    // "Item262".
    const std::size_t firstHalf = names.size() / 2;
    // Appends to controls in the order of names, so controls[i] belongs to names[i] only while the
    // ranges are added one after another without gaps.
    auto add = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            controls.push_back(MakeIn(names[i].c_str(), root)->AddComponent<UINode>());
    };
    auto expectAllFound = [&](std::size_t count, const char* when) {
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_EQ(container->GetControl(names[i], false), controls[i]) << '"' << names[i] << "\" " << when;
        // Near misses: a different last byte, a name longer than the added ones, the number just
        // past the last item, and the root's name with a trailing space.
        for (const char* missing : {"xc", "xxxxxxxxxxxxxxxxxxxxxxxxa", "Item600", "Item-1", "Screen "})
            EXPECT_EQ(container->GetControl(missing, false), nullptr) << missing << ' ' << when;
    };
    add(0, firstHalf);
    container->Init();
    expectAllFound(firstHalf, "after the first Init");
    // These names have no objects yet, so the index must report them as absent even though many
    // share the "Item" prefix with entries it holds.
    for (std::size_t i = firstHalf; i < names.size(); ++i)
        EXPECT_EQ(container->GetControl(names[i], false), nullptr) << names[i];

    add(firstHalf, names.size());
    container->Init();
    expectAllFound(names.size(), "after the second Init");
}

// The host's Init starts a second container's Init while the outer one is still running. If the
// two runs shared working state, the outer index could lose controls such as "After", or the inner
// one could pick up controls from outside "Sub".
TEST_F(ContainerTest, AContainerInitialisedFromAControlsInitIndexesItsOwnSubtreeAndTheOuterOneAll) {
    auto* root = Make("Screen");
    auto* outer = root->AddComponent<UIContainer>();
    auto* host = MakeIn("Host", root)->AddComponent<NestingNode>();
    auto* sub = MakeIn("Sub", host->gameObject());
    host->inner = sub->AddComponent<UIContainer>();
    auto* leaf1 = MakeIn("Leaf1", sub)->AddComponent<CountingNode>();
    auto* leaf2 = MakeIn("Leaf2", sub)->AddComponent<CountingNode>();
    auto* after = MakeIn("After", root)->AddComponent<CountingNode>();
    outer->Init();

    EXPECT_EQ(outer->GetControl("Host", false), host);
    EXPECT_EQ(outer->GetControl("Leaf1", false), leaf1);
    EXPECT_EQ(outer->GetControl("Leaf2", false), leaf2);
    EXPECT_EQ(outer->GetControl("After", false), after);
    EXPECT_EQ(host->inner->GetControl("Leaf1", false), leaf1);
    EXPECT_EQ(host->inner->GetControl("Leaf2", false), leaf2);
    // The inner container sees only what lies below its own object, neither its parent "Host" nor
    // the host's sibling "After".
    EXPECT_EQ(host->inner->GetControl("After", false), nullptr);
    EXPECT_EQ(host->inner->GetControl("Host", false), nullptr);
    // Once by the inner container during the host's Init, once by the outer one.
    EXPECT_EQ(leaf1->inits, 2);
    EXPECT_EQ(leaf2->inits, 2);
    EXPECT_EQ(after->inits, 1);
}

TEST_F(ContainerTest, AMissingControlIsLoggedOncePerLookupUnlessAskedNotTo) {
    canvas->AddComponent<UINode>();
    auto* container = canvas->AddComponent<UIContainer>();
    container->Init();
    log().Clear();
    // The plain and the typed lookup each log an error, and the repeat is not suppressed. The
    // third call passes false and stays silent, which leaves exactly two messages.
    EXPECT_EQ(container->GetControl("Foo"), nullptr);
    EXPECT_EQ(container->GetControl<UINode>("Foo"), nullptr);
    EXPECT_EQ(container->GetControl("Foo", false), nullptr);
    EXPECT_EQ(log().Messages(LogType::Error),
              (std::vector<std::string>{"UIContainer: Canvas, 控件:Foo不存在!!!",
                                        "UIContainer: Canvas, 控件:Foo不存在!!!"}));

    // The canvas carries a UINode, so asking for a UILabel finds the name but not the type. That
    // gives null without a log line, unlike field binding, which reports a type mismatch.
    log().Clear();
    EXPECT_EQ(container->GetControl<KX::UILabel>("Canvas"), nullptr);
    EXPECT_NE(container->GetControl<KX::UIControl>("Canvas"), nullptr);
    EXPECT_TRUE(log().Lines().empty());
}

namespace {

// A screen object with marked private fields, bound through its run-time class.
class BaseScreen : public KX::UIBindable {
public:
    Engine::Ref<UINode> title() const { return titleNode; }
    // The table is built once, on the first call, and shared by all instances. Being a member, the
    // function can name the private field it binds.
    static const KX::UIBindTable<BaseScreen>& UIFields() {
        static const auto table =
            KX::UIBindTable<BaseScreen>().Field(UINameAttribute("Title"), &BaseScreen::titleNode);
        return table;
    }
    // Each class overrides this to pass its own table together with *this of its own type, which
    // is how a call through a base reference still reaches the derived fields.
    void BindUIControls(UIContainer& container) override { UIFields().Bind(*this, container); }

private:
    Engine::Ref<UINode> titleNode;
};

class ShopScreen : public BaseScreen {
public:
    Engine::Ref<KX::UILabel> priceLabel() const { return price; }
    Engine::Ref<KX::UIImage> missingImage() const { return missing; }
    Engine::Ref<KX::UILabel> wrongLabel() const { return wrong; }
    // Has no entry in the table below, unlike the private fields.
    Engine::Ref<UINode> unmarked;

    // Include brings in the base class's "Title" entry, so that name is bound twice: to a UINode
    // field, which fits, and to a UILabel field, which doesn't.
    static const KX::UIBindTable<ShopScreen>& UIFields() {
        static const auto table = KX::UIBindTable<ShopScreen>()
                                      .Include(BaseScreen::UIFields())
                                      .Field(UINameAttribute("Price"), &ShopScreen::price)
                                      .Field(UINameAttribute("Icon"), &ShopScreen::missing)
                                      .Field(UINameAttribute("Title"), &ShopScreen::wrong);
        return table;
    }
    void BindUIControls(UIContainer& container) override { UIFields().Bind(*this, container); }

private:
    Engine::Ref<KX::UILabel> price;
    Engine::Ref<KX::UIImage> missing;
    Engine::Ref<KX::UILabel> wrong;
};

} // namespace

TEST_F(ContainerTest, BindingFillsTheMarkedFieldsOfTheRuntimeClass) {
    canvas->AddComponent<UIContainer>();
    auto* title = Make("Title")->AddComponent<UINode>();
    auto* priceObject = Make("Price");
    priceObject->AddComponent<TextLabel>();
    auto* price = priceObject->AddComponent<KX::UILabel>();
    auto* container = canvas->GetComponent<UIContainer>();
    container->Init();

    ShopScreen shop;
    shop.unmarked = title;
    log().Clear();
    // The cast hides the derived type from the call, so price can only be filled if binding goes
    // through the virtual BindUIControls.
    container->BindControl(static_cast<BaseScreen&>(shop));
    EXPECT_EQ(shop.title().get(), title);
    EXPECT_EQ(shop.priceLabel().get(), price);
    EXPECT_EQ(shop.missingImage(), nullptr);
    EXPECT_EQ(shop.wrongLabel(), nullptr);
    // The errors follow the table's order, "Icon" before the second "Title". A failed field stays
    // null and doesn't stop the fields after it.
    EXPECT_EQ(log().Messages(LogType::Error),
              (std::vector<std::string>{"UIContainer: Canvas, 控件:Icon不存在!!!",
                                        "UIContainer: Canvas, 控件:Title类型不符"}));
}

TEST(UIEventBaseTest, AListenerIsHeldOnceAndReAddingMovesItToTheEnd) {
    std::vector<std::string> calls;
    KX::UIEventBase<> event;
    const KX::UIEventBase<>::Callback a = [&] { calls.push_back("A"); };
    const KX::UIEventBase<>::Callback b = [&] { calls.push_back("B"); };
    const KX::UIEventBase<>::Callback c = [&] { calls.push_back("C"); };
    event.AddListener(a);
    event.AddListener(a);
    event.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"A"}));
    event.AddListener(b);
    event.AddListener(c);
    // The list was A, B, C. Adding A again takes it out of first place and appends it, giving B,
    // C, A.
    event.AddListener(a);
    calls.clear();
    event.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"B", "C", "A"}));
    event.RemoveListener(c);
    // Removing a listener that is already gone does nothing, so B and A remain and the count is 2.
    event.RemoveListener(c);
    EXPECT_EQ(event.ListenerCount(), 2);
    event.RemoveAllListeners();
    calls.clear();
    event.Invoke();
    EXPECT_TRUE(calls.empty());
}

TEST(UIEventBaseTest, InvokeCallsTheListAsItStoodAndStopsAtAnException) {
    KX::UIEventBase<bool> event;
    std::vector<std::string> calls;
    KX::UIEventBase<bool>::Callback late = [&](bool) { calls.push_back("late"); };
    KX::UIEventBase<bool>::Callback adder = [&](bool) {
        calls.push_back("adder");
        // Adds to the list while Invoke is walking it. The new listener must not run in that same
        // call, so only "adder" is recorded.
        event.AddListener(late);
    };
    event.AddListener(adder);
    event.Invoke(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"adder"}));

    KX::UIEventBase<bool> failing;
    failing.AddListener([](bool) { throw std::runtime_error("boom"); });
    // Registered behind the throwing listener. The exception leaves Invoke before this one's turn,
    // so calls stays empty.
    failing.AddListener(late);
    calls.clear();
    EXPECT_THROW(failing.Invoke(false), std::runtime_error);
    EXPECT_TRUE(calls.empty());
}

TEST_F(ContainerTest, GrayGreysTheSubtreeAndRestoresTheMaterialsItRecordedWhenItWoke) {
    Resources::Add("UIGray", std::make_shared<Shader>("UIGray"));
    auto* panel = Make("Panel");
    auto* control = panel->AddComponent<UINode>();
    auto* own = panel->AddComponent<Image>();
    auto* child = MakeIn("Icon", panel)->AddComponent<Image>();
    auto special = std::make_shared<Material>(std::make_shared<Shader>("Glow"));
    child->SetMaterial(special);
    // The panel is active before it is grayed, so the Gray component wakes as soon as it is added
    // and records the materials set up to this point.
    panel->SetActive(true);

    // Asking for the state must not create the Gray component as a side effect.
    EXPECT_FALSE(control->Gray());
    EXPECT_EQ(panel->GetComponent<KX::Gray>(), nullptr);
    control->SetGray(true);
    auto* gray = panel->GetComponent<KX::Gray>();
    ASSERT_NE(gray, nullptr);
    EXPECT_TRUE(control->Gray());
    EXPECT_EQ(own->material()->shader()->name(), "UIGray");
    // Both images get the same material object, not one gray copy each.
    EXPECT_EQ(child->material(), own->material());
    // Graying twice must keep a single Gray component. A second one would wake while the images
    // are already gray and could record the gray material as the one to restore.
    control->SetGray(true);
    EXPECT_EQ(panel->GetComponents<KX::Gray>().size(), 1u);

    // A material set while gray is dropped on restore, and the child goes back to the recorded
    // "Glow" one. The image added next was never recorded and ends with the default material.
    child->SetMaterial(std::make_shared<Material>(std::make_shared<Shader>("Other")));
    auto* late = MakeIn("Late", panel)->AddComponent<Image>();
    late->gameObject()->SetActive(true);
    control->SetGray(false);
    EXPECT_EQ(child->material(), special);
    EXPECT_EQ(own->material(), Graphic::defaultGraphicMaterial());
    EXPECT_EQ(late->material(), Graphic::defaultGraphicMaterial());
    // The registration is static and not tied to this test, and the next test relies on the shader
    // being absent.
    Resources::Remove("UIGray");
}

// No "UIGray" shader is registered here. Graying must then warn instead of failing, and turning it
// off must still leave the image with its default material.
TEST_F(ContainerTest, GrayWithoutItsShaderWarnsAndStillRestores) {
    auto* panel = Make("Panel");
    auto* control = panel->AddComponent<UINode>();
    auto* image = panel->AddComponent<Image>();
    panel->SetActive(true);
    control->SetGray(true);
    EXPECT_FALSE(log().Messages(LogType::Warning).empty());
    control->SetGray(false);
    EXPECT_EQ(image->material(), Graphic::defaultGraphicMaterial());
}
