/*
 * Registers the folder's two component classes with the registry it is handed, under their class
 * names.
 */
#include "app/scan_submit/components.h"

#include "app/scan_submit/recognition_probe.h"
#include "app/scan_submit/scanning_ar_painting_interface.h"
#include "platform/core/component_registry.h"

void register_scan_submit_components(snowy::ComponentRegistry& classes) {
  classes.add<RecognitionProbe>();
  classes.add<ScanningArPaintingInterface>();
}
