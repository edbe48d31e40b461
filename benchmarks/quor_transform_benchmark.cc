// Transform processor throughput against protobuf's own parse and serialize of
// the same bytes: an identity program and a map over a repeated field, on
// inputs of about 1 KB, 100 KB and 10 MB. Prints engine/baseline time ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "benchmarks/timing_reporter.h"
#include "quor/cc/transform_processor.h"
#include "quor/proto/quor_ast.pb.h"

namespace vantra::quor {
namespace {

// Runs two small transform programs and protobuf's own parse and serialize over the same generated
// messages, then divides the times size by size. The programs are put together from small value
// builders, and the variable ids here tie a variable's declaration to the references to it. A
// run's name is its benchmark's name with the input size appended, and the printing code rebuilds
// those names to find the recorded times, so names and sizes must agree in both places.
constexpr int32_t kInputId = 1;
constexpr int32_t kOutputId = 2;
constexpr int32_t kElementId = 10;
constexpr int64_t kInputSizes[] = {1 << 10, 100 << 10, 10 << 20};

// A message of repeated strings in field 1: MultipartIdentifier's `parts`.
std::string MakeInput(int64_t size) {
  ast::MultipartIdentifier message;
  int64_t bytes = 0;
  // Stops at the first string that reaches the size, so the input exceeds it by less than one
  // string. For 1,024 bytes, strings 0 to 9 take 27 bytes each, 270 in all, and 27 more of 28
  // bytes bring it to 1,026.
  for (int i = 0; bytes < size; ++i) {
    std::string part = "element-" + std::to_string(i) + "-padding-padding";
    // The 2 is one byte of field tag and one of length, as the strings stay below 128 bytes. The
    // size is read here, before the string is moved from.
    bytes += part.size() + 2;
    message.add_parts(std::move(part));
  }
  return message.SerializeAsString();
}

// A field tag of 0 adds no step, so the value refers to the whole variable; any other tag adds one
// step into that field.
Value ReferenceTo(int32_t id, int32_t field_tag) {
  Value value;
  value.mutable_variable_value()->set_variable_id(id);
  if (field_tag != 0) value.mutable_variable_value()->add_steps()->set_field_tag(field_tag);
  return value;
}

Value MessageWithField(int32_t tag, const Value& content) {
  Value value;
  MessageValueField* field = value.mutable_message_value()->add_fields();
  field->set_tag(tag);
  *field->mutable_value() = content;
  return value;
}

Transform ProgramWithOutput(const Value& output) {
  Transform program;
  Variable* input = program.add_variables();
  input->set_variable_id(kInputId);
  input->set_variable_type(QUOR_VARIABLE_TYPE_INPUT);
  Variable* result = program.add_variables();
  result->set_variable_id(kOutputId);
  result->set_variable_type(QUOR_VARIABLE_TYPE_OUTPUT);
  *result->mutable_value() = output;
  return program;
}

// The output is the input itself.
Transform IdentityProgram() { return ProgramWithOutput(ReferenceTo(kInputId, 0)); }

// Each string of field 1 becomes a message {1: string} in field 1.
Transform MapProgram() {
  Value map;
  // The target value below reads the current string through this id, so both must agree.
  map.mutable_map_value()->set_scoped_singular_variable_id(kElementId);
  *map.mutable_map_value()->mutable_repeated_source() = ReferenceTo(kInputId, 1);
  *map.mutable_map_value()->mutable_target_value() =
      MessageWithField(1, ReferenceTo(kElementId, 0));
  return ProgramWithOutput(MessageWithField(1, map));
}

void RunProgram(benchmark::State& state, const Transform& program) {
  const std::string input = MakeInput(state.range(0));
  // Made once per run, outside the loop, so its construction is not timed. The output string also
  // outlives the iterations, as the baseline's does.
  TransformProcessor processor(program);
  std::string output;
  std::vector<std::string*> outputs = {&output};
  for (auto _ : state) {
    Status status = processor.Process({&input}, &outputs);
    if (!status.ok()) state.SkipWithError(status.message().c_str());
    benchmark::DoNotOptimize(output);
  }
  // Counts input bytes, as the baseline does, so throughput stays comparable although the map's
  // output is larger than its input.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}

void BM_ProtobufParseSerialize(benchmark::State& state) {
  const std::string input = MakeInput(state.range(0));
  std::string output;
  for (auto _ : state) {
    ast::MultipartIdentifier message;
    if (!message.ParseFromString(input)) state.SkipWithError("input does not parse");
    message.SerializeToString(&output);
    benchmark::DoNotOptimize(output);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}

void BM_IdentityProgram(benchmark::State& state) { RunProgram(state, IdentityProgram()); }
void BM_MapProgram(benchmark::State& state) { RunProgram(state, MapProgram()); }

// Each Arg gives a run named with its size, such as BM_MapProgram/1024. The unit must stay
// microseconds, since the ratio rows are labelled "us".
void InputSizes(benchmark::internal::Benchmark* benchmark) {
  for (int64_t size : kInputSizes) benchmark->Arg(size);
  benchmark->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_ProtobufParseSerialize)->Apply(InputSizes);
BENCHMARK(BM_IdentityProgram)->Apply(InputSizes);
BENCHMARK(BM_MapProgram)->Apply(InputSizes);

std::string SizeText(int64_t size) {
  // Whole units only, rounded down: 10,485,760 gives "10 MB" and 102,400 gives "100 KB".
  if (size >= (1 << 20)) return std::to_string(size >> 20) + " MB";
  return std::to_string(size >> 10) + " KB";
}

// Prints each program's time over the baseline's for the same input size.
void PrintRatios(const benchmarks::TimingReporter& reporter) {
  std::printf("\nTime ratio to protobuf parse + serialize of the same bytes:\n");
  for (const char* program : {"BM_IdentityProgram", "BM_MapProgram"}) {
    for (int64_t size : kInputSizes) {
      const std::string suffix = "/" + std::to_string(size);
      std::optional<double> ratio =
          reporter.Ratio(program + suffix, "BM_ProtobufParseSerialize" + suffix);
      if (!ratio) continue;
      std::printf("  %-20s %9lld bytes: %8.2f\n", program, static_cast<long long>(size), *ratio);
    }
  }
  struct Row {
    const char* workload;
    const char* program;
    const char* goal;
  };
  const Row rows[] = {{"identity program / protobuf parse+serialize", "BM_IdentityProgram", "<= 0.5"},
                      {"map over a repeated field / protobuf parse+serialize", "BM_MapProgram",
                       "<= 2"}};
  // The goal is printed as text and not checked. A row is written only when both runs have a time.
  for (const Row& row : rows) {
    for (int64_t size : kInputSizes) {
      const std::string suffix = "/" + std::to_string(size);
      benchmarks::PrintRatioRow(reporter, std::string(row.workload) + ", " + SizeText(size),
                                row.program + suffix, "BM_ProtobufParseSerialize" + suffix, "us",
                                row.goal);
    }
  }
}

}  // namespace
}  // namespace vantra::quor

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmarks::TimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  vantra::quor::PrintRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
