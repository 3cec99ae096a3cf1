// docs/scenes.md against the registered component classes: every class of the app has its row in
// "Where each class lives" (family folder, file that declares it), and every registered class
// its row in "Fields of the components" listing exactly the fields it declares.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/component_registry.h"
#include "platform/core/fields.h"
#include "platform/core/world.h"
#include "scenes/components.h"
#include "tests/support/world_test.h"

namespace {

using snowy::ComponentClass;
using snowy::ComponentRegistry;

// A file that cannot be opened gives an empty string and no error, so the tests take empty text to
// mean a missing file.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// The cells of the table rows under the heading, header and separator rows left out.
std::vector<std::vector<std::string>> table_under(const std::string& doc,
                                                  const std::string& heading) {
  std::vector<std::vector<std::string>> rows;
  // The newlines on both sides make the heading match a whole line, so a longer heading that
  // starts alike is passed over. The + 2 below skips those two newlines.
  std::size_t at = doc.find("\n" + heading + "\n");
  if (at == std::string::npos) return rows;
  std::istringstream lines(doc.substr(at + heading.size() + 2));
  std::string line;
  bool in_table = false;
  int row = 0;
  while (std::getline(lines, line)) {
    // A deeper heading such as "### x" does not match, since its third character is not a space.
    if (line.rfind("## ", 0) == 0) break;
    // Text ahead of the table is skipped, while the first other line after it ends the search, so
    // a second table in the section is not read.
    if (line.rfind("|", 0) != 0) {
      if (in_table) break;
      continue;
    }
    in_table = true;
    if (row++ < 2) continue;  // the header and the |---| line
    std::vector<std::string> cells;
    // Begins past the leading bar: "| a | b |" gives " a " and " b ". The spaces stay, and the
    // later test for " component" counts on the one in front.
    std::size_t start = 1;
    for (std::size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
      cells.push_back(line.substr(start, bar - start));
    rows.push_back(cells);
  }
  return rows;
}

// The `names` of a cell outside parentheses: "`a` (`x` or `y`), `b`" gives a and b.
std::vector<std::string> names_in(const std::string& cell) {
  std::vector<std::string> names;
  int depth = 0;
  for (std::size_t i = 0; i < cell.size(); ++i) {
    const char c = cell[i];
    if (c == '`') {
      // A quoted name is taken in one piece and i jumps to its closing quote, so parentheses
      // inside quotes do not change the depth. A quote left open ends the scan with the names
      // found so far.
      std::size_t end = cell.find('`', i + 1);
      if (end == std::string::npos) break;
      if (depth == 0) names.push_back(cell.substr(i + 1, end - i - 1));
      i = end;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && depth > 0) {
      // A closing parenthesis with no partner is ignored; a negative depth would hide the names
      // after it.
      --depth;
    }
  }
  return names;
}

// "SARF::SARF_ImageTargetManager" -> "SARF_ImageTargetManager".
std::string unqualified(const std::string& name) {
  std::size_t colons = name.rfind("::");
  return colons == std::string::npos ? name : name.substr(colons + 2);
}

// A set is sorted, so equal sets give equal strings, and a failed comparison prints both lists in
// full.
std::string joined(const std::set<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

class ComponentDocs : public snowy::testing::WorldTest {
 protected:
  const std::string doc = read_file(SNOWY_SOURCE_DIR "/docs/scenes.md");
};

TEST_F(ComponentDocs, EveryAppClassHasItsRowInTheIndexAndLivesInItsFile) {
  ASSERT_FALSE(doc.empty());
  // A registry of its own holds just the app's classes, so platform components are not asked for a
  // row here.
  ComponentRegistry app;
  register_app_components(app);

  struct IndexRow {
    std::string family, what, file;
  };
  std::map<std::string, IndexRow> index;
  for (const auto& cells : table_under(doc, "## Where each class lives")) {
    ASSERT_EQ(cells.size(), 4u);
    const std::vector<std::string> family = names_in(cells[0]), file = names_in(cells[3]);
    ASSERT_EQ(family.size(), 1u) << cells[0];
    ASSERT_EQ(file.size(), 1u) << cells[3];
    EXPECT_FALSE(read_file(SNOWY_SOURCE_DIR "/" + file[0]).empty()) << file[0] << " is missing";
    // One row may name several classes, which then share its family, description and file.
    for (const std::string& name : names_in(cells[1]))
      index[unqualified(name)] = IndexRow{family[0], cells[2], file[0]};
  }
  // A renamed heading would yield no rows; this stops the test with that as the cause.
  ASSERT_FALSE(index.empty());

  for (const ComponentClass& c : app.classes()) {
    const std::string name(c.name);
    SCOPED_TRACE(name);
    auto row = index.find(name);
    ASSERT_NE(row, index.end()) << name << " has no row in \"Where each class lives\"";
    EXPECT_EQ(row->second.what.find(" component"), 0u) << "the row says it is a component";
    EXPECT_EQ(row->second.file.rfind(row->second.family, 0), 0u) << "the file is in its family";
    const std::string header = read_file(SNOWY_SOURCE_DIR "/" + row->second.file);
    // Plain text search: the declaration has to be spelled with a space on both sides of the
    // colon, and those also keep a longer class name from matching.
    EXPECT_NE(header.find("class " + name + " : "), std::string::npos)
        << row->second.file << " declares no class " << name;
    EXPECT_NE(header.find("kClassName = \"" + name + "\""), std::string::npos)
        << row->second.file << " gives " << name << " no kClassName";
  }
  // The other direction: a row that calls itself a component must be registered, while rows
  // described otherwise may name unregistered classes.
  for (const auto& [name, row] : index) {
    if (row.what.find(" component") == 0) {
      EXPECT_NE(app.find(name), nullptr) << name << " is listed as a component but not registered";
    }
  }
}

TEST_F(ComponentDocs, EveryRegisteredClassListsExactlyTheFieldsItDeclares) {
  ComponentRegistry& classes = world().component_classes();
  register_platform_components(classes);
  register_app_components(classes);

  std::map<std::string, std::set<std::string>> documented;
  for (const auto& cells : table_under(doc, "## Fields of the components")) {
    ASSERT_EQ(cells.size(), 2u);
    std::vector<std::string> fields = names_in(cells[1]);
    std::set<std::string> set(fields.begin(), fields.end());
    // Left out here and again among the declared fields, so a row may mention it or not.
    set.erase("enabled");  // every component's
    for (const std::string& name : names_in(cells[0])) {
      EXPECT_EQ(documented.count(name), 0u) << name << " has two rows";
      documented[name] = set;
    }
  }
  ASSERT_FALSE(documented.empty());

  // Components made on an inactive object: none of them wakes.
  snowy::GameObject& shelf = world().create("shelf");
  // Has to come before the loop puts holders under the shelf, or the components added there would
  // be on active objects.
  shelf.set_active(false);
  for (const ComponentClass& c : classes.classes()) {
    const std::string name(c.name);
    SCOPED_TRACE(name);
    auto row = documented.find(name);
    // Records the failure and goes on, so one run reports the undocumented classes together.
    if (row == documented.end()) {
      ADD_FAILURE() << name << " has no row in \"Fields of the components\"";
      continue;
    }
    ASSERT_NE(c.add_to, nullptr) << name << " cannot be made without arguments";
    snowy::GameObject& holder = world().create(name, &shelf);
    std::set<std::string> declared;
    // The fields are read from a real instance, made through the class's own add_to, which is why
    // that pointer is checked first.
    const snowy::Fields fields = snowy::fields_of(c.add_to(holder));
    for (const snowy::Field& f : fields.all())
      if (f.name != "enabled") declared.insert(f.name);
    EXPECT_EQ(joined(row->second), joined(declared)) << "documented, then declared";
  }
  for (const auto& [name, fields] : documented)
    EXPECT_NE(classes.find(name), nullptr) << name << " has fields listed but is not registered";
}

}  // namespace
