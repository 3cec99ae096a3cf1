/*
 * Tests boxes and spheres for overlap in world space. Each overlaps() converts both colliders into
 * plain world shapes from their objects' current poses, finds the other's type by dynamic_cast and
 * picks the matching test. Nothing is cached, so a moved object is seen on the next call. Shapes
 * that merely touch count as overlapping in all three tests.
 */
#include "platform/physics/collider.h"

#include <algorithm>
#include <cmath>

#include "platform/core/fields.h"
#include "platform/core/game_object.h"

namespace snowy {
namespace {

// A box in world space: centre, three unit axes and the half extents along them.
struct WorldBox {
  Vec3 centre;
  Vec3 axis[3];
  float half[3];
};

struct WorldSphere {
  Vec3 centre;
  float radius;
};

WorldBox world_box(const BoxCollider& box) {
  const GameObject& o = box.object();
  const Quat r = o.rotation();
  const Vec3 s = o.lossy_scale();
  WorldBox w;
  w.centre = o.transform_point(box.center);
  w.axis[0] = r.rotate({1, 0, 0});
  w.axis[1] = r.rotate({0, 1, 0});
  w.axis[2] = r.rotate({0, 0, 1});
  // The absolute value keeps the half extent positive under a mirroring (negative) scale, which
  // the tests below rely on.
  w.half[0] = std::abs(box.size.x * s.x) * 0.5f;
  w.half[1] = std::abs(box.size.y * s.y) * 0.5f;
  w.half[2] = std::abs(box.size.z * s.z) * 0.5f;
  return w;
}

WorldSphere world_sphere(const SphereCollider& sphere) {
  const GameObject& o = sphere.object();
  const Vec3 s = o.lossy_scale();
  // A sphere cannot be stretched into an ellipsoid, so the largest factor is used: scale (1, 2, 3)
  // with radius 0.5 gives 1.5.
  const float scale = std::max({std::abs(s.x), std::abs(s.y), std::abs(s.z)});
  return {o.transform_point(sphere.center), std::abs(sphere.radius) * scale};
}

bool spheres_overlap(const WorldSphere& a, const WorldSphere& b) {
  const Vec3 d = a.centre - b.centre;
  const float r = a.radius + b.radius;
  // Comparing squares avoids a square root.
  return dot(d, d) <= r * r;
}

bool box_sphere_overlap(const WorldBox& box, const WorldSphere& sphere) {
  // The box's closest point to the sphere's centre, found along each of its axes.
  const Vec3 d = sphere.centre - box.centre;
  // Sums the squared distance by which the centre lies beyond the box on each axis; it stays 0
  // when the centre is inside. With a half extent of 1 and the centre 3 along one axis, the excess
  // is 2 and the sum 4, so a radius of 2 just touches.
  float outside = 0;
  for (int i = 0; i < 3; ++i) {
    const float along = dot(d, box.axis[i]);
    const float excess = std::abs(along) - box.half[i];
    if (excess > 0) outside += excess * excess;
  }
  return outside <= sphere.radius * sphere.radius;
}

// Separating-axis test of two oriented boxes: the 3 + 3 face axes and the 9 edge cross products.
bool boxes_overlap(const WorldBox& a, const WorldBox& b) {
  const Vec3 t = b.centre - a.centre;
  auto separated_along = [&](const Vec3& axis) {
    const float len2 = dot(axis, axis);
    // The cross product of parallel edges is almost zero and gives no usable direction.
    if (len2 < 1e-12f) return false;  // parallel edges: covered by the face axes
    float ra = 0, rb = 0;
    for (int i = 0; i < 3; ++i) {
      ra += a.half[i] * std::abs(dot(a.axis[i], axis));
      rb += b.half[i] * std::abs(dot(b.axis[i], axis));
    }
    // The axis need not be unit length, since its length scales both sides alike. Two boxes of
    // half extent 1 with centres 2 apart on a shared axis give 2 > 2, which is false, so they are
    // not separated.
    return std::abs(dot(t, axis)) > ra + rb;
  };
  for (int i = 0; i < 3; ++i)
    if (separated_along(a.axis[i]) || separated_along(b.axis[i])) return false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (separated_along(cross(a.axis[i], b.axis[j]))) return false;
  // No gap on any of the 15 axes means that the two convex boxes meet.
  return true;
}

}  // namespace

bool BoxCollider::overlaps(const Collider& other) const {
  const WorldBox self = world_box(*this);
  if (auto* box = dynamic_cast<const BoxCollider*>(&other))
    return boxes_overlap(self, world_box(*box));
  if (auto* sphere = dynamic_cast<const SphereCollider*>(&other))
    return box_sphere_overlap(self, world_sphere(*sphere));
  // Any other kind of collider counts as not overlapping, so a new shape needs a branch here and
  // in the sphere's version.
  return false;
}

bool SphereCollider::overlaps(const Collider& other) const {
  const WorldSphere self = world_sphere(*this);
  if (auto* sphere = dynamic_cast<const SphereCollider*>(&other))
    return spheres_overlap(self, world_sphere(*sphere));
  // The box goes first because one helper serves both orders, which keeps the answer the same
  // whichever collider is asked.
  if (auto* box = dynamic_cast<const BoxCollider*>(&other))
    return box_sphere_overlap(world_box(*box), self);
  return false;
}

void Collider::declare_fields(Fields& fields) {
  fields.add("isTrigger", is_trigger);
  fields.add("center", center);
}

void BoxCollider::declare_fields(Fields& fields) {
  Collider::declare_fields(fields);
  fields.add("size", size);
}

void SphereCollider::declare_fields(Fields& fields) {
  Collider::declare_fields(fields);
  fields.add("radius", radius);
}

}  // namespace snowy
