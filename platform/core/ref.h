#pragma once
// Weak references to engine-owned things (objects, components, textures...).
//
// The owner of a thing holds its Lifetime; a Ref<T> watches that lifetime and reads as empty once
// the thing is destroyed, so a Ref may safely outlive its target. "The object no longer exists"
// is `!ref`.

#include <memory>

namespace snowy {

class Lifetime {
 public:
  Lifetime() = default;
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;

  std::weak_ptr<const void> watch() const { return token_; }
  // Ends the lifetime now; every Ref watching it reads as empty from here on.
  void end() { token_.reset(); }
  bool alive() const { return token_ != nullptr; }

 private:
  std::shared_ptr<const void> token_ = std::make_shared<int>(0);
};

// Anything that can be the target of a Ref derives from Lived.
class Lived {
 public:
  virtual ~Lived() = default;
  const Lifetime& lifetime() const { return lifetime_; }

 protected:
  void end_lifetime() { lifetime_.end(); }

 private:
  Lifetime lifetime_;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) : target_(target) {
    if (target) watch_ = static_cast<const Lived*>(target)->lifetime().watch();
  }
  Ref(T& target) : Ref(&target) {}
  template <class U>
  Ref(const Ref<U>& other) : Ref(other.get()) {}

  T* get() const { return watch_.expired() ? nullptr : target_; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() { *this = Ref(); }

  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

 private:
  T* target_ = nullptr;
  std::weak_ptr<const void> watch_;
};

}  // namespace snowy
