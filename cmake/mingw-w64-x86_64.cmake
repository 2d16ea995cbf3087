# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (packages g++-mingw-w64-x86-64-posix and
# binutils-mingw-w64-x86-64). The posix thread model: std::thread and std::mutex, which the site's scheduler
# uses, need it (the win32 model has neither in GCC 12).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KT540_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KT540_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KT540_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KT540_MINGW_TRIPLET}-windres)

# Libraries and headers come from the target's root only, never from the build machine's /usr; packages
# may come from both, since a Qt for Windows build finds the build machine's Qt tools (moc, rcc, uic,
# lrelease) through their CMake packages.
set(CMAKE_FIND_ROOT_PATH /usr/${KT540_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# GCC's runtime (libstdc++-6, libgcc_s_seh-1, libwinpthread-1) is shared, as Qt's DLLs need it too: the
# Windows deployment (scripts/windows-deploy.sh) puts those DLLs beside the programs.
