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

# collect_library_objects(<property> <objects-var> <usage-target>)
#
# Reads a library's shared code, in link order, from the global <property>. Link
# order decides the order of the objects' static initialisers (schema
# registration), and the libraries need different orders of the same objects, so
# an entry is either
#   <object library>          its objects, except those placed by entries below;
#   <object library>:<file>   the one object built from <file> (a source, or a
#                             .proto whose generated .pb.cc it is), at this place.
# Sets <objects-var> to the objects in that order, for the SOURCES of the library,
# and creates the INTERFACE target <usage-target>, which carries the object
# libraries' usage requirements without linking their objects a second time.
function(collect_library_objects property objects_var usage_target)
  get_property(entries GLOBAL PROPERTY ${property})
  set(libraries)
  foreach(entry ${entries})
    if(entry MATCHES "^([^:]+):(.+)$")
      set(library ${CMAKE_MATCH_1})
      string(REGEX REPLACE "\\.proto$" ".pb.cc" source ${CMAKE_MATCH_2})
      string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" source ${source})
      set(pattern_${entry} "/${source}\\.o$")
      list(APPEND placed_${library} ${source})
    else()
      set(library ${entry})
    endif()
    list(APPEND libraries ${library})
  endforeach()
  set(objects)
  foreach(entry ${entries})
    if(DEFINED pattern_${entry})
      string(REGEX REPLACE ":.*" "" library ${entry})
      list(APPEND objects "$<FILTER:$<TARGET_OBJECTS:${library}>,INCLUDE,${pattern_${entry}}>")
    elseif(DEFINED placed_${entry})
      list(JOIN placed_${entry} "|" placed)
      list(APPEND objects "$<FILTER:$<TARGET_OBJECTS:${entry}>,EXCLUDE,/(${placed})\\.o$>")
    else()
      list(APPEND objects "$<TARGET_OBJECTS:${entry}>")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES libraries)
  add_library(${usage_target} INTERFACE)
  target_link_libraries(${usage_target} INTERFACE ${libraries})
  set(${objects_var} ${objects} PARENT_SCOPE)
endfunction()
