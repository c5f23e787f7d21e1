#pragma once
// LoggerHelper: the process-wide log gate. `PrintLog` writes to the engine log only while the log
// switch `isLogEnabled` of the app settings record is on; with logging on, the first frame creates
// the in-app log viewer (hidden) when none exists in the loaded scenes.
#include <cstdint>
#include <memory>
#include <string>

#include "host/app_manager.h"
#include "platform/ref.h"
#include "platform/scene.h"

namespace kestrava {

class LoggerHelper : public Component {
 public:
  static Ref<LoggerHelper> instance;

  std::shared_ptr<APPMANAGER> appManager;  // required
  Ref<SceneObject> logViewerTemplate;      // the in-app log viewer's template

  void on_create() override;
  void on_start() override;

  void PrintLog(const std::string& message);
  void PrintLog(std::int32_t value);
  void PrintLog(float value);
  void _ShowAndroidToastMessage(const std::string& message);


 private:
  bool logging_on();
  bool warned_ = false;
};

// Registers the component class of this file; host/host_classes.cpp runs it.
void register_logger_helper_class();

}  // namespace kestrava
