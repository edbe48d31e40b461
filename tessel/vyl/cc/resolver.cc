/*
 * Forwards each public call to the impl::Resolver it owns; the destructor is defined here because
 * unique_ptr needs the complete type to delete it.
 */
#include "tessel/vyl/cc/resolver.h"

#include "tessel/vyl/cc/resolver_impl.h"

namespace vantra {
namespace tessel {
namespace vyl {

Resolver::Resolver() : impl_(std::make_unique<impl::Resolver>()) {}

Resolver::~Resolver() = default;

quor::Status Resolver::Init(const ast::VYLDocument& document) { return impl_->Init(document); }

quor::Status Resolver::Resolve(std::unique_ptr<Tree>& root) { return impl_->Resolve(root); }

}  // namespace vyl
}  // namespace tessel
}  // namespace vantra
