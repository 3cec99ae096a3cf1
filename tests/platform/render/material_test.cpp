/*
 * Checks who owns what among materials, textures, meshes and the components that use them. A
 * material copy has its own properties but points to the same textures. Renderers and mesh filters
 * start from a shared asset and swap in a private copy on first access, so later edits do not
 * reach the asset or its other users. Pointer comparisons tell sharing from copying, and an edit
 * on one side followed by a read on the other proves independence.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/world.h"
#include "platform/render/material.h"
#include "platform/render/renderer.h"

namespace snowy {
namespace {

using Names = std::vector<std::string>;

// The name is what tells these textures apart, as all have the same 2 x 2 picture size.
std::shared_ptr<Texture> tex(const char* name) { return make_texture(Image(2, 2), name); }

TEST(Material, TextureNamesKeepTheOrderInWhichTheyWereFirstSet) {
  Material m(Shader::camera_background);
  m.set_texture("_textureY", tex("y"));
  m.set_texture("_textureCbCr", tex("cbcr"));
  m.set_texture("_MainTex", tex("main"));
  m.set_texture("_textureY", tex("y2"));   // replacing keeps the place
  m.set_texture("_textureCbCr", nullptr);  // clearing keeps the name
  EXPECT_EQ(m.texture_names(), (Names{"_textureY", "_textureCbCr", "_MainTex"}));
  EXPECT_EQ(m.texture("_textureY")->name(), "y2");
  EXPECT_EQ(m.texture("_textureCbCr"), nullptr);
  EXPECT_EQ(m.main_texture()->name(), "main");
  EXPECT_EQ(m.texture("_Unknown"), nullptr);
}

TEST(Material, CopySharesTexturesAndCopiesEverythingElse) {
  auto original = make_material(Shader::standard, tex("main"), "train");
  original->set_texture("_EmissionMap", tex("glow"));
  original->set_main_color({0.5f, 0.25f, 1, 1});
  original->set_float("_Glossiness", 0.3f);
  Mat4 display = Mat4::identity();
  // Makes the matrix differ from identity, which is also what a missing matrix reads as, so the
  // comparison below can't pass by default.
  display(1, 0) = -1;
  original->set_matrix("_DisplayTransform", display);
  original->enable_keyword("_EMISSION");

  std::shared_ptr<Material> copy = original->copy();
  ASSERT_NE(copy, original);
  EXPECT_EQ(copy->shader(), Shader::standard);
  EXPECT_EQ(copy->name(), "train");
  EXPECT_EQ(copy->texture_names(), original->texture_names());
  EXPECT_EQ(copy->main_texture(), original->main_texture());  // the same object, shared
  EXPECT_EQ(copy->texture("_EmissionMap"), original->texture("_EmissionMap"));
  EXPECT_EQ(copy->main_color(), original->main_color());
  EXPECT_EQ(copy->get_float("_Glossiness"), 0.3f);
  EXPECT_TRUE(copy->has_matrix("_DisplayTransform"));
  EXPECT_EQ(copy->get_matrix("_DisplayTransform"), display);
  EXPECT_TRUE(copy->is_keyword_enabled("_EMISSION"));

  // From now on the two are independent.
  copy->set_main_color(Color::black());
  copy->disable_keyword("_EMISSION");
  // Adds a name that the original lacks, which shows that the list of textures is copied too,
  // though the textures in it are shared.
  copy->set_texture("_Extra", tex("extra"));
  EXPECT_EQ(original->main_color(), (Color{0.5f, 0.25f, 1, 1}));
  EXPECT_TRUE(original->is_keyword_enabled("_EMISSION"));
  EXPECT_FALSE(original->has_texture_property("_Extra"));
}

TEST(Material, KeywordsAreASetAndUnknownPropertiesHaveDefaults) {
  Material m(Shader::unlit);
  m.enable_keyword("_EMISSION");
  // Enabling twice counts once, so the single disable below is enough to turn the keyword off.
  m.enable_keyword("_EMISSION");
  EXPECT_EQ(m.keywords().size(), 1u);
  m.disable_keyword("_EMISSION");
  m.disable_keyword("_NEVER_SET");
  EXPECT_FALSE(m.is_keyword_enabled("_EMISSION"));
  EXPECT_EQ(m.main_color(), Color::white());
  EXPECT_FALSE(m.has_matrix("_M"));
  // Missing properties read as neutral values instead of failing: identity for a matrix, clear for
  // a colour. Only the main colour defaults to white.
  EXPECT_EQ(m.get_matrix("_M"), Mat4::identity());
  EXPECT_EQ(m.color("_Unknown"), Color::clear());
  EXPECT_EQ(shader_from_name("camera_background"), Shader::camera_background);
  EXPECT_EQ(shader_from_name("nope"), std::nullopt);
}

TEST(Material, ADestroyedTextureReadsAsAbsentEverywhere) {
  auto t = tex("captured");
  // Both t and the material keep the object allocated throughout, so watch and main_texture() must
  // react to destroy() itself, not to the last owner letting go. The property name stays listed
  // even though its texture reads as null.
  Ref<Texture> watch(t.get());
  Material m(Shader::unlit);
  m.set_main_texture(t);
  t->destroy();
  t->destroy();  // idempotent
  EXPECT_FALSE(watch);
  EXPECT_EQ(m.main_texture(), nullptr);
  EXPECT_EQ(m.texture_names(), (Names{"_MainTex"}));
  EXPECT_TRUE(t->read_pixels().empty());
}

// --- Renderer and mesh-filter instances ----------------------------------------------------------

TEST(Renderer, MaterialIsCopiedOnFirstAccessAndBecomesTheRenderersOwn) {
  World world;
  auto shared = make_material(Shader::standard, tex("main"));
  auto& a = world.create("a").add<MeshRenderer>();
  auto& b = world.create("b").add<MeshRenderer>();
  a.set_shared_material(shared);
  b.set_shared_material(shared);

  // First access: a gets its own copy here, which also replaces the shared material inside a. The
  // copy still points to the same main texture.
  std::shared_ptr<Material> instance = a.material();
  EXPECT_NE(instance, shared);
  EXPECT_EQ(instance->main_texture(), shared->main_texture());
  EXPECT_EQ(a.material(), instance);         // the same instance on later calls
  EXPECT_EQ(a.shared_material(), instance);  // and it is now the renderer's material
  instance->enable_keyword("_EMISSION");
  EXPECT_FALSE(shared->is_keyword_enabled("_EMISSION"));
  EXPECT_EQ(b.shared_material(), shared);  // the other renderer is untouched

  // A material given with set_material is the renderer's own: no copy.
  auto own = make_material(Shader::unlit);
  // The pointer comes back unchanged, so an edit through own also shows on this renderer.
  b.set_material(own);
  EXPECT_EQ(b.material(), own);
  // A new shared material is instanced again on the next access.
  a.set_shared_material(shared);
  EXPECT_NE(a.material(), shared);

  // With no material set there is nothing to copy, and the result is null.
  auto& none = world.create("none").add<SkinnedMeshRenderer>();
  EXPECT_EQ(none.material(), nullptr);
}

TEST(MeshFilter, MeshIsCopiedOnFirstAccessAndCoordinatesAreCopiedIn) {
  World world;
  auto asset = Mesh::make_quad();
  auto& filter = world.create("region").add<MeshFilter>();
  filter.set_shared_mesh(asset);
  std::shared_ptr<Mesh> mine = filter.mesh();
  ASSERT_NE(mine, asset);
  EXPECT_EQ(filter.mesh(), mine);
  EXPECT_EQ(filter.shared_mesh(), mine);

  std::vector<Vec2> uvs(mine->vertex_count(), Vec2{0.25f, 0.75f});
  for (int ch = 0; ch < Mesh::kUvChannels; ++ch) mine->set_uvs(ch, uvs);
  // Changes the caller's vector after the call. Channel 3 still reads the old value, so set_uvs
  // must have copied it.
  uvs[0] = {9, 9};  // the mesh holds its own copy
  EXPECT_EQ(mine->uvs(3)[0], (Vec2{0.25f, 0.75f}));
  EXPECT_EQ(asset->uvs(0)[0], (Vec2{0, 0}));  // the asset keeps its coordinates
  // The loop filled channels 0 to 3; a channel past the last one reads as empty.
  EXPECT_TRUE(mine->uvs(4).empty());

  World& w = world;
  EXPECT_EQ(w.create("empty").add<MeshFilter>().mesh(), nullptr);
}

}  // namespace
}  // namespace snowy
