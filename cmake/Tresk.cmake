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
