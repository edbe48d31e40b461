// Small compiled Quor programs for testing and benchmarking style rules. Each
// reads one UpdateRuleInput (field 1 the element, field 2 the model) and writes
// one Element.
#ifndef TESSEL_VYL_CC_TESTING_RULE_PROGRAMS_H_
#define TESSEL_VYL_CC_TESTING_RULE_PROGRAMS_H_

#include <string>

#include "quor/proto/quor_transform.pb.h"

namespace vantra {
namespace tessel {
namespace vyl {
namespace testing {

// Outputs the input element unchanged.
quor::Transform IdentityRule();

// Outputs the input element with its tag name replaced by `tag_name`.
quor::Transform SetTagNameRule(const std::string& tag_name);

// Outputs the input element with one more child, `child_bytes`, after its own.
quor::Transform AppendChildRule(const std::string& child_bytes);

// Outputs a new element whose only child is the input element.
quor::Transform WrapInParentRule();

// Outputs a new element whose only child holds the bytes of the input's model.
quor::Transform ModelAsChildRule();

// Outputs exactly `element_bytes`, whatever the input.
quor::Transform ConstantOutputRule(const std::string& element_bytes);

}  // namespace testing
}  // namespace vyl
}  // namespace tessel
}  // namespace vantra

#endif  // TESSEL_VYL_CC_TESTING_RULE_PROGRAMS_H_
