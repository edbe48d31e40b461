#include "tessel/vyl/cc/element_tree.h"

#include <google/protobuf/repeated_field.h>
#include <google/protobuf/wire_format_lite.h>

#include <climits>
#include <cstring>

#include "quor/cc/transform_processor.h"
#include "tessel/vyl/proto/vyl_input.pb.h"

namespace vantra {
namespace tessel {
namespace vyl {

using google::protobuf::internal::WireFormatLite;

// The nodes of one tree keep at most this many times the first buffer they
// kept, plus a fixed allowance, so that a deep tree whose nodes all wait for
// later siblings cannot hold a copy of its subtree per level.
struct ElementTree::ByteBudget {
  size_t retained = 0;
  size_t limit = 0;
  // The rule input of the latest application, kept so that the next one
  // reuses its memory.
  std::string input;
};

struct ElementTree::RetainedBytes {
  RetainedBytes(std::string kept, std::shared_ptr<ByteBudget> owner_budget)
      : bytes(std::move(kept)), budget(std::move(owner_budget)) {
    budget->retained += bytes.size();
  }
  ~RetainedBytes() { budget->retained -= bytes.size(); }
  RetainedBytes(const RetainedBytes&) = delete;
  RetainedBytes& operator=(const RetainedBytes&) = delete;

  const std::string bytes;
  const std::shared_ptr<ByteBudget> budget;
};

namespace {

constexpr char kClassNameSeparator = ' ';

// Field numbers of UpdateRuleInput.
constexpr int kRuleInputElementField = impl::UpdateRuleInput::kElementFieldNumber;
constexpr int kRuleInputDataField = impl::UpdateRuleInput::kDataFieldNumber;
constexpr int kChildElementsField = Element::kChildElementsFieldNumber;

constexpr size_t kBudgetFactor = 4;
constexpr size_t kBudgetAllowance = 1 << 20;

constexpr int kVarintMaxBytes = 10;
constexpr int kFixed64Bytes = 8;
constexpr int kFixed32Bytes = 4;
constexpr int kTagTypeBits = 3;
constexpr uint32_t kTagTypeMask = (1u << kTagTypeBits) - 1;

// One top-level field of serialized message bytes.
struct Record {
  uint64_t field = 0;
  uint32_t wire_type = 0;
  size_t begin = 0;          // the tag
  size_t payload_begin = 0;  // after a length-delimited field's length
  size_t end = 0;
};

bool ReadVarint(std::string_view bytes, size_t* pos, uint64_t* value) {
  *value = 0;
  for (int i = 0; i < kVarintMaxBytes && *pos < bytes.size(); ++i) {
    const uint8_t byte = static_cast<uint8_t>(bytes[(*pos)++]);
    *value |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

// Reads the field at `*pos`. False at malformed bytes and at groups, which the
// callers leave to the parser.
bool NextRecord(std::string_view bytes, size_t* pos, Record* record) {
  record->begin = *pos;
  uint64_t tag = 0;
  if (!ReadVarint(bytes, pos, &tag)) return false;
  record->field = tag >> kTagTypeBits;
  record->wire_type = static_cast<uint32_t>(tag & kTagTypeMask);
  if (record->field == 0) return false;
  size_t size = 0;
  switch (record->wire_type) {
    case WireFormatLite::WIRETYPE_VARINT: {
      uint64_t ignored = 0;
      if (!ReadVarint(bytes, pos, &ignored)) return false;
      break;
    }
    case WireFormatLite::WIRETYPE_FIXED64:
      size = kFixed64Bytes;
      break;
    case WireFormatLite::WIRETYPE_FIXED32:
      size = kFixed32Bytes;
      break;
    case WireFormatLite::WIRETYPE_LENGTH_DELIMITED: {
      uint64_t length = 0;
      if (!ReadVarint(bytes, pos, &length)) return false;
      size = length;
      break;
    }
    default:
      return false;
  }
  record->payload_begin = *pos;
  if (size > bytes.size() - *pos) return false;
  *pos += size;
  record->end = *pos;
  return true;
}

bool IsChildRecord(const Record& record) {
  return record.field == kChildElementsField &&
         record.wire_type == WireFormatLite::WIRETYPE_LENGTH_DELIMITED;
}

// Where the children lie in an element's own serialization: one run of child
// fields, after the type and the properties. False if the bytes do not read.
bool FindChildRun(std::string_view element_bytes, size_t* run_begin, size_t* run_end) {
  size_t pos = 0;
  *run_begin = *run_end = std::string_view::npos;
  Record record;
  while (pos < element_bytes.size()) {
    if (!NextRecord(element_bytes, &pos, &record)) return false;
    if (!IsChildRecord(record)) continue;
    if (*run_begin == std::string_view::npos) *run_begin = record.begin;
    *run_end = record.end;
  }
  if (*run_begin == std::string_view::npos) *run_begin = *run_end = 0;
  return true;
}

}  // namespace

std::vector<std::string> SplitClassNames(std::string_view class_names) {
  std::vector<std::string> names;
  size_t start = 0;
  while (true) {
    size_t end = class_names.find(kClassNameSeparator, start);
    if (end == std::string_view::npos) {
      names.emplace_back(class_names.substr(start));
      return names;
    }
    names.emplace_back(class_names.substr(start, end - start));
    start = end + 1;
  }
}

ElementTree::ElementTree(Model* model, Element* element, std::shared_ptr<ByteBudget> budget,
                         std::shared_ptr<const RetainedBytes> owner, std::string_view bytes,
                         bool reparses)
    : model_(model), element_(element), budget_(std::move(budget)), reparses_(reparses) {
  if (owner) TakeBytes(std::move(owner), bytes);
}

ElementTree::~ElementTree() = default;

const IdentifierProperties& ElementTree::identifier_properties() const {
  return element_->properties().GetExtension(IdentifierProperties::identifier_properties);
}

const std::string& ElementTree::GetTagName() const { return identifier_properties().tag_name(); }

const std::string& ElementTree::GetIdentifier() const {
  return identifier_properties().identifier();
}

std::vector<std::string> ElementTree::GetClassNames() const {
  return SplitClassNames(identifier_properties().class_names());
}

std::map<std::string, std::string> ElementTree::GetAttributes() const { return {}; }

int32_t ElementTree::GetChildCount() const { return element_->child_elements_size(); }

std::unique_ptr<Tree> ElementTree::GetChild(int32_t index) const {
  const size_t count = static_cast<size_t>(element_->child_elements_size());
  const size_t at = static_cast<size_t>(index);
  if (children_out_.empty()) children_out_.assign(count, false);
  // A child handed out before may have been rewritten since; the others are as
  // this node last saw them.
  const bool unchanged = !children_out_[at];
  children_out_[at] = true;
  if (!budget_) budget_ = std::make_shared<ByteBudget>();

  std::shared_ptr<const RetainedBytes> owner;
  std::string_view child_bytes;
  if (unchanged && HasBytes()) {
    if (child_bytes_.empty()) {
      size_t pos = 0;
      Record record;
      while (pos < children_bytes_.size() && NextRecord(children_bytes_, &pos, &record)) {
        child_bytes_.emplace_back(record.payload_begin, record.end - record.payload_begin);
      }
    }
    if (child_bytes_.size() == count) {
      owner = bytes_owner_;
      child_bytes = children_bytes_.substr(child_bytes_[at].first, child_bytes_[at].second);
    }
  }
  // The walk takes children in order: after the last one this node's bytes
  // serve nobody.
  if (at + 1 == count) {
    bytes_owner_.reset();
    children_bytes_ = std::string_view();
    child_bytes_.clear();
  }
  return std::unique_ptr<Tree>(new ElementTree(model_, element_->mutable_child_elements(index),
                                               budget_, std::move(owner), child_bytes,
                                               unchanged && reparses_));
}

void ElementTree::TakeBytes(std::shared_ptr<const RetainedBytes> owner, std::string_view bytes) {
  size_t run_begin = 0;
  size_t run_end = 0;
  ForgetBytes();
  if (!FindChildRun(bytes, &run_begin, &run_end)) return;
  own_fields_.assign(bytes.data(), run_begin);
  own_fields_.append(bytes.data() + run_end, bytes.size() - run_end);
  children_at_ = run_begin;
  children_bytes_ = bytes.substr(run_begin, run_end - run_begin);
  bytes_owner_ = std::move(owner);
}

void ElementTree::ForgetBytes() {
  bytes_owner_.reset();
  own_fields_.clear();
  children_at_ = 0;
  children_bytes_ = std::string_view();
  child_bytes_.clear();
  children_out_.clear();
}

// The serialized UpdateRuleInput of the node's bytes and the model: the two
// fields written as protobuf writes them.
void ElementTree::WriteRuleInput(size_t model_size, std::string* input) const {
  const size_t element_size = own_fields_.size() + children_bytes_.size();
  input->clear();
  input->resize(WireFormatLite::TagSize(kRuleInputElementField, WireFormatLite::TYPE_MESSAGE) +
                WireFormatLite::LengthDelimitedSize(element_size) +
                WireFormatLite::TagSize(kRuleInputDataField, WireFormatLite::TYPE_MESSAGE) +
                WireFormatLite::LengthDelimitedSize(model_size));
  uint8_t* out = reinterpret_cast<uint8_t*>(&(*input)[0]);
  out = WireFormatLite::WriteTagToArray(kRuleInputElementField,
                                        WireFormatLite::WIRETYPE_LENGTH_DELIMITED, out);
  out = google::protobuf::io::CodedOutputStream::WriteVarint32ToArray(
      static_cast<uint32_t>(element_size), out);
  const auto put = [&out](const char* data, size_t size) {
    if (size > 0) std::memcpy(out, data, size);
    out += size;
  };
  put(own_fields_.data(), children_at_);
  put(children_bytes_.data(), children_bytes_.size());
  put(own_fields_.data() + children_at_, own_fields_.size() - children_at_);
  // The model's size was just computed, so its cached sizes are current.
  WireFormatLite::WriteMessageToArray(kRuleInputDataField, *model_, out);
}

// The output replaces the node. When its child fields are byte for byte the
// node's current children, only the other fields are parsed and the children
// stay; the node then reads exactly as if the whole output had been parsed.
// False when that does not hold: the caller parses the whole output.
bool ElementTree::KeepChildren(const std::string& output) {
  // The output without its child fields, and a check that they match.
  std::string others;
  size_t matched = 0;
  size_t copied_to = 0;
  size_t pos = 0;
  Record record;
  while (pos < output.size()) {
    if (!NextRecord(output, &pos, &record)) return false;
    if (record.field == kChildElementsField && !IsChildRecord(record)) return false;
    if (!IsChildRecord(record)) continue;
    const size_t size = record.end - record.begin;
    if (size > children_bytes_.size() - matched ||
        std::memcmp(output.data() + record.begin, children_bytes_.data() + matched, size) != 0) {
      return false;
    }
    matched += size;
    others.append(output, copied_to, record.begin - copied_to);
    copied_to = record.end;
  }
  if (matched != children_bytes_.size()) return false;
  const bool whole_output = copied_to == 0;
  if (!whole_output) others.append(output, copied_to, std::string::npos);

  google::protobuf::RepeatedPtrField<Element> children;
  children.Swap(element_->mutable_child_elements());
  if (!element_->ParseFromString(whole_output ? output : others)) return false;

  // The node's own fields as protobuf writes them; the children go after the
  // type and the properties.
  own_fields_ = element_->SerializeAsString();
  element_->mutable_child_elements()->Swap(&children);
  children_at_ = 0;
  if (element_->has_type()) {
    children_at_ +=
        WireFormatLite::TagSize(Element::kTypeFieldNumber, WireFormatLite::TYPE_MESSAGE) +
        WireFormatLite::LengthDelimitedSize(element_->type().GetCachedSize());
  }
  if (element_->has_properties()) {
    children_at_ +=
        WireFormatLite::TagSize(Element::kPropertiesFieldNumber, WireFormatLite::TYPE_MESSAGE) +
        WireFormatLite::LengthDelimitedSize(element_->properties().GetCachedSize());
  }
  child_bytes_.clear();
  children_out_.clear();
  return true;
}

quor::Status ElementTree::ApplyUpdateRule(const quor::Transform& transform) {
  // A child rewritten through its node may no longer parse back inside this one.
  if (!SubtreeUnchanged()) reparses_ = false;
  const bool bytes_current = HasBytes() && SubtreeUnchanged();
  const size_t element_size =
      bytes_current ? own_fields_.size() + children_bytes_.size() : element_->ByteSizeLong();
  const size_t model_size = model_->ByteSizeLong();
  const size_t total =
      WireFormatLite::LengthDelimitedSize(element_size) +
      WireFormatLite::LengthDelimitedSize(model_size) +
      WireFormatLite::TagSize(kRuleInputElementField, WireFormatLite::TYPE_MESSAGE) +
      WireFormatLite::TagSize(kRuleInputDataField, WireFormatLite::TYPE_MESSAGE);
  // Protobuf refuses to serialize a message above 2 GB.
  if (total > static_cast<size_t>(INT_MAX)) {
    return quor::Status(quor::kStatusResolverError, "Resolver failed to serialize the input.");
  }
  // The subtree is serialized here only when no current bytes are at hand; the
  // nodes below then share this one buffer.
  if (!bytes_current) {
    std::string fresh(element_size, '\0');
    // The size was just computed, so the cached sizes are current.
    element_->SerializeWithCachedSizesToArray(reinterpret_cast<uint8_t*>(&fresh[0]));
    if (!budget_) budget_ = std::make_shared<ByteBudget>();
    if (budget_->limit == 0) budget_->limit = kBudgetFactor * fresh.size() + kBudgetAllowance;
    auto owner = std::make_shared<const RetainedBytes>(std::move(fresh), budget_);
    const std::string_view bytes = owner->bytes;
    TakeBytes(std::move(owner), bytes);
  }
  if (!budget_) budget_ = std::make_shared<ByteBudget>();
  std::string& input = budget_->input;
  WriteRuleInput(model_size, &input);

  std::string output;
  quor::TransformProcessor processor(&transform);
  std::vector<std::string*> outputs = {&output};
  quor::Status status = processor.Process({&input}, &outputs);
  if (!status.ok()) return status;

  if (reparses_ && KeepChildren(output)) {
    // Past the budget the bytes go; the next rule serializes the node again.
    if (budget_->retained > budget_->limit) ForgetBytes();
    return quor::Status();
  }
  ForgetBytes();
  if (!element_->ParseFromString(output)) {
    reparses_ = false;
    return quor::Status(quor::kStatusResolverError, "Resolver failed to deserialize the output.");
  }
  reparses_ = true;
  return quor::Status();
}

}  // namespace vyl
}  // namespace tessel
}  // namespace vantra
