/*
 * Turns a mesh renderer on and off as an image target gains or loses recognition, through the
 * target's event or through two operations exposed by name.
 */
#include "app/scan_submit/recognition_probe.h"

#include "platform/core/fields.h"
#include "platform/core/game_object.h"
#include "platform/render/renderer.h"

RecognitionProbe::RecognitionProbe() {
  expose("OnTargetFound", [this] { OnTargetFound(); });
  expose("OnTargetLost", [this] { OnTargetLost(); });
}

void RecognitionProbe::declare_fields(snowy::Fields& fields) { fields.add("target", target); }

void RecognitionProbe::start() {
  SARF::SARF_ImageTargetBehaviour* sheet = target.get();
  // Without a target just the named operations switch the renderer, and they leave last_
  // unchanged.
  if (!sheet) return;
  listen(sheet->RecognitionChanged, [this](const SARF::Recognition& change) {
    last_ = change;
    set_renderer(change.recognised);
  });
}

void RecognitionProbe::set_renderer(bool enabled) {
  if (auto* renderer = object().get<snowy::MeshRenderer>()) renderer->set_enabled(enabled);
}
