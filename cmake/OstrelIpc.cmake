# The description of the IPC boundary and the code made from it (core/IPC/ipcgen.py; the recipe
# is docs/adding-a-module.md, "A new IPC call" and "A new record"):
#   OSTREL_IPC_DESCRIPTION        every file of the description; a new file joins the list here
#   ostrel_ipc_records(TARGET FOLDER)
#                                 the record classes of the description's headers in FOLDER,
#                                 generated into build/generated/FOLDER and compiled into TARGET
# The protocols (core/IPC) and the service's check of served calls use the same list.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(OSTREL_IPC_AREAS
  Account ApplicationUpdate Brindle Consent Device MapsAndContent Marine Notification Operation SdCard Service
  Session Shop Support Sync Update)
list(TRANSFORM OSTREL_IPC_AREAS REPLACE "(.+)" "${PROJECT_SOURCE_DIR}/core/IPC/areas/\\1.ipc"
     OUTPUT_VARIABLE OSTREL_IPC_DESCRIPTION)
list(PREPEND OSTREL_IPC_DESCRIPTION ${PROJECT_SOURCE_DIR}/DeviceFoundation/DeviceFoundation.ipc)
set(OSTREL_IPC_GENERATOR ${PROJECT_SOURCE_DIR}/core/IPC/ipcgen.py ${PROJECT_SOURCE_DIR}/core/IPC/ipcschema.py
    ${PROJECT_SOURCE_DIR}/core/IPC/ipcrecords.py)
set(OSTREL_IPC_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
# The list of generated files depends on the description: a change to it configures again.
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${OSTREL_IPC_DESCRIPTION}
             ${OSTREL_IPC_GENERATOR})

# The names of generated files the generator prints for a question (`outputs FOLDER`,
# `area-headers`) about the description, into the list `var`.
function(ostrel_ipc_generated_names var)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/core/IPC/ipcgen.py ${ARGN} ${OSTREL_IPC_DESCRIPTION}
    OUTPUT_VARIABLE names
    ERROR_VARIABLE errors
    RESULT_VARIABLE result
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "The IPC description does not read:\n${errors}")
  endif()
  set(${var} ${names} PARENT_SCOPE)
endfunction()

function(ostrel_ipc_records target folder)
  ostrel_ipc_generated_names(outputs outputs ${folder})
  list(TRANSFORM outputs PREPEND ${OSTREL_IPC_GENERATED_DIR}/)
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/core/IPC/ipcgen.py records ${folder} ${OSTREL_IPC_GENERATED_DIR}
            ${OSTREL_IPC_DESCRIPTION}
    DEPENDS ${OSTREL_IPC_GENERATOR} ${OSTREL_IPC_DESCRIPTION}
    COMMENT "Generating the IPC records of ${folder}"
    VERBATIM)
  list(FILTER outputs INCLUDE REGEX "\\.cpp$")
  target_sources(${target} PRIVATE ${outputs})
  target_include_directories(${target} PUBLIC ${OSTREL_IPC_GENERATED_DIR})
endfunction()
