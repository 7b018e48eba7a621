// The one way the core and the services report whether an operation worked:
// `Status` (success, or a failure carrying the fixed text the user sees) and
// `Result<T>` (a value, or such a failure). Both must be looked at: a caller
// that drops one gets a compiler warning.
//
// A failure may also carry a small code for callers that act differently on
// kinds of failure (a file that could not be opened against one of the wrong
// format); the text is what is shown.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tarvo {

class [[nodiscard]] Status {
 public:
  // Success.
  Status() noexcept = default;
  [[nodiscard]] static Status Ok() noexcept { return {}; }
  // A failure with its text (which may be empty when there is nothing to
  // show, e.g. a decode that simply does not match).
  [[nodiscard]] static Status Fail(std::string text) { return Status(std::move(text), 1); }
  [[nodiscard]] static Status Fail(std::string_view text) { return Status(std::string(text), 1); }
  [[nodiscard]] static Status Fail(const char* text) { return Status(std::string(text), 1); }
  // A failure of a kind the caller tells apart (an enumeration, not 0).
  template <typename Code>
    requires std::is_enum_v<Code>
  [[nodiscard]] static Status Fail(Code code, std::string text) {
    return Status(std::move(text), static_cast<int>(code));
  }

  [[nodiscard]] bool ok() const noexcept { return code_ == 0; }
  explicit operator bool() const noexcept { return ok(); }
  // The failure text; empty on success.
  [[nodiscard]] const std::string& text() const noexcept { return text_; }
  // 0 on success; the kind given to Fail, or 1.
  [[nodiscard]] int code() const noexcept { return code_; }
  template <typename Code>
    requires std::is_enum_v<Code>
  [[nodiscard]] Code CodeAs() const noexcept {
    return static_cast<Code>(code_);
  }

  friend bool operator==(const Status&, const Status&) = default;

 private:
  Status(std::string text, int code) : text_(std::move(text)), code_(code == 0 ? 1 : code) {}

  std::string text_;
  int code_ = 0;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  // A value (implicit, so that `return value;` works).
  Result(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  // A failure (implicit, so that `return Status::Fail(...);` works). A
  // success status without a value is a programming error.
  Result(Status failure) : status_(std::move(failure)) {  // NOLINT(google-explicit-constructor)
    assert(!status_.ok());
    if (status_.ok()) status_ = Status::Fail(std::string());
  }

  [[nodiscard]] bool ok() const noexcept { return value_.has_value(); }
  explicit operator bool() const noexcept { return ok(); }
  [[nodiscard]] const Status& status() const noexcept { return status_; }
  [[nodiscard]] const std::string& text() const noexcept { return status_.text(); }

  [[nodiscard]] T& value() & { return *value_; }
  [[nodiscard]] const T& value() const& { return *value_; }
  [[nodiscard]] T&& value() && { return std::move(*value_); }
  [[nodiscard]] T* operator->() { return &*value_; }
  [[nodiscard]] const T* operator->() const { return &*value_; }
  [[nodiscard]] T& operator*() & { return *value_; }
  [[nodiscard]] const T& operator*() const& { return *value_; }
  [[nodiscard]] T&& operator*() && { return std::move(*value_); }

 private:
  std::optional<T> value_;
  Status status_;
};

}  // namespace tarvo
