#pragma once
// VideoCompletionEventDetection: reports the end of the video that its object plays.

#include <string_view>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/ref.h"

namespace snowy {
class Fields;
class VideoPlayer;
}  // namespace snowy

class VideoCompletionEventDetection : public snowy::Component {
 public:
  snowy::Ref<snowy::VideoPlayer> video2;  // the video player of this object

  static constexpr std::string_view kClassName = "VideoCompletionEventDetection";
  void declare_fields(snowy::Fields& fields) override;

  // When the object first becomes active: takes its video player and listens for its end.
  void awake() override;

 private:
  snowy::Connection finished_;
};
