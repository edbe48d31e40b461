// Load-time registration inside libraries built from libquor's and libvyl's object
// lists, both loaded into this process: the files each adds to its generated
// pool, in order and with their imports, and the extensions it registers.
#include <dlfcn.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::UnorderedElementsAreArray;
using testing::StartsWith;

// Loads two probe libraries, turns the text report of each into a LoadReport and compares it with
// tables of files, imports, extensions and initialiser orders. The suite setup loads both
// libraries once, and the tests only read the two stored reports. ExpectSchemaFiles() checks which
// files were added and that imports precede their users. ExpectedLoadSequence() replays the
// initialiser tables to compute the exact interleaving of files and extensions that
// ExpectLoadSequence() then requires. The tables depend on one another, so a new schema file or
// extension has to be entered in each one that covers it.
struct LoadReport {
  std::vector<std::string> files;       // "<name> <import>...", in the order added
  std::vector<std::string> extensions;  // "<number> <extendee> <type> 11 0 0"
  // Names of added files that the library's pool could not build; expected to be empty.
  std::vector<std::string> missing;
  // "file <name>" and "extension <number>", interleaved in the order they happened
  std::vector<std::string> sequence;
  // Size of the library's generated database, to be compared with the number of recorded
  // additions.
  size_t pool_files = 0;
  // "yes" or "no" as reported; stays empty if the library could not be loaded, which matches
  // neither.
  std::string identifier_properties;
};

// Splits each line at its first space into a kind and the rest. "extension 168772996
// vantra.tessel.Properties ..." puts everything after the kind into extensions and "extension
// 168772996" into sequence. Lines of an unknown kind are ignored.
LoadReport ReadReport(const char* text) {
  LoadReport report;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t space = line.find(' ');
    const std::string kind = line.substr(0, space);
    // A line without a space is all kind and has an empty rest; without this test, npos + 1 would
    // wrap to 0 and the rest would repeat the whole line.
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (kind == "file" || kind == "extension") {
      // Keeps just the first word, the file name or the extension number. A file without imports
      // has no further space, so find gives npos and substr takes the whole rest.
      report.sequence.push_back(kind + " " + rest.substr(0, rest.find(' ')));
    }
    if (kind == "file") report.files.push_back(rest);
    if (kind == "extension") report.extensions.push_back(rest);
    if (kind == "missing") report.missing.push_back(rest);
    if (kind == "pool_files") report.pool_files = std::stoul(rest);
    if (kind == "identifier_properties") report.identifier_properties = rest;
  }
  return report;
}

// Loads a probe library (each keeps its own protobuf runtime) and reads its report.
LoadReport LoadAndReport(const char* path) {
  // The library's static initialisers run inside dlopen, so its records are complete when the call
  // returns. RTLD_LOCAL keeps its symbols out of the global scope, where the two protobuf runtimes
  // could otherwise bind to each other. The handle is never closed, so the library stays loaded
  // for the rest of the process.
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    ADD_FAILURE() << dlerror();
    // Callers get an empty report rather than a null one, so the tests can still read it and fail
    // on their size checks.
    return {};
  }
  using ReportFunction = const char* (*)();
  // The lookup by plain name works because the probe exports the function with C linkage and
  // default visibility.
  auto report = reinterpret_cast<ReportFunction>(dlsym(library, "SchemaPoolReport"));
  if (report == nullptr) {
    ADD_FAILURE() << "no SchemaPoolReport in " << path;
    return {};
  }
  // ReadReport copies the text into strings of this binary, so nothing in the report points into
  // the library.
  return ReadReport(report());
}

// Path prefixes for the tables below, joined by the compiler to the literal that follows: T
// "type.proto" is "tessel/proto/type.proto". In the file table, a space at the end of a literal
// separates a file from its next import, and only a comma ends an entry; without the comma, two
// entries would merge into one string.
#define T "tessel/proto/"
#define Q "quor/proto/"

// Every schema file and its imports, in import order, in the order in which
// libquor adds them: the UI files with their imports first, then the Quor files
// that no UI file imports. (protobuf 3.21 registers a file's imports in name
// order rather than import order, so the order among files that do not import one
// another is not compared exactly.)
const std::vector<std::string> kSchemaFiles = {
    T "type.proto",
    T "properties.proto",
    T "element.proto " T "properties.proto " T "type.proto",
    T "shared/command.proto",
    T "shared/text/attributed_string.proto " T "shared/command.proto",
    T "types/text_type.proto " T "shared/text/attributed_string.proto " T "type.proto",
    T "shared/image/image.proto",
    T "types/image_type.proto " T "shared/image/image.proto " T "type.proto",
    T "types/expandable_text_type.proto " T "shared/text/attributed_string.proto " T "type.proto",
    T "commands/sender_state.proto",
    T "types/editable_text_type.proto " T "commands/sender_state.proto " T "shared/command.proto "
      T "shared/text/attributed_string.proto " T "type.proto",
    T "types/container_type.proto " T "type.proto",
    T "templates/template_config.proto",
    T "types/component_type.proto " T "templates/template_config.proto " T "type.proto",
    T "shared/layout/dimension.proto",
    T "shared/layout/dimension_edges.proto " T "shared/layout/dimension.proto",
    T "shared/layout/point.proto",
    T "types/collection_type.proto " T "commands/sender_state.proto " T "element.proto "
      T "shared/command.proto " T "shared/layout/dimension_edges.proto "
      T "shared/layout/point.proto " T "type.proto",
    T "types/cell_type.proto " T "type.proto",
    T "types/animated_vector_type.proto " T "commands/sender_state.proto "
      T "shared/command.proto " T "type.proto",
    T "templates/uri_template_config.proto " T "templates/template_config.proto",
    T "templates/decorator_config.proto",
    T "templates/uri_decorator_config.proto " T "templates/decorator_config.proto",
    T "templates/native_template_config.proto " T "templates/template_config.proto",
    T "templates/java_script_template_config.proto " T "templates/template_config.proto",
    Q "quor_field.proto",
    Q "quor_field_type.proto",
    Q "quor_type.proto " Q "quor_field.proto " Q "quor_field_type.proto",
    Q "quor_variable_type.proto",
    Q "quor_value.proto",
    Q "quor_variable.proto " Q "quor_variable_type.proto " Q "quor_value.proto",
    Q "quor_transform.proto " Q "quor_type.proto " Q "quor_variable.proto",
    Q "quor_ast.proto " Q "quor_transform.proto " Q "quor_type.proto " Q "quor_value.proto",
    "tessel/vyl/proto/vyl_ast.proto " Q "quor_ast.proto " Q "quor_transform.proto",
    T "templates/vyl_decorator_config.proto " T "templates/decorator_config.proto "
      "tessel/vyl/proto/vyl_ast.proto",
    T "templates/quor_template_config.proto " T "templates/template_config.proto",
    T "templates/decorated_template_config.proto " T "templates/decorator_config.proto "
      T "templates/template_config.proto",
    T "shared/layout/size.proto",
    T "shared/image/image_processors/border_image_processor.proto " T "shared/image/image.proto",
    T "properties/style_properties.proto " T "properties.proto",
    T "properties/layout_properties.proto " T "properties.proto " T "shared/layout/dimension.proto "
      T "shared/layout/dimension_edges.proto",
    T "properties/identifier_properties.proto " T "properties.proto",
    T "properties/command_properties.proto " T "properties.proto " T "shared/command.proto "
      T "shared/layout/dimension_edges.proto",
    T "properties/accessibility_properties.proto " T "properties.proto",
    T "properties/style/background_color.proto " T "properties/style_properties.proto",
    T "device/environment_entities_config.proto " T "types/component_type.proto",
    T "device/device_orientation.proto",
    T "contrib/types/scrollable_container_type.proto " T "commands/sender_state.proto "
      T "shared/command.proto " T "shared/layout/point.proto " T "shared/layout/size.proto "
      T "type.proto",
    T "commands/update_entity_command.proto " T "shared/command.proto",
    T "commands/transform_entity_command.proto " Q "quor_transform.proto "
      T "commands/sender_state.proto " T "shared/command.proto",
    T "commands/set_entity_command.proto " T "shared/command.proto",
    T "commands/serial_command.proto " T "shared/command.proto",
    T "commands/parallel_command.proto " T "shared/command.proto",
    T "commands/optimistic_update_command.proto " T "shared/command.proto",
    T "commands/dynamic_entities_command.proto " Q "quor_transform.proto "
      T "types/component_type.proto " T "shared/command.proto",
    T "commands/delayed_command.proto " T "shared/command.proto",
    Q "quor_status.proto",
    Q "impl_empty_message.proto",
    Q "impl_value_message.proto",
};

// libvyl's rule-input schema, which libquor does not carry.
const char kRuleInputFile[] =
    "tessel/vyl/proto/vyl_input.proto tessel/proto/element.proto "
    "tessel/proto/types/component_type.proto";

// The 59 files shared with libquor plus the rule input, 60 in all. Its place at the end carries no
// meaning, because the list is compared without regard to order or used as a lookup of imports.
std::vector<std::string> LibvylSchemaFiles() {
  std::vector<std::string> files = kSchemaFiles;
  files.push_back(kRuleInputFile);
  return files;
}

// The Quor files that no other schema file imports: libquor adds them after the
// UI schema, libvyl before it.
const std::vector<std::string> kUnimportedQuorFiles = {
    "quor/proto/quor_status.proto",
    "quor/proto/impl_empty_message.proto",
    "quor/proto/impl_value_message.proto",
};

// Package prefix of the message names in a registration, with its final dot.
#define X "vantra.tessel."
// The last three columns of an extension line: field type 11, which is protobuf's number for a
// message field, then 0 for not repeated and 0 for not packed. The leading space separates them
// from the type name.
#define MESSAGE_EXTENSION " 11 0 0"

// Ties a registration to the file whose turn in the UI initialiser triggers it. declared_in has to
// equal an entry of kUiInitialiserFiles exactly, or the expected sequence leaves the extension out
// and its size check fails. The first word of registration is the extension number.
struct ExtensionRegistration {
  const char* declared_in;
  const char* registration;  // as the report gives it
};

// Both libraries register the 39 extensions in this order, each after its file.
const std::vector<ExtensionRegistration> kExtensions = {
    {T "types/text_type.proto", "158796380 " X "Type " X "TextType" MESSAGE_EXTENSION},
    {T "types/image_type.proto", "158796345 " X "Type " X "ImageType" MESSAGE_EXTENSION},
    {T "types/expandable_text_type.proto",
     "193805739 " X "Type " X "ExpandableTextType" MESSAGE_EXTENSION},
    {T "types/editable_text_type.proto",
     "191923252 " X "Type " X "EditableTextType" MESSAGE_EXTENSION},
    {T "types/editable_text_type.proto",
     "194116769 " X "SenderState " X "EditableTextSenderState" MESSAGE_EXTENSION},
    {T "types/container_type.proto", "158796327 " X "Type " X "ContainerType" MESSAGE_EXTENSION},
    {T "types/component_type.proto", "168777401 " X "Type " X "ComponentType" MESSAGE_EXTENSION},
    {T "types/component_type.proto", "188495463 " X "Model " X "Struct" MESSAGE_EXTENSION},
    {T "types/component_type.proto",
     "188490103 " X "EntitiesConfig " X "LocalEntitiesConfig" MESSAGE_EXTENSION},
    {T "types/collection_type.proto", "158796298 " X "Type " X "CollectionType" MESSAGE_EXTENSION},
    {T "types/collection_type.proto",
     "198239242 " X "SenderState " X "CollectionSenderState" MESSAGE_EXTENSION},
    {T "types/cell_type.proto", "160982084 " X "Type " X "CellType" MESSAGE_EXTENSION},
    {T "types/animated_vector_type.proto",
     "192475008 " X "Type " X "AnimatedVectorType" MESSAGE_EXTENSION},
    {T "types/animated_vector_type.proto",
     "196573526 " X "SenderState " X "AnimatedVectorSenderState" MESSAGE_EXTENSION},
    {T "templates/uri_template_config.proto",
     "172035250 " X "TemplateConfig " X "UriTemplateConfig" MESSAGE_EXTENSION},
    {T "templates/uri_decorator_config.proto",
     "184875430 " X "DecoratorConfig " X "UriDecoratorConfig" MESSAGE_EXTENSION},
    {T "templates/native_template_config.proto",
     "204237873 " X "TemplateConfig " X "NativeTemplateConfig" MESSAGE_EXTENSION},
    {T "templates/java_script_template_config.proto",
     "170866912 " X "TemplateConfig " X "JavaScriptTemplateConfig" MESSAGE_EXTENSION},
    {T "templates/vyl_decorator_config.proto",
     "184875393 " X "DecoratorConfig " X "VylDecoratorConfig" MESSAGE_EXTENSION},
    {T "templates/quor_template_config.proto",
     "169768054 " X "TemplateConfig " X "QuorTemplateConfig" MESSAGE_EXTENSION},
    {T "templates/decorated_template_config.proto",
     "184872809 " X "TemplateConfig " X "DecoratedTemplateConfig" MESSAGE_EXTENSION},
    {T "shared/image/image_processors/border_image_processor.proto",
     "154604025 " X "ImageProcessor " X "BorderImageProcessor" MESSAGE_EXTENSION},
    {T "properties/style_properties.proto",
     "168774549 " X "Properties " X "StyleProperties" MESSAGE_EXTENSION},
    {T "properties/layout_properties.proto",
     "168772996 " X "Properties " X "LayoutProperties" MESSAGE_EXTENSION},
    {T "properties/identifier_properties.proto",
     "183314536 " X "Properties " X "IdentifierProperties" MESSAGE_EXTENSION},
    {T "properties/command_properties.proto",
     "168774585 " X "Properties " X "CommandProperties" MESSAGE_EXTENSION},
    {T "properties/accessibility_properties.proto",
     "168774763 " X "Properties " X "AccessibilityProperties" MESSAGE_EXTENSION},
    {T "properties/style/background_color.proto",
     "189078944 " X "StyleProperties.StylePropertiesExtensions " X
     "BackgroundColor" MESSAGE_EXTENSION},
    {T "device/environment_entities_config.proto",
     "212323971 " X "EntitiesConfig " X "EnvironmentEntitiesConfig" MESSAGE_EXTENSION},
    {T "contrib/types/scrollable_container_type.proto",
     "197633010 " X "Type " X "ScrollableContainerType" MESSAGE_EXTENSION},
    {T "contrib/types/scrollable_container_type.proto",
     "193804845 " X "SenderState " X "ScrollSenderState" MESSAGE_EXTENSION},
    {T "commands/update_entity_command.proto",
     "170382760 " X "Command " X "UpdateEntityCommand" MESSAGE_EXTENSION},
    {T "commands/transform_entity_command.proto",
     "194114827 " X "Command " X "TransformEntityCommand" MESSAGE_EXTENSION},
    {T "commands/set_entity_command.proto",
     "170382720 " X "Command " X "SetEntityCommand" MESSAGE_EXTENSION},
    {T "commands/serial_command.proto",
     "170382688 " X "Command " X "SerialCommand" MESSAGE_EXTENSION},
    {T "commands/parallel_command.proto",
     "170382656 " X "Command " X "ParallelCommand" MESSAGE_EXTENSION},
    {T "commands/optimistic_update_command.proto",
     "170382629 " X "Command " X "OptimisticUpdateCommand" MESSAGE_EXTENSION},
    {T "commands/dynamic_entities_command.proto",
     "206181248 " X "Command " X "DynamicEntitiesCommand" MESSAGE_EXTENSION},
    {T "commands/delayed_command.proto",
     "182590845 " X "Command " X "DelayedCommand" MESSAGE_EXTENSION},
};

// The files of the UI initialiser, which registers each file (its imports first)
// and then the extensions that the file declares.
const std::vector<std::string> kUiInitialiserFiles = {
    T "type.proto",
    T "properties.proto",
    T "element.proto",
    T "types/text_type.proto",
    T "types/image_type.proto",
    T "types/expandable_text_type.proto",
    T "types/editable_text_type.proto",
    T "types/container_type.proto",
    T "types/component_type.proto",
    T "types/collection_type.proto",
    T "types/cell_type.proto",
    T "types/animated_vector_type.proto",
    T "templates/uri_template_config.proto",
    T "templates/uri_decorator_config.proto",
    T "templates/template_config.proto",
    T "templates/native_template_config.proto",
    T "templates/java_script_template_config.proto",
    T "templates/vyl_decorator_config.proto",
    T "templates/quor_template_config.proto",
    T "templates/decorator_config.proto",
    T "templates/decorated_template_config.proto",
    T "shared/command.proto",
    T "shared/text/attributed_string.proto",
    T "shared/layout/size.proto",
    T "shared/layout/point.proto",
    T "shared/layout/dimension_edges.proto",
    T "shared/layout/dimension.proto",
    T "shared/image/image.proto",
    T "shared/image/image_processors/border_image_processor.proto",
    T "properties/style_properties.proto",
    T "properties/layout_properties.proto",
    T "properties/identifier_properties.proto",
    T "properties/command_properties.proto",
    T "properties/accessibility_properties.proto",
    T "properties/style/background_color.proto",
    T "device/environment_entities_config.proto",
    T "device/device_orientation.proto",
    T "contrib/types/scrollable_container_type.proto",
    T "commands/update_entity_command.proto",
    T "commands/transform_entity_command.proto",
    T "commands/set_entity_command.proto",
    T "commands/serial_command.proto",
    T "commands/sender_state.proto",
    T "commands/parallel_command.proto",
    T "commands/optimistic_update_command.proto",
    T "commands/dynamic_entities_command.proto",
    T "commands/delayed_command.proto",
};

// Each library's initialisers in the order the loader runs them; "ui" stands for
// the UI initialiser, every other entry registers one file.
const std::vector<std::string> kLibquorInitialisers = {
    "ui",
    "tessel/vyl/proto/vyl_ast.proto",
    Q "quor_ast.proto",
    Q "quor_status.proto",
    Q "quor_transform.proto",
    Q "quor_type.proto",
    Q "quor_field.proto",
    Q "quor_field_type.proto",
    Q "quor_variable.proto",
    Q "quor_value.proto",
    Q "quor_variable_type.proto",
    Q "impl_empty_message.proto",
    Q "impl_value_message.proto",
};

// Differs from libquor in more than position. The rule input comes before "ui" and pulls in
// element.proto and component_type.proto with their imports, so those files are added earlier than
// the UI initialiser would add them. Entries whose file is already in, such as vyl_ast.proto after
// "ui", add nothing but keep the list true to the initialisers.
const std::vector<std::string> kLibvylInitialisers = {
    Q "quor_status.proto",
    Q "impl_empty_message.proto",
    Q "impl_value_message.proto",
    "tessel/vyl/proto/vyl_input.proto",
    "ui",
    "tessel/vyl/proto/vyl_ast.proto",
    Q "quor_ast.proto",
    Q "quor_transform.proto",
    Q "quor_variable.proto",
    Q "quor_variable_type.proto",
    Q "quor_type.proto",
    Q "quor_field.proto",
    Q "quor_field_type.proto",
    Q "quor_value.proto",
};

#undef MESSAGE_EXTENSION
#undef X
#undef Q
#undef T

// Splits on whitespace: word 0 is the file name or extension number and the rest are imports or
// further columns. An empty line gives an empty vector, so callers that read word 0 need a line
// with content.
std::vector<std::string> Split(const std::string& line) {
  std::istringstream words(line);
  std::vector<std::string> out;
  for (std::string word; words >> word;) out.push_back(word);
  return out;
}

// The schema files come first, each after its imports, with the imports the
// schemas give; after them protobuf adds only its own files. Returns the names of
// the schema files in the order added.
std::vector<std::string> ExpectSchemaFiles(const LoadReport& report,
                                           const std::vector<std::string>& schema_files) {
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(report.missing.empty()) << report.missing.front();
  // Equal counts show that the wrap recorded as many additions as the generated database holds
  // files, so none got in by another way.
  EXPECT_EQ(report.pool_files, report.files.size());
  // The range below would run past the end of a shorter list. The empty result makes the caller's
  // size assertion stop the test.
  if (report.files.size() < schema_files.size()) {
    ADD_FAILURE() << "only " << report.files.size() << " files added";
    return {};
  }
  // The first schema_files.size() lines are taken as the schema files; any protobuf file among
  // them would fail the comparison below.
  std::vector<std::string> added(report.files.begin(),
                                 report.files.begin() + schema_files.size());
  for (size_t i = schema_files.size(); i < report.files.size(); ++i) {
    EXPECT_THAT(report.files[i], StartsWith("google/protobuf/"));
  }
  // Compares whole lines, so the imports and their order within a line must match, while the order
  // of the files is left to the loop below and to ExpectLoadSequence().
  EXPECT_THAT(added, UnorderedElementsAreArray(schema_files));
  // Names already passed. For element.proto, both properties.proto and type.proto must be in here
  // by the time its line is reached.
  std::set<std::string> earlier;
  std::vector<std::string> names;
  for (const std::string& line : added) {
    const std::vector<std::string> file = Split(line);
    // Starts at 1 because word 0 is the file itself, which joins the set only after its imports
    // have been checked.
    for (size_t i = 1; i < file.size(); ++i) {
      EXPECT_EQ(earlier.count(file[i]), 1u) << file[0] << " added before " << file[i];
    }
    earlier.insert(file[0]);
    names.push_back(file[0]);
  }
  return names;
}

// What a library's initialisers add and register, in order, as "file <name>" and
// "extension <number>": a file once, after its imports, and the UI initialiser's
// extensions right after their own file. protobuf 3.21 registers a file's imports in
// name order, not in import order.
std::vector<std::string> ExpectedLoadSequence(const std::vector<std::string>& initialisers,
                                              const std::vector<std::string>& schema_files) {
  // Imports by file name, taken from the same table that the reports are compared with, so the
  // graph is written down only once.
  std::map<std::string, std::vector<std::string>> imports;
  for (const std::string& line : schema_files) {
    std::vector<std::string> file = Split(line);
    imports[file[0]].assign(file.begin() + 1, file.end());
  }
  std::set<std::string> added;
  std::vector<std::string> sequence;
  // A std::function captured by reference, because a lambda has no name of its own through which
  // it could call itself.
  std::function<void(const std::string&)> add = [&](const std::string& name) {
    // Marks the file before following its imports, so a file reached by several paths is added
    // once, at the first of them.
    if (!added.insert(name).second) return;
    // Sorts a copy, leaving the recorded import order alone. A name missing from the table gets an
    // empty import list here but still enters the sequence, which the callers' size checks then
    // expose.
    std::vector<std::string> in_name_order = imports[name];
    std::sort(in_name_order.begin(), in_name_order.end());
    for (const std::string& import : in_name_order) add(import);
    // Appended after the recursion, so imports precede the file. From an empty start,
    // vyl_input.proto gives properties, type, element, template_config, component_type and then
    // vyl_input itself.
    sequence.push_back("file " + name);
  };
  for (const std::string& initialiser : initialisers) {
    // An ordinary initialiser adds its file and any imports still absent, and registers no
    // extension.
    if (initialiser != "ui") {
      add(initialiser);
      continue;
    }
    for (const std::string& file : kUiInitialiserFiles) {
      // Often a no-op, since an earlier import may have brought the file in, but its extensions
      // are still due at this turn. In libvyl, component_type.proto is added through the rule
      // input, while its three extensions wait until the UI initialiser reaches it.
      add(file);
      // Scans the whole table so that several extensions of one file keep their table order:
      // editable_text_type.proto gives 191923252 and then 194116769. A file that declares none
      // adds nothing.
      for (const ExtensionRegistration& extension : kExtensions) {
        if (file == extension.declared_in) {
          sequence.push_back("extension " + Split(extension.registration)[0]);
        }
      }
    }
  }
  return sequence;
}

// The load sequence starts with the expected one; only protobuf's own files follow.
void ExpectLoadSequence(const LoadReport& report, const std::vector<std::string>& expected) {
  // Has to stop the function on failure, because the range below needs at least expected.size()
  // entries.
  ASSERT_GE(report.sequence.size(), expected.size());
  // An exact, ordered comparison, stricter than ExpectSchemaFiles(), which accepts any order that
  // respects the imports.
  EXPECT_THAT(std::vector<std::string>(report.sequence.begin(),
                                       report.sequence.begin() + expected.size()),
              ElementsAreArray(expected));
  for (size_t i = expected.size(); i < report.sequence.size(); ++i) {
    // The prefix starts with "file", so an extension registered after the expected ones fails as
    // well.
    EXPECT_THAT(report.sequence[i], StartsWith("file google/protobuf/"));
  }
}

// One process loads both, as an application does; a shared pool would abort here.
class SchemaPool : public testing::Test {
 protected:
  // Runs once before the first test of the suite. A library's initialisers run only when it is
  // first loaded, so the reports are taken here and shared. They are never deleted, and the tests
  // only read them.
  static void SetUpTestSuite() {
    quor_ = new LoadReport(LoadAndReport(QUOR_POOL_PROBE));
    vyl_ = new LoadReport(LoadAndReport(VYL_POOL_PROBE));
  }
  // Null until SetUpTestSuite() has run; a failed load still leaves a valid, empty report behind
  // the pointer.
  static LoadReport* quor_;
  static LoadReport* vyl_;
};
LoadReport* SchemaPool::quor_ = nullptr;
LoadReport* SchemaPool::vyl_ = nullptr;

TEST_F(SchemaPool, LibquorAddsTheUiSchemaFirstAndTheUnimportedQuorFilesLast) {
  const std::vector<std::string> names = ExpectSchemaFiles(*quor_, kSchemaFiles);
  // Guards the iterator arithmetic below, as ExpectSchemaFiles() returns an empty list when too
  // few files were added.
  ASSERT_EQ(names.size(), kSchemaFiles.size());
  // "ui" runs first in libquor and its table opens with type.proto, which therefore precedes
  // properties.proto although name order would put it second.
  EXPECT_THAT(std::vector<std::string>(names.begin(), names.begin() + 3),
              ElementsAre("tessel/proto/type.proto", "tessel/proto/properties.proto",
                          "tessel/proto/element.proto"));
  // Other Quor files enter earlier as imports of UI files. These three are imported by none, so
  // they wait for their own initialisers, which run after "ui".
  EXPECT_THAT(std::vector<std::string>(names.end() - 3, names.end()),
              ElementsAreArray(kUnimportedQuorFiles));
}

TEST_F(SchemaPool, LibvylAddsTheUnimportedQuorFilesFirstThenTheRuleInput) {
  const std::vector<std::string> files = LibvylSchemaFiles();
  const std::vector<std::string> names = ExpectSchemaFiles(*vyl_, files);
  ASSERT_EQ(names.size(), files.size());
  // Their initialisers open libvyl's list and they import nothing, so they stand alone at the
  // front.
  EXPECT_THAT(std::vector<std::string>(names.begin(), names.begin() + 3),
              ElementsAreArray(kUnimportedQuorFiles));
  // The rule input imports element.proto and component_type.proto. The first brings
  // properties.proto and type.proto, in name order; the second adds template_config.proto, since
  // type.proto is already in. Here properties.proto comes before type.proto, the reverse of
  // libquor.
  EXPECT_THAT(std::vector<std::string>(names.begin() + 3, names.begin() + 9),
              ElementsAre("tessel/proto/properties.proto", "tessel/proto/type.proto",
                          "tessel/proto/element.proto", "tessel/proto/templates/template_config.proto",
                          "tessel/proto/types/component_type.proto",
                          "tessel/vyl/proto/vyl_input.proto"));
}

// The registration order of the extensions is the link order of their files.
TEST_F(SchemaPool, BothRegisterEveryExtensionInTheUiSchemasOrder) {
  std::vector<std::string> registrations;
  for (const ExtensionRegistration& extension : kExtensions) {
    registrations.push_back(extension.registration);
  }
  // Both reports are held to one list although the libraries add their files in different orders,
  // because the registrations come from the UI initialiser that both carry. Whole strings are
  // compared, so extendee, message type and field kind count along with the number.
  EXPECT_THAT(quor_->extensions, ElementsAreArray(registrations));
  EXPECT_THAT(vyl_->extensions, ElementsAreArray(registrations));
}

// Files and extensions interleave in the initialisers' order, so a file that
// declares no extension is held to its place too.
TEST_F(SchemaPool, EachLibraryRunsItsInitialisersInItsOwnOrder) {
  {
    SCOPED_TRACE("libquor");
    const std::vector<std::string> expected =
        ExpectedLoadSequence(kLibquorInitialisers, kSchemaFiles);
    // Checks the tables against each other before the report is used: 59 files and 39 extensions
    // give 98 steps. A file missing from the initialiser list, or an extension tied to an unlisted
    // file, makes the sum differ.
    EXPECT_EQ(expected.size(), kSchemaFiles.size() + kExtensions.size());
    ExpectLoadSequence(*quor_, expected);
  }
  {
    SCOPED_TRACE("libvyl");
    const std::vector<std::string> files = LibvylSchemaFiles();
    const std::vector<std::string> expected = ExpectedLoadSequence(kLibvylInitialisers, files);
    // One more than for libquor, 60 files and 39 extensions, so 99 steps.
    EXPECT_EQ(expected.size(), files.size() + kExtensions.size());
    ExpectLoadSequence(*vyl_, expected);
  }
}

// The resolver relies on this extension being registered in its own library.
TEST_F(SchemaPool, BothParseIdentifierPropertiesRightAfterLoad) {
  // The probe writes an identifier into a Properties extension, parses the bytes again inside the
  // library and reads it back. Without the registration the bytes would land in the unknown
  // fields, the identifier would read as its default and the report would say "no".
  EXPECT_EQ(quor_->identifier_properties, "yes");
  EXPECT_EQ(vyl_->identifier_properties, "yes");
}

}  // namespace
