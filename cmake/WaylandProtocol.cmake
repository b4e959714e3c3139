# SPDX-License-Identifier: MIT
# ravlen_wayland_protocol(TARGET XML): a static library TARGET with a Wayland
# protocol's client code, which wayland-scanner writes from its description
# XML: the header (the requests inline; include "<name>-client-protocol.h")
# and the interface tables, hidden in whatever links it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET GLOBAL wayland-client)
pkg_get_variable(ravlen_wayland_scanner wayland-scanner wayland_scanner)
if(NOT ravlen_wayland_scanner)
    message(FATAL_ERROR "wayland-scanner is needed (libwayland-dev, scripts/deps.sh)")
endif()
enable_language(C)

function(ravlen_wayland_protocol target xml)
    get_filename_component(name ${xml} NAME_WE)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target})
    add_custom_command(
        OUTPUT ${dir}/${name}-client-protocol.h ${dir}/${name}-protocol.c
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${ravlen_wayland_scanner} client-header ${xml} ${dir}/${name}-client-protocol.h
        COMMAND ${ravlen_wayland_scanner} private-code ${xml} ${dir}/${name}-protocol.c
        DEPENDS ${xml}
        VERBATIM)
    add_library(${target} STATIC ${dir}/${name}-client-protocol.h ${dir}/${name}-protocol.c)
    target_include_directories(${target} PUBLIC ${dir})
    target_link_libraries(${target} PUBLIC PkgConfig::WAYLAND_CLIENT)
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        C_VISIBILITY_PRESET hidden)
endfunction()
