/*
 * Stores image targets as a pair of files and reads them back: an XML description giving names,
 * widths and entry numbers, and a binary data file holding the pictures as PNG. On reading, expat
 * callbacks gather the description into one state struct, the data file is split into views of its
 * entries, and the two are joined by entry number and name. Opening from disk parses the
 * description once just to learn the data file's name, then hands both contents to the same
 * joining step. Failures travel back as text, and a dataset with one yields no targets.
 */
#include "platform/ar/device_dataset.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "platform/render/png.h"
#include "platform/render/texture.h"
#include "platform/services/file_system.h"
#include "platform/services/gallery.h"
#include "platform/services/markup_escape.h"

namespace snowy::ar {
namespace {

// The data file is this mark, a count, then for each entry a name size, the name, a PNG size and
// the PNG, with nothing after the last.
constexpr char kMagic[8] = {'S', 'N', 'C', 'D', 'A', 'T', '1', '\n'};
constexpr const char* kRootElement = "SnowyCamDataset";
constexpr size_t kMaxEntries = 64;

// Least significant byte first on any machine: 592 is 0x250 and goes out as 50 02 00 00. read_dat
// puts it together the same way.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

struct XmlTarget {
  std::string name;
  float width = 0;
  long entry = -1;
};

// Shared by on_start and on_end through expat's user pointer. Once error is set, later elements
// only move depth.
struct XmlState {
  std::string data_file;
  std::vector<XmlTarget> targets;
  std::string error;
  int depth = 0;
  bool root_seen = false;
};

// The whole text must be the number: "0.2" passes, "0.2m" stops before the m and is refused, and
// so is the empty text of a missing attribute. from_chars also accepts "nan", which would slip
// past both range comparisons, hence isfinite.
std::optional<float> parse_width(const char* text) {
  float v = 0;
  const char* end = text + std::strlen(text);
  auto [p, ec] = std::from_chars(text, end, v);
  if (ec != std::errc() || p != end || !std::isfinite(v) || v <= 0 || v > 10) return std::nullopt;
  return v;
}

void on_start(void* user, const XML_Char* element, const XML_Char** attributes) {
  auto& s = *static_cast<XmlState*>(user);
  // Counted before the error check, because on_end counts down for every element, also after an
  // error.
  ++s.depth;
  if (!s.error.empty()) return;
  std::map<std::string, std::string> attrs;
  // Expat passes names and values in turn, ended by a null pointer. An attribute that is absent
  // later reads as empty text from the map, so a missing version is refused too.
  for (int i = 0; attributes[i]; i += 2) attrs[attributes[i]] = attributes[i + 1];
  const std::string name = element;
  if (s.depth == 1) {
    if (name != kRootElement) {
      s.error = "the root element is <" + name + ">, not <" + kRootElement + ">";
      return;
    }
    s.root_seen = true;
    if (attrs["version"] != "1") s.error = "version " + attrs["version"] + " is not 1";
    s.data_file = attrs["data"];
    // open_dataset joins this name to the description's own folder, so one with directories in it
    // would lead elsewhere.
    if (!is_plain_file_name(s.data_file)) s.error = "the data file must be a plain file name";
    return;
  }
  // Targets stand directly under the root; an element nested inside an ImageTarget has depth 3 and
  // ends here.
  if (s.depth != 2 || name != "ImageTarget") {
    s.error = "unexpected element <" + name + ">";
    return;
  }
  XmlTarget t;
  t.name = attrs["name"];
  auto width = parse_width(attrs["width"].c_str());
  const std::string& entry = attrs["entry"];
  long e = -1;
  // "-1" parses as a number, so the sign is tested apart. Whether the entry exists is known only
  // once the data file is read, in parse_dataset.
  auto [p, ec] = std::from_chars(entry.data(), entry.data() + entry.size(), e);
  if (t.name.empty() || !width || ec != std::errc() || p != entry.data() + entry.size() || e < 0) {
    s.error = "an ImageTarget needs a name, a width in metres (0 to 10) and an entry number";
    return;
  }
  // Each entry is one target: a description naming an entry over and over would otherwise
  // decode its picture (up to the largest size) once per mention.
  for (const XmlTarget& seen : s.targets)
    if (seen.entry == e) {
      s.error = "the entry " + entry + " is named by more than one ImageTarget";
      return;
    }
  t.width = *width;
  t.entry = e;
  s.targets.push_back(std::move(t));
}

void on_end(void* user, const XML_Char*) { --static_cast<XmlState*>(user)->depth; }

// The PNG is a view into the data file's bytes, valid only while that vector lives unchanged; the
// name is a copy.
struct DatEntry {
  std::string name;
  std::span<const uint8_t> png;
};

// The entries of a DAT file; false (and why) when it is not one whole.
bool read_dat(const std::vector<uint8_t>& dat, std::vector<DatEntry>& entries, std::string& why) {
  size_t at = 0;
  auto u32 = [&](uint32_t& v) {
    // The position never passes the end, so this subtraction cannot wrap. Sizes are compared with
    // what is left rather than added to the position, which could overflow where size_t has 32
    // bits.
    if (dat.size() - at < 4) return false;
    v = uint32_t{dat[at]} | uint32_t{dat[at + 1]} << 8 | uint32_t{dat[at + 2]} << 16 |
        uint32_t{dat[at + 3]} << 24;
    at += 4;
    return true;
  };
  if (dat.size() < sizeof kMagic || std::memcmp(dat.data(), kMagic, sizeof kMagic) != 0) {
    why = "the data file is not a dataset";
    return false;
  }
  at = sizeof kMagic;
  uint32_t count = 0;
  if (!u32(count) || count > kMaxEntries) {
    why = "the data file's entry count is damaged";
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t name_size = 0, png_size = 0;
    if (!u32(name_size) || name_size > dat.size() - at) {
      why = "the data file is cut short";
      return false;
    }
    DatEntry e;
    e.name.assign(reinterpret_cast<const char*>(dat.data() + at), name_size);
    at += name_size;
    if (!u32(png_size) || png_size > dat.size() - at) {
      why = "the data file is cut short";
      return false;
    }
    e.png = std::span<const uint8_t>(dat.data() + at, png_size);
    at += png_size;
    entries.push_back(std::move(e));
  }
  if (at != dat.size()) {
    why = "the data file has bytes after its last entry";
    return false;
  }
  return true;
}

bool parse_xml(const std::string& xml, XmlState& state) {
  // The deleter frees the parser on every way out.
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
      XML_ParserCreate("UTF-8"), &XML_ParserFree);
  if (!parser) {
    state.error = "out of memory";
    return false;
  }
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(parser.get(), on_start, on_end);
  // XML_TRUE says this is the whole document, so an element left open is an error instead of a
  // wait for more. Such an error replaces one set by on_start.
  if (XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE) ==
      XML_STATUS_ERROR) {
    state.error = std::string("the description is not XML: ") +
                  XML_ErrorString(XML_GetErrorCode(parser.get())) + " at line " +
                  std::to_string(XML_GetCurrentLineNumber(parser.get()));
    return false;
  }
  if (state.error.empty() && !state.root_seen) state.error = "the description is empty";
  return state.error.empty();
}

}  // namespace

// A target's position in the list is its entry number. Its name goes into both files, escaped only
// in the XML; expat undoes the escaping, so parse_dataset can compare the two directly.
EncodedDataset encode_dataset(const std::string& name, const std::vector<DatasetTarget>& targets) {
  EncodedDataset out;
  out.xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + std::string(kRootElement) +
            " version=\"1\" data=\"" + escape_markup(name) + ".dat\">\n";
  out.dat.assign(kMagic, kMagic + sizeof kMagic);
  put_u32(out.dat, static_cast<uint32_t>(targets.size()));
  for (size_t i = 0; i < targets.size(); ++i) {
    const DatasetTarget& t = targets[i];
    char width[32];
    // Writes the shortest text that reads back as the same value, with a point in any locale. It
    // adds no terminating zero, so the string is built from the end pointer.
    auto [end, ec] = std::to_chars(width, width + sizeof width, t.width_m);
    (void)ec;
    out.xml += "  <ImageTarget name=\"" + escape_markup(t.name) + "\" width=\"" +
               std::string(width, end) + "\" entry=\"" + std::to_string(i) + "\"/>\n";
    put_u32(out.dat, static_cast<uint32_t>(t.name.size()));
    out.dat.insert(out.dat.end(), t.name.begin(), t.name.end());
    const std::vector<uint8_t> png = encode_png(t.picture);
    put_u32(out.dat, static_cast<uint32_t>(png.size()));
    out.dat.insert(out.dat.end(), png.begin(), png.end());
  }
  out.xml += "</" + std::string(kRootElement) + ">\n";
  return out;
}

// All or nothing: targets are collected aside and handed over only when each has its picture.
// Entries that no target names are left undecoded.
OpenedDataset parse_dataset(const std::string& xml, const std::vector<uint8_t>& dat) {
  OpenedDataset out;
  XmlState state;
  if (!parse_xml(xml, state)) {
    out.error = state.error;
    return out;
  }
  std::vector<DatEntry> entries;
  if (!read_dat(dat, entries, out.error)) return out;
  std::vector<ReferenceImage> targets;
  for (const XmlTarget& t : state.targets) {
    // on_start refused negative entries, so the cast keeps the value. With two entries, entry 2
    // fails here before it is used as an index.
    if (static_cast<size_t>(t.entry) >= entries.size() || entries[t.entry].name != t.name) {
      out.error = "the target " + t.name + " has no entry of its name in the data file";
      return out;
    }
    DecodedPng png = decode_png(entries[t.entry].png);
    if (!png.ok()) {
      out.error = "the picture of " + t.name + ": " + png.error;
      return out;
    }
    ReferenceImage ref;
    ref.name = t.name;
    ref.width = t.width;
    ref.picture = make_texture(std::move(png.image), t.name);
    targets.push_back(std::move(ref));
  }
  out.targets = std::move(targets);
  return out;
}

OpenedDataset open_dataset(const std::string& xml_path, const FileSystem& files) {
  OpenedDataset out;
  ReadResult xml_bytes = files.read_all(xml_path);
  if (!xml_bytes.ok()) {
    out.error = xml_bytes.error;
    return out;
  }
  const std::string xml(xml_bytes.bytes.begin(), xml_bytes.bytes.end());
  XmlState state;
  if (!parse_xml(xml, state)) {
    out.error = xml_path + ": " + state.error;
    return out;
  }
  // For "sets/a.xml" with the data name "a.dat" this is "sets/a.dat".
  const std::string dat_path =
      (std::filesystem::path(xml_path).parent_path() / state.data_file).string();
  ReadResult dat = files.read_all(dat_path);
  if (!dat.ok()) {
    out.error = dat.error;
    return out;
  }
  out = parse_dataset(xml, dat.bytes);
  if (!out.ok()) out.error = xml_path + ": " + out.error;
  return out;
}

// A dataset that fails adds its error and is skipped, while the others still load. Targets join
// the library by name.
std::vector<std::string> add_device_datasets(const std::string& folder,
                                             ReferenceImageLibrary& library,
                                             const FileSystem& files) {
  std::vector<std::string> errors;
  std::vector<std::string> descriptions;
  for (const std::string& path : files.list(folder))
    if (std::filesystem::path(path).extension() == ".xml") descriptions.push_back(path);
  for (const std::string& path : descriptions) {
    OpenedDataset dataset = open_dataset(path, files);
    if (!dataset.ok()) {
      errors.push_back(dataset.error);
      continue;
    }
    for (ReferenceImage& target : dataset.targets) {
      // The search also sees targets added earlier in this call, so when two datasets share a name
      // the later one's width and picture stay.
      auto same = std::find_if(library.images.begin(), library.images.end(),
                               [&](const ReferenceImage& r) { return r.name == target.name; });
      if (same != library.images.end()) {
        // The dataset holds the printed picture and size; what the app knows about the sheet
        // beyond them (its colouring area, where its detector features are kept) stays.
        same->width = target.width;
        same->picture = std::move(target.picture);
      } else
        library.add(std::move(target));
    }
  }
  return errors;
}

}  // namespace snowy::ar
