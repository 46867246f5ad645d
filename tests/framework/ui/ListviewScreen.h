#pragma once
// List views for the list tests, on the overlay canvas of `ScreenFixture`: a list view object at the
// canvas' top-left corner with "Viewport/Content" and a scroll view, item templates with a badge
// control, and an item controller that records its hooks.
#include <memory>
#include <string>
#include <vector>

#include "framework/ui/UIComponents.h"
#include "framework/ui/UIContainer.h"
#include "framework/ui/UIListview.h"
#include "framework/ui/UIListviewItem.h"
#include "framework/ui/UINode.h"
#include "framework/ui/UIScreen.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/ScrollRect.h"

namespace UITest {

inline std::vector<std::string>& ItemHooks() {
    static std::vector<std::string> hooks;
    return hooks;
}

// Records "OnInit", "OnAdd", ... with its index; binds the template's "Badge".
class CellItem : public KX::UIListviewItem {
public:
    Engine::Ref<KX::UINode> badge;

    void OnInit() override { Record("OnInit"); }
    void OnAdd() override { Record("OnAdd"); }
    void OnRemove() override { Record("OnRemove"); }
    void OnSelect() override { Record("OnSelect"); }
    void OnCancel() override { Record("OnCancel"); }
    void BindUIControls(KX::UIContainer& own) override { UIFields().Bind(*this, own); }

    static const KX::UIBindTable<CellItem>& UIFields() {
        static const auto table =
            KX::UIBindTable<CellItem>().Field(UINameAttribute("Badge"), &CellItem::badge);
        return table;
    }

private:
    void Record(const char* hook) { ItemHooks().push_back(std::string(hook) + ":" + std::to_string(index)); }
};

class ListviewFixture : public ScreenFixture {
protected:
    ListviewFixture() {
        KX::UIComponents::Register();
        ItemHooks().clear();
    }

    static Engine::RectTransform* Rect(Engine::GameObject* go) {
        return static_cast<Engine::RectTransform*>(go->transform());
    }

    // A list view of `size`, with its control set up as its container would.
    KX::UIListview* MakeListview(Engine::Vector2 size, KX::ListviewArrangement arrangement,
                                 Engine::Vector2 spacing = {10, 10}) {
        auto* go = Engine::GameObject::Create<Engine::RectTransform>("List", canvas->transform());
        go->SetActive(false);
        Engine::RectTransform* rect = Rect(go);
        rect->SetAnchorMin({0, 1});
        rect->SetAnchorMax({0, 1});
        rect->SetPivot({0, 1});
        rect->SetSizeDelta(size);
        rect->SetAnchoredPosition({0, 0});
        go->AddComponent<Engine::Image>();
        auto* viewport = Engine::GameObject::Create<Engine::RectTransform>("Viewport", go->transform());
        Rect(viewport)->SetAnchorMin({0, 0});
        Rect(viewport)->SetAnchorMax({1, 1});
        Rect(viewport)->SetPivot({0, 1});
        Rect(viewport)->SetSizeDelta({0, 0});
        auto* content = Engine::GameObject::Create<Engine::RectTransform>("Content", viewport->transform());
        auto* scroll = go->AddComponent<Engine::ScrollRect>();
        scroll->SetViewport(Rect(viewport));
        scroll->SetContent(Rect(content));
        scroll->SetHorizontal(arrangement == KX::ListviewArrangement::Horizontal);
        scroll->SetVertical(arrangement == KX::ListviewArrangement::Vertical);
        auto* listview = go->AddComponent<KX::UIListview>();
        listview->listviewInfo.arrangement = arrangement;
        listview->listviewInfo.spacingSize = spacing;
        go->SetActive(true);
        listview->SetReference();
        listview->Init();
        return listview;
    }

    // An inactive template of `width` x `height` with an image and a child "Badge" node.
    Engine::GameObject* MakeTemplate(const std::string& name, float width, float height) {
        auto* go = Engine::GameObject::Create<Engine::RectTransform>(name, canvas->transform());
        go->SetActive(false);
        Rect(go)->SetSizeDelta({width, height});
        go->AddComponent<Engine::Image>();
        Engine::GameObject::Create<Engine::RectTransform>("Badge", go->transform())
            ->AddComponent<KX::UINode>();
        return go;
    }

    static KX::CreateItemClass MakeCell() {
        return [] { return std::make_shared<CellItem>(); };
    }
};

} // namespace UITest
