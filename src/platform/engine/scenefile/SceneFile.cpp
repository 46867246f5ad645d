/*
 * Turns a JSON document into live objects in three passes: the tree is built with its components,
 * then the components' fields are set, then the roots get their active flags. A reader made for
 * one load keeps the roots created so far, the fields still to be set and the place being read.
 * That place goes into the format errors raised along the way. The text and file entry points only
 * produce a document and a source name, and everything ends in the same load call. If an error
 * stops the first two passes, the roots made so far are destroyed before it reaches the caller.
 */
#include "platform/engine/scenefile/SceneFile.h"

#include <fstream>
#include <sstream>

#include "platform/base/Errors.h"
#include "platform/engine/core/Behaviour.h"
#include "platform/engine/core/ComponentRegistry.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Scene.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/engine/scenefile/SceneFields.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/json/Json.h"

namespace Engine {

namespace {

using nlohmann::json;

// Keys an object may carry; anything else is a mistake worth reporting.
constexpr std::string_view kObjectKeys[] = {"name",     "active", "layer",      "rect",    "position",
                                            "rotation", "scale",  "components", "children"};
constexpr std::string_view kRectKeys[] = {"anchorMin", "anchorMax", "pivot", "anchoredPosition", "sizeDelta"};

// Taking the list as an array reference lets the compiler deduce its length, so callers can pass a
// named table or a braced list in place. Callers check first that `node` is an object.
template <std::size_t N>
void CheckKeys(const json& node, const std::string_view (&known)[N], const std::string& where) {
    for (const auto& [key, value] : node.items()) {
        bool found = false;
        for (const auto k : known)
            found = found || key == k;
        if (!found) throw Base::FormatException(where + ": unknown member '" + key + "'");
    }
}

// `fields` points into the caller's document instead of copying it, so the document must stay
// alive and unchanged until the second pass is over.
struct PendingComponent {
    Component* component;
    std::string type;
    const json* fields;
    std::string where;
};

// Good for one `Build` only: roots and pending fields pile up in the members and are not cleared.
class Reader final : public SceneReader {
public:
    Reader(std::string source, Transform* parent) : source_(std::move(source)), parent_(parent) {}

    std::vector<GameObject*> Build(const json& document) {
        // The order of the tests matters: indexing a const JSON object by a key it lacks is
        // undefined, so `contains` comes before `[]`.
        if (!document.is_object() || !document.contains("objects") || !document["objects"].is_array())
            throw Base::FormatException(source_ + ": expected an object with an \"objects\" array");
        CheckKeys(document, {"objects"}, source_);
        try {
            for (const auto& node : document["objects"])
                MakeObject(node, parent_, "");
            // Runs only once the whole tree exists, so a field may refer to an object that comes
            // later in the file. Components are handled in the order they were added: a parent's
            // before its children's.
            for (const auto& pending : pending_)
                SetFields(pending);
        } catch (...) {
            for (GameObject* root : roots_)
                Object::Destroy(root);
            throw;
        }
        for (std::size_t i = 0; i < roots_.size(); ++i)
            roots_[i]->SetActive(rootActive_[i]);
        return roots_;
    }

    // A path starting with "." is taken from the object whose fields are being set; any other
    // starts at a root of this load, not at other objects in the scene. With "A/B/C", head is "A"
    // and rest is "B/C", which is looked up below the root. When two roots share a name, the first
    // in the file wins.
    GameObject* ResolveObject(std::string_view path) const override {
        GameObject* go = nullptr;
        std::string_view rest = path;
        if (path == "." || path.rfind("./", 0) == 0) {
            go = current_;
            // "." and "./" both leave nothing to look up and give the object itself; "./B/C"
            // leaves "B/C".
            rest = path.size() > 2 ? path.substr(2) : std::string_view();
        } else {
            const std::string_view head = path.substr(0, path.find('/'));
            for (GameObject* root : roots_)
                if (root->name() == head) {
                    go = root;
                    break;
                }
            rest = path.size() > head.size() ? path.substr(head.size() + 1) : std::string_view();
        }
        if (go && !rest.empty()) {
            Transform* found = go->transform()->Find(rest);
            go = found ? found->gameObject() : nullptr;
        }
        if (!go) throw Base::FormatException(Where() + ": no object at '" + std::string(path) + "'");
        return go;
    }

    std::string Where() const override { return where_; }

private:
    // Creates one object and then, depth first, its children. `parentPath` is empty for a root and
    // otherwise holds the names from the root down, which serve only for error messages.
    void MakeObject(const json& node, Transform* parent, const std::string& parentPath) {
        if (!node.is_object() || !node.contains("name") || !node["name"].is_string())
            throw Base::FormatException(source_ + ": " + (parentPath.empty() ? "" : parentPath + ": ") +
                                        "an object needs a \"name\"");
        const std::string name = node["name"].get<std::string>();
        const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
        const std::string where = source_ + ": " + path;
        CheckKeys(node, kObjectKeys, where);
        where_ = where;

        // Read before the object is created, so a bad value here leaves no new object behind.
        const bool active = node.contains("active") ? SceneValue<bool>::Read(node["active"], *this) : true;
        const bool isRect = node.contains("rect");
        GameObject* go =
            isRect ? GameObject::Create<RectTransform>(name, parent) : GameObject::Create(name, parent);
        // Roots stay inactive until the whole file is read; below them the flags are set at once.
        if (parent == parent_) {
            go->SetActive(false);
            // Recorded before anything else is read into the object, because the cleanup in
            // `Build` reaches objects only through this list.
            roots_.push_back(go);
            rootActive_.push_back(active);
        } else {
            go->SetActive(active);
        }
        if (node.contains("layer")) go->SetLayer(SceneValue<std::int32_t>::Read(node["layer"], *this));
        if (node.contains("position"))
            go->transform()->SetLocalPosition(SceneValue<Vector3>::Read(node["position"], *this));
        if (node.contains("rotation"))
            go->transform()->SetLocalEulerAngles(SceneValue<Vector3>::Read(node["rotation"], *this));
        if (node.contains("scale"))
            go->transform()->SetLocalScale(SceneValue<Vector3>::Read(node["scale"], *this));
        // The cast relies on the same `isRect` having chosen the `RectTransform` when the object
        // was created.
        if (isRect) ReadRect(node["rect"], static_cast<RectTransform&>(*go->transform()), where);

        if (node.contains("components")) {
            if (!node["components"].is_array())
                throw Base::FormatException(where + ": \"components\" must be an array");
            for (const auto& entry : node["components"])
                AddComponent(go, entry, where);
        }
        if (node.contains("children")) {
            if (!node["children"].is_array())
                throw Base::FormatException(where + ": \"children\" must be an array");
            for (const auto& child : node["children"])
                MakeObject(child, go->transform(), path);
        }
    }

    void ReadRect(const json& node, RectTransform& rect, const std::string& where) {
        if (!node.is_object()) throw Base::FormatException(where + ": \"rect\" must be an object");
        CheckKeys(node, kRectKeys, where + ".rect");
        if (node.contains("anchorMin"))
            rect.SetAnchorMin(SceneValue<Vector2>::Read(node["anchorMin"], *this));
        if (node.contains("anchorMax"))
            rect.SetAnchorMax(SceneValue<Vector2>::Read(node["anchorMax"], *this));
        if (node.contains("pivot")) rect.SetPivot(SceneValue<Vector2>::Read(node["pivot"], *this));
        if (node.contains("sizeDelta"))
            rect.SetSizeDelta(SceneValue<Vector2>::Read(node["sizeDelta"], *this));
        if (node.contains("anchoredPosition"))
            rect.SetAnchoredPosition(SceneValue<Vector2>::Read(node["anchoredPosition"], *this));
    }

    void AddComponent(GameObject* go, const json& entry, const std::string& where) {
        if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string())
            throw Base::FormatException(where + ": a component needs a \"type\"");
        CheckKeys(entry, {"type", "enabled", "fields"}, where);
        const std::string type = entry["type"].get<std::string>();
        if (!ComponentRegistry::Has(type))
            throw Base::FormatException(where + ": '" + type + "' is not a registered component type");
        Component* component = go->AddComponent(type);
        if (entry.contains("enabled")) {
            where_ = where + ":" + type;
            // The value is read for any component, so a malformed one is an error even where the
            // type is not a `Behaviour` and the flag has no effect.
            const bool enabled = SceneValue<bool>::Read(entry["enabled"], *this);
            if (auto* behaviour = dynamic_cast<Behaviour*>(component)) behaviour->SetEnabled(enabled);
        }
        if (entry.contains("fields")) {
            if (!entry["fields"].is_object())
                throw Base::FormatException(where + ": \"fields\" must be an object");
            pending_.push_back({component, type, &entry["fields"], where + ":" + type});
        }
    }

    // Sets `current_` first, since "." paths in these fields start from it. The JSON library keeps
    // object keys sorted, so setters run in alphabetical order of field name, not in file order.
    void SetFields(const PendingComponent& pending) {
        current_ = pending.component->gameObject();
        for (const auto& [field, value] : pending.fields->items()) {
            // For field `f` of component type `T` on object `A/B`, errors begin with "source:
            // A/B:T.f".
            where_ = pending.where + "." + field;
            const auto* setter = SceneFields::Find(pending.type, field);
            if (!setter) throw Base::FormatException(where_ + ": unknown field");
            (*setter)(*pending.component, value, *this);
        }
    }

    std::string source_;
    Transform* parent_;
    std::vector<GameObject*> roots_;
    // Parallel to `roots_`: entry i is the flag the file gave root i.
    std::vector<bool> rootActive_;
    std::vector<PendingComponent> pending_;
    GameObject* current_ = nullptr;
    std::string where_;
};

} // namespace

std::vector<GameObject*> SceneFile::Load(const json& document, Transform* parent, const std::string& source) {
    // Has to come before the build, which rejects component types that are not registered.
    RegisterEngineTypes();
    return Reader(source, parent).Build(document);
}

std::vector<GameObject*> SceneFile::LoadText(std::string_view text, Transform* parent,
                                             const std::string& source) {
    json document;
    try {
        // Parsing and conversion both sit inside the try, so a format error from either one gains
        // the source name.
        document = json(Json::ToValue(Json::Parse(text).Root()));
    } catch (const Base::FormatException& e) {
        throw Base::FormatException(source + ": not valid JSON (" + e.what() + ")");
    }
    return Load(document, parent, source);
}

std::vector<GameObject*> SceneFile::LoadFile(const std::filesystem::path& file, Transform* parent) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened is an `IOException`, unlike the format errors for bad content.
    if (!in) throw Base::IOException("Could not open scene file " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    // Errors name the file without its directory.
    return LoadText(text.str(), parent, file.filename().string());
}

void SceneFile::Register(std::string sceneName, std::filesystem::path file) {
    // The builder keeps its own copy of the path and opens the file only when it runs, so a
    // missing file shows up then and not at registration.
    SceneManager::RegisterScene(std::move(sceneName), [file](Scene&) { LoadFile(file); });
}

} // namespace Engine
