#pragma once
// RecognitionProbe: the renderer on this object stands for "the printed sheet is recognised".
// It follows the recognition of the sheet's target that the scene hands it: enabled when the
// target finds the sheet, disabled when it loses it. The scan-and-submit screen watches the
// renderer's enabled flag. OnTargetFound and OnTargetLost are the same switches by name.

#include "app/ar_rig/recognition.h"
#include "app/ar_rig/sarf_image_target_behaviour.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"

class RecognitionProbe : public snowy::Component {
 public:
  RecognitionProbe();

  static constexpr std::string_view kClassName = "RecognitionProbe";

  // --- Scene values ----------------------------------------------------------------------------
  snowy::Ref<SARF::SARF_ImageTargetBehaviour> target;  // the sheet whose recognition it follows

  // The data-model fields by name (platform/core/fields.h).
  void declare_fields(snowy::Fields& fields) override;

  // Before the first frame: follows the target's recognition for this component's life.
  void start() override;

  void OnTargetFound() { set_renderer(true); }
  void OnTargetLost() { set_renderer(false); }

  // The last change the target reported (not recognised, no reason, before the first).
  const SARF::Recognition& last() const { return last_; }

 private:
  void set_renderer(bool enabled);

  SARF::Recognition last_;
};
