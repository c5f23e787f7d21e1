#include "engine/render/picture_fit.h"

#include <cmath>

#include "engine/raster/image_fill.h"

namespace kestrava::render {

namespace {

PictureFit effective_fit(const Image& image) {
  if (image.pictureFit == PictureFit::Stretch && image.preserveAspect) return PictureFit::Contain;
  return image.pictureFit;
}

}  // namespace

FittedPicture fit_picture(const Image& image, const raster::Matrix3& to_target, const raster::RectF& rect,
                          const raster::RectF& uv) {
  FittedPicture out{rect, uv};
  if (!image.sprite || !image.sprite->texture) return out;
  if (image.type != ImageType::Simple && image.type != ImageType::Filled) return out;
  const float pw = image.sprite->rect.width, ph = image.sprite->rect.height;
  switch (effective_fit(image)) {
    case PictureFit::Stretch: break;
    case PictureFit::Contain: {
      // Fit in y-down form, then back.
      const raster::RectF down{rect.x0, -rect.y0, rect.x1, -rect.y1};
      const raster::RectF fit = raster::preserve_aspect(down, pw, ph);
      out.rect = {fit.x0, -fit.y0, fit.x1, -fit.y1};
      break;
    }
    case PictureFit::Cover: {
      // The rectangle's shape in target pixels: its local sides through the transform's axes.
      const auto& m = to_target.m;
      const double w = std::abs(rect.width()) * std::hypot(m[0], m[3]);
      const double h = std::abs(rect.height()) * std::hypot(m[1], m[4]);
      // Focus y runs up the picture; texture coordinates run down.
      out.uv = raster::cover_uv(uv, static_cast<float>(w), static_cast<float>(h), pw, ph, image.pictureFocus.x,
                                1 - image.pictureFocus.y);
      break;
    }
  }
  return out;
}

}  // namespace kestrava::render
