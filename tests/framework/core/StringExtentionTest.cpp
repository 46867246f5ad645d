/*
 * Covers three small helpers: digits spelled as Chinese numerals, labels attached to enum values,
 * and scene operations on objects and transforms. The first two need no engine, while the scene
 * test runs inside the engine fixture because it creates game objects.
 */
#include <gtest/gtest.h>

#include "framework/core/EngineExtentionScene.h"
#include "framework/core/StringExtention.h"
#include "framework/core/StringValueHelper.h"
#include "support/EngineFixture.h"

using namespace KX;

TEST(StringExtention, ToChineseSpellsDigitByDigit) {
    EXPECT_EQ(StringExtention::ToChinese("0123456789"), "零一二三四五六七八九");
    EXPECT_EQ(StringExtention::ToChinese("2023"), "二零二三");
    EXPECT_EQ(StringExtention::ToChinese(""), "");
    // Sixteen digits is the longest input accepted. Each numeral takes three bytes in UTF-8, hence
    // 48 bytes.
    EXPECT_EQ(StringExtention::ToChinese("1234567890123456").size(), 16u * 3);
    try {
        StringExtention::ToChinese("12345678901234567");
        // Reached only if nothing was thrown; it ends the test as failed.
        FAIL();
    } catch (const Base::Exception& e) {
        EXPECT_STREQ(e.what(), "字符串太长");
    }
    EXPECT_THROW(StringExtention::ToChinese("12a"), Base::IndexOutOfRangeException);
    // The limit counts characters, not bytes: six characters are 18 bytes of UTF-8.
    EXPECT_THROW(StringExtention::ToChinese("一二三四五六"), Base::IndexOutOfRangeException);
}

namespace {
enum class Quality { Common = 1, Rare = 2, Epic = 3 };
} // namespace

TEST(StringValueHelper, LabelOrNoneAndErrorForUnnamedValues) {
    // Rare is registered without a label and gives none, while Epic is not registered at all and
    // throws. Callers can therefore tell an unlabelled value from an unknown one.
    StringValueHelper::Register<Quality>(
        {{Quality::Common, "Common", StringValueAttribute("普通")}, {Quality::Rare, "Rare", std::nullopt}});
    EXPECT_EQ(StringValueHelper::GetStringValue(Quality::Common), "普通");
    EXPECT_EQ(StringValueHelper::GetStringValue(Quality::Rare), std::nullopt);
    EXPECT_THROW(StringValueHelper::GetStringValue(Quality::Epic), Base::ArgumentException);
}

class SceneOperationsTest : public KXTest::EngineFixture {};

TEST_F(SceneOperationsTest, LayersReparentingAndGetOrAdd) {
    using namespace Engine;
    auto* root = GameObject::Create("root");
    auto* hidden = GameObject::Create("hidden", root->transform());
    hidden->SetActive(false);
    auto* leaf = GameObject::Create("leaf", hidden->transform());
    // Without the recursive flag only root changes. With it the layer must also pass through the
    // inactive hidden object to reach leaf.
    EngineExtention::SetLayer(root, 5, false);
    EXPECT_EQ(leaf->layer(), 0);
    EngineExtention::SetLayer(root, 5, true);
    EXPECT_EQ(leaf->layer(), 5);

    auto* other = GameObject::Create("other")->transform();
    other->SetLocalPosition({3, 3, 3});
    other->SetLocalScale({2, 2, 2});
    root->transform()->SetLocalPosition({10, 0, 0});
    // The local position is cleared, so the world position becomes the parent's (10, 0, 0), but
    // the scale of 2 is kept. Only ResetLocal brings the scale back to one.
    EngineExtention::SetParentAndNormallizeLocalTransform(other, root->transform());
    EXPECT_EQ(other->parent(), root->transform());
    EXPECT_EQ(other->position(), Vector3(10, 0, 0));
    EXPECT_EQ(other->localScale(), Vector3(2, 2, 2));
    // A null child must be accepted without a crash.
    EngineExtention::SetParentAndNormallizeLocalTransform(nullptr, root->transform());
    EngineExtention::ResetLocal(other);
    EXPECT_EQ(other->localScale(), Vector3::one());

    struct Marker : Component {};
    auto* first = EngineExtention::GetOrAddComponent<Marker>(root);
    // The second call finds the existing Marker and must not add another.
    EXPECT_EQ(EngineExtention::GetOrAddComponent<Marker>(root), first);
}
