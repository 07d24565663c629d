# ostrane_add_gui_program(<name> TITLE "<main window title>" SOURCES <files...> [LIBS <targets...>])
# A deliverable Qt program in build/bin (ostrane_add_program plus Qt Widgets and the
# GUI platform layer), registered with its main window's title for the smoke test
# that starts every GUI program under a real X server.
function(ostrane_add_gui_program name)
  cmake_parse_arguments(G "" "TITLE" "SOURCES;LIBS" ${ARGN})
  if(NOT G_TITLE)
    message(FATAL_ERROR "ostrane_add_gui_program(${name}): TITLE is required")
  endif()
  ostrane_add_program(${name} SOURCES ${G_SOURCES} LIBS ${G_LIBS} platform_gui Qt6::Widgets)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  set_property(GLOBAL APPEND PROPERTY OSTRANE_GUI_PROGRAMS "${name}")
  set_property(GLOBAL PROPERTY OSTRANE_GUI_PROGRAM_TITLE_${name} "${G_TITLE}")
endfunction()

# Writes the registered GUI programs, one "<program>\t<title>" line each, to `file`
# and makes `driver` (the smoke test) depend on them. Runs deferred, at the end of
# the top directory, when every module has registered its programs.
function(ostrane_write_gui_program_list file driver)
  get_property(programs GLOBAL PROPERTY OSTRANE_GUI_PROGRAMS)
  set(content "")
  foreach(program IN LISTS programs)
    get_property(title GLOBAL PROPERTY OSTRANE_GUI_PROGRAM_TITLE_${program})
    string(APPEND content "${program}\t${title}\n")
    add_dependencies(${driver} ${program})
  endforeach()
  file(WRITE ${file}.new "${content}")
  file(COPY_FILE ${file}.new ${file} ONLY_IF_DIFFERENT)
endfunction()
