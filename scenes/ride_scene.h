#pragma once
// The ride scenes: the three stations ("欢欣站", "感恩站", "希望站") and the two exhibition maps
// (build indices 5 and 6). Each is a themed landscape with a looping track that dips through a
// lake, and holds:
//
//   "UIPanel"        the ride screen's package (exhibition) and ExhibitionUI
//   "Main Camera"    tagged "MainCamera": the overview until the first departure
//   "场景"           tagged "场景": the ride animator (one lap along the track, ending in the
//                    event "UpdateImage") and 图片动态获取更新; it carries
//     "雪夜快线"      the train, whose body draws with the ride screen's `material`
//     "摄像头1".."摄像头4"  the ride cameras (ExhibitionUI.Cameras), each with a sphere collider;
//                    camera 1 active. In "欢欣站" camera 2 hangs under the mount "鏡頭二", which
//                    carries the two gesture controllers and CameraInitializationInformation.
//   "入水", "水下", "出水", "岸上"  trigger volumes where the track enters, runs under and leaves
//                    the lake (摄像头控制器, 水下画面控制器, 摄像头控制器, 摄像头控制器)
//   "火车鸣笛"       the horn (AudioSource)
//   "车站屏幕"       a screen by the track playing a short film (VideoPlayer,
//                    VideoCompletionEventDetection)
//   "Landscape"      ground, lake, track, trees and the station's own decorations

#include <string>

namespace snowy {
class World;
}

namespace ride_scene {
inline constexpr float kLapSeconds = 30;  // one lap of the ride animation
inline constexpr const char* kPackage = "exhibition";
}  // namespace ride_scene

enum class RideTheme { joy, thanks, hope, ice_city, starlight };

// Builds a ride scene of that theme into the world (its screen package from the streaming assets
// of the World's services).
void build_ride_scene(snowy::World& world, RideTheme theme);
