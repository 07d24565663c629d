# ostrane_embed_version_record(<target>)
# Adds the suite's version record to an executable: a small generated source
# puts the record (FileVersion from the project version, e.g. "1,0,0,0";
# Translation 0x0409 / 0x04b0) into the ELF section ".ostrane_version", where
# GetFileVersionInfoSize finds it.
set(OSTRANE_VERSION_RECORD_LAYOUT ${CMAKE_CURRENT_LIST_DIR}/VersionRecordLayout.h)

function(ostrane_embed_version_record target)
  set(numbers "")
  foreach(part MAJOR MINOR PATCH TWEAK)
    set(number "${CMAKE_PROJECT_VERSION_${part}}")
    if(number STREQUAL "")
      set(number 0)
    endif()
    list(APPEND numbers ${number})
  endforeach()
  list(JOIN numbers "," OSTRANE_FILE_VERSION)
  set(source ${CMAKE_BINARY_DIR}/generated/OstraneVersionRecord.cpp)
  file(CONFIGURE OUTPUT ${source} @ONLY CONTENT [=[
// Generated at configure time: the version record of this program.
#include "@OSTRANE_VERSION_RECORD_LAYOUT@"

#if defined(__has_attribute)
#if __has_attribute(retain)
#define OSTRANE_RETAIN __attribute__((retain))
#endif
#endif
#ifndef OSTRANE_RETAIN
#define OSTRANE_RETAIN
#endif

namespace {
__attribute__((section(".ostrane_version"), used)) OSTRANE_RETAIN
const auto kOstraneVersionRecord =
    ostrane::version_record::MakeBlock("@OSTRANE_FILE_VERSION@", 0x0409, 0x04b0);
}  // namespace
]=])
  target_sources(${target} PRIVATE ${source})
endfunction()
