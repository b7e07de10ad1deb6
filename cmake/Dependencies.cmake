# Hunspell, TinyXML-2 and gumbo-parser, compiled for the target from the
# sources scripts/bootstrap.sh unpacks into third_party/src: exactly the
# versions cmake/third-party-pins.txt names, checked there by checksum. Their
# sources are never committed; their own warnings are not ours to fix.

# VLM_<NAME>_DIR: the pinned folder of one dependency. The bootstrap leaves
# in it a marker that holds the pinned files it was unpacked from, so a
# folder from another version or an unfinished unpack is refused.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/third-party-pins.txt vlm_pins REGEX "^[A-Z0-9]+_(DIR|FILES)=")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/third-party-pins.txt)
function(vlm_pinned_source out name)
  foreach(line IN LISTS vlm_pins)
    if(line MATCHES "^${name}_DIR=(.+)$")
      set(dir ${VLM_THIRD_PARTY_SRC}/${CMAKE_MATCH_1})
    elseif(line MATCHES "^${name}_FILES=\"(.+)\"$")
      set(files "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(NOT dir OR NOT files)
    message(FATAL_ERROR "cmake/third-party-pins.txt does not pin ${name}")
  endif()
  set(marker "")
  if(EXISTS ${dir}/.velmora-pin)
    file(STRINGS ${dir}/.velmora-pin marker LIMIT_COUNT 1)
  endif()
  if(NOT marker STREQUAL files)
    message(FATAL_ERROR "${dir} is not unpacked from the sources cmake/third-party-pins.txt pins: run scripts/bootstrap.sh")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dir}/.velmora-pin)
  set(${out} ${dir} PARENT_SCOPE)
endfunction()

vlm_pinned_source(VLM_HUNSPELL_DIR HUNSPELL)
file(GLOB VLM_HUNSPELL_SOURCES ${VLM_HUNSPELL_DIR}/src/hunspell/*.cxx)
add_library(hunspell STATIC ${VLM_HUNSPELL_SOURCES})
target_include_directories(hunspell SYSTEM PUBLIC ${VLM_HUNSPELL_DIR}/src/hunspell)
target_compile_definitions(hunspell PUBLIC HUNSPELL_STATIC)
target_compile_options(hunspell PRIVATE -w)

vlm_pinned_source(VLM_TINYXML2_DIR TINYXML2)
add_library(tinyxml2 STATIC ${VLM_TINYXML2_DIR}/tinyxml2.cpp)
target_include_directories(tinyxml2 SYSTEM PUBLIC ${VLM_TINYXML2_DIR})
target_compile_options(tinyxml2 PRIVATE -w)

# gumbo-parser, the HTML5 parser under the message sanitiser (its sources come
# from the npm registry). Plain C99.
vlm_pinned_source(VLM_GUMBO_DIR GUMBO)
file(GLOB VLM_GUMBO_SOURCES ${VLM_GUMBO_DIR}/src/*.c)
add_library(gumbo STATIC ${VLM_GUMBO_SOURCES})
target_include_directories(gumbo SYSTEM PUBLIC ${VLM_GUMBO_DIR}/src)
set_target_properties(gumbo PROPERTIES C_STANDARD 99)
target_compile_options(gumbo PRIVATE -w)
