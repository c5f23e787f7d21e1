#pragma once
// What a theme template needs to run, checked when it is packed (and when the preview packs a
// folder): the loop component's stage child with an animator, its photo slots and texts, its end
// event and its length; and warnings for what works but surprises. Each issue names the file, the
// object path and the field, in the words the player uses when the theme fails to start.
#include <string>

#include "engine/archive/package_builder.h"

namespace kestrava::app {

// For PackOptions::template_check. Templates without a loop component are not themes and pass.
void check_theme_contract(const std::string& file, const SceneTemplate& tpl, archive::PackReport& report);

}  // namespace kestrava::app
