/*
 * Strips copy markers from object names and pins rectangles to their top-left corner.
 */
#include "framework/ui/internal/ListviewTemplates.h"

namespace KX::ListviewTemplates {

std::string PoolName(std::string name) {
    static constexpr std::string_view kClone = "(Clone)";
    // Searching resumes where the marker was erased, so "Row(Clone)(Clone)" becomes "Row".
    for (auto at = name.find(kClone); at != std::string::npos; at = name.find(kClone, at))
        name.erase(at, kClone.size());
    return name;
}

void AnchorTopLeft(Engine::RectTransform& rect) {
    rect.SetAnchorMin({0.0f, 1.0f});
    rect.SetAnchorMax({0.0f, 1.0f});
    rect.SetPivot({0.0f, 1.0f});
}

} // namespace KX::ListviewTemplates
