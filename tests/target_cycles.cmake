# Fails when the project's own targets depend on each other in a loop.
#
#   cmake -DSOURCE_DIR=<source> -DWORK_DIR=<empty folder> [-DGENERATOR=<name>]
#         [-DCMAKE_C_COMPILER=.. -DCMAKE_CXX_COMPILER=.. -DUI_DESKTOP=.. -DFUZZ=..] -P target_cycles.cmake
#
# Configures the source into WORK_DIR with the build's choices that decide which targets
# exist (the build itself is left alone, so tests that read it are not disturbed), asks CMake for its
# target graph (--graphviz) without outside libraries, and looks for a cycle. A cycle is
# reported as the loop of target names; a plain dependency, however deep, passes.
cmake_minimum_required(VERSION 3.25)

foreach(variable SOURCE_DIR WORK_DIR)
  if(NOT ${variable})
    message(FATAL_ERROR "target_cycles: ${variable} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
# Only the project's targets, in one file.
file(WRITE ${WORK_DIR}/CMakeGraphVizOptions.cmake
  "set(GRAPHVIZ_EXTERNAL_LIBS FALSE)\nset(GRAPHVIZ_GENERATE_PER_TARGET FALSE)\nset(GRAPHVIZ_GENERATE_DEPENDERS FALSE)\n")
set(configure_options)
if(GENERATOR)
  list(APPEND configure_options -G ${GENERATOR})
endif()
foreach(choice CMAKE_C_COMPILER CMAKE_CXX_COMPILER UI_DESKTOP FUZZ)
  if(DEFINED ${choice})
    list(APPEND configure_options -D${choice}=${${choice}})
  endif()
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} ${configure_options} --graphviz=${WORK_DIR}/targets.dot
  RESULT_VARIABLE configured OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "target_cycles: configuring ${SOURCE_DIR} failed:\n${output}")
endif()
file(STRINGS ${WORK_DIR}/targets.dot lines)

# Nodes: "nodeN" [ label = "name" ... ]; edges: "nodeA" -> "nodeB" (A depends on B).
set(nodes)
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*\"(node[0-9]+)\" \\[ label = \"([^\"]*)\"")
    list(APPEND nodes ${CMAKE_MATCH_1})
    set(name_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    set(out_${CMAKE_MATCH_1})
  endif()
endforeach()
foreach(line IN LISTS lines)
  # CMake lists some test programs among their own dependencies: that is no loop.
  if(line MATCHES "^[ \t]*\"(node[0-9]+)\" -> \"(node[0-9]+)\"" AND NOT CMAKE_MATCH_1 STREQUAL CMAKE_MATCH_2)
    list(APPEND out_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  endif()
endforeach()
list(LENGTH nodes node_count)
if(node_count EQUAL 0)
  message(FATAL_ERROR "target_cycles: no targets in ${WORK_DIR}/targets.dot")
endif()

# Takes away every target whose dependencies are all taken away; what stays is on a cycle or
# depends on one.
set(remaining ${nodes})
list(JOIN remaining "|" node_pattern)
set(changed TRUE)
while(changed)
  set(changed FALSE)
  set(kept)
  foreach(node IN LISTS remaining)
    set(open_dependencies ${out_${node}})
    list(FILTER open_dependencies INCLUDE REGEX "^(${node_pattern})$")
    if(open_dependencies)
      list(APPEND kept ${node})
    else()
      set(changed TRUE)
    endif()
  endforeach()
  set(remaining ${kept})
  list(JOIN remaining "|" node_pattern)
  if(NOT remaining)
    break()
  endif()
endwhile()

if(NOT remaining)
  message(STATUS "target_cycles: ${node_count} targets, no cycle")
  return()
endif()

# Every target left has a dependency that is left: walking them from any one closes a loop.
list(GET remaining 0 node)
set(path)
while(NOT node IN_LIST path)
  list(APPEND path ${node})
  set(next ${out_${node}})
  list(FILTER next INCLUDE REGEX "^(${node_pattern})$")
  list(GET next 0 node)
endwhile()
list(FIND path ${node} start)
list(SUBLIST path ${start} -1 loop)
list(APPEND loop ${node})
set(names)
foreach(member IN LISTS loop)
  list(APPEND names "${name_${member}}")
endforeach()
list(JOIN names " -> " cycle)
message(FATAL_ERROR "target_cycles: the targets depend on each other in a loop: ${cycle}")
