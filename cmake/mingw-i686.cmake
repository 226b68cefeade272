# Cross build of the 32-bit Windows binaries with Debian's mingw-w64 (posix threads):
#   cmake -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
# The top-level CMakeLists.txt links libgcc, libstdc++ and winpthread statically on
# Windows, so the DLLs and the host need nothing beside them but system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QYV_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QYV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QYV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QYV_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QYV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Release binaries ship without symbols.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE_INIT "-s")
