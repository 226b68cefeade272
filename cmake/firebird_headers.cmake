# The engine's public C headers (ibase.h, ib_util.h, iberror.h) for the
# external-function module, as the interface target qyv_firebird_headers.
#
# They come from the distribution's firebird-dev package (/usr/include). The
# headers are plain C and the same for every platform, but /usr/include as a whole
# must not reach a cross build (its C library headers would shadow MinGW's), so
# they are copied into a folder of their own in the build tree.
#   include(${CMAKE_SOURCE_DIR}/cmake/firebird_headers.cmake)
#   target_link_libraries(qyv_udf PRIVATE qyv_firebird_headers)
# QYV_FIREBIRD_INCLUDE_DIR names another folder that holds ibase.h.

if(TARGET qyv_firebird_headers)
  return()
endif()

set(QYV_FIREBIRD_INCLUDE_DIR "" CACHE PATH "Folder of the engine's ibase.h (default: search)")
set(_qyv_fb_dir "${QYV_FIREBIRD_INCLUDE_DIR}")
if(NOT _qyv_fb_dir)
  # Searched outside the cross build's root on purpose: the header is not MinGW's.
  find_path(_qyv_fb_found ibase.h
    PATHS /usr/include /usr/include/firebird /usr/local/include /opt/firebird/include
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(_qyv_fb_found)
    set(_qyv_fb_dir "${_qyv_fb_found}")
  endif()
endif()
if(NOT _qyv_fb_dir OR NOT EXISTS "${_qyv_fb_dir}/ibase.h")
  message(FATAL_ERROR "ibase.h of the Firebird engine not found: install firebird-dev "
                      "or set QYV_FIREBIRD_INCLUDE_DIR")
endif()

set(_qyv_fb_copy "${CMAKE_BINARY_DIR}/firebird-include")
file(MAKE_DIRECTORY "${_qyv_fb_copy}")
foreach(_qyv_fb_header ibase.h ib_util.h iberror.h)
  if(EXISTS "${_qyv_fb_dir}/${_qyv_fb_header}")
    configure_file("${_qyv_fb_dir}/${_qyv_fb_header}" "${_qyv_fb_copy}/${_qyv_fb_header}" COPYONLY)
  endif()
endforeach()

add_library(qyv_firebird_headers INTERFACE)
# A system folder: warnings in the engine's headers are not ours to fix.
target_include_directories(qyv_firebird_headers SYSTEM INTERFACE "${_qyv_fb_copy}")
