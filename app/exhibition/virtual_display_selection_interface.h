#pragma once
// The selection screen of the virtual exhibition: the user types an entry number and confirms it,
// or asks for a random display; the map-layout lookup then opens the exhibition scene that the
// reply's map name stands for.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/component.h"
#include "platform/core/task.h"
#include "platform/services/http_await.h"
#include "platform/ui/ui_screen.h"

namespace snowy {
class Fields;
class UiNode;
}  // namespace snowy

class VirtualDisplaySelectionInterface : public snowy::Component {
 public:
  snowy::UiNode* Main = nullptr;  // root of the panel's screen package

  // The length of a first field that means "no entry", in UTF-16 code units.
  static constexpr size_t kNoEntryMarkLength = 10;

  static constexpr std::string_view kClassName = "VirtualDisplaySelectionInterface";
  void declare_fields(snowy::Fields& fields) override;

  // When the scene starts: layout and the two buttons.
  void start() override;

  // The map-layout lookup of the entry record's `GameTimageID`.
  snowy::Task ImageGet();

  static std::string TextGainCenter(const std::string& left, const std::string& right,
                                    const std::string& text);

  // The exhibition scene (build index) for a map name; -1 for a name of no map.
  static int scene_of_map(std::string_view map_name);

 private:
  void on_confirm();

  snowy::UiScreen screen_{*this};
  snowy::RequestSlot lookup_slot_;  // one lookup in flight at most
};

// The length of UTF-8 text in UTF-16 code units: one per character, two for those beyond U+FFFF.
// A byte that is not part of a valid sequence counts as one unit, as its replacement would.
size_t utf16_length(std::string_view text);
