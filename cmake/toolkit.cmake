# The toolkit as the layers from files/ up build against it: wxWidgets 3.2,
# its core and base libraries, in one interface target (kivora_toolkit) that
# carries the include folders, flags and libraries, so every layer is compiled
# with the same toolkit flags.  (The base library alone would define
# wxUSE_GUI=0 for every user of a layer's headers.)
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
add_library(kivora_toolkit INTERFACE)
target_include_directories(kivora_toolkit INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(kivora_toolkit INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(kivora_toolkit INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(kivora_toolkit INTERFACE ${wxWidgets_LIBRARIES})
