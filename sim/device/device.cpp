#include "sim/device/device.h"

#include <chrono>

#include "platform/ar/ar_session.h"
#include "platform/core/launch_intent.h"
#include "platform/media/media_system.h"
#include "platform/render/camera.h"
#include "platform/render/render_system.h"
#include "platform/services/files.h"
#include "platform/services/settings_store.h"
#include "platform/ui/gui_pass.h"
#include "platform/ui/ui_draw.h"
#include "platform/ui/ui_pointer.h"
#include "scenes/app_scenes.h"

namespace snowy::sim {
namespace {
// How long the frame loop waits, in real time, for a request to complete before it goes on.
constexpr double kNetworkBoundSeconds = 20;
// How soon a setting that the disk could not take is written again (then less and less often).
constexpr double kSettingsRetrySeconds = 1;
// The screen where no camera draws.
constexpr Rgba kBackdrop{24, 32, 48, 255};
}  // namespace

Device::Device(DeviceOptions options)
    : options_(std::move(options)), clock_(options_.clock), random_(options_.seed) {
  log_.set_echo(options_.echo_log);
  if (options_.log_capture_lines > 0)
    log_.set_capture_limits(options_.log_capture_lines, Log::kCaptureBytes);
}

Device::~Device() { end_world(); }

void Device::end_world() {
  if (world_) world_->quit();
  ar_detector_->attach(nullptr);
  world_.reset();
}

std::string Device::open() {
  DevicePaths paths = options_.root.empty()
                          ? xdg_device_paths("snowy-express", options_.assets_source)
                          : device_paths_under(options_.root);
  paths.streaming_assets = options_.assets_source;
  for (const std::string& dir : {paths.data, paths.cache, paths.pictures})
    if (!create_directories(dir)) return dir + ": cannot create the folder";
  std::string error;
  std::unique_ptr<SqliteSettingsStore> store =
      SqliteSettingsStore::open(paths.data + "/settings.sqlite", error, &log_);
  if (!store) return error;
  // An entry number that a full disk cannot take yet is kept and written again until it is.
  // The retries follow the device's own time, simulated or real, across restarts.
  settings_ = std::make_unique<RetryingSettingsStore>(
      std::move(store), &log_, kSettingsRetrySeconds, [this] { return running_seconds_; });
  if (options_.http) {
    http_ = options_.http;
  } else {
    own_http_ = make_device_http_client(options_.ca_file);
    http_ = own_http_.get();
  }

  services_.log = &log_;
  services_.settings = settings_.get();
  services_.http = http_;
  services_.clock = options_.real_time ? static_cast<Clock*>(&system_clock_) : &clock_;
  services_.random = &random_;
  services_.browser = &browser_;
  gallery_ = std::make_unique<FolderGallery>(paths.pictures, *services_.files);
  services_.gallery = gallery_.get();
  services_.paths = paths;
  services_.config.server_base_url = options_.server_base_url;
  services_.config.partner_page_1 = options_.partner_page_1;
  services_.config.partner_page_2 = options_.partner_page_2;
  services_.config.ca_file = options_.ca_file;
  services_.config.picture_hosts = options_.picture_hosts;
  return "";
}

void Device::launch(const std::string& intent) {
  world_ = std::make_unique<World>();
  world_->add_system<LaunchIntent>().scene = intent;
  world_->screen().width = options_.screen_width;
  world_->screen().height = options_.screen_height;
  world_->screen().orientation = options_.orientation;
  world_->diagnostics = [this](const std::string& message) { log_.error(message); };
  install_systems(*world_);
  register_app_scenes(*world_);
  if (on_launch) on_launch(*world_);
  world_->load_scene_now(scene_ids::kLaunch);
}

// Every system of the device's World, in one place: made before the first scene, destroyed
// with the World after its last object.
void Device::install_systems(World& world) {
  install_services(world, services_);
  world.add_system<RenderSystem>();
  world.add_system<UiPointer>();
  world.add_system<MediaSystem>();
  GuiPass::of(world);
  install_ar(world);
}

void Device::install_ar(World& world) {
  std::shared_ptr<ar::ImageTrackingProvider> provider = ar_tracking_;
  if (detecting_) provider = ar_detector_;
  std::shared_ptr<ar::FrameSource> source = ar_camera_;
  if (ar_source_) source = ar_source_;
  ar::install_ar_session(world, provider, source);
  ar_detector_->attach(detecting_ ? &world : nullptr);
  // A window runs in real time: its frames go on while a search runs. The simulator's frames
  // wait for it, so that a scenario gives the same frames at any machine's speed.
  ar_detector_->set_search_overlap(options_.real_time);
}

void Device::use_detection(bool detecting) {
  detecting_ = detecting;
  if (world_) install_ar(*world_);
}

void Device::use_frame_source(std::shared_ptr<ar::FrameSource> source) {
  ar_source_ = std::move(source);
  if (world_) install_ar(*world_);
}

bool Device::load(int build_index) { return world_ && world_->load_scene_now(build_index); }
bool Device::load(const std::string& name) { return world_ && world_->load_scene_now(name); }

void Device::restart(const std::string& intent) {
  end_world();
  settle_network();
  launch(intent);
}

void Device::frame(int count) {
  for (int i = 0; i < count && world_; ++i) step(i + 1 == count);
}

void Device::frame_of(double seconds) {
  if (!world_) return;
  if (RenderSystem* render = RenderSystem::find(*world_)) render->set_screen_read(true);
  if (!options_.real_time) clock_.advance(seconds);
  world_->step(seconds);
  running_seconds_ += seconds;
  follow_app_orientation();
  if (settings_) settings_->retry_if_due();
  if (options_.real_time)
    poll_network();
  else
    settle_network();
}

// The app asked for an orientation (an intro in landscape, a panel locked to portrait): the
// display turns, so width and height trade places when it goes between portrait and landscape.
void Device::follow_app_orientation() {
  Screen& screen = world_->screen();
  if (screen.orientation == options_.orientation) return;
  auto is_portrait = [](ScreenOrientation o) {
    return o == ScreenOrientation::portrait || o == ScreenOrientation::portrait_upside_down;
  };
  if (is_portrait(screen.orientation) != is_portrait(options_.orientation))
    std::swap(screen.width, screen.height);
  options_.orientation = screen.orientation;
  options_.screen_width = screen.width;
  options_.screen_height = screen.height;
}

void Device::wait(double seconds) {
  if (!world_) return;
  double until = world_->time() + seconds - 1e-7;
  // The world's time advances by the frame time, so the last frame is known before it runs.
  while (world_->time() < until) step(world_->time() + options_.frame_time >= until);
}

// One frame. The device has no window: the screen is drawn only in the last frame of a run of
// frames, the one whose picture a screenshot taken next shows.
void Device::step(bool last_of_run) {
  if (RenderSystem* render = RenderSystem::find(*world_)) render->set_screen_read(last_of_run);
  clock_.advance(options_.frame_time);
  world_->step(options_.frame_time);
  running_seconds_ += options_.frame_time;
  follow_app_orientation();
  settle_network();
  if (settings_) settings_->retry_if_due();
}

void Device::set_screen(int width, int height, ScreenOrientation orientation) {
  options_.screen_width = width;
  options_.screen_height = height;
  options_.orientation = orientation;
  if (world_) {
    world_->screen().width = width;
    world_->screen().height = height;
    world_->screen().orientation = orientation;
  }
}

void Device::set_focus(bool focused) {
  if (world_) world_->set_focus(focused);
}

void Device::reseed(uint64_t seed) {
  options_.seed = seed;
  random_.reseed(seed);
}

// A real-time device lets requests complete in their own time: replies are taken as they come.
void Device::poll_network() {
  if (http_) http_->poll();
}

// Requests sent during a frame complete before the next one starts, unless the peer holds them.
void Device::settle_network() {
  if (!http_) return;
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(kNetworkBoundSeconds);
  for (;;) {
    http_->poll();
    size_t held = held_requests ? held_requests() : 0;
    if (http_->pending() <= held) return;
    if (std::chrono::steady_clock::now() >= deadline) return;
    http_->wait(0.01);
  }
}

Image Device::screenshot() {
  Image image;
  if (world_)
    compose_screen(*world_, image);
  else
    image = Image(options_.screen_width, options_.screen_height, kBackdrop);
  return image;
}

const Image* cameras_screen_image(const World& world) {
  const RenderSystem* render = RenderSystem::find(world);
  if (!render) return nullptr;
  const Image& image = render->screen_image();
  if (image.width != world.screen().width || image.height != world.screen().height) return nullptr;
  for (Camera* camera : world.find_all<Camera>())
    if (camera->enabled() && !camera->target_texture) return &image;
  return nullptr;
}

void compose_screen(World& world, Image& picture) {
  const Screen& screen = world.screen();
  if (const Image* cameras = cameras_screen_image(world)) {
    picture.width = cameras->width;
    picture.height = cameras->height;
    picture.pixels.assign(cameras->pixels.begin(), cameras->pixels.end());
  } else if (picture.width != screen.width || picture.height != screen.height) {
    picture = Image(screen.width, screen.height, kBackdrop);
  } else {
    const Rgba c = kBackdrop;
    for (size_t i = 0; i + 3 < picture.pixels.size(); i += 4) {
      picture.pixels[i] = c.r;
      picture.pixels[i + 1] = c.g;
      picture.pixels[i + 2] = c.b;
      picture.pixels[i + 3] = c.a;
    }
  }
  draw_ui(world, picture);
  draw_gui(world, picture);  // the immediate-mode GUI lies over everything
}

}  // namespace snowy::sim
