# find_package(fieldio CONFIG): the target fieldio::fieldio, which a
# program links to get the runtime and its start-up (main()).
include(${CMAKE_CURRENT_LIST_DIR}/fieldio-targets.cmake)
if(NOT TARGET fieldio::fieldio)
  add_library(fieldio::fieldio INTERFACE IMPORTED)
  set_target_properties(fieldio::fieldio PROPERTIES
    INTERFACE_LINK_LIBRARIES "fieldio::start;fieldio::runtime")
endif()
