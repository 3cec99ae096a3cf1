#pragma once
// RecognitionProbe: the renderer on this object stands for "the printed sheet is recognised".
// The sheet's target calls OnTargetFound when tracking finds the sheet and OnTargetLost when it
// loses it; the scan-and-submit screen watches the renderer's enabled flag.

#include "platform/core/component.h"

class RecognitionProbe : public snowy::Component {
 public:
  RecognitionProbe();

  static constexpr std::string_view kClassName = "RecognitionProbe";

  void OnTargetFound() { set_renderer(true); }
  void OnTargetLost() { set_renderer(false); }

 private:
  void set_renderer(bool enabled);
};
