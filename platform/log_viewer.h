#pragma once
// The in-app log viewer: a component that keeps the latest engine log lines while it is enabled and
// shows them over the app when its show flag is on. Scene data creates it from a template.
#include <cstdint>
#include <mutex>
#include <string>
#include <deque>
#include <vector>

#include "platform/scene.h"

namespace kestrava {

class LogViewer : public Component {
 public:
  bool show = false;             // visible over the app
  std::int32_t maxLines = 200;   // older lines are dropped

  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;

  std::vector<std::string> lines() const;

 private:
  void keep(std::string line);
  mutable std::mutex mutex_;
  std::deque<std::string> lines_;
  int sink_ = 0;
};

}  // namespace kestrava
