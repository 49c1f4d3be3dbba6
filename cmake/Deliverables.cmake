# The two VST3 deliverables. Each plug-in target holds only its entry code; the
# subsystems and JUCE come from the static libraries.
set(VYX_VST3_DIR ${CMAKE_BINARY_DIR}/vst3)

juce_add_plugin(Zandrup
    PRODUCT_NAME "Zandrup"
    COMPANY_NAME "Zandrup"
    BUNDLE_ID "org.vyx.zandrup"
    PLUGIN_MANUFACTURER_CODE Vyxq
    PLUGIN_CODE Zndr
    FORMATS VST3
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT TRUE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Instrument Synth
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_AUTO_MANIFEST FALSE)
target_sources(Zandrup PRIVATE ${VYX_ZANDRUP_EINTRITT})
target_link_libraries(Zandrup PRIVATE vyx_juce ${VYX_ZANDRUP_LIBS})

juce_add_plugin(QuibTessick
    PRODUCT_NAME "quib tessick"
    VERSION 1.0.0
    COMPANY_NAME "Zandrup"
    BUNDLE_ID "org.vyx.quibtessick"
    PLUGIN_MANUFACTURER_CODE Vyxq
    PLUGIN_CODE Qtsk
    FORMATS VST3
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT TRUE
    VST3_CATEGORIES Instrument
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_AUTO_MANIFEST FALSE)
target_sources(QuibTessick PRIVATE ${CMAKE_SOURCE_DIR}/src/leader/TessickEintritt.cpp)
target_link_libraries(QuibTessick PRIVATE vyx_juce ${VYX_TESSICK_LIBS})

# Both bundles side by side under build/vst3, where tests, tools and ./vyx demo find them.
# Export only the VST3 entry points, so two plug-ins in one process never interpose.
foreach(t Zandrup_VST3 QuibTessick_VST3)
    target_link_options(${t} PRIVATE "-Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/vst3-exports.map")
endforeach()

add_custom_target(vyx_deliverables ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VYX_VST3_DIR}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${VYX_VST3_DIR}/Zandrup.vst3 "${VYX_VST3_DIR}/quib tessick.vst3"
    COMMAND ${CMAKE_COMMAND} -E copy_directory $<GENEX_EVAL:$<TARGET_PROPERTY:Zandrup_VST3,JUCE_PLUGIN_ARTEFACT_FILE>> ${VYX_VST3_DIR}/Zandrup.vst3
    COMMAND ${CMAKE_COMMAND} -E copy_directory $<GENEX_EVAL:$<TARGET_PROPERTY:QuibTessick_VST3,JUCE_PLUGIN_ARTEFACT_FILE>> "${VYX_VST3_DIR}/quib tessick.vst3"
    DEPENDS Zandrup_VST3 QuibTessick_VST3
    VERBATIM)
