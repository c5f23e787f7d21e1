#pragma once
// SharedArray<T>: an array field that can be absent and that two components can hold at once.
// A configurator hands its arrays to the synchronizer it creates by reference, so both see the
// same elements; assigning a new array (from data or the host) replaces the holder's array only,
// and a copied object gets arrays of its own with references pointing into the copy.
#include <memory>
#include <vector>

#include "platform/component_registry.h"

namespace kestrava {

template <class T>
class SharedArray {
 public:
  SharedArray() = default;  // absent
  SharedArray(std::vector<T> items) : items_(std::make_shared<std::vector<T>>(std::move(items))) {}  // NOLINT

  bool present() const { return items_ != nullptr; }
  std::size_t size() const { return items_ ? items_->size() : 0; }
  bool empty() const { return size() == 0; }
  T& operator[](std::size_t i) const { return (*items_)[i]; }
  // Null when absent.
  T* begin() const { return items_ ? items_->data() : nullptr; }
  T* end() const { return items_ ? items_->data() + items_->size() : nullptr; }
  // True when both hold the very same array.
  bool shares_with(const SharedArray& other) const { return items_ && items_ == other.items_; }

 private:
  std::shared_ptr<std::vector<T>> items_;
};

template <class T>
struct FieldCodec<SharedArray<T>> {
  static std::string type_name() { return FieldCodec<std::vector<T>>::type_name(); }
  static Json save(const SharedArray<T>& a) {
    if (!a.present()) return nullptr;
    Json out = Json::array();
    for (const T& e : a) out.push_back(FieldCodec<T>::save(e));
    return out;
  }
  static void load(SharedArray<T>& a, const Json& j, DataContext& ctx) {
    if (j.is_null()) {
      a = SharedArray<T>();
      return;
    }
    std::vector<T> items;
    FieldCodec<std::vector<T>>::load(items, j, ctx);
    a = SharedArray<T>(std::move(items));
  }
  static void copy(const SharedArray<T>& src, SharedArray<T>& dst, const RefRemap& remap) {
    if (!src.present()) {
      dst = SharedArray<T>();
      return;
    }
    std::vector<T> items(src.size());
    for (std::size_t i = 0; i < src.size(); ++i) FieldCodec<T>::copy(src[i], items[i], remap);
    dst = SharedArray<T>(std::move(items));
  }
};

}  // namespace kestrava
