# Two proto libraries that hold different messages under the same full names (the shop's
# ProductDetails of the user interface and of the service) must never meet in one program:
# protobuf aborts at start-up on a descriptor it already has. ostrel_refuse_linking_both()
# walks every target's link closure at the end of the configure step and stops it when one
# reaches both libraries.

# Every target defined in `dir` and the folders below it.
function(_ostrel_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    _ostrel_targets_below(${child} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/../../../../../cmake/OstrelLinkGraph.cmake)

# The targets `target` links, directly or through the libraries it links, and itself.
function(_ostrel_link_closure target out)
  ostrel_linked_libraries(${target} own IMPORTED imported)
  set(${out} ${target} ${own} ${imported} PARENT_SCOPE)
endfunction()

function(ostrel_check_not_linked_together first second)
  _ostrel_targets_below(${CMAKE_SOURCE_DIR} targets)
  set(offenders "")
  foreach(target IN LISTS targets)
    _ostrel_link_closure(${target} closure)
    if(first IN_LIST closure AND second IN_LIST closure)
      list(APPEND offenders ${target})
    endif()
  endforeach()
  if(offenders)
    list(JOIN offenders ", " names)
    message(FATAL_ERROR "${names} link both ${first} and ${second}: their messages share full names, so a program "
                        "holding both aborts at start-up. Link one of them only.")
  endif()
endfunction()

# Runs the check once every folder has been read. A deferred call reads its arguments when it
# runs, so the names are written into it now.
function(ostrel_refuse_linking_both first second)
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY \"${CMAKE_SOURCE_DIR}\" CALL ostrel_check_not_linked_together ${first} ${second})")
endfunction()
