/*
 * Checks how pixels, storage and coordinates behave in textures, render textures and meshes.
 * Pixels enter as an Image or as raw bytes and come back through sample or read_pixels, so
 * orientation and channel layout are checked by round trip. Image rows count downwards while v
 * counts upwards, and the cases depend on that flip. The mesh tests compare one stored array with
 * another, or its address before and after a rewrite.
 */
#include "platform/render/texture.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/render/mesh.h"

namespace snowy {
namespace {

TEST(Texture, VOneIsTheTopRowAndUZeroTheLeftColumn) {
  Image img(2, 2);
  img.set(0, 0, {255, 0, 0, 255});  // top left
  img.set(1, 0, {0, 255, 0, 255});  // top right
  img.set(0, 1, {0, 0, 255, 255});  // bottom left
  img.set(1, 1, {255, 255, 255, 255});
  Texture t(img);
  // With two rows, v = 0.75 lies (1 - 0.75) * 2 = 0.5 rows from the top, in row 0, and v = 0.25
  // lies 1.5 rows down, in row 1. The u axis is not flipped.
  struct Case {
    Vec2 uv;
    Rgba expected;
  } cases[] = {{{0.25f, 0.75f}, {255, 0, 0, 255}},
               {{0.75f, 0.75f}, {0, 255, 0, 255}},
               {{0.25f, 0.25f}, {0, 0, 255, 255}},
               {{-3, 7}, {255, 0, 0, 255}}};  // clamped to the edge
  for (const Case& c : cases)
    EXPECT_EQ(t.sample(c.uv).to_rgba(), c.expected) << c.uv.x << "," << c.uv.y;
}

TEST(Texture, PlanesReadBackAsRgbaWithMissingChannelsZeroAndOpaque) {
  Texture luma(2, 1, TextureFormat::r8);
  const uint8_t y[] = {10, 200};
  ASSERT_TRUE(luma.set_data(TextureFormat::r8, 2, 1, y));
  EXPECT_EQ(luma.read_pixels().at(1, 0), (Rgba{200, 0, 0, 255}));
  Texture chroma(1, 1, TextureFormat::rg8);
  const uint8_t cbcr[] = {90, 160};
  ASSERT_TRUE(chroma.set_data(TextureFormat::rg8, 1, 1, cbcr));
  EXPECT_EQ(chroma.read_pixels().at(0, 0), (Rgba{90, 160, 0, 255}));
  // A byte count that does not fit the size leaves the texture as it was.
  const uint8_t short_data[] = {1, 2, 3};
  // An r8 texture of 2 x 2 needs four bytes, and three are given.
  EXPECT_FALSE(luma.set_data(TextureFormat::r8, 2, 2, short_data));
  EXPECT_EQ(luma.width(), 2);
  EXPECT_EQ(luma.height(), 1);
}

TEST(Texture, CopyPixelsClipsToBothTexturesAndNeedsTheSameFormat) {
  Image img(4, 4, {9, 9, 9, 255});
  img.set(3, 3, {1, 2, 3, 255});
  Texture source(img), dest(2, 2);
  EXPECT_TRUE(dest.copy_pixels_from(source, 2, 2, 8, 8, 0, 0));  // only 2 x 2 exist
  // The copy starts at (2, 2) in the source and at (0, 0) here, so source pixel (3, 3) lands on
  // (1, 1).
  EXPECT_EQ(dest.read_pixels().at(1, 1), (Rgba{1, 2, 3, 255}));
  EXPECT_EQ(dest.read_pixels().at(0, 0), (Rgba{9, 9, 9, 255}));
  Texture planes(2, 2, TextureFormat::r8);
  EXPECT_FALSE(dest.copy_pixels_from(planes, 0, 0, 2, 2));
}

// Release drops the pixels but keeps the size, so create can allocate again; destroy is final, and
// a later create reports false.
TEST(RenderTexture, ReleasedStorageComesBackOnCreateButNotAfterDestroy) {
  RenderTexture rt(8, 4, false);
  EXPECT_FALSE(rt.created());
  ASSERT_TRUE(rt.create());
  EXPECT_EQ(rt.data().size(), 8u * 4 * 4);
  EXPECT_TRUE(rt.depth().empty());
  rt.release();
  EXPECT_FALSE(rt.has_pixels());
  EXPECT_EQ(rt.width(), 8);
  EXPECT_TRUE(rt.create());
  rt.destroy();
  EXPECT_FALSE(rt.create());
  EXPECT_TRUE(rt.destroyed());
}

TEST(Mesh, RewritingAChannelOfTheSameLengthKeepsItsStorage) {
  auto grid = Mesh::make_grid(4, 4, 1, 1);
  std::vector<Vec2> uvs(grid->vertex_count(), Vec2{0.5f, 0.5f});
  grid->set_uvs(3, uvs);
  // The address is kept to show that the second set_uvs writes into the same array instead of
  // allocating a new one.
  const Vec2* storage = grid->uvs(3).data();
  uvs[0] = {1, 1};
  grid->set_uvs(3, uvs);
  EXPECT_EQ(grid->uvs(3).data(), storage);
  EXPECT_EQ(grid->uvs(3)[0], (Vec2{1, 1}));
  grid->set_uvs(4, uvs);  // there are four channels, 0 to 3
  EXPECT_TRUE(grid->uvs(4).empty());
}

TEST(Mesh, AnXzGridLiesFlatWithVAlongZ) {
  auto grid = Mesh::make_grid(3, 2, 2, 1, Mesh::Plane::xz);
  ASSERT_EQ(grid->vertex_count(), 6u);
  for (size_t i = 0; i < grid->vertex_count(); ++i) {
    const Vec3 p = grid->vertices()[i];
    const Vec2 uv = grid->uvs(0)[i];
    EXPECT_FLOAT_EQ(p.y, 0);
    // The grid is 2 wide and centred, so x runs from -1 to 1 and u from 0 to 1; z runs from -0.5
    // to 0.5.
    EXPECT_FLOAT_EQ(uv.x, (p.x + 1) / 2);
    EXPECT_FLOAT_EQ(uv.y, p.z + 0.5f);
    EXPECT_EQ(grid->normals()[i], (Vec3{0, 1, 0}));
  }
}

}  // namespace
}  // namespace snowy
