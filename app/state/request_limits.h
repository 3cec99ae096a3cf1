#pragma once
// The bounds of the app's three kinds of request to the entry server. Each ends in the request's
// ordinary failure path (an empty reply with an error), so a server that accepts and never
// answers, one that trickles a byte a second, or one that sends far more than the kind needs
// never holds a screen for long nor fills the memory.

#include <cstddef>

#include "platform/render/picture.h"
#include "platform/services/http_client.h"

// A lookup reply is one line of six short fields (each form value is at most 200 characters).
inline constexpr std::size_t kMaxLookupReplyBytes = std::size_t{8} << 10;
// An upload reply is an entry number; a few kilobytes leave room to log what an odd server sent.
inline constexpr std::size_t kMaxUploadReplyBytes = std::size_t{4} << 10;

// The lookup of an entry by number: a small reply that a screen waits for.
inline snowy::HttpLimits lookup_limits() {
  snowy::HttpLimits limits;
  limits.connect_seconds = 10;
  limits.low_speed_bytes_per_second = 1;
  limits.low_speed_seconds = 15;
  limits.total_seconds = 30;
  limits.max_body_bytes = kMaxLookupReplyBytes;
  return limits;
}

// The picture of an entry: up to the decoder's bound, over a slow mobile link.
inline snowy::HttpLimits picture_limits() {
  snowy::HttpLimits limits;
  limits.connect_seconds = 10;
  limits.low_speed_bytes_per_second = 1024;
  limits.low_speed_seconds = 20;
  limits.total_seconds = 180;
  limits.max_body_bytes = snowy::kMaxPictureBytes;
  return limits;
}

// The upload of an entry: the photo goes up, the entry number comes back.
inline snowy::HttpLimits upload_limits() {
  snowy::HttpLimits limits;
  limits.connect_seconds = 10;
  limits.low_speed_bytes_per_second = 1;
  limits.low_speed_seconds = 30;
  limits.total_seconds = 180;
  limits.max_body_bytes = kMaxUploadReplyBytes;
  return limits;
}
