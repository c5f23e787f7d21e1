#pragma once
// Ref<T>: a reference to a scene object or component that reads as empty once its target is
// destroyed, so a field never dangles.
#include <memory>

namespace kestrava {

class SceneObject;
class Component;

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) { reset(target); }
  template <class U>
    requires std::is_convertible_v<U*, T*>
  Ref(const Ref<U>& other) {
    reset(other.get());
  }

  T* get() const {
    if (!raw_ || alive_.expired() || raw_->is_destroyed()) return nullptr;
    return raw_;
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  // Compares targets; two empty references are equal.
  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }

  void reset(T* target = nullptr) {
    raw_ = target;
    alive_ = target ? std::weak_ptr<const void>(target->weak_from_this()) : std::weak_ptr<const void>();
  }

 private:
  T* raw_ = nullptr;
  std::weak_ptr<const void> alive_;
};

}  // namespace kestrava
