/*
 * Translates between the program's absolute paths and host paths by adding or removing a root
 * prefix. The root comes from HWBENCH_ROOT at first use unless SetRoot replaces it; an empty root
 * turns the mapping off.
 */
#include "root_path.h"

#include <cstdlib>

namespace host {
namespace {

// A root of "/" becomes empty, which means no mapping.
std::string NormalisedRoot(std::string_view root) {
  std::string out(root);
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

std::string& RootStorage() {
  static std::string root = [] {
    const char* env = std::getenv("HWBENCH_ROOT");
    return NormalisedRoot(env ? env : "");
  }();
  return root;
}

bool IsUnderRoot(std::string_view path, const std::string& root) {
  // The slash test keeps neighbours out: with root "/tmp/r", "/tmp/r2/x" is not under it.
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
         path[root.size()] == '/';
}

}  // namespace

const std::string& Root() { return RootStorage(); }

void SetRoot(std::string_view root) { RootStorage() = NormalisedRoot(root); }

std::string MapPath(std::string_view path) {
  const std::string& root = Root();
  // A path already under the root is returned unchanged, so mapping twice adds the prefix once.
  if (root.empty() || path.empty() || path[0] != '/' || IsUnderRoot(path, root)) {
    return std::string(path);
  }
  return root + std::string(path);
}

std::string UnmapPath(std::string_view host_path) {
  const std::string& root = Root();
  if (root.empty() || !IsUnderRoot(host_path, root)) return std::string(host_path);
  // The slash after the root is kept: "/tmp/r/etc" becomes "/etc".
  return std::string(host_path.substr(root.size()));
}

std::string SimPath(std::string_view name) {
  return Root() + "/.sim/" + std::string(name);
}

}  // namespace host
