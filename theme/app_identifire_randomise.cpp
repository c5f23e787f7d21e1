/*
 * Writes the stored watermark name into four texts at scene start and shows or hides groups of
 * scene objects on request. UpdateIdentifire turns one random group on and hides nothing, so
 * SetActiveFalse has to run before it if a single group is to be visible. The codec stores a group
 * as an object with one key and leaves the list inside to the codec for reference vectors.
 */
#include "theme/app_identifire_randomise.h"

#include <stdexcept>

#include "common/random.h"
#include "host/error_sink.h"
#include "platform/stored_settings.h"

namespace kestrava {
namespace {

constexpr std::size_t kGroups = 4;
constexpr const char* kGroupField = "_AnchorIdentifier";

}  // namespace

Json FieldCodec<AnchorIdentifier>::save(const AnchorIdentifier& a) {
  return Json{{kGroupField, FieldCodec<std::vector<Ref<SceneObject>>>::save(a._AnchorIdentifier)}};
}

// Reads into a local and moves it over at the end, so bad data leaves the target unchanged. An
// empty object is accepted and gives an empty group.
void FieldCodec<AnchorIdentifier>::load(AnchorIdentifier& a, const Json& j, DataContext& ctx) {
  if (!j.is_object()) throw FieldError("expected an anchor group {\"_AnchorIdentifier\": [object paths]}, got " + j.dump());
  AnchorIdentifier out;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it.key() != kGroupField) throw FieldError(it.key() + ": unknown key (known: _AnchorIdentifier)");
    try {
      FieldCodec<std::vector<Ref<SceneObject>>>::load(out._AnchorIdentifier, it.value(), ctx);
    } catch (const FieldError& e) {
      throw FieldError(std::string(kGroupField) + e.what());
    }
  }
  a = std::move(out);
}

void FieldCodec<AnchorIdentifier>::copy(const AnchorIdentifier& src, AnchorIdentifier& dst, const RefRemap& remap) {
  FieldCodec<std::vector<Ref<SceneObject>>>::copy(src._AnchorIdentifier, dst._AnchorIdentifier, remap);
}

void App_Identifire_Randomise::on_start() {
  try {
    const std::string name = settings::get_string("Name1");
    for (std::size_t i = 0; i < kGroups; ++i) {
      // Checked per turn rather than up front: with two texts, both receive the name before the
      // third turn throws.
      if (i >= WatermarkName.size()) throw std::out_of_range("fewer than four watermark texts");
      Text* text = WatermarkName[i].get();
      if (!text) throw std::runtime_error("watermark text " + std::to_string(i) + " is missing");
      text->text = name;
    }
  } catch (const std::exception&) {
    // The texts set so far keep the name; the line says only that the texts are short.
    print_log("Found an error on App_Indentifier");
  }
}

void App_Identifire_Randomise::UpdateIdentifire() {
  // The draw is bounded by kGroups, not by the list. A sixth entry is never shown, and with two
  // entries a draw of 2 or 3 throws.
  const int group = random::range(0, static_cast<int>(kGroups));
  if (static_cast<std::size_t>(group) >= _IdentifireList.size())
    throw std::out_of_range("anchor group " + std::to_string(group) + " is not in the list of " +
                            std::to_string(_IdentifireList.size()));
  for (const Ref<SceneObject>& o : _IdentifireList[group]._AnchorIdentifier) set_shown(o, true);
}

void App_Identifire_Randomise::SetActiveFalse() {
  // With two entries, groups 0 and 1 are hidden before group 2 throws. Unlike in on_start, the
  // exception reaches the caller.
  for (std::size_t g = 0; g < kGroups; ++g) {
    if (g >= _IdentifireList.size())
      throw std::out_of_range("anchor group " + std::to_string(g) + " is not in the list of " +
                              std::to_string(_IdentifireList.size()));
    for (const Ref<SceneObject>& o : _IdentifireList[g]._AnchorIdentifier) set_shown(o, false);
  }
}

void register_app_identifire_randomise_class() {
  define_class<App_Identifire_Randomise>("App_Identifire_Randomise", [](auto& c) {
    c.field("_IdentifireList", &App_Identifire_Randomise::_IdentifireList);
    c.field("WatermarkName", &App_Identifire_Randomise::WatermarkName);
    c.operation("UpdateIdentifire", &App_Identifire_Randomise::UpdateIdentifire);
    c.operation("SetActiveFalse", &App_Identifire_Randomise::SetActiveFalse);
  });
}

}  // namespace kestrava
