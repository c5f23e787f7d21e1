#pragma once
// SynchronizeColor: on each beat flashes a colour picked at random from `colors` onto its targets,
// which fade back to `defaultColor` between beats. Own-object mode drives the object's own UI
// image, text, particle tint or light (the first found); list mode drives the listed images, texts,
// particle tints and lights, in that order.
#include <vector>

#include "beat/shared_array.h"
#include "beat/sound_syncer.h"
#include "platform/lights.h"
#include "platform/material.h"
#include "platform/particles.h"
#include "platform/ui.h"

namespace kestrava {

class SynchronizeColor : public SoundSyncer {
 public:
  bool shouldChangeParticleMatColor = false;  // true: list mode
  SharedArray<Color> colors;                  // beat colours to pick from
  Color defaultColor{0, 0, 0, 0};             // rest colour
  bool _IsAffectedToUserSetting = false;
  SharedArray<Ref<Image>> _ImageList;
  SharedArray<Ref<Text>> _TextList;
  SharedArray<Ref<ParticleSystem>> _ParticleSystem;
  SharedArray<Ref<Light>> _Lights;

  void on_start() override;
  void OnBeat() override;
  void OnUpdate() override;

  // For tools and tests: the index of the colour picked last, and the particle tints of list mode.
  int picked() const { return num; }
  const std::vector<AssetRef<Material>>& material_list() const { return _MaterialList; }

 private:
  Color GetColor();
  Routine MoveToColor(Color target);
  // A per-frame move of one material's tint (the steps of a beat routine, one a frame).
  Routine move_tint(AssetRef<Material> material, Color target);
  void step_lists(Color target, bool images_and_texts, bool lights);
  void ease_back_all();

  int num = 0;
  Ref<Image> img;
  Ref<Text> txt;
  Ref<ParticleSystem> particle;
  AssetRef<Material> mat;
  Ref<Light> light;
  std::vector<AssetRef<Material>> _MaterialList;
};

void register_synchronize_color_class();

}  // namespace kestrava
