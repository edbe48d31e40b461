# add_jni_library(<target> VERSION_SCRIPT <file> SOURCES ... [LIBS ...])
#
# A JNI shared library that exports only what its version script lists: hidden
# visibility everywhere and the symbols of static archives kept private.
function(add_jni_library target)
  cmake_parse_arguments(ARG "" "VERSION_SCRIPT" "SOURCES;LIBS" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${JNI_INCLUDE_DIRS})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${ARG_VERSION_SCRIPT} -Wl,--exclude-libs,ALL -Wl,--no-undefined)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ARG_VERSION_SCRIPT})
endfunction()

# add_jni_headers(<target> JAVA_ROOT <dir> SOURCES <java files relative to JAVA_ROOT>...)
#
# Generates the native headers of the given Java classes with `javac -h` into an
# INTERFACE target, so a native whose name or signature drifts fails to compile.
function(add_jni_headers target)
  cmake_parse_arguments(ARG "" "JAVA_ROOT" "SOURCES" ${ARGN})
  set(out ${CMAKE_BINARY_DIR}/gen-jni/${target})
  set(headers)
  set(files)
  foreach(src ${ARG_SOURCES})
    string(REGEX REPLACE "\\.java$" "" cls ${src})
    string(REPLACE "/" "_" hname ${cls})
    list(APPEND headers ${out}/${hname}.h)
    list(APPEND files ${ARG_JAVA_ROOT}/${src})
  endforeach()
  add_custom_command(
    OUTPUT ${headers}
    COMMAND ${Java_JAVAC_EXECUTABLE} -nowarn -h ${out} -d ${out}/classes ${files}
    DEPENDS ${files}
    COMMENT "javac -h for ${target}")
  add_custom_target(${target}_gen DEPENDS ${headers})
  add_library(${target} INTERFACE)
  target_include_directories(${target} INTERFACE ${out} ${JNI_INCLUDE_DIRS})
  add_dependencies(${target} ${target}_gen)
endfunction()
