#pragma once
// The app's scene map: which scene each build index and name stands for, and what it holds.

#include <string>

namespace snowy {
class World;
}

// Build indices and names of the app's scenes.
namespace scene_ids {
inline constexpr int kLaunch = 0;
inline constexpr int kHome = 1;
inline constexpr int kArExperience = 2;
inline constexpr int kScanAndSubmit = 3;
inline constexpr int kEntrySelection = 4;
inline constexpr int kExhibitionMap1 = 5;  // the map names "模擬地圖名稱1" and "模擬地圖名稱3"
inline constexpr int kExhibitionMap2 = 6;  // the map name "模擬地圖名稱2"
inline constexpr int kStationJoy = 7;
inline constexpr int kStationThanks = 8;
inline constexpr int kStationHope = 9;
}  // namespace scene_ids

// Registers every scene of the app with the world. assets_dir is the packaged assets folder
// (screen packages under assets_dir/ui). Every scene first makes sure the entry record exists.
void register_app_scenes(snowy::World& world, const std::string& assets_dir);
