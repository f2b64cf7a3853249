# Helpers that keep the folder CMake files short: a module folder is globbed,
# so a new unit needs no edit of any CMakeLists.txt.

function(qv_glob_sources out dir)
  file(GLOB _src CONFIGURE_DEPENDS
       "${dir}/*.cpp" "${dir}/*.h" "${dir}/*.c")
  set(${out} ${_src} PARENT_SCOPE)
endfunction()

function(qv_add_program_dirs parent)
  file(GLOB _dirs LIST_DIRECTORIES true "${CMAKE_SOURCE_DIR}/${parent}/*")
  foreach(_d ${_dirs})
    if(IS_DIRECTORY "${_d}" AND EXISTS "${_d}/CMakeLists.txt")
      add_subdirectory("${_d}")
    endif()
  endforeach()
endfunction()
