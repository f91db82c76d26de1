# Settings of the WebAssembly build (the `web` preset, Debian's emscripten toolchain).
#
# em++ must not see /usr/include, where glibc's headers would be taken for its own C library's, so
# the header-only libraries are offered through a folder of links in the build folder that holds
# Boost, nlohmann-json and CLI11 and nothing else.
set(MUTFREQ_WEB_HEADERS ${CMAKE_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${MUTFREQ_WEB_HEADERS})
foreach(library boost nlohmann CLI)
  if(NOT EXISTS /usr/include/${library})
    message(FATAL_ERROR "/usr/include/${library} not found: run tools/setup-debian web")
  endif()
  file(CREATE_LINK /usr/include/${library} ${MUTFREQ_WEB_HEADERS}/${library} SYMBOLIC)
endforeach()
foreach(target Boost::headers CLI11::CLI11 nlohmann_json::nlohmann_json)
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${MUTFREQ_WEB_HEADERS}
                                             INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${MUTFREQ_WEB_HEADERS})
endforeach()
# No threads: every pool of the program runs its work on the calling thread when given one thread,
# and the page's entry point gives it one.
add_library(Threads::Threads INTERFACE IMPORTED)

# The command line reports problems (CLI11's usage errors among them) by exceptions, which
# emscripten otherwise turns into an abort.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

set(MUTFREQ_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(MUTFREQ_BUILD_BENCH OFF CACHE BOOL "" FORCE)
set(MUTFREQ_BUILD_FUZZ OFF CACHE BOOL "" FORCE)
set(MUTFREQ_PROGRESS_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/web/progress.cpp)
set(MUTFREQ_SHA256_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/web/sha256.cpp)
set(MUTFREQ_GUNZIP_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/web/gzip_stream.cpp)

# What its C++ library lacks: std::to_chars and std::from_chars for double, std::bit_cast.
include_directories(BEFORE ${CMAKE_CURRENT_SOURCE_DIR}/web/compat)
