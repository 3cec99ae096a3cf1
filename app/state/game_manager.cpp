#include "app/state/game_manager.h"

#include "platform/core/fields.h"
#include "platform/core/world.h"

namespace {

// The World's reference to its live record (a system of the World, so it goes with it).
struct LiveEntryRecord {
  snowy::Ref<游戏管理器> record;
};

}  // namespace

游戏管理器* 游戏管理器::游戏数据管理器(const snowy::World& world) {
  const LiveEntryRecord* live = world.system<LiveEntryRecord>();
  return live ? live->record.get() : nullptr;
}

void 游戏管理器::make_live() { world().add_system<LiveEntryRecord>().record = this; }

游戏管理器& ensure_entry_record(snowy::World& world) {
  if (游戏管理器* live = 游戏管理器::游戏数据管理器(world)) return *live;
  snowy::GameObject& holder = world.create("游戏管理器");
  holder.keep_across_loads();
  游戏管理器& record = holder.add<游戏管理器>();
  // Made live now as well as in awake(): a scene being built wakes its objects only at the end.
  record.make_live();
  return record;
}

std::optional<std::string> entry_record_field(const snowy::World& world, const std::string& field) {
  游戏管理器* r = 游戏管理器::游戏数据管理器(world);
  if (!r) return std::nullopt;
  return snowy::fields_of(*r).get(field);
}

void 游戏管理器::declare_fields(snowy::Fields& fields) {
  fields.add("游戏数据管理器", [this] {
    游戏管理器* live = 游戏数据管理器(world());
    return snowy::format_field_value(live ? &live->object() : nullptr);
  });
  fields.add("GameTimageID", GameTimageID);
  fields.add("作品名称", 作品名称);
  fields.add("设计概念", 设计概念);
  fields.add("参赛者姓名", 参赛者姓名);
  fields.add("就读学校", 就读学校);
  fields.add("年龄", 年龄);
  fields.add("ImagePath", ImagePath);
  fields.add("是否重复上传", 是否重复上传);
}
