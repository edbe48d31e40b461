// Cost of one resolve as the libvyl native performs it (parse the tree and the
// model, resolve, serialize the tree) against protobuf parse plus serialize of the
// same tree, per element. The document has 1,000 rules; the matching ones are id
// rules that each retag one leaf, the others name nothing in the tree.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "benchmarks/timing_reporter.h"
#include "tessel/proto/element.pb.h"
#include "tessel/proto/properties/identifier_properties.pb.h"
#include "tessel/proto/types/component_type.pb.h"
#include "tessel/vyl/cc/element_tree.h"
#include "tessel/vyl/cc/resolver.h"
#include "tessel/vyl/cc/testing/rule_programs.h"
#include "tessel/vyl/proto/vyl_ast.pb.h"

namespace {

using vantra::tessel::Element;
using vantra::tessel::IdentifierProperties;
using vantra::tessel::Model;
namespace ast = vantra::tessel::vyl::ast;

// Times a full resolve round, from serialized tree and model to serialized result, and the same
// round without the resolve. One setup is a broad, shallow tree where only chosen leaves match;
// the other is a chain in which every element matches. Inputs are generated and the document is
// indexed before the loop, so neither is timed. The recorded times are then paired by benchmark
// name, so the tree size in a name must equal that of its baseline.
constexpr int kRulesInDocument = 1000;

std::string ElementId(int index) { return "e" + std::to_string(index); }

// Element 123 gets identifier "e123", tag "t3", classes "c23 k4" and key "key-123". Only the
// identifier and the key are unique; tags and classes repeat across the tree.
void SetNames(int index, Element* element) {
  IdentifierProperties* names =
      element->mutable_properties()->MutableExtension(IdentifierProperties::identifier_properties);
  names->set_identifier(ElementId(index));
  names->set_tag_name("t" + std::to_string(index % 10));
  names->set_class_names("c" + std::to_string(index % 50) + " k" + std::to_string(index % 7));
  element->set_key("key-" + std::to_string(index));
}

// Rounded down: 31 for 1,000 elements, 100 for 10,000 and 316 for 100,000. The tree and the rules
// must both use it, so that the rules' targets fall on leaves.
int BranchCount(int elements) { return static_cast<int>(std::sqrt(elements)); }

// A root, about sqrt(n) children under it and the rest as leaves under those.
std::string SerializedTree(int elements) {
  Element root;
  SetNames(0, &root);
  const int branches = BranchCount(elements);
  for (int b = 0; b < branches; ++b) SetNames(1 + b, root.add_child_elements());
  // Leaves are dealt out in turn. With 1,000 elements, 1 to 31 are branches and 32 to 999 leaves;
  // leaf 32 goes to child 32 % 31 = 1, the second branch.
  for (int i = 1 + branches; i < elements; ++i) {
    SetNames(i, root.mutable_child_elements(i % branches)->add_child_elements());
  }
  return root.SerializeAsString();
}

std::string SerializedModel() {
  Model model;
  auto* fields = model.MutableExtension(vantra::tessel::Struct::struct_model)->mutable_fields();
  for (int i = 0; i < 10; ++i) (*fields)["field" + std::to_string(i)].set_string_value("value");
  return model.SerializeAsString();
}

// Any kind other than "tag" or "id" is taken as a class. Id and class names go in as secondary
// selectors, a tag as the simple selector's own. The rule is copied, so one can serve many calls.
void AddRule(const std::string& kind, const std::string& name, const vantra::quor::Transform& rule,
             ast::VYLDocument* document) {
  ast::CSSStyleRule* style_rule = document->add_rules()->mutable_style_rule();
  ast::CSSSimpleSelector* selector = style_rule->add_selectors()->mutable_simple_selector();
  if (kind == "tag") {
    selector->mutable_tag_selector()->set_identifier(name);
  } else if (kind == "id") {
    selector->add_secondary_selectors()->mutable_id_selector()->set_identifier(name);
  } else {
    selector->add_secondary_selectors()->mutable_class_selector()->set_identifier(name);
  }
  *style_rule->mutable_transform() = rule;
}

ast::VYLDocument Document(int elements, int matching_rules) {
  ast::VYLDocument document;
  const vantra::quor::Transform rule = vantra::tessel::vyl::testing::SetTagNameRule("styled");
  // Each matching rule names one leaf, so that every application costs the same.
  const int first_leaf = 1 + BranchCount(elements);
  // Spreads the targets evenly over the leaves, without dividing by zero when nothing matches. For
  // 10,000 elements and 100 rules the first leaf is 101 and the stride 9,899 / 100 = 98, so the
  // last target is 101 + 99 * 98 = 9,803.
  const int stride = matching_rules == 0 ? 0 : (elements - first_leaf) / matching_rules;
  for (int m = 0; m < matching_rules; ++m) {
    AddRule("id", ElementId(first_leaf + m * stride), rule, &document);
  }
  const char* kinds[] = {"id", "tag", "class"};
  // Fills the document up to 1,000 rules, so its size stays the same whatever the number of
  // matches; with 1,000 matching rules none are added.
  for (int r = matching_rules; r < kRulesInDocument; ++r) {
    AddRule(kinds[r % 3], "missing" + std::to_string(r), rule, &document);
  }
  return document;
}

void BM_ParseAndSerialize(benchmark::State& state) {
  const std::string tree = SerializedTree(state.range(0));
  const std::string model = SerializedModel();
  for (auto _ : state) {
    Element element;
    Model data;
    element.ParseFromString(tree);
    // The model is not used here, but a resolve has to parse it, so the baseline pays for it too.
    data.ParseFromString(model);
    benchmark::DoNotOptimize(element.SerializeAsString());
  }
  // The flags turn the count into time per element: 10,000 elements at 5 ms per iteration give 500
  // ns.
  state.counters["per_element"] = benchmark::Counter(
      state.range(0), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Resolve(benchmark::State& state) {
  const int elements = state.range(0);
  const std::string tree = SerializedTree(elements);
  const std::string model = SerializedModel();
  const ast::VYLDocument document = Document(elements, state.range(1));
  vantra::tessel::vyl::Resolver resolver;
  if (!resolver.Init(document).ok()) state.SkipWithError("document does not index");
  for (auto _ : state) {
    // Resolving changes the element, so each iteration needs a new one. The tree is given pointers
    // to it and to the model, and being declared last is destroyed before them.
    Element element;
    Model data;
    element.ParseFromString(tree);
    data.ParseFromString(model);
    std::unique_ptr<vantra::tessel::vyl::Tree> root =
        std::make_unique<vantra::tessel::vyl::ElementTree>(&data, &element);
    if (!resolver.Resolve(root).ok()) state.SkipWithError("resolve failed");
    benchmark::DoNotOptimize(element.SerializeAsString());
  }
  state.counters["per_element"] = benchmark::Counter(
      elements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A chain of `elements`, each the only child of the one before, all of class
// "row", and a document whose one class rule matches every element: each
// application carries the element's whole subtree.
std::string SerializedChain(int elements) {
  Element root;
  Element* element = &root;
  for (int i = 0; i < elements; ++i) {
    if (i > 0) element = element->add_child_elements();
    SetNames(i, element);
    // Replaces the class names that SetNames has just set, so that the one class rule matches.
    element->mutable_properties()
        ->MutableExtension(IdentifierProperties::identifier_properties)
        ->set_class_names("row");
  }
  return root.SerializeAsString();
}

void BM_ResolveChain(benchmark::State& state) {
  const int elements = state.range(0);
  const std::string tree = SerializedChain(elements);
  const std::string model = SerializedModel();
  ast::VYLDocument document;
  AddRule("class", "row", vantra::tessel::vyl::testing::SetTagNameRule("styled"), &document);
  vantra::tessel::vyl::Resolver resolver;
  if (!resolver.Init(document).ok()) state.SkipWithError("document does not index");
  for (auto _ : state) {
    Element element;
    Model data;
    element.ParseFromString(tree);
    data.ParseFromString(model);
    std::unique_ptr<vantra::tessel::vyl::Tree> root =
        std::make_unique<vantra::tessel::vyl::ElementTree>(&data, &element);
    if (!resolver.Resolve(root).ok()) state.SkipWithError("resolve failed");
    benchmark::DoNotOptimize(element.SerializeAsString());
  }
  state.counters["per_element"] = benchmark::Counter(
      elements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

constexpr int kShortChain = 12;
// Protobuf's parser by default rejects messages nested more than 100 deep. Each element of the
// chain is one level and its properties add more, so this value has little room to grow.
constexpr int kLongChain = 90;

BENCHMARK(BM_ResolveChain)->Arg(kShortChain)->Arg(kLongChain)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_ParseAndSerialize)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// Three tree sizes with 100 matching rules, then 0, 500 and 1,000 matches at 10,000 elements. A
// tree size without a baseline run of the same size gets no ratio.
BENCHMARK(BM_Resolve)
    ->Args({1000, 100})
    ->Args({10000, 100})
    ->Args({100000, 100})
    ->Args({10000, 0})
    ->Args({10000, 500})
    ->Args({10000, 1000})
    ->Unit(benchmark::kMillisecond);

// Prints each resolve against the baseline of its tree size.
void PrintRatios(const benchmarks::TimingReporter& reporter) {
  const std::string kResolve = "BM_Resolve/";
  for (const auto& [name, time] : reporter.times()) {
    // The slash in the prefix keeps out the chain runs. For "BM_Resolve/10000/100" the text up to
    // the next slash, "10000", selects the baseline "BM_ParseAndSerialize/10000".
    if (name.rfind(kResolve, 0) != 0) continue;
    const std::string rest = name.substr(kResolve.size());
    const std::string elements = rest.substr(0, rest.find('/'));
    if (std::optional<double> ratio = reporter.Ratio(name, "BM_ParseAndSerialize/" + elements)) {
      std::printf("%s: %.2fx protobuf parse+serialize of the same tree\n", name.c_str(), *ratio);
    }
  }
  // Per element: a long chain against a short one, every element matching.
  const std::optional<double> long_chain =
      reporter.Time("BM_ResolveChain/" + std::to_string(kLongChain));
  const std::optional<double> short_chain =
      reporter.Time("BM_ResolveChain/" + std::to_string(kShortChain));
  // Dividing by the chain length gives time per element; if cost grows in step with length, the
  // ratio stays near 1.
  if (long_chain && short_chain) {
    benchmarks::PrintRatioRow("resolver, all matching, per element: chain of " +
                                  std::to_string(kLongChain) + " / chain of " +
                                  std::to_string(kShortChain),
                              *long_chain / kLongChain, *short_chain / kShortChain, "us", "<= 1.3");
  }
  benchmarks::PrintRatioRow(reporter, "resolve 10,000 elements, 100 matching rules / parse+serialize",
                            "BM_Resolve/10000/100", "BM_ParseAndSerialize/10000", "ms", "-");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmarks::TimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
