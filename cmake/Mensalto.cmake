# Build helpers shared by every source folder.
#
# mensalto_folder(<name> [DEPENDS <targets>...] [UI_DEPENDS <targets>...])
#   Builds the folder's logic (*.cpp beside the CMakeLists.txt) into the static library <name>,
#   linked to Qt Core, Gui and Sql only, and its windows (ui/*.cpp) into <name>_ui with Qt Widgets.
function(mensalto_folder name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;UI_DEPENDS" ${ARGN})
  file(GLOB logic CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER logic EXCLUDE REGEX "/main\\.cpp$")
  if(logic)
    add_library(${name} STATIC ${logic})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} ${scope} Qt6::Core Qt6::Gui Qt6::Sql ${ARG_DEPENDS})
  file(GLOB windows CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.h)
  if(windows)
    add_library(${name}_ui STATIC ${windows})
    target_link_libraries(${name}_ui PUBLIC ${name} Qt6::Widgets Qt6::PrintSupport ${ARG_UI_DEPENDS})
  endif()
endfunction()

# mensalto_tests(<folder> [LIBS <targets>...])
#   Every tst_*.cpp beside the calling CMakeLists.txt becomes one Qt Test program and one CTest
#   test named <folder>/<program>, run offscreen under a home folder of its own (testhome, in
#   tests/support: never the user's settings, data or backups), where a statement on a connection
#   inside its own progress handler fails the test (refusedstatements). The time limit only ends a test that hangs: it is
#   many times what the slowest program needs on a fully loaded two-core machine.
function(mensalto_tests folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(source ${tests})
    get_filename_component(program ${source} NAME_WE)
    add_executable(${program} ${source})
    target_link_libraries(${program} PRIVATE testhome refusedstatements testsupport Qt6::Test ${ARG_LIBS})
    add_test(NAME ${folder}/${program} COMMAND ${program})
    set_tests_properties(${folder}/${program} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
      TIMEOUT 3600)
  endforeach()
endfunction()
