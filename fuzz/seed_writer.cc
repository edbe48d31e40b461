// Writes the seed corpora of the fuzzers from the tests' fixture builders: Quor
// programs with their inputs, style sheets with element trees and models, UI
// trees, math expressions and scripts. Run once by hand when the fixtures change:
//   fuzz_seed_writer <repo>/fuzz/corpus
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "google/protobuf/text_format.h"
#include "quor/cc/tests/program_builder.h"
#include "tessel/proto/element.pb.h"
#include "tessel/proto/properties/identifier_properties.pb.h"
#include "tessel/proto/types/component_type.pb.h"
#include "tessel/vyl/cc/testing/rule_programs.h"
#include "tessel/vyl/proto/vyl_ast.pb.h"

namespace vantra::fuzz {
namespace {

namespace q = vantra::quor;
namespace qt = vantra::quor::testing;
namespace rules = vantra::tessel::vyl::testing;

// One corpus file. The name becomes the file name behind a "seed-" prefix, so it must be unique
// among the seeds of one folder: WriteSeeds truncates, and a second seed of the same name would
// replace the first.
struct Seed {
  std::string name;
  // The exact file content. It may hold NUL bytes, so its length comes from the string and not
  // from a terminator.
  std::string bytes;
};

// --- Transform processor: program bytes and one input ---

constexpr int32_t kElementId = 10;
// Only the "update" program uses this id; it passes it to qt::Update and never reads it back
// through a qt::Reference.
constexpr int32_t kAccumulatorId = 20;

// The text sits in field 1 of the constant, the same field Int uses, so both helpers yield a
// message-shaped constant and not bare text.
q::Value Str(const std::string& text) { return qt::Constant(qt::Delimited(1, text)); }
// Serves as a plain number, as the index of "index-step" and as a truth value in "not" and
// "and-or", where 0 and 1 stand for false and true.
q::Value Int(uint64_t number) { return qt::Constant(qt::Varint(1, number)); }
// The steps are followed in order from the program's input: field 3 and then field 1 reaches the
// "x" inside ProcessorInput's nested message.
q::Value InputAt(std::vector<q::Step> steps) { return qt::Reference(qt::kInputId, std::move(steps)); }

// The one input that all processor programs read. Its field numbers are a contract with the steps
// in ProcessorSeeds and PathSeeds: 1 is the number 7, 2 repeats "a" and "b", 3 is a nested
// message, 4 a map entry, 5 the float 2.5 and 6 the double -1.0. Renumbering a field here silently
// changes what those programs reach.
std::string ProcessorInput() {
  // On the wire a protobuf map entry is a message with its key in field 1 and its value in field
  // 2, which is what lets "key-step" look up "k1" in field 4.
  const std::string entry = qt::Delimited(1, "k1") + qt::Delimited(2, "v1");
  // Field 2 is written twice because a repeated string takes one record per element; "count",
  // "map" and "flatten" rely on there being more than one.
  return qt::Varint(1, 7) + qt::Delimited(2, "a") + qt::Delimited(2, "b") +
         qt::Delimited(3, qt::Delimited(1, "x") + qt::Varint(2, 9)) + qt::Delimited(4, entry) +
         qt::FloatField(5, 2.5f) + qt::DoubleField(6, -1.0);
}

// Wraps each result value in a program of its own and pairs it with the same input, so the seeds
// differ only in the program. PathSeeds starts from this list, so an entry added here lands in two
// corpora.
std::vector<Seed> ProcessorSeeds() {
  // Some entries have results that can be checked by hand. "equal" compares the input's field 1
  // with 7, which match. "and-or" is (1 and 0) or 1. "math" is postfix with a = 2.5 from field 5
  // and b = 3, giving (2.5 + 3) / 2 = 2.75.
  const std::vector<std::pair<std::string, q::Value>> results = {
      {"constant", qt::Constant(qt::Varint(3, 5) + qt::Fixed32(2, 2))},
      {"field-step", InputAt({qt::FieldStep(1)})},
      {"index-step", InputAt({qt::FieldStep(2), qt::IndexStep(Int(1))})},
      {"key-step", InputAt({qt::FieldStep(4), qt::KeyStep(Str("k1"))})},
      {"message", qt::MessageOf(qt::kOutputTypeId, {{1, InputAt({qt::FieldStep(3)})}})},
      {"choose", qt::Choose({{InputAt({qt::FieldStep(1)}), Str("yes")}}, Str("no"))},
      {"repeated", qt::Repeated({Int(1), Str("two"), InputAt({qt::FieldStep(2)})})},
      {"map", qt::MapOver(kElementId, InputAt({qt::FieldStep(2)}), qt::Reference(kElementId))},
      {"update", qt::Update(kAccumulatorId, qt::MessageOf(0, {{1, Str("a")}}),
                            {qt::MessageOf(0, {{2, Int(3)}})})},
      {"equal", qt::Binary(q::QUOR_BINARY_OP_TYPE_EQUAL, InputAt({qt::FieldStep(1)}), Int(7))},
      {"less", qt::Binary(q::QUOR_BINARY_OP_TYPE_LESS_THAN, Int(1), Int(2))},
      {"not", qt::Unary(q::QUOR_UNARY_OP_TYPE_LOGICAL_NOT, Int(0))},
      {"count", qt::Unary(q::QUOR_UNARY_OP_TYPE_COUNT, InputAt({qt::FieldStep(2)}))},
      {"to-int32", qt::Unary(q::QUOR_UNARY_OP_TYPE_TO_INT32, InputAt({qt::FieldStep(5)}))},
      {"flatten", qt::NAry(q::QUOR_NARY_OP_TYPE_FLATTEN, {InputAt({qt::FieldStep(2)}), Str("c")})},
      {"and-or", qt::NAry(q::QUOR_NARY_OP_TYPE_LOGICAL_OR,
                          {qt::NAry(q::QUOR_NARY_OP_TYPE_LOGICAL_AND, {Int(1), Int(0)}), Int(1)})},
      {"math", qt::NAry(q::QUOR_NARY_OP_TYPE_MATH,
                        {Str("a b + 2 /"), InputAt({qt::FieldStep(5)}), Int(3)})},
      {"substitute", qt::NAry(q::QUOR_NARY_OP_TYPE_SUBSTITUTE,
                              {Str("$0-$1$$"), InputAt({qt::FieldStep(2)}), Int(4)})},
  };
  std::vector<Seed> seeds;
  for (const auto& [name, result] : results) {
    const q::Transform program = qt::ResultProgram(result);
    // The program goes first and the input second; every seed of this corpus and of the paths
    // corpus keeps that order.
    seeds.push_back({name, JoinFuzzInput({program.SerializeAsString(), ProcessorInput()})});
  }
  // A nested call of the identity of its input.
  const q::Transform identity = rules::IdentityRule();
  // The callee travels as data: its serialized program is field 1 of a constant. The argument
  // message carries the input's field 3, the nested {"x", 9}, in its own field 1.
  const q::Transform caller = qt::ResultProgram(
      qt::Call(qt::Constant(qt::Delimited(1, identity.SerializeAsString())),
               qt::MessageOf(0, {{1, InputAt({qt::FieldStep(3)})}})));
  seeds.push_back({"call", JoinFuzzInput({caller.SerializeAsString(), ProcessorInput()})});
  return seeds;
}

// --- Fast and general engine paths: the processor's seeds, and programs that
// take the fast paths (identity, deep field steps, maps) on canonical and
// non-canonical inputs ---

std::vector<Seed> PathSeeds() {
  // The processor's seeds keep their names here. That causes no clash, because main writes this
  // list to another folder and the seeds added below carry a "paths-" prefix.
  std::vector<Seed> seeds = ProcessorSeeds();
  // In "map-message" the id 11 given to MapOver must equal the one referenced in the mapped
  // message's field 2; 12 is passed but not referenced. The ids 10, 11 and 12 must stay distinct.
  const std::vector<std::pair<std::string, q::Value>> results = {
      {"identity", qt::Reference(qt::kInputId)},
      {"deep-step", InputAt({qt::FieldStep(3), qt::FieldStep(1)})},
      {"map-message",
       qt::MapOver(kElementId, InputAt({qt::FieldStep(2)}),
                   qt::MessageOf(0, {{1, qt::Reference(kElementId)}, {2, qt::Reference(11)}}),
                   11, 12)},
  };
  // Field 1 as a varint with a needless byte: 0x08 is the tag, 0x85 carries the value 5 with the
  // continuation bit set, and 0x00 adds nothing, so 5 takes two bytes instead of one. The explicit
  // length 3 is required, since the literal would otherwise end at its NUL and leave a truncated
  // varint.
  const std::string redundant_varint("\x08\x85\x00", 3);
  for (const auto& [name, result] : results) {
    const std::string program = qt::ResultProgram(result).SerializeAsString();
    seeds.push_back({"paths-" + name, JoinFuzzInput({program, ProcessorInput()})});
    // With the prefix, field 1 occurs twice, first as 5 and then as 7. A protobuf parser keeps the
    // last value of a singular field, so the message still reads as 7, but its bytes differ from
    // what re-encoding it would give.
    seeds.push_back({"paths-" + name + "-redundant",
                     JoinFuzzInput({program, redundant_varint + ProcessorInput()})});
  }
  return seeds;
}

// --- Resolver: document, element and model bytes ---

tessel::vyl::ast::VYLDocument Parse(const std::string& text) {
  tessel::vyl::ast::VYLDocument document;
  // A fixture that does not parse ends the whole run, so a typo in a selector cannot turn into a
  // partly filled seed.
  if (!google::protobuf::TextFormat::ParseFromString(text, &document)) {
    std::cerr << "bad document fixture: " << text << "\n";
    exit(1);
  }
  return document;
}

// A document of one style rule for `selector` (text format) running `rule`.
std::string Document(const std::string& selector, const q::Transform& rule) {
  // The selector is pasted in as text, so it must be one or more complete fields of style_rule
  // with balanced braces. The text creates exactly one rule, which is why index 0 exists on the
  // next line.
  tessel::vyl::ast::VYLDocument document = Parse("rules { style_rule { " + selector + " } }");
  *document.mutable_rules(0)->mutable_style_rule()->mutable_transform() = rule;
  return document.SerializeAsString();
}

// Returns serialized bytes, not an Element, so a caller that wants to nest a node has to parse it
// back first, as ResolverSeeds does with its child.
std::string Node(const std::string& id, const std::string& tag, const std::string& classes,
                 std::vector<tessel::Element> children = {}) {
  tessel::Element element;
  // The identifier properties are an extension, and asking for the mutable one creates it. The
  // pointer belongs to the element and is valid only as long as the element lives.
  auto* identifier = element.mutable_properties()->MutableExtension(
      tessel::IdentifierProperties::identifier_properties);
  identifier->set_identifier(id);
  identifier->set_tag_name(tag);
  identifier->set_class_names(classes);
  // The vector was taken by value, so moving out of it leaves the caller's elements untouched.
  for (tessel::Element& child : children) *element.add_child_elements() = std::move(child);
  return element.SerializeAsString();
}

std::vector<Seed> ResolverSeeds() {
  // The selectors differ in reach: the id 'a' names the root alone, while the tag 'div' and the
  // class 'c' occur on both the root and its child, whose classes are "c d".
  const std::string id = "selectors { simple_selector { secondary_selectors { id_selector {"
                         " identifier: 'a' } } } }";
  const std::string tag = "selectors { simple_selector { tag_selector { identifier: 'div' } } }";
  const std::string klass = "selectors { simple_selector { secondary_selectors {"
                            " class_selector { identifier: 'c' } } } }";
  tessel::Element child;
  child.ParseFromString(Node("b", "div", "c d"));
  const std::string tree = Node("a", "div", "c", {child});
  tessel::Model model;
  // Touching the extension marks it as present although it is empty. Without this line the model
  // would have no field set and would serialize to zero bytes.
  model.MutableExtension(tessel::Struct::struct_model);
  const std::string model_bytes = model.SerializeAsString();
  // All but the last two documents run a transform; "css-declaration" has a declaration instead.
  // "empty" is zero bytes, the protobuf encoding of a message with no fields set.
  const std::vector<std::pair<std::string, std::string>> documents = {
      {"id-identity", Document(id, rules::IdentityRule())},
      {"tag-rename", Document(tag, rules::SetTagNameRule("span"))},
      {"class-wrap", Document(klass, rules::WrapInParentRule())},
      {"id-model-child", Document(id, rules::ModelAsChildRule())},
      {"tag-constant", Document(tag, rules::ConstantOutputRule(Node("z", "p", "")))},
      {"css-declaration",
       Parse("rules { style_rule { " + tag +
             " declarations { css_declaration { l_value: 'color' r_value: 'red' } } } }")
           .SerializeAsString()},
      {"empty", ""},
  };
  std::vector<Seed> seeds;
  for (const auto& [name, document] : documents) {
    // The order must stay document, element, model, because the resolver fuzzer parses its three
    // parts by position.
    seeds.push_back({name, JoinFuzzInput({document, tree, model_bytes})});
  }
  return seeds;
}

// --- Converter: Element bytes (the converter tests' trees) ---

std::vector<Seed> ConverterSeeds() {
  // The bracketed names are extensions that the text parser looks up by full name at run time. A
  // name whose generated code is not linked into this program makes the parse fail and ends the
  // run below.
  const std::vector<std::pair<std::string, std::string>> trees = {
      {"empty", ""},
      {"children", "key: 'r' child_elements { key: 'a' } child_elements { key: 'b'"
                   " child_elements {} }"},
      {"text",
       "type { [vantra.tessel.TextType.text_type] { max_lines: 3"
       "  text { content: 'hi' line_break_mode: LINE_BREAK_MODE_BY_CHAR_WRAPPING"
       "    style_runs { length: 2 font_name: 'f' } }"
       "  truncation_text { android_include_font_padding: false } } }"},
      {"accessibility",
       "properties { [vantra.tessel.AccessibilityProperties.accessibility_properties] {"
       "  label: 'l' traits: ACCESSIBILITY_TRAIT_LINK traits: ACCESSIBILITY_TRAIT_IMAGE } }"},
      {"style",
       "properties { [vantra.tessel.StyleProperties.style_properties] { opacity: 0.5"
       "  clip_bounds: false border_radius_corners { top_right: true }"
       "  style_properties_extensions {"
       "    [vantra.tessel.BackgroundColor.background_color] { selected: 7 } } } }"},
      {"layout",
       "properties { [vantra.tessel.LayoutProperties.layout_properties] {"
       "  width { value: 2 unit: DIMENSION_UNIT_FRACTION } margin { top { value: 5 } } } }"},
      {"identifier",
       "properties { [vantra.tessel.IdentifierProperties.identifier_properties] {"
       "  identifier: 'id' tag_name: 't' class_names: 'a b'"
       "  attributes { key: 'k' value: '' } } }"},
      {"model",
       "type { [vantra.tessel.ComponentType.component_type] { model {"
       "  [vantra.tessel.Struct.struct_model] { fields { key: 'k' value { list_value {"
       "  values { string_value: 's' } values { int_value: -3 } values { bool_value: true }"
       "  values { struct_value { fields { key: 'n' value { float_value: 0.5 } } } } } } }"
       "  } } } }"},
      {"component",
       "type { [vantra.tessel.ComponentType.component_type] { custom_class: 'C'"
       "  store_config {}"
       "  entities_config { [vantra.tessel.LocalEntitiesConfig.local_entities_config] {"
       "    result_field: 5 mappings { identifier: 'm' } } }"
       "  template_config {"
       "    [vantra.tessel.DecoratedTemplateConfig.decorated_template_config] {"
       "      decorator_configs { [vantra.tessel.UriDecoratorConfig.uri_decorator_config] {"
       "        uri: 'd' } }"
       "      decorator_configs { [vantra.tessel.VylDecoratorConfig.vyl_decorator_config] {} }"
       "      template_config {"
       "        [vantra.tessel.QuorTemplateConfig.quor_template_config] {} } } } } }"},
      {"commands",
       "properties { [vantra.tessel.CommandProperties.command_properties] {"
       "  on_tap { [vantra.tessel.SerialCommand.serial_command] {"
       "    commands { [vantra.tessel.UpdateEntityCommand.update_entity_command] {"
       "      identifier: 'u' } }"
       "    commands { [vantra.tessel.TransformEntityCommand.transform_entity_command] {"
       "      identifier: 't' } } } } } }"},
      {"scrollable",
       "type { [vantra.tessel.ScrollableContainerType.scrollable_container_type] {"
       "  direction: SCROLLABLE_CONTAINER_TYPE_DIRECTION_VERTICAL"
       "  content_offset { x: 1 y: 2 } content_size { width: 3 } } }"},
      {"editable",
       "type { [vantra.tessel.EditableTextType.editable_text_type] {"
       "  placeholder_text { content: 'p' } on_blur {"
       "    [vantra.tessel.DelayedCommand.delayed_command] { delay_seconds: 1.5 command {"
       "      [vantra.tessel.SetEntityCommand.set_entity_command] { entity: 'E' } } } } } }"},
  };
  std::vector<Seed> seeds;
  for (const auto& [name, text] : trees) {
    tessel::Element element;
    if (!google::protobuf::TextFormat::ParseFromString(text, &element)) {
      std::cerr << "bad element fixture " << name << "\n";
      exit(1);
    }
    // The seed is the bare Element with no joining, since this corpus has a single part and the
    // whole file is the message.
    seeds.push_back({name, element.SerializeAsString()});
  }
  return seeds;
}

// --- Math evaluator: argument floats and the expression ---

std::string Floats(std::vector<float> values) {
  // The floats are copied in the host's byte order, just as the math fuzzer copies them back out
  // with memcpy.
  std::string bytes(values.size() * sizeof(float), '\0');
  // An empty vector may return a null data pointer, which memcpy does not accept even for zero
  // bytes.
  if (!values.empty()) memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

std::vector<Seed> MathSeeds() {
  // The expressions are postfix. With a = 1, b = 2 and c = -3.5, "a b max c min" takes 2 and then
  // -3.5. "all-args" needs eight additions to reduce nine values to one, "overflow" leaves two
  // values with no operator to join them, and the quotient in "int-min", 2147483648, does not fit
  // a signed 32-bit integer.
  const std::vector<std::pair<std::string, std::string>> expressions = {
      {"add", "2 3 +"},           {"divide", "7 2 /"},         {"quotient", "-7 2 //"},
      {"remainder", "-7 2 %"},    {"power", "2 10 ^"},         {"round", "2.5 round"},
      {"neg-abs", "2.5 neg abs"}, {"floor-ceil", "1.5 floor 0.5 ceil +"},
      {"max-min", "a b max c min"}, {"blanks", "1  2 +"},      {"unknown", "1 foo 2 +"},
      {"overflow", "1 2"},        {"divide-zero", "1 0 /"},    {"int-min", "-2147483648 -1 //"},
      {"all-args", "a b c d e f g h i + + + + + + + +"},
  };
  std::vector<Seed> seeds;
  for (const auto& [name, expression] : expressions) {
    // Nine floats, the most the fuzzer reads, give every name from a to i a value. They are the
    // first part and the expression the second, as the fuzzer expects.
    seeds.push_back({name, JoinFuzzInput({Floats({1, 2, -3.5f, 0, 1e30f, -0.0f, 7, 8, 9}),
                                          expression})});
  }
  return seeds;
}

// --- JSContext natives: the JVM tests' scripts ---

std::vector<Seed> ScriptSeeds() {
  // A leading even byte: one UTF-16 unit per byte.
  const std::vector<std::pair<std::string, std::string>> scripts = {
      {"globals", "var answer = 6 * 7; var doubled = answer * 2;"},
      {"throws", "var before = 'set'; throw new Error('boom'); var after = 1;"},
      {"syntax-error", "var broken = 1; var = ;"},
      {"empty", ""},
      {"arrow-map", "var list = [1, 2, 3].map(x => x * 2);"},
      {"json", "var o = JSON.parse('{\"a\": [1, {\"b\": null}]}'); JSON.stringify(o);"},
      {"class", "class A { constructor(x) { this.x = x; } get y() { return this.x + 1; } }"
                " var a = new A(1); a.y;"},
      {"regexp", "var m = /(\\d+)-(\\w*)/.exec('12-ab'); m[2];"},
  };
  std::vector<Seed> seeds;
  // The prefix is built with a count because the literal "\0" would convert to an empty string.
  // The "empty" seed is therefore a one-byte file: an encoding byte and no script.
  for (const auto& [name, script] : scripts) seeds.push_back({name, std::string(1, '\0') + script});
  // A leading odd byte: UTF-16LE units, here a surrogate pair and a lone surrogate
  // inside a string literal.
  std::string units;
  // Going through a u16string leaves out the literal's terminating zero, which a loop over the
  // bare array would include. D83D DE00 is the pair for U+1F600, and D800 has no partner. A hex
  // escape swallows every hex digit after it, so the quote following D800 must not become one.
  for (char16_t unit : std::u16string(u"var text = '\xD83D\xDE00\xD800';")) {
    // Low byte first, so D83D is stored as 3D D8, matching how the script fuzzer rebuilds each
    // unit from two bytes.
    units += static_cast<char>(unit & 0xff);
    units += static_cast<char>(unit >> 8);
  }
  seeds.push_back({"utf16-surrogates", std::string(1, '\1') + units});
  return seeds;
}

// Stops at the first seed that fails and leaves the ones already written. Files from earlier runs
// are not removed, so a renamed seed leaves its old file behind.
bool WriteSeeds(const std::filesystem::path& folder, const std::vector<Seed>& seeds) {
  // Creates missing parent folders too and accepts an existing folder. A failure here throws
  // instead of returning false.
  std::filesystem::create_directories(folder);
  for (const Seed& seed : seeds) {
    // Binary mode keeps newline bytes from being translated on platforms that do so, which would
    // corrupt serialized messages.
    std::ofstream out(folder / ("seed-" + seed.name), std::ios::binary | std::ios::trunc);
    out.write(seed.bytes.data(), static_cast<std::streamsize>(seed.bytes.size()));
    // A failed open also shows up here, since it puts the stream in a failed state and the write
    // then does nothing.
    if (!out) return false;
  }
  return true;
}

}  // namespace
}  // namespace vantra::fuzz

// Exits with 2 for wrong usage, 1 when a seed cannot be written or a text fixture does not parse,
// and 0 on success.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " <corpus folder>\n";
    return 2;
  }
  using vantra::fuzz::WriteSeeds;
  const std::filesystem::path corpus = argv[1];
  // Each builder runs only after the folder before it was written. A bad fixture in a later
  // builder therefore ends the run with the earlier corpora already updated on disk.
  const bool written = WriteSeeds(corpus / "transform_processor", vantra::fuzz::ProcessorSeeds()) &&
                       WriteSeeds(corpus / "transform_paths", vantra::fuzz::PathSeeds()) &&
                       WriteSeeds(corpus / "resolver", vantra::fuzz::ResolverSeeds()) &&
                       WriteSeeds(corpus / "converter", vantra::fuzz::ConverterSeeds()) &&
                       WriteSeeds(corpus / "math_evaluator", vantra::fuzz::MathSeeds()) &&
                       WriteSeeds(corpus / "js_context", vantra::fuzz::ScriptSeeds());
  if (!written) {
    std::cerr << "could not write the seeds under " << corpus << "\n";
    return 1;
  }
  return 0;
}
