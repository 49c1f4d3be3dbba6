# Embedding of asset folders into the binaries.
#
#   vyx_einbetten(<libtarget> NAMESPACE <ns> ROOTS <folder> [<folder> ...] [HEADER <name.h>]
#                 [DEPENDS <file> ...])
#
# Makes the static library <libtarget> holding one constant, sorted table of
# EingebetteteDatei rows {pfad, daten, groesse} (tools/einbetten/EingebetteteDatei.h).
# Each regular file under each root folder (relative to CMAKE_SOURCE_DIR unless absolute)
# becomes a row whose pfad is "/" plus its path below that root, e.g. web/seq/index.html
# -> "/seq/index.html". Names beginning with "." are skipped. Rows are sorted by pfad in
# byte order; a pfad that two roots both supply stops the build.
#
# Link <libtarget> and include its header (default "<libtarget>.h"), which declares
#
#   namespace <ns> {
#   const EingebetteteDatei* eingebetteteDateien(int& anzahl);   // all rows, count in anzahl
#   const EingebetteteDatei* findeDatei(std::string_view pfad);   // exact match or nullptr
#   }
#
# Example:  vyx_einbetten(vyx_web_assets NAMESPACE vyxweb ROOTS web)
#           target_link_libraries(vyx_editors PUBLIC vyx_web_assets)
#           #include "vyx_web_assets.h"
#
# Adding, removing or changing a file under a root regenerates the table on the next build.
# DEPENDS names outputs of build steps that write into a root (a stamp file), so the table
# is made after them.
function(vyx_einbetten name)
    cmake_parse_arguments(A "" "NAMESPACE;HEADER" "ROOTS;DEPENDS" ${ARGN})
    if(NOT A_NAMESPACE OR NOT A_ROOTS)
        message(FATAL_ERROR "vyx_einbetten(${name}): NAMESPACE and ROOTS are required")
    endif()
    if(NOT A_HEADER)
        set(A_HEADER ${name}.h)
    endif()
    set(out_dir ${CMAKE_BINARY_DIR}/einbetten/${name})
    set(out_cpp ${out_dir}/${name}.cpp)
    set(out_h ${out_dir}/${A_HEADER})
    set(stamp ${out_dir}/${name}.stamp)

    set(roots)
    set(inputs)
    foreach(root IN LISTS A_ROOTS)
        if(NOT IS_ABSOLUTE ${root})
            set(root ${CMAKE_SOURCE_DIR}/${root})
        endif()
        if(NOT IS_DIRECTORY ${root})
            # Only the table fails to build then (the generator reports it), not the configure.
            message(WARNING "vyx_einbetten(${name}): root folder ${root} does not exist")
        endif()
        list(APPEND roots ${root})
        file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false ${root}/*)
        list(APPEND inputs ${files})
    endforeach()

    # The file list itself is an input: a removed file leaves no newer input behind, so the
    # list (rewritten only when it changes) carries the removal to the generator.
    set(liste ${out_dir}/${name}.dateien)
    string(REPLACE ";" "\n" listenText "${roots};${inputs}")
    set(alterText "")
    if(EXISTS ${liste})
        file(READ ${liste} alterText)
    endif()
    if(NOT alterText STREQUAL listenText)
        file(WRITE ${liste} "${listenText}")
    endif()

    # The generator only rewrites outputs whose text changed; the stamp marks the run.
    add_custom_command(
        OUTPUT ${stamp}
        BYPRODUCTS ${out_cpp} ${out_h}
        COMMAND vyx-einbetten ${out_cpp} ${out_h} ${A_NAMESPACE} ${roots}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS vyx-einbetten ${liste} ${inputs} ${A_DEPENDS}
        COMMENT "Embedding assets of ${name}"
        VERBATIM)
    add_custom_target(${name}_gen DEPENDS ${stamp})

    add_library(${name} STATIC ${out_cpp})
    add_dependencies(${name} ${name}_gen)
    target_include_directories(${name} PUBLIC ${out_dir} ${CMAKE_SOURCE_DIR}/tools/einbetten)
endfunction()
