# The project's compiler warnings, in one place for the Windows build and the
# native one: every target of ours links vlm_warnings (the Windows targets
# through vlm_win32). VLM_WARNINGS_AS_ERRORS turns each warning into an error;
# `make test`, and with it CI, builds that way. The third-party sources are
# compiled without warnings of their own (cmake/Dependencies.cmake).
option(VLM_WARNINGS_AS_ERRORS "Stop the build at any compiler warning in the project's code" OFF)

add_library(vlm_warnings INTERFACE)
target_compile_options(vlm_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra>
  $<$<AND:$<COMPILE_LANGUAGE:C,CXX>,$<BOOL:${VLM_WARNINGS_AS_ERRORS}>>:-Werror>)
