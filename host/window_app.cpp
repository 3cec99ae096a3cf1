/*
 * Runs the app inside a desktop window. start() brings up the window, the optional loopback entry
 * server, the device, its log file, the camera and the sound, then launches the app; each step
 * relies on earlier ones, and the destructor has its own fixed order. After that frame() is the
 * heartbeat: it passes window events to the camera and the input, advances the device by the
 * measured time, collects timings and sleeps until the next display period. run() repeats frame()
 * and handles the optional capture and statistics.
 */
#include "host/window_app.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "host/log_file.h"
#include "host/window_camera.h"
#include "host/window_presenter.h"
#include "host/window_sound.h"
#include "platform/ar/sheet_description.h"
#include "platform/render/render_system.h"
#include "platform/services/files.h"
#include "platform/ui/ui_pointer.h"
#include "protocol/entry_lookup.h"
#include "protocol/entry_upload.h"
#include "scenes/app_scenes.h"
#include "sim/stub/entry_keeper.h"
#include "sim/stub/entry_stub.h"

namespace snowy::host {
namespace {

// A frame never counts for more than this, so that a stall (the window dragged, the machine
// busy) does not run a burst of fixed steps afterwards.
constexpr double kLongestFrameSeconds = 0.25;
// The sample entry that the loopback stand-in of the entry server shows before anything is
// uploaded under a number.
constexpr const char* kStubEntryNumber = "1";

// The steady clock does not jump when the system time is set, so differences between two calls are
// real durations.
double now_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The name is the key under which WindowCamera sets the sheet's look, pose and tracking state;
// "train" stands in when the description cannot be loaded.
std::string sheet_name(const std::string& assets_dir) {
  ar::LoadedSheet sheet = ar::load_sheet(assets_dir + "/sheets/train.json");
  return sheet.ok() ? sheet.description.name : "train";
}

// Four calls come back to the starting orientation, and each step swaps between portrait and
// landscape, which turn_device() relies on when it swaps the sides.
ScreenOrientation next_orientation(ScreenOrientation o) {
  switch (o) {
    case ScreenOrientation::portrait:
      return ScreenOrientation::landscape_left;
    case ScreenOrientation::landscape_left:
      return ScreenOrientation::portrait_upside_down;
    case ScreenOrientation::portrait_upside_down:
      return ScreenOrientation::landscape_right;
    case ScreenOrientation::landscape_right:
      return ScreenOrientation::portrait;
  }
  return ScreenOrientation::portrait;
}

}  // namespace

WindowApp::WindowApp(WindowOptions options, std::ostream& out)
    : options_(std::move(options)), out_(out) {}

std::unique_ptr<WindowApp> WindowApp::open(WindowOptions options, std::ostream& out,
                                           std::string& error) {
  std::unique_ptr<WindowApp> app(new WindowApp(std::move(options), out));
  // start() returns an empty string for success, so error is cleared on success too. On failure
  // the partly built app is destroyed here, and the destructor copes with members that are still
  // null.
  error = app->start();
  if (!error.empty()) return nullptr;
  return app;
}

std::string WindowApp::start() {
  std::string error;
  // The window comes first, so a machine without a display fails before any stub, device or folder
  // is set up.
  window_ = SdlWindow::open("Snowy Express", options_.screen_width, options_.screen_height, error);
  if (!window_) return error;

  sim::DeviceOptions d;
  d.root = options_.data_dir;
  d.assets_source = options_.assets_dir;
  d.real_time = true;
  d.screen_width = options_.screen_width;
  d.screen_height = options_.screen_height;
  d.orientation = options_.orientation;
  d.echo_log = options_.echo_log;
  d.server_base_url = options_.config.server_base_url;
  d.ca_file = options_.config.ca_file;
  d.partner_page_1 = options_.config.partner_page_1;
  d.partner_page_2 = options_.config.partner_page_2;
  d.picture_hosts = options_.config.picture_hosts;
  // Taken from the wall clock, so that runs get different seeds.
  d.seed = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  if (options_.local_stub) {
    // Must run before the device is built: it replaces the server address and CA file in d, which
    // the device is then constructed from.
    if (std::string e = start_stub(d); !e.empty()) return e;
  }
  device_ = std::make_unique<sim::Device>(d);
  // The lambda holds a plain pointer to the stub, which is why the destructor ends the device
  // before the stub.
  if (stub_) device_->held_requests = [stub = stub_.get()] { return stub->held_count(); };
  if (std::string e = device_->open(); !e.empty()) return "the device's storage: " + e;
  std::string log_error;
  log_file_ =
      LogFile::open(device_->services().paths.data + "/snowy-run.log", device_->log(), log_error);
  if (!log_file_) return log_error;
  if (!options_.echo_log) out_ << "snowy run: the app's log goes to " << log_file_->path() << "\n";
  camera_ = std::make_unique<WindowCamera>(options_, sheet_name(options_.assets_dir), *device_);
  std::string no_sound;
  // The sound system's back ends print their probing on standard error: into the log file.
  log_file_->capture_stderr_during([&] { sound_ = WindowSound::open(no_sound); });
  if (!sound_) device_->log().error(no_sound + ": the app runs without sound");
  // Has to be set before launch() below, or the first world would get no presenter and no sound.
  device_->on_launch = [this](World& world) { on_launch(world); };
  device_->log().info("window: " + std::to_string(options_.screen_width) + " x " +
                      std::to_string(options_.screen_height) + ", drawn by " +
                      window_->renderer_name() + ", " + camera_->description() + ", entry server " +
                      d.server_base_url);
  if (!options_.scene.empty()) {
    // Digits alone, at most five of them, count as a scene index, which keeps std::stoi in range:
    // "12" is an index, "123456" is looked up as a name.
    bool index = options_.scene.find_first_not_of("0123456789") == std::string::npos &&
                 options_.scene.size() < 6;
    // A throwaway world with the same scenes registered, used to reject an unknown scene before
    // the device launches.
    World probe;
    register_app_scenes(probe);
    if (!(index ? probe.has_scene(std::stoi(options_.scene)) : probe.has_scene(options_.scene)))
      return "there is no scene " + options_.scene;
  }
  device_->launch(options_.scene);
  return "";
}

// Returns an empty string on success, else the error. On success d points at the stub instead of
// the configured server.
std::string WindowApp::start_stub(sim::DeviceOptions& d) {
  stub_dir_ = options_.data_dir.empty() ? std::string() : options_.data_dir + "/entry-stub";
  if (stub_dir_.empty()) {
    // mkdtemp writes the final name over the X characters, so the pattern must be a writable array
    // and not a string literal.
    char pattern[] = "/tmp/snowy-stub-XXXXXX";
    if (!mkdtemp(pattern)) return "the entry stub has no folder to work in";
    stub_dir_ = pattern;
    // Marks the folder for deletion in the destructor. A folder under data_dir is never marked, so
    // its content stays for the next run.
    stub_dir_is_temporary_ = true;
  } else if (!create_directories(stub_dir_)) {
    return stub_dir_ + ": cannot create the folder";
  }
  stub_ = std::make_unique<sim::EntryStub>(stub_dir_);
  int port = stub_->start();
  if (port == 0) return "the entry stub cannot start: " + stub_->error();
  const std::string server = "127.0.0.1:" + std::to_string(port);
  // Uploads are kept and looked up again as sent; the sample entry answers every other number.
  keeper_ = std::make_unique<sim::EntryKeeper>(server);
  // The responder borrows the keeper; the destructor stops the stub before keeper_ goes away.
  stub_->set_responder(
      [keeper = keeper_.get()](const sim::StubRequest& r) { return keeper->answer(r); });
  ReadResult picture = read_all(options_.assets_dir + "/sheets/train.png");
  if (picture.ok()) {
    stub_->add_answer("GET", "/pictures/1.png",
                      std::string(picture.bytes.begin(), picture.bytes.end()), 200, "image/png");
  }
  std::string entry = "雪花号,用雪花装饰的列车,本机,本机小学," + server + "/pictures/1.png,1";
  stub_->add_answer("GET", std::string(protocol::kLookupPath) + kStubEntryNumber, entry);
  stub_->add_answer("GET", std::string(protocol::kLookupPath), entry);
  d.server_base_url = "https://" + server;
  d.ca_file = stub_->ca_file();
  return "";
}

// The order matters. The camera's destructor calls into the device; the device may ask the stub
// for its held requests, and its world holds a presenter that refers to the window. So the camera
// goes first, then the device, later the stub, and the window last.
WindowApp::~WindowApp() {
  camera_.reset();
  device_.reset();
  sound_.reset();
  if (stub_) stub_->stop();
  stub_.reset();
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  if (stub_dir_is_temporary_) std::filesystem::remove_all(stub_dir_, ignored);
  window_.reset();
}

void WindowApp::on_launch(World& world) {
  world.add_system<WindowPresenter>(*window_);
  if (sound_) sound_->join(world);
}

// Returns a reference, so a shared empty image answers when there is no launched world or no
// presenter.
const Image& WindowApp::last_screen() const {
  static const Image none;
  if (!device_->launched()) return none;
  WindowPresenter* p = device_->world().system<WindowPresenter>();
  return p ? p->last_screen() : none;
}

// The keyboard types text (through the input method) only while a text input has the focus, and
// the input method shows its candidates beside that input.
void WindowApp::follow_text_focus() {
  if (!device_->launched()) return;
  UiPointer* ui = device_->world().system<UiPointer>();
  float x, y, w, h;
  bool focused = ui && ui->focused_input_box(x, y, w, h);
  // Acts on changes alone: text input starts when an input gains the focus and stops when none has
  // it, so the frames between make no SDL calls to switch it.
  if (focused && !SDL_IsTextInputActive()) {
    ScreenView v = window_->view();
    // Screen to window by offset + value * scale: with offset_x 100 and scale 0.5, x = 40 lands at
    // 120.
    SDL_Rect box{static_cast<int>(v.offset_x + x * v.scale),
                 static_cast<int>(v.offset_y + y * v.scale), static_cast<int>(w * v.scale),
                 static_cast<int>(h * v.scale)};
    SDL_SetTextInputRect(&box);
    SDL_StartTextInput();
  } else if (!focused && SDL_IsTextInputActive()) {
    SDL_StopTextInput();
  }
}

void WindowApp::turn_device() {
  // A quarter turn swaps the sides: 750 x 1334 becomes 1334 x 750.
  const Screen& s = device_->world().screen();
  device_->set_screen(s.height, s.width, next_orientation(s.orientation));
}

void WindowApp::handle_events() {
  World& world = device_->world();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_WINDOWEVENT && e.window.windowID != window_->window_id()) continue;
    // The camera sees the event first but does not consume it; the input handles the same event
    // next.
    camera_->handle(e);
    switch (input_.handle(e, world, window_->view())) {
      case HostAction::quit:
        quit_ = true;
        break;
      case HostAction::turn_device:
        turn_device();
        break;
      case HostAction::focus_lost:
        device_->set_focus(false);
        break;
      case HostAction::focus_gained:
        device_->set_focus(true);
        break;
      // Nothing to do for a resize, as SdlWindow::present() measures the window again by itself.
      case HostAction::resized:
      case HostAction::none:
        break;
    }
  }
  input_.flush(world);
}

bool WindowApp::frame(bool paced) {
  if (quit_ || !device_->launched()) return false;
  double start = now_seconds();
  double period = 1.0 / window_->refresh_rate();
  // The first frame has no predecessor (last_frame_start_ is -1) and counts as one period, about
  // 16.7 ms at 60 Hz. After a stall of 2 s the device still advances by 0.25 s.
  double dt =
      last_frame_start_ < 0 ? period : std::min(start - last_frame_start_, kLongestFrameSeconds);
  last_frame_start_ = start;
  // Events go in before the device's frame, so input takes effect in the same frame; a quit among
  // them skips that frame.
  handle_events();
  if (quit_) return false;
  device_->frame_of(dt);
  // Comes after the device's frame, where a camera failure shows up in acquire(); the switch is
  // then complete before the next frame.
  camera_->check();
  follow_text_focus();
  FrameTimes times;
  // Taken before the wait below, so the idle time does not count as work.
  times.work = now_seconds() - start;
  times.capture = camera_->take_capture_seconds();
  if (WindowPresenter* p = device_->world().system<WindowPresenter>())
    times.present = p->last_present_seconds();
  stats_.record(times);
  if (paced) {
    // The next frame starts one display period after this one; a frame that ran late starts
    // the schedule afresh instead of rushing to catch up.
    next_deadline_ = std::max(next_deadline_ + period, start);
    // At 60 Hz, take a deadline 16.7 ms after the start. With 5 ms of work the loop sleeps about
    // 11.7 ms; with 40 ms the deadline lies more than a period back, so it moves to now and there
    // is no sleep.
    if (next_deadline_ < now_seconds() - period) next_deadline_ = now_seconds();
    double wait = next_deadline_ - now_seconds();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
  }
  return !quit_;
}

int WindowApp::run() {
  int frames = 0;
  // A capture must be requested before the frame it reads. With a single frame the request inside
  // the loop would come too late.
  if (!options_.capture_png.empty() && options_.frames > 0 && options_.frames == 1)
    window_->capture_next_present();
  while (frame()) {
    ++frames;
    // Asked after the last but one frame: with options.frames at 10, the request follows frame 9
    // and frame 10 is captured.
    if (options_.frames > 0 && frames + 1 == options_.frames && !options_.capture_png.empty())
      window_->capture_next_present();
    // A frame count of 0 sets no limit, and the loop runs until frame() returns false.
    if (options_.frames > 0 && frames >= options_.frames) break;
  }
  if (!options_.capture_png.empty()) {
    if (window_->last_capture().empty()) {
      out_ << "snowy run: the window was not captured\n";
    } else if (std::string e = write_png_file(window_->last_capture(), options_.capture_png);
               !e.empty()) {
      out_ << "snowy run: " << e << "\n";
      return 1;
    }
  }
  if (options_.stats) stats_.print(out_);
  return 0;
}

}  // namespace snowy::host
