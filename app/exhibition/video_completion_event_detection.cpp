/*
 * Logs a message whenever the video player on the same object signals its loop point.
 */
#include "app/exhibition/video_completion_event_detection.h"

#include "platform/core/fields.h"
#include "platform/core/game_object.h"
#include "platform/media/video_player.h"
#include "platform/services/services.h"

void VideoCompletionEventDetection::awake() {
  // This replaces whatever video2 held; without a player nothing is connected.
  video2 = object().get<snowy::VideoPlayer>();
  if (snowy::VideoPlayer* player = video2.get())
    finished_ = player->loop_point_reached.connect(
        [this] { snowy::services(world()).log->info("播放完毕"); });
}

void VideoCompletionEventDetection::declare_fields(snowy::Fields& fields) {
  fields.add("video2", video2);
}
