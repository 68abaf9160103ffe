# The libraries' one list and what is derived from it.
#
# Every quenvar_library(...) line registers its target and folder (the global
# properties QUENVAR_LIBRARIES and QUENVAR_FOLDER_<target>); nothing else
# names the libraries. The game's whole-archive list, the code-page check's
# inputs and the floor check's link list are taken from that registry, so a
# new folder needs its floor line in ARCHITECTURE.md, its quenvar_library
# line and its files.

# quenvar_registered_libraries(<out> <folder prefix>...): the registered
# libraries whose folder starts with one of the prefixes, in registration
# (floor) order.
function(quenvar_registered_libraries out)
  get_property(_all GLOBAL PROPERTY QUENVAR_LIBRARIES)
  set(_found)
  foreach(_lib ${_all})
    get_property(_folder GLOBAL PROPERTY QUENVAR_FOLDER_${_lib})
    foreach(_prefix ${ARGN})
      string(FIND "${_folder}/" "${_prefix}" _at)
      if(_at EQUAL 0)
        list(APPEND _found ${_lib})
        break()
      endif()
    endforeach()
  endforeach()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

# quenvar_cp932_check_command(<out>): the command that fails when a Japanese
# text reaches the engine's or the game's libraries as UTF-8 rather than code
# page 932 (the code page tables themselves are skipped). Records the
# libraries it reads for the floor check.
function(quenvar_cp932_check_command out)
  quenvar_registered_libraries(_libraries engine/ prog/)
  list(APPEND _libraries quenvar_game_main)
  set_property(GLOBAL PROPERTY QUENVAR_CP932_LIBRARIES ${_libraries})
  set(_inputs)
  foreach(_lib ${_libraries})
    get_target_property(_type ${_lib} TYPE)
    if(_type STREQUAL "STATIC_LIBRARY")
      list(APPEND _inputs $<TARGET_FILE:${_lib}>)
    endif()
  endforeach()
  set(${out} bash ${CMAKE_SOURCE_DIR}/tools/check_cp932/check_cp932.sh --skip=KzCodePage.cpp.o ${_inputs}
      PARENT_SCOPE)
endfunction()

# quenvar_register_library(<target> <folder>): registers a library that is
# not made by quenvar_library (a tool's library), so that its links are
# checked against its folder's floor.
function(quenvar_register_library target folder)
  set_property(GLOBAL APPEND PROPERTY QUENVAR_LIBRARIES ${target})
  set_property(GLOBAL PROPERTY QUENVAR_FOLDER_${target} ${folder})
endfunction()

# quenvar_group_folders(<target> <folder>...): the further folders of a group
# (folders joined by "+" on one floor line) add their sources to the group's
# one library, which quenvar_library made from the group's first folder.
function(quenvar_group_folders target)
  foreach(_folder ${ARGN})
    file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${_folder}/*.cpp)
    if(_srcs)
      target_sources(${target} PRIVATE ${_srcs})
      # The folder's files compile in unity batches of their own, so that
      # local names need only differ within the folder.
      string(MAKE_C_IDENTIFIER "${_folder}" _tag)
      quenvar_unity(${target} "" "${_tag}_")
    endif()
    set_property(GLOBAL APPEND PROPERTY QUENVAR_GROUP_FOLDERS_${target} ${_folder})
  endforeach()
endfunction()

# Written once the whole project is configured: what the floor check reads
# for links (tools/check_floors/check_floors.sh --links).
#   library <target> <folder> <type>   every registered library
#   group <target> <folder>        each further folder of a group library
#   link <target> <used target>    a library's or test program's direct links
#   test <target> <folder>         a test program and its test folder
#   whole <target>                 a library the game's program links whole
#   cp932 <target>                 a library the code-page check reads
#   every-test-program             every test folder should have its program here
function(_quenvar_write_floor_links)
  set(_text "")
  get_property(_all GLOBAL PROPERTY QUENVAR_LIBRARIES)
  set(_targets ${_all})
  foreach(_lib ${_all})
    get_property(_folder GLOBAL PROPERTY QUENVAR_FOLDER_${_lib})
    get_target_property(_type ${_lib} TYPE)
    string(APPEND _text "library ${_lib} ${_folder} ${_type}\n")
    get_property(_more GLOBAL PROPERTY QUENVAR_GROUP_FOLDERS_${_lib})
    foreach(_folder ${_more})
      string(APPEND _text "group ${_lib} ${_folder}\n")
    endforeach()
  endforeach()
  set(_tests)
  if(QUENVAR_TESTS)
    get_property(_tests DIRECTORY ${CMAKE_SOURCE_DIR}/tests PROPERTY BUILDSYSTEM_TARGETS)
  endif()
  foreach(_t ${_tests})
    get_target_property(_type ${_t} TYPE)
    if(_type STREQUAL "EXECUTABLE" AND _t MATCHES "^tests_")
      get_target_property(_srcs ${_t} SOURCES)
      list(GET _srcs 0 _first)
      get_filename_component(_dir ${_first} DIRECTORY)
      file(RELATIVE_PATH _dir ${CMAKE_SOURCE_DIR} ${_dir})
      string(APPEND _text "test ${_t} ${_dir}\n")
      list(APPEND _targets ${_t})
    endif()
  endforeach()
  foreach(_t ${_targets})
    get_target_property(_type ${_t} TYPE)
    if(_type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(_uses ${_t} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(_uses ${_t} LINK_LIBRARIES)
    endif()
    if(_uses)
      foreach(_use ${_uses})
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _use "${_use}")
        if(TARGET ${_use})
          string(APPEND _text "link ${_t} ${_use}\n")
        endif()
      endforeach()
    endif()
  endforeach()
  if(TARGET quenvar_game_main)
    get_target_property(_options quenvar_game_main INTERFACE_LINK_OPTIONS)
    string(REGEX MATCHALL "TARGET_FILE:[A-Za-z0-9_]+" _whole "${_options}")
    foreach(_w ${_whole})
      string(REPLACE "TARGET_FILE:" "" _w ${_w})
      string(APPEND _text "whole ${_w}\n")
    endforeach()
  endif()
  # The ThreadSanitizer build makes only the threaded test programs.
  if(QUENVAR_TESTS AND NOT QUENVAR_TSAN)
    string(APPEND _text "every-test-program\n")
  endif()
  get_property(_cp932 GLOBAL PROPERTY QUENVAR_CP932_LIBRARIES)
  foreach(_lib ${_cp932})
    string(APPEND _text "cp932 ${_lib}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/quenvar_floor_links.txt "${_text}")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _quenvar_write_floor_links)
