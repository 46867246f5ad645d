/*
 * Covers the controls that wrap engine widgets (images, progress bars, sliders, labels and
 * inputs), plus link clicks, click-catching areas and canvas scaling. Most tests build an object
 * with a widget and its control, call Show so that a container initialises the control, then drive
 * the control and read the result back from the widget. Pointer input is queued first and takes
 * effect at the next Step. Missing widgets are expected to give warnings, not failures.
 */
#include <string>
#include <tuple>
#include <algorithm>
#include <string>
#include <vector>

#include "UIScreen.h"
#include "framework/ui/CanvasMathSize.h"
#include "framework/ui/EmptyCast.h"
#include "framework/ui/ImageExtention.h"
#include "framework/ui/LinkOpener.h"
#include "framework/ui/UIContainer.h"
#include "framework/ui/UIImage.h"
#include "framework/ui/UIInput.h"
#include "framework/ui/UILabel.h"
#include "framework/ui/UIProgress.h"
#include "framework/ui/UISlider.h"
#include "platform/engine/text/FontAsset.h"
#include "platform/engine/text/InputField.h"
#include "platform/engine/ui/CanvasScaler.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Slider.h"

using namespace Engine;

namespace {

class DisplayControlsTest : public UITest::ScreenFixture {
protected:
    // Activates `go` and initialises every control below the canvas through a container.
    void Show(GameObject* go) {
        go->SetActive(true);
        auto* container = canvas->GetComponent<KX::UIContainer>();
        // One container on the canvas serves the whole test. Each further Show therefore
        // initialises the controls shown earlier once more, and tests that count calls or warnings
        // have to allow for that.
        if (!container) container = canvas->AddComponent<KX::UIContainer>();
        container->Init();
    }
    // The cast is unchecked, so it is valid only for objects whose transform is a RectTransform.
    static RectTransform* Rect(GameObject* go) { return static_cast<RectTransform*>(go->transform()); }
};

} // namespace

TEST_F(DisplayControlsTest, AnImageFillRatioShrinksTheWidthOrSetsTheFillAmount) {
    auto* go = Make("Bar", 0, 0, 200, 30);
    go->AddComponent<Image>();
    auto* bar = go->AddComponent<KX::UIImage>();
    Show(go);
    // Ratios are clamped to 0..1 and applied to the original width of 200: -0.5 gives 0, 2 gives
    // 200 and 0.25 gives 50. The order matters: after the width has dropped to 0, the next write
    // must still reach 200, so the full width has to be remembered and not read from the current
    // rectangle.
    for (const auto& [written, width] :
         std::vector<std::pair<float, float>>{{-0.5f, 0}, {2, 200}, {0.25f, 50}}) {
        bar->SetFillAmount(written);
        EXPECT_NEAR(Rect(go)->rect().width, width, 1e-4f) << written;
        EXPECT_NEAR(Rect(go)->rect().height, 30, 1e-4f);
    }
    EXPECT_NEAR(bar->FillAmount(), 0.25f, 1e-6f);

    bar->image->SetType(Image::Type::Filled);
    bar->SetFillAmount(0.7f);
    EXPECT_NEAR(bar->image->fillAmount(), 0.7f, 1e-6f);
    EXPECT_NEAR(bar->FillAmount(), 0.7f, 1e-6f);
    // In Filled mode the ratio goes to the widget's fill amount, and the width keeps the 50 left
    // by the last write above.
    EXPECT_NEAR(Rect(go)->rect().width, 50, 1e-4f);

    auto* flat = Make("Flat", 0, 0, 0, 30);
    flat->AddComponent<Image>();
    auto* empty = flat->AddComponent<KX::UIImage>();
    Show(flat);
    // A full width of zero gives a ratio of 0 instead of dividing by zero.
    EXPECT_EQ(empty->FillAmount(), 0.0f);

    // The repeat count multiplies one side of the tile: 32 * 3 by 16 horizontally, or 32 by 16 * 3
    // when the last argument is false.
    KX::ImageExtention::SetRepeatCount(*bar, {32, 16}, 3);
    EXPECT_EQ(Rect(go)->sizeDelta(), Vector2(96, 16));
    KX::ImageExtention::SetRepeatCount(*bar, {32, 16}, 3, false);
    EXPECT_EQ(Rect(go)->sizeDelta(), Vector2(32, 48));
}

TEST_F(DisplayControlsTest, AProgressBarSetsNowOverMaxAndZeroForNoMax) {
    auto* go = Make("ProgressBar", 0, 0, 300, 10);
    go->AddComponent<Image>();
    auto* progress = go->AddComponent<KX::UIProgress>();
    Show(go);
    progress->Set(1, 3);
    EXPECT_FLOAT_EQ(progress->Progress(), 0.33333334f);
    EXPECT_NEAR(Rect(go)->rect().width, 100, 1e-3f);
    progress->Set(5, 0);
    EXPECT_EQ(progress->Progress(), 0.0f);
    progress->SetAlpha(0.5f);
    EXPECT_EQ(go->GetComponent<Image>()->color(), Color(1, 1, 1, 0.5f));
}

TEST_F(DisplayControlsTest, ABarOrASliderWithoutItsWidgetWarnsAndDoesNothing) {
    auto* bar = Make("ProgressBar", 0, 0, 300, 10);
    auto* progress = bar->AddComponent<KX::UIProgress>();
    Show(bar);
    auto* knob = Make("Volume", 0, 0, 200, 20);
    auto* slider = knob->AddComponent<KX::UISlider>();
    Show(knob);
    progress->Set(1, 3);
    EXPECT_EQ(progress->Progress(), 0.0f);
    slider->SetSliderValue(0.5f);
    slider->SetMaxNum(10);
    EXPECT_EQ(slider->Value(), 0);
    // One warning per control and Init (a container that shows again initialises its controls again).
    const std::vector<std::string> said{"UIProgress on ProgressBar has no Image: it shows nothing",
                                        "UISlider on Volume has no Slider: it does nothing"};
    const auto warnings = log().Messages(LogType::Warning);
    for (const auto& text : said)
        EXPECT_NE(std::find(warnings.begin(), warnings.end(), text), warnings.end()) << text;
    // The two loops together demand that each expected text occurs and that no other warning does,
    // while allowing repeats: showing the knob initialises the progress bar a second time.
    for (const auto& warning : warnings)
        EXPECT_NE(std::find(said.begin(), said.end(), warning), said.end()) << warning;
}

TEST_F(DisplayControlsTest, ASliderLabelShowsTheWholeNumberWithTheFullRule) {
    auto* go = Make("Volume", 0, 0, 200, 20);
    auto* slider = go->AddComponent<Slider>();
    MakeIn("LabValue", go)->AddComponent<TextLabel>();
    auto* control = go->AddComponent<KX::UISlider>();
    std::vector<float> told;
    control->OnValueChangedAction = [&](float v) { told.push_back(v); };
    slider->SetValueWithoutNotify(0.5f);
    Show(go);
    // The slider already stands at 0.5 and the label reads 50, yet the callback has received a
    // single 0 from Init. Listeners must not take that first value for the slider's position.
    EXPECT_EQ(told, std::vector<float>{0.0f});
    auto* label = go->transform()->Find("LabValue")->GetComponent<TextLabel>();
    EXPECT_EQ(label->text(), "50");
    // The number is cut, not rounded: 0.999 of 100 is 99.9 and shows 99. A value within a hair of
    // 1 counts as full, so 0.9999995 shows 100.
    for (const auto& [value, shown] : std::vector<std::pair<float, std::string>>{
             {0.9999995f, "100"}, {0.5f, "50"}, {0.999f, "99"}, {0.0f, "0"}}) {
        control->SetSliderValue(value);
        EXPECT_EQ(label->text(), shown) << value;
    }
    control->SetSliderValue(0.9999995f);
    EXPECT_EQ(control->Value(), 100);
    // NowNum lacks the full rule: 0.9999995 * 100 is just under 100 and is cut to 99, whereas
    // Value gives 100.
    EXPECT_EQ(control->NowNum(), 99);
    // Changing the maximum rewrites the label at once from the held value. Without the full rule
    // it would read 999.
    control->SetMaxNum(1000);
    EXPECT_EQ(label->text(), "1000");
    EXPECT_EQ(told.back(), 0.9999995f);

    // Initialising again does not register the value listener twice.
    told.clear();
    canvas->GetComponent<KX::UIContainer>()->Init();
    control->SetSliderValue(0.25f);
    // The 0 comes from the repeated Init and the 0.25 from the write; a listener registered twice
    // would report 0.25 twice.
    EXPECT_EQ(told, (std::vector<float>{0.0f, 0.25f}));
}

TEST_F(DisplayControlsTest, ASliderWithoutItsLabelStillWorks) {
    auto* go = Make("Bare", 0, 0, 200, 20);
    go->AddComponent<Slider>();
    auto* control = go->AddComponent<KX::UISlider>();
    std::vector<float> told;
    control->OnValueChangedAction = [&](float v) { told.push_back(v); };
    Show(go);
    control->SetSliderValue(0.3f);
    EXPECT_EQ(told, (std::vector<float>{0.0f, 0.3f}));
    EXPECT_EQ(control->NowNum(), 30);
}

TEST_F(DisplayControlsTest, LabelsMeasureWithTheFontAndShowSpriteRows) {
    auto* go = Make("Name", 0, 0, 500, 50);
    go->AddComponent<TextLabel>();
    auto* label = go->AddComponent<KX::UILabel>();
    Show(go);
    label->SetFontSize(30);
    label->SetLabelText("中文字");
    // Each of the three characters is as wide as the font size, so the width is 3 * 30.
    EXPECT_NEAR(label->PreferredWidth(), 90, 1.0f);
    EXPECT_NEAR(label->PreferredHeight(), label->LabelFont()->LineHeight(30), 1e-3f);
    label->SetAlignMent(TextAlignment::Center);
    EXPECT_EQ(label->lab->alignment(), TextAlignment::Center);
    label->SetRaycastTarget(false);
    EXPECT_FALSE(label->RaycastTarget());

    // The text is split by character and not by byte: the last case is three bytes in UTF-8 but
    // gives a single tag. Empty input gives empty text.
    for (const auto& [input, text] :
         std::vector<std::pair<std::string, std::string>>{{"12", "<sprite=1><sprite=2>"},
                                                          {"ab", "<sprite=a><sprite=b>"},
                                                          {"", ""},
                                                          {"金", "<sprite=金>"}}) {
        label->SetBmTxt(input);
        EXPECT_EQ(label->LabelText(), text);
    }
}

TEST_F(DisplayControlsTest, ALinkClickReportsTheLinkUnderThePointer) {
    auto* go = Make("Rules", 0, 0, 600, 100);
    auto* text = go->AddComponent<TextLabel>();
    text->SetFont(FontAsset::Fallback());
    text->SetFontSize(20);
    text->SetText("see <link=\"terms\">terms</link> now");
    text->SetRaycastTarget(false);
    auto* opener = go->AddComponent<LinkOpener>();
    go->SetActive(true);
    std::vector<std::tuple<int, std::string, std::string>> first, second;
    opener->AddOnLinkListener([&](int index, const std::string& id, const std::string& shown) {
        first.emplace_back(index, id, shown);
    });
    EXPECT_TRUE(text->raycastTarget());
    // "see " is 40 units wide; the line sits at the top of the 100-unit rectangle.
    PointerInput::Click(0, {60, 90});
    Step();
    // At x = 10 the pointer is over "see ", which belongs to no link, so this click reports
    // nothing.
    PointerInput::Click(0, {10, 90});
    Step();
    EXPECT_EQ(first, (std::vector<std::tuple<int, std::string, std::string>>{{0, "terms", "terms"}}));

    opener->AddOnLinkListener([&](int index, const std::string& id, const std::string& shown) {
        second.emplace_back(index, id, shown);
    });
    PointerInput::Click(0, {60, 90});
    Step();
    // The second listener replaced the first, so the last click reached only the new one.
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(second.size(), 1u);
}

TEST_F(DisplayControlsTest, AnInputRegistersEachListenerOnceAndReleasesThemAll) {
    auto* go = Make("Account", 0, 0, 300, 40);
    auto* field = go->AddComponent<InputField>();
    auto* hint = MakeIn("Placeholder", go)->AddComponent<TextLabel>();
    field->SetPlaceholder(hint);
    auto* input = go->AddComponent<KX::UIInput>();
    Show(go);
    EXPECT_EQ(input->placeHolderText.get(), hint);
    input->SetPlaceText("请输入账号");
    EXPECT_EQ(hint->text(), "请输入账号");
    EXPECT_EQ(input->PlaceText(), "请输入账号");

    std::vector<std::string> ends, changes;
    const KX::UIInput::TextListener onEnd = [&](const std::string& t) { ends.push_back(t); };
    const KX::UIInput::TextListener onChange = [&](const std::string& t) { changes.push_back(t); };
    input->AddOnEndEdit(onEnd);
    input->AddOnEndEdit(onEnd);
    input->AddOnValueChanged(onChange);
    input->SetInputType(InputField::ContentType::Alphanumeric);
    // The content type set just before filters this text: the hyphen is dropped, and listeners
    // receive "abc1".
    input->SetInputText("abc-1");
    EXPECT_EQ(input->InputText(), "abc1");
    field->ActivateInputField();
    field->DeactivateInputField();
    EXPECT_EQ(ends, std::vector<std::string>{"abc1"});
    EXPECT_EQ(changes, std::vector<std::string>{"abc1"});

    // Takes the listener off and puts it back before Release, so Release must also drop one that
    // was re-registered. The counts then stay at 1 through another change and another end of
    // editing.
    input->RemoveEndEdit(onEnd);
    input->AddOnEndEdit(onEnd);
    input->Release();
    input->SetInputText("x");
    field->ActivateInputField();
    field->DeactivateInputField();
    EXPECT_EQ(ends.size(), 1u);
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(DisplayControlsTest, AnEmptyCastDrawsNothingButCatchesClicks) {
    auto* back = Make("Back", 0, 0, 400, 400);
    back->AddComponent<Image>();
    auto* cover = Make("Blocker", 0, 0, 400, 400);
    auto* cast = cover->AddComponent<KX::EmptyCast>();
    back->SetActive(true);
    cover->SetActive(true);
    // With no vertices nothing is drawn, yet the press below must hit this object and not the
    // Image behind it.
    EXPECT_EQ(cast->mesh().currentVertCount(), 0);
    PointerInput::Press(0, {50, 50});
    Step();
    const auto* pointer = EventSystem::current()->GetPointer(0);
    ASSERT_NE(pointer, nullptr);
    EXPECT_EQ(pointer->pointerCurrentRaycast.gameObject.get(), cover);
}

TEST_F(DisplayControlsTest, TheCanvasFollowsTheHeightOnlyOnScreensWiderThanSixteenByNine) {
    // The comparison is strict: 2400 x 1080 is about 2.22, above 16:9 (about 1.78), and gives 1;
    // exactly 16:9 gives 0, as does 4:3.
    for (const auto& [width, height, match] : std::vector<std::tuple<int, int, float>>{
             {2400, 1080, 1.0f}, {1920, 1080, 0.0f}, {1024, 768, 0.0f}}) {
        Screen::SetResolution(width, height);
        auto* go = Make("Root");
        auto* scaler = go->AddComponent<CanvasScaler>();
        // Starts from a value that is neither expected result, so leaving the scaler untouched
        // would fail all three cases.
        scaler->SetMatchWidthOrHeight(0.5f);
        go->AddComponent<KX::CanvasMathSize>();
        go->SetActive(true);
        EXPECT_EQ(scaler->matchWidthOrHeight(), match) << width << "x" << height;
    }
}

TEST_F(DisplayControlsTest, WithoutACanvasScalerTheCanvasSizeIsLeftAlone) {
    auto* go = Make("Root");
    go->AddComponent<KX::CanvasMathSize>();
    go->SetActive(true);
    EXPECT_EQ(log().Messages(LogType::Warning).size(), 1u);
}
