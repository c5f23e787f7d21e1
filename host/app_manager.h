#pragma once
// APPMANAGER: the app settings record, created with the app's settings data (the record of that
// name), not by code. The core reads only the log switch `isLogEnabled`.
#include <memory>
#include <string>
#include <vector>

#include "platform/component_registry.h"
#include "platform/json.h"

namespace kestrava {

struct APPMANAGER {
  std::string GoogleInterId;
  std::string GoogleBannerId;
  std::string GoogleRewardId;
  std::vector<std::string> testGoogleDeviceId;
  std::string FacebookInterId;
  std::string FacebookBannerId;
  std::string RewardAdId;
  std::string testFBAdDeviceId;
  bool shouldRewardIfAdFailed = false;
  bool isLogEnabled = false;
  bool isTestsAd = false;

  // The record "APPMANAGER" of the app's settings data (defaults where it has no value).
  // Throws FieldError when a value has the wrong type.
  static std::shared_ptr<APPMANAGER> from_app_settings();
};

// Missing members keep their defaults; unknown members are errors, so misspelt settings show.
void from_json(const Json& j, APPMANAGER& r);
void to_json(Json& j, const APPMANAGER& r);

// A reference to the record: scene data names the app's record ("APPMANAGER") or gives one inline
// as an object; it reads back as the record's values (null when absent). Copies share the record.
template <>
struct FieldCodec<std::shared_ptr<APPMANAGER>> {
  static std::string type_name() { return "app_settings_record"; }
  static Json save(const std::shared_ptr<APPMANAGER>& r) { return r ? Json(*r) : Json(nullptr); }
  static void load(std::shared_ptr<APPMANAGER>& r, const Json& j, DataContext&);
  static void copy(const std::shared_ptr<APPMANAGER>& src, std::shared_ptr<APPMANAGER>& dst, const RefRemap&) {
    dst = src;
  }
};

}  // namespace kestrava
