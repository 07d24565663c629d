# Defines ostrane_embed_version_record(<target>).
include(${CMAKE_SOURCE_DIR}/platform/diag/VersionRecord.cmake)

# ostrane_add_program(<name> SOURCES <files...> [LIBS <targets...>])
# A deliverable executable in build/bin, carrying the suite's version record.
function(ostrane_add_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS} Threads::Threads)
  if(COMMAND ostrane_embed_version_record)
    ostrane_embed_version_record(${name})
  endif()
endfunction()
