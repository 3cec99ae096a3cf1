// The device's gallery (its permission, and what was saved into it) and the immediate-mode GUI
// (what the last GUI pass drew).

#include "platform/core/world.h"
#include "platform/services/files.h"
#include "platform/ui/gui_pass.h"
#include "sim/device/device.h"
#include "sim/scenario/scenario_args.h"
#include "sim/scenario/scenario_run.h"

namespace snowy::sim {
namespace {

using Args = ScenarioArgs;

// The last GUI pass, as a message: "label "a", box "b"", or "nothing".
std::string describe_gui(const std::vector<GuiItem>& items) {
  if (items.empty()) return "nothing";
  std::string list;
  for (const GuiItem& item : items) {
    if (!list.empty()) list += ", ";
    list += item.kind == GuiKind::label ? "label " : "box ";
    list += quote(item.text);
  }
  return list;
}

// The empty list is static because the function returns a reference, which must outlive the call.
// Callers can therefore read a world that has no GuiPass in the same way as a pass that drew no
// items.
const std::vector<GuiItem>& last_gui_pass(ScenarioRun& run) {
  static const std::vector<GuiItem> none;
  const GuiPass* pass = GuiPass::find(run.world());
  return pass ? pass->last_pass() : none;
}

// Looks for one item with the same kind and exactly equal text, and ignores the other items. For
// example, `expect gui label Score` does not accept a label "Score: 3", nor a box "Score".
Outcome run_expect_gui(ScenarioRun& run, const ScenarioCommand& c) {
  // Whatever is not "label" counts as a box here, which holds only because the command's check
  // admits just those two words.
  const GuiKind kind = c.args[0].is("label") ? GuiKind::label : GuiKind::box;
  const std::string text = run.arg(c, 1);
  const std::vector<GuiItem>& items = last_gui_pass(run);
  for (const GuiItem& item : items)
    if (item.kind == kind && item.text == text) return pass();
  return fail("the last GUI pass drew " + describe_gui(items));
}

Outcome run_expect_gallery(ScenarioRun& run, const ScenarioCommand& c) {
  FolderGallery& gallery = run.device().gallery();
  const std::string album = run.arg(c, 0), file = run.arg(c, 1);
  // Collects the entries passed over on the way, and serves only the failure message.
  std::string saved;
  for (const FolderGallery::Saved& s : gallery.saved()) {
    if (s.album == album && s.file_name == file) {
      // A matching entry in the gallery's record is not enough: the file must also still exist in
      // the album's folder. The first match decides, so a later entry with the same album and name
      // is not looked at.
      const std::string path = gallery.album_folder(album) + "/" + file;
      return check(exists(path), path + " was saved, but is gone");
    }
    if (!saved.empty()) saved += ", ";
    saved += s.album + "/" + s.file_name;
  }
  return fail(saved.empty() ? "nothing was saved into the gallery" : "the gallery holds " + saved);
}

}  // namespace

void add_gallery_gui_commands(ScenarioCommandTable& t) {
  t.add({"gallery", 1, 1, "gallery allow|deny",
         "whether the device grants the app's request to save into its gallery (allowed by "
         "default)",
         [](const Args& a) {
           return want_one_of(a[0], "the gallery permission", {"allow", "deny"});
         },
         [](ScenarioRun& run, const ScenarioCommand& c) {
           // The check admits only "allow" and "deny", so a word that is not "allow" means deny.
           run.device().gallery().set_permission(c.args[0].is("allow"));
           return done();
         }});
  t.add({"expect gallery", 2, 2, "expect gallery ALBUM FILE",
         "a picture FILE was saved into the gallery album ALBUM",
         [](const Args& a) {
           return first_error({want_name(a[0], "ALBUM"), want_name(a[1], "FILE")});
         },
         run_expect_gallery});
  t.add({"expect gui", 2, 2, "expect gui label|box TEXT",
         "the last GUI pass drew a label or box showing exactly TEXT",
         [](const Args& a) {
           return want_one_of(a[0], "the GUI element", {"label", "box"});
         },
         run_expect_gui, Needs::app});
  t.add({"expect nogui",
         0,
         0,
         "expect nogui",
         "the last GUI pass drew nothing",
         {},
         [](ScenarioRun& run, const ScenarioCommand&) {
           // This also passes when the world has no GuiPass at all, since last_gui_pass then gives
           // its empty list.
           const std::vector<GuiItem>& items = last_gui_pass(run);
           return check(items.empty(), "the last GUI pass drew " + describe_gui(items));
         },
         Needs::app});
}

}  // namespace snowy::sim
