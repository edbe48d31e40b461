/*
 * Keeps one process-wide map from descriptor to shared node behind a mutex, with an atomic copy of
 * the map's size beside it. Registering and releasing update both under the lock, while lookups
 * read the count first and lock only when it is not zero.
 */
#include "node_table.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace host {
namespace {

struct Table {
  std::mutex mutex;
  std::unordered_map<int, std::shared_ptr<OpenNode>> nodes;
  // Lets the common case (no simulated node open at all) skip the lock.
  std::atomic<size_t> count{0};
};

Table& Nodes() {
  static Table* table = new Table;  // never destroyed: wrappers run during exit too
  return *table;
}

}  // namespace

void RegisterNode(int fd, std::shared_ptr<OpenNode> node) {
  Table& table = Nodes();
  std::lock_guard<std::mutex> lock(table.mutex);
  // A second registration of the same descriptor replaces the earlier node.
  table.nodes[fd] = std::move(node);
  table.count = table.nodes.size();
}

std::shared_ptr<OpenNode> FindNode(int fd) {
  Table& table = Nodes();
  if (table.count.load() == 0) return nullptr;
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.nodes.find(fd);
  // The caller gets its own reference, so the node survives a release by another thread in the
  // meantime.
  return it == table.nodes.end() ? nullptr : it->second;
}

std::shared_ptr<OpenNode> ReleaseNode(int fd) {
  Table& table = Nodes();
  if (table.count.load() == 0) return nullptr;
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.nodes.find(fd);
  if (it == table.nodes.end()) return nullptr;
  std::shared_ptr<OpenNode> node = std::move(it->second);
  table.nodes.erase(it);
  table.count = table.nodes.size();
  return node;
}

}  // namespace host
