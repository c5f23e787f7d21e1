#pragma once
// A value or the reason there is none. Engine code returns it where a failure is data (one bad asset of
// a package, a machine without a sound device), so a hostile package can only ever produce a message;
// the engine's public calls (platform/) throw typed exceptions instead (docs/architecture.md, "Errors").
#include <optional>
#include <string>
#include <utility>

namespace kestrava::archive {

template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
  static Result failure(std::string error) {
    Result r;
    r.error_ = std::move(error);
    return r;
  }
  explicit operator bool() const { return value_.has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  const std::string& error() const { return error_; }

 private:
  Result() = default;
  std::optional<T> value_;
  std::string error_;
};

}  // namespace kestrava::archive
