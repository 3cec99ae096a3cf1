#pragma once
// The app's scene map: the build index and the name of every scene. Loaders use these constants,
// never literal numbers; docs/scenes.md lists what each scene holds.
//
// Build index 0 is the scene the platform opens at launch. The home screen (1) is the hub that
// every back-to-home action loads; the station scenes are loaded by name, the others by index.

#include <string_view>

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
inline constexpr int kIntroLoader = 10;
inline constexpr int kArEntry = 11;
inline constexpr int kInfoPanel = 12;  // the shop and the products, from the AR entry screen
}  // namespace scene_ids

namespace scene_names {
inline constexpr std::string_view kLaunch = "Launch";
inline constexpr std::string_view kHome = "Home";
inline constexpr std::string_view kArExperience = "ARExperience";
inline constexpr std::string_view kScanAndSubmit = "ScanAndSubmit";
inline constexpr std::string_view kEntrySelection = "EntrySelection";
inline constexpr std::string_view kExhibitionMap1 = "展覽地圖1";
inline constexpr std::string_view kExhibitionMap2 = "展覽地圖2";
// The station scenes, loaded by these names. The button that leads to "欢欣站" is named "喜欢站".
inline constexpr std::string_view kStationJoy = "欢欣站";
inline constexpr std::string_view kStationThanks = "感恩站";
inline constexpr std::string_view kStationHope = "希望站";
inline constexpr std::string_view kIntroLoader = "IntroLoader";
inline constexpr std::string_view kArEntry = "AREntry";
inline constexpr std::string_view kInfoPanel = "InfoPanel";
}  // namespace scene_names

// One scene of the map.
struct SceneMapEntry {
  int build_index;
  std::string_view name;
};

// Every scene, by build index.
inline constexpr SceneMapEntry kSceneMap[] = {
    {scene_ids::kLaunch, scene_names::kLaunch},
    {scene_ids::kHome, scene_names::kHome},
    {scene_ids::kArExperience, scene_names::kArExperience},
    {scene_ids::kScanAndSubmit, scene_names::kScanAndSubmit},
    {scene_ids::kEntrySelection, scene_names::kEntrySelection},
    {scene_ids::kExhibitionMap1, scene_names::kExhibitionMap1},
    {scene_ids::kExhibitionMap2, scene_names::kExhibitionMap2},
    {scene_ids::kStationJoy, scene_names::kStationJoy},
    {scene_ids::kStationThanks, scene_names::kStationThanks},
    {scene_ids::kStationHope, scene_names::kStationHope},
    {scene_ids::kIntroLoader, scene_names::kIntroLoader},
    {scene_ids::kArEntry, scene_names::kArEntry},
    {scene_ids::kInfoPanel, scene_names::kInfoPanel},
};
