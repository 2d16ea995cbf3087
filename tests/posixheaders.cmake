# Only the platform's services (src/platform), the serial layer (src/serial) and the network ports
# (src/network) touch the operating system: no other source of the tool includes a POSIX or Linux header,
# so that a build without POSIX (Windows, on Qt Serial Port) stays a recompile.
#   cmake -DSOURCE_DIR=<the src folder> -P posixheaders.cmake
file(GLOB_RECURSE sources ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
set(headers "unistd|fcntl|termios|poll|signal|pthread|dirent|pwd|grp|dlfcn|pty|syslog|spawn|semaphore|libudev")
set(folders "sys|linux|asm|netinet|arpa")
set(offenders)
foreach(source ${sources})
  if(source MATCHES "/(platform|serial|network)/[^/]+$")
    continue()
  endif()
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*<((${headers})|(${folders})/[A-Za-z0-9_/]+)\\.h>")
  foreach(line ${lines})
    list(APPEND offenders "${source}: ${line}")
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n" text)
  message(FATAL_ERROR "POSIX or Linux headers outside src/platform, src/serial and src/network:\n${text}")
endif()
message(STATUS "${SOURCE_DIR}: no POSIX or Linux header outside platform/, serial/ and network/")
