#include "platform/ar/tracking.h"

namespace snowy::ar {

Pose sheet_pose(const Vec3& position, const Vec3& euler_degrees) {
  // The frontal pose turns the sheet's printed side (+y) towards the camera (-z) and its top
  // edge (+z) up (+y): a quarter turn about x.
  const Quat frontal = Quat::axis_angle({1, 0, 0}, -90);
  return {position, Quat::euler(euler_degrees) * frontal};
}

}  // namespace snowy::ar
