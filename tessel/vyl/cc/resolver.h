// The style-sheet resolver: built once from a VYLDocument, it indexes the style
// rules whose selector is a single id, tag or class, then rewrites every node of a
// tree that such a rule names, parent before children.
//   Resolver resolver;
//   resolver.Init(document);           // document must outlive the resolver
//   Status status = resolver.Resolve(root);
#ifndef TESSEL_VYL_CC_RESOLVER_H_
#define TESSEL_VYL_CC_RESOLVER_H_

#include <memory>

#include "quor/cc/status.h"
#include "tessel/vyl/cc/tree.h"
#include "tessel/vyl/proto/vyl_ast.pb.h"

namespace vantra {
namespace tessel {
namespace vyl {
namespace impl {
class Resolver;
}  // namespace impl

class Resolver {
 public:
  Resolver();
  virtual ~Resolver();
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;

  // Indexes the document's rules. On failure the rules indexed before it stay.
  quor::Status Init(const ast::VYLDocument& document);
  // Applies the indexed rules to every node of the tree; stops at the first failure,
  // leaving the rewrites made before it in place.
  quor::Status Resolve(std::unique_ptr<Tree>& root);

 private:
  std::unique_ptr<impl::Resolver> impl_;
};

}  // namespace vyl
}  // namespace tessel
}  // namespace vantra

#endif  // TESSEL_VYL_CC_RESOLVER_H_
