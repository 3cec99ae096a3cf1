/*
 * Turns the sheet reports of an image-tracking provider into scene objects that follow the sheets.
 * Each update matches the reports by name against the reference library and the images already
 * held, then creates, refreshes or retires images. It next places every held image in the world
 * through the camera's current pose, and only then notifies listeners. Destruction comes last, and
 * the references to destroyed images are swept out at the start of a later update.
 */
#include "platform/ar/tracked_image_manager.h"

#include <algorithm>

#include "platform/ar/ar_session.h"
#include "platform/ar/camera_background.h"
#include "platform/ar/image_tracking_provider.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"

namespace snowy::ar {
namespace {

// Quaternion of a rotation matrix (the upper 3 x 3 of a rigid transform).
Quat rotation_of(const Mat4& m) {
  Quat q;
  const float trace = m(0, 0) + m(1, 1) + m(2, 2);
  // Each branch divides by four times a quaternion component that is well away from zero. A half
  // turn about y has diagonal (-1, 1, -1) and trace -1, so the y branch runs: s = 4, y = 1 and the
  // rest 0.
  if (trace > 0) {
    const float s = std::sqrt(trace + 1.0f) * 2;
    q = {(m(2, 1) - m(1, 2)) / s, (m(0, 2) - m(2, 0)) / s, (m(1, 0) - m(0, 1)) / s, 0.25f * s};
  } else if (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2)) {
    const float s = std::sqrt(1.0f + m(0, 0) - m(1, 1) - m(2, 2)) * 2;
    q = {0.25f * s, (m(0, 1) + m(1, 0)) / s, (m(0, 2) + m(2, 0)) / s, (m(2, 1) - m(1, 2)) / s};
  } else if (m(1, 1) > m(2, 2)) {
    const float s = std::sqrt(1.0f + m(1, 1) - m(0, 0) - m(2, 2)) * 2;
    q = {(m(0, 1) + m(1, 0)) / s, 0.25f * s, (m(1, 2) + m(2, 1)) / s, (m(0, 2) - m(2, 0)) / s};
  } else {
    const float s = std::sqrt(1.0f + m(2, 2) - m(0, 0) - m(1, 1)) * 2;
    q = {(m(0, 2) + m(2, 0)) / s, (m(1, 2) + m(2, 1)) / s, 0.25f * s, (m(1, 0) - m(0, 1)) / s};
  }
  const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return n > 0 ? Quat{q.x / n, q.y / n, q.z / n, q.w / n} : Quat{};
}

void place_in_world(GameObject& object, const Mat4& camera_to_world, const Pose& pose) {
  const Mat4 world = camera_to_world * pose.matrix();
  // Tracked images are root objects: their local values are their world pose.
  object.local_position = {world(0, 3), world(1, 3), world(2, 3)};
  object.local_rotation = rotation_of(world);
  object.local_scale = {1, 1, 1};
}

}  // namespace

std::vector<TrackedImage*> TrackedImageManager::trackables() const {
  std::vector<TrackedImage*> out;
  // A removed image keeps its entry here until the next update, so objects awaiting destruction
  // must be filtered out.
  for (const Ref<TrackedImage>& t : trackables_)
    if (t && !t->object().pending_destroy()) out.push_back(t.get());
  return out;
}

TrackedImage* TrackedImageManager::find(std::string_view reference_image_name) const {
  for (const Ref<TrackedImage>& t : trackables_)
    if (t && !t->object().pending_destroy() && t->reference_image_name() == reference_image_name)
      return t.get();
  return nullptr;
}

ImageTrackingProvider* TrackedImageManager::provider() const {
  if (provider_override) return provider_override;
  ArSession* session = ArSession::find(world());
  return session ? session->provider.get() : nullptr;
}

Mat4 TrackedImageManager::camera_to_world() const {
  const CameraBackground* background = world().find_first<CameraBackground>();
  if (!background) return Mat4::identity();
  const GameObject& camera = background->object();
  // The camera object's scale is left out, so the matrix stays rigid: rotation_of needs that, and
  // poses stay in metres.
  return Mat4::translate_rotate_scale(camera.position(), camera.rotation(), {1, 1, 1});
}

TrackedImage& TrackedImageManager::create_trackable(const ReferenceImage& reference) {
  GameObject& object = world().create("TrackedImage " + reference.name);
  TrackedImage& image = object.add<TrackedImage>();
  image.reference_image_name_ = reference.name;
  image.size_ = reference.physical_size();
  trackables_.emplace_back(image);
  return image;
}

void TrackedImageManager::update() {
  ImageTrackingProvider* source = provider();
  // Without a provider the images stay as they are and none is reported removed.
  if (!source) return;
  // Must come before the loops below, the last of which dereferences every entry unchecked.
  std::erase_if(trackables_,
                [](const Ref<TrackedImage>& t) { return !t || t->object().pending_destroy(); });
  changes_.added.clear();
  changes_.updated.clear();
  changes_.removed.clear();
  const Mat4 to_world = camera_to_world();
  const std::span<const ImageObservation> seen = source->observations();

  for (const ImageObservation& o : seen) {
    const ReferenceImage* reference = reference_library.find(o.name);
    if (!reference) continue;  // not a sheet this scene knows
    TrackedImage* image = find(o.name);
    if (!image) {
      image = &create_trackable(*reference);
      changes_.added.push_back(image);
    } else if (image->state_ != o.state || !(image->camera_pose_ == o.pose)) {
      // Compared before the new values are stored below. A change in in_image_ alone does not
      // count as an update.
      changes_.updated.push_back(image);
    }
    image->state_ = o.state;
    image->camera_pose_ = o.pose;
    image->in_image_ = o.in_image;
  }
  for (const Ref<TrackedImage>& ref : trackables_) {
    TrackedImage* image = ref.get();
    // The library is asked again, so an image whose reference has left it is removed even while
    // the sheet is still reported.
    const bool still_seen = std::any_of(seen.begin(), seen.end(), [&](const ImageObservation& o) {
      return o.name == image->reference_image_name() && reference_library.find(o.name);
    });
    if (!still_seen) changes_.removed.push_back(image);
    // The camera may have moved even where the sheet did not: every pose is placed again.
    place_in_world(image->object(), to_world, image->camera_pose_);
  }

  // Raised after the placing loop, so listeners find new images already at their world pose.
  if (!changes_.added.empty() || !changes_.updated.empty() || !changes_.removed.empty())
    tracked_images_changed.invoke(changes_);
  for (TrackedImage* image : changes_.removed) world().destroy(image->object());
}

}  // namespace snowy::ar
