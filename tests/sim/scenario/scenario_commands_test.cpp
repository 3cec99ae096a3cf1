#include "sim/scenario/scenario_commands.h"

#include <gtest/gtest.h>

#include "platform/services/files.h"

namespace snowy::sim {
namespace {

// Each command is written once; its documentation row has to exist for it as well.
TEST(ScenarioCommands, EveryCommandRunsAndIsDocumented) {
  TextResult docs = read_text(std::string(SNOWY_SOURCE_DIR) + "/docs/scenario.md");
  ASSERT_TRUE(docs.ok()) << docs.error;
  for (const auto& [name, command] : scenario_commands().all()) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(command.run);
    EXPECT_FALSE(command.help.empty());
    EXPECT_EQ(command.usage.rfind(name, 0), 0u) << command.usage;
    EXPECT_NE(docs.text.find("`" + name), std::string::npos) << "docs/scenario.md lacks it";
  }
}

}  // namespace
}  // namespace snowy::sim
