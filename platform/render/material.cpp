/*
 * Keeps a material's properties in maps keyed by name, where reading an unknown name gives a
 * default and adds no entry. Textures also have a list of names, because a std::map sorts by key
 * and would lose the order of first setting; set_texture keeps the list and the map in step.
 */
#include "platform/render/material.h"

#include <algorithm>

namespace snowy {

std::string_view shader_name(Shader shader) {
  switch (shader) {
    case Shader::unlit:
      return "unlit";
    case Shader::camera_background:
      return "camera_background";
    case Shader::standard:
      return "standard";
  }
  return "standard";
}

// Tries each shader against shader_name, so the spellings live in one place; a new shader must
// join this list as well as the switch.
std::optional<Shader> shader_from_name(std::string_view name) {
  for (Shader s : {Shader::unlit, Shader::camera_background, Shader::standard})
    if (shader_name(s) == name) return s;
  return std::nullopt;
}

// The queue follows from the shader only here: a later set_shader leaves it and the default
// colours as they are.
Material::Material(Shader shader, std::string name)
    : name_(std::move(name)),
      shader_(shader),
      render_queue_(shader == Shader::camera_background ? kQueueBackground : kQueueGeometry) {
  colors_["_Color"] = Color::white();
  if (shader == Shader::standard) colors_["_EmissionColor"] = Color::black();
}

std::shared_ptr<Material> Material::copy() const {
  auto m = std::make_shared<Material>(shader_, name_);
  // The constructor derived a queue from the shader; this restores one changed through
  // set_render_queue.
  m->render_queue_ = render_queue_;
  m->cull_ = cull_;
  m->blend_ = blend_;
  m->texture_names_ = texture_names_;
  m->textures_ = textures_;
  m->colors_ = colors_;
  m->floats_ = floats_;
  m->matrices_ = matrices_;
  m->keywords_ = keywords_;
  return m;
}

bool Material::has_texture_property(const std::string& name) const {
  return std::find(texture_names_.begin(), texture_names_.end(), name) != texture_names_.end();
}

std::shared_ptr<Texture> Material::texture(const std::string& name) const {
  auto it = textures_.find(name);
  if (it == textures_.end() || !it->second || it->second->destroyed()) return nullptr;
  return it->second;
}

void Material::set_texture(const std::string& name, std::shared_ptr<Texture> texture) {
  // A name is listed once, even when its first texture is null, so setting it again keeps its
  // place.
  if (!has_texture_property(name)) texture_names_.push_back(name);
  textures_[name] = std::move(texture);
}

Color Material::color(const std::string& name) const {
  auto it = colors_.find(name);
  return it == colors_.end() ? Color::clear() : it->second;
}

float Material::get_float(const std::string& name) const {
  auto it = floats_.find(name);
  return it == floats_.end() ? 0.0f : it->second;
}

Mat4 Material::get_matrix(const std::string& name) const {
  auto it = matrices_.find(name);
  return it == matrices_.end() ? Mat4::identity() : it->second;
}

std::shared_ptr<Material> make_material(Shader shader, std::shared_ptr<Texture> main_texture,
                                        std::string name) {
  auto m = std::make_shared<Material>(shader, std::move(name));
  // Without a texture "_MainTex" is not set at all, so it stays out of texture_names().
  if (main_texture) m->set_main_texture(std::move(main_texture));
  return m;
}

}  // namespace snowy
