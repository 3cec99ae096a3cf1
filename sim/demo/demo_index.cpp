/*
 * Records the demo's story while passing it on, then turns the recorded lines into an HTML page.
 * Text written to story() goes through Tee, which appends it to kept_ and forwards it to the given
 * stream. index_html() reads kept_ line by line and asks pictures_of() which files a line names;
 * those become figures and the remaining lines become headings or paragraphs. Pictures count only
 * if they exist in the folder by then, so write() belongs after the screenshots.
 */
#include "sim/demo/demo_index.h"

#include <filesystem>
#include <set>

#include "platform/services/files.h"
#include "platform/services/markup_escape.h"

namespace snowy::sim {
namespace {

// Strips blanks only, not tabs; a line of nothing but blanks becomes "".
std::string trimmed(const std::string& text) {
  const size_t a = text.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return text.substr(a, text.find_last_not_of(' ') - a + 1);
}

// The pictures a line names that lie in `folder`, and the line without them.
std::vector<std::string> pictures_of(std::string& line, const std::string& folder) {
  std::vector<std::string> pictures;
  size_t at = 0;
  while ((at = line.find(".png", at)) != std::string::npos) {
    const size_t end = at + 4;
    // The name starts after the nearest blank or opening bracket to its left, or at the start of
    // the line when there is neither.
    size_t start = line.find_last_of(" (", at);
    start = start == std::string::npos ? 0 : start + 1;
    const std::string name = std::filesystem::path(line.substr(start, end - start)).filename();
    if (name.empty() || !std::filesystem::exists(folder + "/" + name)) {
      // Not a file of this folder, so the words stay in the line and the search goes on behind
      // them.
      at = end;
      continue;
    }
    pictures.push_back(name);
    // Out of the caption: the name with its brackets, or the path with the blank before it.
    size_t cut_from = start, cut_to = end;
    // Brackets go only as a pair: "  riding (a.png)" becomes "  riding", with the blank before the
    // bracket cut as well.
    if (cut_from > 0 && line[cut_from - 1] == '(' && cut_to < line.size() && line[cut_to] == ')')
      --cut_from, ++cut_to;
    if (cut_from > 0 && line[cut_from - 1] == ' ') --cut_from;
    line.erase(cut_from, cut_to - cut_from);
    // The rest of the line has moved left, so the search resumes at the cut, not at the old end.
    at = cut_from;
  }
  return pictures;
}

}  // namespace

int DemoIndex::Tee::overflow(int c) {
  if (c == traits_type::eof()) return traits_type::not_eof(c);
  kept_ += static_cast<char>(c);
  out_.put(static_cast<char>(c));
  return c;
}

std::streamsize DemoIndex::Tee::xsputn(const char* s, std::streamsize n) {
  kept_.append(s, static_cast<size_t>(n));
  out_.write(s, n);
  return n;
}

int DemoIndex::Tee::sync() {
  out_.flush();
  return 0;
}

// buffer_ refers to kept_ and tee_ points to buffer_, so the members must stay declared in that
// order, and a copy would refer to the original's text.
DemoIndex::DemoIndex(std::ostream& out) : buffer_(out, kept_), tee_(&buffer_) {}

std::string DemoIndex::index_html(const std::string& folder) const {
  std::string html =
      "<!doctype html>\n<html lang=\"zh\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Snowy Express: the demo</title>\n<style>\n"
      "body { font-family: sans-serif; max-width: 60em; margin: 2em auto; color: #223; }\n"
      "h2 { font-size: 1.1em; margin-top: 2em; }\n"
      "figure { display: inline-block; vertical-align: top; width: 18em; margin: 0.5em; }\n"
      "figure img { width: 100%; border: 1px solid #ccd; }\n"
      "figcaption { font-size: 0.9em; }\n</style>\n</head>\n<body>\n"
      "<h1>Snowy Express: the demo, step by step</h1>\n";
  std::istringstream lines(kept_);
  std::set<std::string> shown;  // each picture once, where the story first names it
  for (std::string line; std::getline(lines, line);) {
    if (trimmed(line).empty()) continue;
    const bool step = line[0] != ' ';
    // Kept whole because pictures_of() cuts names out of `line`; a line whose pictures were all
    // shown earlier is printed from this copy.
    const std::string told = line;
    std::vector<std::string> pictures = pictures_of(line, folder);
    std::erase_if(pictures, [&](const std::string& p) { return !shown.insert(p).second; });
    if (pictures.empty()) {
      const std::string text = escape_markup(trimmed(told));
      html += step ? "<h2>" + text + "</h2>\n" : "<p>" + text + "</p>\n";
      continue;
    }
    std::string caption = trimmed(line);
    // Drops the punctuation a cut name leaves in front: "  a.png: the view" has become ": the
    // view" and ends as "the view". If nothing else is left, the caption is empty.
    caption.erase(0, std::min(caption.size(), caption.find_first_not_of(":;, ")));
    const std::string text = escape_markup(caption);
    for (const std::string& picture : pictures)
      html += "<figure><a href=\"" + escape_markup(picture) + "\"><img src=\"" +
              escape_markup(picture) + "\" alt=\"" + escape_markup(picture) +
              "\"></a><figcaption>" + text + "</figcaption></figure>\n";
  }
  return html + "</body>\n</html>\n";
}

std::string DemoIndex::write(const std::string& folder) const {
  const std::string html = index_html(folder);
  return write_all(folder + "/index.html", std::vector<uint8_t>(html.begin(), html.end()));
}

}  // namespace snowy::sim
