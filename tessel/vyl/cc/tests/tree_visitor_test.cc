/*
 * Checks the order, early stop and depth limit of TreeVisitor's walk against a synthetic tree and
 * a delegate that logs its calls. The tree creates children on demand and names each by its path,
 * so the log shows both position and order. A test sets the shape through width and height, runs
 * Visit once, then compares the returned Status and the log.
 */
#include "tessel/vyl/cc/tree_visitor.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vantra {
namespace tessel {
namespace vyl {
namespace {

using quor::Status;
using ::testing::ElementsAre;

// A node named by its path ("0", "0.1", ...) with `width` children per node down
// to `height` levels; a height below 0 never ends.
class GeneratedTree : public Tree {
 public:
  GeneratedTree(std::string name, int width, int height)
      : name_(std::move(name)), width_(width), height_(height) {}

  const std::string& GetTagName() const override { return name_; }
  const std::string& GetIdentifier() const override { return name_; }
  std::vector<std::string> GetClassNames() const override { return {}; }
  std::map<std::string, std::string> GetAttributes() const override { return {}; }
  // Only a height of exactly 0 makes a leaf; a negative height moves further from 0 with each
  // level, so every node has children.
  int32_t GetChildCount() const override { return height_ == 0 ? 0 : width_; }
  // Children are built when asked for, so an endless tree costs memory only for the path being
  // walked.
  std::unique_ptr<Tree> GetChild(int32_t index) const override {
    return std::make_unique<GeneratedTree>(name_ + "." + std::to_string(index), width_,
                                           height_ - 1);
  }
  Status ApplyUpdateRule(const quor::Transform&) override { return Status(); }

 private:
  std::string name_;
  int width_;
  int height_;
};

class RecordingDelegate : public TreeVisitorDelegate {
 public:
  std::vector<std::string> visits;
  // Identifier of the node whose PostVisit fails; that visit is still logged before the error
  // returns.
  std::string fail_after;

  Status PreVisit(std::unique_ptr<Tree>& node) override {
    visits.push_back("pre " + node->GetIdentifier());
    return Status();
  }
  Status PostVisit(std::unique_ptr<Tree>& node) override {
    visits.push_back("post " + node->GetIdentifier());
    if (node->GetIdentifier() == fail_after) return Status(6002, "stop");
    return Status();
  }
};

TEST(TreeVisitorTest, VisitsParentBeforeChildrenAndPostAfterThem) {
  std::unique_ptr<Tree> root = std::make_unique<GeneratedTree>("0", 2, 2);
  RecordingDelegate delegate;
  // The failure at 0.1.0 also ends the loops above it, so 0.1.1 is never entered and neither 0.1
  // nor 0 gets a post entry.
  delegate.fail_after = "0.1.0";
  TreeVisitor visitor;
  Status status = visitor.Visit(root, &delegate);
  EXPECT_EQ(status.code(), 6002);
  EXPECT_THAT(delegate.visits,
              ElementsAre("pre 0", "pre 0.0", "pre 0.0.0", "post 0.0.0", "pre 0.0.1", "post 0.0.1",
                          "post 0.0", "pre 0.1", "pre 0.1.0", "post 0.1.0"));
}

TEST(TreeVisitorTest, TreeDeeperThanTheLimitIsRefused) {
  std::unique_ptr<Tree> root = std::make_unique<GeneratedTree>("0", 1, -1);
  RecordingDelegate delegate;
  TreeVisitor visitor;
  Status status = visitor.Visit(root, &delegate);
  EXPECT_EQ(status.code(), 6002);
  EXPECT_EQ(status.message(), "Resolver found an element tree nested too deeply.");
  // Depths 0 to 999 each log one pre entry; the refusal at depth 1000 unwinds past every
  // PostVisit.
  EXPECT_EQ(delegate.visits.size(), static_cast<size_t>(TreeVisitor::kMaxTreeDepth));
}

TEST(TreeVisitorTest, TreeAtTheLimitIsWalked) {
  std::unique_ptr<Tree> root =
      std::make_unique<GeneratedTree>("0", 1, TreeVisitor::kMaxTreeDepth - 1);
  RecordingDelegate delegate;
  TreeVisitor visitor;
  EXPECT_TRUE(visitor.Visit(root, &delegate).ok());
  EXPECT_EQ(delegate.visits.size(), static_cast<size_t>(2 * TreeVisitor::kMaxTreeDepth));
}

}  // namespace
}  // namespace vyl
}  // namespace tessel
}  // namespace vantra
