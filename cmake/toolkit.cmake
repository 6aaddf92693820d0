# The toolkit as the layers from files/ up build against it: wxWidgets 3.2.
# It is searched for once, here, for every layer: each search asks wx-config
# a dozen questions, which took seconds per search on a loaded machine.
#   kivora_toolkit       the core and base libraries, with the include
#                        folders and flags, so every layer is compiled with
#                        the same toolkit flags.  (The base library alone
#                        would define wxUSE_GUI=0 for every user of a
#                        layer's headers.)
#   kivora_toolkit_html  the same and the html library (the information
#                        pane's EXIF page, the About dialog).
find_package(wxWidgets 3.2 REQUIRED COMPONENTS html core base)
set(kivora_wx_html_libraries ${wxWidgets_LIBRARIES})
set(kivora_wx_libraries ${wxWidgets_LIBRARIES})
list(FILTER kivora_wx_libraries EXCLUDE REGEX "_html-")
add_library(kivora_toolkit INTERFACE)
target_include_directories(kivora_toolkit INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(kivora_toolkit INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(kivora_toolkit INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(kivora_toolkit INTERFACE ${kivora_wx_libraries})
add_library(kivora_toolkit_html INTERFACE)
target_link_libraries(kivora_toolkit_html INTERFACE kivora_toolkit ${kivora_wx_html_libraries})
