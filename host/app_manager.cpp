/*
 * Converts the APPMANAGER record to and from JSON, strict about both names and types. Parsing goes
 * through from_json, which is reached from the app's settings data by from_app_settings and from
 * scene data by the field codec's load. Each route fills a new record and hands it over only when
 * parsing succeeded, so a FieldError leaves the caller's old value in place. A new member has to
 * be added to the known list, the member calls and to_json together.
 */
#include "host/app_manager.h"

#include "platform/app.h"

namespace kestrava {

namespace {

// Leaves out untouched when the name is absent or null. A failed conversion is rethrown with the
// field's name and value, so "yes" for isLogEnabled is reported against APPMANAGER.isLogEnabled.
template <class T>
void member(const Json& j, const char* name, T& out) {
  auto it = j.find(name);
  if (it == j.end() || it->is_null()) return;
  try {
    out = it->get<T>();
  } catch (const std::exception&) {
    throw FieldError(std::string("APPMANAGER.") + name + " has the wrong type: " + it->dump());
  }
}

}  // namespace

void from_json(const Json& j, APPMANAGER& r) {
  if (!j.is_object()) throw FieldError("APPMANAGER must be an object, got " + j.dump());
  // Has to match the member calls below: a name missing here is refused, and one listed only here
  // is accepted but never read.
  static const char* const known[] = {"GoogleInterId",   "GoogleBannerId",   "GoogleRewardId",
                                      "testGoogleDeviceId", "FacebookInterId", "FacebookBannerId",
                                      "RewardAdId",      "testFBAdDeviceId", "shouldRewardIfAdFailed",
                                      "isLogEnabled",    "isTestsAd"};
  // Names are checked before values, so a record with a misspelt name and a wrong type reports the
  // name.
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool ok = false;
    for (const char* k : known) ok = ok || it.key() == k;
    if (!ok) throw FieldError("APPMANAGER has no member \"" + it.key() + "\"");
  }
  // Starting from defaults means absent members do not keep what r held before.
  APPMANAGER out;
  member(j, "GoogleInterId", out.GoogleInterId);
  member(j, "GoogleBannerId", out.GoogleBannerId);
  member(j, "GoogleRewardId", out.GoogleRewardId);
  member(j, "testGoogleDeviceId", out.testGoogleDeviceId);
  member(j, "FacebookInterId", out.FacebookInterId);
  member(j, "FacebookBannerId", out.FacebookBannerId);
  member(j, "RewardAdId", out.RewardAdId);
  member(j, "testFBAdDeviceId", out.testFBAdDeviceId);
  member(j, "shouldRewardIfAdFailed", out.shouldRewardIfAdFailed);
  member(j, "isLogEnabled", out.isLogEnabled);
  member(j, "isTestsAd", out.isTestsAd);
  r = std::move(out);
}

void to_json(Json& j, const APPMANAGER& r) {
  j = Json{{"GoogleInterId", r.GoogleInterId},
           {"GoogleBannerId", r.GoogleBannerId},
           {"GoogleRewardId", r.GoogleRewardId},
           {"testGoogleDeviceId", r.testGoogleDeviceId},
           {"FacebookInterId", r.FacebookInterId},
           {"FacebookBannerId", r.FacebookBannerId},
           {"RewardAdId", r.RewardAdId},
           {"testFBAdDeviceId", r.testFBAdDeviceId},
           {"shouldRewardIfAdFailed", r.shouldRewardIfAdFailed},
           {"isLogEnabled", r.isLogEnabled},
           {"isTestsAd", r.isTestsAd}};
}

// Each call builds a separate record, so two fields that both name "APPMANAGER" do not share one.
std::shared_ptr<APPMANAGER> APPMANAGER::from_app_settings() {
  auto r = std::make_shared<APPMANAGER>();
  Json data = application::settings_record("APPMANAGER");
  if (!data.is_null()) from_json(data, *r);
  return r;
}

// Accepts null, the record's name or an inline object; other kinds, such as a number, are refused
// by from_json. As save writes values, a reference loaded by name is saved as an inline object.
void FieldCodec<std::shared_ptr<APPMANAGER>>::load(std::shared_ptr<APPMANAGER>& r, const Json& j, DataContext&) {
  if (j.is_null()) {
    r.reset();
    return;
  }
  if (j.is_string()) {
    if (j.get<std::string>() != "APPMANAGER")
      throw FieldError("the app's settings data has no record " + j.dump() + " (its record is \"APPMANAGER\")");
    r = APPMANAGER::from_app_settings();
    return;
  }
  // Parsed into a new object, not through r, because other holders may share the old record.
  auto fresh = std::make_shared<APPMANAGER>();
  from_json(j, *fresh);
  r = std::move(fresh);
}

}  // namespace kestrava
