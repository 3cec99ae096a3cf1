#pragma once
// A World with a scripted image provider, an AR scene holding the framework's tracked-image
// manager with SARF_ImageTargetManager beside it, and target behaviours made on demand.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ar_rig/sarf_image_target_behaviour.h"
#include "app/ar_rig/sarf_image_target_manager.h"
#include "platform/ar/ar_session.h"
#include "platform/ar/scripted_image_provider.h"
#include "platform/ar/tracked_image_manager.h"
#include "platform/core/world.h"
#include "platform/render/renderer.h"
#include "tests/support/world_test.h"

namespace sarf_test {

class SarfWorld : public snowy::testing::WorldTest {
 protected:
  SarfWorld() { snowy::ar::install_ar_session(world(), provider_, nullptr); }

  // Loads a scene with the managers, the reference images named, and whatever `build` adds.
  void load(const std::vector<std::string>& references,
            std::function<void(snowy::World&)> build = {}) {
    world().register_scene(2, "AR", [this, references, build](snowy::World& w) {
      snowy::GameObject& origin = w.create("AR Session Origin");
      auto& tracking = origin.add<snowy::ar::TrackedImageManager>();
      for (const std::string& name : references)
        tracking.reference_library.add({name, 0.21f, texture(name)});
      origin.add<SARF::SARF_ImageTargetManager>();
      if (build) build(w);
    });
    world().load_scene_now(2);
  }

  static std::shared_ptr<snowy::Texture> texture(const std::string& name) {
    return snowy::make_texture(snowy::Image(4, 4), name);
  }

  // A target behaviour object with its "Image" and "target" children, holding a texture of
  // that name ("" for none).
  static SARF::SARF_ImageTargetBehaviour& add_target(snowy::World& w, const std::string& object,
                                                     const std::string& texture_name) {
    snowy::GameObject& o = w.create(object);
    snowy::GameObject& image = w.create("Image", &o);
    image.add<snowy::MeshRenderer>();
    snowy::GameObject& content = w.create("target", &o);
    w.create("train", &content);
    auto& b = o.add<SARF::SARF_ImageTargetBehaviour>();
    if (!texture_name.empty()) b.imageTarget = texture(texture_name);
    return b;
  }

  // Reports the sheet in that state and runs a frame.
  void track(const std::string& name, snowy::ar::TrackingState state) {
    provider_->set_state(name, state);
    frame();
  }

  snowy::ar::ScriptedImageProvider& provider() { return *provider_; }
  snowy::ar::TrackedImageManager& tracking() {
    return *world().find_first<snowy::ar::TrackedImageManager>();
  }

 private:
  std::shared_ptr<snowy::ar::ScriptedImageProvider> provider_ =
      std::make_shared<snowy::ar::ScriptedImageProvider>();
};

}  // namespace sarf_test
