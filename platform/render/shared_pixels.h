#pragma once
// SharedPixels: a picture's bytes in a reference-counted store that never changes once others
// read it.
//
// A frame source writes each frame into one (rewrite()); readers take the store (store()) and keep
// it as long as they read, e.g. a texture showing the frame: the bytes they hold stay as they
// were while the source writes the next frame elsewhere. The writer keeps the last store that was
// still read when it moved on as a spare and writes into it again once every reader has let go,
// so a source whose frame is shown by one texture alternates between two buffers and allocates
// nothing frame to frame.
//
// Copies share the current store (a copy is a snapshot, as cheap as a pointer); they never share
// the spare.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace snowy {

class SharedPixels {
 public:
  using Store = std::shared_ptr<const std::vector<uint8_t>>;

  SharedPixels() = default;
  SharedPixels(const SharedPixels& other) : current_(other.current_) {}
  SharedPixels& operator=(const SharedPixels& other) {
    if (this != &other) current_ = other.current_;
    return *this;
  }
  SharedPixels(SharedPixels&&) noexcept = default;
  SharedPixels& operator=(SharedPixels&&) noexcept = default;
  // The bytes, copied into a store of their own.
  SharedPixels(const std::vector<uint8_t>& bytes) { rewrite() = bytes; }  // NOLINT: implicit
  SharedPixels& operator=(const std::vector<uint8_t>& bytes) {
    rewrite() = bytes;
    return *this;
  }

  // --- Reading -----------------------------------------------------------------------------------
  const std::vector<uint8_t>& bytes() const { return current_ ? *current_ : empty_bytes(); }
  operator const std::vector<uint8_t>&() const { return bytes(); }  // NOLINT: implicit
  operator std::span<const uint8_t>() const { return bytes(); }     // NOLINT: implicit
  const uint8_t* data() const { return bytes().data(); }
  size_t size() const { return bytes().size(); }
  bool empty() const { return bytes().empty(); }
  uint8_t operator[](size_t i) const { return bytes()[i]; }
  auto begin() const { return bytes().begin(); }
  auto end() const { return bytes().end(); }
  // The store itself, for readers that keep the bytes (null when there are none).
  Store store() const { return current_; }

  // --- Writing -----------------------------------------------------------------------------------
  // The buffer of the next content, held by nobody else: the current one when nobody reads it,
  // else the spare when its readers have gone, else a new one. Its size and bytes are whatever
  // that buffer held: the caller sets both (resize/assign and write every byte).
  std::vector<uint8_t>& rewrite();
  template <typename It>
  void assign(It first, It last) {
    rewrite().assign(first, last);
  }
  // No bytes any more (the buffer is kept as the spare where there is none).
  void clear();

 private:
  static const std::vector<uint8_t>& empty_bytes();

  std::shared_ptr<std::vector<uint8_t>> current_, spare_;
};

}  // namespace snowy
