/*
 * Registers the component classes of theme/ with one call for each, behind a single entry point,
 * so a new class here needs its own call in this list.
 */
#include "theme/theme_classes.h"

#include "theme/app_identifire_randomise.h"
#include "theme/asset_bundel_download.h"
#include "theme/card_spam.h"
#include "theme/get_text_data.h"
#include "theme/theme_controller.h"
#include "theme/theme_prepare.h"

namespace kestrava {

void register_theme_classes() {
  register_app_identifire_randomise_class();
  register_asset_bundel_download_class();
  register_card_spam_class();
  register_get_text_data_class();
  register_theme_controller_class();
  register_theme_prepare_class();
}

}  // namespace kestrava
