#pragma once
// 脱离AR识别区: keeps the train on screen once the sheet leaves the camera's view. Three seconds
// after its object first becomes active (the first detection of the sheet, for content under the
// sheet's "target") it detaches the train, its direct child "雪夜快线", from the tracked content,
// so that the train stays where it is in the world. 重新定位 puts the train back under its home
// parent at its starting placement and detaches it again three seconds later.

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/core/task.h"

class 脱离AR识别区 : public snowy::Component {
 public:
  static constexpr double kDetachDelaySeconds = 3;
  static constexpr const char* kTrainName = "雪夜快线";

  脱离AR识别区();

  // --- State, recorded by the start step ---------------------------------------------------------
  snowy::Ref<snowy::GameObject> Parent;    // this component's object: the train's home parent
  snowy::Ref<snowy::GameObject> 雪夜快线;  // the train
  snowy::Vec3 Point;                       // the train's local position at start
  snowy::Vec3 StartScale;                  // the train's local scale at start

  static constexpr std::string_view kClassName = "脱离AR识别区";
  void declare_fields(snowy::Fields& fields) override;

  // Before the component's first frame: starts the start step as a task of this object.
  void start() override;

  // The re-positioning task. Whoever starts it owns it (the AR panel runs it on its own object);
  // it does nothing further once this component is gone.
  snowy::Task 重新定位();

 private:
  snowy::Task start_step();
  static snowy::Task reposition(snowy::Ref<脱离AR识别区> self);
  // Gives the train no parent, keeping its world pose.
  void detach_train();
};
