#pragma once
// The LogViewer class, registered by the engine's start-up (engine/startup).
namespace kestrava {

void register_log_viewer_classes();

}  // namespace kestrava
