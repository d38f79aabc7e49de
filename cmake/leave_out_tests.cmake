# Leaves every target that links GoogleTest (and the test fixtures built for them) out of
# the default build, folder by folder.
function(suite_leave_out_tests folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    if(links MATCHES "GTest::|platform_test_support|simkit" OR folder MATCHES "/tests$"
       OR target MATCHES "_test|bench|latency")
      set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    endif()
  endforeach()
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    suite_leave_out_tests(${subfolder})
  endforeach()
endfunction()
# Deferred: some folders add their tests once the whole tree has been read.
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL suite_leave_out_tests ${PROJECT_SOURCE_DIR})
