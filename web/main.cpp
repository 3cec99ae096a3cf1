// The app's page: opens the WebApp once the persistent folder is read in, then runs one frame
// per animation frame of the browser.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "web/browser_calls.h"
#include "web/web_app.h"

namespace {

std::unique_ptr<snowy::web::WebApp> app;
double last_time = -1;

// A frame never counts for more than this, so that a page that was hidden does not run a
// burst of steps when it comes back.
constexpr double kLongestFrameSeconds = 0.25;

void frame() {
  double now = emscripten_get_now() / 1000.0;
  double dt = last_time < 0 ? 1.0 / 60 : now - last_time;
  if (dt > kLongestFrameSeconds) dt = kLongestFrameSeconds;
  last_time = now;
  app->frame(dt);
}

std::string page_origin() {
  char* origin = reinterpret_cast<char*>(EM_ASM_INT({ return allocateUTF8(location.origin); }));
  std::string o = origin ? origin : "";
  free(origin);
  return o;
}

}  // namespace

int main() {
  snowy::web::WebOptions options;
  options.origin = page_origin();
  std::string error;
  app = snowy::web::WebApp::open(options, error);
  if (!app) {
    std::fprintf(stderr, "snowy: %s\n", error.c_str());
    snowy_web_notice(("雪國列車無法啟動：" + error).c_str());
    return 1;
  }
  emscripten_set_main_loop(frame, 0, false);
  return 0;
}
