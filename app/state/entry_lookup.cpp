/*
 * Writes six labelled entry fields to the log, one error line each, empty fields included.
 */
#include "app/state/entry_lookup.h"

#include "platform/services/log.h"

void log_entry_layout(snowy::Log& log, const snowy::protocol::EntryLayout& e) {
  log.error("作品名称：" + e.作品名称);
  log.error("设计概念：" + e.设计概念);
  log.error("参赛者姓名：" + e.参赛者姓名);
  log.error("就读学校：" + e.就读学校);
  log.error("图片地址：" + e.图片地址);
  log.error("编号：" + e.编号);
}
