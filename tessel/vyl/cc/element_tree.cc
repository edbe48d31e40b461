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

// The serialized UpdateRuleInput of an element, given as its serialization, and
// of the model: the two fields written as protobuf writes them.
void WriteRuleInput(std::string_view element_bytes, const Model& model, size_t model_size,
                    std::string* bytes) {
  const size_t element_head =
      WireFormatLite::TagSize(kRuleInputElementField, WireFormatLite::TYPE_MESSAGE) +
      WireFormatLite::LengthDelimitedSize(element_bytes.size()) - element_bytes.size();
  bytes->clear();
  bytes->resize(element_head + element_bytes.size() +
                WireFormatLite::TagSize(kRuleInputDataField, WireFormatLite::TYPE_MESSAGE) +
                WireFormatLite::LengthDelimitedSize(model_size));
  uint8_t* out = reinterpret_cast<uint8_t*>(&(*bytes)[0]);
  out = WireFormatLite::WriteTagToArray(kRuleInputElementField,
                                        WireFormatLite::WIRETYPE_LENGTH_DELIMITED, out);
  out = google::protobuf::io::CodedOutputStream::WriteVarint32ToArray(
      static_cast<uint32_t>(element_bytes.size()), out);
  if (!element_bytes.empty()) std::memcpy(out, element_bytes.data(), element_bytes.size());
  out += element_bytes.size();
  // The model's size was just computed, so its cached sizes are current.
  WireFormatLite::WriteMessageToArray(kRuleInputDataField, model, out);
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
    : model_(model),
      element_(element),
      budget_(std::move(budget)),
      bytes_owner_(std::move(owner)),
      bytes_(bytes),
      reparses_(reparses) {}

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
  if (unchanged && bytes_owner_) {
    if (child_bytes_.empty()) {
      size_t pos = 0;
      Record record;
      while (pos < bytes_.size() && NextRecord(bytes_, &pos, &record)) {
        if (IsChildRecord(record)) {
          child_bytes_.emplace_back(record.payload_begin, record.end - record.payload_begin);
        }
      }
    }
    if (child_bytes_.size() == count) {
      owner = bytes_owner_;
      child_bytes = bytes_.substr(child_bytes_[at].first, child_bytes_[at].second);
    }
  }
  // The walk takes children in order: after the last one this node's bytes
  // serve nobody.
  if (at + 1 == count) bytes_owner_.reset();
  return std::unique_ptr<Tree>(new ElementTree(model_, element_->mutable_child_elements(index),
                                               budget_, std::move(owner), child_bytes,
                                               unchanged && reparses_));
}

void ElementTree::KeepBytes(std::string bytes) {
  ForgetBytes();
  if (!budget_) budget_ = std::make_shared<ByteBudget>();
  if (budget_->limit == 0) budget_->limit = kBudgetFactor * bytes.size() + kBudgetAllowance;
  if (budget_->retained + bytes.size() > budget_->limit) return;
  auto kept = std::make_shared<const RetainedBytes>(std::move(bytes), budget_);
  bytes_ = kept->bytes;
  bytes_owner_ = std::move(kept);
}

void ElementTree::ForgetBytes() {
  bytes_owner_.reset();
  bytes_ = std::string_view();
  child_bytes_.clear();
  children_out_.clear();
}

// The output replaces the node. When its child fields are byte for byte the
// node's current children, only the other fields are parsed and the children
// stay; the node then reads exactly as if the whole output had been parsed.
// False when that does not hold: the caller parses the whole output.
bool ElementTree::KeepChildren(std::string_view element_bytes, const std::string& output) {
  size_t run_begin = 0;
  size_t run_end = 0;
  if (!FindChildRun(element_bytes, &run_begin, &run_end)) return false;
  const std::string_view run = element_bytes.substr(run_begin, run_end - run_begin);

  // The output without its child fields, and a check that they match the run.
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
    if (size > run.size() - matched ||
        std::memcmp(output.data() + record.begin, run.data() + matched, size) != 0) {
      return false;
    }
    matched += size;
    others.append(output, copied_to, record.begin - copied_to);
    copied_to = record.end;
  }
  if (matched != run.size()) return false;
  const bool whole_output = copied_to == 0;
  if (!whole_output) others.append(output, copied_to, std::string::npos);

  google::protobuf::RepeatedPtrField<Element> children;
  children.Swap(element_->mutable_child_elements());
  const std::string& fields = whole_output ? output : others;
  if (!element_->ParseFromString(fields)) return false;

  // The node's new serialization: its own fields with the children's bytes
  // where protobuf writes them, after the type and the properties.
  std::string own = element_->SerializeAsString();
  element_->mutable_child_elements()->Swap(&children);
  size_t split = 0;
  if (element_->has_type()) {
    split += WireFormatLite::TagSize(Element::kTypeFieldNumber, WireFormatLite::TYPE_MESSAGE) +
             WireFormatLite::LengthDelimitedSize(element_->type().GetCachedSize());
  }
  if (element_->has_properties()) {
    split +=
        WireFormatLite::TagSize(Element::kPropertiesFieldNumber, WireFormatLite::TYPE_MESSAGE) +
        WireFormatLite::LengthDelimitedSize(element_->properties().GetCachedSize());
  }
  std::string bytes;
  bytes.reserve(own.size() + run.size());
  bytes.append(own, 0, split);
  bytes.append(run);
  bytes.append(own, split, std::string::npos);
  KeepBytes(std::move(bytes));
  return true;
}

quor::Status ElementTree::ApplyUpdateRule(const quor::Transform& transform) {
  const bool bytes_current = bytes_owner_ != nullptr && SubtreeUnchanged();
  const size_t element_size = bytes_current ? bytes_.size() : element_->ByteSizeLong();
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
  // The subtree is serialized here only when no current bytes are at hand.
  std::string fresh;
  std::string_view element_bytes = bytes_;
  if (!bytes_current) {
    fresh.resize(element_size);
    // The size was just computed, so the cached sizes are current.
    element_->SerializeWithCachedSizesToArray(reinterpret_cast<uint8_t*>(&fresh[0]));
    element_bytes = fresh;
  }
  std::string input;
  WriteRuleInput(element_bytes, *model_, model_size, &input);

  std::string output;
  quor::TransformProcessor processor(&transform);
  std::vector<std::string*> outputs = {&output};
  quor::Status status = processor.Process({&input}, &outputs);
  if (!status.ok()) return status;

  // `element_bytes` may point into this node's kept buffer: hold it until done.
  const std::shared_ptr<const RetainedBytes> holding = bytes_owner_;
  if (reparses_ && SubtreeUnchanged() && KeepChildren(element_bytes, output)) {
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
