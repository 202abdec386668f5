# One static library per source folder, built from the sources found there.
# Libraries are always linked whole: option objects register themselves from
# static initialisers, and nothing else references those objects.
set(TRESK_ALL_LIBRARIES "" CACHE INTERNAL "")

function(tresk_library name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp
                                   ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  if(NOT srcs)
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/lib)
  foreach(dep ${ARGN})
    if(TARGET ${dep})
      target_link_libraries(${name} PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,${dep}>")
    endif()
  endforeach()
  set(TRESK_ALL_LIBRARIES ${TRESK_ALL_LIBRARIES} ${name} CACHE INTERNAL "")
endfunction()

# Links an executable against the named libraries (whole) plus the platform.
function(tresk_link target)
  foreach(dep ${ARGN})
    if(TARGET ${dep})
      target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${dep}>")
    endif()
  endforeach()
  find_package(Threads REQUIRED)
  target_link_libraries(${target} PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
endfunction()

# The tool runs on every save in an editor: with the C++ runtime linked in,
# a run maps and relocates none of the shared runtime's pages (1.3 MB less
# resident memory, a quarter of the start-up time). The sanitizers bring
# their own runtime and stay with the shared one.
include(CheckLinkerFlag)
check_linker_flag(CXX "-static-libstdc++;-static-libgcc" TRESK_HAVE_STATIC_RUNTIME)
function(tresk_static_runtime target)
  if(TRESK_STATIC_RUNTIME AND TRESK_HAVE_STATIC_RUNTIME AND NOT TRESK_SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
