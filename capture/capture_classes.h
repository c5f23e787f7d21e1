#pragma once
// The component classes of capture/, registered in one call that app/core_classes.h lists.
namespace kestrava {

void register_capture_classes();

}  // namespace kestrava
