/*
 * Exposes DebugData as an operation that logs its first argument, or an empty text without
 * arguments.
 */
#include "app/state/debug_output.h"

#include "platform/services/services.h"

调试输出::调试输出() {
  expose("DebugData", [this](const snowy::OperationArgs& args) {
    DebugData(args.empty() ? std::string() : args[0]);
  });
}

void 调试输出::DebugData(const std::string& text) {
  if (snowy::Services* s = snowy::find_services(world()); s && s->log) s->log->error(text);
}
