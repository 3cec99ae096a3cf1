#pragma once
// The first screens a user meets, and what they lead to (docs/scenes.md, "Launch flow"):
//   the intro loader (scene_ids::kIntroLoader): a landscape show of the train, which the orbit
//     camera circles, 14.5 seconds, then the home screen; it extracts the AR datasets meanwhile;
//   the AR entry screen (scene_ids::kArEntry): the usage notes, saving the printable sheet into
//     the gallery, then the home screen; it extracts the AR datasets too;
//   the information panel (scene_ids::kInfoPanel): the shop and the products, with the train to
//     turn and pinch, opened from the AR entry screen.

namespace snowy {
class World;
}

void build_intro_loader(snowy::World& world);
void build_ar_entry(snowy::World& world);
void build_info_panel(snowy::World& world);
