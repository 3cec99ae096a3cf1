/*
 * Turns the words after `snowy run` into one WindowOptions, or into nothing and a message.
 * parse_window_options walks the arguments once from left to right, with small parsers for
 * numbers, orientations and cameras, and stops at the first mistake. The configuration is only
 * noted during that walk: its file is loaded afterwards, then the overrides are applied, then the
 * result is validated. That order lets an override win over the file wherever it was typed.
 */
#include "host/window_options.h"

#include <charconv>

namespace snowy::host {

// This text is not tied to the parser: a new option or a changed default has to be edited here by
// hand as well. The default screen, for instance, comes from the initial values in WindowOptions.
const char* const kRunUsage =
    "  snowy run [--screen W H ORIENTATION] [--camera CAMERA] [--sheet PICTURE.png]\n"
    "            [--local-stub] [--data DIR] [--assets DIR] [--scene SCENE] [--frames N]\n"
    "            [--stats]"
    " [--capture FILE.png] [--log] [--quiet] [CONFIG OPTIONS]\n"
    "      The app in a desktop window, in real time with this machine's local clock.\n"
    "      The left button is a finger; Ctrl + left button pinches two fingers about the\n"
    "      press point, Shift + left button turns them; the wheel and pointer are the\n"
    "      pointer's axes; the keyboard types into text inputs; Ctrl+R turns the device.\n"
    "      With the synthetic camera: arrow keys move the sheet, PageUp/PageDown bring it\n"
    "      nearer or farther, the right button drags to tilt and turn it, Home puts it back.\n"
    "      --screen W H ORIENTATION  the device's screen (default 750 1334 portrait;\n"
    "                    ORIENTATION: portrait, portrait_upside_down, landscape_left,\n"
    "                    landscape_right)\n"
    "      --camera CAMERA  synthetic (default), webcam[:N], photo:FILE or video:FILE\n"
    "      --sheet FILE  the synthetic camera shows this picture of the coloured sheet\n"
    "      --local-stub  talk to a loopback stand-in of the entry server instead of the\n"
    "                    configured one\n"
    "      --data DIR    keep the device's settings and pictures in DIR (default: the\n"
    "                    desktop's data, cache and pictures folders)\n"
    "      --scene SCENE the app opens on that screen (a scene's build index or name), as\n"
    "                    through a link to it; without it, on its first screens\n"
    "      --frames N    close after N frames; --stats prints the frame-time histogram;\n"
    "      --capture FILE  writes the window's last picture as a PNG file\n"
    "      --log         also prints the app's log lines on standard error (they always go\n"
    "                    to snowy-run.log in the data folder)\n"
    "      --quiet       prints nothing but errors of the command itself (the default)\n";

namespace {

// Takes a decimal integer that fills the whole string and lies within lo..hi, both ends included.
// Empty text, a leading space or plus sign, and a value too large for int give nothing.
std::optional<int> whole_number(const std::string& s, int lo, int hi) {
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops quietly at the first character that is no digit, so the end has to be
  // compared too: "12px" yields 12 with `end` on the "p" and is refused.
  if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

}  // namespace

// The match is exact and case-sensitive, so "Portrait" gives nothing. The caller words the error,
// since this function reports none.
std::optional<ScreenOrientation> parse_orientation(const std::string& t) {
  if (t == "portrait" || t == "1") return ScreenOrientation::portrait;
  if (t == "portrait_upside_down" || t == "2") return ScreenOrientation::portrait_upside_down;
  if (t == "landscape_left" || t == "3") return ScreenOrientation::landscape_left;
  if (t == "landscape_right" || t == "4") return ScreenOrientation::landscape_right;
  return std::nullopt;
}

// `error` is written only on failure. The bare words are compared first; "webcam" alone keeps the
// default index 0.
std::optional<CameraChoice> parse_camera_choice(const std::string& t, std::string& error) {
  CameraChoice c;
  if (t == "synthetic") return c;
  if (t == "webcam") {
    c.kind = CameraChoice::Kind::webcam;
    return c;
  }
  // rfind with position 0 can match only at the start, which makes it a prefix test. For
  // "webcam:2" the rest from index 7 is "2"; for "webcam:" it is empty, which whole_number
  // refuses.
  if (t.rfind("webcam:", 0) == 0) {
    auto n = whole_number(t.substr(7), 0, 63);
    if (!n) {
      error = "--camera webcam:N needs a device number 0..63, not \"" + t.substr(7) + "\"";
      return std::nullopt;
    }
    c.kind = CameraChoice::Kind::webcam;
    c.webcam_index = *n;
    return c;
  }
  // Both file kinds share this path. Only the prefix is cut off, so "photo:a:b.png" names the file
  // "a:b.png". Whether the file exists is not checked here.
  for (auto [prefix, kind] : {std::pair{"photo:", CameraChoice::Kind::photo},
                              std::pair{"video:", CameraChoice::Kind::video}}) {
    std::string p = prefix;
    if (t.rfind(p, 0) == 0) {
      c.kind = kind;
      c.file = t.substr(p.size());
      if (c.file.empty()) {
        error = "--camera " + p + "FILE needs a file";
        return std::nullopt;
      }
      return c;
    }
  }
  error = "--camera takes synthetic, webcam[:N], photo:FILE or video:FILE, not \"" + t + "\"";
  return std::nullopt;
}

// When an option is repeated, the later value replaces the earlier one; the configuration
// overrides are collected instead.
std::optional<WindowOptions> parse_window_options(const std::vector<std::string>& args,
                                                  const std::string& default_assets,
                                                  std::string& error) {
  WindowOptions o;
  o.assets_dir = default_assets;
  // Held back until the walk is over, because the default path depends on assets_dir and --assets
  // may still follow.
  std::optional<std::string> config_file;
  std::vector<std::string> overrides;
  // Moves the caller's `i` onto the value, so the loop's own ++i then reaches the next option. The
  // next word is taken whatever it looks like: "--scene --log" asks for a scene called "--log".
  auto value = [&](size_t& i, const std::string& name) -> std::optional<std::string> {
    if (i + 1 >= args.size()) {
      error = name + " needs a value";
      return std::nullopt;
    }
    return args[++i];
  };
  for (size_t i = 0; i < args.size(); ++i) {
    // `a` stays bound to the option's own word after value() has advanced `i`, which the
    // comparisons further down rely on.
    const std::string& a = args[i];
    if (a == "--screen") {
      // Three more words must follow: with --screen at index 0, args needs at least 4 entries.
      if (i + 3 >= args.size()) {
        error = "--screen needs W H ORIENTATION";
        return std::nullopt;
      }
      // All three words are checked before any is stored.
      auto w = whole_number(args[i + 1], 16, 8192), h = whole_number(args[i + 2], 16, 8192);
      auto orientation = parse_orientation(args[i + 3]);
      if (!w || !h) {
        error = "--screen needs a width and a height of 16..8192 pixels";
        return std::nullopt;
      }
      if (!orientation) {
        error =
            "--screen ORIENTATION is portrait, portrait_upside_down, landscape_left or "
            "landscape_right, not \"" +
            args[i + 3] + "\"";
        return std::nullopt;
      }
      o.screen_width = *w;
      o.screen_height = *h;
      o.orientation = *orientation;
      // Steps over the three values; the loop's ++i then leaves the last of them.
      i += 3;
    } else if (a == "--camera") {
      auto v = value(i, a);
      if (!v) return std::nullopt;
      auto c = parse_camera_choice(*v, error);
      if (!c) return std::nullopt;
      o.camera = *c;
    } else if (a == "--scene") {
      auto v = value(i, a);
      if (!v) return std::nullopt;
      o.scene = *v;
    } else if (a == "--sheet" || a == "--assets" || a == "--data" || a == "--capture" ||
               a == "--config") {
      auto v = value(i, a);
      if (!v) return std::nullopt;
      if (a == "--sheet") o.sheet = *v;
      if (a == "--assets") o.assets_dir = *v;
      if (a == "--data") o.data_dir = *v;
      if (a == "--capture") o.capture_png = *v;
      if (a == "--config") config_file = *v;
    } else if (a == "--frames") {
      auto v = value(i, a);
      if (!v) return std::nullopt;
      // The lower bound is 1 because 0 in WindowOptions::frames means running until the window
      // closes.
      auto n = whole_number(*v, 1, 100000000);
      if (!n) {
        error = "--frames needs a positive number, not \"" + *v + "\"";
        return std::nullopt;
      }
      o.frames = *n;
    } else if (a == "--local-stub") {
      o.local_stub = true;
    } else if (a == "--stats") {
      o.stats = true;
    } else if (a == "--log") {
      o.echo_log = true;
    } else if (a == "--quiet") {
      // Undoes an earlier --log; whichever of the two comes last counts.
      o.echo_log = false;
    } else if (a.rfind("--server=", 0) == 0 || a.rfind("--partner1=", 0) == 0 ||
               a.rfind("--partner2=", 0) == 0 || a.rfind("--ca-file=", 0) == 0 ||
               a.rfind("--picture-hosts=", 0) == 0) {
      // Kept whole, name and value, for apply_override. These options need the "=" form:
      // "--server" followed by a separate word ends as an unknown argument.
      overrides.push_back(a);
    } else {
      error = "unknown argument " + a + " for run";
      return std::nullopt;
    }
  }
  // With "--assets /a" and no --config this reads "/a/config/snowy.conf". A file that fails to
  // load ends the command, even if overrides were given.
  ConfigResult loaded = load_config(config_file.value_or(o.assets_dir + "/config/snowy.conf"));
  if (!loaded.ok()) {
    error = loaded.error;
    return std::nullopt;
  }
  o.config = loaded.config;
  for (const std::string& ov : overrides)
    if (std::string e = apply_override(o.config, ov); !e.empty()) {
      error = e;
      return std::nullopt;
    }
  // Runs last so that it judges the file and the overrides together.
  if (std::string e = validate_config(o.config); !e.empty()) {
    error = e;
    return std::nullopt;
  }
  return o;
}

}  // namespace snowy::host
