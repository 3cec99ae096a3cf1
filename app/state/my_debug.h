#pragma once
// MyDebug: an on-screen watch list. Whoever calls Add reports a named value; every GUI pass
// draws the list as a column of boxes, "name : value", one every IntervalSize points from the
// top; every ClearTime seconds the list is wiped, so only values reported lately stay visible.
// The lists are the World's: Add works without an instance (nothing is drawn or wiped then), and
// every instance of the World draws and wipes the same lists on its own timer.

#include <concepts>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/ui/gui_pass.h"

// A rectangle as the GUI takes it: x, y, width and height.
struct GuiRectangle {
  float x = 0, y = 0, width = 0, height = 0;
};

class MyDebug : public snowy::Component {
 public:
  static constexpr std::string_view kClassName = "MyDebug";
  // The World's watch names, in order of first report, and the value of each, same index.
  static const std::vector<std::string>& names(const snowy::World& world);
  static const std::vector<std::string>& messages(const snowy::World& world);

  snowy::GuiStyle style = snowy::GuiStyle::box();  // the look of the boxes
  GuiRectangle rect{0, 0, 300, 24};                // only width and height are used
  float IntervalSize = 16;                         // points between boxes
  float ClearTime = 1;                             // seconds between wipes
  float nowTime = 0;                               // seconds since the last wipe

  // Records name with message in the World's lists, or updates the message of the first entry
  // of that name.
  static void Add(snowy::World& world, const std::string& name, const std::string& message);
  static void Add(snowy::World& world, const std::string& name, const char* message) {
    Add(world, name, std::string(message ? message : ""));
  }
  // A flag reads "True~~~~~~~" or "False.....".
  static void Add(snowy::World& world, const std::string& name, bool value);
  // Any other value by its text form.
  template <class T>
  requires(!std::same_as<std::decay_t<T>, bool> &&
           !std::convertible_to<T, std::string>) static void Add(snowy::World& world,
                                                                 const std::string& name,
                                                                 const T& value) {
    Add(world, name, text_form(value));
  }

  MyDebug();
  // Every frame: the wipe timer.
  void update() override;
  // Every GUI pass: one box per entry.
  void on_gui() override;
  void declare_fields(snowy::Fields& fields) override;

 private:
  template <class T>
  static std::string text_form(const T& value) {
    if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
      return snowy::format_field_value(static_cast<long long>(value));
    } else if constexpr (std::is_integral_v<T>) {
      return snowy::format_field_value(static_cast<unsigned long long>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
      return snowy::format_field_value(value);
    } else if constexpr (requires { snowy::format_field_value(value); }) {
      return snowy::format_field_value(value);
    } else {
      std::ostringstream out;
      out << value;
      return out.str();
    }
  }
};
