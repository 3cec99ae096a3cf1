/*
 * Implements copy on first access for materials and meshes: an ownership flag beside each pointer
 * tells whether it is already a private copy, and the shared setters here reset it.
 */
#include "platform/render/renderer.h"

#include "platform/core/game_object.h"

namespace snowy {

void Renderer::set_shared_material(std::shared_ptr<Material> material) {
  material_ = std::move(material);
  owns_material_ = false;
}

std::shared_ptr<Material> Renderer::material() {
  if (!owns_material_ && material_) {
    material_ = material_->copy();
    owns_material_ = true;
  }
  return material_;
}

void Renderer::set_material(std::shared_ptr<Material> material) {
  material_ = std::move(material);
  // A null material is not owned, so has_material_instance() is false for it.
  owns_material_ = material_ != nullptr;
}

void MeshFilter::set_shared_mesh(std::shared_ptr<Mesh> mesh) {
  mesh_ = std::move(mesh);
  owns_mesh_ = false;
}

std::shared_ptr<Mesh> MeshFilter::mesh() {
  if (!owns_mesh_ && mesh_) {
    mesh_ = mesh_->copy();
    owns_mesh_ = true;
  }
  return mesh_;
}

// Looked up on each call, so no filter pointer is kept here.
const Mesh* MeshRenderer::render_mesh() const {
  const MeshFilter* filter = object().get<MeshFilter>();
  return filter ? filter->shared_mesh().get() : nullptr;
}

}  // namespace snowy
