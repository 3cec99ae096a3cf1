#include "app/scan_submit/recognition_probe.h"

#include "platform/core/game_object.h"
#include "platform/render/renderer.h"

RecognitionProbe::RecognitionProbe() {
  expose("OnTargetFound", [this] { OnTargetFound(); });
  expose("OnTargetLost", [this] { OnTargetLost(); });
}

void RecognitionProbe::set_renderer(bool enabled) {
  if (auto* renderer = object().get<snowy::MeshRenderer>()) renderer->set_enabled(enabled);
}
