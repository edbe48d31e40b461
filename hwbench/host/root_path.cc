/*
 * Turns program paths into host paths and back by adding or cutting one root prefix. The root
 * comes from the environment at first use and sits in one shared string that the mapping functions
 * consult at each call. Replacing it first runs the registered hooks, which therefore still see
 * the old root.
 */
#include "root_path.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace host {
namespace {

std::string NormalisedRoot(std::string_view root) {
  std::string out(root);
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

// Never destroyed: the layer's threads may still map paths while the process exits.
std::string& RootStorage() {
  static auto* root = new std::string([] {
    const char* env = std::getenv("HWBENCH_ROOT");
    return NormalisedRoot(env ? env : "");
  }());
  return *root;
}

std::mutex hooks_lock;
std::vector<void (*)()>& RootChangeHooks() {
  static auto* hooks = new std::vector<void (*)()>();
  return *hooks;
}

// The slash test keeps siblings out: with root "/tmp/r", "/tmp/r/a" is under it but "/tmp/rx" is
// not.
bool IsUnderRoot(std::string_view path, const std::string& root) {
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
         path[root.size()] == '/';
}

}  // namespace

const std::string& Root() { return RootStorage(); }

void SetRoot(std::string_view root) {
  std::vector<void (*)()> hooks;
  {
    std::lock_guard<std::mutex> guard(hooks_lock);
    // The hooks run from a copy, after the lock is released, so a hook may itself call
    // AtRootChange without deadlocking.
    hooks = RootChangeHooks();
  }
  for (void (*before_change)() : hooks) before_change();
  RootStorage() = NormalisedRoot(root);
}

void AtRootChange(void (*before_change)()) {
  std::lock_guard<std::mutex> guard(hooks_lock);
  RootChangeHooks().push_back(before_change);
}

std::string MapPath(std::string_view path) {
  const std::string& root = Root();
  if (root.empty() || path.empty() || path[0] != '/' || IsUnderRoot(path, root)) {
    return std::string(path);
  }
  return root + std::string(path);
}

std::string UnmapPath(std::string_view host_path) {
  const std::string& root = Root();
  if (root.empty() || !IsUnderRoot(host_path, root)) return std::string(host_path);
  return std::string(host_path.substr(root.size()));
}

std::string SimPath(std::string_view name) {
  return Root() + "/.sim/" + std::string(name);
}

}  // namespace host
