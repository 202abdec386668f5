# Children for the option-library tests: each has a fresh option registry.
foreach(prog OptionsDemoProgram OptionsRequiredProgram OptionsDuplicateProgram
             OptionsSubCommandProgram OptionsBadPositionalProgram
             OptionsPositionalProgram)
  add_executable(${prog} ${CMAKE_CURRENT_LIST_DIR}/programs/${prog}.cpp)
  tresk_link(${prog} OvraSystem)
  if(TARGET SystemTests)
    add_dependencies(SystemTests ${prog})
  endif()
endforeach()

add_executable(OptionsBadConsumeAfterProgram
               ${CMAKE_CURRENT_LIST_DIR}/programs/OptionsBadPositionalProgram.cpp)
target_compile_definitions(OptionsBadConsumeAfterProgram PRIVATE
                           OPTIONS_CONSUME_AFTER)
tresk_link(OptionsBadConsumeAfterProgram OvraSystem)
if(TARGET SystemTests)
  add_dependencies(SystemTests OptionsBadConsumeAfterProgram)
endif()
