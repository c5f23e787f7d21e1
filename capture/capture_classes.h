#pragma once
// Registers the component classes of capture/ (app/core_classes.h lists it).
namespace kestrava {
void register_capture_classes();
}
