#include "app/ar_rig/render_texture_camera.h"

#include <cmath>

#include "app/state/game_manager.h"
#include "platform/core/fields.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/render/camera.h"
#include "platform/render/png.h"
#include "platform/render/texture.h"
#include "platform/services/file_system.h"
#include "platform/services/services.h"

namespace {

// A picture name is one path component: a caller cannot write outside the cache folder.
bool is_plain_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

// Truncation toward zero of a float side length, kept at one pixel or more (a zero or broken
// scale still gives a texture the camera can render into).
int32_t side_from(float value) {
  if (!std::isfinite(value) || value < 1.0f) return 1;
  if (value > 16384.0f) return 16384;
  return static_cast<int32_t>(value);
}

snowy::Log* log_of(const snowy::Component& c) {
  snowy::Services* s = snowy::find_services(c.world());
  return s ? s->log : nullptr;
}

snowy::FileSystem& files_of(const snowy::Component& c) {
  snowy::Services* s = snowy::find_services(c.world());
  return s && s->files ? *s->files : snowy::disk_file_system();
}

}  // namespace

RenderTextureCamera::RenderTextureCamera() {
  expose("StartRenderingToTexture", [this] { StartRenderingToTexture(); });
  expose("MakeScreen", [this](const snowy::OperationArgs& a) {
    MakeScreen(a.size() > 0 ? a[0] : "", a.size() > 1 ? a[1] : "");
  });
}

std::pair<int32_t, int32_t> RenderTextureCamera::output_size(float sx, float sy,
                                                             int32_t resolution) {
  const float r = static_cast<float>(resolution);
  if (sx >= sy) return {side_from(r), side_from((sy * r) / sx)};
  return {side_from((sx * r) / sy), side_from(r)};
}

void RenderTextureCamera::start() {
  Render_Texture_Camera = object().get<snowy::Camera>();
  StartRenderingToTexture();
  // The capture encodes at the end of a frame, where it must not stall; the scene's start can
  // afford to ready the encoder's memory for the output's size.
  snowy::prepare_png_encoder(TextureResolutionX, TextureResolutionY);
}

void RenderTextureCamera::StartRenderingToTexture() {
  snowy::Camera* camera = Render_Texture_Camera.get();
  if (!camera) return;  // the object must carry a camera; without one there is nothing to do
  const snowy::Vec3 scale = object().lossy_scale();
  auto [width, height] = output_size(scale.x, scale.y, TextureResolution);
  TextureResolutionX = width;
  TextureResolutionY = height;

  if (CameraOutputTexture) {
    // The texture object stays alive for whoever shows it; RC_Get_Texture destroys it.
    if (camera->target_texture == CameraOutputTexture) camera->target_texture = nullptr;
    CameraOutputTexture->release();
    CameraOutputTexture.reset();
  }
  CameraOutputTexture = snowy::make_render_texture(width, height, /*depth_buffer=*/false);
  CameraOutputTexture->set_name("RenderTextureCamera output");
  CameraOutputTexture->create();
  camera->target_texture = CameraOutputTexture;

  if (snowy::GameObject* parent = object().parent()) object().set_layer(parent->layer());
  camera->culling_mask = 1u << object().layer();
}

void RenderTextureCamera::MakeScreen(std::string /*Path*/, std::string FileName) {
  StartRenderingToTexture();
  // A camera switched off (by an earlier capture) would leave the fresh texture empty and save
  // a blank picture; the capture renders the current view again.
  if (snowy::Camera* camera = Render_Texture_Camera.get(); camera && !camera->enabled())
    camera->set_enabled(true);
  if (screensPath.empty()) {
    snowy::Services& s = snowy::services(world());
    screensPath = s.paths.cache;
    if (!s.files->is_directory(screensPath)) s.files->create_directories(screensPath);
  }
  start_task(TakeScreen(std::move(FileName)));
}

snowy::Task RenderTextureCamera::TakeScreen(std::string FileName) {
  co_await snowy::end_of_frame();
  SaveOutput(std::move(FileName));
}

std::string RenderTextureCamera::SaveOutput(std::string FileName) {
  const std::shared_ptr<snowy::RenderTexture> output = CameraOutputTexture;
  if (!output || !output->created()) {
    saved.invoke(CaptureResult{"", "the camera has no output to capture"});
    return "";
  }
  // The output's storage is the readable picture: RGBA rows in memory that nothing changes
  // before this step returns, so the encoder reads them in place instead of from a copy.
  std::vector<uint8_t> png = snowy::encode_png(output->data(), output->width(), output->height());
  return saveImg(std::move(png), std::move(FileName));
}

std::string RenderTextureCamera::saveImg(std::vector<uint8_t> imgPng, std::string FileName) {
  snowy::Log* log = log_of(*this);
  if (log) log->error("保留图片");
  const std::string path = screensPath + "/" + FileName + ".png";
  if (log) log->error("保存到：" + path);

  std::string failure;  // why the picture could not be written ("" when it was)
  if (!is_plain_file_name(FileName))
    failure = path + ": not a plain file name";
  else if (imgPng.empty())
    failure = path + ": nothing to write";
  else
    // A temporary cache picture: the upload rereads it within this run, and the only record
    // that names it lives in memory, so after a power cut nothing would look for it. The write
    // stays atomic (no reader sees half a picture) without waiting for the disk.
    failure = files_of(*this).write_all(path, imgPng, snowy::Durability::cached);
  if (!failure.empty()) {
    // The capture ends here: the record keeps its picture and the camera stays live.
    if (log) log->error("RenderTextureCamera: the picture was not saved: " + failure);
    saved.invoke(CaptureResult{"", failure});
    return "";
  }

  if (游戏管理器* record = 游戏管理器::游戏数据管理器(world())) record->ImagePath = path;
  if (snowy::Camera* camera = object().get<snowy::Camera>()) camera->set_enabled(false);
  saved.invoke(CaptureResult{path, ""});
  return path;
}

void RenderTextureCamera::declare_fields(snowy::Fields& fields) {
  fields.add("TextureResolution", TextureResolution);
  fields.add("screensPath", screensPath);
  fields.add("TextureResolutionX", TextureResolutionX);
  fields.add("TextureResolutionY", TextureResolutionY);
  fields.add("Render_Texture_Camera", Render_Texture_Camera);
  fields.add("CameraOutputTexture", CameraOutputTexture);
}
