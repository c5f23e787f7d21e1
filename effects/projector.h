#pragma once
// Projector: redirects a camera into an off-screen render texture sized by a table of device widths,
// and shows that texture in a raw image.
#include <cstdint>

#include "platform/ref.h"
#include "platform/rendering.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace kestrava {

class Projector : public Component {
 public:
  static Ref<Projector> instance;

  Ref<Camera> cam;
  Ref<RawImage> rawImg1;
  AssetRef<RenderTexture> rednTexture;  // the target made at start

  void on_create() override;
  void on_start() override;
};

struct ProjectorTarget {
  int width = 0, height = 0;
  friend bool operator==(ProjectorTarget, ProjectorTarget) = default;
};

// The table's row for W: the stored width when a resolution is stored, else the screen's. Widths
// between two rows (240, 401, 601, 961, 1261) join the row below them; the first and last rows
// give the screen's current size.
ProjectorTarget projector_target(std::int32_t stored_width, bool resolution_stored, int screen_width, int screen_height);

void register_projector_class();

}  // namespace kestrava
