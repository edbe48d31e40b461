// Element-to-FlatBuffers conversion of a realistic tree of 10,000 elements
// (containers of text and image elements with layout, style, identifier and
// command properties) against protobuf's own parse of the same bytes. Prints the
// time ratios, and what the natives' copy of the finished bytes adds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "benchmarks/timing_reporter.h"
#include "tessel/pb_to_fb/converter.h"

namespace vantra::tessel::pb_to_fb {
namespace {

// Builds one element tree, serializes it once and times four jobs on those bytes: parsing,
// converting, both together, and both with a copy of the output. All the benchmarks share the
// bytes, so their times can be divided by one another. The reporter records each run's time under
// the benchmark's name, and after the last run the ratios are looked up by those names. A
// benchmark that was filtered out or failed leaves its ratios unprinted.
constexpr int kContainers = 1000;
constexpr int kChildrenPerContainer = 9;  // 1,000 containers + 9,000 leaves

// MutableExtension creates the extension on first use, so each of these helpers adds its own group
// to the element's one properties message and leaves the other groups alone. The margin gets a
// value but no unit.
void AddLayout(Element* element, float width) {
  LayoutProperties* layout =
      element->mutable_properties()->MutableExtension(LayoutProperties::layout_properties);
  layout->mutable_width()->set_value(width);
  layout->mutable_width()->set_unit(DIMENSION_UNIT_POINT);
  layout->mutable_margin()->mutable_all()->set_value(4);
  layout->set_flex_direction(FLEX_DIRECTION_ROW);
}

void AddIdentifier(Element* element, int index) {
  IdentifierProperties* identifier =
      element->mutable_properties()->MutableExtension(IdentifierProperties::identifier_properties);
  identifier->set_identifier("element-" + std::to_string(index));
  identifier->set_class_names("row item");
  (*identifier->mutable_attributes())["index"] = std::to_string(index);
}

// The tap command holds a serial command as an extension, and that holds two commands, each with
// an extension of its own, so the converter meets extensions nested in extensions.
void AddTapCommand(Element* element, int index) {
  Command* on_tap = element->mutable_properties()
                        ->MutableExtension(CommandProperties::command_properties)
                        ->mutable_on_tap();
  SerialCommand* serial = on_tap->MutableExtension(SerialCommand::serial_command);
  serial->add_commands()
      ->MutableExtension(SetEntityCommand::set_entity_command)
      ->set_identifier("selected-" + std::to_string(index));
  serial->add_commands()
      ->MutableExtension(UpdateEntityCommand::update_entity_command)
      ->set_transform("opaque transform bytes");
}

void MakeText(Element* element, int index) {
  AttributedString* text =
      element->mutable_type()->MutableExtension(TextType::text_type)->mutable_text();
  text->set_content("The text of element number " + std::to_string(index));
  StyleRun* run = text->add_style_runs();
  // Eight is the length of "The text", the words that open every content string.
  run->set_length(8);
  run->set_font_name("sans");
  run->set_font_size(14);
  AddLayout(element, 120);
  AddIdentifier(element, index);
}

void MakeImage(Element* element, int index) {
  Image* image = element->mutable_type()->MutableExtension(ImageType::image_type)->mutable_image();
  ImageSource* source = image->add_sources();
  source->set_url("https://images.example/" + std::to_string(index) + ".png");
  source->set_width(64);
  source->set_height(64);
  image->mutable_processor()
      ->MutableExtension(BorderImageProcessor::border_image_processor)
      ->set_corner_radius(8);
  StyleProperties* style =
      element->mutable_properties()->MutableExtension(StyleProperties::style_properties);
  style->set_background_color(0xFF202020);
  style->set_opacity(0.9f);
  AddTapCommand(element, index);
}

// Leaf indexes run on across containers, so container c holds 9c to 9c + 8 and the root's own
// leaves are 8991 to 8999. That makes 999 inner containers with 8,991 leaves, then the root with
// 9.
std::string MakeTreeBytes() {
  Element root;
  root.mutable_type()->MutableExtension(ContainerType::container_type);
  int index = 0;
  for (int c = 0; c < kContainers - 1; ++c) {
    Element* container = root.add_child_elements();
    container->mutable_type()->MutableExtension(ContainerType::container_type);
    AddLayout(container, 360);
    for (int i = 0; i < kChildrenPerContainer; ++i, ++index) {
      Element* child = container->add_child_elements();
      // Positions 2, 5 and 8 become images, which gives each inner container three images and six
      // texts.
      if (i % 3 == 2) {
        MakeImage(child, index);
      } else {
        MakeText(child, index);
      }
    }
  }
  // The root counts as the last container: 10,000 elements in all.
  for (int i = 0; i < kChildrenPerContainer; ++i, ++index)
    MakeText(root.add_child_elements(), index);
  return root.SerializeAsString();
}

// Built on the first call and kept for the life of the process, so every benchmark reads the same
// bytes; the string is never deleted, which avoids a destructor at exit.
const std::string& TreeBytes() {
  static const std::string* bytes = new std::string(MakeTreeBytes());
  return *bytes;
}

void Parse(benchmark::State& state, Element* element) {
  if (!element->ParseFromString(TreeBytes())) state.SkipWithError("tree does not parse");
}

// Each call makes its own builder and destroys it on return, so the allocation and release of the
// output buffer count in the measured time.
void ConvertOnce(benchmark::State& state, const Element& element, bool copy_out) {
  std::unique_ptr<flatbuffers::FlatBufferBuilder> builder = NewConversionBuilder();
  quor::Status status = Convert(element, builder.get(), /*sort_keys=*/false);
  if (!status.ok()) state.SkipWithError(status.message().c_str());
  if (copy_out) {
    // What convert adds for Java: a fresh buffer holding a copy of the output.
    void* copy = std::malloc(builder->GetSize());
    std::memcpy(copy, builder->GetBufferPointer(), builder->GetSize());
    // Without this the compiler may drop the allocation and the copy, since nothing else reads
    // them.
    benchmark::DoNotOptimize(copy);
    std::free(copy);
  }
  benchmark::DoNotOptimize(builder->GetBufferPointer());
}

void BM_ProtobufParse(benchmark::State& state) {
  for (auto _ : state) {
    Element element;
    Parse(state, &element);
    benchmark::DoNotOptimize(element);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(TreeBytes().size()));
}

// The parse stays outside the loop, so only the conversion is timed, over the same element each
// time.
void BM_Convert(benchmark::State& state) {
  Element element;
  Parse(state, &element);
  for (auto _ : state) ConvertOnce(state, element, /*copy_out=*/false);
}

void BM_ParseAndConvert(benchmark::State& state) {
  for (auto _ : state) {
    Element element;
    Parse(state, &element);
    ConvertOnce(state, element, /*copy_out=*/false);
  }
}

void BM_ParseConvertAndCopy(benchmark::State& state) {
  for (auto _ : state) {
    Element element;
    Parse(state, &element);
    ConvertOnce(state, element, /*copy_out=*/true);
  }
}

// All four use milliseconds because the reporter keeps times in each benchmark's own unit: a ratio
// across two units would be meaningless, and the table row labels both times "ms".
BENCHMARK(BM_ProtobufParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndConvert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseConvertAndCopy)->Unit(benchmark::kMillisecond);

void PrintRatio(const benchmarks::TimingReporter& reporter, const char* name, const char* base) {
  if (std::optional<double> ratio = reporter.Ratio(name, base)) {
    std::printf("  %-24s / %-20s %6.2f\n", name, base, *ratio);
  }
}

// Prints the time ratios of the conversion steps after every run.
void PrintRatios(const benchmarks::TimingReporter& reporter) {
  std::printf("\nTree of %d elements, %zu bytes serialized. Time ratios:\n",
              kContainers * (kChildrenPerContainer + 1), TreeBytes().size());
  PrintRatio(reporter, "BM_Convert", "BM_ProtobufParse");
  PrintRatio(reporter, "BM_ParseAndConvert", "BM_ProtobufParse");
  // Divides by the run without the copy, so the excess over 1 is the copy's cost: 1.05 would mean
  // 5% more time.
  PrintRatio(reporter, "BM_ParseConvertAndCopy", "BM_ParseAndConvert");
  benchmarks::PrintRatioRow(reporter, "parse + convert / protobuf parse, 10,000 elements",
                            "BM_ParseAndConvert", "BM_ProtobufParse", "ms", "<= 1.3");
}

}  // namespace
}  // namespace vantra::tessel::pb_to_fb

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows, so whatever is left is unknown and ends the program
  // before any run.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmarks::TimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  vantra::tessel::pb_to_fb::PrintRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
