// The camera sources that read real pictures: photos, folders of frames, videos, webcams, and
// calibration files. Bad input gives no frame and one clear line, never a failure.
#include <gtest/gtest.h>

#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "platform/ar/captured_frame_source.h"
#include "platform/ar/frame_folder_source.h"
#include "platform/ar/photo_frame_source.h"
#include "platform/ar/video_frame_source.h"
#include "platform/core/world.h"
#include "tests/support/temp_dir.h"

namespace snowy::ar::test {
namespace {

// Feeds each camera source a file written on the spot and checks the frame, or the message, that
// comes back. The fixture owns a World, a list that collects what the World's diagnostics report,
// and a temporary folder for the inputs. A test writes pictures there, builds a source on the
// path, calls acquire with the World and moves time on with step, so playback depends on simulated
// seconds and not on the clock. The last test also reads calibration files and follows their
// values into a photo's intrinsics.
class FrameSources : public ::testing::Test {
 protected:
  FrameSources() {
    world_.diagnostics = [this](const std::string& m) { said_.push_back(m); };
  }
  // Quits while said_ still exists: members are destroyed in reverse order, so the list goes
  // before the World whose callback writes to it.
  ~FrameSources() override { world_.quit(); }

  // A picture whose colour tells which it is: pure blue-green-red levels of `k`.
  static cv::Mat picture(int k, int w = 64, int h = 48) {
    // cv::Mat takes rows before columns, hence h first. Levels saturate at 255: for k = 60 blue
    // would be 600 and is stored as 255, while green (80) and red (140) still tell the picture
    // apart.
    return cv::Mat(h, w, CV_8UC3, cv::Scalar(10 * k, 20 + k, 200 - k));
  }
  std::string write(const std::string& name, const cv::Mat& bgr) {
    const std::string path = dir_ / name;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(cv::imwrite(path, bgr));
    return path;
  }
  void step(double seconds) { world_.step(seconds); }

  World world_;
  std::vector<std::string> said_;
  snowy::testing::TempDir dir_;
};

TEST_F(FrameSources, APhotoIsTheCameraImageForEverInEitherFormat) {
  PhotoFrameSource png(write("a.png", picture(3)));
  const CameraImage& image = png.acquire(world_);
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(image.width, 64);
  EXPECT_EQ(image.height, 48);
  ASSERT_EQ(image.rgba.size(), 64u * 48 * 4);
  EXPECT_EQ(image.rgba[0], 197);  // red: BGR turned into RGBA
  EXPECT_EQ(image.rgba[2], 30);
  EXPECT_EQ(image.intrinsics.width, 64);
  EXPECT_FLOAT_EQ(image.intrinsics.focal_length, pinhole_intrinsics(64, 48).focal_length);
  // Kept as a number, so the comparison after the step does not depend on what the next acquire
  // does to the image.
  const uint64_t version = image.version;
  step(1);
  EXPECT_EQ(png.acquire(world_).version, version);

  PhotoFrameSource jpeg(write("b.jpg", picture(5)));
  jpeg.set_format(CameraFormat::yuv);
  jpeg.set_field_of_view(90);
  const CameraImage& yuv = jpeg.acquire(world_);
  ASSERT_EQ(yuv.luma.size(), 64u * 48);
  // Chroma has half the size in each direction and two bytes a sample: 32 x 24 x 2 = 1536.
  EXPECT_EQ(yuv.chroma.size(), 32u * 24 * 2);
  // Half of the 64 pixel side over the tangent of half the angle: 32 / tan(45 degrees) = 32.
  EXPECT_NEAR(yuv.intrinsics.focal_length, 32, 0.01);
  EXPECT_TRUE(said_.empty());
}

TEST_F(FrameSources, APhotoThatCannotBeReadGivesNoFrameAndSaysWhyOnce) {
  std::vector<uchar> jpeg;
  cv::imencode(".jpg", picture(1, 320, 240), jpeg);
  // Forty bytes keep the JPEG signature but no pixel data, so the file counts as a damaged picture
  // and not as an unknown format.
  std::ofstream(dir_ / "cut.jpg", std::ios::binary).write(reinterpret_cast<char*>(jpeg.data()), 40);
  std::ofstream(dir_ / "notes.png") << "not a picture";
  // A header claiming 30000 x 30000: refused before memory is taken for it.
  std::vector<uchar> png;
  cv::imencode(".png", picture(1, 4, 4), png);
  // Width and height are big-endian in the PNG header, and these are their low two bytes: 30000 is
  // 117 * 256 + 48. The upper bytes are already 0 from the 4 x 4 picture.
  png[18] = 30000 >> 8, png[19] = 30000 & 255, png[22] = 30000 >> 8, png[23] = 30000 & 255;
  std::ofstream(dir_ / "huge.png", std::ios::binary)
      .write(reinterpret_cast<char*>(png.data()), static_cast<std::streamsize>(png.size()));
  struct Case {
    std::string file, says;
  } cases[] = {{"missing.jpg", "cannot read the file"},
               {"notes.png", "not a PNG or JPEG picture"},
               {"cut.jpg", "the picture is damaged"},
               {"huge.png", "the picture is larger than 8192 x 8192 pixels"}};
  for (const Case& c : cases) {
    said_.clear();
    PhotoFrameSource photo(dir_ / c.file);
    EXPECT_TRUE(photo.acquire(world_).empty()) << c.file;
    // The second call must stay silent: the count below allows one message for both.
    EXPECT_TRUE(photo.acquire(world_).empty()) << c.file;
    ASSERT_EQ(said_.size(), 1u) << c.file;
    EXPECT_EQ(said_[0], "camera photo " + (dir_ / c.file) + ": " + c.says);
  }
}

TEST_F(FrameSources, AFolderOfFramesPlaysInNameOrderAtItsRateThenEnds) {
  std::filesystem::create_directory(dir_ / "frames");
  // Written out of order, so that playing 001 first shows the sorting by name.
  write("frames/002.png", picture(2));
  write("frames/001.jpg", picture(1));
  write("frames/003.png", picture(3));
  std::ofstream(dir_ / "frames/readme.txt") << "not a frame";
  FrameFolderSource frames(dir_ / "frames", 10);
  EXPECT_EQ(frames.frame_count(), 3u);
  std::vector<int> reds;
  for (int i = 0; i < 7; ++i) {  // 20 Hz of World time against 10 frames a second
    const CameraImage& image = frames.acquire(world_);
    // -1 marks a missing frame, whose rgba has no first byte to read.
    reds.push_back(image.empty() ? -1 : image.rgba[0]);
    step(0.05);
  }
  // Each frame lasts 0.1 s, or two steps: 001 at i = 0 and 1, 002 at 2 and 3, 003 at 4 and 5, and
  // the end at 0.3 s. Only 001 is a JPEG, which is lossy, so it alone gets a tolerance.
  EXPECT_NEAR(reds[0], 199, 3);  // 001
  EXPECT_EQ(reds[1], reds[0]);
  EXPECT_EQ(reds[2], 198);  // 002
  EXPECT_EQ(reds[4], 197);  // 003
  EXPECT_EQ(reds[6], -1);   // ended
  ASSERT_EQ(said_.size(), 1u);
  EXPECT_EQ(said_[0], "camera frames: " + (dir_ / "frames") + " ended after 3 frames");

  FrameFolderSource empty(dir_.path(), 10);  // holds no pictures of its own
  std::filesystem::remove_all(dir_ / "frames");
  FrameFolderSource gone(dir_ / "frames", 10);
  EXPECT_TRUE(gone.acquire(world_).empty());
  EXPECT_EQ(said_.back(), "camera frames: " + (dir_ / "frames") + " cannot be read as a folder");
}

TEST_F(FrameSources, AVideoPlaysAtItsRateAndSaysWhenItEnds) {
  const std::string path = dir_ / "clip.avi";
  {
    // The writer lives in its own block, because its destructor finishes the file before the
    // source opens it.
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10, cv::Size(64, 48));
    if (!writer.isOpened()) GTEST_SKIP() << "no video writer for MJPG in this OpenCV";
    for (int k = 0; k < 4; ++k) writer.write(picture(k * 20));
  }
  auto video = VideoFrameSource::video_file(path);
  std::vector<uint64_t> versions;
  for (int i = 0; i < 10; ++i) {
    versions.push_back(video->acquire(world_).version);
    step(0.05);
  }
  EXPECT_NE(versions[0], 0u);
  EXPECT_EQ(versions[1], versions[0]);  // the file's own rate: 10 frames a second
  EXPECT_NE(versions[2], versions[1]);
  // Four frames at 10 a second last 0.4 s; the tenth pass is at 0.45 s. Version 0 stands for no
  // frame.
  EXPECT_EQ(versions[9], 0u);  // ended
  ASSERT_FALSE(said_.empty());
  EXPECT_EQ(said_.back(), "camera video " + path + " ended after 4 frames");

  said_.clear();
  auto missing = VideoFrameSource::video_file(dir_ / "missing.avi");
  EXPECT_TRUE(missing->acquire(world_).empty());
  EXPECT_TRUE(missing->acquire(world_).empty());
  EXPECT_EQ(said_, std::vector<std::string>{"camera video " + (dir_ / "missing.avi") +
                                            " cannot be opened"});
}

TEST_F(FrameSources, AWebcamThatIsNotThereGivesNoFrame) {
  // Relies on the machine having no camera at index 63.
  auto webcam = VideoFrameSource::webcam(63);
  EXPECT_TRUE(webcam->acquire(world_).empty());
  EXPECT_TRUE(webcam->acquire(world_).empty());
  EXPECT_EQ(said_, std::vector<std::string>{"webcam 63 cannot be opened"});
}

TEST_F(FrameSources, CalibrationFilesGiveTheIntrinsicsAtAnyFrameSize) {
  std::ofstream(dir_ / "cam.json")
      << R"({"width": 640, "height": 480, "fx": 500, "fy": 504, "cx": 319.5, "cy": 243.5})";
  std::string error;
  auto k = load_camera_calibration(dir_ / "cam.json", error);
  ASSERT_TRUE(k) << error;
  // The two focal lengths are averaged, (500 + 504) / 2 = 502, and the centre moves by half a
  // pixel, from 319.5 to 320 and from 243.5 to 244.
  EXPECT_FLOAT_EQ(k->focal_length, 502);
  EXPECT_FLOAT_EQ(k->principal_point.x, 320);
  EXPECT_FLOAT_EQ(k->principal_point.y, 244);
  // Twice the calibrated size doubles everything: 502 to 1004 and 244 to 488. The calibration wins
  // over the 60 degrees, which would give 640 / tan(30 degrees), about 1108.5.
  const CameraIntrinsics big = intrinsics_for(1280, 960, k, 60);
  EXPECT_FLOAT_EQ(big.focal_length, 1004);
  EXPECT_FLOAT_EQ(big.principal_point.y, 488);
  PhotoFrameSource photo(write("c.png", picture(1, 1280, 960)));
  photo.set_calibration(*k);
  EXPECT_FLOAT_EQ(photo.acquire(world_).intrinsics.focal_length, 1004);
  EXPECT_FALSE(photo.acquire(world_).intrinsics.assumed);
  // Told a field of view, it is given; told nothing, 60 degrees stands in, marked assumed.
  PhotoFrameSource told(write("d.png", picture(1, 1280, 960))),
      untold(write("e.png", picture(1, 1280, 960)));
  told.set_field_of_view(60);
  EXPECT_FALSE(told.acquire(world_).intrinsics.assumed);
  EXPECT_TRUE(untold.acquire(world_).intrinsics.assumed);
  EXPECT_EQ(untold.acquire(world_).intrinsics.focal_length,
            told.acquire(world_).intrinsics.focal_length);

  for (const char* bad :
       {"{}", R"({"width": 640, "height": 480, "fx": -1, "cx": 1, "cy": 1})", "[1, 2]", "not json",
        // Too large for the int and float they are kept in.
        R"({"width": 1e300, "height": 480, "fx": 500, "cx": 1, "cy": 1})",
        R"({"width": 640, "height": 480, "fx": 1e300, "cx": 1, "cy": 1})",
        R"({"width": 640, "height": 480, "fx": 500, "cx": -1e39, "cy": 1})"}) {
    // Opening the stream again empties the file, so each case stands alone in it, and the
    // temporary closes it before the load.
    std::ofstream(dir_ / "bad.json") << bad;
    EXPECT_FALSE(load_camera_calibration(dir_ / "bad.json", error)) << bad;
    EXPECT_NE(error.find("bad.json"), std::string::npos);
  }
  EXPECT_FALSE(load_camera_calibration(dir_ / "none.json", error));
}

}  // namespace
}  // namespace snowy::ar::test
