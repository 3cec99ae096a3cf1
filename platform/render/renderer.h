#pragma once
// Renderer components: what the cameras draw.
//
// A renderer draws when it is enabled (the Component enabled flag) on an object active in the
// hierarchy whose layer is in the camera's culling mask, and it has a mesh and a material.
//
// Material rule (the same for meshes on MeshFilter): a renderer holds a shared material, often
// shared with other renderers. The first call of material() copies it into an instance of this
// renderer's own and makes that instance the renderer's material, so later changes through
// material() touch no other renderer; further calls return the same instance.

#include <memory>
#include <string_view>

#include "platform/core/component.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

namespace snowy {

class Renderer : public Component {
 public:
  // The renderer's current material (the instance once material() made one); may be null.
  const std::shared_ptr<Material>& shared_material() const { return material_; }
  // Sets the material shared with others; the next material() copies it again.
  void set_shared_material(std::shared_ptr<Material> material);
  // The renderer's own instance, copied from the shared material on first access; null when
  // the renderer has no material at all.
  std::shared_ptr<Material> material();
  // Makes this material the renderer's own: material() returns it without copying.
  void set_material(std::shared_ptr<Material> material);
  bool has_material_instance() const { return owns_material_; }

  // The mesh this renderer draws, or null.
  virtual const Mesh* render_mesh() const = 0;

 private:
  std::shared_ptr<Material> material_;
  bool owns_material_ = false;
};

// Holds the mesh that a MeshRenderer on the same object draws.
class MeshFilter : public Component {
 public:
  static constexpr std::string_view kClassName = "MeshFilter";

  // The current mesh (the instance once mesh() made one); may be null.
  const std::shared_ptr<Mesh>& shared_mesh() const { return mesh_; }
  void set_shared_mesh(std::shared_ptr<Mesh> mesh);
  // This filter's own instance, copied from the shared mesh on first access; null without one.
  std::shared_ptr<Mesh> mesh();
  bool has_mesh_instance() const { return owns_mesh_; }

 private:
  std::shared_ptr<Mesh> mesh_;
  bool owns_mesh_ = false;
};

// Draws the mesh of the MeshFilter on its object.
class MeshRenderer : public Renderer {
 public:
  static constexpr std::string_view kClassName = "MeshRenderer";
  const Mesh* render_mesh() const override;
};

// A renderer of a deformable mesh. The mesh is drawn in its bind pose, like a MeshRenderer's.
class SkinnedMeshRenderer : public Renderer {
 public:
  static constexpr std::string_view kClassName = "SkinnedMeshRenderer";
  const std::shared_ptr<Mesh>& shared_mesh() const { return mesh_; }
  void set_shared_mesh(std::shared_ptr<Mesh> mesh) { mesh_ = std::move(mesh); }
  const Mesh* render_mesh() const override { return mesh_.get(); }

 private:
  std::shared_ptr<Mesh> mesh_;
};

}  // namespace snowy
