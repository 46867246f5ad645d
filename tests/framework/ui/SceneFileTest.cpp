/*
 * Loads a user interface scene described in JSON, checks the objects, components and field values
 * that come out of it, then feeds the loader broken descriptions. The fixture registers the JSON
 * under the scene name "Update"; the two screen tests go through LoadScreen, which loads by that
 * name, steps a frame and initialises the container on Canvas before any control is looked up.
 * Sound ids raised by clicks come back through the global event system into a vector that the
 * first test compares. The error test leaves the registered scene alone and hands text straight to
 * SceneFile::LoadText.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/EventSystem.h"
#include "framework/core/KXEvent.h"
#include "framework/ui/CheckBoxGroup.h"
#include "framework/ui/UIButton.h"
#include "framework/ui/UICheckBox.h"
#include "framework/ui/UIComponents.h"
#include "framework/ui/UIContainer.h"
#include "framework/ui/UIImage.h"
#include "framework/ui/UIInput.h"
#include "framework/ui/UILabel.h"
#include "framework/ui/UINode.h"
#include "framework/ui/UIProgress.h"
#include "framework/ui/UIRawImage.h"
#include "framework/ui/UISlider.h"
#include "platform/base/Errors.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Scene.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/engine/render/Screen.h"
#include "platform/engine/scenefile/SceneFile.h"
#include "platform/engine/text/InputField.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/PointerInput.h"
#include "platform/engine/ui/ScrollRect.h"
#include "support/EngineFixture.h"

using namespace Engine;

namespace {

class SceneFileTest : public KXTest::EngineFixture {
protected:
    SceneFileTest() {
        KX::UIComponents::Register();
        // LoadScreen's scene is laid out against this size; the click positions in the first test
        // count from its centre, (960, 540).
        Screen::SetResolution(1920, 1080);
        SceneFile::Register("Update", std::filesystem::path(KX_SOURCE_DIR) /
                                          "tests/fixtures/scenes/LauncherScreen.json");
        KX::EventSystem<>::DefaultInt().AddListener(KX::KXEvent::PlaySound, {this, &SceneFileTest::OnSound});
    }
    ~SceneFileTest() override {
        // The event system outlives the fixture, so the same object and method pair must come off
        // here, or a later PlaySound would call into a destroyed test.
        KX::EventSystem<>::DefaultInt().RemoveListener(KX::KXEvent::PlaySound,
                                                       {this, &SceneFileTest::OnSound});
    }

    // Loads the launcher screen and initialises its container, as the launcher does.
    KX::UIContainer& LoadScreen() {
        SceneManager::LoadScene("Update");
        Step();
        GameObject* canvas = GameObject::Find("Canvas");
        // A fatal ASSERT needs a function that returns void, and this one returns a reference.
        EXPECT_NE(canvas, nullptr);
        auto* container = canvas->GetComponent<KX::UIContainer>();
        container->Init();
        return *container;
    }

    void OnSound(std::int32_t id) { sounds.push_back(id); }
    std::vector<std::int32_t> sounds;
};

} // namespace

TEST_F(SceneFileTest, TheLauncherScreenLoadsByNameAndBindsThroughItsContainer) {
    KX::UIContainer& ui = LoadScreen();
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Update");
    auto* dialog = ui.GetControl<KX::UINode>("Dialogtongyongtishi");
    auto* question = ui.GetControl<KX::UILabel>("UILabel-1945296");
    auto* confirm = ui.GetControl<KX::UIButton>("UIButton1");
    auto* cancel = ui.GetControl<KX::UIButton>("UIButton2");
    auto* progress = ui.GetControl<KX::UIProgress>("ProgressBar");
    auto* status = ui.GetControl<KX::UILabel>("LabUpdate");
    // The lines below dereference these pointers, so a name that does not resolve has to end the
    // test here.
    ASSERT_TRUE(dialog && question && confirm && cancel && progress && status);
    EXPECT_NE(ui.GetControl<KX::UINode>("DownloadFail"), nullptr);
    EXPECT_NE(ui.GetControl<KX::UIButton>("UIButton111"), nullptr);
    EXPECT_NE(ui.GetControl<KX::UIRawImage>("UIRawImage-10221654"), nullptr);
    EXPECT_EQ(ui.GetControl<KX::UIImage>("ImgCircle")->spriteAddress, "ui/circle");
    EXPECT_TRUE(log().Messages(LogType::Error).empty());

    EXPECT_EQ(status->LabelText(), "等待网络连接");
    EXPECT_EQ(confirm->BtnText(), std::optional<std::string>("确定"));
    EXPECT_EQ(confirm->colorBlock.pressedColor, Color(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(confirm->colorBlock.fadeDuration, 0.1f);
    EXPECT_EQ(confirm->clickInterval, 0.5f);
    EXPECT_EQ(cancel->soundID, -1);
    progress->SetProgress(0.5f);
    // The bar shows progress as the width of its rectangle: 500 units at one half.
    EXPECT_NEAR(progress->rectTrans->rect().width, 500, 1e-3f);

    // The dialog's confirm button sits 200 right and 100 below the centre of the 1920 x 1080 screen.
    int clicks = 0;
    confirm->onClick.AddListener([&] { ++clicks; });
    // Ten seconds is far more than the 0.5 s clickInterval checked above, so that interval cannot
    // be what holds back the first click.
    clock().Advance(10.0);
    // The point is (1160, 440): y grows upwards, so 100 below the centre is 540 - 100.
    PointerInput::Click(0, {960 + 200, 540 - 100});
    Step();
    EXPECT_EQ(clicks, 0) << "the dialog starts hidden";
    dialog->SetActive(true);
    PointerInput::Click(0, {960 + 200, 540 - 100});
    Step();
    EXPECT_EQ(clicks, 1);
    // One id for two clicks: the press on the hidden dialog raised no sound either.
    EXPECT_EQ(sounds, std::vector<std::int32_t>{1});
}

TEST_F(SceneFileTest, EveryControlOfTheSettingsPanelIsDescribed) {
    KX::UIContainer& ui = LoadScreen();
    auto* volume = ui.GetControl<KX::UISlider>("Volume");
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->MaxNum(), 200);
    // The slider's value is read from the text of its LabValue child, 100 out of a maximum of 200.
    EXPECT_EQ(volume->gameObject()->transform()->Find("LabValue")->GetComponent<TextLabel>()->text(), "100");

    auto* account = ui.GetControl<KX::UIInput>("Account");
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->PlaceText(), "请输入账号");
    EXPECT_EQ(account->InputType(), InputField::ContentType::Alphanumeric);

    auto* sound = ui.GetControl<KX::UICheckBox>("TabSound");
    auto* music = ui.GetControl<KX::UICheckBox>("TabMusic");
    ASSERT_TRUE(sound && music);
    EXPECT_EQ(sound->Group()->GetActiveCheckBox(), sound);
    // Only music is touched; the group has to switch sound off and move its active box, so that
    // one tab is on at a time.
    music->SetIsOn(true);
    EXPECT_FALSE(sound->IsOn());
    EXPECT_EQ(sound->Group()->GetActiveCheckBox(), music);

    auto* list = GameObject::Find("Canvas/Settings/List");
    EXPECT_EQ(list, nullptr) << "inactive objects are not found by path";
    // The path lookup above fails on the inactive panel, so the list is reached through transforms
    // instead: from the check box's group to its parent, then down to the child named List.
    auto* scroll = sound->Group()->transform()->parent()->Find("List")->GetComponent<ScrollRect>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_NE(scroll->content(), nullptr);
    EXPECT_FALSE(scroll->horizontal());
}

TEST_F(SceneFileTest, AFileThatDescribesSomethingUnknownIsAFormatErrorNamingThePlaceAndLeavesNothing) {
    struct Case {
        const char* text;
        // Null marks a description that must load; otherwise this is the full text of the expected
        // error.
        const char* message;
    };
    // Each message starts with the source name "t" given to LoadText, then the object, then the
    // component and field where there is one, then the problem. The two pixelDragThreshold numbers
    // are both valid doubles but too large for the field: 4294967296 is 2^32, one more than 32
    // bits can hold.
    const std::vector<Case> cases{
        {R"({"objects":[{"name":"A","components":[{"type":"Nope"}]}]})",
         "t: A: 'Nope' is not a registered component type"},
        {R"({"objects":[{"name":"A","rect":{},"components":[{"type":"Image","fields":{"colour":[1,1,1]}}]}]})",
         "t: A:Image.colour: unknown field"},
        {R"({"objects":[{"name":"A","rect":{},"components":[{"type":"UIButton","fields":{"imgBg":{"object":"./B"}}}]}]})",
         "t: A:UIButton.imgBg: no object at './B'"},
        {R"({"objects":[{"name":"A","rect":{},"components":[{"type":"Image","fields":{"type":"Round"}}]}]})",
         "t: A:Image.type: 'Round' is not a known value"},
        {R"({"objects":[{"name":"A","color":[1,1,1]}]})", "t: A: unknown member 'color'"},
        {R"({"objects":[{"name":"A","components":[{"type":"EventSystem","fields":{"pixelDragThreshold":1e22}}]}]})",
         "t: A:EventSystem.pixelDragThreshold: the number is out of range"},
        {R"({"objects":[{"name":"A","components":[{"type":"EventSystem","fields":{"pixelDragThreshold":4294967296}}]}]})",
         "t: A:EventSystem.pixelDragThreshold: the number is out of range"},
        {R"({"objects":[{"name":"A"}]})", nullptr},
    };
    for (const auto& c : cases) {
        if (!c.message) {
            EXPECT_EQ(SceneFile::LoadText(c.text, nullptr, "t").size(), 1u);
            continue;
        }
        try {
            SceneFile::LoadText(c.text, nullptr, "t");
            // Reached only when LoadText returned without throwing; it records the failure and
            // lets the remaining cases run.
            ADD_FAILURE() << "expected a format error for " << c.text;
        } catch (const Base::FormatException& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    Step();
    // Eight cases ran and only the last one loads, so a single root object shows that the seven
    // failed loads left nothing in the scene.
    EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 1u);
    // Text that is not JSON and a number beyond the range of a double (1e400, where the limit is
    // about 1.8e308) must surface as the same exception type as a wrong field, so callers need one
    // catch.
    EXPECT_THROW(SceneFile::LoadText("{not json", nullptr, "t"), Base::FormatException);
    EXPECT_THROW(SceneFile::LoadText(R"({"objects":[{"name":"A","position":[1e400,0]}]})", nullptr, "t"),
                 Base::FormatException);
}
