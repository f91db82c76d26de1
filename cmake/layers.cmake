# The layers of mutfreq, enforced by the compiler.
#
# mutfreq_layer(NAME FOLDERS f... [USES lib...] [PRIVATE_USES lib...] [EXCLUDE file...]
# [REPLACE file by]) makes the static library NAME of every .cpp in src/<f>/ (a folder may be
# nested, e.g. classic/engine). USES and PRIVATE_USES name layers made before it, so a layer can
# never use one above it.
#
# A layer has no include root into src/. It has two folders of symbolic links in the build tree,
# build/<preset>/layers/NAME/ for its own sources and layers/NAME-users/ for the targets that link
# it, and each holds, for every folder it may see, src/<f>/'s headers linked one by one into
# <f>/. Its own sources see their own folders and what every layer in USES and PRIVATE_USES lets
# its users see; its users see its own folders and what the layers in USES let theirs see, not
# those in PRIVATE_USES (an adapter keeps what it adapts to itself). An #include "folder/x.hpp" of
# a folder a target may not see is "No such file" from the compiler, in a library, a test, a bench,
# a fuzz driver or the page alike; a subfolder is seen only where its own layer is (the classic
# program's headers in src/classic/ do not show src/classic/engine/).
#
# mutfreq_layer_root(LAYER VAR) gives the folder that LAYER's own sources see.

set_property(GLOBAL PROPERTY MUTFREQ_LAYERS "")

# The folder ${CMAKE_BINARY_DIR}/layers/FARM, made afresh, with every src/<f>/*.hpp of the
# folders given linked into <f>/.
function(mutfreq_link_farm farm)
  set(root ${CMAKE_BINARY_DIR}/layers/${farm})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(folder IN LISTS ARGN)
    file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.hpp)
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header IN LISTS headers)
      get_filename_component(leaf ${header} NAME)
      file(CREATE_LINK ${header} ${root}/${folder}/${leaf} SYMBOLIC)
    endforeach()
  endforeach()
endfunction()

function(mutfreq_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FOLDERS;USES;PRIVATE_USES;EXCLUDE;REPLACE")
  set(sources "")
  foreach(folder IN LISTS arg_FOLDERS)
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  foreach(file IN LISTS arg_EXCLUDE)
    list(REMOVE_ITEM sources ${file})
  endforeach()
  if(arg_REPLACE)
    list(GET arg_REPLACE 0 replaced)
    list(GET arg_REPLACE 1 replacement)
    list(TRANSFORM sources REPLACE "^${replaced}$" "${replacement}")
  endif()
  get_property(known GLOBAL PROPERTY MUTFREQ_LAYERS)
  set(for_users ${arg_FOLDERS})
  set(for_own ${arg_FOLDERS})
  foreach(used IN LISTS arg_USES arg_PRIVATE_USES)
    if(NOT used IN_LIST known)
      message(FATAL_ERROR "layer ${name} uses ${used}, which is not a layer below it")
    endif()
    get_property(below GLOBAL PROPERTY MUTFREQ_FOR_USERS_${used})
    list(APPEND for_own ${below})
    if(used IN_LIST arg_USES)
      list(APPEND for_users ${below})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES for_own)
  list(REMOVE_DUPLICATES for_users)
  mutfreq_link_farm(${name} ${for_own})
  mutfreq_link_farm(${name}-users ${for_users})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PRIVATE ${CMAKE_BINARY_DIR}/layers/${name}
                             INTERFACE ${CMAKE_BINARY_DIR}/layers/${name}-users)
  target_link_libraries(${name} PUBLIC ${arg_USES} PRIVATE ${arg_PRIVATE_USES})
  set_property(GLOBAL APPEND PROPERTY MUTFREQ_LAYERS ${name})
  set_property(GLOBAL PROPERTY MUTFREQ_FOR_USERS_${name} ${for_users})
endfunction()

function(mutfreq_layer_root layer var)
  set(${var} ${CMAKE_BINARY_DIR}/layers/${layer} PARENT_SCOPE)
endfunction()
