# JUCE and QuickJS from the Debian source packages unpacked under third_party/.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VYX_SYSLIBS REQUIRED IMPORTED_TARGET zlib libpng libjpeg flac vorbis vorbisfile vorbisenc ogg)
# FFmpeg's libraries decode shorrin's video clips (and its tests write clips with them).
pkg_check_modules(VYX_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)

# Our corrections to JUCE are applied by ./vyx setup, each leaving a stamp; a tree without
# one would build without its fix and say nothing.
file(GLOB VYX_JUCE_KORREKTUREN CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/juce-korrekturen/*.patch)
foreach(korrektur IN LISTS VYX_JUCE_KORREKTUREN)
    get_filename_component(name ${korrektur} NAME_WE)
    if(NOT EXISTS ${VYX_THIRD_PARTY}/juce/.vyx-${name})
        message(FATAL_ERROR "JUCE in ${VYX_THIRD_PARTY}/juce lacks the correction ${name}.patch: run ./vyx setup")
    endif()
endforeach()
add_subdirectory(${VYX_THIRD_PARTY}/juce ${CMAKE_BINARY_DIR}/juce EXCLUDE_FROM_ALL)

# All JUCE modules compiled once; plug-ins, tools and tests link this library.
add_library(vyx_juce STATIC)
target_link_libraries(vyx_juce
    PRIVATE
        juce::juce_core juce::juce_events juce::juce_data_structures
        juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra
        juce::juce_audio_basics juce::juce_audio_formats juce::juce_audio_processors
        juce::juce_cryptography
        juce::pkgconfig_JUCE_BROWSER_LINUX_DEPS
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::VYX_SYSLIBS)
target_compile_definitions(vyx_juce PUBLIC
    JUCE_WEB_BROWSER=1
    JUCE_USE_CURL=0
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)
# Consumers see the module headers and definitions without compiling the modules again.
target_include_directories(vyx_juce INTERFACE $<TARGET_PROPERTY:vyx_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(vyx_juce INTERFACE $<TARGET_PROPERTY:vyx_juce,COMPILE_DEFINITIONS>)
set_target_properties(vyx_juce PROPERTIES CXX_VISIBILITY_PRESET hidden)
# A plug-in's web view helper is JUCE's small helper program, which loads the plug-in and
# calls juce_gtkWebkitMain (exported, cmake/vst3-exports.map), not a fork of the host that
# runs GTK and WebKit on the locks the host's threads held at that moment. Only the module
# that starts it sees the switch, so the targets that use vyx_juce keep their flags.
_juce_create_embedded_linux_subprocess_target(vyx_kind_helfer vyx_juce)
get_target_property(vyx_kind_helfer_quellen ${vyx_kind_helfer} INTERFACE_SOURCES)
get_target_property(vyx_kind_helfer_ordner ${vyx_kind_helfer} INTERFACE_INCLUDE_DIRECTORIES)
target_sources(vyx_juce PRIVATE ${vyx_kind_helfer_quellen})
set_source_files_properties(${VYX_THIRD_PARTY}/juce/modules/juce_gui_extra/juce_gui_extra.cpp
    TARGET_DIRECTORY vyx_juce PROPERTIES COMPILE_DEFINITIONS JUCE_USE_EXTERNAL_TEMPORARY_SUBPROCESS=1)

# The plug-in client module would pull every JUCE module into each plug-in again;
# vyx_juce already carries them.
set_property(TARGET juce_audio_plugin_client PROPERTY INTERFACE_LINK_LIBRARIES "")

# QuickJS as a plain static C library.
set(QJS ${VYX_THIRD_PARTY}/quickjs)
add_library(vyx_quickjs STATIC
    ${QJS}/quickjs.c ${QJS}/libregexp.c ${QJS}/libunicode.c ${QJS}/cutils.c ${QJS}/dtoa.c)
target_include_directories(vyx_quickjs SYSTEM PUBLIC ${QJS})
target_compile_definitions(vyx_quickjs PRIVATE _GNU_SOURCE CONFIG_VERSION="2025-04-26")
target_compile_options(vyx_quickjs PRIVATE -w)
target_link_libraries(vyx_quickjs PUBLIC m pthread)
# QuickJS packs opcodes into ints with signed shifts (benign with our compilers); keep the
# sanitizer build checking the code above the engine instead of stopping inside it.
if(VYX_SANITIZE)
    target_compile_options(vyx_quickjs PRIVATE -fno-sanitize=shift)
endif()

# JUCE's own MP3 reader, for user samples; only the audio-format module needs the switch.
set_source_files_properties(${VYX_THIRD_PARTY}/juce/modules/juce_audio_formats/juce_audio_formats.cpp
    TARGET_DIRECTORY vyx_juce PROPERTIES COMPILE_DEFINITIONS JUCE_USE_MP3AUDIOFORMAT=1)

# The web view's bridge holds page messages to the tree's JSON nesting rule (modul/JsonTiefe.h,
# our correction cmake/juce-korrekturen/webbrowser-tiefe.patch).
set_source_files_properties(${VYX_THIRD_PARTY}/juce/modules/juce_gui_extra/juce_gui_extra.cpp
    TARGET_DIRECTORY vyx_juce PROPERTIES INCLUDE_DIRECTORIES "${CMAKE_SOURCE_DIR}/src;${vyx_kind_helfer_ordner}")
