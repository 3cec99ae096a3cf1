#pragma once
// Material: a shader and its properties (textures, colours, floats, 4x4 matrices, keywords).
//
// Ownership: materials live in std::shared_ptr<Material>; renderers hold them. Textures on a
// material are shared with whoever else holds them: copying a material shares its textures.
//
// Texture properties keep a fixed order: the order in which their names were first set. A name
// stays listed when its texture is cleared or destroyed; texture(name) then reads nullptr.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/render/color.h"
#include "platform/render/texture.h"

namespace snowy {

// The shaders the rasterizer knows:
// - unlit: "_MainTex" x "_Color".
// - camera_background: the camera image, either an RGBA "_MainTex" or a luminance plane
//   "_textureY" with an interleaved chrominance plane "_textureCbCr" (Cb in the first channel,
//   Cr in the second; BT.601 full range). A live "_textureY" selects the planes.
// - standard: "_MainTex" x "_Color" under a directional light and ambient term; with the keyword
//   "_EMISSION", "_EmissionColor" (x "_EmissionMap" when set) is added.
enum class Shader { unlit, camera_background, standard };

std::string_view shader_name(Shader shader);
std::optional<Shader> shader_from_name(std::string_view name);

// Render queues: lower draws first. The camera image is drawn before the scene.
constexpr int kQueueBackground = 1000;
constexpr int kQueueGeometry = 2000;
constexpr int kQueueTransparent = 3000;  // lights and glows, over the finished geometry

// How a material's colour meets what is drawn already (the camera background is always opaque):
// - opaque: it replaces it, and writes depth.
// - light: it is laid over it as light: rgb x alpha x the float "_Opacity" (1 when unset) is
//   added to what is behind, which is veiled by the brightest channel of that light. Dim light
//   barely changes the scene, bright light shines in its own colour. Depth is tested, never
//   written, so that overlapping lights all show.
// - shadow (unlit only): what is behind is darkened by alpha x "_Opacity": a contact shadow on
//   the camera image. Depth is tested, never written.
enum class BlendMode { opaque, light, shadow };

// Which faces are skipped; front faces are wound clockwise as seen by the camera (see Mesh).
enum class CullMode { off, back, front };

class Material : public Lived {
 public:
  explicit Material(Shader shader = Shader::standard, std::string name = {});
  Material(const Material&) = delete;
  Material& operator=(const Material&) = delete;

  // A new material with the same shader, name and properties; textures are shared, not copied.
  std::shared_ptr<Material> copy() const;

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  Shader shader() const { return shader_; }
  void set_shader(Shader shader) { shader_ = shader; }
  // Defaults to kQueueBackground for camera_background, kQueueGeometry otherwise.
  int render_queue() const { return render_queue_; }
  void set_render_queue(int queue) { render_queue_ = queue; }
  // Off by default: both sides of every triangle are drawn.
  CullMode cull() const { return cull_; }
  void set_cull(CullMode cull) { cull_ = cull; }
  // Opaque by default.
  BlendMode blend() const { return blend_; }
  void set_blend(BlendMode blend) { blend_ = blend; }

  // --- Textures ------------------------------------------------------------------------------
  // Property names in their fixed order (see the file comment).
  const std::vector<std::string>& texture_names() const { return texture_names_; }
  bool has_texture_property(const std::string& name) const;
  // The texture under the name; nullptr when unset, cleared or destroyed.
  std::shared_ptr<Texture> texture(const std::string& name) const;
  void set_texture(const std::string& name, std::shared_ptr<Texture> texture);
  std::shared_ptr<Texture> main_texture() const { return texture("_MainTex"); }
  void set_main_texture(std::shared_ptr<Texture> texture) {
    set_texture("_MainTex", std::move(texture));
  }

  // --- Colours, floats, matrices ---------------------------------------------------------------
  // Every material starts with "_Color" white; standard ones also with "_EmissionColor" black.
  // An unknown colour reads as transparent black.
  Color color(const std::string& name) const;
  bool has_color(const std::string& name) const { return colors_.count(name) != 0; }
  void set_color(const std::string& name, Color color) { colors_[name] = color; }
  Color main_color() const { return color("_Color"); }
  void set_main_color(Color color) { set_color("_Color", color); }

  float get_float(const std::string& name) const;  // 0 when unknown
  bool has_float(const std::string& name) const { return floats_.count(name) != 0; }
  void set_float(const std::string& name, float value) { floats_[name] = value; }

  Mat4 get_matrix(const std::string& name) const;  // identity when unknown
  bool has_matrix(const std::string& name) const { return matrices_.count(name) != 0; }
  void set_matrix(const std::string& name, const Mat4& value) { matrices_[name] = value; }

  // --- Keywords (a set) ------------------------------------------------------------------------
  void enable_keyword(const std::string& keyword) { keywords_.insert(keyword); }
  void disable_keyword(const std::string& keyword) { keywords_.erase(keyword); }
  bool is_keyword_enabled(const std::string& keyword) const {
    return keywords_.count(keyword) != 0;
  }
  const std::set<std::string>& keywords() const { return keywords_; }

 private:
  std::string name_;
  Shader shader_;
  int render_queue_;
  CullMode cull_ = CullMode::off;
  BlendMode blend_ = BlendMode::opaque;
  std::vector<std::string> texture_names_;
  std::map<std::string, std::shared_ptr<Texture>> textures_;
  std::map<std::string, Color> colors_;
  std::map<std::string, float> floats_;
  std::map<std::string, Mat4> matrices_;
  std::set<std::string> keywords_;
};

std::shared_ptr<Material> make_material(Shader shader, std::shared_ptr<Texture> main_texture = {},
                                        std::string name = {});

}  // namespace snowy
