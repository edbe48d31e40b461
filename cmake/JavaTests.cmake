# add_java_test(<name> SOURCE_DIRS <dirs>... [DEPENDS <targets>...] [JVM_ARGS ...])
#
# Compiles every .java file under SOURCE_DIRS (the native-binding classes and their
# JUnit 5 tests, in the packages the natives are bound to) and runs them as one CTest
# test on a real JVM with -Xcheck:jni and build/lib as the library path.
set(JUNIT_CONSOLE_JAR /usr/share/java/junit-platform-console-standalone.jar)
set(PROTOBUF_JAVA_JAR /usr/share/java/protobuf.jar)

function(add_java_test name)
  cmake_parse_arguments(ARG "" "" "SOURCE_DIRS;DEPENDS;JVM_ARGS" ${ARGN})
  set(classes ${CMAKE_BINARY_DIR}/java/${name}-classes)
  set(stamp ${CMAKE_BINARY_DIR}/java/${name}.stamp)
  set(files)
  foreach(dir ${ARG_SOURCE_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.java)
    list(APPEND files ${found})
  endforeach()
  set(cp ${JUNIT_CONSOLE_JAR}:${PROTOBUF_JAVA_JAR}:${SCHEMAS_JAR})
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${classes}
    COMMAND ${Java_JAVAC_EXECUTABLE} -encoding UTF-8 -Xlint:-options -d ${classes} -cp ${cp} ${files}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files} java_schemas
    COMMENT "javac ${name}")
  add_custom_target(${name}_classes ALL DEPENDS ${stamp})
  if(ARG_DEPENDS)
    add_dependencies(${name}_classes ${ARG_DEPENDS})
  endif()
  add_test(NAME ${name}
    COMMAND ${Java_JAVA_EXECUTABLE} -Xcheck:jni -Djava.library.path=${CMAKE_BINARY_DIR}/lib
            ${ARG_JVM_ARGS}
            -jar ${JUNIT_CONSOLE_JAR} --class-path ${classes}:${PROTOBUF_JAVA_JAR}:${SCHEMAS_JAR}
            --scan-class-path ${classes} --fail-if-no-tests --disable-banner --details=tree
            --disable-ansi-colors)
endfunction()
