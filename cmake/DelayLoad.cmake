# Delay-loaded system DLLs. A DLL the program needs only for some commands
# (the file and colour dialogs, sounds, downloads, version resources) is not
# loaded with the process: each one costs milliseconds of Wine's and
# Windows' loader before the main window can exist. The first call into it
# loads it instead.
#
# vlm_delay_load(<dll>...) makes, for each DLL, the interface target
# vlm_delay::<dll>: a delay-import library generated at configure time by
# dlltool from the names the toolchain's own import library exports, plus
# mingw-w64's delay-load helper. Link that target where the plain DLL name
# was linked. The plain import library may still come later on the link line
# (CMake adds some system libraries to every program): the delay library,
# linked first, already satisfies every reference, so it is never used.
set(VLM_DELAY_DIR ${CMAKE_BINARY_DIR}/delay-imports)

function(vlm_delay_load)
  find_program(VLM_NM NAMES ${VLM_TRIPLET}-nm REQUIRED)
  find_program(VLM_DLLTOOL NAMES ${VLM_TRIPLET}-dlltool REQUIRED)
  file(MAKE_DIRECTORY ${VLM_DELAY_DIR})
  foreach(dll IN LISTS ARGN)
    if(TARGET vlm_delay::${dll})
      continue()
    endif()
    set(import_lib /usr/${VLM_TRIPLET}/lib/lib${dll}.a)
    if(NOT EXISTS ${import_lib})
      message(FATAL_ERROR "vlm_delay_load: no import library ${import_lib}")
    endif()
    execute_process(COMMAND ${VLM_NM} --defined-only ${import_lib}
                    OUTPUT_VARIABLE symbols RESULT_VARIABLE result ERROR_QUIET)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "vlm_delay_load: ${VLM_NM} could not read ${import_lib}")
    endif()
    # Each function of the import library is one " T name" line; 32-bit
    # names carry the leading underscore of the C convention, which a .def
    # file leaves out (the @size of __stdcall stays, and -k drops it from the
    # name looked up in the DLL).
    string(REGEX MATCHALL "[^\n]* T [^\n]+" lines "${symbols}")
    set(exports "")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE ".* T " "" name "${line}")
      if(name MATCHES "^__imp_" OR name MATCHES "^\\.")
        continue()
      endif()
      if(VLM_TRIPLET MATCHES "^i686")
        string(REGEX REPLACE "^_" "" name "${name}")
      endif()
      string(APPEND exports "${name}\n")
    endforeach()
    if(exports STREQUAL "")
      message(FATAL_ERROR "vlm_delay_load: ${import_lib} names no functions")
    endif()
    set(def ${VLM_DELAY_DIR}/${dll}.def)
    file(WRITE ${def} "LIBRARY ${dll}.dll\nEXPORTS\n${exports}")
    set(delay_lib ${VLM_DELAY_DIR}/lib${dll}_delay.a)
    execute_process(COMMAND ${VLM_DLLTOOL} -k -d ${def} -y ${delay_lib}
                    RESULT_VARIABLE result ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "vlm_delay_load: ${VLM_DLLTOOL} failed for ${dll}: ${errors}")
    endif()
    add_library(vlm_delay_${dll} INTERFACE)
    if(VLM_TRIPLET MATCHES "^x86_64")
      # 64-bit stubs lose floating-point arguments on a first call without
      # the wrapper around the loader's helper (cmake/DelayLoadHelper64.c).
      if(NOT TARGET vlm_delay_helper)
        add_library(vlm_delay_helper STATIC ${PROJECT_SOURCE_DIR}/cmake/DelayLoadHelper64.c)
      endif()
      target_link_libraries(vlm_delay_${dll} INTERFACE ${delay_lib} vlm_delay_helper delayimp)
      target_link_options(vlm_delay_${dll} INTERFACE -Wl,--wrap=__delayLoadHelper2)
    else()
      target_link_libraries(vlm_delay_${dll} INTERFACE ${delay_lib} delayimp)
    endif()
    add_library(vlm_delay::${dll} ALIAS vlm_delay_${dll})
  endforeach()
endfunction()
