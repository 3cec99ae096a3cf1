/*
 * Turns component state into text and back, so that callers can read, write and compare values by
 * name. Parsers return nothing on text that does not fit, and setters turn that into a message,
 * with an empty string meaning success. A Fields table is a list of name, getter and setter
 * closures: get() and set() find the entry and run its closure. Setters for object references
 * resolve names through the world's object list, and class names through its component registry.
 */
#include "platform/core/fields.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"

namespace snowy {
namespace {

constexpr double kTolerance = 0.001;

// Without a precision argument, to_chars writes the fewest digits that read back to the same value
// of type T. T must therefore stay the value's own type: 0.1f gives "0.1", but widened to double
// first it would give "0.10000000149011612".
template <class T>
std::string shortest(T value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return "?";
  return std::string(buf, end);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The parts are views into `text`, which must outlive them. Runs of blanks count as one separator,
// so " 0  1.5 " gives "0" and "1.5".
std::vector<std::string_view> split_blanks(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !is_blank(text[i])) ++i;
    // Trailing blanks bring the scan to the end with nothing after them; this keeps an empty part
    // out of the list.
    if (i > start) parts.push_back(text.substr(start, i - start));
  }
  return parts;
}

template <std::size_t N>
std::optional<std::array<float, N>> parse_floats(std::string_view text) {
  std::vector<std::string_view> parts = split_blanks(text);
  if (parts.size() != N) return std::nullopt;
  std::array<float, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    auto v = parse_field_number(parts[i]);
    if (!v) return std::nullopt;
    out[i] = static_cast<float>(*v);
  }
  return out;
}

bool usable(const GameObject& object) { return !object.pending_destroy(); }

}  // namespace

// --- Values as text ------------------------------------------------------------------------------

std::string format_field_value(bool value) { return value ? "true" : "false"; }
std::string format_field_value(long long value) { return std::to_string(value); }
std::string format_field_value(unsigned long long value) { return std::to_string(value); }
std::string format_field_value(float value) { return shortest(value); }
std::string format_field_value(double value) { return shortest(value); }
std::string format_field_value(const Vec2& v) { return shortest(v.x) + " " + shortest(v.y); }
std::string format_field_value(const Vec3& v) {
  return shortest(v.x) + " " + shortest(v.y) + " " + shortest(v.z);
}
std::string format_field_value(const GameObject* object) {
  return object ? object->name() : "none";
}

std::optional<bool> parse_field_flag(std::string_view text) {
  if (text == "true") return true;
  if (text == "false") return false;
  return std::nullopt;
}

std::optional<long long> parse_field_int(std::string_view text) {
  long long v;
  if (text.empty() || text[0] == '+') return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Out-of-range numbers fail through `ec`; text such as "12a" parses as 12 but stops early, so
  // the end check refuses it.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<unsigned long long> parse_field_unsigned(std::string_view text) {
  unsigned long long v;
  if (text.empty() || text[0] == '+' || text[0] == '-') return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<double> parse_field_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // The sign is skipped only for this look at the first character; the conversion below reads the
  // whole text. "0x10" passes the look but stops after "0", and is refused because text is left
  // over.
  std::string_view digits = text[0] == '-' ? text.substr(1) : text;
  // Plain decimals only: no "inf", "nan" or hexadecimal forms.
  if (digits.empty() || !((digits[0] >= '0' && digits[0] <= '9') || digits[0] == '.'))
    return std::nullopt;
  double v;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

std::optional<Vec2> parse_field_vec2(std::string_view text) {
  auto v = parse_floats<2>(text);
  if (!v) return std::nullopt;
  return Vec2{(*v)[0], (*v)[1]};
}

std::optional<Vec3> parse_field_vec3(std::string_view text) {
  auto v = parse_floats<3>(text);
  if (!v) return std::nullopt;
  return Vec3{(*v)[0], (*v)[1], (*v)[2]};
}

// A `*` stands for one component, not the whole value: "* 2" matches "7 2", but "*" matches
// neither "7 2" nor an empty value. When the counts differ or nothing is expected, the raw texts
// must be equal, blanks included.
bool field_value_matches(std::string_view actual, std::string_view expected, FieldKind kind) {
  std::vector<std::string_view> have = split_blanks(actual), want = split_blanks(expected);
  if (have.size() != want.size() || want.empty()) return actual == expected;
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] == "*") continue;
    auto a = parse_field_number(have[i]), e = parse_field_number(want[i]);
    // Words such as "none" or "true" land here, as does a number set against a word; only
    // identical text passes.
    if (!a || !e) {
      if (have[i] != want[i]) return false;
      continue;
    }
    double difference = std::fabs(*a - *e);
    if (kind == FieldKind::degrees) {
      difference = std::fmod(difference, 360.0);
      // Takes the shorter way round the circle: 359.9995 against 0 differs by 359.9995, which
      // becomes 0.0005 and matches.
      difference = std::min(difference, 360.0 - difference);
    }
    if (difference > kTolerance) return false;
  }
  return true;
}

// --- Objects and classes by name -----------------------------------------------------------------

std::string component_class_name(const Component& component) {
  const ComponentClass* c = component.world().component_classes().class_of(component);
  return c ? std::string(c->name) : std::string();
}

bool component_is(const Component& component, std::string_view name) {
  if (name.empty()) return false;
  const ComponentClass* c = component.world().component_classes().class_of(component);
  return c && c->name == name;
}

Component* find_component(const GameObject& object, std::string_view class_name) {
  for (Component* c : object.get_all<Component>())
    if (component_is(*c, class_name)) return c;
  return nullptr;
}

// Two passes, so an active object wins over an inactive one that comes earlier in the list. A
// leading `@` always means a class, so an object whose own name starts with `@` cannot be found by
// that name, and "@" alone finds nothing.
GameObject* find_object(const World& world, std::string_view name_or_class) {
  bool by_class = !name_or_class.empty() && name_or_class[0] == '@';
  std::string_view wanted = by_class ? name_or_class.substr(1) : name_or_class;
  if (wanted.empty()) return nullptr;
  auto fits = [&](const GameObject& o) {
    return by_class ? find_component(o, wanted) != nullptr : o.name() == wanted;
  };
  std::vector<GameObject*> objects = world.objects();
  for (GameObject* o : objects)
    if (usable(*o) && o->active_in_hierarchy() && fits(*o)) return o;
  for (GameObject* o : objects)
    if (usable(*o) && fits(*o)) return o;
  return nullptr;
}

// --- Fields --------------------------------------------------------------------------------------

void Fields::add(std::string name, Field::Getter get, Field::Setter set, FieldKind kind) {
  for (Field& f : fields_) {
    if (f.name == name) {
      // The replacement keeps the old entry's position, so the order of names() does not change.
      f = Field{std::move(name), std::move(get), std::move(set), kind};
      return;
    }
  }
  fields_.push_back(Field{std::move(name), std::move(get), std::move(set), kind});
}

void Fields::add_number(std::string name, Field::Getter get, std::function<void(double)> apply) {
  add(std::move(name), std::move(get), [apply = std::move(apply)](const std::string& text) {
    auto v = parse_field_number(text);
    if (!v) return "\"" + text + "\" is not a number";
    apply(*v);
    return std::string();
  });
}

void Fields::add_flag(std::string name, Field::Getter get, std::function<void(bool)> apply) {
  add(std::move(name), std::move(get), [apply = std::move(apply)](const std::string& text) {
    auto v = parse_field_flag(text);
    if (!v) return "\"" + text + "\" is not true or false";
    apply(*v);
    return std::string();
  });
}

const Field* Fields::find(std::string_view name) const {
  for (const Field& f : fields_)
    if (f.name == name) return &f;
  return nullptr;
}

std::string Fields::names() const {
  std::string out;
  for (const Field& f : fields_) out += (out.empty() ? "" : " ") + f.name;
  return out;
}

std::optional<std::string> Fields::get(std::string_view name) const {
  const Field* f = find(name);
  if (!f) return std::nullopt;
  return f->get();
}

std::string Fields::set(std::string_view name, const std::string& text) const {
  const Field* f = find(name);
  if (!f) return "no field \"" + std::string(name) + "\"";
  if (!f->set) return "the field \"" + std::string(name) + "\" is read-only";
  // The setter's own message passes through unchanged; empty means the value was taken.
  return f->set(text);
}

// Success is the return value, not the pointer: "none" succeeds with a null object, while an
// unknown name fails with null and fills `why`. Because "none" is tested first, an object of that
// name cannot be referred to by it.
bool Fields::resolve_object(World* world, const std::string& text, GameObject*& object,
                            std::string& why) {
  if (text == "none") {
    object = nullptr;
    return true;
  }
  object = world ? find_object(*world, text) : nullptr;
  if (!object) why = "no object \"" + text + "\"";
  return object != nullptr;
}

// A null object is no error: it yields a null component and "", which is how setting "none" clears
// a component reference. Otherwise the first component that `is` accepts is taken.
std::string Fields::component_of(GameObject* object, Component*& out,
                                 bool (*is)(const Component&)) {
  out = nullptr;
  if (!object) return "";
  for (Component* c : object->get_all<Component>())
    if (is(*c)) {
      out = c;
      return "";
    }
  return "the object \"" + object->name() + "\" has no such component";
}

// Splits at a comma followed by a blank: in "a, b" the comma is at 1, so "a" is read and the next
// name starts at 3. Empty text is an empty list. On an error `out` may already hold the earlier
// objects, so callers should use it only when the result is "".
std::string Fields::resolve_objects(World* world, const std::string& text,
                                    std::vector<GameObject*>& out) {
  out.clear();
  if (text.empty()) return "";
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = text.find(", ", start);
    std::string name = text.substr(start, comma == std::string::npos ? comma : comma - start);
    GameObject* object = nullptr;
    std::string why;
    if (!resolve_object(world, name, object, why)) return why;
    if (!object) return "a list holds objects, not \"none\"";
    out.push_back(object);
    if (comma == std::string::npos) return "";
    start = comma + 2;
  }
}

std::string Fields::names_of(const std::vector<const GameObject*>& objects) {
  std::string out;
  for (std::size_t i = 0; i < objects.size(); ++i)
    out += (i ? ", " : "") + format_field_value(objects[i]);
  return out;
}

// `enabled` goes in first, so it heads the table unless replaced, and a component declaring a
// field of that name takes over its slot. Writing it goes through set_enabled() so that the enable
// and disable hooks run. The closures hold a bare pointer to the component, so the table must not
// outlive it.
Fields fields_of(Component& component) {
  Fields fields(&component.world());
  Component* c = &component;
  fields.add_flag(
      "enabled", [c] { return format_field_value(c->enabled()); },
      [c](bool enabled) { c->set_enabled(enabled); });
  component.declare_fields(fields);
  return fields;
}

}  // namespace snowy
