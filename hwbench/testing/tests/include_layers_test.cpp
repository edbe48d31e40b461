// The program's folders form layers: a folder includes only the folders below it
// (the table here), and no chain of includes between program files leads back
// to where it started. Test folders may include any part and the fixtures.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What each part of the program may include besides itself.
const std::map<std::string, std::set<std::string>> kAllowed = {
    {"common", {}},
    {"display", {"common"}},
    {"modem", {"common"}},
    {"config", {"common"}},
    {"results", {"common", "config"}},
    {"ui", {"common", "config", "display"}},
    {"items", {"common", "config", "display", "modem", "results", "ui"}},
    {"program", {"common", "config", "display", "items", "modem", "results", "ui"}},
};

// Program files by their path under the source folder ("ui/ui.cpp"), each with
// the program files it includes.
using IncludeGraph = std::map<std::string, std::vector<std::string>>;

bool IsPart(const std::string& folder) {
  return kAllowed.count(folder) != 0 || folder == "testing";
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.find('/')); }

IncludeGraph ReadIncludes(const fs::path& root) {
  IncludeGraph graph;
  const std::regex include_line(R"re(^\s*#\s*include\s+"([^"]+)")re");
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h" && ext != ".cc") continue;
    std::string path = fs::relative(entry.path(), root).generic_string();
    if (!IsPart(FolderOf(path))) continue;
    std::vector<std::string>& included = graph[path];
    std::ifstream in(entry.path());
    std::string line;
    std::smatch match;
    while (std::getline(in, line)) {
      if (!std::regex_search(line, match, include_line)) continue;
      std::string name = match[1];
      if (IsPart(FolderOf(name))) included.push_back(name);
    }
  }
  return graph;
}

// A test file ("ui/tests/ui_test.cpp") or a fixture may use every part.
bool IsTestFile(const std::string& path) {
  return FolderOf(path) == "testing" || path.find("/tests/") != std::string::npos;
}

TEST(IncludeLayersTest, EachPartIncludesOnlyThePartsBelowIt) {
  IncludeGraph graph = ReadIncludes(HWBENCH_SOURCE_DIR);
  ASSERT_GT(graph.count("program/main.cpp"), 0u) << "source folder not read";
  for (const auto& [file, included] : graph) {
    if (IsTestFile(file)) continue;
    std::string folder = FolderOf(file);
    for (const std::string& name : included) {
      std::string target = FolderOf(name);
      EXPECT_TRUE(target == folder || kAllowed.at(folder).count(target) != 0)
          << file << " includes " << name;
      EXPECT_NE(target, "testing") << file << " includes a test fixture";
    }
  }
}

TEST(IncludeLayersTest, NoIncludeCycle) {
  IncludeGraph graph = ReadIncludes(HWBENCH_SOURCE_DIR);
  enum Mark { kUnseen, kOnPath, kDone };
  std::map<std::string, Mark> marks;
  std::vector<std::string> path;
  std::function<void(const std::string&)> visit = [&](const std::string& file) {
    marks[file] = kOnPath;
    path.push_back(file);
    for (const std::string& name : graph[file]) {
      if (marks[name] == kOnPath) {
        std::string cycle;
        for (const std::string& step : path) cycle += step + " -> ";
        ADD_FAILURE() << "include cycle: " << cycle << name;
      } else if (marks[name] == kUnseen) {
        visit(name);
      }
    }
    path.pop_back();
    marks[file] = kDone;
  };
  for (const auto& entry : graph) {
    if (marks[entry.first] == kUnseen) visit(entry.first);
  }
}

}  // namespace
