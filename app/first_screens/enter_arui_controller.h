#pragma once
// EnterAruiController: the AR entry screen, which leads into the home screen. It fits its
// background picture to the screen's shape, saves the printable colouring sheet into the
// device's gallery, and continues to the home screen when the user confirms the usage notes,
// keeping the object that carries the entry record alive across the load.

#include <memory>
#include <string>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/task.h"
#include "platform/ui/ui_screen.h"

namespace snowy {
class GameObject;
class Texture;
class UiNode;
}  // namespace snowy

class EnterAruiController : public snowy::Component {
 public:
  static constexpr std::string_view kClassName = "EnterAruiController";
  static constexpr const char* kAlbum = "SnowyExpress";
  static constexpr double kPopUpSeconds = 2;

  snowy::UiNode* Main = nullptr;             // root of the UI panel on this object
  std::shared_ptr<snowy::Texture> 识别图;    // the printable colouring sheet
  snowy::Ref<snowy::GameObject> 游戏管理器;  // the object that carries the entry record

  EnterAruiController();

  // When the object is created: the screen never dims or sleeps (for the whole app).
  void awake() override;
  // When the scene starts: the start-up task.
  void start() override;
  void declare_fields(snowy::Fields& fields) override;

  // The background by the screen's ratio, the root's shape, the layout, the buttons.
  snowy::Task StartUp();
  // Saves the sheet into the gallery album and shows the result for two seconds.
  snowy::Task TakeScreenshotAndSave();

  // The screen's width-to-height ratio rounded to one decimal, halves to the even digit.
  static double rounded_ratio(int width, int height);
  // The background loader address for a rounded ratio; "" when the package's picture stays.
  static std::string background_for(double rounded);

 private:
  snowy::UiNode* in_n2(const char* name) const;
  // Saves the sheet; false when it could not be saved (or the permission was refused).
  bool save_sheet(const std::string& file_name);
  void continue_home();

  snowy::UiScreen screen_{*this};
};
