# add_proto_library(<target> PROTOS <files relative to the repo root>... [DEPS <targets>...]
#                   [DROP_IMPORTS <files relative to the repo root>...])
#
# Generates C++ for the given .proto files with protoc (the repo root is the import
# root, so each descriptor is named by its repo path) into an OBJECT library, so
# every generated file is kept at link time. The C++ is generated from a descriptor
# set rather than from the sources, so that the compiled-in descriptors record the
# JSON name of every field. The files are also recorded for the Java schema jar
# that the JVM tests build their messages with.
#
# DROP_IMPORTS names build-time files (declarations of custom options) that PROTOS
# import: the generated descriptors keep the option values but neither the files
# nor their imports. The executable target proto_drop_imports must exist.
set(PROTO_GEN_DIR ${CMAKE_BINARY_DIR}/gen)
set_property(GLOBAL PROPERTY ALL_SCHEMA_PROTOS "")
# protobuf's own .proto files (descriptor.proto for custom option declarations).
get_target_property(PROTOBUF_PROTO_DIR protobuf::libprotobuf INTERFACE_INCLUDE_DIRECTORIES)

function(add_proto_library target)
  cmake_parse_arguments(ARG "" "" "PROTOS;DEPS;DROP_IMPORTS" ${ARGN})
  _add_proto_sources_from_descriptor_set(srcs)
  add_library(${target} OBJECT ${srcs})
  target_include_directories(${target} PUBLIC ${PROTO_GEN_DIR})
  # Generated code never logs on the request path.
  target_compile_definitions(${target} PRIVATE NDEBUG)
  target_compile_options(${target} PRIVATE -Wno-unused-parameter -Wno-deprecated-declarations)
  target_link_libraries(${target} PUBLIC protobuf::libprotobuf ${ARG_DEPS})
  set(proto_files)
  foreach(proto ${ARG_PROTOS})
    list(APPEND proto_files ${CMAKE_SOURCE_DIR}/${proto})
  endforeach()
  set_property(TARGET ${target} PROPERTY PROTO_FILES ${proto_files})
  set_property(GLOBAL APPEND PROPERTY ALL_SCHEMA_PROTOS ${ARG_PROTOS} ${ARG_DROP_IMPORTS})
endfunction()

# Generates the C++ of ARG_PROTOS from their descriptor set (protoc writes the JSON
# names into a set, not into code generated from sources), with ARG_DROP_IMPORTS
# removed when given (a helper of add_proto_library, sharing its arguments).
function(_add_proto_sources_from_descriptor_set out_srcs)
  set(full_set ${PROTO_GEN_DIR}/${target}.full.desc)
  set(kept_set ${PROTO_GEN_DIR}/${target}.desc)
  set(srcs)
  set(outputs)
  set(files)
  foreach(proto ${ARG_PROTOS})
    string(REGEX REPLACE "\\.proto$" "" stem ${proto})
    list(APPEND srcs ${PROTO_GEN_DIR}/${stem}.pb.cc)
    list(APPEND outputs ${PROTO_GEN_DIR}/${stem}.pb.cc ${PROTO_GEN_DIR}/${stem}.pb.h)
  endforeach()
  foreach(proto ${ARG_PROTOS} ${ARG_DROP_IMPORTS})
    list(APPEND files ${CMAKE_SOURCE_DIR}/${proto})
  endforeach()
  # Imports from other proto libraries are among their PROTO_FILES.
  foreach(dep ${ARG_DEPS})
    list(APPEND files $<TARGET_PROPERTY:${dep},PROTO_FILES>)
  endforeach()
  add_custom_command(
    OUTPUT ${full_set}
    COMMAND ${PROTOC} -I${CMAKE_SOURCE_DIR} -I${PROTOBUF_PROTO_DIR} --include_imports
            --descriptor_set_out=${full_set} ${ARG_PROTOS}
    DEPENDS ${files}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    COMMENT "protoc descriptor set of ${target}")
  if(ARG_DROP_IMPORTS)
    add_custom_command(
      OUTPUT ${outputs}
      COMMAND proto_drop_imports ${full_set} ${kept_set} ${ARG_DROP_IMPORTS}
      COMMAND ${PROTOC} --descriptor_set_in=${kept_set} --cpp_out=${PROTO_GEN_DIR} ${ARG_PROTOS}
      DEPENDS ${full_set} proto_drop_imports
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      COMMENT "protoc C++ of ${target}")
  else()
    add_custom_command(
      OUTPUT ${outputs}
      COMMAND ${PROTOC} --descriptor_set_in=${full_set} --cpp_out=${PROTO_GEN_DIR} ${ARG_PROTOS}
      DEPENDS ${full_set}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      COMMENT "protoc C++ of ${target}")
  endif()
  set(${out_srcs} ${srcs} PARENT_SCOPE)
endfunction()

# Builds build/java/schemas.jar from every recorded .proto (protoc --java_out).
function(add_java_schema_jar)
  get_property(protos GLOBAL PROPERTY ALL_SCHEMA_PROTOS)
  if(NOT protos)
    add_custom_target(java_schemas)
    set(SCHEMAS_JAR "" PARENT_SCOPE)
    return()
  endif()
  set(out ${CMAKE_BINARY_DIR}/java/gen-src)
  set(classes ${CMAKE_BINARY_DIR}/java/schema-classes)
  set(jar ${CMAKE_BINARY_DIR}/java/schemas.jar)
  set(deps)
  foreach(p ${protos})
    list(APPEND deps ${CMAKE_SOURCE_DIR}/${p})
  endforeach()
  add_custom_command(
    OUTPUT ${jar}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${out} ${classes}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out} ${classes}
    COMMAND ${PROTOC} -I${CMAKE_SOURCE_DIR} -I${PROTOBUF_PROTO_DIR} --java_out=${out} ${protos}
    COMMAND sh -c "find '${out}' -name '*.java' > '${out}.list'"
    COMMAND ${Java_JAVAC_EXECUTABLE} -nowarn -encoding UTF-8 -d ${classes}
            -cp ${PROTOBUF_JAVA_JAR} @${out}.list
    COMMAND ${Java_JAR_EXECUTABLE} cf ${jar} -C ${classes} .
    DEPENDS ${deps}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    COMMENT "Java schema classes"
    VERBATIM)
  add_custom_target(java_schemas ALL DEPENDS ${jar})
  set(SCHEMAS_JAR ${jar} PARENT_SCOPE)
endfunction()
