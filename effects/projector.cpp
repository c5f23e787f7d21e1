/*
 * Picks a texture size from the stored or current screen width, then makes one render texture at
 * start that the camera draws into and the raw image shows.
 */
#include "effects/projector.h"

#include "platform/app.h"
#include "platform/component_registry.h"
#include "platform/stored_settings.h"

namespace kestrava {

Ref<Projector> Projector::instance;

ProjectorTarget projector_target(std::int32_t stored_width, bool resolution_stored, int screen_width, int screen_height) {
  // A stored width counts even when it is 0 or negative; it then lands in the first row.
  const std::int64_t w = resolution_stored ? stored_width : screen_width;
  // Each row's upper bound; a width just above a bound but below the next row's start joins the
  // row below (the rows leave 240, 401, 601, 961 and 1261 out).
  if (w <= 240) return {screen_width, screen_height};
  if (w <= 401) return {320, 570};
  if (w <= 601) return {480, 854};
  // A width of 720 fails the 601 test and passes this one, giving 720x1280.
  if (w <= 961) return {720, 1280};
  if (w <= 1261) return {1080, 1920};
  if (w <= 1620) return {1440, 2560};
  return {screen_width, screen_height};
}

// The latest Projector created replaces any earlier one here.
void Projector::on_create() { instance = this; }

void Projector::on_start() {
  const ProjectorTarget size = projector_target(settings::get_int("Width"), settings::get_int("ResolutionStored") != 0,
                                                screen::width(), screen::height());
  rednTexture = rendering::create_render_texture(size.width, size.height, 100);
  // Camera and image are each optional; a missing one is skipped.
  if (Camera* c = cam.get()) c->targetTexture = rednTexture;
  if (RawImage* r = rawImg1.get()) r->texture = rednTexture;
}

void register_projector_class() {
  define_class<Projector>("Projector", [](auto& c) {
    c.field("cam", &Projector::cam);
    c.field("rawImg1", &Projector::rawImg1);
    c.field("rednTexture", &Projector::rednTexture);
    c.instance_reference("instance", &Projector::instance);
  });
}

}  // namespace kestrava
