/*
 * Adds the media library's six component classes to the registry it is given. The list is kept by
 * hand, so a new class needs its header and an add call here.
 */
#include "platform/media/components.h"

#include "platform/core/component_registry.h"
#include "platform/media/animator.h"
#include "platform/media/audio_source.h"
#include "platform/media/camera_move_gesture_3d.h"
#include "platform/media/camera_rotate_gesture.h"
#include "platform/media/light_beam.h"
#include "platform/media/video_player.h"

namespace snowy {

void register_media_components(snowy::ComponentRegistry& classes) {
  classes.add<Animator>();
  classes.add<AudioSource>();
  classes.add<CameraMoveGesture3D>();
  classes.add<CameraRotateGesture>();
  classes.add<LightBeam>();
  classes.add<VideoPlayer>();
}

}  // namespace snowy
