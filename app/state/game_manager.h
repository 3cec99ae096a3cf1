#pragma once
// The entry record: the current entry (just submitted, or about to be shown by the exhibition),
// shared by every screen. One live instance per World, reached through
// 游戏管理器::游戏数据管理器(world).

#include <optional>
#include <string>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace snowy {
class World;
}

class 游戏管理器 : public snowy::Component {
 public:
  static constexpr std::string_view kClassName = "游戏管理器";
  // The World's one live record; nullptr before the first. Set when a record wakes; a later record
  // replaces an earlier one; nothing clears it (it reads nullptr once its record is gone).
  static 游戏管理器* 游戏数据管理器(const snowy::World& world);

  std::string GameTimageID;
  std::string 作品名称;
  std::string 设计概念;
  std::string 参赛者姓名;
  std::string 就读学校;
  std::string 年龄;
  std::string ImagePath;
  bool 是否重复上传 = false;

  // The data-model fields by name (platform/core/fields.h).
  void declare_fields(snowy::Fields& fields) override;
  // Called when the record's object wakes: before any start-up of the scene runs.
  void awake() override { make_live(); }
  // Makes this the World's live record.
  void make_live();
};

// Makes sure a record exists, on an object kept across scene loads. Every scene builder calls
// this first, so the record is there before any screen starts, however the app was entered.
游戏管理器& ensure_entry_record(snowy::World& world);

// A field of the World's live record by its name ("GameTimageID", "作品名称", ..., "是否重复上传"
// as true/false), read through its fields; nothing for an unknown field or when no record exists.
std::optional<std::string> entry_record_field(const snowy::World& world, const std::string& field);
