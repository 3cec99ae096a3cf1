#include "platform/render/shared_pixels.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/render/texture.h"

namespace snowy {
namespace {

std::vector<uint8_t>& write(SharedPixels& pixels, uint8_t value) {
  std::vector<uint8_t>& bytes = pixels.rewrite();
  bytes.assign(6, value);
  return bytes;
}

// A writer never changes bytes that somebody reads: it moves to another buffer, and takes the
// old one back once its last reader has let go (two buffers in turn, no allocation per frame).
TEST(SharedPixels, TheWriterLeavesReadBytesAloneAndReusesThemOnceNobodyReads) {
  SharedPixels frames;
  const uint8_t* unread = write(frames, 1).data();
  EXPECT_EQ(write(frames, 2).data(), unread) << "nobody reads: written in place";

  SharedPixels::Store shown = frames.store();  // a texture showing frame 2
  const uint8_t* second = write(frames, 3).data();
  EXPECT_NE(second, shown->data());
  EXPECT_EQ(*shown, std::vector<uint8_t>(6, 2)) << "the shown frame stays as it was";
  EXPECT_EQ(frames[0], 3);

  shown = frames.store();  // the texture moves on to frame 3; frame 2's buffer is free again
  EXPECT_EQ(write(frames, 4).data(), unread);
  EXPECT_EQ(*shown, std::vector<uint8_t>(6, 3));

  // A copy is a snapshot of the current bytes, not of the spare.
  const SharedPixels snapshot = frames;
  write(frames, 5);
  EXPECT_EQ(snapshot.bytes(), std::vector<uint8_t>(6, 4));
  EXPECT_EQ(frames.bytes(), std::vector<uint8_t>(6, 5));

  frames.clear();
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(frames.store(), nullptr);
  EXPECT_EQ(snapshot[0], 4);
}

// A texture shows a shared store without copying it, reads and samples it, and copies it only
// where something writes through the texture; the store it was given is never changed.
TEST(SharedPixels, ATextureShowsTheStoreAndCopiesItOnlyToWriteIt) {
  SharedPixels plane = std::vector<uint8_t>{10, 20, 30, 40};
  Texture t(1, 1, TextureFormat::r8);
  EXPECT_FALSE(t.share_pixels(TextureFormat::r8, 3, 1, plane.store())) << "4 bytes are not 3";
  EXPECT_FALSE(t.share_pixels(TextureFormat::r8, 4, 1, nullptr));
  EXPECT_EQ(t.width(), 1);
  ASSERT_TRUE(t.share_pixels(TextureFormat::rg8, 2, 1, plane.store()));
  EXPECT_EQ(t.shared_store(), plane.store());
  const Texture& reader = t;
  EXPECT_EQ(reader.data().data(), plane.data()) << "shown where it lies";
  EXPECT_EQ(t.read_pixels().at(1, 0), (Rgba{30, 40, 0, 255}));
  EXPECT_NEAR(t.sample({0.25f, 0.5f}).g, 20 / 255.0f, 1e-6);
  EXPECT_EQ(t.shared_store(), plane.store()) << "reading keeps sharing";

  t.data()[0] = 99;  // the writable view: the texture's own copy
  EXPECT_EQ(t.shared_store(), nullptr);
  EXPECT_EQ(reader.data()[0], 99);
  EXPECT_EQ(reader.data()[3], 40);
  EXPECT_EQ(plane[0], 10) << "the frame source's bytes are untouched";

  ASSERT_TRUE(t.share_pixels(TextureFormat::r8, 4, 1, plane.store()));
  const long readers = plane.store().use_count();
  t.destroy();
  EXPECT_EQ(plane.store().use_count(), readers - 1) << "a destroyed texture lets the store go";
  EXPECT_FALSE(t.has_pixels());
}

}  // namespace
}  // namespace snowy
