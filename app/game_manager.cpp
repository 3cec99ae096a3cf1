/*
 * Keeps one entry record reachable through a static reference, creates it on demand on an object
 * that survives scene loads, and reads its fields by name as text.
 */
#include "app/game_manager.h"

#include "platform/core/world.h"

snowy::Ref<游戏管理器> 游戏管理器::游戏数据管理器;

游戏管理器& ensure_entry_record(snowy::World& world) {
  // A record belonging to another world does not count; a new one then replaces it in the
  // reference.
  if (游戏管理器* live = 游戏管理器::游戏数据管理器.get(); live && &live->world() == &world)
    return *live;
  snowy::GameObject& holder = world.create("游戏管理器");
  holder.keep_across_loads();
  游戏管理器& record = holder.add<游戏管理器>();
  // Registered now as well as in awake(): a scene being built wakes its objects only at the end.
  游戏管理器::游戏数据管理器 = &record;
  return record;
}

std::optional<std::string> entry_record_field(const std::string& field) {
  游戏管理器* r = 游戏管理器::游戏数据管理器.get();
  // Callers get nullopt both without a record and for an unknown field name.
  if (!r) return std::nullopt;
  if (field == "GameTimageID") return r->GameTimageID;
  if (field == "作品名称") return r->作品名称;
  if (field == "设计概念") return r->设计概念;
  if (field == "参赛者姓名") return r->参赛者姓名;
  if (field == "就读学校") return r->就读学校;
  if (field == "年龄") return r->年龄;
  if (field == "ImagePath") return r->ImagePath;
  if (field == "是否重复上传") return std::string(r->是否重复上传 ? "true" : "false");
  return std::nullopt;
}
