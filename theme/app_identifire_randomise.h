#pragma once
// The watermark's name texts and its anchor groups: the stored watermark name goes into the texts
// when the scene starts, and animation events show the name at one randomly chosen group.
#include <vector>

#include "platform/component_registry.h"
#include "platform/ref.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace kestrava {

// One place the watermark can appear: the objects shown together there.
struct AnchorIdentifier {
  std::vector<Ref<SceneObject>> _AnchorIdentifier;
};

// Scene data: {"_AnchorIdentifier": ["Watermark/TopLeft", ...]}.
template <>
struct FieldCodec<AnchorIdentifier> {
  static std::string type_name() { return "AnchorIdentifier"; }
  static Json save(const AnchorIdentifier& a);
  static void load(AnchorIdentifier& a, const Json& j, DataContext& ctx);
  static void copy(const AnchorIdentifier& src, AnchorIdentifier& dst, const RefRemap& remap);
};

class App_Identifire_Randomise : public Component {
 public:
  std::vector<AnchorIdentifier> _IdentifireList;  // the first four are used
  std::vector<Ref<Text>> WatermarkName;           // the first four are used

  void on_start() override;

  void UpdateIdentifire();
  void SetActiveFalse();
};

// Registers the component class of this file; theme/theme_classes.cpp runs it.
void register_app_identifire_randomise_class();

}  // namespace kestrava
