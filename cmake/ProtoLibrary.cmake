# add_proto_library(<target> PROTOS <files relative to the repo root>... [DEPS <targets>...])
#
# Generates C++ for the given .proto files with protoc (the repo root is the import
# root, so each descriptor is named by its repo path) into an OBJECT library, so
# every generated file is kept at link time. The files are also recorded for the
# Java schema jar that the JVM tests build their messages with.
set(PROTO_GEN_DIR ${CMAKE_BINARY_DIR}/gen)
set_property(GLOBAL PROPERTY ALL_SCHEMA_PROTOS "")

function(add_proto_library target)
  cmake_parse_arguments(ARG "" "" "PROTOS;DEPS" ${ARGN})
  set(srcs)
  foreach(proto ${ARG_PROTOS})
    string(REGEX REPLACE "\\.proto$" "" stem ${proto})
    set(cc ${PROTO_GEN_DIR}/${stem}.pb.cc)
    set(h ${PROTO_GEN_DIR}/${stem}.pb.h)
    add_custom_command(
      OUTPUT ${cc} ${h}
      COMMAND ${PROTOC} -I${CMAKE_SOURCE_DIR} --cpp_out=${PROTO_GEN_DIR} ${proto}
      DEPENDS ${CMAKE_SOURCE_DIR}/${proto}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      COMMENT "protoc ${proto}")
    list(APPEND srcs ${cc})
  endforeach()
  add_library(${target} OBJECT ${srcs})
  target_include_directories(${target} PUBLIC ${PROTO_GEN_DIR})
  # Generated code never logs on the request path.
  target_compile_definitions(${target} PRIVATE NDEBUG)
  target_compile_options(${target} PRIVATE -Wno-unused-parameter -Wno-deprecated-declarations)
  target_link_libraries(${target} PUBLIC protobuf::libprotobuf ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY ALL_SCHEMA_PROTOS ${ARG_PROTOS})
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
    COMMAND ${PROTOC} -I${CMAKE_SOURCE_DIR} --java_out=${out} ${protos}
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
